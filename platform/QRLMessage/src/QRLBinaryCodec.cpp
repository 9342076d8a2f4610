// The binary form of messages and subtrees, and deep copies.
//
// Container (little-endian): "QRLB", container version (2 bytes: 2, or 1
// from builds that held binary values as Base64 text), form flags
// (2 bytes), agent format version (4 bytes), payload length L (4 bytes), the
// payload, and a CRC-32 over everything before it. The payload is the header
// block (whole-message form only) followed by the nodes in pre-order.

#include <QRLMessage/QRLMsg.h>
#include <libdeflate.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QRLCodec.h"
#include "QRLNode.h"

namespace QRL {
namespace detail {
namespace {

const unsigned char kMagic[4] = {'Q', 'R', 'L', 'B'};

// Flags byte of a node in the payload.
enum : std::uint8_t {
  kBinId = 1u << 0,
  kBinName = 1u << 1,
  kBinNamespace = 1u << 2,
  kBinStampIds = 1u << 3,
  kBinStampNames = 1u << 4,
  kBinValue = 1u << 5,
  kBinChildren = 1u << 6,
  // The value is bytes (read back as their Base64 text); container
  // version 2 on, and only with kBinValue.
  kBinBytes = 1u << 7,
};

// Output sinks: the dry pass counts, the second pass writes. The encoder is
// the same template for both, so the sizes always agree.
// Each sink is asked for room before every piece of at most that many
// bytes (a node, a header field, the container's head or tail).
struct SizeSink {
  std::size_t n = 0;
  bool room(std::size_t) { return true; }
  void u8(std::uint8_t) { ++n; }
  void raw(const void*, std::size_t k) { n += k; }
};

struct WriteSink {
  unsigned char* p;
  bool room(std::size_t) { return true; }
  void u8(std::uint8_t b) { *p++ = b; }
  void raw(const void* s, std::size_t k) {
    if (k) std::memcpy(p, s, k);
    p += k;
  }
};

// The single pass of the allocating serialize: writes into a malloc buffer
// that grows as needed, so the tree is walked once. After a failed growth
// it writes nothing more and the encoding fails.
class GrowSink {
 public:
  explicit GrowSink(std::size_t capacity)
      : p_(static_cast<unsigned char*>(std::malloc(capacity))), cap_(p_ ? capacity : 0) {}
  GrowSink(const GrowSink&) = delete;
  GrowSink& operator=(const GrowSink&) = delete;
  ~GrowSink() { std::free(p_); }

  // Room for k more bytes; false once memory ran out.
  bool room(std::size_t k) { return cap_ - n_ >= k || grow(k); }
  void u8(std::uint8_t b) { p_[n_++] = b; }
  void raw(const void* s, std::size_t k) {
    if (k) std::memcpy(p_ + n_, s, k);
    n_ += k;
  }
  std::size_t size() const { return n_; }
  unsigned char* data() { return p_; }
  // Hands the buffer to the caller, trimmed when much of it is unused.
  char* release() {
    unsigned char* p = p_;
    if (cap_ / 2 > n_) {
      if (void* q = std::realloc(p, n_)) p = static_cast<unsigned char*>(q);
    }
    p_ = nullptr;
    return reinterpret_cast<char*>(p);
  }

 private:
  bool grow(std::size_t k) {
    if (failed_ || !p_) return false;
    // A piece asks for at most kRoomOver bytes more than it writes, so a
    // request past the limit by more is an encoding the decoder would
    // refuse: it fails before the buffer grows for it.
    if (n_ > kMaxBinarySize || k > kMaxBinarySize + kRoomOver - n_) {
      failed_ = true;
      return false;
    }
    std::size_t cap = cap_ * 2;
    while (cap - n_ < k) cap *= 2;
    void* q = std::realloc(p_, cap);
    if (!q) {
      failed_ = true;
      return false;
    }
    p_ = static_cast<unsigned char*>(q);
    cap_ = cap;
    return true;
  }

  // More than any room asked exceeds the bytes then written: a node asks
  // for 66 bytes besides its strings and writes at least its flags byte.
  static constexpr std::size_t kRoomOver = 128;

  unsigned char* p_;
  std::size_t cap_;
  std::size_t n_ = 0;
  bool failed_ = false;
};

template <class S>
void putVarint(S& s, std::uint64_t v) {
  while (v >= 0x80) {
    s.u8(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  s.u8(static_cast<std::uint8_t>(v));
}

template <class S>
void putString(S& s, std::string_view str) {
  putVarint(s, str.size());
  s.raw(str.data(), str.size());
}

template <class S>
void putLE(S& s, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.u8(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool nameNode(const Node* n) { return n->hasName() && n->extra() && !n->extra()->name.empty(); }

// One node: flags and fields, then the child count. False for a node the
// form cannot carry (what the decoder would refuse).
template <class S>
bool putNode(S& s, const Node* n) {
  std::uint8_t f = 0;
  if (n->hasName()) {
    if (!nameNode(n) || n->id != 0) return false;
    f |= kBinName;
  } else if (n->id != 0) {
    if (n->id < 0) return false;
    f |= kBinId;
  }
  if (n->elemNs < 0) return false;
  if (n->elemNs > 0) f |= kBinNamespace;
  bool byName = false;
  if (n->hasStamp()) {
    byName = (n->flags & kStampByName) != 0;
    if (byName) {
      if (!n->extra() || n->extra()->stampType.empty()) return false;
      f |= kBinStampNames;
    } else {
      if (n->typeNs() < 0 || n->typeId() <= 0) return false;
      f |= kBinStampIds;
    }
  }
  if (!n->value.empty()) f |= kBinValue;
  if (!n->value.empty() && n->hasBinaryValue()) f |= kBinBytes;
  std::uint32_t children = 0;
  for (const Node* c = n->firstChild; c; c = c->next) ++children;
  if (children) f |= kBinChildren;

  // Flags, five 32-bit varints and four strings (a length varint each) at
  // most.
  std::size_t most = 1 + 5 * 5 + 4 * 10 + n->value.size();
  if (const NodeExtra* x = n->extra())
    most += x->name.size() + x->stampNs.size() + x->stampType.size();
  if (!s.room(most)) return false;
  s.u8(f);
  if (f & kBinId) putVarint(s, static_cast<std::uint32_t>(n->id));
  if (f & kBinName) putString(s, n->extra()->name);
  if (f & kBinNamespace) putVarint(s, static_cast<std::uint32_t>(n->elemNs));
  if (f & kBinStampIds) {
    putVarint(s, static_cast<std::uint32_t>(n->typeNs()));
    putVarint(s, static_cast<std::uint32_t>(n->typeId()));
  }
  if (f & kBinStampNames) {
    putString(s, n->extra()->stampNs);
    putString(s, n->extra()->stampType);
  }
  if (f & kBinValue) putString(s, n->value.view());
  if (f & kBinChildren) putVarint(s, children);
  return true;
}

template <class S>
bool putHeader(S& s, const Header& h) {
  constexpr std::size_t kVarint = 10;
  if (!s.room(1 + 8 + 3 * (1 + kVarint) + h.id.size() + h.origin.size() + h.session.size() +
              kVarint))
    return false;
  s.u8(h.hasTime ? 1 : 0);
  if (h.hasTime) putLE(s, static_cast<std::uint64_t>(h.time), 8);
  const std::pair<bool, const std::string*> texts[] = {
      {h.hasId, &h.id}, {h.hasOrigin, &h.origin}, {h.hasSession, &h.session}};
  for (const auto& t : texts) {
    s.u8(t.first ? 1 : 0);
    if (t.first) putString(s, *t.second);
  }
  putVarint(s, h.targets.size());
  for (const std::string& t : h.targets) {
    if (t.empty() || !s.room(kVarint + t.size())) return false;
    putString(s, t);
  }
  return true;
}

// Pre-order walk over the links, so no depth of tree can exhaust the stack.
template <class S>
bool putTree(S& s, const Node* root) {
  const Node* n = root;
  int depth = 1;
  for (;;) {
    if (!putNode(s, n)) return false;
    if (n->firstChild) {
      if (++depth > kMaxDepth) return false;
      n = n->firstChild;
      continue;
    }
    while (n != root && !n->next) {
      n = n->parent;
      --depth;
    }
    if (n == root) return true;
    n = n->next;
  }
}

template <class S>
bool putPayload(S& s, const Node* node, const Header* header) {
  if (header && !putHeader(s, *header)) return false;
  return putTree(s, node);
}

// Bounds-checked reader over the payload.
struct In {
  const unsigned char* p;
  const unsigned char* end;

  std::size_t left() const { return static_cast<std::size_t>(end - p); }
  bool u8(std::uint8_t& v) {
    if (p == end) return false;
    v = *p++;
    return true;
  }
  // LEB128 of at most 32 bits in its shortest form.
  bool varint32(std::uint32_t& v) {
    std::uint32_t r = 0;
    for (int i = 0; i < 5; ++i) {
      if (p == end) return false;
      const std::uint8_t b = *p++;
      if (i == 4 && b > 0x0F) return false;
      r |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
      if (!(b & 0x80)) {
        if (b == 0 && i > 0) return false;
        v = r;
        return true;
      }
    }
    return false;
  }
  bool positive(std::int32_t& v) {
    std::uint32_t u;
    if (!varint32(u) || u == 0 || u > static_cast<std::uint32_t>(INT32_MAX)) return false;
    v = static_cast<std::int32_t>(u);
    return true;
  }
  bool nonNegative(std::int32_t& v) {
    std::uint32_t u;
    if (!varint32(u) || u > static_cast<std::uint32_t>(INT32_MAX)) return false;
    v = static_cast<std::int32_t>(u);
    return true;
  }
  bool string(std::string& s) {
    std::uint32_t n;
    if (!varint32(n) || n > left()) return false;
    s.assign(reinterpret_cast<const char*>(p), n);
    p += n;
    return true;
  }
  // A node's value into tree t: a short one into the node, a long one
  // borrowed from t's copy of the input, made at the first long value from
  // the rest of the input (the reader moves onto the copy).
  bool value(Value& v, Tree& t) {
    std::uint32_t n;
    if (!varint32(n) || n > left()) return false;
    if (n <= Value::kInline) {
      v.assign(t.pool.bytes(), reinterpret_cast<const char*>(p), n);
    } else {
      if (!t.input) {
        const std::size_t rest = left();
        t.input.reset(new char[rest]);
        std::memcpy(t.input.get(), p, rest);
        p = reinterpret_cast<const unsigned char*>(t.input.get());
        end = p + rest;
      }
      v.borrow(t.pool.bytes(), reinterpret_cast<const char*>(p), n);
    }
    p += n;
    return true;
  }
};

std::uint32_t le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

bool getHeader(In& in, Header& h) {
  std::uint8_t b;
  if (!in.u8(b) || b > 1) return false;
  if (b) {
    if (in.left() < 8) return false;
    std::uint64_t t = std::uint64_t(le32(in.p)) | std::uint64_t(le32(in.p + 4)) << 32;
    in.p += 8;
    h.hasTime = true;
    h.time = static_cast<std::int64_t>(t);
  }
  const std::pair<bool*, std::string*> texts[] = {
      {&h.hasId, &h.id}, {&h.hasOrigin, &h.origin}, {&h.hasSession, &h.session}};
  for (const auto& t : texts) {
    if (!in.u8(b) || b > 1) return false;
    if (b) {
      if (!in.string(*t.second)) return false;
      *t.first = true;
    }
  }
  std::uint32_t count;
  if (!in.varint32(count) || count > in.left()) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string t;
    if (!in.string(t) || t.empty()) return false;
    h.targets.push_back(std::move(t));
  }
  return targetsValid(h.targets);
}

bool getNode(In& in, Node* n, Tree& tree, bool bytesKind, std::uint32_t& children) {
  std::uint8_t f;
  if (!in.u8(f)) return false;
  if ((f & kBinBytes) && (!bytesKind || !(f & kBinValue))) return false;
  if ((f & kBinId) && (f & kBinName)) return false;
  if ((f & kBinStampIds) && (f & kBinStampNames)) return false;
  if ((f & kBinId) && !in.positive(n->id)) return false;
  if (f & kBinName) {
    std::string name;
    if (!in.string(name) || !setNodeName(*n, name)) return false;
  }
  if ((f & kBinNamespace) && !in.positive(n->elemNs)) return false;
  if (f & kBinStampIds) {
    std::int32_t ns, type;
    if (!in.nonNegative(ns) || !in.positive(type)) return false;
    n->setStampIds(ns, type);
    n->flags |= kHasStamp;
  }
  if (f & kBinStampNames) {
    std::string ns, type;
    if (!in.string(ns) || !in.string(type) || !setNodeStamp(n, std::move(ns), std::move(type)))
      return false;
  }
  if ((f & kBinValue) && (!in.value(n->value, tree) || n->value.empty())) return false;
  if (f & kBinBytes) n->flags |= kBinaryValue;
  children = 0;
  // Each node takes at least one byte, so a larger count cannot be true.
  if ((f & kBinChildren) && (!in.varint32(children) || children == 0 || children > in.left()))
    return false;
  return true;
}

struct Frame {
  Node* node;
  std::uint32_t left;
};

// The decoder's open nodes: the first levels on the stack of the call, so
// that the usual message needs no block for them; deeper trees go on.
class FrameStack {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  Frame& back() { return at(size_ - 1); }
  void pop_back() { --size_; }
  // Throws std::bad_alloc.
  void push_back(const Frame& f) {
    if (size_ >= kLocal) more_.resize(size_ + 1 - kLocal);
    at(size_++) = f;
  }

 private:
  static constexpr std::size_t kLocal = 32;
  Frame& at(std::size_t i) { return i < kLocal ? local_[i] : more_[i - kLocal]; }

  Frame local_[kLocal];
  std::vector<Frame> more_;
  std::size_t size_ = 0;
};

// Skips one length-prefixed string; false when it runs past the end.
bool skipString(In& in) {
  std::uint32_t n;
  if (!in.varint32(n) || n > in.left()) return false;
  in.p += n;
  return true;
}

// The nodes of the tree at in, counted up to limit + 1 without building
// anything: each node's fields are skipped as getNode reads them, so the
// count of an input that decodes is exact. Counting stops at the first
// field that cannot be read (the decoder then refuses the input anyway).
std::size_t countNodes(In in, std::size_t limit) {
  std::uint64_t pending = 1;  // nodes announced and not yet read
  std::size_t nodes = 0;
  while (pending != 0 && nodes <= limit) {
    std::uint8_t f;
    std::uint32_t v;
    if (!in.u8(f)) break;
    if ((f & kBinId) && !in.varint32(v)) break;
    if ((f & kBinName) && !skipString(in)) break;
    if ((f & kBinNamespace) && !in.varint32(v)) break;
    if ((f & kBinStampIds) && (!in.varint32(v) || !in.varint32(v))) break;
    if ((f & kBinStampNames) && (!skipString(in) || !skipString(in))) break;
    if ((f & kBinValue) && !skipString(in)) break;
    std::uint32_t children = 0;
    if ((f & kBinChildren) && !in.varint32(children)) break;
    ++nodes;
    pending += children;
    --pending;
  }
  return nodes;
}

bool getTree(In& in, Tree& out, bool bytesKind) {
  const std::size_t budget = decodeNodeBudget();
  // A node takes at least one byte: only an input longer than the budget
  // can hold more nodes, and it is counted before it costs any memory.
  if (in.left() > budget && countNodes(in, budget) > budget) return false;
  std::size_t nodes = 1;
  std::uint32_t children;
  if (!getNode(in, out.root, out, bytesKind, children)) return false;
  FrameStack stack;
  if (children) stack.push_back({out.root, children});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.left == 0) {
      stack.pop_back();
      continue;
    }
    --top.left;
    // The child sits one level below every node on the stack.
    if (stack.size() >= static_cast<std::size_t>(kMaxDepth) || ++nodes > budget) return false;
    Node* c = out.pool.alloc();
    appendChild(top.node, c);
    if (!getNode(in, c, out, bytesKind, children)) return false;
    if (children) stack.push_back({c, children});
  }
  return true;
}

}  // namespace

bool targetsValid(const std::vector<std::string>& targets) {
  for (const std::string& t : targets)
    if (t.empty()) return false;
  if (targets.size() < 2) return true;
  std::vector<const std::string*> sorted;
  sorted.reserve(targets.size());
  for (const std::string& t : targets) sorted.push_back(&t);
  std::sort(sorted.begin(), sorted.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (*sorted[i] == *sorted[i - 1]) return false;
  return true;
}

bool setNodeStamp(Node* n, std::string&& ns, std::string&& type) {
  if (!isValidName(type) || (!ns.empty() && !isValidName(ns))) return false;
  // Names that both resolve are the stamp by ids, as when stamped by name.
  const int nsId = ns.empty() ? 0 : QRLDefaultMap::findNSName(ns);
  const int typeId = QRLDefaultMap::findTypeName(type);
  n->flags |= kHasStamp;
  if ((ns.empty() || nsId > 0) && typeId > 0) {
    n->setStampIds(nsId, typeId);
    return true;
  }
  NodeExtra& x = n->ensureExtra();
  x.stampNs = std::move(ns);
  x.stampType = std::move(type);
  n->flags |= kStampByName;
  return true;
}

bool binarySize(const Node* node, const Header* header, std::size_t& size) {
  SizeSink s;
  if (!node || !putPayload(s, node, header)) return false;
  const std::size_t total = kBinaryHeadSize + s.n + kBinaryTailSize;
  if (total > kMaxBinarySize) return false;
  size = total;
  return true;
}

void binaryWrite(const Node* node, const Header* header, char* out, std::size_t size) {
  unsigned char* base = reinterpret_cast<unsigned char*>(out);
  const std::size_t payload = size - kBinaryHeadSize - kBinaryTailSize;
  WriteSink s{base};
  s.raw(kMagic, 4);
  putLE(s, kContainerVersion, 2);
  putLE(s, header ? kFormHeader : kFormSubtree, 2);
  putLE(s, static_cast<std::uint32_t>(QRL_MESSAGE_VERSION), 4);
  putLE(s, payload, 4);
  putPayload(s, node, header);
  putLE(s, libdeflate_crc32(0, base, kBinaryHeadSize + payload), 4);
}

bool binaryEncode(const Node* node, const Header* header, char** buffer, std::size_t& size) {
  if (!node) return false;
  // Room for a record of some dozens of nodes at once; larger ones grow.
  constexpr std::size_t kFirstRoom = 1024;
  GrowSink s(kFirstRoom);
  if (!s.room(kBinaryHeadSize)) return false;
  s.raw(kMagic, 4);
  putLE(s, kContainerVersion, 2);
  putLE(s, header ? kFormHeader : kFormSubtree, 2);
  putLE(s, static_cast<std::uint32_t>(QRL_MESSAGE_VERSION), 4);
  putLE(s, 0, 4);  // the payload length, once known
  if (!putPayload(s, node, header)) return false;
  const std::size_t payload = s.size() - kBinaryHeadSize;
  if (kBinaryHeadSize + payload + kBinaryTailSize > kMaxBinarySize) return false;
  unsigned char* base = s.data();
  for (int i = 0; i < 4; ++i) base[12 + i] = static_cast<unsigned char>(payload >> (8 * i));
  const std::uint32_t crc = libdeflate_crc32(0, base, kBinaryHeadSize + payload);
  if (!s.room(kBinaryTailSize)) return false;
  putLE(s, crc, 4);
  size = s.size();
  *buffer = s.release();
  return true;
}

bool binaryDecode(const unsigned char* data, std::size_t size, Tree& out) {
  if (!data || size < kBinaryHeadSize + kBinaryTailSize || size > kMaxBinarySize) return false;
  if (std::memcmp(data, kMagic, 4) != 0) return false;
  const std::uint16_t version = le16(data + 4);
  if (version < kOldestContainerVersion || version > kContainerVersion) return false;
  const std::uint16_t form = le16(data + 6);
  if (form != kFormHeader && form != kFormSubtree) return false;
  if (le32(data + 8) != static_cast<std::uint32_t>(QRL_MESSAGE_VERSION)) return false;
  const std::size_t payload = le32(data + 12);
  if (payload != size - kBinaryHeadSize - kBinaryTailSize) return false;
  const std::size_t covered = kBinaryHeadSize + payload;
  if (libdeflate_crc32(0, data, covered) != le32(data + covered)) return false;

  // A first chunk of nodes sized from the input, so that a message takes
  // one: a node takes some 16 bytes of payload (the nodes it does not need
  // cost no work). Long values need no block: they stay in the tree's copy
  // of the input.
  out.pool.expect(payload / 16 + 1);
  In in{data + kBinaryHeadSize, data + covered};
  if (form == kFormHeader && !getHeader(in, out.header)) return false;
  if (!getTree(in, out, version >= 2)) return false;
  return in.p == in.end;
}

}  // namespace detail

namespace {

// The subtree form of node (or the whole-message form with header) in a
// malloc buffer.
int encodeAlloc(const detail::Node* node, const detail::Header* header, char** buffer, int* size) {
  if (!node || !buffer || !size) return -1;
  char* p = nullptr;
  std::size_t n = 0;
  if (!detail::binaryEncode(node, header, &p, n)) return -1;
  *buffer = p;
  *size = static_cast<int>(n);
  return 0;
}

std::unique_ptr<detail::Tree> decode(const char* bytes, int length) {
  if (!bytes || length <= 0) return nullptr;
  std::unique_ptr<detail::Tree> t(new detail::Tree);
  if (!detail::binaryDecode(reinterpret_cast<const unsigned char*>(bytes),
                            static_cast<std::size_t>(length), *t))
    return nullptr;
  return t;
}

}  // namespace

QRLMessage* QRLBinary::copy(bool withHeader) const {
  try {
    std::unique_ptr<detail::Tree> t(new detail::Tree);
    detail::Node* root = detail::copySubtree(tree().root, *t);
    t->pool.release(t->root);
    t->root = root;
    if (withHeader) t->header = tree().header;
    QRLBinary* m = new QRLBinary;
    m->replaceTree(std::move(t));
    return m;
  } catch (const std::exception&) {
    return nullptr;
  }
}

int QRLBinary::serialize(char* buffer, int* size, const QRLMessageIterator* it) const {
  if (!size) return -1;
  const detail::Node* node = tree().root;
  const detail::Header* header = &tree().header;
  if (it) {
    node = detail::ownNode(this, it);
    header = nullptr;
    if (!node) return -1;
  }
  std::size_t need;
  if (!detail::binarySize(node, header, need)) return -1;
  if (!buffer || *size < 0 || static_cast<std::size_t>(*size) < need) {
    *size = static_cast<int>(need);
    return -2;
  }
  detail::binaryWrite(node, header, buffer, need);
  *size = static_cast<int>(need);
  return 0;
}

int QRLBinary::serialize(char** buffer, int* size, const QRLMessageIterator* it,
                         int version) const {
  if (version != QRL_MESSAGE_VERSION) return -1;
  if (!it) return encodeAlloc(tree().root, &tree().header, buffer, size);
  const detail::Node* node = detail::ownNode(this, it);
  if (!node) return -1;
  return encodeAlloc(node, nullptr, buffer, size);
}

int QRLBinary::init(const char* bytes, int size) {
  try {
    std::unique_ptr<detail::Tree> t = decode(bytes, size);
    if (!t) return -1;
    replaceTree(std::move(t));
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

QRLMessage* QRLMsgFactory::createNew(const char* bytes, int length) {
  if (!bytes || length <= 0) return nullptr;
  QRLBinary* m = nullptr;
  try {
    m = new QRLBinary;
    // The new message's own empty tree takes the content: no one sees the
    // message before the decoding is complete.
    if (!detail::binaryDecode(reinterpret_cast<const unsigned char*>(bytes),
                              static_cast<std::size_t>(length), m->tree())) {
      m->destroy();
      return nullptr;
    }
    m->touch();  // as replacing the tree would
    return m;
  } catch (const std::exception&) {
    if (m) m->destroy();
    return nullptr;
  }
}

int QRLBinaryIterator::serializeFromChild(char** buffer, int* length) const {
  if (!msg_) return -1;
  return encodeAlloc(cur_, nullptr, buffer, length);
}

int QRLBinaryIterator::deserializeToChild(const char* data, int length) {
  if (!msg_ || !cur_) return -1;
  try {
    std::unique_ptr<detail::Tree> t = decode(data, length);
    if (!t || !detail::fitsBelow(cur_, detail::heightOf(t->root))) return -1;
    detail::appendChild(cur_, detail::copySubtree(t->root, msg_->tree()));
    msg_->touch();
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace QRL
