#pragma once
// The configuration object, the agent's process-wide local configuration
// with its cached local environment id, and two small helpers that the
// library's stateful units share: the scoped lock and the message owner.

#include <QRLCommon/QRLLock.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLHelpers.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <QRLMessage/QRLMsg.h>

#include <boost/shared_ptr.hpp>
#include <initializer_list>
#include <string>

namespace QRL {

struct QRLRealm;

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

  boost::shared_ptr<QRLMessage> m_message;
  boost::shared_ptr<QRLMessageIterator> m_iterator;

  // Guards m_localConf and the published local id.
  static QRLLock m_confLock;
  static boost::shared_ptr<QRLMessage> m_localConf;
  // The null id, handed out while no local id is cached.
  static const QRLEID m_localEID;
};

}  // namespace QRL

// Configurations are read and written through their own registry, whose one
// instance lives in the configuration unit.
QRL_DECLARE_DERIVED_REGISTRY(QRL::QRLConfiguration);
