#include <QRLFunctionalityCore/QRLConfig.h>
#include <QRLFunctionalityCore/QRLDirRealm.h>
#include <QRLFunctionalityCore/QRLRealm.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "QRLConfigTestSupport.h"

namespace {

using QRL::QRLConfiguration;
using QRL::QRLDirRealm;
using QRL::QRLGUID;
using QRL::QRLRealm;
using qrltest::ConfigMsg;

typedef std::vector<boost::shared_ptr<QRLRealm> > Realms;

boost::shared_ptr<QRLRealm> plainRealm(const QRLGUID& id, const std::string& name) {
  boost::shared_ptr<QRLRealm> r(new QRLRealm());
  r->id = id;
  r->name = name;
  return r;
}

boost::shared_ptr<QRLRealm> directoryRealm(const QRLGUID& id, const std::string& name) {
  boost::shared_ptr<QRLDirRealm> r(new QRLDirRealm());
  r->id = id;
  r->name = name;
  r->host = "ldap";
  r->port = 389;
  return r;
}

// A configuration whose realm section holds the builtin id (unless null)
// and the realms as the list 1960.
QRLConfiguration configuration(const QRLGUID& builtin, const Realms& realms) {
  ConfigMsg m;
  m.node({1307, 1858, 1021});
  if (builtin.isValid()) m.id({1307, 1858, 1021, 2016}, builtin);
  m.node({1307, 1858, 1021});
  m.it().putObject(realms, QRL::QRLWriterDerivedList<int, QRLRealm>(1957), 1960);
  return QRLConfiguration(m.get());
}

TEST(BuiltinRealm, FirstRealmWithTheBuiltinId) {
  const QRLGUID builtin(3, 3);
  const QRLConfiguration conf =
      configuration(builtin, {plainRealm(QRLGUID(1, 1), "other"), directoryRealm(builtin, "first"),
                              plainRealm(builtin, "second")});
  QRLGUID id;
  ASSERT_EQ(0, conf.getBuiltinRealmID(id));
  EXPECT_EQ(builtin, id);

  const boost::shared_ptr<QRLRealm> realm = conf.getBuiltinRealm();
  ASSERT_TRUE(realm);
  EXPECT_EQ("first", realm->name);
  EXPECT_NE(nullptr, dynamic_cast<QRLDirRealm*>(realm.get()));
}

TEST(BuiltinRealm, EmptyWhenAnythingIsMissingOrUnreadable) {
  const QRLGUID builtin(3, 3);
  const QRLConfiguration withBadItem = configuration(builtin, {plainRealm(builtin, "ok")});
  {
    // A directory realm without host and port cannot be read back; added by
    // hand, since its writer refuses it.
    QRLRealm bad;
    bad.type = 1;
    QRL::QRLMessageIterator* it = withBadItem.getMessage()->newIterator();
    for (int id : {1307, 1858, 1021, 1960}) ASSERT_EQ(0, it->seek(id));
    it->newChild(1957);
    it->setComplexType(270, 182);
    it->putObject(bad, QRLRealm::Writer(), 0);
    delete it;
  }
  EXPECT_FALSE(withBadItem.getBuiltinRealm());

  EXPECT_FALSE(QRLConfiguration().getBuiltinRealm());
  QRLGUID id(7, 7);
  EXPECT_EQ(-1, QRLConfiguration().getBuiltinRealmID(id));
  EXPECT_EQ(QRLGUID(7, 7), id);

  const QRLConfiguration noId = configuration(QRLGUID(), {plainRealm(QRLGUID(), "system")});
  EXPECT_EQ(-1, noId.getBuiltinRealmID(id));
  EXPECT_FALSE(noId.getBuiltinRealm());

  EXPECT_FALSE(configuration(builtin, {plainRealm(QRLGUID(1, 1), "other")}).getBuiltinRealm());
  EXPECT_FALSE(configuration(builtin, {}).getBuiltinRealm());
}

}  // namespace
