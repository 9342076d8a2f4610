// A module loaded at run time: it adds a shape type of its own to the
// registry of libQRLTestShapes and reads and writes shapes through it.

#include "QRLTestShapes.h"

namespace qrltest {
namespace {

struct Triangle : Shape {
  int side = 0;

  std::string kind() const override { return "triangle"; }
  int size() const override { return side; }

  struct Reader {
    int operator()(const QRL::QRLMessageIterator& it, Triangle& t) const {
      if (it.getObject(static_cast<Shape&>(t), Shape::Reader(), 0) != 0) return -1;
      return it.getValue(t.side, kShapeSize) == 0 ? 0 : -1;
    }
  };
  struct Writer : QRL::QRLWriterBase {
    static int getNSID() { return kShapeNS; }
    static int getTypeID() { return kTriangleType; }
    int operator()(QRL::QRLMessageIterator& it, const Triangle& t) const {
      if (it.putValue(t.id, kShapeId) != 0) return -1;
      return it.putValue(t.side, kShapeSize) == 0 ? 0 : -1;
    }
  };
};

QRL_REGISTER_DERIVED_PARSER(triangleRegistration, false, Triangle, Shape);

}  // namespace
}  // namespace qrltest

extern "C" QRL_TEST_SHAPES_EXPORT const void* qrlTestPluginRegistry() {
  return &qrltest::ShapeRegistry::factoryData();
}

// Reads the shape on the current node as the type its stamp names.
extern "C" QRL_TEST_SHAPES_EXPORT int qrlTestPluginRead(const QRL::QRLMessageIterator& it,
                                                        std::string& kind, int& size) {
  boost::shared_ptr<qrltest::Shape> shape;
  const int r = QRL::QRLReaderDerived<qrltest::Shape>(false)(it, shape);
  if (r != 0) return r;
  kind = shape->kind();
  size = shape->size();
  return 0;
}

extern "C" QRL_TEST_SHAPES_EXPORT int qrlTestPluginWrite(
    QRL::QRLMessageIterator& it, const boost::shared_ptr<qrltest::Shape>& shape) {
  return QRL::QRLWriterDerived<qrltest::Shape>()(it, shape);
}
