// The configuration filter: a mask of element groups, written as empty
// elements and read back from the elements present.

#include <QRLFunctionalityCore/QRLEnvConfig.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QRLTestMessage.h"

using QRL::QRLEnvConfig;
using qrltest::childIds;
using qrltest::TestMessage;

namespace {

// In the order the writer puts them, since the test compares the whole list. The last id, 1687, is
// also what mask 8 writes alone.
const std::vector<int> kBasic = {1026, 1374, 1261, 1007, 1276, 1277, 1687};

// Takes ids by value, so kBasic itself is not changed.
std::vector<int> plus(std::vector<int> ids, const std::vector<int>& more) {
  ids.insert(ids.end(), more.begin(), more.end());
  return ids;
}

TEST(QRLEnvConfigFilter, MasksAreWrittenInOrderAndReadBack) {
  struct Case {
    int mask;
    std::vector<int> written;
    int readBack;
  };
  // Reading back need not return the mask written. Element 1687 belongs to groups 1 and 8, so mask
  // 1 and mask 8 both come back as 9, and 3 comes back as 11. Bit 16 has no elements and is lost.
  const Case cases[] = {
      {0, {}, 0},
      {1, kBasic, 9},
      {2, {1281}, 2},
      {3, plus(kBasic, {1281}), 11},
      {4, {1558}, 4},
      {8, {1687}, 9},
      {9, kBasic, 9},
      {16, {}, 0},
      {15, plus(kBasic, {1281, 1558}), 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    TestMessage m;
    m.it().newChild(1185);
    EXPECT_EQ(0, QRLEnvConfig::FilterConfigWriter()(m.it(), c.mask));
    EXPECT_EQ(c.written, childIds(m.it()));
    EXPECT_EQ(QRL::QRLDefaultMap::findElemID(1185), m.it().curName()) << "the cursor stays";
    int mask = 0;
    EXPECT_EQ(0, QRLEnvConfig::FilterConfigReader()(m.it(), mask));
    EXPECT_EQ(c.readBack, mask);
  }
}

TEST(QRLEnvConfigFilter, ReadingAddsBitsAndNeverClearsOne) {
  struct Case {
    std::vector<int> present;
    int before;
    int after;
  };
  // Bits found are or-ed into the mask given: 1687 stands for 9, so 2 becomes 11. Any single basic
  // element is enough for bit 1, and elements outside the groups add nothing.
  const Case cases[] = {
      {{}, 16, 16},
      {{1026}, 16, 17},
      {{1277}, 0, 1},
      {{1374, 1261}, 4, 5},
      {{1687}, 2, 11},
      {{1281, 1558}, 16 | 8, 16 | 8 | 6},
      {{1496, 1895, 1896, 2153, 1476, 1223}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.present));
    TestMessage m;
    for (const int id : c.present) m.it().putChild(id);
    int mask = c.before;
    EXPECT_EQ(0, QRLEnvConfig::FilterConfigReader()(m.it(), mask));
    EXPECT_EQ(c.after, mask);
  }
}

}  // namespace
