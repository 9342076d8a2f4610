// Node values kept in the message's own byte store: short values inline,
// long ones in reused spans, copies between messages, decoded values.

#include "QRLMessageTestSupport.h"

// White-box: the store and the value type are the parts under test.
#include <cstdlib>
#include <set>
#include <string>

#include "../../../platform/QRLMessage/src/QRLNode.h"

using QRL::QRLBinaryIterator;
using QRL::QRLMessageIterator;
using QRL::QRLMsgFactory;
using QRL::detail::ByteStore;
using QRL::detail::Value;
using qrlmsgtest::MessagePtr;
using qrlmsgtest::MessageTest;

namespace {

// Distinct bytes of any length, so a misplaced copy shows.
std::string pattern(std::size_t n, char seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + static_cast<char>(i % 61));
  return s;
}

TEST(ValueStore, AssignAcrossInlineAndStoredSizes) {
  ByteStore store;
  Value v;
  EXPECT_TRUE(v.empty());
  // Growing, shrinking and back, across the inline limit, the span sizes
  // and a block of its own.
  const std::size_t sizes[] = {0, 1, 16, 17, 31, 32, 33, 100, 5000, 70000, 40, 16, 0, 200000, 3};
  char seed = 'A';
  for (std::size_t n : sizes) {
    const std::string s = pattern(n, seed++);
    v.assign(store, s);
    EXPECT_EQ(s, std::string(v.view())) << n;
    EXPECT_EQ(n, v.size());
  }
  v.clear(store);
  EXPECT_TRUE(v.empty());
}

TEST(ValueStore, AssignFromItsOwnBytes) {
  ByteStore store;
  Value v;
  // A stored value set to its own tail, to a shorter stored part, and to an
  // inline part of itself.
  const std::string s = pattern(300, 'a');
  v.assign(store, s);
  // The slices below lie inside the value only because it holds 300 bytes;
  // stated, so that the optimiser does not follow a shorter value into
  // reads past its end.
  ASSERT_EQ(300u, v.size());
  v.assign(store, v.data() + 100, 200);
  EXPECT_EQ(s.substr(100), std::string(v.view()));
  v.assign(store, v.data() + 50, 40);
  EXPECT_EQ(s.substr(150, 40), std::string(v.view()));
  v.assign(store, v.data() + 30, 10);
  EXPECT_EQ(s.substr(180, 10), std::string(v.view()));
  v.assign(store, v.data() + 2, 5);
  EXPECT_EQ(s.substr(182, 5), std::string(v.view()));
}

TEST(ValueStore, FreedSpansAreReused) {
  ByteStore store;
  Value a, b;
  a.assign(store, pattern(40, 'a'));
  const char* span = a.data();
  a.clear(store);
  // Another value of the same size class takes the freed span.
  b.assign(store, pattern(60, 'b'));
  EXPECT_EQ(span, b.data());

  // A prepared long value that turns out short moves into the node and
  // frees its span.
  Value c;
  char* room = c.prepare(store, 50);
  room[0] = 'x';
  room[1] = 'y';
  c.commit(store, 2);
  EXPECT_EQ("xy", std::string(c.view()));
  Value d;
  d.assign(store, pattern(50, 'd'));
  EXPECT_EQ(room, d.data());
}

class StoredValues : public MessageTest {};

// A long-lived message rewritten many times keeps to the storage of its
// largest content: after a warm-up no new spans appear.
TEST_F(StoredValues, RewritingAMessageDoesNotGrowItsStore) {
  std::set<const char*> spans;
  for (int round = 0; round < 200; ++round) {
    ASSERT_EQ(0, it->seekRoot());
    ASSERT_EQ(0, it->putValue(pattern(17 + round % 5 * 300, 'r'), 0));
    for (int i = 0; i < 8; ++i) {
      ASSERT_EQ(0, it->newChild(i + 1));
      ASSERT_EQ(0,
                it->putValue(pattern(20 + static_cast<std::size_t>((round + i) % 7) * 45, 'c'), 0));
      if (round >= 20) spans.insert(it->node()->value.data());
      ASSERT_EQ(0, it->seekUp());
    }
    if (round >= 20) spans.insert(it->node()->value.data());
    while (it->firstChild() == 0) ASSERT_EQ(0, it->deleteFromChild());
  }
  // 9 live values at a time; a bound far below one span per write.
  EXPECT_LE(spans.size(), 40u);
}

TEST_F(StoredValues, CopiesOwnTheirBytes) {
  const std::string big = pattern(1000, 'B');
  ASSERT_EQ(0, it->putValue(big, 0));
  ASSERT_EQ(0, it->newChild(5));
  ASSERT_EQ(0, it->putValue(pattern(40, 'k'), 0));
  ASSERT_EQ(0, it->seekUp());

  // Into another message, which outlives the source.
  MessagePtr other(QRLMsgFactory::createNew());
  ASSERT_TRUE(other);
  std::unique_ptr<QRLMessageIterator> dst(other->newIterator());
  ASSERT_EQ(0, dst->copyToChild(*it));
  std::unique_ptr<QRLMessageIterator> fresh(it->newIterator(true));
  ASSERT_TRUE(fresh);
  MessagePtr freshMsg(fresh->getMessage());
  it.reset();
  msg.reset();

  for (QRLMessageIterator* c : {dst.get(), fresh.get()}) {
    if (c == dst.get()) {
      ASSERT_EQ(0, c->firstChild());
    }
    std::string s;
    ASSERT_EQ(0, c->getValue(s, 0));
    EXPECT_EQ(big, s);
    ASSERT_EQ(0, c->getValue(s, 5));
    EXPECT_EQ(pattern(40, 'k'), s);
  }
  fresh.reset();  // before its message
}

TEST_F(StoredValues, CopyIntoItsOwnSubtree) {
  ASSERT_EQ(0, it->putValue(pattern(500, 's'), 0));
  ASSERT_EQ(0, it->copyToChild(*it));
  ASSERT_EQ(0, it->firstChild());
  EXPECT_EQ(pattern(500, 's'), here(*it));
  ASSERT_EQ(0, it->seekRoot());
  EXPECT_EQ(pattern(500, 's'), here(*it));
}

// Long values through both encodings, including escapes that shrink a
// value below the inline limit and Base64 text.
TEST_F(StoredValues, LongValuesRoundTrip) {
  std::string raw(3000, '&');
  raw += "<>\"\x01";
  const std::string values[] = {std::string("&&&&&&&&&&&&&&&&&&&&"), pattern(17, 'v'),
                                pattern(4000, 'w'), raw, std::string(20, '<')};
  for (int i = 0; i < 5; ++i) ASSERT_EQ(0, it->putValue(values[i], i + 1));
  ASSERT_EQ(0, it->putValueBase64(pattern(1000, 'z'), 9));

  char* text = msg->toText(nullptr, "", QRL::QRL_MESSAGE_VERSION);
  ASSERT_TRUE(text);
  MessagePtr fromText(QRLMsgFactory::createNew());
  const int parsed = fromText->fromText(text, nullptr);
  std::free(text);
  ASSERT_EQ(0, parsed);

  char* bytes = nullptr;
  int length = 0;
  ASSERT_EQ(0, msg->serialize(&bytes, &length, nullptr, QRL::QRL_MESSAGE_VERSION));
  MessagePtr fromBinary(QRLMsgFactory::createNew(bytes, length));
  std::free(bytes);
  ASSERT_TRUE(fromBinary);

  for (QRL::QRLMessage* m : {fromText.get(), fromBinary.get()}) {
    std::unique_ptr<QRLMessageIterator> c(m->newIterator());
    for (int i = 0; i < 5; ++i) {
      std::string s;
      ASSERT_EQ(0, c->getValue(s, i + 1));
      EXPECT_EQ(values[i], s) << i;
    }
    std::string b;
    ASSERT_EQ(0, c->getValueBase64(b, 9));
    EXPECT_EQ(pattern(1000, 'z'), b);
  }
}

}  // namespace
