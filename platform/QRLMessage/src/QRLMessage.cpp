// Messages: the tree owner, its header and the factory.

#include <QRLMessage/QRLMsg.h>

#include <algorithm>
#include <exception>
#include <new>

#include "QRLCodec.h"
#include "QRLNode.h"

namespace QRL {

QRLMessage::~QRLMessage() = default;

// The tree supplies its own anonymous root, so tree_ is non-null from construction and the header
// accessors dereference it unchecked.
QRLBinary::QRLBinary() : tree_(new detail::Tree) {}

QRLBinary::~QRLBinary() = default;

int QRLBinary::create(const char* rootName) {
  try {
    // The replacement is built aside, so a refused name or a failed allocation returns -1 with the
    // current content untouched. For example "_0" is refused for its leading zero, while "_12"
    // gives the root element id 12.
    std::unique_ptr<detail::Tree> fresh(new detail::Tree);
    // An empty name is no name: the root stays anonymous.
    if (rootName && *rootName && !detail::setNodeName(*fresh->root, rootName)) return -1;
    tree_ = std::move(fresh);
    touch();
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

// Valid only for a message made with new, as createNew does; nothing may touch the object
// afterwards.
void QRLBinary::destroy() { delete this; }

QRLMessageIterator* QRLBinary::newIterator() { return new (std::nothrow) QRLBinaryIterator(this); }

// Takes ownership of t and frees the old tree with its nodes and header, so node pointers into the
// old tree dangle afterwards. A null t changes nothing.
void QRLBinary::replaceTree(std::unique_ptr<detail::Tree> t) {
  if (!t) return;
  tree_ = std::move(t);
  touch();
}

namespace {
// Per thread, so that a test's budget never reaches another thread.
thread_local std::size_t decodeBudget = detail::kMaxDecodeNodes;
}  // namespace

std::size_t detail::decodeNodeBudget() { return decodeBudget; }

void QRLBinary::setDecodeNodeBudget(std::size_t nodes) {
  // Zero or anything above the maximum selects the maximum, so a caller can lower the limit but
  // not raise it.
  decodeBudget = nodes == 0 || nodes > detail::kMaxDecodeNodes ? detail::kMaxDecodeNodes : nodes;
}

QRLMsgFactory* QRLBinary::getFactory() const { return QRLMsgFactory::getFactory(); }

int QRLBinary::getTime(std::int64_t& t) const {
  const detail::Header& h = tree_->header;
  // The flag, not the value, tells whether a time is set: 0 is a valid time. On -1 the caller's t
  // is left as it was.
  if (!h.hasTime) return -1;
  t = h.time;
  return 0;
}

int QRLBinary::getID(std::string& id) const {
  const detail::Header& h = tree_->header;
  if (!h.hasId) return -1;
  try {
    id = h.id;
  } catch (const std::exception&) {
    return -1;
  }
  return 0;
}

int QRLBinary::setID(const std::string& id, bool onlyIfUnset) {
  detail::Header& h = tree_->header;
  // Keeping an existing id also returns 0, so the result does not tell whether id was stored.
  if (onlyIfUnset && h.hasId) return 0;
  try {
    h.id = id;
  } catch (const std::exception&) {
    return -1;
  }
  // Set only after the copy succeeded, so a failed allocation cannot mark a missing id as present.
  // An empty id still counts as set.
  h.hasId = true;
  return 0;
}

int QRLBinary::getOrigin(std::string& origin) const {
  const detail::Header& h = tree_->header;
  if (!h.hasOrigin) return -1;
  try {
    origin = h.origin;
  } catch (const std::exception&) {
    return -1;
  }
  return 0;
}

int QRLBinary::getSession(std::string& session) const {
  const detail::Header& h = tree_->header;
  if (!h.hasSession) return -1;
  try {
    session = h.session;
  } catch (const std::exception&) {
    return -1;
  }
  return 0;
}

int QRLBinary::addTarget(const std::string& name) {
  // The text writer fails the whole message on an empty target, so none is let in here.
  if (name.empty()) return -1;
  std::vector<std::string>& targets = tree_->header.targets;
  // A duplicate succeeds without a second entry: adding "a", "b", "a" leaves "a", "b" in that
  // order.
  if (std::find(targets.begin(), targets.end(), name) != targets.end()) return 0;
  try {
    targets.push_back(name);
  } catch (const std::exception&) {
    return -1;
  }
  return 0;
}

int QRLBinary::setTime(std::int64_t t) {
  tree_->header.time = t;
  tree_->header.hasTime = true;
  return 0;
}

int QRLBinary::clearTime() {
  tree_->header.time = 0;
  tree_->header.hasTime = false;
  return 0;
}

int QRLBinary::setOrigin(const std::string& origin) {
  try {
    tree_->header.origin = origin;
  } catch (const std::exception&) {
    return -1;
  }
  tree_->header.hasOrigin = true;
  return 0;
}

int QRLBinary::setSession(const std::string& session) {
  try {
    tree_->header.session = session;
  } catch (const std::exception&) {
    return -1;
  }
  tree_->header.hasSession = true;
  return 0;
}

std::vector<std::string> QRLBinary::getTargets() const {
  try {
    // Returns a copy, so changing it does not affect the message. If the copy fails, the empty
    // result looks the same as having no targets.
    return tree_->header.targets;
  } catch (const std::exception&) {
    return std::vector<std::string>();
  }
}

QRLMessage* QRLMsgFactory::createNew() {
  try {
    return new QRLBinary;
  } catch (const std::exception&) {
    return nullptr;
  }
}

QRLMsgFactory* QRLMsgFactory::getFactory() {
  // Built on the first call and shared by all callers, who must not delete it.
  static QRLMsgFactory factory;
  return &factory;
}

}  // namespace QRL
