#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLEID;
using QRL::QRLGUID;

class GUIDMessageTest : public ::testing::Test {
 protected:
  qrltest::TestMessage m_;
  QRL::QRLMessageIterator* const it_ = &m_.it();
};

TEST(QRLGUIDTest, WellKnownEnvironmentIds) {
  EXPECT_EQ(QRLGUID(0, 1), QRLEID::EID_LOCAL);
  EXPECT_EQ(QRLEID(), QRLEID::EID_INVALID);
  EXPECT_NE(QRLEID::EID_LOCAL, QRLEID::EID_INVALID);
  EXPECT_TRUE(QRLEID::EID_LOCAL.isValid());
  EXPECT_FALSE(QRLEID::EID_INVALID.isValid());
}

TEST(QRLGUIDTest, HalvesComeBackInOrder) {
  const QRLGUID id(INT64_C(0x0102030405060708), -2);
  std::uint64_t first = 0, second = 0;
  id.getData(first, second);
  EXPECT_EQ(UINT64_C(0x0102030405060708), first);
  EXPECT_EQ(UINT64_C(0xfffffffffffffffe), second);
  EXPECT_EQ(id, QRLEID(id));  // a GUID becomes an environment id unchanged
}

// The cache file shared between processes stores identifiers as these 16
// bytes; changing the layout breaks every existing file.
TEST(QRLGUIDTest, MemoryLayoutIsPinned) {
  const QRLEID id(QRLGUID(INT64_C(0x0102030405060708), INT64_C(0x1112131415161718)));
  const unsigned char golden[16] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
                                    0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11};
  ASSERT_EQ(16u, sizeof id);
  EXPECT_EQ(0, std::memcmp(golden, &id, 16));
  EXPECT_EQ(id, QRLGUID(golden));
}

TEST(QRLGUIDTest, FromStringLeavesTheValueOnFailure) {
  const QRLGUID original(5, 6);
  const std::string good = QRLGUID(7, 8).toString();
  const std::string bad[] = {"", "xyz", good.substr(1), good + "0", good + " "};
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    QRLGUID id = original;
    EXPECT_NE(0, id.fromString(text));
    EXPECT_NE(0, id.fromString(text.c_str()));
    EXPECT_EQ(original, id);
  }
  QRLGUID id = original;
  EXPECT_NE(0, id.fromString(static_cast<const char*>(nullptr)));
  EXPECT_EQ(original, id);
  EXPECT_EQ(0, id.fromString(good));
  EXPECT_EQ(QRLGUID(7, 8), id);
}

TEST(QRLGUIDTest, GeneratedIdsAreDistinctAndSortConsistently) {
  std::vector<QRLGUID> ids(64);
  for (QRLGUID& id : ids) {
    ASSERT_EQ(0, id.generate());
    ASSERT_TRUE(id.isValid());
    QRLGUID back;
    ASSERT_EQ(0, back.fromString(id.toString()));
    ASSERT_EQ(id, back);
  }
  EXPECT_EQ(ids.size(), std::set<QRLGUID>(ids.begin(), ids.end()).size());
  for (const QRLGUID& a : ids) {
    for (const QRLGUID& b : ids) {
      EXPECT_EQ(a == b, !(a < b) && !(b < a));
      EXPECT_FALSE(a < b && b < a);
    }
  }
}

TEST_F(GUIDMessageTest, IdsTravelAsTheirTextForm) {
  QRLGUID random;
  ASSERT_EQ(0, random.generate());
  const QRLGUID values[] = {QRLGUID(), QRLEID::EID_LOCAL, random};
  int elem = 1;
  for (const QRLGUID& v : values) {
    SCOPED_TRACE(v.toString());
    ASSERT_EQ(0, it_->putObject(v, elem));
    std::string text;
    EXPECT_EQ(0, it_->getValue(text, elem));
    EXPECT_EQ(v.toString(), text);
    QRLGUID back(9, 9);
    EXPECT_EQ(0, it_->getObject(back, elem));
    EXPECT_EQ(v, back);
    QRLEID eid;
    EXPECT_EQ(0, it_->getObject(eid, elem));
    EXPECT_EQ(v, eid);
    ++elem;
  }
  QRLGUID nullBack(9, 9);
  ASSERT_EQ(0, it_->getObject(nullBack, 1));
  EXPECT_FALSE(nullBack.isValid());
  ASSERT_EQ(0, it_->seek(1));
  EXPECT_EQ("", it_->curType());  // identifiers stamp nothing
}

TEST_F(GUIDMessageTest, TheReaderRefusesWhatIsNoIdentifier) {
  const std::string good = QRLEID::EID_LOCAL.toString();
  // Past the longest text, and texts with a NUL inside (the parse would
  // stop there).
  const std::string texts[] = {"",
                               "xyz",
                               good.substr(0, good.size() - 1),
                               good + "x",
                               "{" + good + "}x",
                               good + std::string(1, '\0'),
                               "{" + good + std::string(1, '\0') + "}"};
  int elem = 1;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    it_->putValue(text, elem);
    QRLEID id = QRLEID::EID_LOCAL;
    EXPECT_EQ(-1, it_->getObject(id, elem));
    EXPECT_EQ(QRLEID::EID_LOCAL, id);
    ++elem;
  }
  // The longest text there is: in braces.
  ASSERT_EQ(0, it_->putValue("{" + good + "}", 49));
  QRLGUID braced;
  EXPECT_EQ(0, it_->getObject(braced, 49));
  EXPECT_EQ(QRLEID::EID_LOCAL, braced);
  // A node without a value.
  ASSERT_EQ(0, it_->putChild(50));
  QRLGUID id(3, 4);
  EXPECT_EQ(-1, it_->getObject(id, 50));
  EXPECT_EQ(QRLGUID(3, 4), id);
}

TEST_F(GUIDMessageTest, IdsAsMapKeysRoundTrip) {
  typedef QRL::QRLReaderSimple<int, &QRL::QRLMessageIterator::getValue> IntReader;
  typedef QRL::QRLWriterSimple<int, &QRL::QRLMessageIterator::putValue> IntWriter;
  std::map<QRLEID, int> byEnv;
  byEnv[QRLEID::EID_LOCAL] = 1;
  QRLGUID g;
  ASSERT_EQ(0, g.generate());
  byEnv[QRLEID(g)] = 2;
  ASSERT_EQ(0,
            it_->putObject(byEnv, QRL::makeMapWriter(2, QRLGUID::Writer(), 3, IntWriter(), 4), 1));
  std::map<QRLEID, int> back;
  EXPECT_EQ(0,
            it_->getObject(
                back, QRL::makeMapReader(2, true, QRLGUID::Reader(), 3, IntReader(), 4, true), 1));
  EXPECT_EQ(byEnv, back);
}

}  // namespace
