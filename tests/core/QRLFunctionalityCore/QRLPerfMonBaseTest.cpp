// Performance value blocks and their tables, for both block types: the
// 128-byte image unchanged through a message, decoded lengths other than
// 128, the index check of set, and the one-level asymmetry of the table
// functors.

#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLPerfMonBase.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "QRLTestMessage.h"
#include "QRLWireIds.h"

using QRL::QRLEID;
using QRL::QRLGUID;
using QRL::QRLMessageIterator;
using qrltest::childIds;
using qrltest::TestMessage;

namespace {

constexpr int kBlock = qrltest::wire::kId;  // the encoded block
using namespace qrltest::wire;

// One block type with its table functors and the name its reports carry.
template <class B, class TR, class TW>
struct Family {
  typedef B Block;
  typedef std::map<QRLEID, B> Table;
  typedef TR TableReader;
  typedef TW TableWriter;
  static const char* setName();
  static const char* name();
};
typedef Family<QRL::QRLPerfMonActualValue, QRL::QRLPerfMonActualValueTableReader,
               QRL::QRLPerfMonActualValueTableWriter>
    Actual;
typedef Family<QRL::QRLPerfMonHistoricalValue, QRL::QRLPerfMonHistoricalValueTableReader,
               QRL::QRLPerfMonHistoricalValueTableWriter>
    Historical;
template <>
const char* Actual::setName() {
  return "QRL::QRLPerfMonActualValue::set";
}
template <>
const char* Historical::setName() {
  return "QRL::QRLPerfMonHistoricalValue::set";
}
template <>
const char* Actual::name() {
  return "Actual";
}
template <>
const char* Historical::name() {
  return "Historical";
}

struct FamilyName {
  template <class F>
  static std::string GetName(int) {
    return F::name();
  }
};

template <class F>
class PerfMonValue : public ::testing::Test {};
typedef ::testing::Types<Actual, Historical> Families;
TYPED_TEST_SUITE(PerfMonValue, Families, FamilyName);

std::vector<unsigned char> bytesOf(const void* block) {
  const unsigned char* p = static_cast<const unsigned char*>(block);
  return std::vector<unsigned char>(p, p + 128);
}

// A block whose every byte is chosen: the head 0xA0.., the statistics a mix
// of plain values, signed zero, infinity, a denormal and a NaN with a
// payload, and seed to tell blocks apart.
template <class Block>
Block chosenBlock(unsigned char seed) {
  Block b;
  for (int i = 0; i < 16; ++i) b.head[i] = static_cast<unsigned char>(0xA0 + i + seed);
  const double values[] = {1.0 + seed,
                           -0.0,
                           std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::denorm_min(),
                           1e308,
                           -123.456,
                           0.1,
                           2.0,
                           3.0,
                           4.0,
                           5.0,
                           6.0,
                           7.0,
                           1.5};
  for (unsigned i = 0; i < 14; ++i) b.set(i, values[i]);
  // A NaN with payload bits, which only a byte copy keeps.
  const unsigned char nan[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xF8, 0x7F};
  std::memcpy(&b.stats[7], nan, sizeof nan);
  return b;
}

TYPED_TEST(PerfMonValue, DefaultBlockIsAllZero) {
  const typename TypeParam::Block b;
  EXPECT_EQ(std::vector<unsigned char>(128, 0), bytesOf(&b));
}

TYPED_TEST(PerfMonValue, BlockRoundTripKeepsEveryByte) {
  typedef typename TypeParam::Block Block;
  const Block written = chosenBlock<Block>(0);
  EXPECT_EQ(1.5, written.stats[13]);
  TestMessage m;
  ASSERT_EQ(0, m.it().newChild(4242));
  EXPECT_EQ(0, m.it().putObject(written, 0));
  EXPECT_EQ(std::vector<int>{kBlock}, childIds(m.it()));
  EXPECT_EQ("", m.it().curType()) << "a block stamps nothing";
  std::string raw;
  ASSERT_EQ(0, m.it().getValueBase64(raw, kBlock));
  EXPECT_EQ(bytesOf(&written), std::vector<unsigned char>(raw.begin(), raw.end()))
      << "the wire form is the in-memory image";

  Block back;
  ASSERT_EQ(0, typename Block::Reader()(m.it(), back));
  EXPECT_EQ(bytesOf(&written), bytesOf(&back));
}

TYPED_TEST(PerfMonValue, BlockReaderTakesExactly128Bytes) {
  typedef typename TypeParam::Block Block;
  const struct {
    const char* what;
    int length;  // -1: no element; -2: not Base64
    int result;
  } cases[] = {
      {"127 bytes", 127, -1}, {"128 bytes", 128, 0}, {"129 bytes", 129, -1},
      {"empty", 0, -1},       {"missing", -1, -1},   {"not Base64", -2, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestMessage m;
    const std::string bytes(c.length > 0 ? c.length : 0, '\x5A');
    if (c.length >= 0) {
      ASSERT_EQ(0, m.it().putValueBase64(bytes.data(), c.length, kBlock));
    } else if (c.length == -2) {
      ASSERT_EQ(0, m.it().putValue("*not Base64*", kBlock));
    }
    Block b = chosenBlock<Block>(3);
    const std::vector<unsigned char> before = bytesOf(&b);
    EXPECT_EQ(c.result, typename Block::Reader()(m.it(), b));
    EXPECT_EQ(c.result == 0 ? std::vector<unsigned char>(128, 0x5A) : before, bytesOf(&b));
  }
}

TYPED_TEST(PerfMonValue, SetOutOfRangeReportsAndWritesNothing) {
  typedef typename TypeParam::Block Block;
  const QRL::ScopedAbortHandler handler(QRL::returningAbortHandler);
  Block b = chosenBlock<Block>(0);
  const std::vector<unsigned char> before = bytesOf(&b);
  for (unsigned index : {14u, 15u, 1000u, std::numeric_limits<unsigned>::max()}) {
    b.set(index, 99.0);
  }
  EXPECT_EQ(before, bytesOf(&b));
  const std::vector<QRL::AbortCall> calls = QRL::recordedAborts();
  ASSERT_EQ(4u, calls.size());
  for (const QRL::AbortCall& call : calls) {
    EXPECT_EQ("QRLFunctionalityCore", call.module);
    EXPECT_EQ("QRLPerfMonBase", call.file);
    EXPECT_EQ(TypeParam::setName(), call.function);
  }

  b.set(13, 99.0);
  EXPECT_EQ(99.0, b.stats[13]);
  EXPECT_EQ(4u, QRL::recordedAborts().size()) << "the last slot is in range";
}

TYPED_TEST(PerfMonValue, TableRoundTripThroughTheContainer) {
  typedef typename TypeParam::Block Block;
  typedef typename TypeParam::Table Table;
  const QRLEID a(QRLGUID(1, 2));
  const QRLEID b(QRLGUID(3, 4));
  const QRLEID c(QRLGUID(-1, 0));
  Table written;
  written[c] = chosenBlock<Block>(2);
  written[a] = chosenBlock<Block>(0);
  written[b] = chosenBlock<Block>(1);

  TestMessage m;
  EXPECT_EQ(0, typename TypeParam::TableWriter()(m.it(), written));
  EXPECT_EQ(std::vector<int>{kData}, childIds(m.it())) << "one container, the cursor back";

  // From the container: every entry, in key order on the wire.
  ASSERT_EQ(0, m.it().seek(kData));
  EXPECT_EQ(std::vector<int>(3, kData), childIds(m.it()));
  ASSERT_EQ(0, m.it().firstChild(kData));
  std::vector<QRLEID> order;
  do {
    EXPECT_EQ(std::vector<int>({kEid, kBlock}), childIds(m.it()));
    QRLEID id;
    EXPECT_EQ(0, m.it().getObject(id, kEid));
    order.push_back(id);
  } while (m.it().nextSibling(kData) == 0);
  ASSERT_EQ(0, m.it().seekUp());
  ASSERT_EQ(3u, order.size());
  EXPECT_TRUE(order[0] < order[1] && order[1] < order[2]);

  Table back;
  const QRLEID kept(QRLGUID(9, 9));
  back[kept] = Block();
  EXPECT_EQ(0, typename TypeParam::TableReader()(m.it(), back));
  ASSERT_EQ(4u, back.size()) << "the table is not cleared";
  for (const auto& e : written) EXPECT_EQ(bytesOf(&e.second), bytesOf(&back[e.first]));
  ASSERT_EQ(0, m.it().seekUp());

  // Through getObject under the container's id, the same.
  Table again;
  EXPECT_EQ(0, m.it().getObject(again, typename TypeParam::TableReader(), kData));
  EXPECT_EQ(3u, again.size());

  // From the writer's own node: the container is the only item.
  Table fromWriterNode;
  EXPECT_EQ(0, typename TypeParam::TableReader()(m.it(), fromWriterNode));
  ASSERT_EQ(1u, fromWriterNode.size());
  EXPECT_EQ(QRLEID(), fromWriterNode.begin()->first);
  EXPECT_EQ(std::vector<unsigned char>(128, 0), bytesOf(&fromWriterNode.begin()->second));
  EXPECT_EQ(std::vector<int>{kData}, childIds(m.it())) << "the reader returns to its node";
}

TYPED_TEST(PerfMonValue, EmptyTableWritesAnEmptyContainerAndReadsNothing) {
  typedef typename TypeParam::Table Table;
  TestMessage m;
  EXPECT_EQ(0, typename TypeParam::TableWriter()(m.it(), Table()));
  EXPECT_EQ(std::vector<int>{kData}, childIds(m.it()));
  ASSERT_EQ(0, m.it().seek(kData));
  EXPECT_TRUE(childIds(m.it()).empty());

  Table t;
  t[QRLEID(QRLGUID(5, 5))];
  EXPECT_EQ(0, typename TypeParam::TableReader()(m.it(), t)) << "no items";
  EXPECT_EQ(1u, t.size());
}

TYPED_TEST(PerfMonValue, TableReaderFilesBadItemsSilently) {
  typedef typename TypeParam::Block Block;
  typedef typename TypeParam::Table Table;
  const QRLEID a(QRLGUID(1, 2));
  const Block first = chosenBlock<Block>(0);
  const Block second = chosenBlock<Block>(1);
  const Block third = chosenBlock<Block>(2);
  TestMessage m;
  // Items: a/first, a/second (wins), a with a short block (keeps second),
  // a block without id (null id), an id that does not parse (null id, its
  // block wins over the one before).
  const struct {
    bool withId;
    const char* idText;  // null: a's text
    const Block* block;  // null: 100 bytes
  } items[] = {
      {true, nullptr, &first},  {true, nullptr, &second},    {true, nullptr, nullptr},
      {false, nullptr, &first}, {true, "not an id", &third},
  };
  for (const auto& item : items) {
    ASSERT_EQ(0, m.it().newChild(kData));
    if (item.withId) {
      ASSERT_EQ(0, m.it().putValue(item.idText ? std::string(item.idText) : a.toString(), kEid));
    }
    if (item.block != nullptr) {
      ASSERT_EQ(0, m.it().putObject(*item.block, 0));
    } else {
      ASSERT_EQ(0, m.it().putValueBase64(std::string(100, 'x'), kBlock));
    }
    ASSERT_EQ(0, m.it().seekUp());
  }
  Table t;
  EXPECT_EQ(0, typename TypeParam::TableReader()(m.it(), t));
  ASSERT_EQ(2u, t.size());
  EXPECT_EQ(bytesOf(&second), bytesOf(&t[a]));
  EXPECT_EQ(bytesOf(&third), bytesOf(&t[QRLEID()]));
}

TYPED_TEST(PerfMonValue, TableWriterAtTheDepthLimitLeavesTheCursorInPlace) {
  typedef typename TypeParam::Table Table;
  Table t;
  t[QRLEID(QRLGUID(1, 1))] = typename TypeParam::Block();
  TestMessage m;
  // The deepest node a tree may hold: nothing can be added below it.
  for (int level = 2; level <= 1024; ++level) ASSERT_EQ(0, m.it().newChild(4242));
  ASSERT_EQ(0, m.it().putValue(7, 0));
  EXPECT_EQ(0, typename TypeParam::TableWriter()(m.it(), t));
  int mark = 0;
  ASSERT_EQ(0, m.it().getValue(mark, 0));
  EXPECT_EQ(7, mark) << "still on the deepest node";
  EXPECT_TRUE(childIds(m.it()).empty());
}

}  // namespace
