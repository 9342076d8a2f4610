#pragma once
// The element vocabulary: what the agent knows about, as named categories
// and parameters held in one message, the local vocabulary file, and maps
// that hold several vocabularies side by side.
//
// A vocabulary message holds its items under 1307/1044: categories (1264)
// and parameters (1017), each with its name at 1010 and the names of the
// categories it belongs to as 1264 children. The parameter "vocversion"
// carries the vocabulary's version at its child 1307. An item belongs to a
// set of category names when it lists every one of them.

#include <QRLCommon/QRLLock.h>
#include <QRLCore/QRLContainers.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLHelpers.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <QRLMessage/QRLMsg.h>

#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>

namespace QRL {

class QRLVocPrototype;
class QRLVocMap;
class QRLVocMapIterator;
struct QRLVocMapIndex;

// A cursor that walks one vocabulary. Seeks and the walks without an
// argument accept only items that belong to the restriction set (empty:
// every item). A walk is one first* call, then next* calls until -1; the
// item stands under the cursor in between, and -1 comes again on every
// later next* call.
//
// An iterator handed out by a prototype or a map keeps the message it
// walks alive, so it stays usable after the vocabulary was replaced; one
// built straight over a message must not outlive it. One thread per
// iterator; several iterators may walk one vocabulary at once.
class QRLFC_EXPORT QRLVocIterator : public QRLBinaryIterator {
 public:
  // On the root of msg, as a fresh message cursor stands; restrict (may be
  // null) is copied.
  explicit QRLVocIterator(QRLMessage* msg, const std::set<std::string>* restrict = nullptr);
  // A copy of other; a null other gives an iterator over nothing.
  explicit QRLVocIterator(const QRLVocIterator* other);
  QRLVocIterator(const QRLVocIterator& other);
  QRLVocIterator& operator=(const QRLVocIterator& other);
  ~QRLVocIterator() override;

  using QRLBinaryIterator::newIterator;
  // A copy of this iterator, owned by the caller.
  QRLVocIterator* newIterator() const;

  // Onto the vocabulary node, 1307/1044 under the root; -1 when a step is
  // missing.
  int seekRoot() const override;

  // The name (1010) of the current item.
  int getID(std::string& id) const;
  // Whether the current item lists the category, or every category of the
  // set (an empty set: always). The cursor stays on the item.
  bool belongsTo(const std::string& category) const;
  bool belongsTo(const std::set<std::string>& categories) const;

  // Onto the first category (parameter) with that name; 0 only when that
  // item belongs to the restriction set, -1 otherwise (later items of the
  // same name are not looked at).
  int seekCategory(const std::string& name) const;
  int seekParameter(const std::string& name) const;

  // Walks over the items of the restriction set, of one category, or of
  // every category of a set.
  int firstCategory() const;
  int nextCategory() const;
  int firstParameter() const;
  int nextParameter() const;
  int firstCategory(const std::string& category) const;
  int nextCategory(const std::string& category) const;
  int firstParameter(const std::string& category) const;
  int nextParameter(const std::string& category) const;
  int firstCategory(const std::set<std::string>& categories) const;
  int nextCategory(const std::set<std::string>& categories) const;
  int firstParameter(const std::set<std::string>& categories) const;
  int nextParameter(const std::set<std::string>& categories) const;

 protected:
  // Over the message owner holds, keeping it alive as long as the iterator
  // and its copies live.
  QRLVocIterator(const boost::shared_ptr<QRLMessage>& owner,
                 const std::set<std::string>* restrict = nullptr);

  void setRestrictSet(const std::set<std::string>& categories);
  // One step of a walk over the items (1264 or 1017) of a set of
  // categories: first starts at the vocabulary node, else the walk moves on
  // from the current item.
  virtual int processCategory(const std::set<std::string>& categories, bool first) const;
  virtual int processParameter(const std::set<std::string>& categories, bool first) const;

  // One seek or one walk step over items with element id item.
  int seekItem(int item, const std::string& name) const;
  int processItem(int item, const std::set<std::string>& categories, bool first) const;

  std::set<std::string> m_restrictSet;

 private:
  friend class QRLVocPrototype;
  friend class QRLVocMap;

  // Keeps the walked message alive; empty over a caller's message.
  boost::shared_ptr<QRLMessage> m_owner;
};

// The owner of one vocabulary message (or none), with its cached version.
// Held by boost::intrusive_ptr; shared between threads freely: the message
// pointer is guarded by a lock, and replacing the vocabulary (readFromFile,
// Reader) leaves iterators over the old one working until they are
// deleted.
class QRLFC_EXPORT QRLVocPrototype : public virtual QRLRefCounter {
 public:
  // Takes ownership of msg (may be null).
  explicit QRLVocPrototype(QRLMessage* msg = nullptr);

  // The process-wide vocabulary of the local agent, made and loaded from
  // the vocabulary file on the first call (by exactly one of the threads
  // that come at once). Never null; without a file it holds no vocabulary
  // until a later non-const read finds one.
  static boost::intrusive_ptr<QRLVocPrototype> getVoc();

  // New iterators on the message root, owned by the caller; null without
  // vocabulary. The non-const forms may load the vocabulary first.
  QRLVocIterator* read();
  QRLVocIterator* read() const;
  // An iterator on the parameter; null without vocabulary or parameter.
  QRLVocIterator* readParameter(const std::string& name);
  QRLVocIterator* readParameter(const std::string& name) const;
  // An iterator restricted to the categories, ready for a walk; null
  // without vocabulary.
  QRLVocIterator* readCategory(const std::set<std::string>& categories);
  QRLVocIterator* readCategory(const std::set<std::string>& categories) const;
  QRLVocIterator* readCategory(const std::string& category);
  QRLVocIterator* readCategory(const std::string& category) const;
  // Whether the parameter exists; its value does not count.
  bool isFeatureEnabled(const std::string& name) const;

  // The version (parameter "vocversion", child 1307), cached once found;
  // empty, and looked for again next time, while there is none. Once a
  // non-empty version is cached it is never read again, even after the
  // vocabulary is replaced: a process reports one vocabulary version for
  // its life. The reference stays valid as long as the prototype, and its
  // text never changes once it is non-empty.
  const std::string& readVersion();
  // A copy of the cached version; reads nothing.
  std::string getVersion() const;
  // The message, still owned by the prototype; null without vocabulary.
  QRLMessage* getMessage() const;

  // Replaces the vocabulary with a message text file; -1, with the
  // vocabulary unchanged, for a missing or unparsable file.
  int readFromFile(const std::string& path);
  // -1 without vocabulary.
  int saveToFile(const std::string& path) const;

  // Makes the children of the current node the items of a new vocabulary
  // (under 1307/1044). A failed copy leaves the prototype without
  // vocabulary.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLVocPrototype& voc) const;
  };
  // Copies the items, each stamped with namespace 292, straight under the
  // current node. -1 without vocabulary; a failed copy leaves the items
  // copied so far.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLVocPrototype& voc) const;
  };

 protected:
  ~QRLVocPrototype() override;

  virtual QRLVocIterator* newIteratorWithInit();
  // Under the lock: an unrestricted iterator over the message, or null.
  QRLVocIterator* newIterator() const;
  // Under the lock: releases the old message (once its last iterator is
  // gone) and takes msg.
  void reset(QRLMessage* msg);

 private:
  void replace(const boost::shared_ptr<QRLMessage>& msg);

  mutable QRLLock m_lock;
  // Guarded by m_lock.
  boost::shared_ptr<QRLMessage> m_msg;
  // Guarded by m_lock; set only by readVersion, once.
  std::string m_version;
};

// The local agent's vocabulary, loaded from "qragent.voc.windows" in the
// instance configuration folder by the first non-const read, and tried
// again by every later one until a load succeeds. Concurrent first reads
// load the file once.
class QRLFC_EXPORT QRLVocLocalPrototype : public QRLVocPrototype {
 public:
  QRLVocLocalPrototype();

 protected:
  ~QRLVocLocalPrototype() override;
  QRLVocIterator* newIteratorWithInit() override;

 private:
  std::mutex m_loadMutex;
};

// The identity of one vocabulary: its name and version, at most 255
// characters each (longer texts are cut).
struct QRLFC_EXPORT QRLVocID {
  limited_length_string<256, char> name;
  limited_length_string<256, char> version;

  // Both unset.
  QRLVocID();
  // A null name leaves it unset.
  QRLVocID(const char* name, const std::string& version);
  QRLVocID(const QRLVocID& other);
  QRLVocID& operator=(const QRLVocID& other);
  ~QRLVocID();

  // By name, then version.
  bool operator<(const QRLVocID& other) const;
  bool operator==(const QRLVocID& other) const;

  // Plain false: the id of a map item, the name at 1026 and the version
  // of its parameter "vocversion". Plain true: the record the Writer
  // writes, 1026 and 1223. -1 when a part is missing; the id is then
  // unchanged.
  struct QRLFC_EXPORT Reader {
    explicit Reader(bool plain = false);
    int operator()(const QRLMessageIterator& it, QRLVocID& id) const;
    bool m_plain;
  };
  // Replaces 1026 and 1223 (an unset text gives an empty element); 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLVocID& id) const;
  };
};

// Several vocabularies in one message: one root child 1871 per
// vocabulary, holding its name at 1026 and its items straight below.
//
// The map may be limited to known ids (only items whose name and version
// equal one of them are visible; a later item with the same id hides an
// earlier one) and, by setRestrictVocSet, to vocabulary names. Lookups
// search the visible vocabularies in id order.
//
// Reads are const and may run from several threads at once; reset, erase,
// insert into the map's message and setRestrictVocSet must not overlap
// them. Every change of the message, through any cursor, is seen by the
// next read. The index of the message is kept between reads while the
// message is unchanged, so a lookup costs about O(1) in the number of
// items; iterators keep the index and the message they were made over.
class QRLFC_EXPORT QRLVocMap {
 public:
  // Orders ids by name only: a set holds one id per vocabulary name.
  struct QRLFC_EXPORT QRLVocIDSortUniqueName {
    bool operator()(const QRLVocID& a, const QRLVocID& b) const;
  };
  typedef std::set<QRLVocID, QRLVocIDSortUniqueName> VocIDSet;

  // Takes ownership of msg (may be null).
  explicit QRLVocMap(QRLMessage* msg, const VocIDSet& known = VocIDSet());
  // A map owns its message; share it through boost::shared_ptr.
  QRLVocMap(const QRLVocMap&) = delete;
  QRLVocMap& operator=(const QRLVocMap&) = delete;
  ~QRLVocMap();

  // Releases the message (once its last iterator is gone) and takes msg.
  void reset(QRLMessage* msg);

  // A new iterator over the visible vocabularies, owned by the caller;
  // null without message.
  QRLVocMapIterator* read() const;
  // On the parameter of the first visible vocabulary that has it; null
  // when none has.
  QRLVocMapIterator* readParameter(const std::string& name) const;
  // Restricted to the categories, ready for a walk; null without message.
  QRLVocMapIterator* readCategory(const std::set<std::string>& categories) const;
  QRLVocMapIterator* readCategory(const std::string& category) const;
  bool isFeatureEnabled(const std::string& name) const;

  // Removes the visible vocabulary with this id (name and version); -1
  // when there is none.
  int erase(const QRLVocID& id);

  // Adds the prototype's vocabulary to a map message under the id's name;
  // 0 without change when an item with this id is there already. -1 when
  // the prototype has no vocabulary or the copy fails (nothing is added).
  static int insert(QRLMessage* map, const QRLVocID& id, boost::intrusive_ptr<QRLVocPrototype> voc);
  // The same for a node that holds a vocabulary as a map item does (name
  // 1026 and a "vocversion" parameter); -1 when its id cannot be read or
  // the copy fails (nothing is added).
  static int insert(QRLMessage* map, const QRLMessageIterator& source);

  // Limits later readers to the vocabularies of these names; an empty
  // result lifts the limit. With known ids every name must be one of
  // theirs (else -1 and no change); without, names no vocabulary bears
  // are dropped.
  int setRestrictVocSet(const std::set<std::string>& names);

 private:
  // The index of the current message, rebuilt when the message changed.
  boost::shared_ptr<const QRLVocMapIndex> index() const;

  boost::shared_ptr<QRLMessage> m_msg;
  VocIDSet m_vocIDs;
  VocIDSet m_restrictVocSet;

  mutable std::mutex m_cacheMutex;
  // Guarded by m_cacheMutex.
  mutable boost::shared_ptr<const QRLVocMapIndex> m_cache;
};

// A cursor over the vocabularies of a map. Inside one vocabulary it works
// as a QRLVocIterator whose vocabulary node is the map item; walks go on
// into the next allowed vocabulary at the end of one, and seeks try the
// vocabularies in order.
class QRLFC_EXPORT QRLVocMapIterator : public QRLVocIterator {
 public:
  explicit QRLVocMapIterator(const QRLVocMapIterator* other);
  QRLVocMapIterator(const QRLVocMapIterator& other);
  QRLVocMapIterator& operator=(const QRLVocMapIterator& other);
  ~QRLVocMapIterator() override;

  using QRLVocIterator::newIterator;
  QRLVocMapIterator* newIterator() const;

  // Onto the item node of the first or next allowed vocabulary; -1 at the
  // end.
  int firstVocabulary() const;
  int nextVocabulary() const;
  // The id of the current vocabulary; only while the last
  // firstVocabulary/nextVocabulary returned 0.
  const QRLVocID& getVocID() const;

  // The item node of the current vocabulary (the first allowed one when
  // none is current).
  int seekRoot() const override;
  // Search the allowed vocabularies in order.
  int seekCategory(const std::string& name) const;
  int seekParameter(const std::string& name) const;

 protected:
  // Builds a fresh index of msg, seeing only the known ids when there are
  // any. A null msg is a broken invariant: the index is then empty.
  QRLVocMapIterator(QRLMessage* msg, const QRLVocMap::VocIDSet* known);

  int processCategory(const std::set<std::string>& categories, bool first) const override;
  int processParameter(const std::set<std::string>& categories, bool first) const override;

 private:
  friend class QRLVocMap;

  QRLVocMapIterator(const boost::shared_ptr<QRLMessage>& owner,
                    const boost::shared_ptr<const QRLVocMapIndex>& index);

  int filterVocByID() const;
  // Copies the position of the current vocabulary's item; -1 at the end.
  int standOnCurrent() const;
  // The first item (element item) named name in the current vocabulary
  // that belongs to the restriction set.
  int seekInCurrent(int item, const std::string& name) const;
  int seekAcross(int item, const std::string& name) const;
  int processAcross(int item, const std::set<std::string>& categories, bool first) const;

  QRLVocMap::VocIDSet m_restrictVocSet;
  // Shared with copies and with the map; never changed once built.
  boost::shared_ptr<const QRLVocMapIndex> m_vocabularies;
  // Position in the index; its size at the end.
  mutable std::size_t m_current;
};

}  // namespace QRL
