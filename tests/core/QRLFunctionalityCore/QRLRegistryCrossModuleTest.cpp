// One registry per base across modules: libQRLTestShapes owns the registry
// of Shape and registers Shape and Circle, this program registers Square,
// and a plug-in loaded here registers Triangle. Each module reads and writes
// the others' records through the one registry.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "QRLTestMessage.h"
#include "plugin/QRLTestShapes.h"

namespace qrltest {

struct Square : Shape {
  int side = 0;

  std::string kind() const override { return "square"; }
  int size() const override { return side; }

  struct Reader {
    int operator()(const QRL::QRLMessageIterator& it, Square& s) const {
      if (it.getObject(static_cast<Shape&>(s), Shape::Reader(), 0) != 0) return -1;
      return it.getValue(s.side, kShapeSize) == 0 ? 0 : -1;
    }
  };
  struct Writer : QRL::QRLWriterBase {
    static int getNSID() { return kShapeNS; }
    static int getTypeID() { return kSquareType; }
    int operator()(QRL::QRLMessageIterator& it, const Square& s) const {
      if (it.putValue(s.id, kShapeId) != 0) return -1;
      return it.putValue(s.side, kShapeSize) == 0 ? 0 : -1;
    }
  };
};

QRL_REGISTER_DERIVED_PARSER(squareRegistration, false, Square, Shape);

namespace {

std::string shapeKey(int type) { return QRL::QRLDefaultMap::typeKey(kShapeNS, type); }

using Msg = TestMessage;

class CrossModuleRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin_ = dlopen(QRL_TEST_SHAPE_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin_, nullptr) << dlerror();
    registry_ = reinterpret_cast<PluginRegistryFn>(dlsym(plugin_, "qrlTestPluginRegistry"));
    read_ = reinterpret_cast<PluginReadFn>(dlsym(plugin_, "qrlTestPluginRead"));
    write_ = reinterpret_cast<PluginWriteFn>(dlsym(plugin_, "qrlTestPluginWrite"));
    ASSERT_TRUE(registry_ && read_ && write_);
  }
  void TearDown() override { unload(); }

  void unload() {
    if (plugin_ == nullptr) return;
    EXPECT_EQ(dlclose(plugin_), 0);
    plugin_ = nullptr;
  }

  void* plugin_ = nullptr;
  PluginRegistryFn registry_ = nullptr;
  PluginReadFn read_ = nullptr;
  PluginWriteFn write_ = nullptr;
};

TEST_F(CrossModuleRegistry, EveryModuleRegistersWithTheOneRegistryOfTheBase) {
  EXPECT_EQ(registry_(), &ShapeRegistry::factoryData());
  const ShapeRegistry::FactoryMap& factories = ShapeRegistry::factories();
  EXPECT_EQ(factories.size(), 4u);
  for (int type : {kShapeType, kCircleType, kSquareType, kTriangleType}) {
    EXPECT_EQ(factories.count(shapeKey(type)), 1u) << type;
  }
  EXPECT_EQ(ShapeRegistry::factoriesByType().size(), 4u);
  ASSERT_NE(ShapeRegistry::defaultFactory(), nullptr);
  EXPECT_EQ(ShapeRegistry::defaultFactory(), factories.at(shapeKey(kShapeType)));
}

TEST_F(CrossModuleRegistry, ThePluginReadsAndWritesRecordsRegisteredElsewhere) {
  Msg m;
  Circle circle;
  circle.radius = 5;
  Square square;
  square.side = 6;
  ASSERT_EQ(m.it().putObject(boost::shared_ptr<Shape>(new Circle(circle)),
                             QRL::QRLWriterDerived<Shape>(), 1),
            0);
  ASSERT_EQ(m.it().putObject(boost::shared_ptr<Shape>(new Square(square)),
                             QRL::QRLWriterDerived<Shape>(), 2),
            0);

  std::string kind;
  int size = 0;
  ASSERT_EQ(m.it().seek(1), 0);
  EXPECT_EQ(read_(m.it(), kind, size), 0);
  EXPECT_EQ(kind, "circle");
  EXPECT_EQ(size, 5);
  m.it().seekUp();
  ASSERT_EQ(m.it().seek(2), 0);
  EXPECT_EQ(read_(m.it(), kind, size), 0);
  EXPECT_EQ(kind, "square");
  EXPECT_EQ(size, 6);
  m.it().seekUp();

  // The plug-in writes this program's record.
  ASSERT_EQ(m.it().newChild(3), 0);
  EXPECT_EQ(write_(m.it(), boost::shared_ptr<Shape>(new Square(square))), 0);
  EXPECT_EQ(m.it().curType(), shapeKey(kSquareType));
  m.it().seekUp();
  boost::shared_ptr<Shape> read;
  ASSERT_EQ(m.it().getObject(read, QRL::QRLReaderDerived<Shape>(false), 3), 0);
  EXPECT_EQ(read->kind(), "square");
  EXPECT_EQ(read->size(), 6);
}

TEST_F(CrossModuleRegistry, TheProgramReadsAndWritesThePluginsRecords) {
  Msg m;
  {
    // Made by the plug-in's factory; the program knows only its base.
    boost::shared_ptr<Shape> triangle =
        ShapeRegistry::factories().at(shapeKey(kTriangleType))->createShared();
    ASSERT_TRUE(triangle);
    triangle->id = 8;
    ASSERT_EQ(m.it().putObject(triangle, QRL::QRLWriterDerived<Shape>(), 1), 0);
  }
  ASSERT_EQ(m.it().seek(1), 0);
  EXPECT_EQ(m.it().curType(), shapeKey(kTriangleType));
  m.it().seekUp();
  {
    boost::shared_ptr<Shape> read;
    ASSERT_EQ(m.it().getObject(read, QRL::QRLReaderDerived<Shape>(false), 1), 0);
    EXPECT_EQ(read->kind(), "triangle");
    EXPECT_EQ(read->id, 8);
  }
  // Records of the plug-in's type are gone before it is unloaded.
}

TEST_F(CrossModuleRegistry, UnloadingThePluginTakesOutItsRegistration) {
  const ShapeRegistry::FactoryData* const data = &ShapeRegistry::factoryData();
  unload();
  ASSERT_EQ(dlopen(QRL_TEST_SHAPE_PLUGIN, RTLD_NOW | RTLD_NOLOAD), nullptr)
      << "the plug-in could not be unloaded";
  EXPECT_EQ(&ShapeRegistry::factoryData(), data);
  EXPECT_EQ(ShapeRegistry::factories().count(shapeKey(kTriangleType)), 0u);
  EXPECT_EQ(ShapeRegistry::factories().size(), 3u);
  EXPECT_EQ(ShapeRegistry::factoriesByType().size(), 3u);

  // A triangle node is now an unknown type, read by the default on request.
  Msg m;
  ASSERT_EQ(m.it().newChild(1), 0);
  m.it().setComplexType(kShapeNS, kTriangleType);
  m.it().putValue(3, kShapeId);
  boost::shared_ptr<Shape> read;
  EXPECT_EQ(QRL::QRLReaderDerived<Shape>(false)(m.it(), read), -1);
  ASSERT_EQ(QRL::QRLReaderDerived<Shape>(true)(m.it(), read), 0);
  EXPECT_EQ(read->kind(), "shape");
  EXPECT_EQ(read->id, 3);
}

}  // namespace
}  // namespace qrltest
