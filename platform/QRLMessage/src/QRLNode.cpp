// Tree operations shared by the cursors and the encoders. None of them
// recurses: trees built through the API or decoded from outside input may be
// arbitrarily deep.

#include "QRLNode.h"

#include <new>

namespace QRL {
namespace detail {

const std::string& Node::name() const {
  static const std::string empty;
  return hasName() && extra() ? extra()->name : empty;
}

namespace {

// The node's own data without its links; the value goes into dst's store.
void copyData(const Node& src, Node& dst, ByteStore& bytes) {
  dst.id = src.id;
  dst.elemNs = src.elemNs;
  dst.value.assign(bytes, src.value.view());
  if (const NodeExtra* x = src.extra()) dst.ensureExtra() = *x;
  dst.setStampIds(src.typeNs(), src.typeId());
  // Flags last: a node whose copy failed half-way carries no flag that
  // points at missing extra data (kHasExtra, set with the extra, agrees).
  dst.flags = src.flags;
}

// A pool node holding a copy of src's data; nothing leaks when a copy throws.
Node* cloneNode(const Node& src, Tree& dst) {
  Node* n = dst.pool.alloc();
  try {
    copyData(src, *n, dst.pool.bytes());
  } catch (...) {
    dst.pool.release(n);
    throw;
  }
  return n;
}

}  // namespace

Node* copySubtree(const Node* src, Tree& dst) {
  Node* top = cloneNode(*src, dst);
  try {
    // Walk src in document order by its links; d is the copy of s. The copy
    // is complete before anyone links it, so src may lie inside dst's tree,
    // even under the node the copy will be appended to.
    const Node* s = src;
    Node* d = top;
    for (;;) {
      if (s->firstChild) {
        s = s->firstChild;
        Node* c = cloneNode(*s, dst);
        appendChild(d, c);
        d = c;
        continue;
      }
      while (s != src && !s->next) {
        s = s->parent;
        d = d->parent;
      }
      if (s == src) break;
      s = s->next;
      Node* c = cloneNode(*s, dst);
      appendChild(d->parent, c);
      d = c;
    }
  } catch (...) {
    releaseSubtree(top, dst);
    throw;
  }
  return top;
}

void releaseSubtree(Node* node, Tree& tree) {
  Node* n = node;
  for (;;) {
    while (n->firstChild) n = n->firstChild;
    if (n == node) break;
    // n is a leaf and the first child of its parent.
    Node* p = n->parent;
    Node* next = n->next;
    p->firstChild = next;
    if (next) next->prev = n->prev;  // the last child, as for any first child
    tree.pool.release(n);
    n = next ? next : p;
  }
  tree.pool.release(node);
}

NameForm readName(std::string_view name, int& id) {
  id = 0;
  if (name.empty() || !isNameStart(name[0])) return NameForm::kInvalid;
  for (char c : name.substr(1))
    if (!isNameChar(c)) return NameForm::kInvalid;
  if (name.size() < 2 || name[0] != '_' || !isDigit(name[1])) return NameForm::kPlain;
  // The generated shape: all digits, no leading zero, a positive int.
  constexpr std::size_t kMaxDigits = 10;  // INT_MAX has ten
  const std::string_view digits = name.substr(1);
  if (digits[0] == '0' || digits.size() > kMaxDigits) return NameForm::kInvalid;
  long long v = 0;
  for (char c : digits) {
    if (!isDigit(c)) return NameForm::kInvalid;
    v = v * 10 + (c - '0');
  }
  if (v > std::numeric_limits<int>::max()) return NameForm::kInvalid;
  id = static_cast<int>(v);
  return NameForm::kGenerated;
}

bool setNodeName(Node& node, std::string_view name) {
  int generated;
  if (readName(name, generated) == NameForm::kInvalid) return false;
  const int id = elementIdOfName(name);
  if (id > 0) {
    node.id = id;
    return true;
  }
  node.ensureExtra().name.assign(name.data(), name.size());
  node.id = 0;
  node.flags |= kHasName;
  return true;
}

int depthOf(const Node* node) {
  int depth = 0;
  for (; node && depth <= kMaxDepth; node = node->parent) ++depth;
  return depth;
}

int heightOf(const Node* node) {
  if (!node) return 0;
  int height = 1;
  int level = 1;
  const Node* n = node;
  for (;;) {
    if (n->firstChild) {
      n = n->firstChild;
      if (++level > height) height = level;
      if (height > kMaxDepth) return height;
      continue;
    }
    while (n != node && !n->next) {
      n = n->parent;
      --level;
    }
    if (n == node) return height;
    n = n->next;
  }
}

bool nodeHasName(const Node& node, std::string_view name, int idOfName) {
  if (idOfName > 0) return node.id == idOfName;
  return node.hasName() && !name.empty() && std::string_view(node.name()) == name;
}

}  // namespace detail
}  // namespace QRL
