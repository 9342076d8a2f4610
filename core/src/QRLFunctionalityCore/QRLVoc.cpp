#include <QRLCommon/QRLInstanceFolders.h>
#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLConfig.h>
#include <QRLFunctionalityCore/QRLVoc.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace QRL {

namespace {

const int kElemVocabulary = 1871;  // one vocabulary of a map message

// Where the agent's logs have always filed the report of a map iterator
// built without a message.
constexpr int kNullMapMessageLine = 636;  // stable report code
const char kNullMapMessageSource[] = "QRLVoc";
const char kNullMapMessageFunction[] = "QRL::QRLVocMapIterator::QRLVocMapIterator";

// The file name of the local agent's vocabulary in its configuration folder.
const char kLocalVocabularyFile[] = "qragent.voc.windows";

// The parameter that carries a vocabulary's version.
const std::string kVocVersion("vocversion");

// Messages are released only through destroy().
struct MessageDestroyer {
  void operator()(QRLMessage* m) const {
    if (m != nullptr) m->destroy();
  }
};

boost::shared_ptr<QRLMessage> owned(QRLMessage* msg) {
  if (msg == nullptr) return boost::shared_ptr<QRLMessage>();
  return boost::shared_ptr<QRLMessage>(msg, MessageDestroyer());
}

const std::set<std::string>& oneCategory(const std::string& category,
                                         std::set<std::string>& storage) {
  storage.insert(category);
  return storage;
}

// Whether a root child 1871 of the map under walk has this id. The cursor
// ends on the root.
bool holdsVocabulary(const QRLMessageIterator& walk, const QRLVocID& id) {
  if (walk.seekRoot() != 0 || walk.firstChild(kElemVocabulary) != 0) return false;
  const QRLVocID::Reader reader;
  do {
    QRLVocID present;
    if (reader(walk, present) == 0 && present == id) {
      walk.seekUp();
      return true;
    }
  } while (walk.nextSibling(kElemVocabulary) == 0);
  walk.seekUp();
  return false;
}

}  // namespace

// The visible vocabularies of one map message, as they were when it was
// built: never changed afterwards, so any number of iterators share it.
struct QRLVocMapIndex {
  struct Vocabulary {
    Vocabulary(const QRLVocID& vocId, const QRLBinaryIterator& on) : id(vocId), item(on) {}

    QRLVocID id;
    // Stands on the 1871 node.
    QRLBinaryIterator item;
    // The first category and the first parameter of each name.
    std::unordered_map<std::string, QRLBinaryIterator> categories;
    std::unordered_map<std::string, QRLBinaryIterator> parameters;
  };

  // In QRLVocID order.
  std::vector<Vocabulary> vocabularies;
  // The message and its change count at the build; null for a message
  // whose changes cannot be told, whose index is never reused.
  const QRLBinary* binary = nullptr;
  std::uint64_t generation = 0;

  // Whether the message is still as the index describes it.
  bool current() const { return binary != nullptr && binary->generation() == generation; }
};

namespace {

// The first item of each name with element id item under the node at it.
void fillTable(const QRLBinaryIterator& at, int item,
               std::unordered_map<std::string, QRLBinaryIterator>& table) {
  QRLBinaryIterator walk(at);
  if (walk.firstChild(item) != 0) return;
  do {
    std::string name;
    if (walk.getValue(name, kElemId) == 0) table.emplace(std::move(name), walk);
  } while (walk.nextSibling(item) == 0);
}

// Reads every root child 1871 of msg; known, when not null, lets only its
// own ids through. A later item with the same id replaces an earlier one.
boost::shared_ptr<const QRLVocMapIndex> buildIndex(QRLMessage* msg,
                                                   const QRLVocMap::VocIDSet* known) {
  boost::shared_ptr<QRLVocMapIndex> index(new QRLVocMapIndex);
  index->binary = dynamic_cast<const QRLBinary*>(msg);
  if (index->binary != nullptr) index->generation = index->binary->generation();

  std::map<QRLVocID, QRLBinaryIterator> found;
  QRLBinaryIterator walk(msg);
  const QRLVocID::Reader reader;
  if (walk.firstChild(kElemVocabulary) == 0) {
    do {
      QRLVocID id;
      if (reader(walk, id) != 0) continue;
      if (known != nullptr) {
        const QRLVocMap::VocIDSet::const_iterator k = known->find(id);
        if (k == known->end() || !(k->version == id.version)) continue;
      }
      found.insert_or_assign(id, walk);
    } while (walk.nextSibling(kElemVocabulary) == 0);
  }

  index->vocabularies.reserve(found.size());
  for (const auto& entry : found) {
    index->vocabularies.emplace_back(entry.first, entry.second);
    QRLVocMapIndex::Vocabulary& v = index->vocabularies.back();
    fillTable(v.item, kElemCategory, v.categories);
    fillTable(v.item, kElemParameter, v.parameters);
  }
  return index;
}

}  // namespace

// ---------------------------------------------------------------------------
// QRLVocIterator

QRLVocIterator::QRLVocIterator(QRLMessage* msg, const std::set<std::string>* restrict)
    : QRLBinaryIterator(msg) {
  if (restrict != nullptr) m_restrictSet = * restrict;
}

QRLVocIterator::QRLVocIterator(const boost::shared_ptr<QRLMessage>& owner,
                               const std::set<std::string>* restrict)
    : QRLBinaryIterator(owner.get()), m_owner(owner) {
  if (restrict != nullptr) m_restrictSet = * restrict;
}

QRLVocIterator::QRLVocIterator(const QRLVocIterator* other)
    : QRLBinaryIterator(other != nullptr ? static_cast<const QRLBinaryIterator&>(*other)
                                         : QRLBinaryIterator(nullptr)) {
  if (other != nullptr) {
    m_restrictSet = other->m_restrictSet;
    m_owner = other->m_owner;
  }
}

QRLVocIterator::QRLVocIterator(const QRLVocIterator& other)
    : QRLBinaryIterator(other), m_restrictSet(other.m_restrictSet), m_owner(other.m_owner) {}

QRLVocIterator& QRLVocIterator::operator=(const QRLVocIterator& other) {
  if (this != &other) {
    QRLBinaryIterator::operator=(other);
    m_restrictSet = other.m_restrictSet;
    m_owner = other.m_owner;
  }
  return *this;
}

QRLVocIterator::~QRLVocIterator() = default;

QRLVocIterator* QRLVocIterator::newIterator() const { return new QRLVocIterator(*this); }

int QRLVocIterator::seekRoot() const {
  if (QRLBinaryIterator::seekRoot() != 0 || seek(kElemData) != 0 || seek(kElemSection) != 0)
    return -1;
  return 0;
}

int QRLVocIterator::getID(std::string& id) const { return getValue(id, kElemId); }

bool QRLVocIterator::belongsTo(const std::string& category) const {
  if (firstChild(kElemCategory) != 0) return false;
  do {
    std::string name;
    if (getValue(name, 0) == 0 && name == category) {
      seekUp();
      return true;
    }
  } while (nextSibling(kElemCategory) == 0);
  seekUp();
  return false;
}

bool QRLVocIterator::belongsTo(const std::set<std::string>& categories) const {
  if (categories.empty()) return true;
  if (categories.size() == 1) return belongsTo(*categories.begin());
  std::set<std::string> missing(categories);
  if (firstChild(kElemCategory) != 0) return false;
  do {
    std::string name;
    if (getValue(name, 0) == 0 && missing.erase(name) != 0 && missing.empty()) {
      seekUp();
      return true;
    }
  } while (nextSibling(kElemCategory) == 0);
  seekUp();
  return false;
}

int QRLVocIterator::seekItem(int item, const std::string& name) const {
  if (seekRoot() != 0 || firstChild(item) != 0) return -1;
  do {
    std::string id;
    if (getID(id) == 0 && id == name) return belongsTo(m_restrictSet) ? 0 : -1;
  } while (nextSibling(item) == 0);
  seekUp();
  return -1;
}

int QRLVocIterator::seekCategory(const std::string& name) const {
  return seekItem(kElemCategory, name);
}

int QRLVocIterator::seekParameter(const std::string& name) const {
  return seekItem(kElemParameter, name);
}

int QRLVocIterator::processItem(int item, const std::set<std::string>& categories,
                                bool first) const {
  if (first) {
    if (seekRoot() != 0 || firstChild(item) != 0) return -1;
  } else if (nextSibling(item) != 0) {
    return -1;
  }
  while (!belongsTo(categories)) {
    if (nextSibling(item) != 0) {
      if (first) seekUp();
      return -1;
    }
  }
  return 0;
}

int QRLVocIterator::processCategory(const std::set<std::string>& categories, bool first) const {
  return processItem(kElemCategory, categories, first);
}

int QRLVocIterator::processParameter(const std::set<std::string>& categories, bool first) const {
  return processItem(kElemParameter, categories, first);
}

int QRLVocIterator::firstCategory() const { return processCategory(m_restrictSet, true); }
int QRLVocIterator::nextCategory() const { return processCategory(m_restrictSet, false); }
int QRLVocIterator::firstParameter() const { return processParameter(m_restrictSet, true); }
int QRLVocIterator::nextParameter() const { return processParameter(m_restrictSet, false); }

int QRLVocIterator::firstCategory(const std::string& category) const {
  std::set<std::string> one;
  return processCategory(oneCategory(category, one), true);
}
int QRLVocIterator::nextCategory(const std::string& category) const {
  std::set<std::string> one;
  return processCategory(oneCategory(category, one), false);
}
int QRLVocIterator::firstParameter(const std::string& category) const {
  std::set<std::string> one;
  return processParameter(oneCategory(category, one), true);
}
int QRLVocIterator::nextParameter(const std::string& category) const {
  std::set<std::string> one;
  return processParameter(oneCategory(category, one), false);
}

int QRLVocIterator::firstCategory(const std::set<std::string>& categories) const {
  return processCategory(categories, true);
}
int QRLVocIterator::nextCategory(const std::set<std::string>& categories) const {
  return processCategory(categories, false);
}
int QRLVocIterator::firstParameter(const std::set<std::string>& categories) const {
  return processParameter(categories, true);
}
int QRLVocIterator::nextParameter(const std::set<std::string>& categories) const {
  return processParameter(categories, false);
}

void QRLVocIterator::setRestrictSet(const std::set<std::string>& categories) {
  m_restrictSet = categories;
}

// ---------------------------------------------------------------------------
// QRLVocPrototype

QRLVocPrototype::QRLVocPrototype(QRLMessage* msg) : m_msg(owned(msg)) {}

QRLVocPrototype::~QRLVocPrototype() { replace(boost::shared_ptr<QRLMessage>()); }

boost::intrusive_ptr<QRLVocPrototype> QRLVocPrototype::getVoc() {
  // The pointer is published once, after the first load, so later calls
  // take no lock; the holder clears it again when the library goes.
  struct Holder {
    std::mutex mutex;
    std::atomic<QRLVocPrototype*> ready{nullptr};
    boost::intrusive_ptr<QRLVocPrototype> voc;
    ~Holder() { ready.store(nullptr, std::memory_order_release); }
  };
  static Holder holder;

  if (QRLVocPrototype* voc = holder.ready.load(std::memory_order_acquire)) {
    return boost::intrusive_ptr<QRLVocPrototype>(voc);
  }
  std::lock_guard<std::mutex> guard(holder.mutex);
  if (!holder.voc) {
    boost::intrusive_ptr<QRLVocPrototype> voc(new QRLVocLocalPrototype);
    delete voc->read();
    holder.voc = voc;
    holder.ready.store(voc.get(), std::memory_order_release);
  }
  return holder.voc;
}

QRLVocIterator* QRLVocPrototype::read() { return newIteratorWithInit(); }

QRLVocIterator* QRLVocPrototype::read() const { return newIterator(); }

QRLVocIterator* QRLVocPrototype::readParameter(const std::string& name) {
  std::unique_ptr<QRLVocIterator> it(read());
  if (!it || it->seekParameter(name) != 0) return nullptr;
  return it.release();
}

QRLVocIterator* QRLVocPrototype::readParameter(const std::string& name) const {
  std::unique_ptr<QRLVocIterator> it(read());
  if (!it || it->seekParameter(name) != 0) return nullptr;
  return it.release();
}

QRLVocIterator* QRLVocPrototype::readCategory(const std::set<std::string>& categories) {
  QRLVocIterator* it = read();
  if (it != nullptr) it->setRestrictSet(categories);
  return it;
}

QRLVocIterator* QRLVocPrototype::readCategory(const std::set<std::string>& categories) const {
  QRLVocIterator* it = read();
  if (it != nullptr) it->setRestrictSet(categories);
  return it;
}

QRLVocIterator* QRLVocPrototype::readCategory(const std::string& category) {
  std::set<std::string> one;
  return readCategory(oneCategory(category, one));
}

QRLVocIterator* QRLVocPrototype::readCategory(const std::string& category) const {
  std::set<std::string> one;
  return readCategory(oneCategory(category, one));
}

bool QRLVocPrototype::isFeatureEnabled(const std::string& name) const {
  const std::unique_ptr<QRLVocIterator> it(readParameter(name));
  return it != nullptr;
}

const std::string& QRLVocPrototype::readVersion() {
  // Held across the lookup, so that two first readers cache one text.
  QRLLockGuard guard(m_lock);
  if (!m_version.empty()) return m_version;
  const QRLVocPrototype& self = *this;
  const std::unique_ptr<QRLVocIterator> it(self.readParameter(kVocVersion));
  std::string version;
  if (it && it->getValue(version, kElemData) == 0) m_version.swap(version);
  return m_version;
}

std::string QRLVocPrototype::getVersion() const {
  QRLLockGuard guard(m_lock);
  return m_version;
}

QRLMessage* QRLVocPrototype::getMessage() const {
  QRLLockGuard guard(m_lock);
  return m_msg.get();
}

int QRLVocPrototype::readFromFile(const std::string& path) {
  // Read outside the lock: readers keep using the old vocabulary meanwhile.
  const boost::shared_ptr<QRLMessage> fresh = owned(QRLMsgFactory::createNew());
  if (!fresh || fresh->fromTextFile(path) != 0) return -1;
  replace(fresh);
  return 0;
}

int QRLVocPrototype::saveToFile(const std::string& path) const {
  QRLLockGuard guard(m_lock);
  if (!m_msg) return -1;
  return m_msg->toTextFile(path);
}

QRLVocIterator* QRLVocPrototype::newIteratorWithInit() { return newIterator(); }

QRLVocIterator* QRLVocPrototype::newIterator() const {
  QRLLockGuard guard(m_lock);
  if (!m_msg) return nullptr;
  return new QRLVocIterator(m_msg);
}

void QRLVocPrototype::reset(QRLMessage* msg) { replace(owned(msg)); }

void QRLVocPrototype::replace(const boost::shared_ptr<QRLMessage>& msg) {
  boost::shared_ptr<QRLMessage> old;
  {
    QRLLockGuard guard(m_lock);
    old.swap(m_msg);
    m_msg = msg;
    // m_version stays: the process reports one version for its life.
  }
  // old goes here, outside the lock, unless iterators still walk it.
}

// The new vocabulary is filled before it replaces the old one, so that no
// reader ever walks a half-built one, and the source may be the old one.
int QRLVocPrototype::Reader::operator()(const QRLMessageIterator& it, QRLVocPrototype& voc) const {
  const boost::shared_ptr<QRLMessage> fresh = owned(QRLMsgFactory::createNew());
  if (!fresh) return -1;
  {
    const std::unique_ptr<QRLMessageIterator> target(fresh->newIterator());
    if (fresh->create(nullptr) != 0 || !target || target->seekRoot() != 0 ||
        target->newChild(kElemData) != 0 || target->newChild(kElemSection) != 0) {
      voc.replace(boost::shared_ptr<QRLMessage>());
      return -1;
    }
    if (it.firstChild() == 0) {
      do {
        if (target->copyToChild(it) != 0) {
          it.seekUp();
          voc.replace(boost::shared_ptr<QRLMessage>());
          return -1;
        }
      } while (it.nextSibling() == 0);
      it.seekUp();
    }
  }
  voc.replace(fresh);
  return 0;
}

int QRLVocPrototype::Writer::operator()(QRLMessageIterator& it, const QRLVocPrototype& voc) const {
  const std::unique_ptr<QRLVocIterator> items(voc.newIterator());
  if (!items || items->seekRoot() != 0) return -1;
  if (items->firstChild() != 0) return 0;
  do {
    if (it.copyToChild(*items) != 0) {
      items->seekUp();
      return -1;
    }
    it.setNamespaceChild(kNsAgent);
  } while (items->nextSibling() == 0);
  items->seekUp();
  return 0;
}

// ---------------------------------------------------------------------------
// QRLVocLocalPrototype

QRLVocLocalPrototype::QRLVocLocalPrototype() : QRLVocPrototype(nullptr) {}

QRLVocLocalPrototype::~QRLVocLocalPrototype() = default;

QRLVocIterator* QRLVocLocalPrototype::newIteratorWithInit() {
  if (getMessage() == nullptr) {
    // One thread loads; the others find its vocabulary once they get in.
    std::lock_guard<std::mutex> guard(m_loadMutex);
    if (getMessage() == nullptr) {
      const std::string path = QRLInstanceFolders().etc().leaf(kLocalVocabularyFile);
      if (readFromFile(path) != 0) return nullptr;
    }
  }
  return newIterator();
}

// ---------------------------------------------------------------------------
// QRLVocID

QRLVocID::QRLVocID() = default;

QRLVocID::QRLVocID(const char* vocName, const std::string& vocVersion)
    : name(vocName), version(vocVersion) {}

QRLVocID::QRLVocID(const QRLVocID& other) = default;
QRLVocID& QRLVocID::operator=(const QRLVocID& other) = default;
QRLVocID::~QRLVocID() = default;

bool QRLVocID::operator<(const QRLVocID& other) const {
  const int byName = limited_length_string<256, char>::compare(name, other.name);
  if (byName != 0) return byName < 0;
  return version < other.version;
}

bool QRLVocID::operator==(const QRLVocID& other) const {
  return name == other.name && version == other.version;
}

QRLVocID::Reader::Reader(bool plain) : m_plain(plain) {}

int QRLVocID::Reader::operator()(const QRLMessageIterator& it, QRLVocID& id) const {
  std::string vocName;
  std::string vocVersion;
  if (it.getValue(vocName, kElemName) != 0) return -1;
  if (m_plain) {
    if (it.getValue(vocVersion, kElemVersion) != 0) return -1;
  } else {
    if (it.firstChild(kElemParameter) != 0) return -1;
    int result = -1;
    do {
      std::string parameter;
      if (it.getValue(parameter, kElemId) == 0 && parameter == kVocVersion) {
        result = it.getValue(vocVersion, kElemData);
        break;
      }
    } while (it.nextSibling(kElemParameter) == 0);
    it.seekUp();
    if (result != 0) return -1;
  }
  id.name = vocName;
  id.version = vocVersion;
  return 0;
}

int QRLVocID::Writer::operator()(QRLMessageIterator& it, const QRLVocID& id) const {
  it.putObject(id.name, QRLWriterLimitedLengthString(), kElemName);
  it.putObject(id.version, QRLWriterLimitedLengthString(), kElemVersion);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLVocMap

bool QRLVocMap::QRLVocIDSortUniqueName::operator()(const QRLVocID& a, const QRLVocID& b) const {
  return a.name < b.name;
}

QRLVocMap::QRLVocMap(QRLMessage* msg, const VocIDSet& known) : m_msg(owned(msg)), m_vocIDs(known) {}

QRLVocMap::~QRLVocMap() = default;

void QRLVocMap::reset(QRLMessage* msg) {
  {
    std::lock_guard<std::mutex> guard(m_cacheMutex);
    m_cache.reset();
  }
  m_msg = owned(msg);
}

boost::shared_ptr<const QRLVocMapIndex> QRLVocMap::index() const {
  std::lock_guard<std::mutex> guard(m_cacheMutex);
  if (m_cache && m_cache->current()) return m_cache;
  m_cache.reset();
  boost::shared_ptr<const QRLVocMapIndex> fresh =
      buildIndex(m_msg.get(), m_vocIDs.empty() ? nullptr : &m_vocIDs);
  if (fresh->binary != nullptr) m_cache = fresh;
  return fresh;
}

QRLVocMapIterator* QRLVocMap::read() const {
  if (!m_msg) return nullptr;
  try {
    std::unique_ptr<QRLVocMapIterator> it(new QRLVocMapIterator(m_msg, index()));
    it->m_restrictVocSet = m_restrictVocSet;
    return it.release();
  } catch (const std::exception&) {
    return nullptr;
  }
}

QRLVocMapIterator* QRLVocMap::readParameter(const std::string& name) const {
  std::unique_ptr<QRLVocMapIterator> it(read());
  if (!it || it->seekParameter(name) != 0) return nullptr;
  return it.release();
}

QRLVocMapIterator* QRLVocMap::readCategory(const std::set<std::string>& categories) const {
  QRLVocMapIterator* it = read();
  if (it != nullptr) it->setRestrictSet(categories);
  return it;
}

QRLVocMapIterator* QRLVocMap::readCategory(const std::string& category) const {
  std::set<std::string> one;
  return readCategory(oneCategory(category, one));
}

bool QRLVocMap::isFeatureEnabled(const std::string& name) const {
  const std::unique_ptr<QRLVocMapIterator> it(readParameter(name));
  return it != nullptr;
}

int QRLVocMap::erase(const QRLVocID& id) {
  const std::unique_ptr<QRLVocMapIterator> it(read());
  if (!it || it->firstVocabulary() != 0) return -1;
  do {
    if (it->getVocID() == id) return it->deleteFromChild() == 0 ? 0 : -1;
  } while (it->nextVocabulary() == 0);
  return -1;
}

int QRLVocMap::insert(QRLMessage* map, const QRLVocID& id,
                      boost::intrusive_ptr<QRLVocPrototype> voc) {
  if (map == nullptr) return -1;
  const std::unique_ptr<QRLMessageIterator> walk(map->newIterator());
  if (!walk) return -1;
  if (holdsVocabulary(*walk, id)) return 0;
  if (!voc || walk->seekRoot() != 0 || walk->newChild(kElemVocabulary) != 0) return -1;
  // The version is not written: an item's version is the one its content
  // holds.
  if (walk->putValue(std::string(id.name.c_str()), kElemName) != 0 ||
      QRLVocPrototype::Writer()(*walk, *voc) != 0) {
    walk->deleteFromChild();
    return -1;
  }
  return 0;
}

int QRLVocMap::insert(QRLMessage* map, const QRLMessageIterator& source) {
  QRLVocID id;
  if (QRLVocID::Reader()(source, id) != 0 || map == nullptr) return -1;
  const std::unique_ptr<QRLMessageIterator> walk(map->newIterator());
  if (!walk) return -1;
  if (holdsVocabulary(*walk, id)) return 0;
  if (walk->seekRoot() != 0 || walk->newChild(kElemVocabulary) != 0) return -1;
  if (source.firstChild() == 0) {
    do {
      if (walk->copyToChild(source) != 0) {
        // A reader never sees half a vocabulary.
        source.seekUp();
        walk->deleteFromChild();
        return -1;
      }
    } while (source.nextSibling() == 0);
    source.seekUp();
  }
  return 0;
}

int QRLVocMap::setRestrictVocSet(const std::set<std::string>& names) {
  VocIDSet collected;
  if (!m_vocIDs.empty()) {
    for (const std::string& name : names) {
      const VocIDSet::const_iterator known = m_vocIDs.find(QRLVocID(name.c_str(), std::string()));
      if (known == m_vocIDs.end()) return -1;
      collected.insert(*known);
    }
  } else if (!names.empty()) {
    const std::unique_ptr<QRLVocMapIterator> it(read());
    if (!it) return -1;
    it->m_restrictVocSet.clear();
    if (it->firstVocabulary() != 0) return -1;
    do {
      const QRLVocID& id = it->getVocID();
      if (names.count(id.name.c_str()) != 0) collected.insert(id);
    } while (it->nextVocabulary() == 0);
  }
  m_restrictVocSet.swap(collected);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLVocMapIterator

namespace {

const std::vector<QRLVocMapIndex::Vocabulary>& vocabulariesOf(
    const boost::shared_ptr<const QRLVocMapIndex>& index) {
  static const std::vector<QRLVocMapIndex::Vocabulary> none;
  return index ? index->vocabularies : none;
}

}  // namespace

QRLVocMapIterator::QRLVocMapIterator(QRLMessage* msg, const QRLVocMap::VocIDSet* known)
    : QRLVocIterator(msg), m_current(0) {
  if (msg == nullptr) {
    QRL::abort("QRLFunctionalityCore", kNullMapMessageSource, kNullMapMessageLine,
               kNullMapMessageFunction, kNullMapMessageFunction);
    return;
  }
  m_vocabularies = buildIndex(msg, known != nullptr && !known->empty() ? known : nullptr);
}

QRLVocMapIterator::QRLVocMapIterator(const boost::shared_ptr<QRLMessage>& owner,
                                     const boost::shared_ptr<const QRLVocMapIndex>& index)
    : QRLVocIterator(owner), m_vocabularies(index), m_current(0) {}

QRLVocMapIterator::QRLVocMapIterator(const QRLVocMapIterator* other)
    : QRLVocIterator(static_cast<const QRLVocIterator*>(other)), m_current(0) {
  if (other != nullptr) {
    m_restrictVocSet = other->m_restrictVocSet;
    m_vocabularies = other->m_vocabularies;
    m_current = other->m_current;
  }
}

// The index is shared, so the same position names the same vocabulary.
QRLVocMapIterator::QRLVocMapIterator(const QRLVocMapIterator& other)
    : QRLVocIterator(other),
      m_restrictVocSet(other.m_restrictVocSet),
      m_vocabularies(other.m_vocabularies),
      m_current(other.m_current) {}

QRLVocMapIterator& QRLVocMapIterator::operator=(const QRLVocMapIterator& other) {
  if (this != &other) {
    QRLVocIterator::operator=(other);
    m_restrictVocSet = other.m_restrictVocSet;
    m_vocabularies = other.m_vocabularies;
    m_current = other.m_current;
  }
  return *this;
}

QRLVocMapIterator::~QRLVocMapIterator() = default;

QRLVocMapIterator* QRLVocMapIterator::newIterator() const { return new QRLVocMapIterator(*this); }

int QRLVocMapIterator::filterVocByID() const {
  const std::vector<QRLVocMapIndex::Vocabulary>& all = vocabulariesOf(m_vocabularies);
  while (m_current < all.size() && !m_restrictVocSet.empty() &&
         m_restrictVocSet.find(all[m_current].id) == m_restrictVocSet.end())
    ++m_current;
  return m_current < all.size() ? 0 : -1;
}

int QRLVocMapIterator::standOnCurrent() const {
  const std::vector<QRLVocMapIndex::Vocabulary>& all = vocabulariesOf(m_vocabularies);
  if (m_current >= all.size()) return -1;
  // The position is the iterator's mutable state, as in every const move.
  const_cast<QRLVocMapIterator*>(this)->QRLBinaryIterator::operator=(all[m_current].item);
  return 0;
}

int QRLVocMapIterator::firstVocabulary() const {
  m_current = 0;
  if (filterVocByID() != 0) return -1;
  return standOnCurrent();
}

int QRLVocMapIterator::nextVocabulary() const {
  if (m_current >= vocabulariesOf(m_vocabularies).size()) return -1;
  ++m_current;
  if (filterVocByID() != 0) return -1;
  return standOnCurrent();
}

const QRLVocID& QRLVocMapIterator::getVocID() const {
  static const QRLVocID none;
  const std::vector<QRLVocMapIndex::Vocabulary>& all = vocabulariesOf(m_vocabularies);
  return m_current < all.size() ? all[m_current].id : none;
}

int QRLVocMapIterator::seekRoot() const {
  if (m_current >= vocabulariesOf(m_vocabularies).size()) {
    m_current = 0;
    if (filterVocByID() != 0) return -1;
  }
  return standOnCurrent();
}

int QRLVocMapIterator::seekInCurrent(int item, const std::string& name) const {
  // The tables describe the message as it was; once it changed, search it
  // as it is.
  if (!m_vocabularies || !m_vocabularies->current()) return seekItem(item, name);
  const QRLVocMapIndex::Vocabulary& v = vocabulariesOf(m_vocabularies)[m_current];
  const std::unordered_map<std::string, QRLBinaryIterator>& table =
      item == kElemCategory ? v.categories : v.parameters;
  const std::unordered_map<std::string, QRLBinaryIterator>::const_iterator found = table.find(name);
  if (found == table.end()) return -1;
  const_cast<QRLVocMapIterator*>(this)->QRLBinaryIterator::operator=(found->second);
  return belongsTo(m_restrictSet) ? 0 : -1;
}

int QRLVocMapIterator::seekAcross(int item, const std::string& name) const {
  if (firstVocabulary() != 0) return -1;
  do {
    if (seekInCurrent(item, name) == 0) return 0;
  } while (nextVocabulary() == 0);
  return -1;
}

int QRLVocMapIterator::seekCategory(const std::string& name) const {
  return seekAcross(kElemCategory, name);
}

int QRLVocMapIterator::seekParameter(const std::string& name) const {
  return seekAcross(kElemParameter, name);
}

int QRLVocMapIterator::processAcross(int item, const std::set<std::string>& categories,
                                     bool first) const {
  if (first && firstVocabulary() != 0) return -1;
  bool fromStart = first;
  while (processItem(item, categories, fromStart) != 0) {
    fromStart = true;
    if (nextVocabulary() != 0) return -1;
  }
  return 0;
}

int QRLVocMapIterator::processCategory(const std::set<std::string>& categories, bool first) const {
  return processAcross(kElemCategory, categories, first);
}

int QRLVocMapIterator::processParameter(const std::set<std::string>& categories, bool first) const {
  return processAcross(kElemParameter, categories, first);
}

}  // namespace QRL
