#pragma once
// Shared checks of the fuzz targets. A failed check aborts, so libFuzzer
// keeps the input that caused it.

#include <QRLMessage/QRLMsg.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QRLBase64.h"
#include "QRLNode.h"

namespace fuzz {

inline void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// A value as its readers see it: the Base64 of bytes held as bytes.
inline std::string valueText(const QRL::detail::Node& n) {
  if (!n.hasBinaryValue()) return std::string(n.value.view());
  std::string text(QRL::detail::base64Length(n.value.size()), '\0');
  QRL::detail::encodeBase64Into(reinterpret_cast<const unsigned char*>(n.value.data()),
                                n.value.size(), &text[0]);
  return text;
}

// The name of a name-only node, "" for others (read from the node itself).
inline std::string nameOf(const QRL::detail::Node& n) {
  return n.hasName() && n.extra() ? n.extra()->name : std::string();
}

// exactKind: also the value kind (the binary form keeps it; the text form
// carries bytes as their Base64 text, which then reads the same).
inline bool sameNode(const QRL::detail::Node& a, const QRL::detail::Node& b, bool exactKind) {
  // kHasExtra tells where the node keeps its parts, not what it holds.
  const std::uint32_t kind = std::uint32_t(QRL::detail::kHasExtra) |
                             (exactKind ? 0u : std::uint32_t(QRL::detail::kBinaryValue));
  if (a.id != b.id || a.elemNs != b.elemNs || a.typeNs() != b.typeNs() ||
      a.typeId() != b.typeId() || (a.flags & ~kind) != (b.flags & ~kind) || nameOf(a) != nameOf(b))
    return false;
  if (exactKind ? a.value.view() != b.value.view() : valueText(a) != valueText(b)) return false;
  if (a.flags & QRL::detail::kStampByName)
    return a.extra() && b.extra() && a.extra()->stampNs == b.extra()->stampNs &&
           a.extra()->stampType == b.extra()->stampType;
  return true;
}

// Walks both trees side by side over their links (no recursion).
inline bool sameTree(const QRL::detail::Node* a, const QRL::detail::Node* b, bool exactKind) {
  const QRL::detail::Node* x = a;
  const QRL::detail::Node* y = b;
  for (;;) {
    if (!sameNode(*x, *y, exactKind)) return false;
    if (x->firstChild || y->firstChild) {
      if (!x->firstChild || !y->firstChild) return false;
      x = x->firstChild;
      y = y->firstChild;
      continue;
    }
    while (x != a && !x->next) {
      if (y == b || y->next) return false;
      x = x->parent;
      y = y->parent;
    }
    if (x == a) return y == b;
    if (y == b || !y->next) return false;
    x = x->next;
    y = y->next;
  }
}

// The levels of node's subtree (a leaf is 1), walked by the checks
// themselves rather than by the library's walk under test.
inline int height(const QRL::detail::Node* node) {
  int most = 1;
  int level = 1;
  const QRL::detail::Node* n = node;
  for (;;) {
    if (n->firstChild) {
      n = n->firstChild;
      if (++level > most) most = level;
      continue;
    }
    while (n != node && !n->next) {
      n = n->parent;
      --level;
    }
    if (n == node) return most;
    n = n->next;
  }
}

// Whether a subtree of `levels` levels may become a child of parent.
inline bool fitsUnder(const QRL::detail::Node* parent, int levels) {
  int depth = 0;
  for (const QRL::detail::Node* n = parent; n; n = n->parent) ++depth;
  return depth + levels <= QRL::detail::kMaxDepth;
}

// The nodes of a subtree, counted over its links.
inline std::size_t nodesOf(const QRL::detail::Node* top) {
  std::size_t n = 1;
  const QRL::detail::Node* x = top;
  for (;;) {
    if (x->firstChild) {
      x = x->firstChild;
      ++n;
      continue;
    }
    while (x != top && !x->next) x = x->parent;
    if (x == top) return n;
    x = x->next;
    ++n;
  }
}

// A decoder's count of an input over the node budget, made before it
// builds anything, never exceeds what it builds: a budget of exactly the
// nodes of the decoded tree takes the input, one node less refuses it.
// decodes(budget) decodes the input under that budget.
template <class Decodes>
inline void checkBudgetEdge(std::size_t nodes, Decodes decodes) {
  if (nodes < 2) return;  // a budget of 0 is the default one
  fuzz::check(decodes(nodes), "an input of exactly the budget was refused");
  fuzz::check(!decodes(nodes - 1), "an input over the budget was taken");
}

inline bool sameHeader(const QRL::detail::Header& a, const QRL::detail::Header& b) {
  return a.hasTime == b.hasTime && a.time == b.time && a.hasId == b.hasId && a.id == b.id &&
         a.hasOrigin == b.hasOrigin && a.origin == b.origin && a.hasSession == b.hasSession &&
         a.session == b.session && a.targets == b.targets;
}

inline QRL::QRLBinary* binary(QRL::QRLMessage* m) { return dynamic_cast<QRL::QRLBinary*>(m); }

inline std::string wholeBytes(const QRL::QRLMessage* m) {
  char* buf = nullptr;
  int n = 0;
  check(m->serialize(&buf, &n, nullptr, QRL::QRL_MESSAGE_VERSION) == 0, "message does not encode");
  std::string s(buf, static_cast<std::size_t>(n));
  std::free(buf);
  return s;
}

inline std::string text(const QRL::QRLMessage* m, const std::string& indent) {
  char* t = m->toText(nullptr, indent, QRL::QRL_MESSAGE_VERSION);
  check(t != nullptr, "message does not print");
  std::string s(t);
  std::free(t);
  return s;
}

// A message with a header and a little content, to decode into.
inline QRL::QRLMessage* host() {
  QRL::QRLMessage* m = QRL::QRLMsgFactory::createNew();
  check(m != nullptr, "no message");
  m->setTime(7);
  m->addTarget("t");
  QRL::QRLMessageIterator* it = m->newIterator();
  it->newChild(1307);
  it->putValue("host", 1026);
  delete it;
  return m;
}

// The checks of the binary targets: createNew, init and deserializeToChild
// over the same bytes agree (but for the depth limit of a child), and a
// refusal changes nothing.
inline void decodeBinary(const std::uint8_t* data, std::size_t size) {
  if (size > INT_MAX) return;
  const char* bytes = reinterpret_cast<const char*>(data);
  const int length = static_cast<int>(size);

  QRL::QRLMessage* decoded = QRL::QRLMsgFactory::createNew(bytes, length);
  // Whatever decodes encodes again.
  if (decoded) {
    wholeBytes(decoded);
    checkBudgetEdge(nodesOf(binary(decoded)->tree().root), [&](std::size_t budget) {
      QRL::QRLBinary::setDecodeNodeBudget(budget);
      QRL::QRLMessage* m = QRL::QRLMsgFactory::createNew(bytes, length);
      QRL::QRLBinary::setDecodeNodeBudget(0);
      if (m) m->destroy();
      return m != nullptr;
    });
  }

  QRL::QRLMessage* target = host();
  const std::string before = wholeBytes(target);
  const int rc = binary(target)->init(bytes, length);
  check((rc == 0) == (decoded != nullptr), "init and createNew disagree");
  if (rc != 0) check(wholeBytes(target) == before, "failed init changed the message");
  target->destroy();

  QRL::QRLMessage* parent = host();
  const std::string parentBefore = wholeBytes(parent);
  QRL::QRLMessageIterator* it = parent->newIterator();
  it->seek(1307);
  // A subtree that decodes is appended unless the tree would get too deep.
  const bool fits = decoded && fitsUnder(dynamic_cast<QRL::QRLBinaryIterator*>(it)->node(),
                                         height(binary(decoded)->tree().root));
  const int rc2 = it->deserializeToChild(bytes, length);
  check((rc2 == 0) == fits, "deserializeToChild and createNew disagree");
  if (rc2 != 0) {
    check(wholeBytes(parent) == parentBefore, "failed deserializeToChild changed the message");
  } else {
    check(it->curName() == "data", "deserializeToChild moved the iterator");
  }
  delete it;
  parent->destroy();
  if (decoded) decoded->destroy();
}

}  // namespace fuzz
