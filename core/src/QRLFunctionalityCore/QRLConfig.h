#pragma once
// The configuration object, the agent's process-wide local configuration
// with its cached local environment id, the iterator that reads and edits a
// configuration by paths of names, and two small helpers that the library's
// stateful units share: the scoped lock and the message owner.

#include <QRLCommon/QRLLock.h>
#include <QRLFunctionalityCore/QRLEIDList.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLHelpers.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <QRLMessage/QRLMsg.h>

#include <boost/shared_ptr.hpp>
#include <initializer_list>
#include <map>
#include <set>
#include <string>

namespace QRL {

struct QRLConnectionInfo;
struct QRLRealm;
class QRLConfigurationIterator;

// Holds a QRLLock for one scope, so it is released on every exit,
// exceptions included.
class QRLLockGuard : private noncopyable_::noncopyable {
 public:
  explicit QRLLockGuard(QRLLock& lock) : m_lock(&lock) { m_lock->lock(); }
  // lock must not be null.
  explicit QRLLockGuard(QRLLock* lock) : m_lock(lock) { m_lock->lock(); }
  ~QRLLockGuard() { m_lock->unlock(); }

 private:
  QRLLock* m_lock;
};

// Owns one message (possibly null) for the span of a call and destroys it
// at the end; messages are never deleted.
class QRLMessageHolder : private noncopyable_::noncopyable {
 public:
  explicit QRLMessageHolder(QRLMessage* message) : m_message(message) {}
  ~QRLMessageHolder() {
    if (m_message != nullptr) {
      m_message->destroy();
    }
  }

  QRLMessage* get() const { return m_message; }
  QRLMessage* operator->() const { return m_message; }

 private:
  QRLMessage* m_message;
};

// A private copy of a configuration message with one cursor over it. Even
// the const queries move the cursor: one thread per object.
class QRLFC_EXPORT QRLConfiguration {
 public:
  static const std::string subscriptionName;
  // Element id that tags configuration events.
  static constexpr int eventTag = 1044;

  // Takes a copy of message; a null message gives an empty configuration.
  // The caller keeps its message.
  explicit QRLConfiguration(const QRLMessage* message = nullptr);
  QRLConfiguration(const QRLConfiguration& other);
  QRLConfiguration& operator=(const QRLConfiguration& other);
  virtual ~QRLConfiguration();

  // The held message (still owned by the configuration), or null.
  QRLMessage* getMessage() const;
  // A new iterator at level 0 over a private copy of the message; the
  // caller deletes it, and edits made through it leave this configuration
  // as it is. Null when the configuration is empty or the copy fails.
  QRLConfigurationIterator* getIterator() const;

  // The whole message as a text file, replaced atomically. -1 when empty.
  int saveToFile(const std::string& path) const;
  // -1, with the contents unchanged, for a missing or unparsable file.
  int readFromFile(const std::string& path);

  // Takes a copy of the whole message the iterator walks, wherever it
  // stands.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLConfiguration& conf) const;
  };
  // Writes node 1307 with its subtree as a new child of the current node;
  // nothing is stamped.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLConfiguration& conf) const;
  };

  // A fresh copy of the local configuration (empty when none is set).
  static QRLConfiguration getLocalConfig();
  // Keeps a copy of message (null clears the local configuration) and
  // forgets the cached local id. 0; -1 when the message cannot be copied
  // (the local configuration is then none).
  static int setLocalConfig(const QRLMessage* message);
  // The local environment id, read from the local configuration on the
  // first call after each change and cached; null while none is set. The
  // referenced value never changes and lives as long as the process, so
  // callers may copy it without the lock.
  static const QRLEID& getLocalEID();

  // Own environment id at 1307/1044/1021/1010.
  int getEID(QRLEID& eid) const;
  // Replaces it; the path up to 1021 must exist.
  int setEID(const QRLEID& eid);

  // Server group: master id at 1307/1875/1021/1680/1010, client list at
  // 1307/1875/1021/1681.
  int getMaster(QRLEID& eid) const;
  int setMaster(const QRLEID& eid);
  int delMaster();
  bool isInServerGroup() const;
  bool isMaster() const;
  bool isSlave() const;
  int setMasterness();
  int unsetMasterness();

  // Client list: items 1008 of 1307/1875/1021/1681, each id at 1010.
  // Adds the ids to the set, which is not cleared first.
  void getGroupSlaves(std::set<QRLEID, QRLEnvIDComparator>& slaves) const;
  // Appends an item (an id may be listed twice). 0; -1 when empty, 1307 is
  // missing or the message refuses a step (the partial item stays).
  int addClientEnv(const QRLEID& eid);
  // Deletes the first item with the id; -1 when there is none.
  int delClientEnv(const QRLEID& eid);

  // Mapping table: items 1008 of 1307/1044/1021/1677, each with the id at
  // 1010, the peer's address at 1068 and its connection record at 1876.
  // Adds every readable item to the map (a later item of an id wins).
  int getMappingTable(std::map<QRLEID, QRLConnectionInfo>& table) const;
  // Adds a mapping for an id that has none; an existing one is kept as it
  // is (remove it first to change it). 0; -1 when empty, a step of
  // 1307/1044/1021 is missing, the message refuses a step or the
  // connection record's Writer refuses it (an empty address). On -1 the
  // table is as it was: the item begun is removed again, and so is a table
  // 1677 the call made.
  int setMapping(const QRLEID& eid, const QRLConnectionInfo& connection);
  // Deletes the first item with the id; 0 also when there is none.
  int removeMapping(const QRLEID& eid);
  // -1 when there is no item with the id.
  int findMapping(const QRLEID& eid, QRLConnectionInfo& connection) const;

  // Builtin realm: its id at 1307/1858/1021/2016; -1, with the id
  // unchanged, when missing or unreadable.
  int getBuiltinRealmID(QRLGUID& id) const;
  // The first realm of the list at 1307/1858/1021/1960 whose id is the
  // builtin realm's. Empty on any failure (one unreadable realm fails the
  // whole list) or when none matches.
  boost::shared_ptr<QRLRealm> getBuiltinRealm() const;

 private:
  void reset(const QRLMessage* message, bool withHeader);
  // seekRoot, then seek each id in turn; -1 when empty or a step is
  // missing.
  int walk(std::initializer_list<int> path) const;
  // Onto 1307/1875/1021, creating 1875 and 1021 when missing.
  int seekServerGroupSection();
  // From the current node onto its first item 1008 whose id is eid: 0.
  int seekItem(const QRLEID& eid) const;

  boost::shared_ptr<QRLMessage> m_message;
  boost::shared_ptr<QRLMessageIterator> m_iterator;

  // Guards m_localConf and the published local id.
  static QRLLock m_confLock;
  static boost::shared_ptr<QRLMessage> m_localConf;
  // The null id, handed out while no local id is cached.
  static const QRLEID m_localEID;
};

// Reads and edits a private copy of a configuration message by
// "/"-separated paths of element names, such as "system/log_level". The
// keys of a section hang under the section's child 1021, which the iterator
// steps through on its own, so it never counts as a level:
//   level 0  node 1307, the configuration data (a path starting with "/"
//            starts here; "/" alone is this node)
//   level 1  a section, a named child of 1307
//   level 2  a key, a named child of the section's 1021
//   level 3+ named descendants of a key, one level per step
// Any other path starts at the current position. An empty component ("a//b",
// a trailing "/") names nothing. Over a message without node 1307 every path
// operation and child step fails and creates nothing.
//
// Every int operation returns 0 or -1 (value reads and writes return the
// message library's result once the path is reached). A failed operation
// leaves the position and the level as they were; a failed write keeps the
// nodes it created before the failing component. Nothing is logged.
//
// The iterator owns its cursors and its message, which it destroys; take an
// edited configuration out with getConfig before deleting the iterator. Not
// copyable; one thread per iterator.
class QRLFC_EXPORT QRLConfigurationIterator {
 public:
  QRLConfigurationIterator(const QRLConfigurationIterator&) = delete;
  QRLConfigurationIterator& operator=(const QRLConfigurationIterator&) = delete;
  virtual ~QRLConfigurationIterator();

  // Follows the path without creating anything and stays at its end.
  int seek(const std::string& path);
  // 0 when the whole path exists; never moves.
  int seekPresence(const std::string& path);
  // One level up (from a key, out of 1021 too); -1 at level 0.
  int seekUp();

  // Child steps: into a new child of that name, the first child, or the
  // first child of that name; from a section they go through its 1021,
  // which must exist (it is not created). On failure the iterator stays on
  // the node it stood on, at its level.
  int newChild(const std::string& name);
  int firstChild();
  int firstChild(const std::string& name);
  // Beside the current node, any or by name; level unchanged. -1 at
  // level 0.
  int nextSibling();
  int nextSibling(const std::string& name);
  // Removes the current node with its subtree and moves to the parent
  // level: from a key onto its section, from a section onto 1307. -1 at
  // level 0, which is 1307 itself.
  int deleteFromChild();
  std::string curName() const;

  // The value of the node at path; on failure the output is unchanged.
  int getValue(std::string& value, const std::string& path);
  int getValue(int& value, const std::string& path);
  int getValueBase64(std::string& value, const std::string& path);
  // Stores the value at path, creating the sections, their 1021 nodes and
  // the keys that are missing.
  int putValue(const std::string& value, const std::string& path);
  int putValue(int value, const std::string& path);
  int putValueBase64(const std::string& value, const std::string& path);

  // A new iterator at level 0 over a further copy of this message; the
  // caller deletes it. Null when the copy fails.
  QRLConfigurationIterator* getIterator() const;
  // A new configuration holding a copy of this message, edits included;
  // the caller deletes it.
  QRLConfiguration* getConfig() const;
  // This iterator's own message; it stays owned by the iterator.
  QRLMessage* getMessage() const;

 protected:
  friend class QRLConfiguration;

  // Takes ownership of message and goes to level 0.
  explicit QRLConfigurationIterator(QRLMessage* message);

  // Level 0: onto node 1307 under the root; -1 when it is missing.
  int seekRoot();
  // Saves the position, then follows path, creating what is missing when
  // create is set. On failure it does not restore by itself: -1 after the
  // position was saved (the caller restores), kNotSaved when it could not
  // be saved (nothing to restore).
  int followPath(const std::string& path, bool create);
  // One named step down, creating the node (and a section's 1021) when
  // missing, or only when present.
  int createSubPath(const std::string& name);
  int seekSubPath(const std::string& name);
  // Saves the position, then prepares a child step: at level 0 checks
  // that 1307 is there, at level 1 enters 1021; level plus one. On failure
  // the position and level are restored (-1), or nothing was saved
  // (kNotSaved).
  int adjustLevel();
  // One saved position at a time. Both report a broken invariant (no
  // cursor, nothing saved) through abort and then return -1 unchanged.
  int savePath();
  int restorePath();

  // followPath and adjustLevel: the position could not be saved.
  static constexpr int kNotSaved = -2;

 private:
  // Level 0 on the configuration data node; re-sought, since level 0 is
  // also where an iterator over a message without 1307 stays.
  int checkLevel0();
  // A path operation that failed after saving: back to the saved position.
  int failPath(int result);
  // Follows path, runs operation on the node reached, then restores the
  // position; operation's result, or -1 when the path fails.
  template <class Operation>
  int atPath(const std::string& path, bool create, Operation operation);

  int m_level;
  QRLMessageIterator* m_cursor;
  int m_savedLevel;
  QRLMessageIterator* m_savedCursor;
  QRLMessage* m_message;
};

}  // namespace QRL

// Configurations are read and written through their own registry, whose one
// instance lives in the configuration unit.
QRL_DECLARE_DERIVED_REGISTRY(QRL::QRLConfiguration);
