#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLBackupMBase.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLBackup;
using QRL::QRLBackupMBase;
using QRL::QRLBackupMConfig;
using QRL::QRLBackupOperationStuff;
using QRL::QRLBackupOptions;
using QRL::QRLConnectionInfo;
using QRL::QRLDSLocation;
using QRL::QRLEID;
using QRL::QRLExcludeList;
using QRL::QRLInfo;
using QRL::QRLListBackupOptions;
using QRL::QRLOptionalProperty;
using QRL::QRLRemoveBackupOptions;
using QRL::QRLRestoreOptions;
using QRL::QRLSearchBackupOptions;
using QRL::QRLSelectiveRestoreOptions;
using qrltest::childIds;
using qrltest::countChildren;
using Msg = qrltest::TestMessage;

typedef std::vector<int> Ids;

const char kEidText[] = "{6ba7b810-9dad-11d1-80b4-00c04fd430c8}";
const char kOtherEidText[] = "{00000000-0000-0000-0000-0000000000a1}";

QRLEID eidOf(const char* text) {
  QRL::QRLGUID id;
  EXPECT_EQ(0, id.fromString(text)) << text;
  return QRLEID(id);
}

void removeChild(QRL::QRLMessageIterator& it, int id) {
  ASSERT_EQ(0, it.seek(id)) << id;
  ASSERT_EQ(0, it.deleteFromChild());
}

QRLDSLocation storage(const std::string& path) {
  QRLDSLocation l;
  l.type = 1;
  l.path = path;
  l.password = "s3cret-pw";
  return l;
}

// ---------------------------------------------------------------------------
// Operation settings

typedef QRLOptionalProperty<int> QRLBackupOperationStuff::*IntField;

struct NamedField {
  const char* name;
  IntField field;
  int id;
};

const NamedField kIntFields[] = {
    {"maxChainLength", &QRLBackupOperationStuff::maxChainLength, 2087},
    {"maxChainAge", &QRLBackupOperationStuff::maxChainAge, 2088},
    {"value2089", &QRLBackupOperationStuff::value2089, 2089},
    {"value1983", &QRLBackupOperationStuff::value1983, 1983},
    {"type", &QRLBackupOperationStuff::type, 1007},
};

void expectSameStuff(const QRLBackupOperationStuff& a, const QRLBackupOperationStuff& b) {
  EXPECT_TRUE(a.connection == b.connection) << "connection";
  for (const NamedField& f : kIntFields) EXPECT_TRUE(a.*f.field == b.*f.field) << f.name;
}

QRLBackupOperationStuff fullStuff() {
  QRLBackupOperationStuff s;
  s.connection = QRLConnectionInfo("10.0.0.5", "admin", "conn-secret");
  s.maxChainLength = 7;
  s.maxChainAge = 30;
  s.value2089 = 4;
  s.value1983 = 2;
  s.type = 1;
  return s;
}

TEST(BackupOperationStuff, RoundTripsInTheOwnersNode) {
  const QRLBackupOperationStuff s = fullStuff();
  Msg m;
  ASSERT_EQ(0, m.it().putObject(s, 0));
  EXPECT_EQ((Ids{1986, 2087, 2088, 2089, 1983, 1007}), childIds(m.it()));
  QRLBackupOperationStuff back;
  ASSERT_EQ(0, m.it().getObject(back, 0));
  expectSameStuff(s, back);

  Msg empty;
  ASSERT_EQ(0, empty.it().putObject(QRLBackupOperationStuff(), 0));
  EXPECT_EQ(Ids{}, childIds(empty.it())) << "unset fields are not written";
}

// An absent or unreadable element unsets its field; the Reader never fails.
TEST(BackupOperationStuff, ReaderSetsExactlyTheReadFields) {
  Msg m;
  ASSERT_EQ(0, m.it().putValue(5, 2087));
  ASSERT_EQ(0, m.it().putValue("many", 2088));
  ASSERT_EQ(0, m.it().newChild(1986));  // a connection without an address
  ASSERT_EQ(0, m.it().seekUp());
  QRLBackupOperationStuff s = fullStuff();
  EXPECT_EQ(0, m.it().getObject(s, 0));
  EXPECT_TRUE(s.maxChainLength.isSet());
  EXPECT_EQ(5, s.maxChainLength.get());
  EXPECT_FALSE(s.connection.isSet());
  EXPECT_FALSE(s.maxChainAge.isSet());
  EXPECT_FALSE(s.value2089.isSet());
  EXPECT_FALSE(s.value1983.isSet());
  EXPECT_FALSE(s.type.isSet());
}

TEST(BackupOperationStuff, WriterStopsAtTheFirstFailedField) {
  QRLBackupOperationStuff s = fullStuff();
  s.connection.value().address.clear();  // its Writer refuses it
  Msg m;
  EXPECT_EQ(-1, m.it().putObject(s, 0));
  EXPECT_EQ(0, countChildren(m.it(), 2087)) << "nothing after the failing field";
  EXPECT_EQ(0, countChildren(m.it(), 1007));

  const QRLBackupMConfig c(s);
  Msg config;
  EXPECT_EQ(-1, config.it().putObject(c, 0));
}

// For every field: set here stays; unset here takes the other's, set or not.
TEST(BackupOperationStuff, ComplementFillsOnlyUnsetFields) {
  for (const NamedField& f : kIntFields) {
    for (bool mineSet : {false, true}) {
      for (bool otherSet : {false, true}) {
        SCOPED_TRACE(testing::Message() << f.name << " mine " << mineSet << " other " << otherSet);
        QRLBackupOperationStuff mine;
        QRLBackupOperationStuff other;
        (mine.*f.field).value() = 1;
        (mine.*f.field).setIsSet(mineSet);
        (other.*f.field).value() = 2;
        (other.*f.field).setIsSet(otherSet);
        mine.complement(other);
        EXPECT_EQ(mineSet || otherSet, (mine.*f.field).isSet());
        EXPECT_EQ(mineSet ? 1 : 2, (mine.*f.field).get());
      }
    }
  }
  QRLBackupOperationStuff mine;
  mine.connection = QRLConnectionInfo("10.0.0.1", "me", "x");
  mine.complement(fullStuff());
  EXPECT_EQ("10.0.0.1", mine.connection.get().address);
  QRLBackupOperationStuff unset;
  unset.complement(fullStuff());
  EXPECT_EQ("10.0.0.5", unset.connection.get().address);
}

TEST(BackupOperationStuff, LongChain) {
  struct Case {
    bool set;
    int limit;
    bool expected;
  };
  const Case cases[] = {
      {true, 5, true},  {true, 3, true},   {true, 6, false},
      {true, 0, false}, {true, -1, false}, {false, 3, false},
  };
  for (const Case& c : cases) {
    QRLBackupOperationStuff s;
    s.maxChainLength.value() = c.limit;
    s.maxChainLength.setIsSet(c.set);
    EXPECT_EQ(c.expected, s.longChain(5)) << c.limit << (c.set ? "" : " unset");
  }
}

TEST(BackupOperationStuff, OldChain) {
  const std::int64_t now = 1700000000;
  struct Case {
    bool set;
    int days;
    std::int64_t start;
    std::int64_t at;
    bool expected;
  };
  const Case cases[] = {
      {false, 1, 0, now, false},
      {true, 0, 0, now, false},
      {true, 1, now - 86400, now, false},
      {true, 1, now - 86401, now, true},
      // 30000 days is more than a 32-bit count of seconds holds.
      {true, 30000, now - 1, now, false},
      {true, 30000, now - 30000LL * 86400, now, false},
      {true, 30000, now - 30000LL * 86400 - 1, now, true},
      {true, INT_MAX, 0, INT64_MAX, true},
      // A negative limit: every chain is old.
      {true, -1, now, now, true},
      {true, -1, now + 3600, now, true},
      // Differences beyond 64 bits.
      {true, 1, INT64_MIN, INT64_MAX, true},
      {true, 1, INT64_MAX, INT64_MIN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.days << " days, from " << c.start << " at " << c.at);
    QRLBackupOperationStuff s;
    s.maxChainAge.value() = c.days;
    s.maxChainAge.setIsSet(c.set);
    EXPECT_EQ(c.expected, s.oldChain(c.start, c.at));
  }
  // The one-argument form asks the clock.
  QRLBackupOperationStuff s;
  s.maxChainAge = 1;
  EXPECT_TRUE(s.oldChain(0));
  EXPECT_FALSE(s.oldChain(INT64_MAX));
}

TEST(BackupMConfig, DefaultsFillWhatTheSettingsLeaveOpen) {
  const QRLBackupMConfig defaults;
  EXPECT_TRUE(defaults.connection.get() == QRL::QRLAgentConnectionInfo::localConnectionInfo());
  const int expected[] = {0, 0, 0, 1, 0};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE((defaults.*kIntFields[i].field).isSet()) << kIntFields[i].name;
    EXPECT_EQ(expected[i], (defaults.*kIntFields[i].field).get()) << kIntFields[i].name;
  }
  EXPECT_TRUE(defaults.connection.isSet());

  expectSameStuff(defaults, QRLBackupMConfig(QRLBackupOperationStuff()));

  QRLBackupOperationStuff only;
  only.value1983 = 5;
  const QRLBackupMConfig c(only);
  EXPECT_EQ(5, c.value1983.get());
  QRLBackupOperationStuff expectedStuff = defaults.stuff();
  expectedStuff.value1983 = 5;
  expectSameStuff(expectedStuff, c.stuff());
}

TEST(BackupMConfig, ReaderNeedsEveryField) {
  const QRLBackupMConfig full(fullStuff());
  Msg m;
  ASSERT_EQ(0, m.it().putObject(full, 0));
  QRLBackupMConfig back(QRLBackupOperationStuff{});
  ASSERT_EQ(0, m.it().getObject(back, 0));
  expectSameStuff(full, back);

  removeChild(m.it(), 2089);
  QRLBackupMConfig partial;
  EXPECT_EQ(-1, m.it().getObject(partial, 0));
  EXPECT_FALSE(partial.value2089.isSet());
  EXPECT_EQ(7, partial.maxChainLength.get());
  EXPECT_TRUE(partial.connection.isSet());
  EXPECT_TRUE(partial.type.isSet());
}

// ---------------------------------------------------------------------------
// Backups

QRLBackup sampleBackup() {
  QRLBackup b;
  b.id = "b1";
  b.time = 1600000000;
  b.size = 1234;
  b.type = 1;
  b.storageEid = eidOf(kOtherEidText);
  b.eid = eidOf(kEidText);
  b.description = "nightly";
  b.value1259 = 3;
  b.flags1786 = 1;
  b.info.setParameter(QRLInfo("Web", "title", true));
  return b;
}

TEST(Backup, RoundTripsWithTheStoredObjectsStamp) {
  const QRLBackup b = sampleBackup();
  Msg m;
  ASSERT_EQ(0, m.it().putObject(b, 4));
  ASSERT_EQ(0, m.it().seek(4));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(286, 175), m.it().curType());
  EXPECT_EQ((Ids{1866, 1496, 1259, 1786, 1010, 1004, 1024, 1007, 2028, 1134}), childIds(m.it()));
  QRLBackup back;
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_EQ(b.eid, back.eid);
  EXPECT_EQ("nightly", back.description);
  EXPECT_EQ(3, back.value1259);
  EXPECT_EQ(1, back.flags1786);
  EXPECT_EQ("b1", back.id);
  EXPECT_EQ(1234, back.size);
  EXPECT_EQ(b.storageEid, back.storageEid);
  EXPECT_EQ("Web", back.getEnvTitle());
}

TEST(Backup, OnlyBitZeroOfFlags1786Travels) {
  struct Case {
    int flags;
    int elements1786;
    int elements2131;
    int readBack;
  };
  const Case cases[] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 1, 0, 0}, {3, 1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    QRLBackup b = sampleBackup();
    b.flags1786 = c.flags;
    Msg m;
    ASSERT_EQ(0, m.it().putObject(b, 0));
    EXPECT_EQ(c.elements1786, countChildren(m.it(), 1786));
    if (m.it().seek(1786) == 0) {
      EXPECT_EQ(c.elements2131, countChildren(m.it(), 2131));
      m.it().seekUp();
    }
    QRLBackup back;
    back.flags1786 = 6;  // cleared by the read
    ASSERT_EQ(0, m.it().getObject(back, 0));
    EXPECT_EQ(c.readBack, back.flags1786);
  }
}

TEST(Backup, MarkedIsCopiedAndSwappedButNeverMapped) {
  QRLBackup b = sampleBackup();
  b.marked = true;
  Msg m;
  ASSERT_EQ(0, m.it().putObject(b, 0));
  QRLBackup unmarked;
  ASSERT_EQ(0, m.it().getObject(unmarked, 0));
  EXPECT_FALSE(unmarked.marked);
  QRLBackup keeps;
  keeps.marked = true;
  ASSERT_EQ(0, m.it().getObject(keeps, 0));
  EXPECT_TRUE(keeps.marked);

  QRLBackup copy(b);
  EXPECT_TRUE(copy.marked);
  QRLBackup other;
  other = b;
  EXPECT_TRUE(other.marked);
  QRLBackup swapped;
  swapped.swap(other);
  EXPECT_TRUE(swapped.marked);
  EXPECT_FALSE(other.marked);
  EXPECT_EQ("b1", swapped.id);
  EXPECT_EQ("nightly", swapped.description);
  EXPECT_EQ("", other.description);
  swapped.swap(swapped);
  EXPECT_EQ("b1", swapped.id);
}

TEST(Backup, ReaderFailures) {
  Msg noEid;
  ASSERT_EQ(0, noEid.it().putObject(sampleBackup(), 0));
  removeChild(noEid.it(), 1866);
  QRLBackup target;
  target.description = "old";
  target.flags1786 = 6;
  EXPECT_EQ(-1, noEid.it().getObject(target, 0));
  EXPECT_EQ("old", target.description) << "nothing is read after a missing 1866";
  EXPECT_EQ(6, target.flags1786);

  Msg badEid;
  ASSERT_EQ(0, badEid.it().putValue("not-an-id", 1866));
  EXPECT_EQ(-1, badEid.it().getObject(target, 0));

  Msg noBase;
  ASSERT_EQ(0, noBase.it().putObject(sampleBackup(), 0));
  removeChild(noBase.it(), 1024);
  EXPECT_EQ(-1, noBase.it().getObject(target, 0));
  EXPECT_EQ("nightly", target.description) << "own fields come first";

  QRLBackup noDescription = sampleBackup();
  noDescription.description.clear();
  Msg m;
  ASSERT_EQ(0, m.it().putObject(noDescription, 0));
  EXPECT_EQ(0, countChildren(m.it(), 1496));
}

TEST(Backup, GettersReadInfoParameters) {
  QRLBackup b;
  typedef std::string (QRLBackup::*Getter)() const;
  const struct {
    const char* parameter;
    Getter getter;
  } getters[] = {
      {"title", &QRLBackup::getEnvTitle},
      {"name", &QRLBackup::getEnvName},
      {"hostname", &QRLBackup::getEnvHostName},
      {"parent_env_title", &QRLBackup::getParentTitle},
  };
  for (const auto& g : getters) EXPECT_EQ("", (b.*g.getter)()) << g.parameter;
  for (const auto& g : getters)
    b.info.setParameter(QRLInfo(std::string("v-") + g.parameter, g.parameter, true));
  for (const auto& g : getters) EXPECT_EQ(std::string("v-") + g.parameter, (b.*g.getter)());

  struct Case {
    std::vector<const char*> texts;
    QRLEID expected;
  };
  const Case cases[] = {
      {{}, QRLEID()},
      {{""}, QRLEID()},
      {{"parent"}, QRLEID()},
      {{kEidText}, eidOf(kEidText)},
      {{kEidText, kOtherEidText}, QRLEID()},  // joined by ",", no longer an id
  };
  for (const Case& c : cases) {
    QRLBackup p;
    for (const char* text : c.texts) p.info.addParameter(QRLInfo(text, "parent_eid", true));
    EXPECT_EQ(c.expected, p.getParentEID()) << c.texts.size();
  }
}

TEST(ExcludeList, RoundTripsDirectlyUnderItsNode) {
  QRLExcludeList l;
  l.paths = {"/tmp", std::string("a\0b", 3)};
  l.flag1044 = true;
  l.flag1982 = true;
  Msg m;
  ASSERT_EQ(0, m.it().putObject(l, 0));
  EXPECT_EQ((Ids{1982, 1044, 1156, 1156}), childIds(m.it()));
  QRLExcludeList back;
  back.paths = {"kept"};
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_EQ((std::vector<std::string>{"kept", "/tmp", std::string("a\0b", 3)}), back.paths);
  EXPECT_TRUE(back.flag1044);
  EXPECT_TRUE(back.flag1982);

  Msg empty;
  QRLExcludeList flags;
  flags.flag1044 = true;
  flags.flag1982 = true;
  EXPECT_EQ(0, empty.it().getObject(flags, 0));
  EXPECT_FALSE(flags.flag1044);
  EXPECT_FALSE(flags.flag1982);
}

// ---------------------------------------------------------------------------
// Custom storage

TEST(BackupStorage, ReadSetsThePropertyExactlyWhenALocationIsRead) {
  struct Case {
    const char* name;
    std::function<void(QRL::QRLMessageIterator&)> build;
    bool set;
  };
  const Case cases[] = {
      {"absent", [](QRL::QRLMessageIterator&) {}, false},
      {"without its type",
       [](QRL::QRLMessageIterator& it) {
         ASSERT_EQ(0, it.newChild(1828));
         ASSERT_EQ(0, it.putValueBase64("/p", 1156));
         it.seekUp();
       },
       false},
      {"readable",
       [](QRL::QRLMessageIterator& it) { ASSERT_EQ(0, it.putObject(storage("/r"), 1828)); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Msg m;
    c.build(m.it());
    QRLOptionalProperty<QRLDSLocation> p(storage("/old"));
    QRL::readBackupStorage(m.it(), p);
    EXPECT_EQ(c.set, p.isSet());
    if (c.set) {
      EXPECT_EQ("/r", p.get().path);
    }
  }
}

TEST(BackupStorage, WriteReplacesAnOlderLocationAndSkipsAnUnsetOne) {
  Msg m;
  QRL::writeBackupStorage(QRLOptionalProperty<QRLDSLocation>(), m.it());
  EXPECT_EQ(Ids{}, childIds(m.it()));
  QRL::writeBackupStorage(QRLOptionalProperty<QRLDSLocation>(storage("/a")), m.it());
  QRL::writeBackupStorage(QRLOptionalProperty<QRLDSLocation>(storage("/b")), m.it());
  EXPECT_EQ(Ids{1828}, childIds(m.it()));
  QRLOptionalProperty<QRLDSLocation> back;
  QRL::readBackupStorage(m.it(), back);
  EXPECT_EQ("/b", back.get().path);

  QRLSearchBackupOptions search;
  QRLListBackupOptions list;
  QRLRemoveBackupOptions remove;
  EXPECT_EQ(nullptr, search.getCustomStorage());
  EXPECT_EQ(nullptr, list.getCustomStorage());
  EXPECT_EQ(nullptr, remove.getCustomStorage());
  remove.customStorage = storage("/c");
  ASSERT_NE(nullptr, remove.getCustomStorage());
  EXPECT_EQ("/c", remove.getCustomStorage()->path);
}

// ---------------------------------------------------------------------------
// Backup options

QRLBackupOptions sampleOptions() {
  QRLBackupOptions o;
  o.stuff.maxChainLength = 4;
  o.stuff.type = 2;
  o.flags1197 = 3;
  o.flag1014 = true;
  o.text1006 = "text";
  o.description = "weekly";
  o.paths = {"/etc", "/home"};
  o.excludeList.paths = {"/home/tmp"};
  o.excludeList.flag1982 = true;
  o.customStorage = storage("/mnt/backups");
  return o;
}

TEST(BackupOptions, RoundTripsEveryField) {
  const QRLBackupOptions o = sampleOptions();
  Msg m;
  ASSERT_EQ(0, m.it().putObject(o, 0));
  EXPECT_EQ((Ids{2087, 1007, 1197, 1496, 1014, 1980, 1981, 1828}), childIds(m.it()));
  QRLBackupOptions back;
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_EQ(4, back.stuff.maxChainLength.get());
  EXPECT_EQ(2, back.stuff.type.get());
  EXPECT_FALSE(back.stuff.connection.isSet());
  EXPECT_EQ(3, back.flags1197);
  EXPECT_TRUE(back.flag1014);
  EXPECT_EQ("text", back.text1006);
  EXPECT_EQ("weekly", back.description);
  EXPECT_EQ(o.paths, back.paths);
  EXPECT_EQ(o.excludeList.paths, back.excludeList.paths);
  EXPECT_TRUE(back.excludeList.flag1982);
  ASSERT_TRUE(back.customStorage.isSet());
  EXPECT_EQ("/mnt/backups", back.customStorage.get().path);
  EXPECT_EQ("s3cret-pw", back.customStorage.get().password);
}

TEST(BackupOptions, EmptyOptionsStillCarryThePathsElement) {
  Msg m;
  ASSERT_EQ(0, m.it().putObject(QRLBackupOptions(), 0));
  EXPECT_EQ((Ids{1980, 1981}), childIds(m.it()));
  ASSERT_EQ(0, m.it().seek(1980));
  EXPECT_EQ(Ids{}, childIds(m.it()));
}

// Reading ORs into flags1197 and only ever sets flag1014.
TEST(BackupOptions, FlagsAreOredAndNeverCleared) {
  struct Case {
    int written;
    int before;
    int after;
  };
  const Case cases[] = {{3, 1, 3}, {2, 1, 3}, {1, 2, 3}, {0, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.written << " into " << c.before);
    QRLBackupOptions o;
    o.flags1197 = c.written;
    Msg m;
    ASSERT_EQ(0, m.it().putObject(o, 0));
    if (c.written == 3) {
      ASSERT_EQ(0, m.it().seek(1197));
      EXPECT_EQ((Ids{1627, 1628}), childIds(m.it()));
      m.it().seekUp();
    }
    QRLBackupOptions back;
    back.flags1197 = c.before;
    back.flag1014 = true;
    ASSERT_EQ(0, m.it().getObject(back, 0));
    EXPECT_EQ(c.after, back.flags1197);
    EXPECT_TRUE(back.flag1014) << "an absent 1014 does not clear the flag";
  }
}

TEST(BackupOptions, Element1014StandsForTheFlagOrTheText) {
  struct Case {
    bool flag;
    const char* text;
    int elements1014;
    int elements1006;
  };
  const Case cases[] = {{false, "", 0, 0}, {true, "", 1, 0}, {false, "t", 1, 1}, {true, "t", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flag << " '" << c.text << "'");
    QRLBackupOptions o;
    o.flag1014 = c.flag;
    o.text1006 = c.text;
    Msg m;
    ASSERT_EQ(0, m.it().putObject(o, 0));
    EXPECT_EQ(c.elements1014, countChildren(m.it(), 1014));
    if (m.it().seek(1014) == 0) {
      EXPECT_EQ(c.elements1006, countChildren(m.it(), 1006));
      m.it().seekUp();
    }
    QRLBackupOptions back;
    ASSERT_EQ(0, m.it().getObject(back, 0));
    EXPECT_EQ(c.elements1014 == 1, back.flag1014);
    EXPECT_EQ(c.text, back.text1006);
  }
}

// Each root is written with its stamp and read back as itself through its
// own registry; a node of another root's stamp is not read by the default
// either way.
template <class Options>
void expectRootRoundTrip(const Options& written, int typeId) {
  Msg m;
  const boost::shared_ptr<Options> object = boost::make_shared<Options>(written);
  ASSERT_EQ(0, m.it().putObject(object, QRL::QRLWriterDerived<Options>(), 9));
  ASSERT_EQ(0, m.it().seek(9));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(282, typeId), m.it().curType());
  boost::shared_ptr<Options> back;
  ASSERT_EQ(0, m.it().getObject(back, QRL::QRLReaderDerived<Options>(false), 0));
  ASSERT_TRUE(back);
  const Options& read = *back;
  EXPECT_TRUE(typeid(Options) == typeid(read));
}

TEST(BackupOptions, TheThreeRootsTravelThroughTheirRegistries) {
  QRLBackupOptions backup;
  backup.description = "d";
  expectRootRoundTrip(backup, 107);
  QRLRestoreOptions restore;
  restore.flag1152 = true;
  expectRootRoundTrip(restore, 108);
  QRLSelectiveRestoreOptions selective;
  selective.flag1832 = true;
  expectRootRoundTrip(selective, 109);

  EXPECT_NE(nullptr, QRL::QRLDerivedParserFactory<QRLBackupOptions>::defaultFactory());
  EXPECT_NE(nullptr, QRL::QRLDerivedParserFactory<QRLRestoreOptions>::defaultFactory());
  EXPECT_NE(nullptr, QRL::QRLDerivedParserFactory<QRLSelectiveRestoreOptions>::defaultFactory());
}

TEST(RestoreOptions, RoundTrip) {
  QRLRestoreOptions r;
  r.flag1152 = true;
  r.customStorage = storage("/r");
  Msg m;
  ASSERT_EQ(0, m.it().putObject(r, 0));
  EXPECT_EQ((Ids{1152, 1828}), childIds(m.it()));
  QRLRestoreOptions back;
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_TRUE(back.flag1152);
  EXPECT_EQ("/r", back.customStorage.get().path);

  QRLSelectiveRestoreOptions s;
  s.flag1832 = true;
  Msg ms;
  ASSERT_EQ(0, ms.it().putObject(s, 0));
  QRLSelectiveRestoreOptions sback;
  ASSERT_EQ(0, ms.it().getObject(sback, 0));
  EXPECT_TRUE(sback.flag1832);
  Msg none;
  ASSERT_EQ(0, none.it().getObject(sback, 0));
  EXPECT_FALSE(sback.flag1832);
}

TEST(SearchBackupOptions, TimesTravelOnlyWhenPositive) {
  struct Case {
    std::int64_t from;
    std::int64_t to;
    Ids written;
  };
  const Case cases[] = {
      {0, -5, Ids{}},
      {100, 0, Ids{1146}},
      {-1, 200, Ids{1147}},
      {100, 200, (Ids{1146, 1147})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
    QRLSearchBackupOptions o;
    o.fromTime = c.from;
    o.toTime = c.to;
    Msg m;
    ASSERT_EQ(0, m.it().putObject(o, 0));
    EXPECT_EQ(c.written, childIds(m.it()));
    QRLSearchBackupOptions back;
    back.fromTime = 5;
    back.toTime = 5;
    ASSERT_EQ(0, m.it().getObject(back, 0));
    EXPECT_EQ(c.from > 0 ? c.from : 0, back.fromTime);
    EXPECT_EQ(c.to > 0 ? c.to : 0, back.toTime);
  }
}

TEST(SearchBackupOptions, HostAndAddressAreSetExactlyWhenRead) {
  QRLSearchBackupOptions o;
  o.hostname = "db01";
  o.customStorage = storage("/s");
  Msg m;
  ASSERT_EQ(0, m.it().putObject(o, 0));
  EXPECT_EQ((Ids{1261, 1828}), childIds(m.it()));
  QRLSearchBackupOptions back;
  back.address = "10.1.1.1";
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_TRUE(back.hostname.isSet());
  EXPECT_EQ("db01", back.hostname.get());
  EXPECT_FALSE(back.address.isSet());
  ASSERT_NE(nullptr, back.getCustomStorage());
}

TEST(ListBackupOptions, NullIdsStayOutAndFlag1134ReadsFalseWhenAbsent) {
  const QRLListBackupOptions defaults;
  EXPECT_TRUE(defaults.flag1134);
  Msg m;
  ASSERT_EQ(0, m.it().putObject(defaults, 0));
  EXPECT_EQ(Ids{1134}, childIds(m.it()));

  QRLListBackupOptions o;
  o.eid = eidOf(kEidText);
  o.storageEid = eidOf(kOtherEidText);
  o.flag1626 = true;
  o.flag1134 = false;
  Msg full;
  ASSERT_EQ(0, full.it().putObject(o, 0));
  EXPECT_EQ((Ids{1866, 1626, 2028}), childIds(full.it()));
  QRLListBackupOptions back;
  ASSERT_EQ(0, full.it().getObject(back, 0));
  EXPECT_EQ(o.eid, back.eid);
  EXPECT_EQ(o.storageEid, back.storageEid);
  EXPECT_TRUE(back.flag1626);
  EXPECT_FALSE(back.flag1134);
}

TEST(RemoveBackupOptions, RoundTrip) {
  QRLRemoveBackupOptions o;
  Msg empty;
  ASSERT_EQ(0, empty.it().putObject(o, 0));
  EXPECT_EQ(Ids{}, childIds(empty.it()));
  o.eid = eidOf(kEidText);
  o.flag1015 = true;
  Msg m;
  ASSERT_EQ(0, m.it().putObject(o, 0));
  EXPECT_EQ((Ids{1866, 1015}), childIds(m.it()));
  QRLRemoveBackupOptions back;
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_EQ(o.eid, back.eid);
  EXPECT_TRUE(back.flag1015);
}

// ---------------------------------------------------------------------------
// Backup kinds

TEST(BackupTypeString, NamesTheFourKinds) {
  struct Case {
    int type;
    const char* name;
  };
  const Case cases[] = {{0, "full"},     {1, "incremental"}, {2, "differential"},
                        {-1, "unknown"}, {3, "unknown"},     {INT_MIN, "unknown"}};
  for (const Case& c : cases) EXPECT_STREQ(c.name, QRLBackupMBase::getBackupTypeString(c.type));
  // A static text: the same pointer every time.
  EXPECT_EQ(QRLBackupMBase::getBackupTypeString(1), QRLBackupMBase::getBackupTypeString(1));
}

TEST(BackupTypeStringThread, ConcurrentCallsAgree) {
  std::vector<std::thread> threads;
  std::vector<const char*> seen(8, nullptr);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] {
      for (int n = 0; n < 1000; ++n) seen[i] = QRLBackupMBase::getBackupTypeString(2);
    });
  }
  for (std::thread& t : threads) t.join();
  for (const char* name : seen) EXPECT_STREQ("differential", name);
}

// ---------------------------------------------------------------------------
// Trace lines

struct TraceCase {
  const char* name;
  std::function<void()> call;
  // The functions traced, in order; a leading '=' marks a plain "Calling".
  std::vector<std::string> functions;
};

TEST(BackupTrace, EachCallLogsOneLevel4LineNamingItsFunction) {
  Msg m;
  ASSERT_EQ(0, m.it().putObject(sampleBackup(), 1));
  ASSERT_EQ(0, m.it().seek(1));
  QRLBackup b = sampleBackup();
  QRLBackup other;
  QRLOptionalProperty<QRLDSLocation> location(storage("/t"));
  const TraceCase cases[] = {
      {"getters",
       [&] {
         b.getEnvTitle();
         b.getEnvName();
         b.getEnvHostName();
         b.getParentTitle();
         b.getParentEID();
       },
       {"QRL::QRLBackup::getEnvTitle", "QRL::QRLBackup::getEnvName",
        "QRL::QRLBackup::getEnvHostName", "QRL::QRLBackup::getParentTitle",
        "QRL::QRLBackup::getParentEID"}},
      {"swap", [&] { b.swap(other); }, {"QRL::QRLBackup::swap"}},
      {"backup reader",
       [&] { m.it().getObject(other, 0); },
       {"QRL::QRLBackup::Reader::operator ()"}},
      {"backup writer",
       [&] {
         Msg w;
         w.it().putObject(b, 0);
       },
       {"QRL::QRLBackup::Writer::operator ()"}},
      {"backup constructor and copies",
       [&] {
         QRLBackup made;
         QRLBackup copied(made);
         copied = b;
       },
       {}},
      {"storage",
       [&] {
         Msg w;
         QRL::writeBackupStorage(location, w.it());
         QRL::readBackupStorage(w.it(), location);
       },
       {"QRL::writeBackupStorage", "QRL::readBackupStorage"}},
      {"type string",
       [] { QRLBackupMBase::getBackupTypeString(0); },
       {"QRL::QRLBackupMBase::getBackupTypeString"}},
      {"option constructors",
       [] {
         QRLRestoreOptions r;
         QRLSelectiveRestoreOptions s;
         QRLSearchBackupOptions f;
         QRLListBackupOptions l;
         QRLRemoveBackupOptions x;
         QRLBackupOptions o;
         // Copies log nothing.
         QRLRestoreOptions r2(r);
         QRLBackupOptions o2(o);
       },
       {"QRL::QRLRestoreOptions::QRLRestoreOptions",
        "QRL::QRLSelectiveRestoreOptions::QRLSelectiveRestoreOptions",
        "QRL::QRLSearchBackupOptions::QRLSearchBackupOptions",
        "QRL::QRLListBackupOptions::QRLListBackupOptions",
        "QRL::QRLRemoveBackupOptions::QRLRemoveBackupOptions",
        "=QRL::QRLBackupOptions::QRLBackupOptions"}},
      {"restore options reader",
       [&] {
         QRLRestoreOptions r;
         Msg w;
         w.it().getObject(r, 0);
       },
       {"QRL::QRLRestoreOptions::QRLRestoreOptions", "QRL::QRLRestoreOptions::Reader::operator ()",
        "QRL::readBackupStorage"}},
      {"backup options writer",
       [&] {
         const QRLBackupOptions o = sampleOptions();
         Msg w;
         w.it().putObject(o, 0);
       },
       {"=QRL::QRLBackupOptions::QRLBackupOptions", "=QRL::QRLBackupOptions::Writer::operator ()",
        "=QRL::QRLBackupOperationStuff::Writer::operator ()",
        "QRL::QRLExcludeList::Writer::operator ()", "QRL::writeBackupStorage"}},
      {"settings",
       [&] {
         QRLBackupOperationStuff s;
         s.complement(fullStuff());
         s.longChain(1);
         s.oldChain(0, 1);
         const QRLBackupMConfig c(s);
         c.stuff();
       },
       {"=QRL::QRLBackupOperationStuff::complement", "=QRL::QRLBackupMConfig::QRLBackupMConfig",
        "=QRL::QRLBackupMConfig::QRLBackupMConfig", "=QRL::QRLBackupOperationStuff::complement"}},
  };
  for (const TraceCase& c : cases) {
    SCOPED_TRACE(c.name);
    QRL::ScopedLogCapture capture;
    c.call();
    const std::vector<QRL::LogRecord> records = capture.records();
    ASSERT_EQ(c.functions.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      const bool plain = c.functions[i][0] == '=';
      const std::string function = plain ? c.functions[i].substr(1) : c.functions[i];
      EXPECT_EQ(function, records[i].function);
      EXPECT_EQ(plain ? std::string("Calling") : "Calling [" + function + "]", records[i].text);
      EXPECT_EQ(4, records[i].level);
      EXPECT_EQ("QRLFunctionalityCore", records[i].module);
      EXPECT_EQ("QRLBackupMBase.cpp", records[i].file);
    }
  }
}

TEST(BackupTrace, NoLineCarriesASecret) {
  QRL::ScopedLogCapture capture;
  QRLBackupOptions o = sampleOptions();
  o.stuff.connection = QRLConnectionInfo("10.0.0.5", "admin", "s3cret-pw");
  Msg m;
  ASSERT_EQ(0, m.it().putObject(o, 0));
  QRLBackupOptions back;
  ASSERT_EQ(0, m.it().getObject(back, 0));
  ASSERT_EQ("s3cret-pw", back.customStorage.get().password);
  const QRLBackupMConfig config(o.stuff);
  Msg c;
  ASSERT_EQ(0, c.it().putObject(config, 0));
  const std::vector<QRL::LogRecord> records = capture.records();
  EXPECT_FALSE(records.empty());
  for (const QRL::LogRecord& r : records) {
    EXPECT_EQ(std::string::npos, r.text.find("s3cret")) << r.text;
    EXPECT_EQ(std::string::npos, r.text.find("10.0.0.5")) << r.text;
    EXPECT_EQ(std::string::npos, r.text.find("/mnt/backups")) << r.text;
  }
}

}  // namespace
