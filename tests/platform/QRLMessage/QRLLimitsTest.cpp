// The limits that keep hostile or runaway input in bounds: the depth every
// node-adding call keeps to, the node budget of a decode, the size limits
// that the encoders and decoders share, and the one grammar of names. Each
// refusal is -1 with the message as it was.

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "QRLCodecTestSupport.h"

namespace {

using namespace codectest;
using QRL::QRLBinary;
using QRL::QRLDefaultMap;
using QRL::QRLMessageIterator;
using QRL::QRLMsgFactory;

constexpr int kMaxDepth = 1024;  // levels a message may have, the root being 1

Msg decode(const std::string& bytes) {
  return Msg(QRLMsgFactory::createNew(bytes.data(), static_cast<int>(bytes.size())));
}

const QRL::detail::Node* nodeOf(const QRLMessageIterator& it) {
  return dynamic_cast<const QRL::QRLBinaryIterator&>(it).node();
}

std::string bytesOf(const QRLMessageIterator& it) {
  char* buf = nullptr;
  int n = 0;
  EXPECT_EQ(0, it.serializeFromChild(&buf, &n));
  std::unique_ptr<char, FreeDeleter> hold(buf);
  return buf ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::string textOf(const QRLMessageIterator& it) {
  std::unique_ptr<char, FreeDeleter> t(it.toTextFromChild());
  return t ? std::string(t.get()) : std::string();
}

// A message whose cursor stands at `level`; chain(levels) of `height`
// levels (one child each) is what the subtree operations bring.
struct Deep {
  Msg msg = newMessage();
  Iter it = root(msg);
  Msg source = newMessage();
  Iter chain = root(source);

  Deep(int level, int height) {
    for (int i = 1; i < level; ++i) EXPECT_EQ(0, it->newChild(1017));
    EXPECT_EQ(0, chain->newChild(1018));
    Iter walk(chain->newIterator(false));
    for (int i = 1; i < height; ++i) EXPECT_EQ(0, walk->newChild(1017));
  }
};

struct AddCase {
  const char* what;
  int height;  // levels the operation adds below the cursor
  std::function<int(Deep&)> add;
};

const std::vector<AddCase>& addCases() {
  static const std::vector<AddCase> cases = {
      {"newChild(id)", 1, [](Deep& d) { return d.it->newChild(1026); }},
      {"newChild(name)", 1, [](Deep& d) { return d.it->newChild("leaf"); }},
      {"putChild", 1, [](Deep& d) { return d.it->putChild(1026); }},
      {"putValue with an id", 1, [](Deep& d) { return d.it->putValue(7, 1026); }},
      {"putValueBase64 with an id", 1,
       [](Deep& d) { return d.it->putValueBase64(std::string("x"), 1026); }},
      {"copyToChild", 3, [](Deep& d) { return d.it->copyToChild(*d.chain); }},
      {"deserializeToChild", 3,
       [](Deep& d) {
         const std::string b = bytesOf(*d.chain);
         return d.it->deserializeToChild(b.data(), static_cast<int>(b.size()));
       }},
      {"fromTextToChild", 3,
       [](Deep& d) { return d.it->fromTextToChild(textOf(*d.chain).c_str()); }},
      {"fromText at a cursor", 3,
       [](Deep& d) { return d.msg->fromText(textOf(*d.chain).c_str(), d.it.get()); }},
  };
  return cases;
}

TEST(Depth, EveryNodeAddingCallStopsAtTheLimit) {
  for (const AddCase& c : addCases()) {
    SCOPED_TRACE(c.what);
    {  // The deepest node lands on the last level: accepted, and encodable.
      Deep d(kMaxDepth - c.height, c.height);
      const std::string before = dump(d.msg.get());
      ASSERT_EQ(0, c.add(d));
      EXPECT_NE(before, dump(d.msg.get()));
      EXPECT_FALSE(wholeBytes(*d.msg).empty());
      EXPECT_FALSE(text(*d.msg, "").empty());
    }
    {  // One level deeper: refused, nothing changed.
      Deep d(kMaxDepth - c.height + 1, c.height);
      const std::string before = dump(d.msg.get());
      const std::string where = d.it->curName();
      EXPECT_EQ(-1, c.add(d));
      EXPECT_EQ(before, dump(d.msg.get()));
      EXPECT_EQ(where, d.it->curName());
    }
  }
}

TEST(Depth, ValueOfTheCurrentNodeAddsNoLevel) {
  Deep d(kMaxDepth, 1);
  EXPECT_EQ(0, d.it->putValue(7, 0));
  EXPECT_EQ(-1, d.it->newChild(1026));
  EXPECT_FALSE(wholeBytes(*d.msg).empty());
}

// The budget of this thread for one test, restored afterwards.
class Budget : public ::testing::Test {
 protected:
  static constexpr std::size_t kNodes = 50;
  void SetUp() override { QRLBinary::setDecodeNodeBudget(kNodes); }
  void TearDown() override { QRLBinary::setDecodeNodeBudget(0); }

  // A message of exactly `nodes` nodes, the root included.
  static Msg ofNodes(std::size_t nodes) {
    Msg m = newMessage();
    Iter it = root(m);
    for (std::size_t i = 1; i < nodes; ++i) EXPECT_EQ(0, it->putValue(1, 1026));
    return m;
  }

  // The same with every field the forms carry: names, both stamp forms,
  // namespaces, text and byte values, nesting; an input over the budget is
  // counted before it is built, so the count must skip each field right.
  static Msg variedOfNodes(std::size_t nodes) {
    Msg m = newMessage();
    Iter it = root(m);
    EXPECT_EQ(0, it->setComplexType(292, 4242));
    for (std::size_t i = 1; i < nodes; ++i) {
      switch (i % 5) {
        case 0:  // one level deeper
          EXPECT_EQ(0, it->newChild("plainName"));
          EXPECT_EQ(0, it->setComplexType("someNs", "someType"));
          break;
        case 1:
          EXPECT_EQ(0, it->putValue(std::string(40, 'v'), 1026));
          break;
        case 2:
          EXPECT_EQ(0, it->putValueBase64(std::string("\x01<\x03", 3), 1027));
          break;
        case 3:
          EXPECT_EQ(0, it->newChild(1028));
          EXPECT_EQ(0, it->setNamespace(292));
          EXPECT_EQ(0, it->putValue("a<b", 0));
          EXPECT_EQ(0, it->seekUp());
          break;
        default:
          EXPECT_EQ(0, it->putChild(1029));
          break;
      }
    }
    return m;
  }
};

TEST_F(Budget, BothDecodersTakeTheBudgetAndRefuseOneNodeMore) {
  for (const bool varied : {false, true})
    for (const std::size_t nodes : {kNodes, kNodes + 1}) {
      SCOPED_TRACE(nodes);
      SCOPED_TRACE(varied ? "varied nodes" : "values");
      const bool fits = nodes <= kNodes;
      Msg m = varied ? variedOfNodes(nodes) : ofNodes(nodes);
      const std::string bytes = wholeBytes(*m);
      const std::string whole = text(*m, "");
      Iter it = root(m);
      const std::string element = textOf(*it);

      EXPECT_EQ(fits, decode(bytes) != nullptr);
      const std::function<int(QRL::QRLMessage&, QRLMessageIterator&)> ways[] = {
          [&](QRL::QRLMessage& t, QRLMessageIterator&) {
            return dynamic_cast<QRLBinary&>(t).init(bytes.data(), static_cast<int>(bytes.size()));
          },
          [&](QRL::QRLMessage&, QRLMessageIterator& at) {
            return at.deserializeToChild(bytes.data(), static_cast<int>(bytes.size()));
          },
          [&](QRL::QRLMessage& t, QRLMessageIterator&) {
            return t.fromText(whole.c_str(), nullptr);
          },
          [&](QRL::QRLMessage&, QRLMessageIterator& at) {
            return at.fromTextToChild(element.c_str());
          },
      };
      for (const auto& way : ways) {
        Msg target = host();
        const std::string before = dump(target.get());
        Iter at = root(target);
        EXPECT_EQ(fits ? 0 : -1, way(*target, *at));
        if (!fits) {
          EXPECT_EQ(before, dump(target.get()));
        }
      }
    }
}

TEST_F(Budget, IsPerThreadAndEncodersIgnoreIt) {
  // Built through the tree API, a message over the budget still encodes.
  Msg m = ofNodes(kNodes * 2);
  const std::string bytes = wholeBytes(*m);
  EXPECT_FALSE(decode(bytes));
  bool elsewhere = false;
  std::thread([&] { elsewhere = decode(bytes) != nullptr; }).join();
  EXPECT_TRUE(elsewhere);
  QRLBinary::setDecodeNodeBudget(kNodes * 1000000);  // above the default: the default
  EXPECT_TRUE(decode(bytes));
}

// A decoded message of many short values holds its nodes and little else:
// no block per node or value, chunks filled (today 64 bytes a node).
TEST(DecodedMemory, ShortValuesCostTheirNodesOnly) {
  constexpr std::size_t kMany = 10000;
  Msg m = newMessage();
  Iter it = root(m);
  for (std::size_t i = 1; i < kMany; ++i)
    ASSERT_EQ(0, it->putValue(static_cast<int>(i % 1000), 1026));
  const Msg back = decode(wholeBytes(*m));
  ASSERT_TRUE(back);
  const double perNode = static_cast<double>(treeOf(back.get()).pool.heldBytes()) / kMany;
  EXPECT_LE(perNode, sizeof(QRL::detail::Node) * 1.05);
}

constexpr std::size_t kBinaryLimit = std::size_t(256) << 20;
constexpr std::size_t kTextLimit = std::size_t(384) << 20;

void putLE32(char* p, std::size_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i));
}

// The first `size` bytes of `b` are the whole-message form of a root
// holding `value` alike bytes (a four-byte length); makes all of `b`, one
// byte longer, the same form with one value byte more, checksum and all:
// the input that only a hand can make.
void growByOne(std::vector<char>& b, std::size_t size, std::size_t value) {
  ASSERT_EQ(size + 1, b.size());
  const std::size_t end = size - 4;  // where the checksum was
  b[end] = b[end - 1];
  const std::size_t length = end - value - 4;
  for (int i = 0; i < 4; ++i)
    b[length + i] = static_cast<char>(((value + 1) >> (7 * i) & 0x7F) | (i < 3 ? 0x80 : 0));
  putLE32(&b[12], b.size() - 16 - 4);
  putLE32(&b[end + 1], libdeflate_crc32(0, b.data(), end + 1));
}

// Whether s is `unit` over and over; in blocks, so that it stays cheap
// for a quarter of a gigabyte under the sanitizers.
bool repeats(std::string_view s, std::string_view unit) {
  std::string block;
  while (block.size() < (1 << 16)) block += unit;
  for (std::size_t at = 0; at < s.size(); at += block.size()) {
    const std::size_t k = std::min(block.size(), s.size() - at);
    if (s.compare(at, k, block, 0, k) != 0) return false;
  }
  return true;
}

// One message of one bytes value, as large as the binary form holds, and
// then one byte larger: every encoder writes what the decoders read, and
// refuses what they refuse; the text form holds the largest value too. One
// buffer is the value's bytes and the encodings, so the case stays near a
// gigabyte.
TEST(SizeLimits, EncodersWriteWhatDecodersReadAt256MiB) {
  // The encoding of an empty message, then the value's length (four bytes
  // of varint at this size) and the value.
  const std::size_t largest = kBinaryLimit - wholeBytes(*newMessage()).size() - 4;
  std::vector<char> buf(kBinaryLimit + 1, 'v');
  Msg m = newMessage();
  Iter it = root(m);
  ASSERT_EQ(0, it->putValueBase64(buf.data(), static_cast<int>(largest), 0));

  int size = static_cast<int>(buf.size());
  ASSERT_EQ(0, m->serialize(buf.data(), &size, nullptr));
  ASSERT_EQ(kBinaryLimit, static_cast<std::size_t>(size));
  {
    char* grown = nullptr;
    int n = 0;
    ASSERT_EQ(0, m->serialize(&grown, &n, nullptr, QRL::QRL_MESSAGE_VERSION));
    std::unique_ptr<char, FreeDeleter> hold(grown);
    ASSERT_EQ(size, n);
    EXPECT_EQ(0, std::memcmp(grown, buf.data(), kBinaryLimit));
  }
  EXPECT_TRUE(Msg(QRLMsgFactory::createNew(buf.data(), size)));

  // One byte more, made by hand: refused, the target unchanged.
  growByOne(buf, kBinaryLimit, largest);
  EXPECT_EQ(nullptr, QRLMsgFactory::createNew(buf.data(), static_cast<int>(buf.size())));
  {
    Msg target = host();
    const std::string before = dump(target.get());
    EXPECT_EQ(-1, dynamic_cast<QRLBinary&>(*target).init(buf.data(), static_cast<int>(buf.size())));
    EXPECT_EQ(before, dump(target.get()));
  }

  // The encoders refuse it and write nothing.
  std::fill(buf.begin(), buf.end(), 'v');
  ASSERT_EQ(0, it->putValueBase64(buf.data(), static_cast<int>(largest + 1), 0));
  size = static_cast<int>(buf.size());
  EXPECT_EQ(-1, m->serialize(buf.data(), &size, nullptr));
  EXPECT_EQ(static_cast<int>(buf.size()), size);
  EXPECT_TRUE(repeats(std::string_view(buf.data(), buf.size()), "v"));
  char* none = nullptr;
  int n = 7;
  EXPECT_EQ(-1, m->serialize(&none, &n, nullptr, QRL::QRL_MESSAGE_VERSION));
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(7, n);

  // The text form of the largest value: its Base64 fits, and reads back
  // as the same value's text (the text form carries bytes so).
  ASSERT_EQ(0, it->putValueBase64(buf.data(), static_cast<int>(largest), 0));
  std::vector<char>().swap(buf);
  Msg back = newMessage();
  std::unique_ptr<char, FreeDeleter> t(m->toText(nullptr, "", QRL::QRL_MESSAGE_VERSION));
  ASSERT_TRUE(t);
  const std::string_view whole(t.get());
  EXPECT_LE(whole.size(), kTextLimit);
  const std::string_view value =
      whole.substr(whole.find("<_>") + 3, QRL::detail::base64Length(largest));
  // "vvv" is "dnZ2"; the value's last group ends it.
  const std::string last(largest % 3 + 3, 'v');
  std::string lastText(QRL::detail::base64Length(last.size()), '\0');
  QRL::detail::encodeBase64Into(reinterpret_cast<const unsigned char*>(last.data()), last.size(),
                                &lastText[0]);
  EXPECT_TRUE(repeats(value.substr(0, value.size() - lastText.size()), "dnZ2"));
  EXPECT_EQ(lastText, value.substr(value.size() - lastText.size()));
  ASSERT_EQ(0, back->fromText(t.get(), nullptr));
  EXPECT_TRUE(treeOf(back.get()).root->value.view() == value);
}

// The grammar of names read through every path that reads one.
struct NameCase {
  const char* name;
  int id;  // the id of the generated form, 0 for a plain name, -1 refused
};

TEST(NameGrammar, OneReadingThroughEveryPath) {
  const NameCase cases[] = {
      {"_4242", 4242}, {"_101", 101},       {"_2147483647", 2147483647}, {"_0", -1},   {"_01", -1},
      {"_007", -1},    {"_2147483648", -1}, {"_99999999999", -1},        {"_12x", -1}, {"Plain", 0},
      {"_x1", 0},      {"a.b-c", 0},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    const bool valid = c.id >= 0;
    const int id = c.id > 0 ? c.id : 0;

    // The vocabulary.
    EXPECT_EQ(id, QRLDefaultMap::findElemName(name));
    EXPECT_EQ(id, QRLDefaultMap::findNSName(name));
    EXPECT_EQ(id, QRLDefaultMap::findTypeName(name));

    // Element names: building, the text form's tags, the binary form.
    Msg m = newMessage();
    Iter it = root(m);
    EXPECT_EQ(valid ? 0 : -1, it->newChild(name.c_str()));
    if (valid) {
      EXPECT_EQ(id, treeOf(m.get()).root->firstChild->id);
    }
    Msg t = newMessage();
    Iter ti = root(t);
    EXPECT_EQ(valid ? 0 : -1, ti->fromTextToChild(("<" + name + "/>").c_str()));
    EXPECT_EQ(dump(m.get()), dump(t.get()));

    // Stamp names: stamping by name and the text form's type attribute.
    Msg s = newMessage();
    Iter si = root(s);
    EXPECT_EQ(valid ? 0 : -1, si->setComplexType("qrl", name));
    Msg st = newMessage();
    Iter sti = root(st);
    EXPECT_EQ(valid ? 0 : -1, sti->fromTextToChild(("<_ type=\"qrl:" + name + "\"/>").c_str()));
    if (valid) {
      ASSERT_EQ(0, sti->firstChild());
      EXPECT_EQ(si->curType(), sti->curType());
      if (id > 100) {
        EXPECT_EQ(id, nodeOf(*sti)->typeId());
      }
    }
  }
}

TEST(NameGrammar, TypeIdZeroNamesNoType) {
  Msg m = newMessage();
  Iter it = root(m);
  EXPECT_EQ(-1, it->setComplexType(292, 0));
  EXPECT_EQ("", it->curType());
  EXPECT_EQ(0, it->setComplexType(292, 4242));
  EXPECT_EQ("qrl:_4242", it->curType());
}

}  // namespace
