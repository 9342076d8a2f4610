#pragma once
// Internal tree model shared by the tree operations and the encoders.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace QRL {
namespace detail {

enum NodeFlags : std::uint32_t {
  kHasStamp = 1u << 0,     // typeNs/typeId (or the stamp names) are set
  kStampByName = 1u << 1,  // the stamp is held as names in extra
  kHasName = 1u << 2,      // a name-only node; its name is in extra
};

// Rarely used parts of a node, kept out of line so nodes stay small.
struct NodeExtra {
  std::string name;       // name of a name-only node
  std::string stampNs;    // name-form stamp
  std::string stampType;
};

struct Node {
  std::int32_t id = 0;      // element id; 0 for the anonymous root or a name-only node
  std::int32_t elemNs = 0;  // element namespace id
  std::int32_t typeNs = 0;  // stamp by ids
  std::int32_t typeId = 0;
  std::uint32_t flags = 0;
  std::string value;
  Node* parent = nullptr;
  Node* firstChild = nullptr;
  Node* lastChild = nullptr;
  Node* prev = nullptr;
  Node* next = nullptr;
  std::unique_ptr<NodeExtra> extra;

  bool hasName() const { return (flags & kHasName) != 0; }
  bool hasStamp() const { return (flags & kHasStamp) != 0; }
  const std::string& name() const;  // "" unless a name-only node
  NodeExtra& ensureExtra() {
    if (!extra) extra.reset(new NodeExtra);
    return *extra;
  }
  // Resets the node's own data (not its links) for reuse. A large value's
  // buffer is given back rather than kept on the free list.
  void clearData() {
    id = elemNs = typeNs = typeId = 0;
    flags = 0;
    if (value.capacity() > kKeepCapacity)
      std::string().swap(value);
    else
      value.clear();
    extra.reset();
  }
  static constexpr std::size_t kKeepCapacity = 256;
};

// Nodes of one message come from chunks; freed nodes go to a free list and
// the whole pool is released at once with the message.
class NodePool {
 public:
  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool() = default;

  // A fresh, unlinked node. Throws std::bad_alloc.
  Node* alloc() {
    if (free_) {
      Node* n = free_;
      free_ = n->next;
      n->next = nullptr;
      return n;
    }
    if (chunks_.empty() || used_ == chunkSize_) {
      // Chunks grow so that small messages stay small and large ones need
      // few allocations: by four, since chunks past the first are large
      // blocks, each a slow trip through the allocator.
      const std::size_t size = chunks_.empty() ? kFirstChunk
                               : chunkSize_ * 4 < kMaxChunk ? chunkSize_ * 4
                                                            : kMaxChunk;
      if (chunks_.size() == chunks_.capacity()) chunks_.reserve(chunks_.size() * 2 + 4);
      chunks_.emplace_back(new Node[size]);
      chunkSize_ = size;
      used_ = 0;
    }
    return &chunks_.back()[used_++];
  }
  // Returns one unlinked node (not its children) to the pool.
  void release(Node* n) {
    n->clearData();
    n->parent = n->firstChild = n->lastChild = n->prev = nullptr;
    n->next = free_;
    free_ = n;
  }

 private:
  static constexpr std::size_t kFirstChunk = 8;
  static constexpr std::size_t kMaxChunk = 512;
  std::vector<std::unique_ptr<Node[]>> chunks_;
  std::size_t chunkSize_ = 0;
  std::size_t used_ = 0;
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
  NodePool pool;
  Node* root = nullptr;
  Header header;

  // An empty anonymous root. Throws std::bad_alloc.
  Tree() : root(pool.alloc()) {}
};

// Links child as the last child of parent.
inline void appendChild(Node* parent, Node* child) {
  child->parent = parent;
  child->next = nullptr;
  child->prev = parent->lastChild;
  if (parent->lastChild)
    parent->lastChild->next = child;
  else
    parent->firstChild = child;
  parent->lastChild = child;
}

// Unlinks node from its parent (its subtree stays attached to it).
inline void unlink(Node* node) {
  Node* p = node->parent;
  if (node->prev)
    node->prev->next = node->next;
  else if (p)
    p->firstChild = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else if (p)
    p->lastChild = node->prev;
  node->parent = node->prev = node->next = nullptr;
}

// Deep copy of src (any tree) as a new unlinked node of dst's pool, without
// recursion. Throws std::bad_alloc (the partial copy stays in dst's pool).
Node* copySubtree(const Node* src, Tree& dst);

// Returns node and its whole subtree to the pool; node must be unlinked.
void releaseSubtree(Node* node, Tree& tree);

// A name that a node or a stamp can carry: [A-Za-z_][A-Za-z0-9_.-]*.
bool isValidName(std::string_view name);
// The element id behind a name: a vocabulary name, or "_<id>" for any
// positive id. 0 when the name stands for no id.
int elementIdOfName(std::string_view name);
// Gives a fresh node the identity that newChild(name) gives: the element id
// of a vocabulary name, else the name itself. False (node unchanged) for a
// name no node can carry: invalid, or "_<digits>" that is no valid id.
// Throws std::bad_alloc.
bool setNodeName(Node& node, std::string_view name);
// Whether node is the one a search by this name finds.
bool nodeHasName(const Node& node, std::string_view name, int idOfName);

}  // namespace detail
}  // namespace QRL
