// The cursor: navigation, building, stamping, subtree copies and values.
//
// Navigation and reads only follow links and read nodes: they write nothing
// shared, so several threads may walk one message with their own cursors
// (the rule callers see is in QRLMsg.h). Every read parses into a temporary
// and assigns the output only on success. Binary values (putValueBase64)
// are kept as bytes and read as text through their Base64.

#include <QRLMessage/QRLMsg.h>

#include <charconv>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <system_error>

#include "QRLBase64.h"
#include "QRLNode.h"
#include "QRLValueText.h"

namespace QRL {

using detail::decodeBase64;
using detail::decodeBase64Into;
using detail::formatDouble;
using detail::formatTime;
using detail::formatTimeZone;
using detail::Node;
using detail::parseBool;
using detail::parseDouble;
using detail::parseInt;
using detail::parseInt64;
using detail::parseTime;
using detail::parseTimeZone;

QRLMessageIterator::~QRLMessageIterator() = default;

// Fallback that works for any cursor, because it reads through the virtual getValueBase64 into a
// temporary string. buffer and length are written only on success, no terminating NUL is added,
// and a null buffer is refused even for capacity 0.
int QRLMessageIterator::getValueBase64To(char* buffer, int capacity, int& length, int id) const {
  if (!buffer || capacity < 0) return -1;
  try {
    std::string bytes;
    if (getValueBase64(bytes, id) != 0 || bytes.size() > static_cast<std::size_t>(capacity))
      return -1;
    bytes.copy(buffer, bytes.size());
    // The cast cannot overflow: the size was just found to be at most capacity, which is an int.
    length = static_cast<int>(bytes.size());
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

// Default for cursors that have no stamp ids to give; both outputs stay as they were and the
// caller has to work from the type name.
int QRLMessageIterator::curStampIds(int&, int&) const { return -1; }

// The text counterpart of getValueBase64To above, under the same contract: all or nothing, with
// the length reported and no NUL appended.
int QRLMessageIterator::getValueTo(char* buffer, int capacity, int& length, int id) const {
  if (!buffer || capacity < 0) return -1;
  try {
    std::string text;
    if (getValue(text, id) != 0 || text.size() > static_cast<std::size_t>(capacity)) return -1;
    text.copy(buffer, text.size());
    length = static_cast<int>(text.size());
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

namespace {

// --- searching -------------------------------------------------------------

const Node* findById(const Node* n, int id) {
  for (; n; n = n->next)
    if (n->id == id) return n;
  return nullptr;
}

// The name is resolved to an element id once, before the walk, so siblings are not each looked up
// in the vocabulary. "data" and "_1307" both resolve to 1307; a name outside the vocabulary gives
// 0 and is left to the text comparison in nodeHasName.
const Node* findByName(const Node* n, std::string_view name) {
  // This is what makes an empty path component, or a null name turned into an empty view, match
  // nothing.
  if (name.empty()) return nullptr;
  const int id = detail::elementIdOfName(name);
  for (; n; n = n->next)
    if (detail::nodeHasName(*n, name, id)) return n;
  return nullptr;
}

// The node a "/"-separated path leads to from cur, or null. A leading "/"
// starts at root and "/" alone is root; an empty component matches nothing.
const Node* followPath(const Node* cur, const Node* root, std::string_view path) {
  // Each component takes the first child that matches, with no backtracking: if the first "a" has
  // no child "b", then "a/b" fails even when a second "a" has one.
  if (!cur || path.empty()) return nullptr;
  const Node* n = cur;
  if (path[0] == '/') {
    // The root's own name is not part of an absolute path. For "/data/version" the slash is
    // dropped, "data" is looked up among the root's children, then "version" among the children of
    // that node.
    n = root;
    path.remove_prefix(1);
    if (path.empty()) return n;
  }
  for (;;) {
    const std::size_t slash = path.find('/');
    // When no slash is left, slash is npos and substr yields the whole remainder, so the last
    // component needs no separate case. A trailing slash, as in "a/", leaves an empty component
    // and the lookup fails.
    n = findByName(n->firstChild, path.substr(0, slash));
    if (!n || slash == std::string_view::npos) return n;
    path.remove_prefix(slash + 1);
  }
}

// A string_view must not be built from a null pointer, so null becomes the empty view, which
// findByName and followPath both reject.
std::string_view viewOf(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// The node a value operation works on: id 0 is the current node, a positive
// id its first child with that id.
const Node* valueNode(const Node* cur, int id) {
  if (!cur || id < 0) return nullptr;
  return id == 0 ? cur : findById(cur->firstChild, id);
}

// The value's text: the Base64 of a binary value, made in text, else the
// value itself. Throws std::bad_alloc.
std::string_view textOf(const Node* n, std::string& text) {
  // The view returned points either into the node or into text, so it is valid only while both
  // live unchanged. Callers declare text in the scope in which they use the view.
  if (!n->hasBinaryValue()) return n->value.view();
  text.resize(detail::base64Length(n->value.size()));
  detail::encodeBase64Into(reinterpret_cast<const unsigned char*>(n->value.data()), n->value.size(),
                           &text[0]);
  return text;
}

// --- writing ---------------------------------------------------------------

// Id 0 replaces cur's value; a positive id appends a child holding it, in
// the saved namespace ns. binary marks the bytes of putValueBase64, which
// are kept as they are and read as their Base64 text.
int storeValue(Node* cur, QRLBinary* msg, int ns, std::string_view v, int id, bool binary = false) {
  if (!cur || !msg || id < 0) return -1;
  // An empty value is never marked binary here, since it has no bytes to encode; it is stored as a
  // plain empty text.
  const std::uint32_t kind = binary && !v.empty() ? detail::kBinaryValue : 0u;
  try {
    detail::Tree& tree = msg->tree();
    if (id == 0) {
      // The value is assigned before the flags change, so a failed allocation cannot leave the old
      // value under the new kind.
      cur->value.assign(tree.pool.bytes(), v);
      // The old mark is cleared first: writing text over a binary value must drop the mark, or
      // reads would encode that text as Base64.
      cur->flags = (cur->flags & ~std::uint32_t(detail::kBinaryValue)) | kind;
      msg->touch();
      return 0;
    }
    // The new child adds one level below cur, and that level must stay within the depth the tree
    // allows.
    if (!detail::fitsBelow(cur, 1)) return -1;
    Node* child = tree.pool.alloc();
    try {
      child->value.assign(tree.pool.bytes(), v);
    } catch (...) {
      // The child is not linked yet, so nothing else would give it back to the pool if storing its
      // value throws.
      tree.pool.release(child);
      throw;
    }
    child->id = id;
    child->elemNs = ns;
    child->flags |= kind;
    // Linked last, when the child is complete and nothing that can throw remains; a failed call
    // leaves cur's children as they were.
    detail::appendChild(cur, child);
    msg->touch();
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

// Runs a read of the value of node into a temporary through parse; the
// output is assigned only on success.
template <class T, class Parse>
int readValue(const Node* node, T& out, Parse parse) {
  // A null node is how valueNode and followPath report a bad id or a missing child, so callers
  // pass their result on unchecked.
  if (!node) return -1;
  T v{};
  try {
    std::string text;
    if (!parse(textOf(node, text), v)) return -1;
  } catch (const std::exception&) {
    return -1;
  }
  out = v;
  return 0;
}

}  // namespace

// --- construction ----------------------------------------------------------

QRLBinaryIterator::QRLBinaryIterator(QRLMessage* msg)
    : msg_(dynamic_cast<QRLBinary*>(msg)), cur_(msg_ ? msg_->tree().root : nullptr) {}

// The copy shares the message and the current node but has its own namespace stack, so the two
// cursors move and save namespaces independently. The pointers keep their rule: cur_ is set only
// when msg_ is, which is why methods that have checked cur_ use msg_ without a test.
QRLBinaryIterator::QRLBinaryIterator(const QRLBinaryIterator& other)
    : QRLMessageIterator(other), msg_(other.msg_), cur_(other.cur_), nsStack_(other.nsStack_) {}

QRLBinaryIterator& QRLBinaryIterator::operator=(const QRLBinaryIterator& other) {
  if (this != &other) {
    // The stack goes first because copying it can throw; the two pointer assignments cannot. On
    // failure this cursor still stands where it stood, in its old message.
    nsStack_ = other.nsStack_;
    msg_ = other.msg_;
    cur_ = other.cur_;
  }
  return *this;
}

// A cursor does not own its message: destroying it leaves the message and its nodes in place.
QRLBinaryIterator::~QRLBinaryIterator() = default;

QRLMessage* QRLBinaryIterator::getMessage() const { return msg_; }

// Without copy, the result is a second cursor on the same message and node. With copy, it stands
// at the root of a new message, which the caller reaches through getMessage and which outlives the
// cursor. Null is returned when there is no current node or memory runs out.
QRLBinaryIterator* QRLBinaryIterator::newIterator(bool copy) const {
  if (!cur_) return nullptr;
  if (!copy) {
    try {
      return new QRLBinaryIterator(*this);
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  // An independent message whose root is a copy of the current node.
  QRLBinary* fresh = nullptr;
  try {
    fresh = new QRLBinary;
    detail::Tree& tree = fresh->tree();
    // Copied before the old root is released, so if the copy throws, fresh still has its root when
    // it is destroyed below.
    Node* top = detail::copySubtree(cur_, tree);
    tree.pool.release(tree.root);
    tree.root = top;
    tree.header = msg_->tree().header;
    // Made only after the new root is in place, because the constructor takes the message's root
    // as the current node.
    QRLBinaryIterator* it = new QRLBinaryIterator(fresh);
    try {
      it->nsStack_ = nsStack_;
    } catch (...) {
      delete it;
      throw;
    }
    return it;
  } catch (const std::exception&) {
    // Covers a failure at any step after the message was created; the cursor, if there was one,
    // has already been deleted.
    if (fresh) fresh->destroy();
    return nullptr;
  }
}

// --- navigation ------------------------------------------------------------

int QRLBinaryIterator::seekRoot() const {
  // Tests msg_ and not cur_, since this move does not depend on the current position.
  if (!msg_) return -1;
  cur_ = msg_->tree().root;
  return 0;
}

int QRLBinaryIterator::seekUp() const {
  if (!cur_ || !cur_->parent) return -1;
  cur_ = cur_->parent;
  return 0;
}

// Looks among the direct children only and finds the first with this id. Ids are positive, so 0
// and negative values are refused.
int QRLBinaryIterator::seek(int id) const {
  if (!cur_ || id <= 0) return -1;
  return moveTo(findById(cur_->firstChild, id));
}

int QRLBinaryIterator::seek(const char* nameOrPath) const {
  return moveTo(followPath(cur_, msg_ ? msg_->tree().root : nullptr, viewOf(nameOrPath)));
}

int QRLBinaryIterator::seek(const std::string& nameOrPath) const {
  return moveTo(followPath(cur_, msg_ ? msg_->tree().root : nullptr, nameOrPath));
}

// Answers whether seek with the same argument would find a node, without moving the cursor.
int QRLBinaryIterator::seekPresence(int id) const {
  if (!cur_ || id <= 0) return -1;
  return findById(cur_->firstChild, id) ? 0 : -1;
}

int QRLBinaryIterator::seekPresence(const char* name) const {
  return followPath(cur_, msg_ ? msg_->tree().root : nullptr, viewOf(name)) ? 0 : -1;
}

// On failure the cursor stays where it is, so a walk can end on -1 and still climb with seekUp
// from the last node reached.
int QRLBinaryIterator::firstChild() const {
  if (!cur_ || !cur_->firstChild) return -1;
  cur_ = cur_->firstChild;
  return 0;
}

// Finds the first child that has this id, which need not be the first child of all.
int QRLBinaryIterator::firstChild(int id) const { return QRLBinaryIterator::seek(id); }

// The name is a single component here, unlike in seek: "a/b" is not followed as a path.
int QRLBinaryIterator::firstChild(const char* name) const {
  if (!cur_) return -1;
  return moveTo(findByName(cur_->firstChild, viewOf(name)));
}

int QRLBinaryIterator::nextSibling() const {
  if (!cur_ || !cur_->next) return -1;
  cur_ = cur_->next;
  return 0;
}

// The search starts after the current node, so firstChild(id) followed by repeated nextSibling(id)
// visits each child with that id once, in order.
int QRLBinaryIterator::nextSibling(int id) const {
  if (!cur_ || id <= 0) return -1;
  return moveTo(findById(cur_->next, id));
}

int QRLBinaryIterator::nextSibling(const char* name) const {
  if (!cur_) return -1;
  return moveTo(findByName(cur_->next, viewOf(name)));
}

// A name kept as text on the node comes first; otherwise the vocabulary names the id, so 1307
// gives "data" and an id it does not list, such as 5, gives "_5".
std::string QRLBinaryIterator::curName() const {
  if (!cur_) return std::string();
  if (cur_->hasName()) return cur_->name();
  return QRLDefaultMap::findElemID(cur_->id);
}

// Both kinds of stamp yield the same key form: the ids 270 and 153 give "dir:User", and without a
// namespace the key is just "User".
std::string QRLBinaryIterator::curType() const {
  if (!cur_ || !cur_->hasStamp()) return std::string();
  if ((cur_->flags & detail::kStampByName) && cur_->extra())
    return QRLDefaultMap::typeKey(cur_->extra()->stampNs, cur_->extra()->stampType);
  return QRLDefaultMap::typeKey(cur_->typeNs(), cur_->typeId());
}

// Succeeds only for a stamp held as ids. A stamp kept by name gives -1, and its key has to be
// taken from curType.
int QRLBinaryIterator::curStampIds(int& nsId, int& typeId) const {
  if (!cur_ || !cur_->hasStamp() || (cur_->flags & detail::kStampByName)) return -1;
  nsId = cur_->typeNs();
  typeId = cur_->typeId();
  return 0;
}

int QRLBinaryIterator::getOrigin(std::string& origin) const {
  return msg_ ? msg_->getOrigin(origin) : -1;
}

// --- building --------------------------------------------------------------

int QRLBinaryIterator::newChild(int id) {
  if (!cur_ || id <= 0 || !detail::fitsBelow(cur_, 1)) return -1;
  try {
    Node* child = msg_->tree().pool.alloc();
    child->id = id;
    child->elemNs = savedNamespace();
    detail::appendChild(cur_, child);
    cur_ = child;
    msg_->touch();
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

int QRLBinaryIterator::newChild(const char* name) {
  if (!cur_ || !name || !detail::fitsBelow(cur_, 1)) return -1;
  detail::Tree& tree = msg_->tree();
  try {
    Node* child = tree.pool.alloc();
    bool named = false;
    try {
      // Naming can fail in two ways, by refusing the name or by throwing. Either way the child is
      // still unlinked and goes back to the pool, and the cursor has not moved.
      named = detail::setNodeName(*child, name);
    } catch (...) {
      tree.pool.release(child);
      throw;
    }
    if (!named) {
      tree.pool.release(child);
      return -1;
    }
    child->elemNs = savedNamespace();
    detail::appendChild(cur_, child);
    cur_ = child;
    msg_->touch();
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

int QRLBinaryIterator::putChild(int id) {
  // Qualified: a derived cursor's override must not see a call it did not
  // make.
  Node* here = cur_;
  // newChild leaves the cursor on the child it adds, so the position saved above is restored
  // afterwards and further children become siblings.
  if (QRLBinaryIterator::newChild(id) != 0) return -1;
  cur_ = here;
  return 0;
}

// Removes the current node with everything below it and leaves the cursor on the parent. The root
// has no parent and cannot be removed this way.
int QRLBinaryIterator::deleteFromChild() {
  if (!cur_ || !cur_->parent) return -1;
  // Saved first, because the node must not be read once its subtree has been released.
  Node* parent = cur_->parent;
  detail::unlink(cur_);
  detail::releaseSubtree(cur_, msg_->tree());
  cur_ = parent;
  msg_->touch();
  return 0;
}

int QRLBinaryIterator::copyToChild(const QRLMessageIterator& source) {
  // The source may belong to another message, but it must be a cursor of this class. The depth
  // check uses the height of the whole source subtree, since all its levels end up below the
  // current node.
  const QRLBinaryIterator* src = dynamic_cast<const QRLBinaryIterator*>(&source);
  if (!cur_ || !src || !src->cur_ || !detail::fitsBelow(cur_, detail::heightOf(src->cur_)))
    return -1;
  try {
    // Copied whole before it is linked: the source may be this node or one
    // of its ancestors.
    Node* copy = detail::copySubtree(src->cur_, msg_->tree());
    detail::appendChild(cur_, copy);
    msg_->touch();
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

int QRLBinaryIterator::copyToChild(const QRLMessageIterator* source) {
  return source ? QRLBinaryIterator::copyToChild(*source) : -1;
}

// --- namespaces and stamps -------------------------------------------------

int QRLBinaryIterator::setNamespace(int nsId) {
  if (!cur_ || nsId < 0) return -1;
  cur_->elemNs = nsId;
  msg_->touch();
  return 0;
}

int QRLBinaryIterator::setNamespaceChild(int nsId) {
  if (!cur_ || !cur_->firstChild || nsId < 0) return -1;
  // Children are appended at the end, so right after putChild, copyToChild or a putValue with a
  // positive id this addresses the child just added.
  cur_->lastChild()->elemNs = nsId;
  msg_->touch();
  return 0;
}

// A positive id opens a level on this cursor's stack and 0 closes the latest one; closing with
// nothing open is accepted. Only the cursor changes, not the tree, so the message is not touched.
// Nodes that already exist keep their namespace.
int QRLBinaryIterator::saveNamespace(int nsId) {
  if (nsId < 0) return -1;
  if (nsId == 0) {
    if (!nsStack_.empty()) nsStack_.pop_back();
    return 0;
  }
  try {
    nsStack_.push_back(nsId);
  } catch (const std::exception&) {
    return -1;
  }
  return 0;
}

int QRLBinaryIterator::saveNamespace(const std::string& nsName) {
  try {
    // An unknown name saves "no namespace" so that the matching
    // saveNamespace(0) still ends exactly this level.
    nsStack_.push_back(QRLDefaultMap::findNSName(nsName));
  } catch (const std::exception&) {
    return -1;
  }
  return 0;
}

int QRLBinaryIterator::setComplexType(int nsId, int typeId) {
  // Type id 0 is no type: neither form could name it.
  if (!cur_ || nsId < 0 || typeId <= 0) return -1;
  // The first stamp wins: a derived record stamps its own type before its
  // base part's writer stamps the same node.
  if (cur_->hasStamp()) return 0;
  cur_->setStampIds(nsId, typeId);
  cur_->flags |= detail::kHasStamp;
  msg_->touch();
  return 0;
}

// Stamps by ids when the vocabulary knows both names: "dir" with "User" becomes 270 and 153. If
// either is unknown, as in "dir" with "Custom", both are kept as text, so a stamp is never half
// ids and half names.
int QRLBinaryIterator::setComplexType(const std::string& nsName, const std::string& typeName) {
  if (!cur_ || !detail::isValidName(typeName) || (!nsName.empty() && !detail::isValidName(nsName)))
    return -1;
  // Names are validated before this test, so an invalid name is refused even on a node that
  // already has a stamp.
  if (cur_->hasStamp()) return 0;
  const int nsId = nsName.empty() ? 0 : QRLDefaultMap::findNSName(nsName);
  const int typeId = QRLDefaultMap::findTypeName(typeName);
  if (typeId > 0 && (nsName.empty() || nsId > 0))
    return QRLBinaryIterator::setComplexType(nsId, typeId);
  // Names outside the vocabulary are kept as text.
  try {
    // Everything that can throw, the two copies and ensureExtra, comes before the swaps, which
    // cannot. The stamp flags are set only after that, so a failure leaves the node unstamped.
    std::string ns = nsName, type = typeName;
    detail::NodeExtra& extra = cur_->ensureExtra();
    extra.stampNs.swap(ns);
    extra.stampType.swap(type);
  } catch (const std::exception&) {
    return -1;
  }
  cur_->setStampIds(0, 0);
  // kStampByName tells curType to read the names, and curStampIds to refuse, since the ids are now
  // zero.
  cur_->flags |= detail::kHasStamp | detail::kStampByName;
  msg_->touch();
  return 0;
}

// --- values ----------------------------------------------------------------

int QRLBinaryIterator::getValue(std::string& s, int id) const {
  const Node* n = valueNode(cur_, id);
  if (!n) return -1;
  try {
    if (n->hasBinaryValue()) {
      // resize leaves s as it was when it throws.
      s.resize(detail::base64Length(n->value.size()));
      detail::encodeBase64Into(reinterpret_cast<const unsigned char*>(n->value.data()),
                               n->value.size(), &s[0]);
    } else {
      s.assign(n->value.data(), n->value.size());
    }
  } catch (const std::exception&) {
    return -1;
  }
  return 0;
}

// Overrides the base version to write straight into the caller's buffer without a temporary
// string. The exact size is known beforehand, so a value that does not fit is refused before a
// byte is written. Binary values need room for their Base64: 300 bytes take 400 characters.
int QRLBinaryIterator::getValueTo(char* buffer, int capacity, int& length, int id) const {
  if (!buffer || capacity < 0) return -1;
  const Node* n = valueNode(cur_, id);
  if (!n) return -1;
  const std::size_t size =
      n->hasBinaryValue() ? detail::base64Length(n->value.size()) : n->value.size();
  if (size > static_cast<std::size_t>(capacity)) return -1;
  if (n->hasBinaryValue()) {
    detail::encodeBase64Into(reinterpret_cast<const unsigned char*>(n->value.data()),
                             n->value.size(), buffer);
  } else if (size != 0) {
    std::memcpy(buffer, n->value.data(), size);
  }
  length = static_cast<int>(size);
  return 0;
}

int QRLBinaryIterator::putValue(const std::string& s, int id) {
  return storeValue(cur_, msg_, savedNamespace(), s, id);
}

// The length is explicit, so the value may contain NUL bytes. A null p is accepted only with
// length 0 and stores an empty value.
int QRLBinaryIterator::putValue(const char* p, int length, int id) {
  if (length < 0 || (!p && length > 0)) return -1;
  return storeValue(cur_, msg_, savedNamespace(),
                    std::string_view(p ? p : "", static_cast<std::size_t>(length)), id);
}

// The text ends at its first NUL, and null is an error here, not an empty value.
int QRLBinaryIterator::putValue(const char* text, int id) {
  if (!text) return -1;
  return storeValue(cur_, msg_, savedNamespace(), text, id);
}

int QRLBinaryIterator::getValue(int& v, int id) const {
  return readValue(valueNode(cur_, id), v, parseInt);
}

int QRLBinaryIterator::putValue(int v, int id) {
  char buf[16];
  // The result needs no check: the longest int, "-2147483648", takes 11 characters. to_chars adds
  // no NUL, so the length comes from the end pointer.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return storeValue(cur_, msg_, savedNamespace(),
                    std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)), id);
}

// Accepts the same paths as seek but leaves the cursor in place; a path that leads nowhere gives
// -1 and v is unchanged.
int QRLBinaryIterator::getValue(int& v, const char* name) const {
  const Node* n = followPath(cur_, msg_ ? msg_->tree().root : nullptr, viewOf(name));
  return readValue(n, v, parseInt);
}

int QRLBinaryIterator::getValue(bool& b, int id) const {
  return readValue(valueNode(cur_, id), b, parseBool);
}

int QRLBinaryIterator::getValueLongLong(std::int64_t& v, int id) const {
  return readValue(valueNode(cur_, id), v, parseInt64);
}

int QRLBinaryIterator::putValueLongLong(std::int64_t v, int id) {
  // Room for the longest value, "-9223372036854775808", which is 20 characters.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return storeValue(cur_, msg_, savedNamespace(),
                    std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)), id);
}

int QRLBinaryIterator::getValueDouble(double& v, int id) const {
  return readValue(valueNode(cur_, id), v, parseDouble);
}

int QRLBinaryIterator::putValueDouble(double v, int id) {
  // storeValue handles its own exceptions; this try is for the formatting, which runs before the
  // call and builds a string.
  try {
    return storeValue(cur_, msg_, savedNamespace(), formatDouble(v), id);
  } catch (const std::exception&) {
    return -1;
  }
}

int QRLBinaryIterator::getValueTime(std::int64_t& t, int id) const {
  return readValue(valueNode(cur_, id), t, parseTime);
}

int QRLBinaryIterator::putValueTime(std::int64_t t, int id) {
  try {
    return storeValue(cur_, msg_, savedNamespace(), formatTime(t), id);
  } catch (const std::exception&) {
    return -1;
  }
}

// readValue has a single output, so its pattern is written out here for two: t and zone change
// together, and only after the whole text has parsed.
int QRLBinaryIterator::getValueTimeZone(std::int64_t& t, int& zone, int id) const {
  const Node* n = valueNode(cur_, id);
  if (!n) return -1;
  std::int64_t tv;
  int zv;
  try {
    std::string text;
    if (!parseTimeZone(textOf(n, text), tv, zv)) return -1;
  } catch (const std::exception&) {
    return -1;
  }
  t = tv;
  zone = zv;
  return 0;
}

int QRLBinaryIterator::putValueTimeZone(std::int64_t t, int zone, int id) {
  try {
    return storeValue(cur_, msg_, savedNamespace(), formatTimeZone(t, zone), id);
  } catch (const std::exception&) {
    return -1;
  }
}

int QRLBinaryIterator::getValueBase64(std::string& bytes, int id) const {
  const Node* n = valueNode(cur_, id);
  if (!n) return -1;
  try {
    // Binary values are returned as stored. A text value is decoded, so Base64 written through
    // putValue can be read here too.
    if (n->hasBinaryValue()) {
      bytes.assign(n->value.data(), n->value.size());
      return 0;
    }
    return decodeBase64(n->value.view(), bytes) ? 0 : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

// Takes one of three ways: stored bytes are copied directly, short Base64 text is decoded on the
// stack, and longer text goes through the base version and its heap string.
int QRLBinaryIterator::getValueBase64To(char* buffer, int capacity, int& length, int id) const {
  if (!buffer || capacity < 0) return -1;
  const Node* n = valueNode(cur_, id);
  if (!n) return -1;
  if (n->hasBinaryValue()) {
    if (n->value.size() > static_cast<std::size_t>(capacity)) return -1;
    std::memcpy(buffer, n->value.data(), n->value.size());
    length = static_cast<int>(n->value.size());
    return 0;
  }
  if (detail::base64Capacity(n->value.view()) > detail::kSmallBase64) {
    return QRLMessageIterator::getValueBase64To(buffer, capacity, length, id);
  }
  char small[detail::kSmallBase64];
  std::size_t size = 0;
  // Decoded into small first, so text that turns out to be malformed halfway leaves the caller's
  // buffer untouched. capacity is compared with the real decoded size, not with the estimate used
  // above.
  if (!decodeBase64Into(n->value.view(), small, size) || size > static_cast<std::size_t>(capacity))
    return -1;
  std::memcpy(buffer, small, size);
  length = static_cast<int>(size);
  return 0;
}

// The bytes are not encoded on writing, only when read as text: after storing "Man", getValue
// gives "TWFu" and getValueBase64 gives "Man" back.
int QRLBinaryIterator::putValueBase64(const std::string& bytes, int id) {
  return storeValue(cur_, msg_, savedNamespace(), bytes, id, true);
}

int QRLBinaryIterator::putValueBase64(const char* p, int length, int id) {
  if (length < 0 || (!p && length > 0)) return -1;
  return storeValue(cur_, msg_, savedNamespace(),
                    std::string_view(p ? p : "", static_cast<std::size_t>(length)), id, true);
}

}  // namespace QRL
