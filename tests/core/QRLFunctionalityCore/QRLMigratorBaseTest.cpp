// Migration and clone options: their fields, their configuration that a
// copy never sees change, and their registries.

#include <QRLFunctionalityCore/QRLMigratorBase.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLCalculateHWNodeNotes;
using QRL::QRLEnvConfig;
using QRL::QRLMigratorCloneOptions;
using QRL::QRLOptionalProperty;
using QRL::QRLP2VMigrateOptions;
using QRL::QRLService;
using QRL::QRLV2PMigrateOptions;
using QRL::QRLV2VMigrateOptions;
using qrltest::childIds;
using Msg = qrltest::TestMessage;

typedef std::vector<int> Ids;

boost::shared_ptr<QRLEnvConfig> namedConfig(const std::string& name) {
  const boost::shared_ptr<QRLEnvConfig> c = boost::make_shared<QRLEnvConfig>();
  EXPECT_EQ(0, c->setName(QRLOptionalProperty<std::string>(name)));
  return c;
}

std::string configName(const boost::shared_ptr<QRLEnvConfig>& c) {
  if (!c) return "<null>";
  QRLOptionalProperty<std::string> name;
  c->getName(name);
  return name.isSet() ? name.get() : "<unset>";
}

QRLService service(const std::string& name) {
  QRLService s;
  s.name = name;
  return s;
}

QRLP2VMigrateOptions sampleP2V() {
  QRLP2VMigrateOptions o;
  o.paths = {"C:\\", "D:\\data"};
  o.config = namedConfig("target");
  o.flag1821 = true;
  o.services = {service("sshd"), service("cron")};
  o.name = "migrated";
  return o;
}

// ---------------------------------------------------------------------------
// Physical to virtual

TEST(P2VMigrateOptions, RoundTripsInWriterOrder) {
  Msg m;
  ASSERT_EQ(0, m.it().putObject(sampleP2V(), 0));
  EXPECT_EQ((Ids{1185, 1346, 1821, 1100, 1100, 1811}), childIds(m.it()));
  QRLP2VMigrateOptions back;
  back.paths = {"kept"};
  back.services = {service("kept")};
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_EQ((std::vector<std::string>{"kept", "C:\\", "D:\\data"}), back.paths);
  EXPECT_EQ("target", configName(back.config));
  ASSERT_TRUE(back.flag1821.isSet());
  EXPECT_TRUE(back.flag1821.get());
  ASSERT_EQ(3u, back.services.size());
  EXPECT_EQ("cron", back.services[2].name);
  EXPECT_EQ("migrated", back.name);
}

TEST(P2VMigrateOptions, EmptyFieldsAndMissingElements) {
  Msg m;
  ASSERT_EQ(0, m.it().putObject(QRLP2VMigrateOptions(), 0));
  EXPECT_EQ(Ids{1346}, childIds(m.it())) << "an empty path list is still written";
  ASSERT_EQ(0, m.it().seek(1346));
  EXPECT_EQ(Ids{}, childIds(m.it()));
  ASSERT_EQ(0, m.it().seekUp());

  // 1811 without 1115 keeps the name; no 1821 leaves the flag unset; a
  // service that cannot be read ends the list.
  Msg r;
  ASSERT_EQ(0, r.it().putChild(1811));
  ASSERT_EQ(0, r.it().newChild(1100));
  ASSERT_EQ(0, r.it().putValue("ok", 1026));
  ASSERT_EQ(0, r.it().seekUp());
  ASSERT_EQ(0, r.it().putChild(1100));  // no name
  ASSERT_EQ(0, r.it().newChild(1100));
  ASSERT_EQ(0, r.it().putValue("after", 1026));
  ASSERT_EQ(0, r.it().seekUp());
  QRLP2VMigrateOptions o;
  o.name = "kept";
  o.flag1821 = false;
  EXPECT_EQ(0, r.it().getObject(o, 0));
  EXPECT_EQ("kept", o.name);
  EXPECT_FALSE(o.flag1821.isSet());
  ASSERT_EQ(1u, o.services.size());
  EXPECT_EQ("ok", o.services[0].name);
  ASSERT_NE(nullptr, o.config) << "a record without configuration gets an empty one";
}

// ---------------------------------------------------------------------------
// Virtual to virtual

TEST(V2VMigrateOptions, FlagsComeBackSet) {
  QRLV2VMigrateOptions o;
  o.flag1152 = true;
  o.flag1296 = false;  // set but false: not written
  o.text2103 = std::string("note");
  o.type = 4;
  o.config = namedConfig("dst");
  Msg m;
  ASSERT_EQ(0, m.it().putObject(o, 0));
  EXPECT_EQ((Ids{1152, 2103, 1007, 1185}), childIds(m.it()));

  QRLV2VMigrateOptions back;
  ASSERT_EQ(0, m.it().getObject(back, 0));
  for (const QRLOptionalProperty<bool>* f : {&back.flag1152, &back.flag1296, &back.flag1014})
    EXPECT_TRUE(f->isSet());
  EXPECT_TRUE(back.flag1152.get());
  EXPECT_FALSE(back.flag1296.get());
  EXPECT_FALSE(back.flag1014.get());
  EXPECT_EQ("note", back.text2103.get());
  EXPECT_EQ(4, back.type.get());
  EXPECT_EQ("dst", configName(back.config));

  Msg empty;
  QRLV2VMigrateOptions unset;
  unset.type = 1;
  ASSERT_EQ(0, empty.it().getObject(unset, 0));
  EXPECT_FALSE(unset.type.isSet());
  EXPECT_FALSE(unset.text2103.isSet());
  EXPECT_NE(nullptr, unset.config);
}

// ---------------------------------------------------------------------------
// Shared configuration

// A copy shares the configuration; reading into one of them must leave
// the other's as it was.
TEST(MigrateOptions, ReadingACopyLeavesTheOriginalsConfiguration) {
  QRLP2VMigrateOptions p2v = sampleP2V();
  QRLP2VMigrateOptions p2vCopy = p2v;
  QRLP2VMigrateOptions incoming = sampleP2V();
  incoming.config = namedConfig("other");
  Msg m;
  ASSERT_EQ(0, m.it().putObject(incoming, 0));
  ASSERT_EQ(0, m.it().getObject(p2vCopy, 0));
  EXPECT_EQ("other", configName(p2vCopy.config));
  EXPECT_EQ("target", configName(p2v.config));

  QRLV2VMigrateOptions v2v;
  v2v.config = namedConfig("target");
  QRLV2VMigrateOptions v2vCopy = v2v;
  ASSERT_EQ(0, m.it().getObject(v2vCopy, 0));
  EXPECT_EQ("other", configName(v2vCopy.config));
  EXPECT_EQ("target", configName(v2v.config));

  // Without 1185 the held configuration stays.
  Msg none;
  ASSERT_EQ(0, none.it().getObject(v2vCopy, 0));
  EXPECT_EQ("other", configName(v2vCopy.config));
}

// ---------------------------------------------------------------------------
// Registries

// Writes the record as child 5 through its own registry and reads it back.
template <class T>
boost::shared_ptr<T> throughRegistry(const boost::shared_ptr<T>& record, int typeId,
                                     Ids* children = nullptr) {
  Msg m;
  EXPECT_EQ(0, m.it().putObject(record, QRL::QRLWriterDerived<T>(), 5));
  EXPECT_EQ(0, m.it().seek(5));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(294, typeId), m.it().curType());
  if (children) *children = childIds(m.it());
  boost::shared_ptr<T> read;
  EXPECT_EQ(0, m.it().getObject(read, QRL::QRLReaderDerived<T>(false), 0));
  return read;
}

TEST(MigrateOptions, EachRecordThroughItsOwnRegistry) {
  Ids children{-1};
  EXPECT_NE(nullptr,
            throughRegistry(boost::make_shared<QRLMigratorCloneOptions>(), 275, &children));
  EXPECT_EQ(Ids{}, children);
  EXPECT_NE(nullptr,
            throughRegistry(boost::make_shared<QRLCalculateHWNodeNotes>(), 307, &children));
  EXPECT_EQ(Ids{}, children);

  // The configuration of a virtual-to-physical migration never travels.
  boost::shared_ptr<QRLV2PMigrateOptions> v2p = boost::make_shared<QRLV2PMigrateOptions>();
  v2p->config = namedConfig("local");
  const boost::shared_ptr<QRLV2PMigrateOptions> v2pBack = throughRegistry(v2p, 278, &children);
  EXPECT_EQ(Ids{}, children);
  ASSERT_NE(nullptr, v2pBack);
  EXPECT_EQ(nullptr, v2pBack->config);

  const boost::shared_ptr<QRLP2VMigrateOptions> p2v =
      throughRegistry(boost::make_shared<QRLP2VMigrateOptions>(sampleP2V()), 276);
  ASSERT_NE(nullptr, p2v);
  EXPECT_EQ("migrated", p2v->name);
  boost::shared_ptr<QRLV2VMigrateOptions> v2v = boost::make_shared<QRLV2VMigrateOptions>();
  v2v->type = 2;
  const boost::shared_ptr<QRLV2VMigrateOptions> v2vBack = throughRegistry(v2v, 277);
  ASSERT_NE(nullptr, v2vBack);
  EXPECT_EQ(2, v2vBack->type.get());
}

}  // namespace
