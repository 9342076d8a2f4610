// The configuration's server-group client list and its mapping table of
// environments to connections, over configurations of every shape.

#include <QRLFunctionalityCore/QRLConfig.h>
#include <QRLFunctionalityCore/QRLRealm.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "QRLConfigTestSupport.h"

namespace QRL {
namespace {

using qrltest::ConfigMsg;
using qrltest::testEID;

typedef std::set<QRLEID, QRLEnvIDComparator> EidSet;
typedef std::map<QRLEID, QRLConnectionInfo> Table;

TEST(ConfigClients, ShapesTimesQueries) {
  struct Case {
    const char* what;
    std::vector<std::vector<int> > nodes;  // none at all: an empty configuration
    bool empty;
    int add, del, table, set, remove, find;
  };
  const std::vector<Case> cases = {
      {"empty", {}, true, -1, -1, -1, -1, -1, -1},
      {"no 1307", {{1308}}, false, -1, -1, -1, -1, -1, -1},
      {"1307 only", {{1307}}, false, 0, -1, -1, -1, -1, -1},
      {"own section without table", {{1307, 1044, 1021}}, false, 0, -1, -1, 0, -1, -1},
      {"partial paths", {{1307, 1875}, {1307, 1044}}, false, 0, -1, -1, -1, -1, -1},
      {"empty lists",
       {{1307, 1875, 1021, 1681}, {1307, 1044, 1021, 1677}},
       false,
       0,
       -1,
       0,
       0,
       0,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigMsg m;
    for (const std::vector<int>& n : c.nodes) m.node(n);
    QRLConfiguration conf = c.empty ? QRLConfiguration() : QRLConfiguration(m.get());
    EidSet slaves{testEID(9)};
    conf.getGroupSlaves(slaves);
    EXPECT_EQ(EidSet{testEID(9)}, slaves);
    Table table;
    EXPECT_EQ(c.table, conf.getMappingTable(table));
    EXPECT_TRUE(table.empty());
    QRLConnectionInfo found;
    EXPECT_EQ(c.find, conf.findMapping(testEID(1), found));
    EXPECT_EQ(c.remove, conf.removeMapping(testEID(1)));
    EXPECT_EQ(c.del, conf.delClientEnv(testEID(1)));
    EXPECT_EQ(c.set, conf.setMapping(testEID(1), QRLConnectionInfo("10.0.0.1", "u", "s")));
    EXPECT_EQ(c.add, conf.addClientEnv(testEID(1)));
  }
}

TEST(ConfigClients, ClientListAddsDuplicatesAndDeletesOnePerCall) {
  ConfigMsg m;
  m.node({1307});
  QRLConfiguration conf(m.get());
  ASSERT_EQ(0, conf.addClientEnv(testEID(1)));
  ASSERT_EQ(0, conf.addClientEnv(testEID(1)));
  ASSERT_EQ(0, conf.addClientEnv(testEID(2)));
  EXPECT_EQ(0, conf.delClientEnv(testEID(1)));
  EXPECT_EQ(-1, conf.delClientEnv(testEID(3)));
  EidSet slaves{testEID(7)};
  conf.getGroupSlaves(slaves);
  EXPECT_EQ((EidSet{testEID(1), testEID(2), testEID(7)}), slaves);  // not cleared
  EXPECT_EQ(0, conf.delClientEnv(testEID(1)));
  EXPECT_EQ(-1, conf.delClientEnv(testEID(1)));
  EXPECT_EQ(0, conf.delClientEnv(testEID(2)));
  EXPECT_EQ(-1, conf.delClientEnv(testEID(2)));  // no item left
}

TEST(ConfigClients, MappingKeepsTheFirstAndRemovesTheFirstMatch) {
  ConfigMsg m;
  m.node({1307, 1044, 1021});
  QRLConfiguration conf(m.get());
  const QRLConnectionInfo first("10.0.0.1", "alice", "secret-1");
  ASSERT_EQ(0, conf.setMapping(testEID(1), first));
  EXPECT_EQ(0, conf.setMapping(testEID(1), QRLConnectionInfo("10.0.0.2", "bob", "secret-2")));
  ASSERT_EQ(0, conf.setMapping(testEID(2), QRLConnectionInfo("10.0.0.3", "carol", "secret-3")));
  QRLConnectionInfo found;
  ASSERT_EQ(0, conf.findMapping(testEID(1), found));
  EXPECT_EQ(first, found);
  EXPECT_EQ(-1, conf.findMapping(testEID(5), found));

  Table table;
  ASSERT_EQ(0, conf.getMappingTable(table));
  ASSERT_EQ(2u, table.size());
  EXPECT_EQ(first, table[testEID(1)]);
  EXPECT_EQ("10.0.0.3", table[testEID(2)].address);

  ConfigMsg out;
  out.node({});
  ASSERT_EQ(0, QRLConfiguration::Writer()(out.it(), conf));
  EXPECT_EQ(2, out.count({1307, 1044, 1021, 1677, 1008}));
  EXPECT_EQ(1, out.count({1307, 1044, 1021, 1677, 1008, 1068}));

  EXPECT_EQ(0, conf.removeMapping(testEID(5)));  // absent: 0
  EXPECT_EQ(0, conf.removeMapping(testEID(1)));
  EXPECT_EQ(-1, conf.findMapping(testEID(1), found));
  EXPECT_EQ(0, conf.findMapping(testEID(2), found));
}

// A connection record its Writer refuses (no address) fails the call and
// leaves the table as it was, with or without a table before: no item
// that would read back as a mapping to an empty connection.
TEST(ConfigClients, RefusedConnectionLeavesTheTableAsItWas) {
  const QRLConnectionInfo refused("", "u", "s");
  const QRLConnectionInfo good("10.0.0.7", "dave", "secret-7");
  for (bool withTable : {true, false}) {
    SCOPED_TRACE(withTable ? "a table with one item" : "no table");
    ConfigMsg m;
    m.node({1307, 1044, 1021});
    QRLConfiguration conf(m.get());
    if (withTable) {
      ASSERT_EQ(0, conf.setMapping(testEID(2), good));
    }

    EXPECT_EQ(-1, conf.setMapping(testEID(1), refused));
    QRLConnectionInfo found(good);
    EXPECT_EQ(-1, conf.findMapping(testEID(1), found));
    Table table;
    EXPECT_EQ(withTable ? 0 : -1, conf.getMappingTable(table));
    EXPECT_EQ(withTable ? 1u : 0u, table.size());
    ConfigMsg out;
    out.node({});
    ASSERT_EQ(0, QRLConfiguration::Writer()(out.it(), conf));
    EXPECT_EQ(withTable ? 1 : 0, out.count({1307, 1044, 1021, 1677}));
    EXPECT_EQ(withTable ? 1 : 0, out.count({1307, 1044, 1021, 1677, 1008}));

    // The id has no mapping, so the next call adds one.
    ASSERT_EQ(0, conf.setMapping(testEID(1), good));
    ASSERT_EQ(0, conf.findMapping(testEID(1), found));
    EXPECT_EQ(good, found);
  }
}

TEST(ConfigClients, ItemWithoutConnectionGetsADefaultOne) {
  ConfigMsg m;
  m.id({1307, 1044, 1021, 1677, 1008, 1010}, testEID(4));
  QRLConfiguration conf(m.get());
  Table table;
  ASSERT_EQ(0, conf.getMappingTable(table));
  ASSERT_EQ(1u, table.size());
  EXPECT_EQ(QRLConnectionInfo(), table[testEID(4)]);
}

}  // namespace
}  // namespace QRL
