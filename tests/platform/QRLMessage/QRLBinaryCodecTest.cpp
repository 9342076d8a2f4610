// The binary forms: round trips, the sizing contract, appending decoded
// subtrees, copies, and refusal of every kind of damaged or hostile input.

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "QRLCodecTestSupport.h"

namespace {

using namespace codectest;
using QRL::QRL_MESSAGE_VERSION;
using QRL::QRLMsgFactory;

// An independent CRC-32 (the checksum of the container), bit by bit.
std::uint32_t crc32(const std::string& s) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : s) {
    c ^= b;
    // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in only when the bit shifted out was a one.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Assembles payload bytes by hand, apart from the encoder under test. The calls append and return
// the same object, so fields are chained in the order they are laid down. Nothing is checked,
// which lets a test write counts, lengths and flags that contradict the bytes after them.
struct Bytes {
  std::string s;
  Bytes& u8(int v) {
    s += static_cast<char>(v);
    return *this;
  }
  Bytes& le(std::uint64_t v, int n) {
    // Lowest byte first, each cast keeping the low eight bits: le(1, 2) appends 01 00.
    for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
    return *this;
  }
  Bytes& varint(std::uint64_t v) {
    // Seven bits to a byte, lowest group first, the top bit set while more follow. 1026 has 2 in
    // its low seven bits and 8 above them, so it becomes 82 08.
    while (v >= 0x80) {
      u8(static_cast<int>((v & 0x7F) | 0x80));
      v >>= 7;
    }
    return u8(static_cast<int>(v));
  }
  Bytes& str(const std::string& v) {
    // The prefix counts bytes and there is no terminator, so a string may contain zeros, and an
    // empty one is the single byte 0.
    varint(v.size());
    s += v;
    return *this;
  }
  Bytes& raw(const std::string& v) {
    s += v;
    return *this;
  }
};

// Node flags of the payload.
enum {
  // A node opens with one byte of these bits, which tells the decoder what follows: id or name,
  // then stamp, value, child count and the children in turn. Id excludes name, and one stamp form
  // excludes the other. A node with no bits set is a lone zero byte.
  fId = 1,
  fName = 2,
  fNs = 4,
  fStampIds = 8,
  fStampNames = 16,
  fValue = 32,
  fChildren = 64,
  fBytes = 128
};
// The whole form has a header block ahead of the root node, the subtree form starts with the node
// at once. Exactly one of the two must be set.
enum { formWhole = 1, formSubtree = 2 };

// The defaults describe a valid version 1 container holding a subtree, so a test names only the
// field it wants to be wrong. Tests also fill the first three fields by position; their order must
// stay.
struct Container {
  std::string magic = "QRLB";
  int version = 1;
  int form = formSubtree;
  std::uint32_t agent = 40500;
  // Added to the true payload length, as crcDelta is to the true checksum; 0 keeps the field
  // right.
  long lengthDelta = 0;
  std::uint32_t crcDelta = 0;
};

// Frames a payload: magic (4 bytes), version (2), form (2), agent (4) and length (4) in front,
// checksum (4) behind. That is 20 bytes around the payload, and the least a container can have.
std::string wrap(const std::string& payload, const Container& c = Container()) {
  Bytes b;
  b.raw(c.magic)
      .le(static_cast<std::uint64_t>(c.version), 2)
      .le(static_cast<std::uint64_t>(c.form), 2);
  // The sum is made in signed arithmetic so that a delta of -1 works: a payload of 5 bytes is then
  // announced as 4.
  b.le(c.agent, 4)
      .le(static_cast<std::uint64_t>(static_cast<long>(payload.size()) + c.lengthDelta), 4);
  b.raw(payload);
  // The checksum covers all that precedes it, altered fields included. A container with a wrong
  // version or form thus still has a matching checksum, and must be refused for that field itself.
  return b.le(crc32(b.s) + c.crcDelta, 4).s;
}

// An empty header block.
std::string noHeader() { return Bytes().u8(0).u8(0).u8(0).u8(0).varint(0).s; }

// A chain of `levels` nodes, each the only child of the one above.
std::string chain(int levels) {
  Bytes b;
  // A parent is written before its child, so the chain is a plain loop: levels - 1 nodes
  // announcing one child, then a leaf. chain(1) is the leaf alone.
  for (int i = 1; i < levels; ++i) b.u8(fId | fChildren).varint(1017).varint(1);
  return b.u8(fId).varint(1017).s;
}

Msg decode(const std::string& bytes) {
  // The returned pointer owns the new message, and is empty when the bytes are refused.
  return Msg(QRLMsgFactory::createNew(bytes.data(), static_cast<int>(bytes.size())));
}

// Every way in refuses the bytes and leaves its target as it was.
void expectRejected(const std::string& bytes, const std::string& what) {
  // Tries the three entry points in turn: creating a message, init() on an existing one, and
  // appending below a cursor. The last two run on the same target, so the dump after each also
  // shows that the earlier refusal left nothing behind.
  SCOPED_TRACE(what);
  EXPECT_FALSE(decode(bytes));

  Msg target = host();
  const std::string before = dump(target.get());
  EXPECT_EQ(-1, dynamic_cast<QRL::QRLBinary&>(*target).init(bytes.data(),
                                                            static_cast<int>(bytes.size())));
  EXPECT_EQ(before, dump(target.get()));

  Iter it = root(target);
  // The cursor is moved off the root first, so that the name check at the end would notice it
  // being reset or moved by the failed append.
  ASSERT_EQ(0, it->seek(1307));
  EXPECT_EQ(-1, it->deserializeToChild(bytes.data(), static_cast<int>(bytes.size())));
  EXPECT_EQ(before, dump(target.get()));
  EXPECT_EQ("data", it->curName());
}

TEST(BinaryRoundTrip, EverySampleInBothForms) {
  for (const Sample& s : samples()) {
    SCOPED_TRACE(s.name);
    Msg m = build(s);
    const std::string expected = dump(m.get());

    // Whole message: header and root, and the same bytes every time.
    const std::string bytes = wholeBytes(*m);
    // Encoding twice must give identical bytes; the comparison with the decoded message's bytes
    // below relies on that.
    EXPECT_EQ(bytes, wholeBytes(*m));
    Msg back = decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(expected, dump(back.get()));
    // Compares bytes as well as dumps, so a detail the dump leaves out would still show if it
    // changed the encoding.
    EXPECT_EQ(bytes, wholeBytes(*back));

    Msg target = host();
    ASSERT_EQ(0, dynamic_cast<QRL::QRLBinary&>(*target).init(bytes.data(),
                                                             static_cast<int>(bytes.size())));
    EXPECT_EQ(expected, dump(target.get()));

    // Subtree form of the root: no header.
    Iter it = root(m);
    int size = 0;
    // With no buffer the call returns -2 and stores the needed size, which then sizes the buffer
    // for the real call.
    ASSERT_EQ(-2, m->serialize(nullptr, &size, it.get()));
    std::string sub(static_cast<std::size_t>(size), '\0');
    ASSERT_EQ(0, m->serialize(&sub[0], &size, it.get()));
    ASSERT_EQ(sub.size(), static_cast<std::size_t>(size));
    Msg subtree = decode(sub);
    ASSERT_TRUE(subtree);
    // The decoded message has the same root but an empty header, whatever header the sample set:
    // the dump of such a header is just the word and a newline.
    EXPECT_EQ("header\n" + dumpNode(treeOf(m.get()).root), dump(subtree.get()));
  }
}

TEST(BinaryRoundTrip, SubtreeBecomesTheRootOrAnAppendedChild) {
  Msg m = build(sample("stamps and namespaces"));
  Iter it = root(m);
  ASSERT_EQ(0, it->seek(1185));
  char* raw = nullptr;
  int length = 0;
  ASSERT_EQ(0, it->serializeFromChild(&raw, &length));
  // The buffer comes from the C allocator and belongs to the caller; the holder frees it on each
  // way out, failed assertions included. raw stays usable until the end of the test.
  std::unique_ptr<char, FreeDeleter> hold(raw);
  const std::string bytes(raw, static_cast<std::size_t>(length));
  // Taken before any decoding, this dump of the source node is what the three decoded copies are
  // measured against.
  const std::string node = dumpNode(dynamic_cast<QRL::QRLBinaryIterator&>(*it).node());

  // The node keeps its id, namespace and stamp as the new root.
  Msg alone = decode(bytes);
  ASSERT_TRUE(alone);
  EXPECT_EQ(node, dumpNode(treeOf(alone.get()).root));
  Iter onRoot = root(alone);
  EXPECT_EQ("qrl:EnvConfig", onRoot->curType());

  // Appended as the last child; the cursor stays. The whole-message form is
  // accepted too, its header ignored.
  Msg target = host();
  Iter at = root(target);
  ASSERT_EQ(0, at->seek(1307));
  ASSERT_EQ(0, at->deserializeToChild(raw, length));
  // Encodes the message made from the subtree, so both appends below add the same node, once from
  // each form.
  const std::string whole = wholeBytes(*alone);
  ASSERT_EQ(0, at->deserializeToChild(whole.data(), static_cast<int>(whole.size())));
  EXPECT_EQ("data", at->curName());
  const QRL::detail::Node* here = dynamic_cast<QRL::QRLBinaryIterator&>(*at).node();
  // Guards the comparisons that follow: with a single child, lastChild()->prev would not be the
  // first of two appended nodes. The order expected is the host's own 1026, then the subtree copy,
  // then the whole-message copy.
  ASSERT_NE(here->lastChild(), here->firstChild);
  EXPECT_EQ(node, dumpNode(here->lastChild()));
  EXPECT_EQ(node, dumpNode(here->lastChild()->prev));
  EXPECT_EQ(1026, here->firstChild->id);
  // The target keeps its own header, although the second append brought one along.
  EXPECT_EQ("header time=42 target=\"host\"\n", dumpHeader(treeOf(target.get()).header));
}

TEST(BinarySerialize, SizingAndArgumentContract) {
  Msg m = build(sample("value kinds"));
  Iter it = root(m);
  ASSERT_EQ(0, it->seek(1307));

  int size = 0;
  EXPECT_EQ(-2, m->serialize(nullptr, &size, it.get()));
  const int need = size;
  // 20 bytes is the bare container, so anything above it proves that the node itself was counted.
  ASSERT_GT(need, 20);
  // Eight spare bytes and a fill pattern make a write past the reported size visible.
  std::string buf(static_cast<std::size_t>(need) + 8, '\x55');

  size = need - 1;  // too small: the needed size again, nothing written
  EXPECT_EQ(-2, m->serialize(&buf[0], &size, it.get()));
  EXPECT_EQ(need, size);
  EXPECT_EQ(std::string(buf.size(), '\x55'), buf);

  size = static_cast<int>(buf.size());  // larger: exactly the bytes written
  EXPECT_EQ(0, m->serialize(&buf[0], &size, it.get()));
  EXPECT_EQ(need, size);
  EXPECT_EQ('\x55', buf[static_cast<std::size_t>(need)]);

  char* out = nullptr;
  int outSize = 0;
  ASSERT_EQ(0, it->serializeFromChild(&out, &outSize));
  std::unique_ptr<char, FreeDeleter> hold(out);
  // The allocating call must produce the same bytes as the call that fills the caller's buffer.
  EXPECT_EQ(buf.substr(0, static_cast<std::size_t>(need)),
            std::string(out, static_cast<std::size_t>(outSize)));

  // A null cursor is the whole message, in both overloads.
  size = 0;
  EXPECT_EQ(-2, m->serialize(nullptr, &size, nullptr));
  EXPECT_EQ(wholeBytes(*m).size(), static_cast<std::size_t>(size));

  // A cursor of another message, a null size, another version.
  Msg other = newMessage();
  // Cursors are tied to their message: one from another message is refused even when only the size
  // is asked for.
  Iter foreign = root(other);
  EXPECT_EQ(-1, m->serialize(nullptr, &size, foreign.get()));
  EXPECT_EQ(-1, m->serialize(nullptr, nullptr, it.get()));
  // The allocating overload must leave the pointer alone when it fails, so a caller has nothing to
  // free.
  char* untouched = nullptr;
  EXPECT_EQ(-1, m->serialize(&untouched, &size, foreign.get(), QRL_MESSAGE_VERSION));
  EXPECT_EQ(-1, m->serialize(&untouched, &size, nullptr, QRL_MESSAGE_VERSION - 1));
  EXPECT_EQ(nullptr, untouched);
}

TEST(BinarySerialize, NestingLimitHoldsBothWays) {
  // 1024 levels are carried; a deeper tree is refused by the encoder rather
  // than written as bytes no decoder accepts.
  Msg m = newMessage();
  Iter it = root(m);
  // newChild() moves the cursor onto the new node. The root is level 1, so 1023 calls make 1024
  // levels and leave the cursor on the deepest.
  for (int i = 1; i < 1024; ++i) ASSERT_EQ(0, it->newChild(1017));
  const std::string bytes = wholeBytes(*m);
  EXPECT_TRUE(decode(bytes));
  // Past the tree operations, which refuse a 1025th level themselves.
  QRL::detail::Tree& tree = dynamic_cast<QRL::QRLBinary&>(*m).tree();
  // The node comes from the message's own pool and is linked directly below the deepest one,
  // making level 1025.
  QRL::detail::appendChild(dynamic_cast<QRL::QRLBinaryIterator&>(*it).node(), tree.pool.alloc());
  char* buf = nullptr;
  int size = 0;
  EXPECT_EQ(-1, m->serialize(&buf, &size, nullptr, QRL_MESSAGE_VERSION));
  EXPECT_EQ(nullptr, buf);

  // Hand-made bytes test the decoder's limit separately, since the encoder cannot supply the chain
  // that is one level too deep.
  EXPECT_TRUE(decode(wrap(chain(1024))));
  expectRejected(wrap(chain(1025)), "nesting past the limit");
  expectRejected(wrap(chain(100000)), "nesting far past the limit");
}

TEST(BinaryDecode, RejectsDamagedContainers) {
  const std::string node = Bytes().u8(fId | fValue).varint(1026).str("x").s;
  // Both forms must be accepted unaltered; otherwise the refusals below would prove nothing about
  // the field each case changes.
  ASSERT_TRUE(decode(wrap(node)));
  ASSERT_TRUE(decode(wrap(noHeader() + node, Container{"QRLB", 1, formWhole})));

  struct Case {
    const char* what;
    std::string bytes;
  };
  // Gives each case a fresh default container with one change, wrapped around the same good node.
  auto with = [&](auto change) {
    Container c;
    change(c);
    return wrap(node, c);
  };
  // The first two are cut by size: 19 bytes is one less than a container with an empty payload.
  // Version 3 stands for an unknown version because 2 is in use. The last two put the header block
  // where the form does not expect it, or leave it out where it does.
  const std::vector<Case> cases = {
      {"no bytes", ""},
      {"shorter than a container", wrap(node).substr(0, 19)},
      {"wrong magic", with([](Container& c) { c.magic = "QRLX"; })},
      {"container version 0", with([](Container& c) { c.version = 0; })},
      {"container version 3", with([](Container& c) { c.version = 3; })},
      {"no form flag", with([](Container& c) { c.form = 0; })},
      {"both form flags", with([](Container& c) { c.form = 3; })},
      {"unknown form flag", with([](Container& c) { c.form = 4 | formSubtree; })},
      {"other agent version", with([](Container& c) { c.agent = 40499; })},
      {"length past the end", with([](Container& c) { c.lengthDelta = 1; })},
      {"length short of the end", with([](Container& c) { c.lengthDelta = -1; })},
      {"huge length", with([](Container& c) { c.lengthDelta = 0x7FFFFFF0; })},
      {"checksum off", with([](Container& c) { c.crcDelta = 1; })},
      {"whole form without header block", wrap(node, Container{"QRLB", 1, formWhole})},
      {"subtree form with a header block", wrap(noHeader() + node)},
  };
  for (const Case& c : cases) expectRejected(c.bytes, c.what);
}

TEST(BinaryDecode, RejectsMalformedPayloadsWithValidChecksums) {
  // The smallest useful node, three bytes: the flag, then 1026 as 82 08.
  const std::string leaf = Bytes().u8(fId).varint(1026).s;
  struct Case {
    const char* what;
    std::string payload;
    int form;
  };
  // These are wrapped with correct lengths and checksums, so the payload decoder alone has to
  // refuse them. The limits are approached closely: 0x80000000 is one more than the largest int,
  // and five varint bytes ending in 1f carry 33 bits. For "missing child" both announced children
  // are there, but the second claims a child of its own and the input ends. Presence byte 2 is
  // followed by eight bytes, so a decoder taking any nonzero byte for "present" would accept it.
  const std::vector<Case> cases = {
      {"empty payload", "", formSubtree},
      {"trailing byte", leaf + "x", formSubtree},
      {"reserved flag bit", Bytes().u8(0x80).s, formSubtree},
      {"id and name", Bytes().u8(fId | fName).varint(1026).str("a").s, formSubtree},
      {"stamp by ids and by names",
       Bytes().u8(fStampIds | fStampNames).varint(292).varint(120).str("a").str("b").s,
       formSubtree},
      {"id 0", Bytes().u8(fId).varint(0).s, formSubtree},
      {"id beyond int", Bytes().u8(fId).varint(0x80000000u).s, formSubtree},
      {"varint of more than 32 bits", Bytes().u8(fId).raw("\xff\xff\xff\xff\x1f").s, formSubtree},
      {"varint longer than 5 bytes", Bytes().u8(fId).raw("\x81\x80\x80\x80\x80\x00").s,
       formSubtree},
      {"overlong varint", Bytes().u8(fId).raw("\x81\x00").s, formSubtree},
      {"truncated varint", Bytes().u8(fId).raw("\x81").s, formSubtree},
      {"namespace 0", Bytes().u8(fNs).varint(0).s, formSubtree},
      {"string past the end", Bytes().u8(fValue).varint(100).raw("abc").s, formSubtree},
      {"huge string length", Bytes().u8(fValue).varint(0xFFFFFFFFu).raw("abc").s, formSubtree},
      {"value flag with empty value", Bytes().u8(fValue).str("").s, formSubtree},
      {"empty name", Bytes().u8(fName).str("").s, formSubtree},
      {"name no node can carry", Bytes().u8(fName).str("a b").s, formSubtree},
      {"generated name of no id", Bytes().u8(fName).str("_0").s, formSubtree},
      {"stamp name no stamp can carry", Bytes().u8(fStampNames).str("qrl").str("a:b").s,
       formSubtree},
      {"stamp with empty type name", Bytes().u8(fStampNames).str("foo").str("").s, formSubtree},
      {"negative stamp id", Bytes().u8(fStampIds).varint(0xFFFFFFFFu).varint(120).s, formSubtree},
      {"children flag with no children", Bytes().u8(fChildren).varint(0).s, formSubtree},
      {"child count beyond the input", Bytes().u8(fChildren).varint(1000).raw(leaf + leaf).s,
       formSubtree},
      {"child count beyond int", Bytes().u8(fChildren).varint(0xFFFFFFFFu).raw(leaf).s,
       formSubtree},
      {"missing child",
       Bytes()
           .u8(fChildren)
           .varint(2)
           .raw(leaf + Bytes().u8(fId | fChildren).varint(1).varint(1).s)
           .s,
       formSubtree},
      {"presence byte 2",
       Bytes().u8(2).raw(std::string(8, '\0')).u8(0).u8(0).u8(0).varint(0).raw(leaf).s, formWhole},
      {"time cut short", Bytes().u8(1).raw("1234567").s, formWhole},
      {"id without its string", Bytes().u8(0).u8(1).s, formWhole},
      {"target count beyond the input",
       Bytes().u8(0).u8(0).u8(0).u8(0).varint(50).str("a").raw(leaf).s, formWhole},
      {"empty target", Bytes().u8(0).u8(0).u8(0).u8(0).varint(1).str("").raw(leaf).s, formWhole},
      {"duplicate targets", Bytes().u8(0).u8(0).u8(0).u8(0).varint(2).str("a").str("a").raw(leaf).s,
       formWhole},
      {"header without a node", noHeader(), formWhole},
  };
  for (const Case& c : cases) expectRejected(wrap(c.payload, Container{"QRLB", 1, c.form}), c.what);
}

// Binary values travel as bytes in container version 2; what readers and the
// text form see is the Base64 text that version 1 carried, and version 1
// (written by older builds) still reads.
TEST(BinaryValues, TravelAsBytesAndReadAsTheirBase64Text) {
  // The length is given because the value starts with a zero byte. 00 80 ff splits into the
  // six-bit groups 0, 8, 3 and 63, which are "AID/".
  const std::string bytes("\0\x80\xff", 3);
  const std::string base64 = "AID/";
  // Builds one message in two ways that differ only in how the values of 1224 and 1307 are stored.
  // The checks inside are EXPECT because the lambda returns a message, which an ASSERT would not
  // allow.
  const auto build = [&](bool asBytes) {
    Msg m = newMessage();
    Iter it = root(m);
    EXPECT_EQ(0, asBytes ? it->putValueBase64(bytes, 1224) : it->putValue(base64, 1224));
    EXPECT_EQ(0, it->newChild(1307));
    EXPECT_EQ(0, asBytes ? it->putValueBase64(bytes, 0) : it->putValue(base64, 0));
    EXPECT_EQ(0, it->putValue("x", 1026));  // with a child: the value as "v" attribute
    return m;
  };
  Msg asBytes = build(true);
  Msg asText = build(false);
  // The text form is what it was when the bytes were held as Base64 text.
  for (const char* indent : {"", "  "}) EXPECT_EQ(text(*asText, indent), text(*asBytes, indent));

  // Version 2 carries the bytes themselves, and reads back to the same texts.
  const std::string encoded = wholeBytes(*asBytes);
  // The version field sits right after the four magic bytes, low byte first.
  EXPECT_EQ(2, static_cast<unsigned char>(encoded[4]) | static_cast<unsigned char>(encoded[5])
                                                            << 8);
  // Finding the raw bytes and no Base64 text shows that the value was not sent in both forms.
  EXPECT_NE(std::string::npos, encoded.find(bytes));
  EXPECT_EQ(std::string::npos, encoded.find(base64));
  Msg back = decode(encoded);
  ASSERT_TRUE(back);
  EXPECT_EQ(text(*asText, ""), text(*back, ""));
  EXPECT_EQ(encoded, wholeBytes(*back));

  // A version 1 container of the same message, as older builds wrote it.
  const std::string leaf = Bytes().u8(fId | fValue).varint(1224).str(base64).s;
  // The same message written by hand: a root with neither id nor name and two children. In 1307
  // the value precedes the child count, and the child follows the count.
  const std::string v1 = wrap(Bytes()
                                  .u8(fChildren)
                                  .varint(2)
                                  .raw(leaf)
                                  .u8(fId | fValue | fChildren)
                                  .varint(1307)
                                  .str(base64)
                                  .varint(1)
                                  .u8(fId | fValue)
                                  .varint(1026)
                                  .str("x")
                                  .s);
  Msg old = decode(v1);
  ASSERT_TRUE(old);
  // Messages from both container versions must answer alike, though one holds bytes and the other
  // Base64 text.
  for (const Msg* m : {&back, &old}) {
    Iter it = root(*m);
    std::string s, b;
    EXPECT_EQ(0, it->getValue(s, 1224));
    EXPECT_EQ(base64, s);
    EXPECT_EQ(0, it->getValueBase64(b, 1224));
    EXPECT_EQ(bytes, b);
    char small[8];
    int length = 0;
    // The capacity counts decoded bytes: 3 is just enough for the value, although its text has 4
    // characters, and 2 is refused.
    EXPECT_EQ(0, it->getValueBase64To(small, 3, length, 1224));
    EXPECT_EQ(bytes, std::string(small, static_cast<std::size_t>(length)));
    EXPECT_EQ(-1, it->getValueBase64To(small, 2, length, 1224));
    ASSERT_EQ(0, it->seek(1307));
    // Id 0 means the node the cursor stands on, here 1307 itself.
    EXPECT_EQ(0, it->getValue(s, 0));
    EXPECT_EQ(base64, s);
  }
  EXPECT_EQ(text(*asText, ""), text(*old, ""));

  // The bytes flag only in version 2, and only on a value.
  const std::string flagged = Bytes().u8(fId | fValue | fBytes).varint(1224).str(bytes).s;
  // The accepted case comes first, so the next refusal can only be due to the version: the payload
  // is the same.
  EXPECT_TRUE(decode(wrap(flagged, Container{"QRLB", 2, formSubtree})));
  expectRejected(wrap(flagged), "bytes flag in version 1");
  expectRejected(wrap(Bytes().u8(fId | fBytes).varint(1224).s, Container{"QRLB", 2, formSubtree}),
                 "bytes flag without a value");

  // A text write over bytes makes the value text again; typed reads see the
  // Base64 text of bytes.
  Iter it = root(asBytes);
  ASSERT_EQ(0, it->seek(1224));
  ASSERT_EQ(0, it->putValueBase64(std::string("\x01\x02"), 0));
  std::string s;
  EXPECT_EQ(0, it->getValue(s, 0));
  EXPECT_EQ("AQI=", s);
  int number = 0;
  // The bytes spell digits, yet the integer read goes by their Base64 text and fails. Writing
  // "123" as text makes the same read succeed.
  ASSERT_EQ(0, it->putValueBase64(std::string("123"), 0));  // Base64 "MTIz" is no number
  EXPECT_EQ(-1, it->getValue(number, 0));
  ASSERT_EQ(0, it->putValue("123", 0));
  EXPECT_EQ(0, it->getValue(number, 0));
  EXPECT_EQ(123, number);
}

TEST(BinaryDecode, NormalisesNamesTheWayBuildingByNameDoes) {
  // A vocabulary name and "_<id>" are that id; names that both resolve
  // make the stamp by ids.
  Msg m = decode(wrap(Bytes()
                          .u8(fName | fChildren)
                          .str("data")
                          .varint(2)
                          .u8(fName | fStampNames)
                          .str("_1862")
                          .str("qrl")
                          .str("EnvConfig")
                          .u8(fName | fStampNames)
                          .str("system")
                          .str("qrl")
                          .str("Nope")
                          .s));
  ASSERT_TRUE(m);
  // "data" has become 1307 and "_1862" has become 1862, with its stamp turned into 292:120.
  // "system" is not in the vocabulary and stays a name. Its stamp stays by names as a whole,
  // because "Nope" does not resolve even though "qrl" does.
  EXPECT_EQ(
      "header\n"
      "id=1307 value=\"\"\n"
      "  id=1862 stamp=292:120 value=\"\"\n"
      "  name=\"system\" stamp=\"qrl\":\"Nope\" value=\"\"\n",
      dump(m.get()));
}

TEST(BinaryDecode, EveryPrefixAndEverySingleBitFlipIsRefused) {
  Msg m = build(sample("header"));
  const std::string bytes = wholeBytes(*m);
  ASSERT_TRUE(decode(bytes));
  // Starts at the empty prefix and stops one byte short of the full container, which is the one
  // that must decode.
  for (std::size_t n = 0; n < bytes.size(); ++n)
    expectRejected(bytes.substr(0, n), "prefix " + std::to_string(n));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string flipped = bytes;
      // A CRC-32 detects any single flipped bit, in the data or in the checksum, so no flip can
      // pass by luck.
      flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
      expectRejected(flipped, "byte " + std::to_string(i) + " bit " + std::to_string(bit));
    }
  }
}

TEST(BinaryDecode, RandomBytesNeverBreakTheDecoder) {
  // The fixed seed makes each run draw the same bytes, so a failure can be repeated.
  std::mt19937 rng(12345);
  auto randomBytes = [&](std::size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
  };
  for (int i = 0; i < 2000; ++i) {
    expectRejected(randomBytes(rng() % 64), "random bytes");
    // A valid container around random payload reaches the node decoder;
    // whatever it accepts must encode again to a message that decodes
    // to the same tree.
    const int form = i % 2 ? formWhole : formSubtree;
    // The wrapper supplies a right length and checksum for 1 to 48 random bytes. Either outcome is
    // allowed here; only an accepted message is examined further.
    Msg m = decode(wrap(randomBytes(1 + rng() % 48), Container{"QRLB", 1, form}));
    if (m) {
      Msg again = decode(wholeBytes(*m));
      ASSERT_TRUE(again);
      EXPECT_EQ(dump(m.get()), dump(again.get()));
    }
  }
}

TEST(BinaryDecode, NullAndNonPositiveLengthsAreRefused) {
  // The container itself is good, so the pointer or the length is the only ground for refusal.
  const std::string good = wrap(Bytes().u8(fId).varint(1026).s);
  EXPECT_FALSE(QRLMsgFactory::createNew(nullptr, 10));
  EXPECT_FALSE(QRLMsgFactory::createNew(good.data(), 0));
  EXPECT_FALSE(QRLMsgFactory::createNew(good.data(), -1));
  Msg target = host();
  Iter it = root(target);
  EXPECT_EQ(-1, it->deserializeToChild(nullptr, 5));
  EXPECT_EQ(-1, dynamic_cast<QRL::QRLBinary&>(*target).init(good.data(), -5));
}

TEST(Copy, IsDeepAndIndependentWithTheHeaderOnRequest) {
  Msg m = build(sample("header"));
  const std::string original = dump(m.get());
  Msg withHeader(m->copy(true));
  Msg without(m->copy(false));
  ASSERT_TRUE(withHeader);
  ASSERT_TRUE(without);
  EXPECT_EQ(original, dump(withHeader.get()));
  // Without the header the copy must still have the same nodes.
  EXPECT_EQ("header\n" + dumpNode(treeOf(m.get()).root), dump(without.get()));

  Iter it = root(withHeader);
  // The copy's nodes and header are both changed, so data shared with the source would show up in
  // the source's dump.
  ASSERT_EQ(0, it->putValue(std::string("changed"), 1026));
  ASSERT_EQ(0, it->seek(1026));
  ASSERT_EQ(0, it->deleteFromChild());
  ASSERT_EQ(0, withHeader->addTarget("another"));
  EXPECT_EQ(original, dump(m.get()));
}

}  // namespace
