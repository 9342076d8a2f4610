// Node values kept in the message's own byte store: short values inline,
// long ones in reused spans, copies between messages, decoded values.

#include "QRLMessageTestSupport.h"

// White-box: the store and the value type are the parts under test.
#include <cstdlib>
#include <cstring>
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
  const std::size_t sizes[] = {0,     1,  8,  9, 16, 17,     31, 32, 33, 100, 5000,
                               70000, 40, 16, 9, 0,  200000, 3,  64, 65, 63};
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

  // A prepared value that turns out shorter but still long keeps the head
  // of its span and gives the rest back, in spans of their own.
  Value e;
  char* wide = e.prepare(store, 200);  // a span of 256
  std::memcpy(wide, pattern(40, 'e').data(), 40);
  e.commit(store, 40);
  EXPECT_EQ(pattern(40, 'e'), std::string(e.view()));
  Value f, g;
  f.assign(store, pattern(100, 'f'));
  g.assign(store, pattern(50, 'g'));
  EXPECT_EQ(wide + 128, f.data());
  EXPECT_EQ(wide + 64, g.data());
  EXPECT_EQ(pattern(40, 'e'), std::string(e.view()));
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

// Long values of a decoded message point into the message's own copy of
// its input until they change: they outlive the caller's bytes, and every
// change (longer, shorter, from their own bytes, copies) works as on any
// other value.
TEST(DecodedValues, OutliveTheInputAndChangeLikeAnyOther) {
  MessagePtr src(QRLMsgFactory::createNew());
  std::unique_ptr<QRLMessageIterator> w(src->newIterator());
  const std::string longer = pattern(300, 'L'), mid = pattern(40, 'M');
  ASSERT_EQ(0, w->putValue("short", 1));
  ASSERT_EQ(0, w->putValue(mid, 2));
  ASSERT_EQ(0, w->putValue(longer, 3));
  ASSERT_EQ(0, w->putValueBase64(pattern(28, 'b'), 4));
  char* raw = nullptr;
  int length = 0;
  ASSERT_EQ(0, src->serialize(&raw, &length, nullptr, QRL::QRL_MESSAGE_VERSION));
  MessagePtr msg(QRLMsgFactory::createNew(raw, length));
  std::memset(raw, 0x5A, static_cast<std::size_t>(length));  // the caller's bytes change
  std::free(raw);
  ASSERT_TRUE(msg);
  std::unique_ptr<QRLBinaryIterator> it(static_cast<QRLBinaryIterator*>(msg->newIterator()));
  const auto valueHere = [](const QRLMessageIterator& at) {
    std::string v = "<none>";
    at.getValue(v, 0);
    return v;
  };

  std::string s;
  ASSERT_EQ(0, it->getValue(s, 2));
  EXPECT_EQ(mid, s);
  ASSERT_EQ(0, it->getValueBase64(s, 4));
  EXPECT_EQ(pattern(28, 'b'), s);

  // The same size class, a larger one, a short one, and its own tail.
  ASSERT_EQ(0, it->seek(3));
  const std::string steps[] = {pattern(290, 'a'), pattern(3000, 'c'), "tiny", pattern(50, 'd')};
  for (const std::string& v : steps) {
    ASSERT_EQ(0, it->putValue(v, 0));
    EXPECT_EQ(v, valueHere(*it));
  }
  ASSERT_EQ(0, it->seekUp());
  ASSERT_EQ(0, it->seek(2));
  QRL::detail::Node* n = it->node();
  n->value.assign(dynamic_cast<QRL::QRLBinary&>(*msg).tree().pool.bytes(), n->value.data() + 10,
                  30);
  EXPECT_EQ(mid.substr(10), valueHere(*it));
  ASSERT_EQ(0, it->seekUp());

  // A copy and the forms carry what the message holds now.
  MessagePtr copied(msg->copy(false));
  ASSERT_TRUE(copied);
  std::unique_ptr<QRLMessageIterator> c(copied->newIterator());
  ASSERT_EQ(0, c->getValue(s, 2));
  EXPECT_EQ(mid.substr(10), s);
  ASSERT_EQ(0, c->getValue(s, 3));
  EXPECT_EQ(pattern(50, 'd'), s);
  ASSERT_EQ(0, c->getValueBase64(s, 4));
  EXPECT_EQ(pattern(28, 'b'), s);
  char* text = msg->toText(nullptr, "", QRL::QRL_MESSAGE_VERSION);
  char* copyText = copied->toText(nullptr, "", QRL::QRL_MESSAGE_VERSION);
  ASSERT_TRUE(text && copyText);
  EXPECT_STREQ(text, copyText);
  std::free(text);
  std::free(copyText);
  c.reset();
  it.reset();
}

}  // namespace
