// Tree operations shared by the cursors and the encoders. None of them
// recurses: trees built through the API or decoded from outside input may be
// arbitrarily deep.

#include "QRLNode.h"

#include <new>

namespace QRL {
namespace detail {

const std::string& Node::name() const {
  static const std::string empty;
  return hasName() && extra ? extra->name : empty;
}

namespace {

// The node's own data without its links; the value goes into dst's store.
void copyData(const Node& src, Node& dst, ByteStore& bytes) {
  dst.id = src.id;
  dst.elemNs = src.elemNs;
  dst.typeNs = src.typeNs;
  dst.typeId = src.typeId;
  dst.value.assign(bytes, src.value.view());
  if (src.extra) dst.extra.reset(new NodeExtra(*src.extra));
  // Flags last: a node whose copy failed half-way carries no flag that
  // points at missing extra data.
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
    if (next)
      next->prev = nullptr;
    else
      p->lastChild = nullptr;
    tree.pool.release(n);
    n = next ? next : p;
  }
  tree.pool.release(node);
}

bool isValidName(std::string_view name) {
  if (name.empty()) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!alpha(name[0])) return false;
  for (char c : name.substr(1))
    if (!alpha(c) && !digit(c) && c != '.' && c != '-') return false;
  return true;
}

bool setNodeName(Node& node, std::string_view name) {
  if (!isValidName(name)) return false;
  const int id = elementIdOfName(name);
  if (id > 0) {
    node.id = id;
    return true;
  }
  // "_<digit>..." is the generated form of ids; one that names no valid id
  // cannot be a node's own name either, or the two forms would mix.
  if (name.size() > 1 && name[0] == '_' && name[1] >= '0' && name[1] <= '9') return false;
  node.ensureExtra().name.assign(name.data(), name.size());
  node.id = 0;
  node.flags |= kHasName;
  return true;
}

bool nodeHasName(const Node& node, std::string_view name, int idOfName) {
  if (idOfName > 0) return node.id == idOfName;
  return node.hasName() && !name.empty() && std::string_view(node.name()) == name;
}

}  // namespace detail
}  // namespace QRL
