// The environment factory: child factories and updaters per type, the
// fallbacks to the plain classes, broken preconditions, and registrations
// while other threads look up.

#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLEnv.h>
#include <QRLFunctionalityCore/QRLEnvFactory.h>
#include <QRLFunctionalityCore/internal/QRLEnvAccess.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

using QRL::QRLEID;
using QRL::QRLEnv;
using QRL::QRLEnvAccess;
using QRL::QRLEnvChildFactory;
using QRL::QRLEnvConfig;
using QRL::QRLEnvCoreBasic;
using QRL::QRLEnvFactory;
using QRL::QRLEnvUpdater;
using QRL::QRLGUID;
using QRL::QRLOptionalProperty;
using QRL::QRLVEnvConfig;

namespace {

// Types are compared by these short strings throughout; a default-constructed EnvType is an unset
// type, which is a valid key of its own.
typedef QRL::limited_length_string<16, char> EnvType;
typedef boost::shared_ptr<QRLEnvCoreBasic> Record;
typedef boost::shared_ptr<QRLEnvChildFactory> ChildPtr;
typedef boost::shared_ptr<QRLEnvUpdater> UpdaterPtr;

const QRLEID kEid(QRLGUID(7, 8));

// The run-time type of an object, through a named reference: typeid of a
// call or dereference would count as an expression with side effects.
template <class T>
const std::type_info& typeOf(const T& object) {
  // For a polymorphic class this gives the dynamic type, so a QRLEnv reference to a TestEnv
  // compares unequal to typeid(QRLEnv). That exactness matters in the fallback tests, where a
  // dynamic_cast to QRLEnv would accept a derived object too.
  return typeid(object);
}

// The environment and view classes of a test type; mark says which factory
// made them.
struct TestEnv : QRLEnv {
  explicit TestEnv(int maker) : QRLEnv(), mark(maker) {}
  // The record goes on to the base unchanged, which lets a test compare the record inside the
  // result with the one it passed in.
  TestEnv(const Record& record, int maker) : QRLEnv(record), mark(maker) {}
  int mark;
};

struct TestVEnvConfig : QRLVEnvConfig {
  explicit TestVEnvConfig(const Record& record) : QRLVEnvConfig(record) {}
};

// Both createEnv overloads stamp the new environment with mark, so after a replacement markOf
// tells which registered factory answered.
struct TestFactory : QRLEnvChildFactory {
  explicit TestFactory(int maker = 1) : mark(maker) {}
  boost::shared_ptr<QRLEnv> createEnv(const Record& record) override {
    return boost::shared_ptr<QRLEnv>(new TestEnv(record, mark));
  }
  boost::shared_ptr<QRLEnv> createEnv() override {
    return boost::shared_ptr<QRLEnv>(new TestEnv(mark));
  }
  boost::shared_ptr<QRLVEnvConfig> createVEnvConfig(const Record& record) override {
    return boost::shared_ptr<QRLVEnvConfig>(new TestVEnvConfig(record));
  }
  int mark;
};

// A module that makes nothing.
struct EmptyFactory : QRLEnvChildFactory {
  // An empty pointer, not an exception, is how this child factory says it made nothing. The caller
  // by record has to test for it before it uses the result.
  boost::shared_ptr<QRLEnv> createEnv(const Record&) override { return {}; }
  boost::shared_ptr<QRLEnv> createEnv() override { return {}; }
  boost::shared_ptr<QRLVEnvConfig> createVEnvConfig(const Record&) override { return {}; }
};

struct TestUpdater : QRLEnvUpdater {
  int insert(const QRLEnv&) override { return 0; }
  int update(const QRLEnv&) override { return 0; }
  int remove(const QRLEID&) override { return 0; }
  int syncList(const QRLEID&, const std::set<QRLEID, QRL::QRLEnvIDComparator>&) override {
    return 0;
  }
  // The one method here that returns 1. The thread test calls it and takes another result as the
  // sign of a damaged object, which a 0 would not show as well.
  int isSkipped(const QRLEnv&) override { return 1; }
};

// A null envType leaves the type of the new record unset, which is how a test reaches the key of
// the unset type.
Record recordOfType(const char* envType) {
  const Record record = QRLEnvCoreBasic::createInstance(nullptr, QRL::ENV_CONFIG);
  if (envType != nullptr) record->type = EnvType(envType);
  return record;
}

// Gives 0 both for an empty pointer and for an environment that is not a TestEnv, as dynamic_cast
// of null is null. Factories in these tests therefore need a mark other than 0.
int markOf(const boost::shared_ptr<QRLEnv>& env) {
  const TestEnv* const typed = dynamic_cast<const TestEnv*>(env.get());
  return typed != nullptr ? typed->mark : 0;
}

// The process-wide factory, empty before and after each test.
class QRLEnvFactoryTest : public ::testing::Test {
 protected:
  // The factory is one object for the process and outlives the fixture. Clearing on both sides
  // keeps entries of an earlier test out and leaves none behind for a later one.
  QRLEnvFactoryTest() : factory(QRLEnvFactory::getInstance()) { factory.clear(); }
  ~QRLEnvFactoryTest() override { factory.clear(); }

  // Creation by record goes through QRLEnvAccess and falls back to the plain classes, whereas
  // factory.createEnv(type) returns an empty pointer for an unknown type. Tests use both routes
  // and expect different results from them.
  boost::shared_ptr<QRLEnv> byRecord(const Record& record) const {
    return QRLEnvAccess::createEnv(factory, record);
  }
  boost::shared_ptr<QRLVEnvConfig> viewOf(const Record& record) const {
    return QRLEnvAccess::createVEnvConfig(factory, record);
  }

  QRLEnvFactory& factory;
};

TEST_F(QRLEnvFactoryTest, AnUnregisteredTypeGetsNothingByTypeAndThePlainClassesByRecord) {
  EXPECT_EQ(&factory, &QRLEnvFactory::getInstance());
  EXPECT_FALSE(factory.createEnv(EnvType("vz")));
  EXPECT_FALSE(factory.getEnvUpdater(EnvType("vz")));
  // No fallback from an unknown type to the generic one.
  factory.registerEnv(QRLEnv::type, ChildPtr(new TestFactory()));
  EXPECT_FALSE(factory.createEnv(EnvType("vz")));

  const Record record = recordOfType("vz");
  const boost::shared_ptr<QRLEnv> env = byRecord(record);
  ASSERT_TRUE(env);
  // Compares the exact class: a TestEnv from the factory registered just above for QRLEnv::type
  // would also pass as a QRLEnv.
  EXPECT_EQ(typeid(QRLEnv), typeOf(*env));
  EXPECT_EQ(record, QRLEnvAccess::getCoreBasic(*env)) << "shared, not copied";
  const boost::shared_ptr<QRLVEnvConfig> view = viewOf(record);
  ASSERT_TRUE(view);
  EXPECT_EQ(typeid(QRLVEnvConfig), typeOf(*view));
  // Equal addresses, not just equal texts: the view refers to the type field inside the record, so
  // the two share one block.
  EXPECT_EQ(&record->type, &view->getType());
}

TEST_F(QRLEnvFactoryTest, ARegisteredTypeGetsItsClasses) {
  factory.registerEnv(EnvType("vz"), ChildPtr(new TestFactory(1)));
  EXPECT_EQ(1, markOf(factory.createEnv(EnvType("vz"))));
  const Record record = recordOfType("vz");
  const boost::shared_ptr<QRLEnv> env = byRecord(record);
  EXPECT_EQ(1, markOf(env));
  EXPECT_EQ(record, QRLEnvAccess::getCoreBasic(*env));
  // The view comes from the same child factory as the environment, found again by the type held in
  // the record.
  EXPECT_EQ(typeid(TestVEnvConfig), typeOf(*viewOf(record)));

  // Environments built from a configuration of the type get its view.
  const boost::shared_ptr<QRLEnvConfig> config(new QRLEnvConfig());
  config->setType(EnvType("vz"));
  // The QRLEnv constructor asks the process-wide factory for the view, so the registration has to
  // come before it. The object itself stays a plain QRLEnv; it is the view inside that has the
  // registered class.
  const QRLEnv built(kEid, config);
  EXPECT_EQ(typeid(TestVEnvConfig), typeOf(built.getVirtualConfig()));
  // A copy gets its view from the factory again, by the type in its own record, and does not drop
  // to the plain view class.
  const QRLEnv copy(built);
  EXPECT_EQ(typeid(TestVEnvConfig), typeOf(copy.getVirtualConfig()));
}

TEST_F(QRLEnvFactoryTest, ReplaceUnregisterAndClear) {
  factory.registerEnv(EnvType("vz"), ChildPtr(new TestFactory(1)));
  // Registering a type a second time replaces the entry: the mark found afterwards is 2, and no
  // error is expected.
  factory.registerEnv(EnvType("vz"), ChildPtr(new TestFactory(2)));
  EXPECT_EQ(2, markOf(factory.createEnv(EnvType("vz"))));
  const UpdaterPtr first(new TestUpdater());
  const UpdaterPtr second(new TestUpdater());
  factory.registerEnvUpdater(EnvType("vz"), first);
  factory.registerEnvUpdater(EnvType("vz"), second);
  EXPECT_EQ(second, factory.getEnvUpdater(EnvType("vz")));
  // A count of 1 means that the local pointer is the sole owner left, so the factory kept no
  // hidden reference after the replacement.
  EXPECT_EQ(1, first.use_count()) << "the replaced updater is released";

  // Removing a type that was not registered does nothing, and the entries of the other type stay
  // as they were.
  factory.unregisterEnv(EnvType("ct"));
  factory.unregisterEnvUpdater(EnvType("ct"));
  EXPECT_EQ(2, markOf(factory.createEnv(EnvType("vz"))));
  EXPECT_EQ(second, factory.getEnvUpdater(EnvType("vz")));

  // Child factories and updaters are registered independently: removing the factory of a type
  // leaves its updater in place.
  factory.unregisterEnv(EnvType("vz"));
  EXPECT_FALSE(factory.createEnv(EnvType("vz")));
  EXPECT_EQ(second, factory.getEnvUpdater(EnvType("vz")));

  // Fills both kinds of entry under two different types, so that clear has something to remove in
  // each; "generic" is looked up as well, though nothing was registered for it here.
  factory.registerEnv(EnvType("vz"), ChildPtr(new TestFactory()));
  factory.registerEnvUpdater(EnvType("ct"), first);
  factory.clear();
  for (const char* envType : {"vz", "ct", "generic"}) {
    EXPECT_FALSE(factory.createEnv(EnvType(envType))) << envType;
    EXPECT_FALSE(factory.getEnvUpdater(EnvType(envType))) << envType;
  }
  EXPECT_EQ(1, second.use_count());
}

TEST_F(QRLEnvFactoryTest, TypesMatchByTextAndAllUnsetTypesAreOneKey) {
  factory.registerEnv(EnvType(), ChildPtr(new TestFactory(3)));
  factory.registerEnv(EnvType(""), ChildPtr(new TestFactory(4)));
  EXPECT_EQ(3, markOf(byRecord(recordOfType(nullptr))));
  // Two separately made unset types find the same entry: mark 3 comes back through a fresh EnvType
  // and through a record whose type was not set.
  EXPECT_EQ(3, markOf(factory.createEnv(EnvType())));
  EXPECT_EQ(4, markOf(byRecord(recordOfType(""))));
  // The record route still produces an environment for "vz", but a plain one, and markOf turns
  // that into 0. The entry of the unset type is not a catch-all.
  EXPECT_EQ(0, markOf(byRecord(recordOfType("vz"))));
  // A default environment has the unset type.
  const QRLEnv env;
  EXPECT_EQ(typeid(TestVEnvConfig), typeOf(env.getVirtualConfig()));
}

TEST_F(QRLEnvFactoryTest, BrokenPreconditionsAreReportedAndChangeNothing) {
  factory.registerEnv(EnvType("vz"), ChildPtr(new TestFactory(1)));
  const UpdaterPtr updater(new TestUpdater());
  factory.registerEnvUpdater(EnvType("vz"), updater);
  struct Case {
    const char* function;
    // The register functions return nothing, so their lambdas report true themselves; the two
    // create calls report whether the pointer came back empty.
    std::function<bool()> call;  // true: the result is empty
  };
  const Case cases[] = {
      {"QRL::QRLEnvFactory::registerEnv",
       [&] {
         factory.registerEnv(EnvType("vz"), ChildPtr());
         return true;
       }},
      {"QRL::QRLEnvFactory::registerEnvUpdater",
       [&] {
         factory.registerEnvUpdater(EnvType("vz"), UpdaterPtr());
         return true;
       }},
      {"QRL::QRLEnvFactory::createEnv", [&] { return !byRecord(Record()); }},
      {"QRL::QRLEnvFactory::createVEnvConfig", [&] { return !viewOf(Record()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    // Made anew in each round, before the call. This handler returns, so the function under test
    // goes on after the report and has to leave by itself without storing or using the null
    // pointer.
    const QRL::ScopedAbortHandler handler(QRL::returningAbortHandler);
    EXPECT_TRUE(c.call());
    const std::vector<QRL::AbortCall> calls = QRL::recordedAborts();
    // Exactly one report is expected per case, which also requires that the reports of the case
    // before are gone.
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(c.function, calls[0].function);
    // The earlier entries must survive the refused call: mark 1 and the very same updater pointer.
    EXPECT_EQ(1, markOf(factory.createEnv(EnvType("vz"))));
    EXPECT_EQ(updater, factory.getEnvUpdater(EnvType("vz")));
  }
  // A handler that throws stops the registration as well.
  const QRL::ScopedAbortHandler handler(QRL::throwingAbortHandler);
  // Here control leaves by exception instead of by return, and still no entry for "ct" may have
  // been made before the check.
  EXPECT_THROW(factory.registerEnv(EnvType("ct"), ChildPtr()), QRL::AssertionFailure);
  EXPECT_FALSE(factory.createEnv(EnvType("ct")));
}

TEST_F(QRLEnvFactoryTest, AChildFactoryThatMakesNothingGetsThePlainClasses) {
  factory.registerEnv(EnvType("vz"), ChildPtr(new EmptyFactory()));
  // Creation by type hands the empty pointer on as it is; creation by record, below, replaces it
  // with a plain environment over the same record.
  EXPECT_FALSE(factory.createEnv(EnvType("vz")));
  const Record record = recordOfType("vz");
  const boost::shared_ptr<QRLEnv> env = byRecord(record);
  ASSERT_TRUE(env);
  EXPECT_EQ(typeid(QRLEnv), typeOf(*env));
  EXPECT_EQ(record, QRLEnvAccess::getCoreBasic(*env));
  const boost::shared_ptr<QRLVEnvConfig> view = viewOf(record);
  ASSERT_TRUE(view);
  EXPECT_EQ(typeid(QRLVEnvConfig), typeOf(*view));

  // An environment of the type still has a virtual view to edit.
  const boost::shared_ptr<QRLEnvConfig> config(new QRLEnvConfig());
  config->setType(EnvType("vz"));
  QRLEnv built(kEid, config);
  // The view is edited through the non-const getter, so it has to exist although the child factory
  // returned an empty pointer for it.
  EXPECT_EQ(0, built.getVirtualConfig().setName(QRLOptionalProperty<std::string>("v")));
  // Rebuilds the record from the edited views; the type set on the own configuration must come
  // through that unchanged.
  built.syncBuffer();
  EXPECT_STREQ("vz", built.getType().c_str());
}

// One thread registers, replaces and removes the entries of a type while
// four others look up its updater, create environments of it and build
// environments whose views the factory makes.
TEST_F(QRLEnvFactoryTest, RegistrationsWhileOtherThreadsLookUpThread) {
  const EnvType vz("vz");
  std::atomic<bool> done(false);
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    // The lambdas capture by reference. That holds because the locals they use live until the
    // joins at the end of the test.
    readers.emplace_back([&] {
      // A configuration per thread leaves the factory and the flag as the objects the threads
      // share.
      const boost::shared_ptr<QRLEnvConfig> config(new QRLEnvConfig());
      config->setType(vz);
      while (!done.load()) {
        // Whatever is registered at the moment is whole and stays alive
        // while it is used.
        const UpdaterPtr updater = factory.getEnvUpdater(vz);
        const QRLEnv built(kEid, config);
        if (updater && updater->isSkipped(built) != 1) ADD_FAILURE() << "a broken updater";
        const boost::shared_ptr<QRLEnv> made = factory.createEnv(vz);
        // An empty result is allowed, as the type may be unregistered at that moment. If there is
        // an object, its mark has to be one of the two values the writer registers; 0 would mean
        // some other class.
        if (made && markOf(made) != 1 && markOf(made) != 2) ADD_FAILURE() << "a broken factory";
        // By record there must be an environment at all times, since an absent entry leads to the
        // plain class.
        if (!QRLEnvAccess::createEnv(factory, recordOfType("vz")))
          ADD_FAILURE() << "no environment";
      }
    });
  }
  for (int round = 0; round < 2000; ++round) {
    // Marks alternate between 1 for even rounds and 2 for odd ones.
    factory.registerEnv(vz, ChildPtr(new TestFactory(1 + round % 2)));
    factory.registerEnvUpdater(vz, UpdaterPtr(new TestUpdater()));
    // The periods 3, 5 and 7 mix the states the readers meet. Round 3 registers mark 2 and removes
    // it again, round 4 leaves mark 1 and an updater in place, round 7 ends with an empty factory,
    // and round 15 removes both entries one by one.
    if (round % 3 == 0) factory.unregisterEnv(vz);
    if (round % 5 == 0) factory.unregisterEnvUpdater(vz);
    if (round % 7 == 0) factory.clear();
  }
  // Set before the joins, as the readers loop until they see it. Joining is required too:
  // destroying a thread that is still joinable ends the program.
  done = true;
  for (std::thread& reader : readers) reader.join();
}

}  // namespace
