/*
 * Checks QRLConfiguration as a value that owns its message: reading and replacing ids, copying,
 * the Reader and Writer, files, the process-wide local configuration and the server group roles.
 * Input trees are made with ConfigMsg from lists of node numbers. To see what a call really
 * changed, tests write the configuration into a second ConfigMsg and count the nodes on a path,
 * where 1 means neither missing nor doubled. Tests of the local configuration use a fixture from
 * the support header, because that state is shared by the whole process. The last tests cover the
 * lock guard and the message holder.
 */
#include <QRLFunctionalityCore/QRLConfig.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "QRLConfigTestSupport.h"

using QRL::QRLConfiguration;
using QRL::QRLEID;
using QRL::QRLGUID;
using qrltest::ConfigMsg;
using qrltest::testEID;

namespace {

// If the read fails, the failure is recorded and a default id returned. EXPECT is needed because a
// fatal assertion cannot leave a function with a return value.
QRLEID ownIdOf(const QRLConfiguration& conf) {
  QRLEID eid;
  EXPECT_EQ(0, conf.getEID(eid));
  return eid;
}

// ---------------------------------------------------------------------------
// Own id in the shapes a configuration message comes in

enum class Shape { NoMessage, EmptyMessage, No1307, No1044, No1021, No1010, BadId, WithId };

// The name becomes the last part of the test's name, so it may contain only letters, digits and
// underscores and has to be unique in the table.
struct ShapeCase {
  const char* name;
  Shape shape;
};

// The fixture already derives from a test class, so the parameter comes in through
// WithParamInterface. TestWithParam would bring a second test base.
class ConfigShapes : public qrltest::LocalConfigTest,
                     public ::testing::WithParamInterface<ShapeCase> {
 protected:
  // The configuration message of the shape, or null for NoMessage.
  void build(ConfigMsg& m, Shape shape) {
    // The rows named No followed by a number swap that one number of the path 1307, 1044, 1021,
    // 1010 for another. The lookup then fails at exactly that step, with the nodes before it in
    // place.
    switch (shape) {
      // Neither case adds a node. They differ in the test, which passes null for the first and a
      // message without content for the second.
      case Shape::NoMessage:
      case Shape::EmptyMessage:
        break;
      case Shape::No1307:
        m.id({1308, 1044, 1021, 1010}, testEID(1));
        break;
      case Shape::No1044:
        // 1875 is the section that the master's path goes through, and an id below it must not be
        // taken for the own id.
        m.id({1307, 1875, 1021, 1010}, testEID(1));
        break;
      case Shape::No1021:
        m.id({1307, 1044, 1022, 1010}, testEID(1));
        break;
      case Shape::No1010:
        m.id({1307, 1044, 1021, 1011}, testEID(1));
        break;
      case Shape::BadId:
        // The path is complete here, so the failure comes from converting the text.
        m.text(qrltest::ownIdPath(), "not an id");
        break;
      case Shape::WithId:
        m.id(qrltest::ownIdPath(), testEID(1));
        break;
    }
  }
};

TEST_P(ConfigShapes, OwnIdAndLocalId) {
  const Shape shape = GetParam().shape;
  ConfigMsg m;
  build(m, shape);
  // A null message and an empty one are different inputs: the first leaves the configuration
  // without a message, the second gives it one without nodes.
  QRL::QRLMessage* msg = shape == Shape::NoMessage ? nullptr : m.get();

  const QRLConfiguration conf(msg);
  EXPECT_EQ(shape == Shape::NoMessage, conf.getMessage() == nullptr);
  // This id occurs in none of the shapes, so a failed read that touches its output would show.
  const QRLEID before = testEID(9);
  QRLEID eid = before;
  if (shape == Shape::WithId) {
    EXPECT_EQ(0, conf.getEID(eid));
    EXPECT_EQ(testEID(1), eid);
  } else {
    EXPECT_EQ(-1, conf.getEID(eid));
    EXPECT_EQ(before, eid) << "a failed read leaves the id as it was";
  }

  // Before any local configuration, then with this one.
  EXPECT_FALSE(QRLConfiguration::getLocalEID().isValid());
  // Setting the local configuration succeeds for all shapes, even for null or for one with no
  // usable id. The lack of an id shows only when it is asked for.
  EXPECT_EQ(0, QRLConfiguration::setLocalConfig(msg));
  EXPECT_EQ(shape == Shape::NoMessage, QRLConfiguration::getLocalConfig().getMessage() == nullptr);
  const QRLEID expected = shape == Shape::WithId ? testEID(1) : QRLEID();
  EXPECT_EQ(expected, QRLConfiguration::getLocalEID());
  // The second call must give the same answer as the first, also when the first found no id.
  EXPECT_EQ(expected, QRLConfiguration::getLocalEID());

  // An id that was missing is looked for again after the next change.
  setLocal(testEID(2));
  // An earlier lookup without a result must not stick, or the process would stay without an id
  // after a usable configuration arrives.
  EXPECT_EQ(testEID(2), QRLConfiguration::getLocalEID());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigShapes,
    ::testing::Values(ShapeCase{"NoMessage", Shape::NoMessage},
                      ShapeCase{"EmptyMessage", Shape::EmptyMessage},
                      ShapeCase{"No1307", Shape::No1307}, ShapeCase{"No1044", Shape::No1044},
                      ShapeCase{"No1021", Shape::No1021}, ShapeCase{"No1010", Shape::No1010},
                      ShapeCase{"BadId", Shape::BadId}, ShapeCase{"WithId", Shape::WithId}),
    [](const ::testing::TestParamInfo<ShapeCase>& p) { return std::string(p.param.name); });

TEST(Config, SetEIDReplacesTheIdButCreatesNoPath) {
  ConfigMsg m;
  // The path ends one step before the id, so setEID has to add only the last node.
  m.node({1307, 1044, 1021});
  QRLConfiguration conf(m.get());
  ASSERT_EQ(0, conf.setEID(testEID(1)));
  ASSERT_EQ(0, conf.setEID(testEID(2)));
  EXPECT_EQ(testEID(2), ownIdOf(conf));
  ConfigMsg written;
  written.node({});
  ASSERT_EQ(0, QRLConfiguration::Writer()(written.it(), conf));
  // Two nodes would mean that the second setEID added an id instead of replacing the first.
  EXPECT_EQ(1, written.count(qrltest::ownIdPath()));

  ConfigMsg partial;
  partial.node({1307, 1044});
  // The tree stops at 1044. Unlike setMaster, which completes its section, setEID fails here.
  QRLConfiguration noSection(partial.get());
  EXPECT_EQ(-1, noSection.setEID(testEID(1)));
  ConfigMsg unchanged;
  unchanged.node({});
  ASSERT_EQ(0, QRLConfiguration::Writer()(unchanged.it(), noSection));
  EXPECT_EQ(1, unchanged.count({1307, 1044}));
  // The failed call must not leave a half-built path behind.
  EXPECT_EQ(0, unchanged.count({1307, 1044, 1021}));
  EXPECT_EQ(-1, QRLConfiguration().setEID(testEID(1)));
}

// ---------------------------------------------------------------------------
// Copies

TEST(Config, CopiesOwnTheirMessage) {
  ConfigMsg m;
  m.id(qrltest::ownIdPath(), testEID(1));
  QRLConfiguration a(m.get());
  ASSERT_NE(nullptr, a.getMessage());
  // The constructor copies the message, so the caller keeps its own and both can be destroyed
  // independently.
  EXPECT_NE(m.get(), a.getMessage());

  QRLConfiguration b(a);
  EXPECT_NE(a.getMessage(), b.getMessage());
  // Changing the copy and then reading both shows that the whole tree was copied and not just the
  // pointer to it.
  ASSERT_EQ(0, b.setEID(testEID(2)));
  EXPECT_EQ(testEID(1), ownIdOf(a));
  EXPECT_EQ(testEID(2), ownIdOf(b));

  a = b;
  EXPECT_NE(a.getMessage(), b.getMessage());
  EXPECT_EQ(testEID(2), ownIdOf(a));

  // The pointer is remembered because equal content would not prove enough: self-assignment must
  // neither destroy the message nor replace it by a copy.
  QRL::QRLMessage* held = a.getMessage();
  // Going through a reference avoids the warning some compilers give for a plain a = a.
  QRLConfiguration& self = a;
  a = self;
  EXPECT_EQ(held, a.getMessage()) << "self-assignment keeps the message";

  QRLConfiguration empty;
  QRLConfiguration otherEmpty;
  // Assigning and copying have to cope with a missing message on both sides.
  empty = otherEmpty;
  EXPECT_EQ(nullptr, empty.getMessage());
  EXPECT_EQ(nullptr, QRLConfiguration(empty).getMessage());
  // Assigning an empty configuration drops the message held before, so the id of b can no longer
  // be read from a.
  a = empty;
  EXPECT_EQ(nullptr, a.getMessage());
  QRLEID eid = testEID(5);
  EXPECT_EQ(-1, a.getEID(eid));
  EXPECT_EQ(testEID(5), eid);
}

// ---------------------------------------------------------------------------
// Reader and Writer

TEST(Config, ReaderTakesTheWholeMessageFromAnywhereInIt) {
  ConfigMsg m;
  m.id(qrltest::ownIdPath(), testEID(1));
  m.node({1307, 1875, 1021});  // the cursor stays deep inside

  QRLConfiguration conf;
  // The position of the iterator does not matter: the id lies on another branch than the cursor
  // and is still read.
  ASSERT_EQ(0, QRLConfiguration::Reader()(m.it(), conf));
  EXPECT_EQ(testEID(1), ownIdOf(conf));
  EXPECT_NE(m.get(), conf.getMessage());

  // An iterator without a message makes the read fail. The target ends up empty, while
  // readFromFile keeps the old contents on failure.
  QRL::QRLBinaryIterator detached(nullptr);
  EXPECT_EQ(-1, QRLConfiguration::Reader()(detached, conf));
  EXPECT_EQ(nullptr, conf.getMessage());
}

TEST(Config, WriterEmitsNode1307Only) {
  ConfigMsg m;
  m.id(qrltest::ownIdPath(), testEID(1));
  // This node is a sibling of 1307, so it shows whether the Writer copies the whole message or
  // only the configuration data.
  m.text({1400}, "outside the configuration data");
  const QRLConfiguration conf(m.get());

  ConfigMsg target;
  target.node({1});
  // The object is written as node 2 below the current node 1, so 1307 and its content are expected
  // at 1, 2, 1307.
  ASSERT_EQ(0, target.it().putObject(conf, 2));
  EXPECT_EQ(1, target.count({1, 2, 1307}));
  EXPECT_EQ(1, target.count({1, 2, 1307, 1044, 1021, 1010}));
  EXPECT_EQ(0, target.count({1, 2, 1400}));
  // count may have moved the cursor, so node 2 is looked up again from the root before its type is
  // read.
  target.it().seekRoot();
  target.it().seek(1);
  target.it().seek(2);
  EXPECT_EQ("", target.it().curType()) << "a configuration stamps nothing";
}

TEST(Config, WriterWritesNothingWithout1307) {
  ConfigMsg no1307;
  no1307.id({1308, 1044, 1021, 1010}, testEID(1));
  // Both ways of lacking 1307 are covered: no message at all, and a message whose data lies under
  // another number.
  for (const QRLConfiguration& conf : {QRLConfiguration(), QRLConfiguration(no1307.get())}) {
    ConfigMsg target;
    target.node({});
    EXPECT_EQ(-1, QRLConfiguration::Writer()(target.it(), conf));
    target.it().seekRoot();
    // The Writer has to find 1307 before it touches the target. A failure afterwards would leave
    // an incomplete node in it.
    EXPECT_NE(0, target.it().firstChild()) << "nothing was written";
  }
}

TEST(Config, RegistryReadsAndWritesConfigurations) {
  typedef QRL::QRLDerivedParserFactory<QRLConfiguration> Registry;
  ASSERT_NE(nullptr, Registry::defaultFactory());
  // The default factory creates configurations without a message, and the reader then fills them.
  EXPECT_EQ(nullptr, Registry::defaultFactory()->createShared()->getMessage());

  ConfigMsg m;
  m.id(qrltest::ownIdPath(), testEID(1));
  m.node({1307});  // an unstamped node: read by the default
  boost::shared_ptr<QRLConfiguration> read;
  // The node has no type that could select a factory, so this works only with a registered
  // default. The reader creates the object and hands it over in the shared pointer.
  ASSERT_EQ(0, QRL::QRLReaderDerived<QRLConfiguration>(true)(m.it(), read));
  ASSERT_TRUE(read);
  EXPECT_EQ(testEID(1), ownIdOf(*read));

  ConfigMsg out;
  out.node({5});
  ASSERT_EQ(0, QRL::QRLWriterDerived<QRLConfiguration>()(out.it(), read));
  // The node stays without a type, so what is written here can be read again by the default
  // factory.
  EXPECT_EQ("", out.it().curType());
  EXPECT_EQ(1, out.count({5, 1307, 1044, 1021, 1010}));
  // A null pointer is an error and not an empty configuration.
  EXPECT_EQ(-1, QRL::QRLWriterDerived<QRLConfiguration>()(out.it(),
                                                          boost::shared_ptr<QRLConfiguration>()));
}

// ---------------------------------------------------------------------------
// Files

class ConfigFile : public ::testing::Test {
 protected:
  // mkdtemp replaces the X characters in place, so it needs the string's writable buffer. The name
  // it makes is new, and parallel runs do not share files.
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "qrlconfig-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    m_dir = pattern;
  }
  // rmdir removes only an empty directory, so a file that a test leaves behind has to be listed
  // here. Removing one that was never created just fails without effect.
  void TearDown() override {
    for (const char* name : {"conf.txt", "garbage.txt"}) {
      std::remove(path(name).c_str());
    }
    rmdir(m_dir.c_str());
  }
  std::string path(const char* name) const { return m_dir + "/" + name; }

  std::string m_dir;
};

TEST_F(ConfigFile, SavesAndReadsBack) {
  ConfigMsg m;
  m.id(qrltest::ownIdPath(), testEID(1));
  const QRLConfiguration saved(m.get());
  ASSERT_EQ(0, saved.saveToFile(path("conf.txt")));

  QRLConfiguration read;
  // The target starts without a message, so the id read afterwards can only come from the file.
  ASSERT_EQ(0, read.readFromFile(path("conf.txt")));
  EXPECT_EQ(testEID(1), ownIdOf(read));

  EXPECT_EQ(-1, QRLConfiguration().saveToFile(path("empty.txt")));
  struct stat st;
  // The failed save must not leave an empty file, so stat has to find nothing.
  EXPECT_NE(0, stat(path("empty.txt").c_str(), &st));
}

TEST_F(ConfigFile, NewFileIsReadableByItsOwnerOnly) {
  // Configuration messages carry connection credentials.
  const mode_t old = umask(022);
  ConfigMsg m;
  m.node({1307});
  // Under the umask of 022 a file created with the usual mode 0666 would end up as 0644. The
  // expected 0600 therefore has to come from saveToFile itself.
  const int rc = QRLConfiguration(m.get()).saveToFile(path("conf.txt"));
  // The umask belongs to the whole process. It is put back before the first assertion, which could
  // otherwise leave the test with it changed.
  umask(old);
  ASSERT_EQ(0, rc);
  struct stat st;
  ASSERT_EQ(0, stat(path("conf.txt").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777u);
}

TEST_F(ConfigFile, FailedReadKeepsTheContents) {
  {
    // The block closes the stream, so the bytes are in the file before it is read.
    std::ofstream garbage(path("garbage.txt"));
    garbage << "\x01\x02 this is not a message <<<";
  }
  ConfigMsg m;
  m.id(qrltest::ownIdPath(), testEID(1));
  QRLConfiguration conf(m.get());
  // Comparing the pointer shows that a failed read keeps the same message object, which means the
  // file is parsed before the old message is given up.
  QRL::QRLMessage* held = conf.getMessage();
  // The two names fail at different stages, one when the file is opened and the other when its
  // content is parsed.
  for (const char* name : {"missing.txt", "garbage.txt"}) {
    EXPECT_EQ(-1, conf.readFromFile(path(name))) << name;
    EXPECT_EQ(held, conf.getMessage());
    EXPECT_EQ(testEID(1), ownIdOf(conf));
  }
  QRLConfiguration empty;
  EXPECT_EQ(-1, empty.readFromFile(path("missing.txt")));
  EXPECT_EQ(nullptr, empty.getMessage());
}

// ---------------------------------------------------------------------------
// Local configuration

using LocalConfig = qrltest::LocalConfigTest;

TEST_F(LocalConfig, IsAPrivateCopy) {
  EXPECT_EQ(nullptr, QRLConfiguration::getLocalConfig().getMessage());
  {
    ConfigMsg m;
    m.id(qrltest::ownIdPath(), testEID(1));
    ASSERT_EQ(0, QRLConfiguration::setLocalConfig(m.get()));
    // Changing the caller's message afterwards changes nothing.
    m.id(qrltest::ownIdPath(), testEID(2));
  }
  QRLConfiguration first = QRLConfiguration::getLocalConfig();
  EXPECT_EQ(testEID(1), ownIdOf(first));
  // The returned configuration is a copy, so this id must not show up in the next getLocalConfig.
  // A change takes effect only through setLocalConfig.
  ASSERT_EQ(0, first.setEID(testEID(3)));
  const QRLConfiguration second = QRLConfiguration::getLocalConfig();
  EXPECT_NE(first.getMessage(), second.getMessage());
  EXPECT_EQ(testEID(1), ownIdOf(second));

  // Null is accepted and clears the local configuration. The id that was known before has to go
  // with it.
  EXPECT_EQ(0, QRLConfiguration::setLocalConfig(nullptr));
  EXPECT_EQ(nullptr, QRLConfiguration::getLocalConfig().getMessage());
  EXPECT_FALSE(QRLConfiguration::getLocalEID().isValid());
}

TEST_F(LocalConfig, LocalIdIsCachedAndHandedOutWhole) {
  setLocal(testEID(1));
  // The address matters here, so the result is kept as a reference.
  const QRLEID& first = QRLConfiguration::getLocalEID();
  EXPECT_EQ(testEID(1), first);
  // The same address means that the second call did not build a new object.
  EXPECT_EQ(&first, &QRLConfiguration::getLocalEID());

  setLocal(testEID(2));
  EXPECT_EQ(testEID(2), QRLConfiguration::getLocalEID());
  // A reference taken before stays valid and is never half rewritten.
  EXPECT_EQ(testEID(1), first);

  setLocal(testEID(1));
  // Returning to an earlier id gives the object made for it the first time. Old references and new
  // ones to the same value therefore point to one place.
  EXPECT_EQ(&first, &QRLConfiguration::getLocalEID()) << "one object per value";
}

TEST_F(LocalConfig, ThreadsSeeOnlyIdsThatWereSet) {
  // Run under ThreadSanitizer by scripts/tsan.
  std::vector<QRLEID> ids;
  for (int i = 1; i <= 4; ++i) {
    ids.push_back(testEID(i));
  }
  // The readers only look things up in this set, and nothing changes it after they start, so it
  // needs no lock.
  const std::set<QRLEID> allowed(ids.begin(), ids.end());
  // The flag and the counters are shared by several threads, so they are atomic. The readers count
  // mismatches, and the main thread checks the total at the end.
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::atomic<long> reads{0};

  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!done.load()) {
        const QRLEID seen = QRLConfiguration::getLocalEID();
        // An invalid id is no error, because the loop below clears the configuration now and then.
        // Only a valid id that was never set counts, such as one mixed from two.
        if (seen.isValid() && allowed.count(seen) == 0) {
          ++bad;
        }
        // The master lookup reads a private copy of the configuration.
        QRLEID master;
        // The result is ignored, since a cleared configuration has no master. What matters is that
        // the lookup runs while others change the configuration.
        QRLConfiguration::getLocalConfig().getMaster(master);
        ++reads;
      }
    });
  }
  // Start changing only once every reader is running.
  while (reads.load() < static_cast<long>(readers.size())) {
    std::this_thread::yield();
  }
  for (int round = 0; round < 400; ++round) {
    // The four ids are used in turn, each together with the next. Round 3 passes ids[3] and
    // ids[0], and round 4 starts over with ids[0] and ids[1].
    setLocal(ids[round % ids.size()], ids[(round + 1) % ids.size()]);
    // Rounds 0, 7, 14 and so on up to 399 also clear the configuration, 58 times in all, so
    // readers meet the empty state too.
    if (round % 7 == 0) {
      QRLConfiguration::setLocalConfig(nullptr);
    }
  }
  done = true;
  for (std::thread& t : readers) {
    // The readers use local variables by reference, so they have to end before those go out of
    // scope and before the total is read.
    t.join();
  }
  EXPECT_EQ(0, bad.load());
}

// ---------------------------------------------------------------------------
// Server group

TEST(ServerGroup, GetMasterFailsAtEachMissingStep) {
  // One number of the path 1307, 1875, 1021, 1680, 1010 is changed in each row, so the lookup
  // fails one step later from row to row.
  const std::vector<std::vector<int>> paths = {{1308, 1875, 1021, 1680, 1010},
                                               {1307, 1876, 1021, 1680, 1010},
                                               {1307, 1875, 1022, 1680, 1010},
                                               {1307, 1875, 1021, 1681, 1010},
                                               {1307, 1875, 1021, 1680, 1011}};
  for (const std::vector<int>& p : paths) {
    ConfigMsg m;
    m.id(p, testEID(1));
    const QRLConfiguration conf(m.get());
    QRLEID eid = testEID(9);
    EXPECT_EQ(-1, conf.getMaster(eid)) << p[0] << "/" << p[1] << "/" << p[2] << "/" << p[3];
    EXPECT_EQ(testEID(9), eid);
    // In the last row node 1680 exists and only the id below it is missing. That is still not
    // membership in a group.
    EXPECT_FALSE(conf.isInServerGroup());
  }
  ConfigMsg bad;
  // The whole path exists, but its text is no id. The output must stay as it was in this case too.
  bad.text(qrltest::masterPath(), "no id");
  QRLEID eid = testEID(9);
  EXPECT_EQ(-1, QRLConfiguration(bad.get()).getMaster(eid));
  EXPECT_EQ(testEID(9), eid);
  EXPECT_EQ(-1, QRLConfiguration().getMaster(eid));
  EXPECT_EQ(testEID(9), eid);
}

// The field master is input, the id written into the message, while master_ is the expected answer
// of isMaster.
struct RoleCase {
  const char* name;
  QRLEID own;     // null: left out
  QRLEID master;  // null: left out
  bool inGroup;
  bool master_;
  bool slave;
};

class ServerGroupRoles : public ::testing::TestWithParam<RoleCase> {};

TEST_P(ServerGroupRoles, MasterAndSlave) {
  const RoleCase& c = GetParam();
  ConfigMsg m;
  // Node 1307 is there in all rows, even if an id is left out, so the rows differ only in the ids.
  m.node({1307});
  // The invalid default id serves as the mark for leaving the node out, and it is not written as a
  // value.
  if (c.own.isValid()) {
    m.id(qrltest::ownIdPath(), c.own);
  }
  if (c.master.isValid()) {
    m.id(qrltest::masterPath(), c.master);
  }
  const QRLConfiguration conf(m.get());
  EXPECT_EQ(c.inGroup, conf.isInServerGroup());
  EXPECT_EQ(c.master_, conf.isMaster());
  EXPECT_EQ(c.slave, conf.isSlave());
}

// Without a group a configuration counts as master. Within a group the own id decides, and if that
// is missing the answer is neither master nor slave, so isSlave is not simply the opposite of
// isMaster.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerGroupRoles,
    ::testing::Values(RoleCase{"NoGroup", testEID(1), QRLEID(), false, true, false},
                      RoleCase{"OwnIsMaster", testEID(1), testEID(1), true, true, false},
                      RoleCase{"OtherMaster", testEID(1), testEID(2), true, false, true},
                      RoleCase{"NoOwnId", QRLEID(), testEID(2), true, false, false}),
    [](const ::testing::TestParamInfo<RoleCase>& p) { return std::string(p.param.name); });

TEST(ServerGroup, EmptyConfiguration) {
  QRLConfiguration conf;
  EXPECT_FALSE(conf.isInServerGroup());
  // No message means no group, and the rule for that case makes it a master.
  EXPECT_TRUE(conf.isMaster());
  EXPECT_FALSE(conf.isSlave());
  EXPECT_EQ(-1, conf.setMaster(testEID(1)));
  EXPECT_EQ(-1, conf.delMaster());
  EXPECT_EQ(-1, conf.setMasterness());
  // Removing a client list that is not there counts as done, while the calls above need a message
  // they can change.
  EXPECT_EQ(0, conf.unsetMasterness());
}

TEST(ServerGroup, SetMasterCreatesTheSectionAndReplacesTheId) {
  ConfigMsg m;
  m.node({1307});
  QRLConfiguration conf(m.get());
  // Only 1307 exists, so the first call has to create 1875, 1021, 1680 and the id. The second call
  // finds them all and replaces the id.
  ASSERT_EQ(0, conf.setMaster(testEID(1)));
  ASSERT_EQ(0, conf.setMaster(testEID(2)));
  QRLEID master;
  ASSERT_EQ(0, conf.getMaster(master));
  EXPECT_EQ(testEID(2), master);

  ConfigMsg out;
  out.node({});
  ASSERT_EQ(0, QRLConfiguration::Writer()(out.it(), conf));
  EXPECT_EQ(1, out.count({1307, 1875}));
  EXPECT_EQ(1, out.count({1307, 1875, 1021}));
  EXPECT_EQ(1, out.count(qrltest::masterPath()));

  EXPECT_EQ(0, conf.delMaster());
  EXPECT_FALSE(conf.isInServerGroup());
  // The first delete took the master away, so a second one has nothing to remove. It fails, unlike
  // a repeated unsetMasterness.
  EXPECT_EQ(-1, conf.delMaster());

  ConfigMsg no1307;
  no1307.node({1308});
  QRLConfiguration without(no1307.get());
  EXPECT_EQ(-1, without.setMaster(testEID(1)));
  EXPECT_EQ(-1, without.setMasterness());
  ConfigMsg check;
  check.node({});
  // The Writer fails when 1307 is missing, so its failure serves here as the test that the refused
  // calls did not create it.
  EXPECT_EQ(-1, QRLConfiguration::Writer()(check.it(), without)) << "no 1307 was created";
}

TEST(ServerGroup, SetMasterCompletesAPartialSection) {
  // Each shape lacks a later step of the master's path; the missing nodes
  // are added once, the existing ones are reused.
  const std::vector<std::vector<int>> shapes = {
      {1307, 1875}, {1307, 1875, 1021}, {1307, 1875, 1021, 1680}};
  for (const std::vector<int>& shape : shapes) {
    ConfigMsg m;
    m.node(shape);
    QRLConfiguration conf(m.get());
    // The length of the shape is printed with a failure and identifies the row, since the three
    // lengths are 2, 3 and 4.
    ASSERT_EQ(0, conf.setMaster(testEID(1))) << shape.size();
    ConfigMsg out;
    out.node({});
    ASSERT_EQ(0, QRLConfiguration::Writer()(out.it(), conf));
    // A count of 2 would mean that a node was added beside the existing one, and 0 that it was not
    // created.
    EXPECT_EQ(1, out.count({1307, 1875})) << shape.size();
    EXPECT_EQ(1, out.count({1307, 1875, 1021})) << shape.size();
    EXPECT_EQ(1, out.count({1307, 1875, 1021, 1680})) << shape.size();
    EXPECT_EQ(1, out.count(qrltest::masterPath())) << shape.size();
    QRLEID master;
    ASSERT_EQ(0, conf.getMaster(master));
    EXPECT_EQ(testEID(1), master);
  }
}

TEST(ServerGroup, MasternessKeepsAClientList) {
  ConfigMsg m;
  m.node({1307});
  QRLConfiguration conf(m.get());
  ASSERT_EQ(0, conf.setMasterness());
  // The second call must find the list made by the first one, and the count below stays at 1.
  ASSERT_EQ(0, conf.setMasterness());
  ConfigMsg out;
  out.node({});
  ASSERT_EQ(0, QRLConfiguration::Writer()(out.it(), conf));
  EXPECT_EQ(1, out.count({1307, 1875, 1021, 1681}));

  // Empty list: removed. Absent list: nothing to do.
  EXPECT_EQ(0, conf.unsetMasterness());
  ConfigMsg removed;
  removed.node({});
  ASSERT_EQ(0, QRLConfiguration::Writer()(removed.it(), conf));
  EXPECT_EQ(0, removed.count({1307, 1875, 1021, 1681}));
  // Only the list itself is removed. The section around it stays, even though it is now empty.
  EXPECT_EQ(1, removed.count({1307, 1875, 1021}));
  EXPECT_EQ(0, conf.unsetMasterness());

  ConfigMsg withClient;
  // The path goes through a client entry 1008 inside the list 1681, so the list is not empty.
  withClient.id({1307, 1875, 1021, 1681, 1008, 1010}, testEID(3));
  QRLConfiguration listed(withClient.get());
  // A list with clients is refused and kept, so giving up the role cannot lose the entries.
  EXPECT_EQ(-1, listed.unsetMasterness());
  ConfigMsg kept;
  kept.node({});
  ASSERT_EQ(0, QRLConfiguration::Writer()(kept.it(), listed));
  EXPECT_EQ(1, kept.count({1307, 1875, 1021, 1681, 1008}));
}

// ---------------------------------------------------------------------------
// Helpers

TEST(LockGuard, ReleasesOnEveryExit) {
  // The same thread may take the lock more than once, so a second attempt from this thread would
  // prove nothing. That is why another thread tries it at the end.
  QRL::QRLLock lock;
  try {
    QRL::QRLLockGuard guard(lock);
    // The guard takes a lock by reference or by pointer, and both forms are used here. The lock is
    // then held twice and has to be released twice.
    QRL::QRLLockGuard again(&lock);  // the holder may take it again
    // Leaving by an exception runs the destructors of both guards, the inner one first.
    throw std::runtime_error("leave the scope");
  } catch (const std::runtime_error&) {
  }
  // Another thread can take it now; a lock left held would time out here.
  auto other = std::async(std::launch::async, [&] { QRL::QRLLockGuard guard(lock); });
  // The wait has a limit, so a lock that is still held is recorded as a failure at this point.
  EXPECT_EQ(std::future_status::ready, other.wait_for(std::chrono::seconds(30)));
}

// Counts the calls of destroy and then passes them on, so the base class still does its own
// cleanup. The counter is a reference to a variable of the test, because the message is gone by
// the time it is read.
class CountingMessage : public QRL::QRLBinary {
 public:
  explicit CountingMessage(int& destroyed) : m_destroyed(destroyed) {}
  void destroy() override {
    ++m_destroyed;
    QRL::QRLBinary::destroy();
  }

 private:
  int& m_destroyed;
};

TEST(MessageHolder, DestroysWhatItHolds) {
  int destroyed = 0;
  {
    // The holder takes over the new message, and the end of the block is what destroys it.
    QRL::QRLMessageHolder holder(new CountingMessage(destroyed));
    EXPECT_NE(nullptr, holder.get());
  }
  // Exactly 1 excludes both a message that was never destroyed and one destroyed twice.
  EXPECT_EQ(1, destroyed);
  { QRL::QRLMessageHolder empty(nullptr); }
  // A holder of null has nothing to destroy and must not fail when it goes out of scope. The count
  // therefore stays at 1.
  EXPECT_EQ(1, destroyed);
}

}  // namespace
