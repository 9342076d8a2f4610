#pragma once
// Internal tree model shared by the tree operations and the encoders.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "QRLChars.h"

// Under AddressSanitizer the spans that no value holds are poisoned, so an
// overrun of a value is caught even inside the store's chunks.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QRL_NODE_ASAN 1
#endif
#endif
#if !defined(QRL_NODE_ASAN) && defined(__SANITIZE_ADDRESS__)
#define QRL_NODE_ASAN 1
#endif
#ifdef QRL_NODE_ASAN
#include <sanitizer/asan_interface.h>
#define QRL_NODE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QRL_NODE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QRL_NODE_POISON(p, n) ((void)(p), (void)(n))
#define QRL_NODE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace QRL {
namespace detail {

// Deepest nesting of nodes (the root is level 1) that a message may have:
// the forms carry no more, so the tree operations refuse to build deeper
// and the encoders refuse to write deeper, never writing what cannot be read.
constexpr int kMaxDepth = 1024;

enum NodeFlags : std::uint32_t {
  kHasStamp = 1u << 0,     // typeNs/typeId (or the stamp names) are set
  kStampByName = 1u << 1,  // the stamp is held as names in extra
  kHasName = 1u << 2,      // a name-only node; its name is in extra
  // The value holds bytes (putValueBase64): its text, wherever one is
  // read or written, is their Base64. Never set on an empty value.
  kBinaryValue = 1u << 3,
  // The node has a NodeExtra, which then holds the stamp ids too.
  kHasExtra = 1u << 4,
};

// Rarely used parts of a node, kept out of line so nodes stay small.
struct NodeExtra {
  std::int32_t typeNs = 0;  // the node's stamp by ids, moved here from the node
  std::int32_t typeId = 0;
  std::string name;     // name of a name-only node
  std::string stampNs;  // name-form stamp
  std::string stampType;
};

// Byte storage of one message's long values: spans of power-of-two sizes
// carved from a few growing chunks, so values cost no allocation of their
// own. A freed span goes to the free list of its size and is reused, so a
// message rewritten many times stays as large as its largest content; the
// whole store is released at once with the message.
class ByteStore {
 public:
  ByteStore() = default;
  ByteStore(const ByteStore&) = delete;
  ByteStore& operator=(const ByteStore&) = delete;
  ~ByteStore() {
    while (chunks_) {
      char* c = chunks_;
      QRL_NODE_UNPOISON(c, kChunkHead);
      std::memcpy(&chunks_, c, sizeof(char*));
      delete[] c;
    }
  }

  // Before the first alloc: a first chunk large enough for about n bytes
  // of values (a decoder knows its input), so that one block holds them.
  void expect(std::size_t n) {
    if (chunkSize_ != 0) return;
    std::size_t chunk = kFirstChunk;
    while (chunk < n && chunk < kMaxChunk) chunk *= 2;
    firstChunk_ = chunk;
  }

  // A span of at least n bytes; cap receives its real size. Throws
  // std::bad_alloc.
  char* alloc(std::size_t n, std::size_t& cap) {
    const unsigned k = sizeClass(n);
    const std::size_t size = kMinSpan << k;
    cap = size;
    if (char* p = free_[k]) {
      QRL_NODE_UNPOISON(p, size);
      std::memcpy(&free_[k], p, sizeof(char*));
      return p;
    }
    if (size > kMaxChunk / 4) {  // a large value: a block of its own
      char* p = newChunk(size);
      QRL_NODE_UNPOISON(p, size);
      return p;
    }
    if (left_ < size) {
      // A few blocks under the allocator's small-block limit first (see
      // kSmallChunk), then growing by four.
      std::size_t chunk = chunkSize_ == 0        ? firstChunk_
                          : made_ < kSmallChunks ? kSmallChunk
                                                 : chunkSize_ * 4;
      while (chunk < size) chunk *= 4;
      if (chunk > kMaxChunk) chunk = kMaxChunk;
      char* c = newChunk(chunk);
      // The rest of the old chunk is not lost: it goes to the free lists.
      while (left_ >= kMinSpan) {
        unsigned j = 0;
        while (j + 1 < kClasses && (kMinSpan << (j + 1)) <= left_) ++j;
        const std::size_t span = kMinSpan << j;
        QRL_NODE_UNPOISON(next_, span);
        release(next_, span);
        next_ += span;
        left_ -= span;
      }
      chunkSize_ = chunk;
      ++made_;
      next_ = c;
      left_ = chunk;
    }
    char* p = next_;
    next_ += size;
    left_ -= size;
    QRL_NODE_UNPOISON(p, size);
    return p;
  }
  // Bytes of the blocks the store holds.
  std::size_t heldBytes() const { return held_; }
  // The size of the span that alloc gives for n bytes (a power of two of
  // at least kMinSpan). O(1). Throws std::bad_alloc past the largest span.
  static std::size_t spanFor(std::size_t n) { return kMinSpan << sizeClass(n); }
  // Gives back the tail of a span of cap bytes past its first keep bytes
  // (keep itself a span size, no more than cap), as spans of their own.
  void releaseTail(char* p, std::size_t keep, std::size_t cap) {
    for (std::size_t piece = keep; piece < cap; piece *= 2) release(p + piece, piece);
  }
  // Gives back a span that alloc returned with this cap.
  void release(char* p, std::size_t cap) {
    const unsigned k = sizeClass(cap);
    std::memcpy(p, &free_[k], sizeof(char*));
    free_[k] = p;
    QRL_NODE_POISON(p, cap);
  }

 private:
  static constexpr std::size_t kMinSpan = 32;
  static constexpr std::size_t kFirstChunk = 512;
  static constexpr std::size_t kMaxChunk = 64 * 1024;
  // Blocks up to about 1 KiB come from the C library's per-thread caches;
  // a larger one takes the allocator's slow path (and makes it gather its
  // freed small blocks), which costs a round trip of a small message more
  // than the blocks themselves: the first chunks stay under it.
  static constexpr std::size_t kSmallChunk = 1024 - 64;
  static constexpr unsigned kSmallChunks = 4;  // chunks made before they grow
  // Spans of 32 bytes to 2 GiB, enough for any value (Value::kMaxSize),
  // so that the free lists keep the store (and every message) small.
  static constexpr unsigned kClasses = 27;
  // Each block starts with the link to the block made before it, so the
  // store needs no list of its own; a whole span keeps the spans aligned.
  static constexpr std::size_t kChunkHead = kMinSpan;

  // Throws std::bad_alloc for a span larger than the largest class.
  static unsigned sizeClass(std::size_t n) {
    if (n > (kMinSpan << (kClasses - 1))) throw std::bad_alloc();
    if (n <= kMinSpan) return 0;
    // The bits of n - 1 past those of kMinSpan - 1 (five).
    return static_cast<unsigned>(std::numeric_limits<unsigned long long>::digits -
                                 __builtin_clzll(static_cast<unsigned long long>(n - 1))) -
           5;
  }
  char* newChunk(std::size_t size) {
    if (size > std::numeric_limits<std::size_t>::max() - kChunkHead) throw std::bad_alloc();
    char* c = new char[kChunkHead + size];
    held_ += kChunkHead + size;
    std::memcpy(c, &chunks_, sizeof(char*));
    chunks_ = c;
    QRL_NODE_POISON(c + kChunkHead, size);
    return c + kChunkHead;
  }

  char* chunks_ = nullptr;  // the newest block
  std::size_t held_ = 0;    // bytes of all blocks
  std::size_t firstChunk_ = kFirstChunk;
  std::size_t chunkSize_ = 0;
  unsigned made_ = 0;  // chunks made
  char* next_ = nullptr;
  std::size_t left_ = 0;
  char* free_[kClasses] = {};
};

// A node's value: short values live in the node itself, longer ones in a
// span of the message's ByteStore. The value holds no resource of its own
// (the store frees everything), so every change goes through the store of
// the tree the node belongs to. 12 bytes, aligned as an int, so that it
// packs into the node beside the ids: a long value's span is always the
// one ByteStore::spanFor gives for its length, so only its address is kept.
// A long value of a decoded message may instead point into the tree's copy
// of its input (borrow): no span of its own until it changes.
class Value {
 public:
  static constexpr std::size_t kInline = 8;
  // Longest value: its length is kept in 31 bits (the API's lengths are
  // ints anyway), the last one tells a borrowed value.
  static constexpr std::size_t kMaxSize = (std::size_t(1) << 31) - 1;

  Value() = default;
  // Two values never share a span: copies go through assign().
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;

  std::size_t size() const { return size_ & ~kBorrowed; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return size() <= kInline ? small_ : spanPtr(); }
  std::string_view view() const { return std::string_view(data(), size()); }

  // Sets the value to the n (more than kInline, at most kMaxSize) bytes at
  // p, which must stay as they are while the value holds them: bytes of
  // the tree's copy of a decoded input.
  void borrow(ByteStore& store, const char* p, std::size_t n) {
    drop(store);
    setSpan(const_cast<char*>(p));
    size_ = static_cast<std::uint32_t>(n) | kBorrowed;
  }

  // Sets the value to the n bytes at p, which may lie inside this value.
  // Throws std::bad_alloc, leaving the value as it was.
  void assign(ByteStore& store, const char* p, std::size_t n) {
    if (n <= kInline) {
      char tmp[kInline];
      if (n) std::memcpy(tmp, p, n);
      drop(store);
      if (n) std::memcpy(small_, tmp, n);
      size_ = static_cast<std::uint32_t>(n);
      return;
    }
    if (n > kMaxSize) throw std::bad_alloc();
    if (ownsSpan() && ByteStore::spanFor(size_) == ByteStore::spanFor(n)) {
      std::memmove(spanPtr(), p, n);
      size_ = static_cast<std::uint32_t>(n);
      return;
    }
    std::size_t cap;
    char* q = store.alloc(n, cap);
    std::memcpy(q, p, n);
    drop(store);
    setSpan(q);
    size_ = static_cast<std::uint32_t>(n);
  }
  void assign(ByteStore& store, std::string_view v) { assign(store, v.data(), v.size()); }

  // Room for a value of at most n bytes that the caller writes in place
  // and then sets with commit(). The old content is gone once this returns.
  // Throws std::bad_alloc, leaving the value as it was.
  char* prepare(ByteStore& store, std::size_t n) {
    if (n <= kInline) {
      drop(store);
      size_ = static_cast<std::uint32_t>(n);
      return small_;
    }
    if (n > kMaxSize) throw std::bad_alloc();
    if (!(ownsSpan() && ByteStore::spanFor(size_) == ByteStore::spanFor(n))) {
      std::size_t cap;
      char* q = store.alloc(n, cap);
      drop(store);
      setSpan(q);
    }
    size_ = static_cast<std::uint32_t>(n);
    return spanPtr();
  }
  // Ends a prepare(): the value is the first n bytes written (n no larger
  // than prepared). A short result moves into the node; a shorter long one
  // gives the tail of its span back.
  void commit(ByteStore& store, std::size_t n) {
    if (ownsSpan() && n <= kInline) {
      char tmp[kInline];
      if (n) std::memcpy(tmp, spanPtr(), n);
      drop(store);
      if (n) std::memcpy(small_, tmp, n);
    } else if (ownsSpan()) {
      store.releaseTail(spanPtr(), ByteStore::spanFor(n), ByteStore::spanFor(size_));
    }
    size_ = static_cast<std::uint32_t>(n);
  }
  void clear(ByteStore& store) { drop(store); }

 private:
  // A long value's span address, copied out and in: the value is only
  // aligned as an int.
  char* spanPtr() const {
    char* p;
    std::memcpy(&p, small_, sizeof p);
    return p;
  }
  void setSpan(char* q) { std::memcpy(small_, &q, sizeof q); }
  bool ownsSpan() const { return size_ > kInline && !(size_ & kBorrowed); }
  void drop(ByteStore& store) {
    if (ownsSpan()) store.release(spanPtr(), ByteStore::spanFor(size_));
    size_ = 0;
  }

  static constexpr std::uint32_t kBorrowed = 1u << 31;

  std::uint32_t size_ = 0;
  char small_[kInline];
  static_assert(sizeof(char*) <= kInline, "a span's address fits inline");
};

// A node: 64 bytes. The sibling links are doubly linked with one twist: a
// first child's prev is the last child of its parent, so that appending
// needs no link of its own in the parent. The stamp ids share their place
// with the pointer to the node's rare parts, which hold them once the node
// has any.
struct Node {
  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node() {
    if (flags & kHasExtra) delete extra_;
  }

  Node* parent = nullptr;
  Node* firstChild = nullptr;
  Node* next = nullptr;  // null for the last child
  Node* prev = nullptr;  // the previous sibling; for the first child, the last one

 private:
  struct StampIds {
    std::int32_t ns;
    std::int32_t type;
  };
  union {
    StampIds ids_ = {0, 0};  // without kHasExtra
    NodeExtra* extra_;       // with kHasExtra
  };

 public:
  std::int32_t id = 0;      // element id; 0 for the anonymous root or a name-only node
  std::int32_t elemNs = 0;  // element namespace id
  std::uint32_t flags = 0;
  Value value;

  Node* lastChild() const { return firstChild ? firstChild->prev : nullptr; }
  bool hasName() const { return (flags & kHasName) != 0; }
  bool hasBinaryValue() const { return (flags & kBinaryValue) != 0; }
  bool hasStamp() const { return (flags & kHasStamp) != 0; }
  const std::string& name() const;  // "" unless a name-only node
  // The stamp by ids (0 and 0 without one).
  std::int32_t typeNs() const { return (flags & kHasExtra) ? extra_->typeNs : ids_.ns; }
  std::int32_t typeId() const { return (flags & kHasExtra) ? extra_->typeId : ids_.type; }
  void setStampIds(std::int32_t ns, std::int32_t type) {
    if (flags & kHasExtra) {
      extra_->typeNs = ns;
      extra_->typeId = type;
    } else {
      ids_ = {ns, type};
    }
  }
  // The rare parts; null when the node has none.
  NodeExtra* extra() const { return (flags & kHasExtra) ? extra_ : nullptr; }
  // Throws std::bad_alloc, leaving the node as it was.
  NodeExtra& ensureExtra() {
    if (!(flags & kHasExtra)) {
      NodeExtra* x = new NodeExtra;
      x->typeNs = ids_.ns;
      x->typeId = ids_.type;
      extra_ = x;
      flags |= kHasExtra;
    }
    return *extra_;
  }
  // Resets the node's own data (not its links) for reuse; a long value's
  // span goes back to the store.
  void clearData(ByteStore& store) {
    if (flags & kHasExtra) delete extra_;
    ids_ = {0, 0};
    id = elemNs = 0;
    flags = 0;
    value.clear(store);
  }
};
static_assert(sizeof(void*) != 8 || sizeof(Node) == 64, "a node is 64 bytes on 64-bit targets");

// Nodes of one message come from chunks; freed nodes go to a free list and
// the whole pool is released at once with the message. A chunk's nodes are
// made as they are handed out, so a chunk sized from a decoder's estimate
// costs no work for the nodes it does not need.
class NodePool {
 public:
  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool() {
    std::size_t made = used_;  // the newest chunk's; older chunks are full
    while (chunks_) {
      Chunk* c = chunks_;
      Node* nodes = c->nodes();
      for (std::size_t i = 0; i < made; ++i) nodes[i].~Node();
      chunks_ = c->prev;
      made = c->prevSize;
      ::operator delete(c);
    }
  }

  // Before the first alloc: a first chunk of about n nodes (a decoder
  // knows its input), as far as a small chunk goes.
  void expect(std::size_t n) {
    if (chunkSize_ != 0) return;
    firstChunk_ = n < kFirstChunk ? kFirstChunk : n > kSmallChunk ? kSmallChunk : n;
  }

  // A fresh, unlinked node. Throws std::bad_alloc.
  Node* alloc() {
    if (free_) {
      Node* n = free_;
      free_ = n->next;
      n->next = nullptr;
      return n;
    }
    if (used_ == chunkSize_) {
      // Chunks grow so that small messages stay small and large ones need
      // few allocations: a few small ones first (see kSmallChunk), then by
      // four, since larger chunks are large blocks, each a slow trip
      // through the allocator.
      const std::size_t size = chunkSize_ == 0              ? firstChunk_
                               : made_ < kSmallChunks       ? kSmallChunk
                               : chunkSize_ * 4 < kMaxChunk ? chunkSize_ * 4
                                                            : kMaxChunk;
      const std::size_t bytes = sizeof(Chunk) + size * sizeof(Node);
      Chunk* c = static_cast<Chunk*>(::operator new(bytes));
      held_ += bytes;
      c->prev = chunks_;
      c->prevSize = chunkSize_;
      chunks_ = c;
      chunkSize_ = size;
      ++made_;
      used_ = 0;
    }
    Node* n = new (chunks_->nodes() + used_) Node;
    ++used_;
    return n;
  }
  // The storage of the nodes' long values.
  ByteStore& bytes() { return bytes_; }
  // Bytes of the blocks of nodes and values the pool holds (the nodes'
  // rare extra parts aside).
  std::size_t heldBytes() const { return held_ + bytes_.heldBytes(); }
  // Returns one unlinked node (not its children) to the pool.
  void release(Node* n) {
    n->clearData(bytes_);
    n->parent = n->firstChild = n->prev = nullptr;
    n->next = free_;
    free_ = n;
  }

 private:
  // The head of a chunk, its nodes right behind it: the chunk made before
  // and its size, so the pool needs no list of its own.
  struct alignas(Node) Chunk {
    Chunk* prev;
    std::size_t prevSize;
    Node* nodes() { return reinterpret_cast<Node*>(this + 1); }
  };

  static constexpr std::size_t kFirstChunk = 8;
  static constexpr std::size_t kMaxChunk = 512;
  // Nodes of a chunk that stays a small block of the C library's allocator
  // (see ByteStore::kSmallChunk), and how many such chunks come first.
  static constexpr std::size_t kSmallChunk = (1024 - 64) / sizeof(Node);
  static constexpr unsigned kSmallChunks = 4;
  // Declared first so that it outlives the nodes, whose values point into it.
  ByteStore bytes_;
  Chunk* chunks_ = nullptr;  // the newest chunk
  std::size_t held_ = 0;     // bytes of all chunks
  std::size_t firstChunk_ = kFirstChunk;
  std::size_t chunkSize_ = 0;
  unsigned made_ = 0;     // chunks made
  std::size_t used_ = 0;  // nodes made in the newest chunk
  Node* free_ = nullptr;
};

struct Header {
  bool hasTime = false;
  std::int64_t time = 0;
  bool hasId = false;
  std::string id;
  bool hasOrigin = false;
  std::string origin;
  bool hasSession = false;
  std::string session;
  std::vector<std::string> targets;

  void clear() { *this = Header(); }
};

// A message's content: its nodes, its root and its header.
struct Tree {
  // One copy of the part of a decoded input that holds long values, which
  // point into it until they change; null for other trees.
  std::unique_ptr<char[]> input;
  NodePool pool;
  // The first root lives in the tree itself, so an empty message takes no
  // chunk of nodes. Once another root replaces it, it goes to the pool's
  // free list like any node (it lives as long as the pool).
  Node firstRoot;
  Node* root = nullptr;
  Header header;

  // An empty anonymous root.
  Tree() : root(&firstRoot) {}
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
};

// Links child as the last child of parent.
inline void appendChild(Node* parent, Node* child) {
  child->parent = parent;
  child->next = nullptr;
  Node* first = parent->firstChild;
  if (first) {
    Node* last = first->prev;
    last->next = child;
    child->prev = last;
    first->prev = child;
  } else {
    parent->firstChild = child;
    child->prev = child;
  }
}

// Unlinks node from its parent (its subtree stays attached to it).
inline void unlink(Node* node) {
  if (Node* p = node->parent) {
    Node* first = p->firstChild;
    if (node == first)
      p->firstChild = node->next;
    else
      node->prev->next = node->next;
    if (node->next)
      node->next->prev = node->prev;
    else if (node != first)
      first->prev = node->prev;  // node was the last child
  }
  node->parent = node->prev = node->next = nullptr;
}

// Deep copy of src (any tree) as a new unlinked node of dst's pool, without
// recursion. Throws std::bad_alloc (the partial copy stays in dst's pool).
Node* copySubtree(const Node* src, Tree& dst);

// Returns node and its whole subtree to the pool; node must be unlinked.
void releaseSubtree(Node* node, Tree& tree);

// The element id behind a name: a vocabulary name, or "_<id>" for any
// positive id. 0 when the name stands for no id.
int elementIdOfName(std::string_view name);
// Gives a fresh node the identity that newChild(name) gives: the element id
// of a vocabulary name, else the name itself. False (node unchanged) for a
// name that readName refuses. Throws std::bad_alloc.
bool setNodeName(Node& node, std::string_view name);

// The level of node in its tree (the root is 1), counted up to at most
// kMaxDepth + 1. O(depth), no allocation.
int depthOf(const Node* node);
// The levels of node's subtree (a leaf is 1), counted up to at most
// kMaxDepth + 1. O(size of the subtree), no recursion.
int heightOf(const Node* node);
// Whether a subtree of `height` levels may become a child of parent.
inline bool fitsBelow(const Node* parent, int height) {
  return height > 0 && height <= kMaxDepth && depthOf(parent) + height <= kMaxDepth;
}
// Whether node is the one a search by this name finds.
bool nodeHasName(const Node& node, std::string_view name, int idOfName);

}  // namespace detail
}  // namespace QRL
