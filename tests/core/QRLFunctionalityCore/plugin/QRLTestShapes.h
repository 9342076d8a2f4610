#pragma once
// A small polymorphic hierarchy whose registry lives in a shared library of
// its own (libQRLTestShapes), as a production base's registry lives in the
// library: the test program and a test plug-in both register derived types
// with it and read each other's records through it.

#include <QRLMessage/QRLDerivedParsers.h>

#include <string>

#define QRL_TEST_SHAPES_EXPORT __attribute__((visibility("default")))

namespace qrltest {

// Namespace id of every shape; each class has its own type id.
constexpr int kShapeNS = 900;
constexpr int kShapeType = 901;
constexpr int kCircleType = 902;
constexpr int kSquareType = 903;    // registered by the test program
constexpr int kTriangleType = 904;  // registered by the test plug-in

// Field element ids.
constexpr int kShapeId = 11;
constexpr int kShapeSize = 12;

struct QRL_TEST_SHAPES_EXPORT Shape {
  int id = 0;

  Shape();
  Shape(const Shape& other);
  Shape& operator=(const Shape& other);
  virtual ~Shape();

  virtual std::string kind() const;
  // The size field of the kinds that have one, else -1.
  virtual int size() const;

  struct QRL_TEST_SHAPES_EXPORT Reader {
    int operator()(const QRL::QRLMessageIterator& it, Shape& s) const;
  };
  struct QRL_TEST_SHAPES_EXPORT Writer : QRL::QRLWriterBase {
    static int getNSID() { return kShapeNS; }
    static int getTypeID() { return kShapeType; }
    int operator()(QRL::QRLMessageIterator& it, const Shape& s) const;
  };
};

// Its writer writes the base part in place after stamping its own type, so
// the node is stamped twice.
struct QRL_TEST_SHAPES_EXPORT Circle : Shape {
  int radius = 0;

  std::string kind() const override;
  int size() const override;

  struct QRL_TEST_SHAPES_EXPORT Reader {
    int operator()(const QRL::QRLMessageIterator& it, Circle& c) const;
  };
  struct QRL_TEST_SHAPES_EXPORT Writer : QRL::QRLWriterBase {
    static int getNSID() { return kShapeNS; }
    static int getTypeID() { return kCircleType; }
    int operator()(QRL::QRLMessageIterator& it, const Circle& c) const;
  };
};

}  // namespace qrltest

QRL_DECLARE_DERIVED_REGISTRY(qrltest::Shape);

namespace qrltest {

typedef QRL::QRLDerivedParserFactory<Shape, Shape> ShapeRegistry;

// What the plug-in exports, looked up with dlsym by these names.
typedef const void* (*PluginRegistryFn)();
typedef int (*PluginReadFn)(const QRL::QRLMessageIterator& it, std::string& kind, int& size);
typedef int (*PluginWriteFn)(QRL::QRLMessageIterator& it, const boost::shared_ptr<Shape>& shape);

}  // namespace qrltest
