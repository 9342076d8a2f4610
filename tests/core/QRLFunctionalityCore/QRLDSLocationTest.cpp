#include <QRLFunctionalityCore/QRLDSLocation.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLDSConfiguration;
using QRL::QRLDSLocation;
using QRL::QRLDSObjectInfo;
using QRL::QRLEID;
using QRL::QRLGUID;
using QRL::QRLInfo;
using qrltest::childIds;
using qrltest::countChildren;
using Msg = qrltest::TestMessage;

typedef std::vector<int> Ids;

// Takes the first child with the id out of the current node.
void removeChild(QRL::QRLMessageIterator& it, int id) {
  ASSERT_EQ(0, it.seek(id)) << id;
  ASSERT_EQ(0, it.deleteFromChild());
}

QRLDSLocation sampleLocation() {
  QRLDSLocation l;
  l.type = 3;
  l.path = std::string("\\\\host\\share\0x", 15);
  l.credentials = QRL::QRLAuthName("backup", "CORP");
  l.password = "p4ss word";
  return l;
}

// ---------------------------------------------------------------------------
// Locations and configurations

TEST(DSLocation, RoundTripsEveryField) {
  const QRLDSLocation l = sampleLocation();
  Msg m;
  ASSERT_EQ(0, m.it().putObject(l, 0));
  EXPECT_EQ("", m.it().curType()) << "a location stamps nothing";
  QRLDSLocation back;
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_EQ(l.type, back.type);
  EXPECT_EQ(l.path, back.path);
  EXPECT_EQ(l.credentials, back.credentials);
  EXPECT_EQ(l.password, back.password);
  // The password is a plain value, not Base64: peers read it as it stands.
  std::string plain;
  ASSERT_EQ(0, m.it().getValue(plain, 1032));
  EXPECT_EQ("p4ss word", plain);
}

TEST(DSLocation, EmptyFieldsAreWrittenToo) {
  Msg m;
  ASSERT_EQ(0, m.it().putObject(QRLDSLocation(), 0));
  EXPECT_EQ((Ids{1007, 1156, 1630, 1032}), childIds(m.it()));
  QRLDSLocation back = sampleLocation();
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_EQ(0, back.type);
  EXPECT_EQ("", back.path);
  EXPECT_EQ("", back.password);
}

TEST(DSLocation, OnlyTypeAndPathAreRequired) {
  struct Case {
    int removed;
    int result;
    bool typeRead;  // the type was taken from the node
    bool keepsLogin;
  };
  const Case cases[] = {
      {1007, -1, false, true},
      {1156, -1, true, true},
      // Absent credentials and password leave what the record held.
      {1630, 0, true, true},
      {1032, 0, true, true},
  };
  QRLDSLocation written;
  written.type = 9;
  written.path = "/new";
  written.password = "new";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    Msg m;
    ASSERT_EQ(0, m.it().putObject(written, 0));
    removeChild(m.it(), c.removed);
    QRLDSLocation target = sampleLocation();
    EXPECT_EQ(c.result, m.it().getObject(target, 0));
    EXPECT_EQ(c.typeRead ? 9 : 3, target.type);
    if (c.removed == 1630) {
      EXPECT_EQ(sampleLocation().credentials, target.credentials);
    }
    if (c.removed == 1032) {
      EXPECT_EQ("p4ss word", target.password);
    }
  }
}

TEST(DSConfiguration, WrapsOneLocationAt1828) {
  QRLDSConfiguration c;
  c.location = sampleLocation();
  Msg m;
  ASSERT_EQ(0, m.it().putObject(c, 0));
  EXPECT_EQ((Ids{1828}), childIds(m.it()));
  QRLDSConfiguration back;
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_EQ(c.location.path, back.location.path);

  Msg empty;
  EXPECT_EQ(-1, empty.it().getObject(back, 0)) << "1828 is required";
  // A 1828 without a readable location fails as well.
  Msg broken;
  ASSERT_EQ(0, broken.it().putChild(1828));
  EXPECT_EQ(-1, broken.it().getObject(back, 0));
}

// ---------------------------------------------------------------------------
// Stored objects

QRLDSObjectInfo sampleObject() {
  QRLDSObjectInfo o;
  o.id = "backup-7";
  o.time = 1700000000;
  o.size = 5000000000LL;
  o.type = 2;
  EXPECT_EQ(0, o.storageEid.fromString("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"));
  o.setStorageType("nfs");
  o.setStorageTitle("Rack 4");
  return o;
}

void expectSameObject(const QRLDSObjectInfo& a, const QRLDSObjectInfo& b) {
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.time, b.time);
  EXPECT_EQ(a.size, b.size);
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.storageEid, b.storageEid);
  EXPECT_EQ(a.getStorageType(), b.getStorageType());
  EXPECT_EQ(a.getStorageTitle(), b.getStorageTitle());
}

TEST(DSObjectInfo, RoundTripsWithItsStampAndParameters) {
  const QRLDSObjectInfo o = sampleObject();
  Msg m;
  ASSERT_EQ(0, m.it().putObject(o, 5));
  ASSERT_EQ(0, m.it().seek(5));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(286, 175), m.it().curType());
  EXPECT_EQ((Ids{1010, 1004, 1024, 1007, 2028, 1134}), childIds(m.it()));
  QRLDSObjectInfo back;
  ASSERT_EQ(0, m.it().getObject(back, 0));
  expectSameObject(o, back);
  EXPECT_EQ("nfs", back.getStorageType());
}

// Each required element missing, and a 2028 that is no GUID: -1, and the
// fields after the failing one keep the target's values.
TEST(DSObjectInfo, ARequiredElementMissingStopsTheRead) {
  struct Case {
    int removed;
    const char* replacement;  // a text put in its place, or null
    int fieldsRead;           // how many of id, time, size, type were taken
  };
  const Case cases[] = {
      {1010, nullptr, 0}, {1004, nullptr, 1}, {1024, nullptr, 2},
      {1007, nullptr, 3}, {2028, nullptr, 4}, {2028, "not-a-guid", 4},
  };
  QRLDSObjectInfo written = sampleObject();
  written.setStorageType("written");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.removed << " " << (c.replacement ? c.replacement : ""));
    Msg m;
    ASSERT_EQ(0, m.it().putObject(written, 0));
    removeChild(m.it(), c.removed);
    if (c.replacement) {
      ASSERT_EQ(0, m.it().putValue(c.replacement, c.removed));
    }

    QRLDSObjectInfo target;
    target.id = "old";
    target.time = 1;
    target.size = 2;
    target.type = 7;
    target.setStorageType("old");
    EXPECT_EQ(-1, m.it().getObject(target, 0));
    EXPECT_EQ(c.fieldsRead > 0 ? written.id : "old", target.id);
    EXPECT_EQ(c.fieldsRead > 1 ? written.time : 1, target.time);
    EXPECT_EQ(c.fieldsRead > 2 ? written.size : 2, target.size);
    EXPECT_EQ(c.fieldsRead > 3 ? written.type : 7, target.type);
    EXPECT_FALSE(target.storageEid.isValid());
    EXPECT_EQ("old", target.getStorageType()) << "info comes after the required fields";
  }
}

TEST(DSObjectInfo, InfoIsOptional) {
  Msg m;
  ASSERT_EQ(0, m.it().putObject(sampleObject(), 0));
  removeChild(m.it(), 1134);
  QRLDSObjectInfo back;
  EXPECT_EQ(0, m.it().getObject(back, 0));
  EXPECT_EQ("", back.getStorageType());
}

TEST(DSObjectInfo, StorageParametersReplaceEarlierOnes) {
  QRLDSObjectInfo o;
  EXPECT_EQ("", o.getStorageType());
  EXPECT_EQ("", o.getStorageTitle());
  o.setStorageType("smb");
  o.setStorageType("nfs");
  o.setStorageTitle("Rack 4");
  EXPECT_EQ(1u, o.info.parameters.count("storage_type"));
  EXPECT_EQ("nfs", o.getStorageType());
  EXPECT_EQ("Rack 4", o.getStorageTitle());
  // Parameters another writer added twice come back joined.
  o.info.addParameter(QRLInfo("ftp", "storage_type", true));
  EXPECT_EQ("nfs,ftp", o.getStorageType());
}

TEST(DSObjectInfo, SwapExchangesEveryFieldAndIgnoresItself) {
  QRLDSObjectInfo a = sampleObject();
  QRLDSObjectInfo b;
  b.id = "other";
  b.setStorageTitle("B");
  a.swap(b);
  expectSameObject(sampleObject(), b);
  EXPECT_EQ("other", a.id);
  EXPECT_EQ("B", a.getStorageTitle());
  EXPECT_FALSE(a.storageEid.isValid());

  b.swap(b);
  expectSameObject(sampleObject(), b);
}

}  // namespace
