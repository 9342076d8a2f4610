#pragma once
// Message trees: messages, their cursors, the factory and the element
// vocabulary. Every operation returns 0 on success and exactly -1 on failure
// (the sizing call of serialize returns -2); no exception crosses this API,
// and a failed read never changes its output.
//
// Thread safety. A message and its cursors hold no lock:
// - Reads of one message may run concurrently: navigation, value and header
//   reads, curName/curType, toText, serialize, copy, newIterator. Each thread
//   uses a cursor of its own, since moving a cursor changes its position.
// - A write to a message (building, values, stamps, namespaces,
//   deleteFromChild, the *ToChild calls, create, init, fromText,
//   fromTextFile, the header setters), through the message or any of its
//   cursors, runs alone: no other call on that message may overlap it.
// - Different messages share nothing: any calls on different messages may
//   run concurrently, and so may QRLMsgFactory and QRLDefaultMap.
// - A cursor must not outlive its message. Once the message's tree is
//   replaced (create, init, fromText without a cursor, fromTextFile), or its
//   node removed through another cursor (deleteFromChild), a cursor stands on
//   nothing: it may then only be moved back with seekRoot, or deleted.

#include <QRLMessage/QRLMessageExport.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QRL {

typedef std::string QRLSessionID;

class QRLMessage;
class QRLBinary;
class QRLMessageIterator;
class QRLBinaryIterator;
class QRLMsgFactory;

namespace detail {
struct Node;
struct Tree;

// A cursor's saved namespaces, one per record level being written: the
// first few in the cursor itself, so that writing records of the usual
// depth allocates nothing; deeper ones on the heap.
class NamespaceStack {
 public:
  NamespaceStack() = default;
  NamespaceStack(const NamespaceStack&) = default;
  // Leaves this stack as it was when the copy throws.
  NamespaceStack& operator=(const NamespaceStack& other) {
    if (this != &other) {
      std::vector<int> more(other.more_);
      more_.swap(more);
      for (std::size_t i = 0; i < kInline; ++i) inline_[i] = other.inline_[i];
      size_ = other.size_;
    }
    return *this;
  }
  ~NamespaceStack() = default;

  bool empty() const noexcept { return size_ == 0; }
  // The latest entry; the stack must not be empty.
  int back() const noexcept { return size_ <= kInline ? inline_[size_ - 1] : more_.back(); }
  // Throws std::bad_alloc, leaving the stack as it was.
  void push_back(int v) {
    if (size_ < kInline) {
      inline_[size_] = v;
    } else {
      more_.push_back(v);
    }
    ++size_;
  }
  // The stack must not be empty.
  void pop_back() noexcept {
    if (size_ > kInline) more_.pop_back();
    --size_;
  }

 private:
  static constexpr std::size_t kInline = 8;
  std::size_t size_ = 0;
  int inline_[kInline] = {};
  std::vector<int> more_;
};
}  // namespace detail

// The agent's format version of text and binary forms.
constexpr int QRL_MESSAGE_VERSION = 40500;

// An abstract message. Released only through destroy().
class QRL_MESSAGE_EXPORT QRLMessage {
 public:
  QRLMessage(const QRLMessage&) = delete;
  QRLMessage& operator=(const QRLMessage&) = delete;

  // Resets the message to a fresh tree with an empty root (named rootName
  // when it is not null) and clears the header.
  virtual int create(const char* rootName) = 0;
  // Frees the message; its iterators must be deleted first.
  virtual void destroy() = 0;
  // An independent deep copy of the whole tree; withHeader also copies the
  // header. Null when memory runs out.
  virtual QRLMessage* copy(bool withHeader) const = 0;
  // A new iterator on the root, owned by the caller.
  virtual QRLMessageIterator* newIterator() = 0;

  // Text form. With it null: the whole message; otherwise that node's element
  // text. indent "" is compact; anything else (blanks only) is one indent
  // unit per level for the first 16 levels, deeper levels keeping that
  // indentation. The buffer comes from malloc. Null on failure (a text past
  // 384 MiB, the most the parser reads, among them) or for a version other
  // than 40500.
  virtual char* toText(const QRLMessageIterator* it, const std::string& indent,
                       int version) const = 0;
  // With it null, replaces the content with a whole-message text; otherwise
  // the same as it->fromTextToChild(text). -1 and no change on a parse error.
  virtual int fromText(const char* text, QRLMessageIterator* it) = 0;
  // Writes the whole message as text indented by two blanks, atomically
  // (temporary file + rename); -1 as toText fails.
  virtual int toTextFile(const std::string& path) const = 0;
  // Replaces the content from a text file; -1 and no change on failure.
  virtual int fromTextFile(const std::string& path) = 0;

  // The subtree at it in the subtree binary form (it null: the whole message
  // with its header). A null buffer (or one smaller than *size) gives -2 and
  // the needed size in *size. -1, writing nothing, for an encoding past
  // 256 MiB (the most the decoders read).
  virtual int serialize(char* buffer, int* size, const QRLMessageIterator* it) const = 0;
  // it null: the whole message with its header. The buffer comes from malloc;
  // -1 as above, buffer and size untouched.
  virtual int serialize(char** buffer, int* size, const QRLMessageIterator* it,
                        int version) const = 0;

  // The process-wide factory; never null, not owned by the caller.
  virtual QRLMsgFactory* getFactory() const = 0;

  // Header.
  virtual int getTime(std::int64_t& t) const = 0;
  virtual int getID(std::string& id) const = 0;
  // onlyIfUnset keeps an id that is already set.
  virtual int setID(const std::string& id, bool onlyIfUnset) = 0;
  virtual int getOrigin(std::string& origin) const = 0;
  virtual int getSession(std::string& session) const = 0;
  // Appends a subscription target; duplicates are not added twice.
  virtual int addTarget(const std::string& name) = 0;

  // Header setters for building messages in tests and tools.
  virtual int setTime(std::int64_t t) = 0;
  virtual int clearTime() = 0;
  virtual int setOrigin(const std::string& origin) = 0;
  virtual int setSession(const std::string& session) = 0;
  virtual std::vector<std::string> getTargets() const = 0;

 protected:
  QRLMessage() = default;
  virtual ~QRLMessage();
};

// The concrete message.
class QRL_MESSAGE_EXPORT QRLBinary : public QRLMessage {
 public:
  QRLBinary();

  int create(const char* rootName) override;
  void destroy() override;
  QRLMessage* copy(bool withHeader) const override;
  QRLMessageIterator* newIterator() override;
  char* toText(const QRLMessageIterator* it, const std::string& indent, int version) const override;
  int fromText(const char* text, QRLMessageIterator* it) override;
  int toTextFile(const std::string& path) const override;
  int fromTextFile(const std::string& path) override;
  int serialize(char* buffer, int* size, const QRLMessageIterator* it) const override;
  int serialize(char** buffer, int* size, const QRLMessageIterator* it, int version) const override;
  QRLMsgFactory* getFactory() const override;
  int getTime(std::int64_t& t) const override;
  int getID(std::string& id) const override;
  int setID(const std::string& id, bool onlyIfUnset) override;
  int getOrigin(std::string& origin) const override;
  int getSession(std::string& session) const override;
  int addTarget(const std::string& name) override;
  int setTime(std::int64_t t) override;
  int clearTime() override;
  int setOrigin(const std::string& origin) override;
  int setSession(const std::string& session) override;
  std::vector<std::string> getTargets() const override;

  // Replaces the content with decoded bytes (either binary form); -1 and no
  // change on any decoding failure.
  int init(const char* bytes, int size);

  // A count that every successful change of the tree increases: nodes
  // added, copied, deserialized or removed, values, namespaces and type
  // stamps written, the tree replaced (create, init, fromText,
  // fromTextFile, replaceTree). Reads, failed calls and the header never
  // change it. Holders of data derived from the tree compare it to tell
  // whether theirs is still current; it may be read while other threads
  // read the message.
  std::uint64_t generation() const noexcept { return generation_.load(std::memory_order_relaxed); }
  // Internal: counts one change of the tree.
  void touch() noexcept { generation_.fetch_add(1, std::memory_order_relaxed); }

  // Internal: the tree behind the message.
  detail::Tree& tree() const { return *tree_; }
  // Internal: replaces the whole tree (used by decoders after success).
  void replaceTree(std::unique_ptr<detail::Tree> t);
  // Internal, for tests: lowers the node budget of every decode (either
  // form) on the calling thread to `nodes`, so that an input over the
  // budget is cheap to build; 0, or more than the default of 4 million
  // nodes, restores the default.
  static void setDecodeNodeBudget(std::size_t nodes);

 protected:
  ~QRLBinary() override;

 private:
  std::unique_ptr<detail::Tree> tree_;
  // Relaxed: writers run alone, and the count orders nothing else.
  std::atomic<std::uint64_t> generation_{0};
};

// Message factory.
class QRL_MESSAGE_EXPORT QRLMsgFactory {
 public:
  // A new empty, usable message (an anonymous root). Null only without memory.
  static QRLMessage* createNew();
  // A message from either binary form; null when the bytes are not a valid,
  // complete encoding.
  static QRLMessage* createNew(const char* bytes, int length);
  // The process-wide instance.
  static QRLMsgFactory* getFactory();
};

// Abstract cursor over a message tree. Navigation and reads are const (the
// position is mutable); writes are not.
class QRL_MESSAGE_EXPORT QRLMessageIterator {
 public:
  virtual ~QRLMessageIterator();

  virtual QRLMessage* getMessage() const = 0;
  // copy false: a second cursor on the same node. copy true: a cursor on a
  // new message (owned by the caller) whose root is a copy of the current
  // node's subtree and whose header is a copy of this message's.
  virtual QRLMessageIterator* newIterator(bool copy) const = 0;
  virtual int seekUp() const = 0;
  virtual int seek(int id) const = 0;
  virtual int seekPresence(int id) const = 0;
  virtual int setNamespace(int nsId) = 0;
  // A non-zero id (or a name; an unknown one counts as 0) becomes the
  // element namespace of children created from now on; 0 ends the latest.
  virtual int saveNamespace(int nsId) = 0;
  virtual int saveNamespace(const std::string& nsName) = 0;
  // The first stamp of a node wins; later ones are ignored (result 0).
  // Type id 0 names no type and is refused.
  virtual int setComplexType(int nsId, int typeId) = 0;
  virtual int setComplexType(const std::string& nsName, const std::string& typeName) = 0;
  // Appends a child and moves onto it. A vocabulary name gives the node that
  // element id; any other name makes a node known by that name only.
  // Every call that adds nodes (these, putChild, the value writes with an
  // id, copyToChild, deserializeToChild, fromTextToChild) fails with -1 and
  // no change when the tree would get deeper than 1024 levels (the root is
  // level 1), the most that the text and binary forms carry.
  virtual int newChild(int id) = 0;
  virtual int newChild(const char* name) = 0;
  virtual int putChild(int id) = 0;
  virtual int firstChild() const = 0;
  virtual int firstChild(int id) const = 0;
  virtual int firstChild(const char* name) const = 0;
  virtual int nextSibling() const = 0;
  virtual int nextSibling(int id) const = 0;
  virtual int nextSibling(const char* name) const = 0;
  // QRLDefaultMap::typeKey of the node's stamp; "" without one.
  virtual std::string curType() const = 0;
  virtual int serializeFromChild(char** buffer, int* length) const = 0;
  virtual int deserializeToChild(const char* data, int length) = 0;
  virtual int copyToChild(const QRLMessageIterator& source) = 0;
  virtual int copyToChild(const QRLMessageIterator* source) = 0;
  virtual char* toTextFromChild() const = 0;
  virtual int fromTextToChild(const char* text) = 0;
  virtual int deleteFromChild() = 0;

  // Values. A write with id != 0 appends a child holding the value; id 0
  // replaces the current node's value. A read with id != 0 reads the first
  // child with that id.
  virtual int getValue(std::string& s, int id) const = 0;
  virtual int putValue(const std::string& s, int id) = 0;
  virtual int putValue(const char* p, int length, int id) = 0;
  virtual int putValue(const char* text, int id) = 0;
  virtual int getValue(int& v, int id) const = 0;
  virtual int putValue(int v, int id) = 0;
  virtual int getValue(int& v, const char* name) const = 0;
  virtual int getValue(bool& b, int id) const = 0;
  virtual int getValueLongLong(std::int64_t& v, int id) const = 0;
  virtual int putValueLongLong(std::int64_t v, int id) = 0;
  virtual int getValueDouble(double& v, int id) const = 0;
  virtual int putValueDouble(double v, int id) = 0;
  virtual int getValueTime(std::int64_t& t, int id) const = 0;
  virtual int putValueTime(std::int64_t t, int id) = 0;
  virtual int getValueTimeZone(std::int64_t& t, int& zone, int id) const = 0;
  virtual int putValueTimeZone(std::int64_t t, int zone, int id) = 0;
  virtual int getValueBase64(std::string& bytes, int id) const = 0;
  virtual int putValueBase64(const std::string& bytes, int id) = 0;
  virtual int putValueBase64(const char* p, int length, int id) = 0;

  // Outside the fixed virtual order.
  virtual int seekRoot() const = 0;
  // Follows a "/"-separated path of names, all or nothing; a leading "/"
  // starts at the root.
  virtual int seek(const char* nameOrPath) const = 0;
  virtual int seek(const std::string& nameOrPath) const = 0;
  virtual int seekPresence(const char* name) const = 0;
  virtual std::string curName() const = 0;
  virtual int getOrigin(std::string& origin) const = 0;
  virtual int setNamespaceChild(int nsId) = 0;
  // Internal: getValueBase64 into a caller's buffer of capacity bytes, for
  // small binary values read often (SIDs), which then need no string. -1,
  // with buffer and length unchanged, also when the bytes do not fit.
  virtual int getValueBase64To(char* buffer, int capacity, int& length, int id) const;
  // Internal: the ids of the current node's stamp, for lookups that would
  // otherwise build curType() (whose key these ids give). 0 with the ids of
  // a stamp by ids; -1 for any other node (no stamp, one held as names) and
  // from cursors that do not tell, and curType() then decides.
  virtual int curStampIds(int& nsId, int& typeId) const;
  // Internal: getValue into a caller's buffer of capacity bytes, for short
  // texts read often (ids), which then need no string. -1, with buffer and
  // length unchanged, also when the text does not fit.
  virtual int getValueTo(char* buffer, int capacity, int& length, int id) const;

  // Record mapping (defined in the data-model library's header
  // <QRLMessage/QRLMessageIterator.h>).
  template <class T>
  int getObject(T& obj, int id) const;
  template <class T, class R>
  int getObject(T& obj, const R& reader, int id) const;
  template <class T>
  int putObject(const T& obj, int id);
  template <class T, class W>
  int putObject(const T& obj, const W& writer, int id);
  template <class T, class W>
  int putObjectInternal(const T& obj, const W& writer);

 protected:
  QRLMessageIterator() = default;
  QRLMessageIterator(const QRLMessageIterator&) = default;
  QRLMessageIterator& operator=(const QRLMessageIterator&) = default;
};

// The concrete cursor. Copying copies the position and the saved-namespace
// stack.
class QRL_MESSAGE_EXPORT QRLBinaryIterator : public QRLMessageIterator {
 public:
  explicit QRLBinaryIterator(QRLMessage* msg);
  QRLBinaryIterator(const QRLBinaryIterator& other);
  QRLBinaryIterator& operator=(const QRLBinaryIterator& other);
  ~QRLBinaryIterator() override;

  QRLMessage* getMessage() const override;
  QRLBinaryIterator* newIterator(bool copy) const override;
  int seekUp() const override;
  int seek(int id) const override;
  int seekPresence(int id) const override;
  int setNamespace(int nsId) override;
  int saveNamespace(int nsId) override;
  int saveNamespace(const std::string& nsName) override;
  int setComplexType(int nsId, int typeId) override;
  int setComplexType(const std::string& nsName, const std::string& typeName) override;
  int newChild(int id) override;
  int newChild(const char* name) override;
  int putChild(int id) override;
  int firstChild() const override;
  int firstChild(int id) const override;
  int firstChild(const char* name) const override;
  int nextSibling() const override;
  int nextSibling(int id) const override;
  int nextSibling(const char* name) const override;
  std::string curType() const override;
  int serializeFromChild(char** buffer, int* length) const override;
  int deserializeToChild(const char* data, int length) override;
  int copyToChild(const QRLMessageIterator& source) override;
  int copyToChild(const QRLMessageIterator* source) override;
  char* toTextFromChild() const override;
  int fromTextToChild(const char* text) override;
  int deleteFromChild() override;

  int getValue(std::string& s, int id) const override;
  int putValue(const std::string& s, int id) override;
  int putValue(const char* p, int length, int id) override;
  int putValue(const char* text, int id) override;
  int getValue(int& v, int id) const override;
  int putValue(int v, int id) override;
  int getValue(int& v, const char* name) const override;
  int getValue(bool& b, int id) const override;
  int getValueLongLong(std::int64_t& v, int id) const override;
  int putValueLongLong(std::int64_t v, int id) override;
  int getValueDouble(double& v, int id) const override;
  int putValueDouble(double v, int id) override;
  int getValueTime(std::int64_t& t, int id) const override;
  int putValueTime(std::int64_t t, int id) override;
  int getValueTimeZone(std::int64_t& t, int& zone, int id) const override;
  int putValueTimeZone(std::int64_t t, int zone, int id) override;
  int getValueBase64(std::string& bytes, int id) const override;
  int putValueBase64(const std::string& bytes, int id) override;
  int putValueBase64(const char* p, int length, int id) override;

  int seekRoot() const override;
  int seek(const char* nameOrPath) const override;
  int seek(const std::string& nameOrPath) const override;
  int seekPresence(const char* name) const override;
  std::string curName() const override;
  int getOrigin(std::string& origin) const override;
  int setNamespaceChild(int nsId) override;
  int getValueBase64To(char* buffer, int capacity, int& length, int id) const override;
  int curStampIds(int& nsId, int& typeId) const override;
  int getValueTo(char* buffer, int capacity, int& length, int id) const override;

  // Internal: the node the cursor stands on (null without a message).
  detail::Node* node() const { return cur_; }
  QRLBinary* binary() const { return msg_; }

 private:
  // The namespace that saveNamespace saved last; 0 without one.
  int savedNamespace() const { return nsStack_.empty() ? 0 : nsStack_.back(); }
  // Moves onto n; -1 and no move when there is none.
  int moveTo(const detail::Node* n) const {
    if (!n) return -1;
    cur_ = const_cast<detail::Node*>(n);
    return 0;
  }

  QRLBinary* msg_;
  mutable detail::Node* cur_;
  detail::NamespaceStack nsStack_;
};

// The vocabulary: immutable bijections between ids and names of elements,
// namespaces and types. Ids without a curated name get "_<id>".
class QRL_MESSAGE_EXPORT QRLDefaultMap {
 public:
  static std::string findElemID(int id);
  // Id 0 gives "".
  static std::string findNSID(int id);
  // Ids up to 100 (simple types) give "".
  static std::string findTypeID(int id);
  // Reverse lookups; 0 when the name is unknown.
  static int findElemName(const std::string& name);
  static int findNSName(const std::string& name);
  static int findTypeName(const std::string& name);
  // The registry key of a stamp: namespace name, ":" (when the namespace
  // name is not empty), type name. curType() and the registries use it both.
  static std::string typeKey(int nsId, int typeId);
  static std::string typeKey(const std::string& nsName, const std::string& typeName);
};

}  // namespace QRL
