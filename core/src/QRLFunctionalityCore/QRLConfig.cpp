#include <QRLCommon/QRLLog.h>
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
constexpr int kSection = 1021;      // the section inside each part (1044, 1875, 1858)
constexpr int kServerGroup = 1875;  // the server-group part of the configuration
constexpr int kMaster = 1680;       // the server-group master, its id at 1010
constexpr int kClients = 1681;      // the server-group client list (items 1008)
constexpr int kItem = 1008;         // an item of the client list or of the mapping table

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

QRLConfigurationIterator* QRLConfiguration::getIterator() const {
  if (!m_message) {
    return nullptr;
  }
  QRLMessage* copy = m_message->copy(false);
  if (copy == nullptr) {
    return nullptr;
  }
  return new QRLConfigurationIterator(copy);
}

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
  if (walk({kElemData, kElemSection, kSection}) != 0) {
    return -1;
  }
  return m_iterator->getObject(eid, kElemId) == 0 ? 0 : -1;
}

int QRLConfiguration::setEID(const QRLEID& eid) {
  if (walk({kElemData, kElemSection, kSection}) != 0) {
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

namespace {
constexpr int kMappings = 1677;           // the mapping table
constexpr int kMappingConnection = 1876;  // the connection record of a mapping item
}  // namespace

int QRLConfiguration::seekItem(const QRLEID& eid) const {
  if (m_iterator->firstChild(kItem) != 0) return -1;
  do {
    QRLEID id;
    if (m_iterator->getObject(id, kElemId) == 0 && id == eid) return 0;
  } while (m_iterator->nextSibling(kItem) == 0);
  m_iterator->seekUp();
  return -1;
}

void QRLConfiguration::getGroupSlaves(std::set<QRLEID, QRLEnvIDComparator>& slaves) const {
  if (walk({kElemData, kServerGroup, kSection, kClients}) != 0) return;
  if (m_iterator->firstChild(kItem) != 0) return;
  do {
    QRLEID id;
    if (m_iterator->getObject(id, kElemId) == 0) slaves.insert(id);
  } while (m_iterator->nextSibling(kItem) == 0);
}

int QRLConfiguration::addClientEnv(const QRLEID& eid) {
  if (seekServerGroupSection() != 0) return -1;
  if (m_iterator->seek(kClients) != 0 && m_iterator->newChild(kClients) != 0) return -1;
  if (m_iterator->newChild(kItem) != 0) return -1;
  return m_iterator->putObject(eid, kElemId) == 0 ? 0 : -1;
}

int QRLConfiguration::delClientEnv(const QRLEID& eid) {
  if (walk({kElemData, kServerGroup, kSection, kClients}) != 0) return -1;
  if (seekItem(eid) != 0) return -1;
  return m_iterator->deleteFromChild() == 0 ? 0 : -1;
}

int QRLConfiguration::getMappingTable(std::map<QRLEID, QRLConnectionInfo>& table) const {
  if (walk({kElemData, kElemSection, kSection, kMappings}) != 0) return -1;
  if (m_iterator->firstChild(kItem) != 0) return 0;
  do {
    QRLEID id;
    if (m_iterator->getObject(id, kElemId) != 0) continue;
    QRLConnectionInfo connection;
    (void)m_iterator->getObject(connection, QRLConnectionInfo::Reader(), kMappingConnection);
    table[id] = connection;
  } while (m_iterator->nextSibling(kItem) == 0);
  return 0;
}

int QRLConfiguration::setMapping(const QRLEID& eid, const QRLConnectionInfo& connection) {
  if (walk({kElemData, kElemSection, kSection}) != 0) return -1;
  const bool madeTable = m_iterator->seek(kMappings) != 0;
  if (madeTable && m_iterator->newChild(kMappings) != 0) return -1;
  if (seekItem(eid) == 0) return 0;  // kept as it is
  if (m_iterator->newChild(kItem) != 0) {
    if (madeTable && walk({kElemData, kElemSection, kSection, kMappings}) == 0)
      m_iterator->deleteFromChild();
    return -1;
  }
  const bool written =
      m_iterator->putObject(eid, kElemId) == 0 &&
      m_iterator->putValue(connection.address, kElemAddressText) == 0 &&
      m_iterator->putObject(connection, QRLConnectionInfo::Writer(), kMappingConnection) == 0;
  if (written) {
    m_iterator->seekUp();
    return 0;
  }
  // A half-written item would read back as a mapping to an empty connection:
  // take back what this call added (the item, appended last, or the table it
  // made), found afresh since a failed writer may leave the cursor anywhere.
  if (walk({kElemData, kElemSection, kSection, kMappings}) != 0) return -1;
  const bool onItem = !madeTable && m_iterator->firstChild(kItem) == 0;
  while (onItem && m_iterator->nextSibling(kItem) == 0) {
  }
  if (madeTable || onItem) m_iterator->deleteFromChild();
  return -1;
}

int QRLConfiguration::removeMapping(const QRLEID& eid) {
  if (walk({kElemData, kElemSection, kSection, kMappings}) != 0) return -1;
  if (seekItem(eid) != 0) return 0;
  return m_iterator->deleteFromChild() == 0 ? 0 : -1;
}

int QRLConfiguration::findMapping(const QRLEID& eid, QRLConnectionInfo& connection) const {
  if (walk({kElemData, kElemSection, kSection, kMappings}) != 0) return -1;
  if (seekItem(eid) != 0) return -1;
  (void)m_iterator->getObject(connection, QRLConnectionInfo::Reader(), kMappingConnection);
  return 0;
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
constexpr int kRealmSection = 1858;    // the realm part of the configuration
constexpr int kBuiltinRealmID = 2016;  // the built-in realm's id
constexpr int kRealmList = 1960;       // the realm list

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

// ---------------------------------------------------------------------------
// Configuration iterator

namespace {

// Reports of broken invariants of the iterator; the function texts are the
// ones the agent's logs have always filed them under.
constexpr int kSavePathLine = 1101;     // stable report code
constexpr int kRestorePathLine = 1102;  // stable report code
const char kSavePathFunction[] = "QRL::QRLConfigurationIterator::savePath";
const char kRestorePathFunction[] = "QRL::QRLConfigurationIterator::restorePath";

}  // namespace

QRLConfigurationIterator::QRLConfigurationIterator(QRLMessage* message)
    : m_level(0),
      m_cursor(message != nullptr ? message->newIterator() : nullptr),
      m_savedLevel(0),
      m_savedCursor(nullptr),
      m_message(message) {
  // Without 1307 the cursor stays on the root at level 0; checkLevel0 keeps
  // every path operation off it.
  seekRoot();
}

QRLConfigurationIterator::~QRLConfigurationIterator() {
  // A message must outlive its cursors.
  delete m_cursor;
  delete m_savedCursor;
  if (m_message != nullptr) {
    m_message->destroy();
  }
}

int QRLConfigurationIterator::seekRoot() {
  m_level = 0;
  if (m_cursor == nullptr || m_cursor->seek("/") != 0 || m_cursor->seek(kElemData) != 0) {
    return -1;
  }
  return 0;
}

int QRLConfigurationIterator::checkLevel0() { return m_level == 0 ? seekRoot() : 0; }

int QRLConfigurationIterator::savePath() {
  if (m_cursor == nullptr) {
    QRL::abort("QRLFunctionalityCore", __FILE__, kSavePathLine, kSavePathFunction,
               kSavePathFunction);
    return -1;
  }
  QRLMessageIterator* saved = m_cursor->newIterator(false);
  if (saved == nullptr) {
    return -1;
  }
  delete m_savedCursor;
  m_savedCursor = saved;
  m_savedLevel = m_level;
  return 0;
}

int QRLConfigurationIterator::restorePath() {
  if (m_savedCursor == nullptr) {
    QRL::abort("QRLFunctionalityCore", __FILE__, kRestorePathLine, kRestorePathFunction,
               kRestorePathFunction);
    return -1;
  }
  m_level = m_savedLevel;
  delete m_cursor;
  m_cursor = m_savedCursor;
  m_savedCursor = nullptr;
  return 0;
}

int QRLConfigurationIterator::failPath(int result) {
  if (result != kNotSaved) {
    restorePath();
  }
  return -1;
}

int QRLConfigurationIterator::seekSubPath(const std::string& name) {
  if (m_level == 1 && m_cursor->seek(kSection) != 0) {
    return -1;
  }
  if (m_cursor->seek(name.c_str()) != 0) {
    return -1;
  }
  ++m_level;
  return 0;
}

int QRLConfigurationIterator::createSubPath(const std::string& name) {
  if (m_level == 1) {
    const int entered = m_cursor->seekPresence(kSection) != 0 ? m_cursor->newChild(kSection)
                                                              : m_cursor->seek(kSection);
    if (entered != 0) {
      return -1;
    }
  }
  // An empty name is never present and cannot be created.
  const int entered = m_cursor->seekPresence(name.c_str()) != 0 ? m_cursor->newChild(name.c_str())
                                                                : m_cursor->seek(name.c_str());
  if (entered != 0) {
    return -1;
  }
  ++m_level;
  return 0;
}

int QRLConfigurationIterator::followPath(const std::string& path, bool create) {
  if (savePath() != 0) {
    return kNotSaved;
  }
  std::string::size_type offset = 0;
  if (!path.empty() && path[0] == '/') {
    if (seekRoot() != 0) {
      return -1;
    }
    if (path.size() == 1) {
      return 0;
    }
    offset = 1;
  } else if (checkLevel0() != 0) {
    return -1;
  }
  for (;;) {
    const std::string::size_type slash = path.find('/', offset);
    const std::string name =
        path.substr(offset, slash == std::string::npos ? std::string::npos : slash - offset);
    if ((create ? createSubPath(name) : seekSubPath(name)) != 0) {
      return -1;
    }
    if (slash == std::string::npos) {
      return 0;
    }
    offset = slash + 1;
  }
}

int QRLConfigurationIterator::adjustLevel() {
  if (savePath() != 0) {
    return kNotSaved;
  }
  // Saved before 1021 is entered, so that a failed step leaves the
  // iterator on the section rather than on its 1021.
  if (checkLevel0() != 0 || (m_level == 1 && m_cursor->seek(kSection) != 0)) {
    restorePath();
    return -1;
  }
  ++m_level;
  return 0;
}

int QRLConfigurationIterator::seek(const std::string& path) {
  const int result = followPath(path, false);
  return result == 0 ? 0 : failPath(result);
}

int QRLConfigurationIterator::seekPresence(const std::string& path) {
  const int result = followPath(path, false);
  if (result == kNotSaved) {
    return -1;
  }
  restorePath();
  return result == 0 ? 0 : -1;
}

int QRLConfigurationIterator::seekUp() {
  if (m_level == 0 || m_cursor == nullptr) {
    return -1;
  }
  // A key goes up through 1021 in one step; tried on a second cursor so
  // that a failure leaves the position as it was.
  QRLMessageIterator* up = m_cursor->newIterator(false);
  if (up == nullptr) {
    return -1;
  }
  if (up->seekUp() != 0 || (m_level == 2 && up->seekUp() != 0)) {
    delete up;
    return -1;
  }
  delete m_cursor;
  m_cursor = up;
  --m_level;
  return 0;
}

int QRLConfigurationIterator::newChild(const std::string& name) {
  if (adjustLevel() != 0) {
    return -1;
  }
  if (m_cursor->newChild(name.c_str()) != 0) {
    restorePath();
    return -1;
  }
  return 0;
}

int QRLConfigurationIterator::firstChild() {
  if (adjustLevel() != 0) {
    return -1;
  }
  if (m_cursor->firstChild() != 0) {
    restorePath();
    return -1;
  }
  return 0;
}

int QRLConfigurationIterator::firstChild(const std::string& name) {
  if (adjustLevel() != 0) {
    return -1;
  }
  if (m_cursor->firstChild(name.c_str()) != 0) {
    restorePath();
    return -1;
  }
  return 0;
}

int QRLConfigurationIterator::nextSibling() {
  if (m_level == 0 || m_cursor == nullptr) {
    return -1;
  }
  return m_cursor->nextSibling() == 0 ? 0 : -1;
}

int QRLConfigurationIterator::nextSibling(const std::string& name) {
  if (m_level == 0 || m_cursor == nullptr) {
    return -1;
  }
  return m_cursor->nextSibling(name.c_str()) == 0 ? 0 : -1;
}

int QRLConfigurationIterator::deleteFromChild() {
  if (m_level == 0 || m_cursor == nullptr) {
    return -1;
  }
  if (m_cursor->deleteFromChild() != 0) {
    return -1;
  }
  // A key's parent is its section's 1021, which is no level.
  if (m_level == 2) {
    m_cursor->seekUp();
  }
  --m_level;
  return 0;
}

std::string QRLConfigurationIterator::curName() const {
  return m_cursor != nullptr ? m_cursor->curName() : std::string();
}

template <class Operation>
int QRLConfigurationIterator::atPath(const std::string& path, bool create, Operation operation) {
  const int result = followPath(path, create);
  if (result != 0) {
    return failPath(result);
  }
  const int done = operation(*m_cursor);
  restorePath();
  return done;
}

int QRLConfigurationIterator::getValue(std::string& value, const std::string& path) {
  return atPath(path, false, [&](QRLMessageIterator& it) { return it.getValue(value, 0); });
}

int QRLConfigurationIterator::getValue(int& value, const std::string& path) {
  return atPath(path, false, [&](QRLMessageIterator& it) { return it.getValue(value, 0); });
}

int QRLConfigurationIterator::getValueBase64(std::string& value, const std::string& path) {
  return atPath(path, false, [&](QRLMessageIterator& it) { return it.getValueBase64(value, 0); });
}

int QRLConfigurationIterator::putValue(const std::string& value, const std::string& path) {
  return atPath(path, true, [&](QRLMessageIterator& it) { return it.putValue(value, 0); });
}

int QRLConfigurationIterator::putValue(int value, const std::string& path) {
  return atPath(path, true, [&](QRLMessageIterator& it) { return it.putValue(value, 0); });
}

int QRLConfigurationIterator::putValueBase64(const std::string& value, const std::string& path) {
  return atPath(path, true, [&](QRLMessageIterator& it) { return it.putValueBase64(value, 0); });
}

QRLConfigurationIterator* QRLConfigurationIterator::getIterator() const {
  QRLMessage* copy = m_message != nullptr ? m_message->copy(false) : nullptr;
  if (copy == nullptr) {
    return nullptr;
  }
  return new QRLConfigurationIterator(copy);
}

QRLConfiguration* QRLConfigurationIterator::getConfig() const {
  return new QRLConfiguration(m_message);
}

QRLMessage* QRLConfigurationIterator::getMessage() const { return m_message; }

}  // namespace QRL
