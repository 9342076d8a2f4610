#include <QRLCommon/QRLIP.h>
#include <QRLCommon/QRLLog.h>
#include <QRLCommon/QRLStrings.h>
#include <QRLCore/QRLCachedItem.h>
#include <QRLFunctionalityCore/QRLConfig.h>
#include <QRLFunctionalityCore/QRLEnvConfig.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLFunctionalityCore/internal/QRLFieldHelpers.h>
#include <QRLMessage/QRLMessageContainers.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace QRL {

namespace {

const char kModule[] = "QRLFunctionalityCore";

// Element ids of this unit only.
constexpr int kElemRelease = 1279;       // release of an OS
constexpr int kElemSearchDomain = 1558;  // a search domain: item of the search-domain set
constexpr int kElemBaseSample = 1895;    // id of the sample the environment was made from
constexpr int kElemBaseSnapshot = 1896;  // id of the snapshot the environment was made from
constexpr int kElemChildType = 2153;     // a child type: item of the child-type set
constexpr int kElemQoS = 1476;           // a QoS limit: item of the QoS set
constexpr int kElemCustomized = 1766;    // the configuration was customized

constexpr int kVersionCurrent = 40500;  // version a message made here receives
constexpr int kVersionDefault = 40000;  // version of a configuration read without one

// The canonical order in which the writer emits the elements; an
// element's position is its index. Peers rely on this order.
constexpr int CONFIG_TAG_ORDER[] = {
    kElemName,         kElemDescription,  kElemDomain,    kElemHostname,   kElemAddress,
    kElemArchitecture, kElemOS,           kElemType,      kElemNameserver, kElemSearchDomain,
    kElemBaseSample,   kElemBaseSnapshot, kElemChildType, kElemQoS,        kElemVersion,
};

// The report code of setDisabled without a second cursor, and the function
// text callers match.
constexpr int kSetDisabledIteratorLine = 1201;  // stable report code
const char kSetDisabledFunction[] = "QRL::QRLVEnvConfig::setDisabled";
const char kSetHostnameFunction[] = "QRL::QRLEnvConfig::setHostname";

// The adder of one text item: appended to a vector, inserted into a set.
template <class C>
struct TextItemAdder;
template <class A>
struct TextItemAdder<std::vector<std::string, A> > {
  typedef QRLReaderListDataT<TextReader> type;
};
template <class Cmp, class A>
struct TextItemAdder<std::set<std::string, Cmp, A> > {
  typedef QRLReaderSetDataT<TextReader> type;
};

int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

int compareText(const std::string& a, const std::string& b) { return sign(a.compare(b)); }

// Element by element with cmp; a list that begins the other sorts first.
template <class C, class Cmp>
int compareLists(const C& a, const C& b, Cmp cmp) {
  typename C::const_iterator i = a.begin();
  typename C::const_iterator j = b.begin();
  for (; i != a.end() && j != b.end(); ++i, ++j) {
    const int c = cmp(*i, *j);
    if (c != 0) return c;
  }
  if (i == a.end()) return j == b.end() ? 0 : -1;
  return 1;
}

// The name-to-position table of CONFIG_TAG_ORDER, built once per process
// on first use from the vocabulary's element names; never changed after.
const std::map<std::string, int>& tagPositions() {
  static const std::map<std::string, int> table = [] {
    std::map<std::string, int> positions;
    const int count = static_cast<int>(sizeof(CONFIG_TAG_ORDER) / sizeof(CONFIG_TAG_ORDER[0]));
    for (int position = 0; position < count; ++position) {
      positions.emplace(QRLDefaultMap::findElemID(CONFIG_TAG_ORDER[position]), position);
    }
    return positions;
  }();
  return table;
}

// Deletes a cursor and then the message it belongs to.
void destroyWithMessage(QRLMessageIterator* it) {
  if (it == nullptr) return;
  const QRLMessageHolder message(it->getMessage());
  delete it;
}

// A cursor on a new configuration node 1185 under the root of a new
// message, with namespace 292 saved; null when that cannot be made.
QRLMessageIterator* newConfigNode() {
  QRLMessage* const message = QRLMsgFactory::createNew();
  if (message == nullptr) return nullptr;
  if (message->create(nullptr) != 0) {
    message->destroy();
    return nullptr;
  }
  QRLMessageIterator* const it = message->newIterator();
  if (it == nullptr) {
    message->destroy();
    return nullptr;
  }
  if (it->newChild(kElemEnvConfig) != 0 || it->saveNamespace(kNsAgent) != 0) {
    destroyWithMessage(it);
    return nullptr;
  }
  return it;
}

void applyVersionDefaultAt(QRLMessageIterator& it) {
  int version = 0;
  if (it.getValue(version, kElemVersion) != 0) it.putValue(kVersionDefault, kElemVersion);
}

// No value and no children: the one element an empty list is written as.
bool isEmptyNode(const QRLMessageIterator& it) {
  if (it.firstChild() == 0) {
    it.seekUp();
    return false;
  }
  std::string value;
  return it.getValue(value, 0) == 0 && value.empty();
}

// The prefix length 0 to 32 that a text of decimal digits names; -1 for
// every other text.
int prefixLengthOf(const std::string& text) {
  if (text.empty()) return -1;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    if (value > 32) return -1;
  }
  return value;
}

// What one signed 64-bit decimal number at p, after optional blanks, gives
// as strtoll reads it.
enum class Parsed { none, number, outOfRange };

// value and end are set only for a number.
Parsed parseInt64(const char* p, std::int64_t& value, const char*& end) {
  const int savedErrno = errno;
  errno = 0;
  char* stop = nullptr;
  const long long parsed = std::strtoll(p, &stop, 10);
  const bool outOfRange = errno == ERANGE;
  errno = savedErrno;
  if (stop == p) return Parsed::none;
  if (outOfRange) return Parsed::outOfRange;
  value = static_cast<std::int64_t>(parsed);
  end = stop;
  return Parsed::number;
}

}  // namespace

// ---------------------------------------------------------------------------
// Statics, in load order.

const std::int64_t QRLQoS::unlimited = std::numeric_limits<std::int64_t>::max();

QRL_DEFINE_DERIVED_REGISTRY(QRLEnvConfig);
QRL_DEFINE_DERIVED_REGISTRY(QRLVEnvConfig);
QRL_REGISTER_DERIVED_PARSER(g_vEnvConfigRegistration, false, QRLVEnvConfig, QRLEnvConfig,
                            QRLEnvConfig::Reader);
QRL_REGISTER_DERIVED_PARSER(g_envConfigRegistration, true, QRLEnvConfig);

// ---------------------------------------------------------------------------
// QRLOS

QRLOS::QRLOS() : platform(), name(), version(), release() {}

QRLOS::QRLOS(const char* platformText, const char* nameText, const char* versionText,
             const char* releaseText)
    : platform(), name(), version(), release() {
  if (platformText != nullptr) platform = std::string(platformText);
  if (nameText != nullptr) name = std::string(nameText);
  if (versionText != nullptr) version = std::string(versionText);
  if (releaseText != nullptr) release = std::string(releaseText);
}

QRLOS::QRLOS(const QRLOS&) = default;

QRLOS& QRLOS::operator=(const QRLOS&) = default;

QRLOS::~QRLOS() = default;

int QRLOS::Reader::operator()(const QRLMessageIterator& it, QRLOS& os) const {
  if (it.getValue(os.platform.value(), kElemPlatform1846) == 0) os.platform.setIsSet(true);
  if (it.getValue(os.release.value(), kElemRelease) == 0) os.release.setIsSet(true);
  if (it.getValue(os.version.value(), kElemVersion) == 0) os.version.setIsSet(true);
  if (it.getValue(os.name.value(), kElemName) != 0) return -1;
  os.name.setIsSet(true);
  return 0;
}

int QRLOS::Writer::operator()(QRLMessageIterator& it, const QRLOS& os) const {
  if (os.platform.isSet()) it.putValue(os.platform.get(), kElemPlatform1846);
  if (os.release.isSet()) it.putValue(os.release.get(), kElemRelease);
  if (os.version.isSet()) it.putValue(os.version.get(), kElemVersion);
  return it.putValue(os.name.get(), kElemName);
}

int compareOS(const QRLOS& a, const QRLOS& b) {
  int c = compareNoCase(a.platform.get(), b.platform.get());
  if (c == 0) c = compareNoCase(a.name.get(), b.name.get());
  if (c == 0) c = compareNoCase(a.version.get(), b.version.get());
  if (c == 0) c = compareNoCase(a.release.get(), b.release.get());
  return sign(c);
}

// ---------------------------------------------------------------------------
// QRLQoS

QRLQoS::QRLQoS() : id(), barrier(), limit(0) {}

QRLQoS::QRLQoS(const std::string& qosId) : id(qosId), barrier(), limit(0) {}

QRLQoS::QRLQoS(const QRLQoS&) = default;

QRLQoS& QRLQoS::operator=(const QRLQoS&) = default;

QRLQoS::~QRLQoS() = default;

int QRLQoS::compare(const QRLQoS& other) const {
  const int c = compareText(id, other.id);
  if (c != 0) return c;
  if (limit != other.limit) return limit > other.limit ? 1 : -1;
  if (!barrier.isSet() || !other.barrier.isSet()) return 0;
  if (barrier.get() != other.barrier.get()) return barrier.get() > other.barrier.get() ? 1 : -1;
  return 0;
}

std::string QRLQoS::toString() const {
  std::string text;
  if (barrier.isSet()) text = longlongToStr(barrier.get()) + ":";
  return text + longlongToStr(limit);
}

int QRLQoS::fromString(const std::string& text) {
  std::int64_t first = 0;
  const char* end = nullptr;
  if (parseInt64(text.c_str(), first, end) != Parsed::number) return -1;
  std::int64_t second = first;
  if (*end == ':') {
    std::int64_t parsed = 0;
    const char* secondEnd = nullptr;
    const Parsed result = parseInt64(end + 1, parsed, secondEnd);
    // A number out of range is refused wherever it stands; anything else
    // after the colon leaves the one number.
    if (result == Parsed::outOfRange) return -1;
    if (result == Parsed::number) second = parsed;
  }
  barrier = first;
  limit = second;
  return 0;
}

int QRLQoS::Reader::operator()(const QRLMessageIterator& it, QRLQoS& qos) const {
  if (it.getValue(qos.id, kElemId) != 0) return -1;
  if (it.getValueLongLong(qos.limit, kElemHardLimit) != 0) return -1;
  qos.barrier.setIsSet(it.getValueLongLong(qos.barrier.value(), kElemSoftLimit) == 0);
  return 0;
}

int QRLQoS::Writer::operator()(QRLMessageIterator& it, const QRLQoS& qos) const {
  it.putValue(qos.id, kElemId);
  it.putValueLongLong(qos.limit, kElemHardLimit);
  if (qos.barrier.isSet()) it.putValueLongLong(qos.barrier.get(), kElemSoftLimit);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLIPAddress

QRLIPAddress::QRLIPAddress() : address(), netmask() {}

QRLIPAddress::QRLIPAddress(const std::string& text) : address(), netmask() {
  const std::string::size_type slash = text.find('/');
  if (slash == std::string::npos) {
    address = text;
    return;
  }
  address = text.substr(0, slash);
  setNetmask(text.substr(slash + 1));
}

QRLIPAddress::QRLIPAddress(const std::string& text, std::uint32_t prefixLength)
    : address(text), netmask() {
  const std::uint32_t bound = QRLIPv6::isResembling(address) ? 129 : 33;
  if (prefixLength < bound) netmask = intToStr(static_cast<int>(prefixLength));
}

QRLIPAddress::QRLIPAddress(const std::string& text, const std::string& mask)
    : address(text), netmask() {
  setNetmask(mask);
}

QRLIPAddress::QRLIPAddress(const QRLIPAddress&) = default;

QRLIPAddress& QRLIPAddress::operator=(const QRLIPAddress&) = default;

QRLIPAddress::~QRLIPAddress() = default;

void QRLIPAddress::setNetmask(const std::string& mask) {
  if (!QRLIPv6::isResembling(address) && mask.find('.') != std::string::npos) {
    // A text that is no dotted mask is held as given rather than as "-1".
    const int prefix = QRLIPv4::getPerfixLength(mask);
    netmask = prefix >= 0 ? intToStr(prefix) : mask;
    return;
  }
  netmask = mask;
}

int QRLIPAddress::compare(const QRLIPAddress& other) const {
  int c = 0;
  if (!QRLIPv6::isResembling(address) && !QRLIPv6::isResembling(other.address)) {
    c = QRLIPv4(address).compare(QRLIPv4(other.address));
  } else {
    c = QRLIPv6(address).compare(QRLIPv6(other.address));
  }
  if (c != 0) return sign(c);
  return compareText(netmask, other.netmask);
}

std::string QRLIPAddress::toStringWithNetwork() const {
  if (netmask.empty()) return address;
  return address + "/" + netmask;
}

int QRLIPAddress::Reader::operator()(const QRLMessageIterator& it, QRLIPAddress& ip) const {
  const int result = it.getValue(ip.address, kElemIPAddress);
  if (result != 0) return result;
  std::string mask;
  it.getValue(mask, kElemNetmask);
  ip.setNetmask(mask);
  return 0;
}

int QRLIPAddress::Writer::operator()(QRLMessageIterator& it, const QRLIPAddress& ip) const {
  if (!ip.netmask.empty()) {
    // Only a prefix length becomes a dotted mask: any other text of a
    // peer's goes out as it came, never as a mask it does not mean.
    const int prefix = QRLIPv6::isResembling(ip.address) ? -1 : prefixLengthOf(ip.netmask);
    if (prefix >= 0) {
      it.putValue(QRLIPv4::getNetworkMask(prefix).toString(), kElemNetmask);
    } else {
      it.putValue(ip.netmask, kElemNetmask);
    }
  }
  return it.putValue(ip.address, kElemIPAddress);
}

// ---------------------------------------------------------------------------
// QRLEnvConfig: life cycle

QRLEnvConfig::QRLEnvConfig() : QRLEnvConfig(nullptr, ENV_CONFIG) {}

QRLEnvConfig::QRLEnvConfig(const QRLMessageIterator* it, EnvConfigType type)
    : m_iter(nullptr), m_configType(type), m_core(QRLEnvCoreBasic::createInstance(nullptr, type)) {
  if (!m_core) throw std::bad_alloc();
  if (it != nullptr) Reader()(*it, *this);
}

QRLEnvConfig::QRLEnvConfig(boost::shared_ptr<QRLEnvCoreBasic> record, EnvConfigType type)
    : m_iter(nullptr), m_configType(type), m_core(std::move(record)) {
  if (!m_core) {
    m_core = QRLEnvCoreBasic::createInstance(nullptr, type);
    if (!m_core) throw std::bad_alloc();
    return;
  }
  QRLMessage* const message = isVirtual() ? m_core->getVirtualConfig() : m_core->getConfig();
  if (message == nullptr) return;
  m_iter = message->newIterator();
  if (m_iter == nullptr) {
    message->destroy();
    throw std::bad_alloc();
  }
  applyVersionDefault();
}

QRLEnvConfig::QRLEnvConfig(const QRLEnvConfig& other)
    : m_iter(nullptr), m_configType(other.m_configType), m_core(other.m_core) {
  if (other.m_iter == nullptr) return;
  m_iter = other.m_iter->newIterator(true);
  if (m_iter == nullptr) throw std::bad_alloc();
  applyVersionDefault();
}

// Copy first, then swap: assigning a configuration to itself keeps it.
QRLEnvConfig& QRLEnvConfig::operator=(const QRLEnvConfig& other) {
  QRLEnvConfig copy(other);
  swap(copy);
  return *this;
}

QRLEnvConfig::~QRLEnvConfig() { reset(false); }

void QRLEnvConfig::swap(QRLEnvConfig& other) noexcept {
  std::swap(m_iter, other.m_iter);
  std::swap(m_configType, other.m_configType);
  m_core.swap(other.m_core);
}

void QRLEnvConfig::reset(bool newCore) {
  boost::shared_ptr<QRLEnvCoreBasic> record;
  if (newCore) {
    record = QRLEnvCoreBasic::createInstance(nullptr, m_configType);
    if (!record) throw std::bad_alloc();
  }
  QRLMessageIterator* const it = m_iter;
  m_iter = nullptr;
  destroyWithMessage(it);
  if (newCore) m_core.swap(record);
}

int QRLEnvConfig::initMsg() const {
  if (m_iter != nullptr) return 0;
  QRLMessageIterator* const it = newConfigNode();
  if (it == nullptr) return -1;
  if (!isVirtual()) it->putValue(kVersionCurrent, kElemVersion);
  m_iter = it;
  return 0;
}

void QRLEnvConfig::applyVersionDefault() const {
  if (m_iter != nullptr && !isVirtual()) applyVersionDefaultAt(*m_iter);
}

boost::shared_ptr<QRLMessageIterator> QRLEnvConfig::getMessageIterator() const {
  if (m_iter == nullptr) return boost::shared_ptr<QRLMessageIterator>();
  return boost::shared_ptr<QRLMessageIterator>(m_iter->newIterator(false));
}

const limited_length_string<16, char>& QRLEnvConfig::getType() const { return m_core->type; }

int QRLEnvConfig::getPositionOfTheTag(const std::string& name) const {
  const std::map<std::string, int>& positions = tagPositions();
  const std::map<std::string, int>::const_iterator found = positions.find(name);
  return found != positions.end() ? found->second : -1;
}

// ---------------------------------------------------------------------------
// QRLEnvConfig: reading and writing

int QRLEnvConfig::Reader::operator()(const QRLMessageIterator& it, QRLEnvConfig& config) const {
  // Everything is taken from the source before the target changes: the
  // source may stand in the target's own message.
  QRLMessageIterator* fresh = newConfigNode();
  bool copied = fresh != nullptr;
  if (copied && it.firstChild() == 0) {
    do {
      if (fresh->copyToChild(it) != 0) {
        copied = false;
        break;
      }
    } while (it.nextSibling() == 0);
    it.seekUp();
  }
  if (!copied) {
    destroyWithMessage(fresh);
    const boost::shared_ptr<QRLEnvCoreBasic> empty =
        QRLEnvCoreBasic::createInstance(nullptr, config.m_configType);
    config.reset(false);
    if (empty) config.m_core = empty;
    return -1;
  }
  if (!config.isVirtual()) applyVersionDefaultAt(*fresh);
  // From the source node, not from the copy: the version default stays out
  // of the record.
  const boost::shared_ptr<QRLEnvCoreBasic> record =
      QRLEnvCoreBasic::createInstance(it, config.m_configType);
  config.reset(false);
  config.m_iter = fresh;
  if (!record) return -1;
  config.m_core = record;
  return 0;
}

int QRLEnvConfig::Writer::operator()(QRLMessageIterator& it, const QRLEnvConfig& config) const {
  QRLMessageIterator* const own = config.m_iter;
  if (own == nullptr || own->firstChild() != 0) return 0;
  // Ordered by key; a child joins after those already there with its key.
  // An unlisted element takes the greatest key before it, so it stays
  // behind the elements it followed.
  std::multimap<int, std::unique_ptr<QRLMessageIterator> > children;
  bool complete = true;
  do {
    std::unique_ptr<QRLMessageIterator> child(own->newIterator(false));
    if (!child) {
      complete = false;
      break;
    }
    const int position = config.getPositionOfTheTag(child->curName());
    const int key = position >= 0 ? position : (children.empty() ? -1 : children.rbegin()->first);
    children.emplace(key, std::move(child));
  } while (own->nextSibling() == 0);
  own->seekUp();
  if (!complete) return -1;
  for (const auto& entry : children) {
    if (it.copyToChild(*entry.second) != 0) return -1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// QRLEnvConfig: filters

namespace {

// The elements of the basic group, in the order they are written; the
// address comes last, and alone among them also sets the address bit when
// read.
constexpr int kFilterBasicElements[] = {kElemName,         kElemDomain, kElemHostname, kElemType,
                                        kElemArchitecture, kElemOS,     kElemAddress};

}  // namespace

int QRLEnvConfig::FilterConfigReader::operator()(const QRLMessageIterator& it, int& mask) const {
  if (it.seekPresence(kElemNameserver) == 0) mask |= FILTER_NAMESERVERS;
  if (it.seekPresence(kElemSearchDomain) == 0) mask |= FILTER_SEARCH_DOMAINS;
  if (it.seekPresence(kElemAddress) == 0) {
    mask |= FILTER_BASIC | FILTER_ADDRESSES;
    return 0;
  }
  for (const int id : kFilterBasicElements) {
    if (id != kElemAddress && it.seekPresence(id) == 0) {
      mask |= FILTER_BASIC;
      break;
    }
  }
  return 0;
}

int QRLEnvConfig::FilterConfigWriter::operator()(QRLMessageIterator& it, const int& mask) const {
  if ((mask & FILTER_BASIC) != 0) {
    for (const int id : kFilterBasicElements) it.putChild(id);
  } else if ((mask & FILTER_ADDRESSES) != 0) {
    it.putChild(kElemAddress);
  }
  if ((mask & FILTER_NAMESERVERS) != 0) it.putChild(kElemNameserver);
  if ((mask & FILTER_SEARCH_DOMAINS) != 0) it.putChild(kElemSearchDomain);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLEnvConfig: element helpers

void QRLEnvConfig::removeFirst(int id) const {
  if (m_iter->seek(id) == 0 && m_iter->deleteFromChild() != 0) m_iter->seekUp();
}

void QRLEnvConfig::removeAll(int id) const {
  while (m_iter->firstChild(id) == 0) {
    if (m_iter->deleteFromChild() != 0) {
      m_iter->seekUp();
      return;
    }
  }
}

template <int (QRLMessageIterator::*Get)(std::string&, int) const>
int QRLEnvConfig::getAttr(QRLOptionalProperty<std::string>& value, int id) const {
  if (m_iter == nullptr) return -1;
  if ((m_iter->*Get)(value.value(), id) == 0) {
    value.setIsSet(true);
    return 0;
  }
  value.setIsSet(false);
  return m_iter->seekPresence(id) == 0 ? -1 : 0;
}

template <int (QRLMessageIterator::*Put)(const std::string&, int)>
int QRLEnvConfig::setAttr(const QRLOptionalProperty<std::string>& value, int id) {
  if (initMsg() != 0) return -1;
  removeFirst(id);
  if (!value.isSet()) return 0;
  return (m_iter->*Put)(value.get(), id);
}

template <class C>
int QRLEnvConfig::getOptionalList(QRLOptionalProperty<C>& list, int id) const {
  if (m_iter == nullptr) return -1;
  list.value().clear();
  list.setIsSet(false);
  typedef typename TextItemAdder<C>::type Adder;
  if (m_iter->getObject(list.value(), QRLReaderListT<int, Adder>(id, true), 0) != 0) {
    list.value().clear();
    return m_iter->seekPresence(id) == 0 ? -1 : 0;
  }
  if (list.get().size() == 1 && list.get().begin()->empty()) list.value().clear();
  list.setIsSet(true);
  return 0;
}

template <class C, class W>
int QRLEnvConfig::setList(const QRLOptionalProperty<C>& list, int id, const W& itemWriter,
                          int nsId) {
  if (initMsg() != 0) return -1;
  removeAll(id);
  if (!list.isSet()) return 0;
  const bool saved = nsId != 0 && m_iter->saveNamespace(nsId) == 0;
  const int result = list.get().empty()
                         ? m_iter->putChild(id)
                         : m_iter->putObject(list.get(), makeListWriter(itemWriter, id), 0);
  if (saved) m_iter->saveNamespace(0);
  return result;
}

template <class C>
int QRLEnvConfig::setOptionalList(const QRLOptionalProperty<C>& list, int id, int nsId) {
  return setList(list, id, TextWriter(), nsId);
}

int QRLEnvConfig::getStringAttr(QRLOptionalProperty<std::string>& value, int id) const {
  return getAttr<&QRLMessageIterator::getValue>(value, id);
}

int QRLEnvConfig::setStringAttr(const QRLOptionalProperty<std::string>& value, int id) {
  return setAttr<&QRLMessageIterator::putValue>(value, id);
}

int QRLEnvConfig::getStringBase64Attr(QRLOptionalProperty<std::string>& value, int id) const {
  return getAttr<&QRLMessageIterator::getValueBase64>(value, id);
}

int QRLEnvConfig::setStringBase64Attr(const QRLOptionalProperty<std::string>& value, int id) {
  return setAttr<&QRLMessageIterator::putValueBase64>(value, id);
}

// ---------------------------------------------------------------------------
// QRLEnvConfig: accessors

int QRLEnvConfig::getName(QRLOptionalProperty<std::string>& name) const {
  return getStringAttr(name, kElemName);
}

int QRLEnvConfig::setName(const QRLOptionalProperty<std::string>& name) {
  return setStringAttr(name, kElemName);
}

int QRLEnvConfig::getDescription(QRLOptionalProperty<std::string>& description) const {
  return getStringBase64Attr(description, kElemDescription);
}

int QRLEnvConfig::setDescription(const QRLOptionalProperty<std::string>& description) {
  return setStringBase64Attr(description, kElemDescription);
}

int QRLEnvConfig::getDomain(QRLOptionalProperty<std::string>& domain) const {
  return getStringAttr(domain, kElemDomain);
}

int QRLEnvConfig::setDomain(const QRLOptionalProperty<std::string>& domain) {
  return setStringAttr(domain, kElemDomain);
}

int QRLEnvConfig::getHostname(QRLOptionalProperty<std::string>& hostname) const {
  return getStringAttr(hostname, kElemHostname);
}

int QRLEnvConfig::setHostname(const QRLOptionalProperty<std::string>& hostname) {
  Log2(kModule, __FILE__, __LINE__, kSetHostnameFunction, kSetHostnameFunction)
      .put(4, "Calling [%s]", kSetHostnameFunction);
  return setStringAttr(hostname, kElemHostname);
}

int QRLEnvConfig::getArchitecture(QRLOptionalProperty<std::string>& architecture) const {
  return getStringAttr(architecture, kElemArchitecture);
}

int QRLEnvConfig::setArchitecture(const QRLOptionalProperty<std::string>& architecture) {
  return setStringAttr(architecture, kElemArchitecture);
}

int QRLEnvConfig::getOS(QRLOS& os) const {
  if (m_iter == nullptr) return -1;
  return m_iter->getObject(os, kElemOS);
}

int QRLEnvConfig::setOS(const QRLOS& os) {
  if (initMsg() != 0) return -1;
  removeFirst(kElemOS);
  return m_iter->putObject(os, kElemOS);
}

int QRLEnvConfig::getAddresses(QRLOptionalProperty<std::vector<QRLIPAddress> >& addresses) const {
  if (m_iter == nullptr) return -1;
  std::vector<QRLIPAddress>& list = addresses.value();
  list.clear();
  addresses.setIsSet(false);
  if (m_iter->firstChild(kElemAddress) != 0) return 0;
  bool first = true;
  int result = 0;
  do {
    QRLIPAddress ip;
    if (QRLIPAddress::Reader()(*m_iter, ip) != 0) {
      // Only a lone empty element is the empty list.
      const bool marker = first && isEmptyNode(*m_iter) && m_iter->nextSibling(kElemAddress) != 0;
      result = marker ? 0 : -1;
      break;
    }
    list.push_back(std::move(ip));
    first = false;
  } while (m_iter->nextSibling(kElemAddress) == 0);
  m_iter->seekUp();
  if (result != 0) {
    list.clear();
    return -1;
  }
  addresses.setIsSet(true);
  return 0;
}

int QRLEnvConfig::setAddresses(const QRLOptionalProperty<std::vector<QRLIPAddress> >& addresses) {
  return setList(addresses, kElemAddress, QRLIPAddress::Writer(), 0);
}

int QRLEnvConfig::setType(const limited_length_string<16, char>& type) {
  // A view into the cache mapping is never written here: the type goes
  // into a private copy of the record, owned by this configuration.
  if (boost::get_deleter<QRLCachedItem::deleter_fake>(m_core) != nullptr) {
    boost::shared_ptr<QRLEnvCoreBasic> copy = QRLEnvCoreBasic::createInstance(*m_core);
    if (!copy) return -1;
    m_core.swap(copy);
  }
  if (initMsg() != 0) return -1;
  removeFirst(kElemType);
  m_core->type = type;
  if (!type.isSet()) return 0;
  const char* const text = type.c_str();
  return m_iter->putValue(text, static_cast<int>(std::strlen(text)), kElemType);
}

int QRLEnvConfig::getNameservers(QRLOptionalProperty<std::vector<std::string> >& servers) const {
  return getOptionalList(servers, kElemNameserver);
}

int QRLEnvConfig::setNameservers(const QRLOptionalProperty<std::vector<std::string> >& servers) {
  if (!servers.isSet()) return setOptionalList(servers, kElemNameserver);
  // Duplicates: the same text, or two texts that both read as one
  // address. Host names are never merged.
  std::set<std::string> texts;
  std::set<std::string> addresses;
  std::vector<std::string> kept;
  for (const std::string& server : servers.get()) {
    QRLIPv6 parsed;
    const bool isAddress = parsed.fromString(server);
    const std::string canonical = isAddress ? parsed.toString() : std::string();
    if (texts.count(server) != 0 || (isAddress && addresses.count(canonical) != 0)) continue;
    texts.insert(server);
    if (isAddress) addresses.insert(canonical);
    kept.push_back(server);
  }
  return setOptionalList(QRLOptionalProperty<std::vector<std::string> >(kept), kElemNameserver);
}

int QRLEnvConfig::getSearchDomains(QRLOptionalProperty<std::set<std::string> >& domains) const {
  return getOptionalList(domains, kElemSearchDomain);
}

int QRLEnvConfig::setSearchDomains(const QRLOptionalProperty<std::set<std::string> >& domains) {
  return setOptionalList(domains, kElemSearchDomain);
}

int QRLEnvConfig::getBaseSampleId(QRLOptionalProperty<QRLGUID>& id) const {
  if (m_iter == nullptr) return -1;
  if (m_iter->getObject(id.value(), kElemBaseSample) == 0) {
    id.setIsSet(true);
    return 0;
  }
  id.setIsSet(false);
  return m_iter->seekPresence(kElemBaseSample) == 0 ? -1 : 0;
}

int QRLEnvConfig::setBaseSampleId(const QRLOptionalProperty<QRLGUID>& id) {
  if (initMsg() != 0) return -1;
  removeFirst(kElemBaseSample);
  if (!id.isSet()) return 0;
  return m_iter->putObject(id.get(), kElemBaseSample);
}

int QRLEnvConfig::getBaseSnapshotId(QRLGUID& id) const {
  if (m_iter == nullptr) return -1;
  return m_iter->getObject(id, kElemBaseSnapshot);
}

int QRLEnvConfig::setBaseSnapshotId(const QRLGUID& id) {
  if (initMsg() != 0) return -1;
  removeFirst(kElemBaseSnapshot);
  return m_iter->putObject(id, kElemBaseSnapshot);
}

int QRLEnvConfig::getChildTypes(QRLOptionalProperty<std::set<std::string> >& types) const {
  return getOptionalList(types, kElemChildType);
}

int QRLEnvConfig::setChildTypes(const QRLOptionalProperty<std::set<std::string> >& types) {
  return setOptionalList(types, kElemChildType);
}

int QRLEnvConfig::getConfigCustomized(bool& customized) const {
  if (m_iter == nullptr) return -1;
  return m_iter->getValue(customized, kElemCustomized);
}

int QRLEnvConfig::getAgentVersion() const {
  if (m_iter == nullptr || isVirtual()) return -1;
  int version = 0;
  return m_iter->getValue(version, kElemVersion) == 0 ? version : kVersionDefault;
}

namespace {

// A getter's value, or the empty value when the getter fails.
template <class T, class Get>
T readOrEmpty(Get get) {
  T value = T();
  if (get(value) != 0) value = T();
  return value;
}

}  // namespace

int QRLEnvConfig::compare(const QRLEnvConfig& other) const {
  typedef QRLOptionalProperty<std::string> Text;
  typedef QRLOptionalProperty<std::vector<QRLIPAddress> > Addresses;
  typedef QRLOptionalProperty<std::vector<std::string> > TextList;
  typedef QRLOptionalProperty<std::set<std::string> > TextSet;
  const auto textOf = [](const QRLEnvConfig& c, int (QRLEnvConfig::*get)(Text&) const) {
    return readOrEmpty<Text>([&](Text& v) { return (c.*get)(v); }).get();
  };
  const auto compareTexts = [&](int (QRLEnvConfig::*get)(Text&) const) {
    return compareText(textOf(*this, get), textOf(other, get));
  };
  const auto compareTextLists = [](const auto& a, const auto& b) {
    return compareLists(a.get(), b.get(), compareText);
  };

  int c = compareTexts(&QRLEnvConfig::getName);
  if (c == 0) c = compareTexts(&QRLEnvConfig::getDomain);
  if (c == 0) c = sign(limited_length_string<16, char>::compare(getType(), other.getType()));
  if (c == 0) c = compareTexts(&QRLEnvConfig::getHostname);
  if (c == 0) c = compareTexts(&QRLEnvConfig::getDescription);
  if (c == 0) c = compareTexts(&QRLEnvConfig::getArchitecture);
  if (c != 0) return c;

  const QRLOS os = readOrEmpty<QRLOS>([this](QRLOS& v) { return getOS(v); });
  const QRLOS otherOS = readOrEmpty<QRLOS>([&other](QRLOS& v) { return other.getOS(v); });
  c = compareOS(os, otherOS);
  if (c != 0) return c;

  const Addresses addresses =
      readOrEmpty<Addresses>([this](Addresses& v) { return getAddresses(v); });
  const Addresses otherAddresses =
      readOrEmpty<Addresses>([&other](Addresses& v) { return other.getAddresses(v); });
  c = compareLists(addresses.get(), otherAddresses.get(),
                   [](const QRLIPAddress& a, const QRLIPAddress& b) { return a.compare(b); });
  if (c != 0) return c;

  c = compareTextLists(
      readOrEmpty<TextList>([this](TextList& v) { return getNameservers(v); }),
      readOrEmpty<TextList>([&other](TextList& v) { return other.getNameservers(v); }));
  if (c != 0) return c;
  c = compareTextLists(
      readOrEmpty<TextSet>([this](TextSet& v) { return getSearchDomains(v); }),
      readOrEmpty<TextSet>([&other](TextSet& v) { return other.getSearchDomains(v); }));
  if (c != 0) return c;
  return compareTextLists(
      readOrEmpty<TextSet>([this](TextSet& v) { return getChildTypes(v); }),
      readOrEmpty<TextSet>([&other](TextSet& v) { return other.getChildTypes(v); }));
}

// ---------------------------------------------------------------------------
// QRLVEnvConfig

QRLVEnvConfig::QRLVEnvConfig() : QRLEnvConfig(nullptr, VENV_CONFIG) {}

QRLVEnvConfig::QRLVEnvConfig(const QRLMessageIterator* it) : QRLEnvConfig(it, VENV_CONFIG) {}

QRLVEnvConfig::QRLVEnvConfig(const QRLEnvConfig& other) : QRLEnvConfig(other) {}

QRLVEnvConfig::QRLVEnvConfig(const QRLVEnvConfig& other) : QRLEnvConfig(other) {}

QRLVEnvConfig::QRLVEnvConfig(boost::shared_ptr<QRLEnvCoreBasic> record)
    : QRLEnvConfig(std::move(record), VENV_CONFIG) {}

QRLVEnvConfig& QRLVEnvConfig::operator=(const QRLVEnvConfig& other) {
  QRLEnvConfig::operator=(other);
  return *this;
}

QRLVEnvConfig::~QRLVEnvConfig() = default;

int QRLVEnvConfig::Writer::operator()(QRLMessageIterator& it, const QRLEnvConfig& config) const {
  // The base's stamp comes second and is ignored: the node keeps type 121.
  return it.putObject(config, QRLEnvConfig::Writer(), 0);
}

int QRLVEnvConfig::getQoSes(QRLOptionalProperty<std::set<QRLQoS> >& qoses) const {
  if (m_iter == nullptr) return -1;
  qoses.setIsSet(false);
  if (m_iter->firstChild(kElemQoS) != 0) return 0;
  qoses.setIsSet(true);
  int result = 0;
  do {
    QRLQoS qos;
    if (QRLQoS::Reader()(*m_iter, qos) != 0) {
      // The empty marker of an empty set has no children.
      if (m_iter->firstChild() == 0) {
        m_iter->seekUp();
        result = -1;
      }
      break;
    }
    qoses.value().insert(std::move(qos));
  } while (m_iter->nextSibling(kElemQoS) == 0);
  m_iter->seekUp();
  return result;
}

int QRLVEnvConfig::setQoSes(const QRLOptionalProperty<std::set<QRLQoS> >& qoses) {
  return setList(qoses, kElemQoS, QRLQoS::Writer(), 0);
}

int QRLVEnvConfig::getQoS(QRLOptionalProperty<QRLQoS>& qos) const {
  QRLOptionalProperty<std::set<QRLQoS> > stored;
  if (getQoSes(stored) != 0) return -1;
  qos.setIsSet(false);
  const std::set<QRLQoS>::const_iterator found = stored.get().find(qos.get());
  if (found == stored.get().end()) return -1;
  qos = *found;
  return 0;
}

int QRLVEnvConfig::setQoS(const QRLOptionalProperty<QRLQoS>& qos) {
  QRLOptionalProperty<std::set<QRLQoS> > stored;
  getQoSes(stored);
  stored.value().erase(qos.get());
  stored.value().insert(qos.get());
  stored.setIsSet(true);
  return setQoSes(stored);
}

int QRLVEnvConfig::getDisabled(bool& disabled) const {
  if (m_iter == nullptr) return -1;
  if (m_iter->getValue(disabled, kElemDisabled) != 0) disabled = false;
  return 0;
}

int QRLVEnvConfig::setDisabled(bool disabled) {
  if (initMsg() != 0) return -1;
  const std::unique_ptr<QRLMessageIterator> second(m_iter->newIterator(false));
  if (!second) {
    QRL::abort(kModule, __FILE__, kSetDisabledIteratorLine, kSetDisabledFunction,
               kSetDisabledFunction);
    return -1;
  }
  if (second->seek(kElemDisabled) == 0) second->deleteFromChild();
  return m_iter->putValue(disabled ? 1 : 0, kElemDisabled);
}

}  // namespace QRL
