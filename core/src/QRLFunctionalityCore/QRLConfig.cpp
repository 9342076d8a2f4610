#include <QRLFunctionalityCore/QRLConfig.h>
#include <QRLFunctionalityCore/QRLRealm.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLMessage/QRLDerivedParsers.h>

#include <atomic>
#include <set>
#include <vector>

namespace QRL {

namespace {

// Element ids of the configuration message.
constexpr int kOwnSection = 1044;
constexpr int kSection = 1021;
constexpr int kServerGroup = 1875;
constexpr int kMaster = 1680;
constexpr int kClients = 1681;
constexpr int kItem = 1008;

void destroyMessage(QRLMessage* message) {
  if (message != nullptr) {
    message->destroy();
  }
}

// The cached local id as readers see it: an immutable object per value,
// swapped whole, so a reader copying it without the lock never sees half
// of an id. Null stands for QRLConfiguration's null id.
std::atomic<const QRLEID*> g_cachedEID{nullptr};

// Every id ever published, one object per value; never freed, since
// callers may keep the reference for the life of the process. Guarded by
// the configuration lock.
const QRLEID* internEID(const QRLEID& eid) {
  static std::set<QRLEID>* values = new std::set<QRLEID>;
  return &*values->insert(eid).first;
}

}  // namespace

}  // namespace QRL

QRL_DEFINE_DERIVED_REGISTRY(QRL::QRLConfiguration);

namespace QRL {

// The configuration is the default, and only, type of its registry.
QRL_REGISTER_DERIVED_PARSER(configurationRegistration, true, QRLConfiguration);

const std::string QRLConfiguration::subscriptionName = "qrlconf_subscription";
const QRLEID QRLConfiguration::m_localEID;
QRLLock QRLConfiguration::m_confLock;
boost::shared_ptr<QRLMessage> QRLConfiguration::m_localConf;

QRLConfiguration::QRLConfiguration(const QRLMessage* message) { reset(message, false); }

QRLConfiguration::QRLConfiguration(const QRLConfiguration& other) {
  if (other.m_message) {
    reset(other.m_message.get(), false);
  }
}

QRLConfiguration& QRLConfiguration::operator=(const QRLConfiguration& other) {
  if (m_message.get() != other.m_message.get()) {
    reset(other.m_message.get(), false);
  }
  return *this;
}

QRLConfiguration::~QRLConfiguration() {
  // A message must outlive its iterators.
  m_iterator.reset();
  m_message.reset();
}

void QRLConfiguration::reset(const QRLMessage* message, bool withHeader) {
  QRLMessage* copy = message != nullptr ? message->copy(withHeader) : nullptr;
  m_iterator.reset();
  m_message.reset();
  if (copy == nullptr) {
    return;
  }
  QRLMessageIterator* it = copy->newIterator();
  if (it == nullptr) {
    copy->destroy();
    return;
  }
  m_message.reset(copy, destroyMessage);
  m_iterator.reset(it);
}

QRLMessage* QRLConfiguration::getMessage() const { return m_message.get(); }

int QRLConfiguration::saveToFile(const std::string& path) const {
  if (!m_message) {
    return -1;
  }
  return m_message->toTextFile(path);
}

int QRLConfiguration::readFromFile(const std::string& path) {
  QRLMessageHolder loaded(QRLMsgFactory::createNew());
  if (loaded.get() == nullptr) {
    return -1;
  }
  if (loaded->fromTextFile(path) != 0) {
    return -1;
  }
  reset(loaded.get(), false);
  return m_message ? 0 : -1;
}

int QRLConfiguration::Reader::operator()(const QRLMessageIterator& it,
                                         QRLConfiguration& conf) const {
  conf.reset(it.getMessage(), true);
  return conf.m_message ? 0 : -1;
}

int QRLConfiguration::Writer::operator()(QRLMessageIterator& it,
                                         const QRLConfiguration& conf) const {
  if (conf.walk({kElemData}) != 0) {
    return -1;
  }
  return it.copyToChild(*conf.m_iterator);
}

QRLConfiguration QRLConfiguration::getLocalConfig() {
  QRLLockGuard guard(m_confLock);
  return QRLConfiguration(m_localConf.get());
}

int QRLConfiguration::setLocalConfig(const QRLMessage* message) {
  QRLLockGuard guard(m_confLock);
  QRLMessage* copy = message != nullptr ? message->copy(false) : nullptr;
  if (copy != nullptr) {
    m_localConf.reset(copy, destroyMessage);
  } else {
    m_localConf.reset();
  }
  g_cachedEID.store(nullptr, std::memory_order_release);
  // A message that could not be copied is not silently taken as "none".
  return message != nullptr && copy == nullptr ? -1 : 0;
}

const QRLEID& QRLConfiguration::getLocalEID() {
  QRLLockGuard guard(m_confLock);
  const QRLEID* cached = g_cachedEID.load(std::memory_order_acquire);
  if (cached == nullptr) {
    QRLEID eid;
    // Takes m_confLock again on this thread; QRLLock is recursive. An
    // unconfigured id stays uncached and is looked for again next time.
    getLocalConfig().getEID(eid);
    if (!eid.isValid()) {
      return m_localEID;
    }
    cached = internEID(eid);
    g_cachedEID.store(cached, std::memory_order_release);
  }
  return *cached;
}

int QRLConfiguration::walk(std::initializer_list<int> path) const {
  if (!m_iterator) {
    return -1;
  }
  if (m_iterator->seekRoot() != 0) {
    return -1;
  }
  for (int id : path) {
    if (m_iterator->seek(id) != 0) {
      return -1;
    }
  }
  return 0;
}

int QRLConfiguration::getEID(QRLEID& eid) const {
  if (walk({kElemData, kOwnSection, kSection}) != 0) {
    return -1;
  }
  return m_iterator->getObject(eid, kElemId) == 0 ? 0 : -1;
}

int QRLConfiguration::setEID(const QRLEID& eid) {
  if (walk({kElemData, kOwnSection, kSection}) != 0) {
    return -1;
  }
  return m_iterator->putObject(eid, kElemId);
}

int QRLConfiguration::seekServerGroupSection() {
  if (walk({kElemData}) != 0) {
    return -1;
  }
  if (m_iterator->seek(kServerGroup) != 0) {
    m_iterator->newChild(kServerGroup);
    m_iterator->newChild(kSection);
  } else if (m_iterator->seek(kSection) != 0) {
    m_iterator->newChild(kSection);
  }
  return 0;
}

int QRLConfiguration::getMaster(QRLEID& eid) const {
  if (walk({kElemData, kServerGroup, kSection, kMaster}) != 0) {
    return -1;
  }
  return m_iterator->getObject(eid, kElemId) == 0 ? 0 : -1;
}

int QRLConfiguration::setMaster(const QRLEID& eid) {
  if (seekServerGroupSection() != 0) {
    return -1;
  }
  if (m_iterator->seek(kMaster) != 0) {
    m_iterator->newChild(kMaster);
  } else if (m_iterator->seek(kElemId) == 0) {
    m_iterator->deleteFromChild();
  }
  return m_iterator->putObject(eid, kElemId);
}

int QRLConfiguration::delMaster() {
  if (walk({kElemData, kServerGroup, kSection, kMaster}) != 0) {
    return -1;
  }
  return m_iterator->deleteFromChild();
}

bool QRLConfiguration::isInServerGroup() const {
  return walk({kElemData, kServerGroup, kSection, kMaster, kElemId}) == 0;
}

bool QRLConfiguration::isMaster() const {
  if (!isInServerGroup()) {
    return true;
  }
  QRLEID own;
  QRLEID master;
  return getEID(own) == 0 && getMaster(master) == 0 && own == master;
}

bool QRLConfiguration::isSlave() const {
  QRLEID own;
  QRLEID master;
  return getEID(own) == 0 && getMaster(master) == 0 && own != master;
}

int QRLConfiguration::setMasterness() {
  if (seekServerGroupSection() != 0) {
    return -1;
  }
  if (m_iterator->seekPresence(kClients) == 0) {
    return 0;
  }
  return m_iterator->newChild(kClients);
}

int QRLConfiguration::unsetMasterness() {
  if (walk({kElemData, kServerGroup, kSection, kClients}) != 0) {
    return 0;
  }
  if (m_iterator->seekPresence(kItem) == 0) {
    return -1;
  }
  return m_iterator->deleteFromChild();
}

namespace {

// Element ids of the realm section.
constexpr int kRealmSection = 1858;
constexpr int kBuiltinRealmID = 2016;
constexpr int kRealmList = 1960;

}  // namespace

int QRLConfiguration::getBuiltinRealmID(QRLGUID& id) const {
  if (walk({kElemData, kRealmSection, kSection}) != 0) {
    return -1;
  }
  QRLGUID read;
  if (m_iterator->getObject(read, kBuiltinRealmID) != 0) {
    return -1;
  }
  id = read;
  return 0;
}

boost::shared_ptr<QRLRealm> QRLConfiguration::getBuiltinRealm() const {
  QRLGUID id;
  if (getBuiltinRealmID(id) != 0) {
    return boost::shared_ptr<QRLRealm>();
  }
  // The cursor is still on the realm section.
  std::vector<boost::shared_ptr<QRLRealm> > realms;
  const QRLReaderDerivedList<int, QRLRealm> reader(kElemRealm, true, true);
  if (m_iterator->getObject(realms, reader, kRealmList) != 0) {
    return boost::shared_ptr<QRLRealm>();
  }
  for (const boost::shared_ptr<QRLRealm>& realm : realms) {
    if (realm->id == id) {
      return realm;
    }
  }
  return boost::shared_ptr<QRLRealm>();
}

}  // namespace QRL
