#include <QRLCommon/QRLIP.h>
#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLEnv.h>
#include <QRLFunctionalityCore/QRLEnvFactory.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>

#include <boost/pointer_cast.hpp>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace QRL {

namespace {

const char kModule[] = "QRLFunctionalityCore";

// Element ids of this unit only.
constexpr int kElemAlertTypes = 1003;  // the alert types of an environment, one 1007 per reason
constexpr int kElemParentEid = 1870;   // the id of the parent environment

// A broken precondition of a maintainer constructor, and the function text
// callers match.
constexpr int kMaintainerPreconditionLine = 2107;  // stable report code
const char kMaintainerFunction[] = "QRL::QRLEnvCoreBasicMaintainer::QRLEnvCoreBasicMaintainer";

typedef QRLOptionalProperty<std::string> Text;

void reportPrecondition() {
  QRL::abort(kModule, __FILE__, kMaintainerPreconditionLine, kMaintainerFunction,
             kMaintainerFunction);
}

// Every fixed field but refCount and the lengths.
void copyFixedFields(const QRLEnvCoreBasic& from, QRLEnvCoreBasic& to) {
  to.parentEID = from.parentEID;
  to.eid = from.eid;
  to.status = from.status;
  to.type = from.type;
  std::memcpy(to.alertTypes, from.alertTypes, sizeof(to.alertTypes));
}

std::uint64_t partLength(const QRLEnvCoreBasic& record, EnvConfigType part) {
  return part == VENV_CONFIG ? record.getVirtualConfigLength() : record.getConfigLength();
}

bool isAlertReason(int reason) { return reason >= 0 && reason < QRLAlertData::ALERT_REASON_COUNT; }

bool isAlertType(int alertType) {
  return alertType >= QRLAlertData::GREEN && alertType <= QRLAlertData::BLACK;
}

// The five alert types as five 1007 children, in reason order.
struct AlertTypesWriter : QRLWriterBase {
  int operator()(QRLMessageIterator& it, const QRLEnvCoreBasic& record) const {
    const QRLWriterIDT<int, QRLAlertTypeWriter> item(QRLAlertTypeWriter(), kElemType);
    for (const QRLAlertData::AlertType alertType : record.alertTypes) item(it, alertType);
    return 0;
  }
};

// The first five 1007 children, in reason order; a value that cannot be
// read or is out of range keeps the reason's type. Never fails: the index
// is the child's place, never a value from the message.
struct AlertTypesReader {
  int operator()(const QRLMessageIterator& it, QRLEnvCoreBasic& record) const {
    if (it.firstChild(kElemType) != 0) return 0;
    int reason = 0;
    do {
      QRLAlertData::AlertType alertType = QRLAlertData::GREEN;
      if (QRLAlertTypeReader()(it, alertType) == 0) record.alertTypes[reason] = alertType;
      ++reason;
    } while (reason < QRLAlertData::ALERT_REASON_COUNT && it.nextSibling(kElemType) == 0);
    it.seekUp();
    return 0;
  }
};

// A set, non-empty text.
bool pick(const Text& text, std::string& title) {
  if (!text.isSet() || text.get().empty()) return false;
  title = text.get();
  return true;
}

// The first non-empty address that does not look like IPv6, else the first
// non-empty one.
bool pickAddress(const QRLEnvConfig& config, std::string& title) {
  QRLOptionalProperty<std::vector<QRLIPAddress> > addresses;
  if (config.getAddresses(addresses) != 0 || !addresses.isSet()) return false;
  const std::string* fallback = nullptr;
  for (const QRLIPAddress& ip : addresses.get()) {
    if (ip.address.empty()) continue;
    if (!QRLIPv6::isResembling(ip.address)) {
      title = ip.address;
      return true;
    }
    if (fallback == nullptr) fallback = &ip.address;
  }
  if (fallback == nullptr) return false;
  title = *fallback;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Statics

const limited_length_string<16, char> QRLEnv::type("generic");

QRL_DEFINE_DERIVED_REGISTRY(QRLEnv);
QRL_REGISTER_DERIVED_PARSER(g_envRegistration, true, QRLEnv);

// ---------------------------------------------------------------------------
// QRLEnvCoreBasicMaintainer

QRLEnvCoreBasicMaintainer::QRLEnvCoreBasicMaintainer()
    : core(), config(), virtualConfig(), configDirty(false), virtualConfigDirty(false) {
  buildDefault();
}

QRLEnvCoreBasicMaintainer::QRLEnvCoreBasicMaintainer(const QRLEID& eid,
                                                     const boost::shared_ptr<QRLEnvConfig>& cfg)
    : core(), config(), virtualConfig(), configDirty(false), virtualConfigDirty(false) {
  if (!cfg || cfg->getConfigType() != ENV_CONFIG) {
    reportPrecondition();
    buildDefault();
    return;
  }
  core = QRLEnvCoreBasic::createInstance(cfg->m_iter, *cfg->m_core, ENV_CONFIG);
  if (!core) throw std::bad_alloc();
  core->eid = eid;
  configDirty = cfg->m_core->getConfigLength() == 0 && cfg->m_iter != nullptr;
  attachViews();
}

QRLEnvCoreBasicMaintainer::QRLEnvCoreBasicMaintainer(const QRLEID& eid,
                                                     const boost::shared_ptr<QRLVEnvConfig>& vcfg)
    : core(), config(), virtualConfig(), configDirty(false), virtualConfigDirty(false) {
  if (!vcfg || vcfg->getConfigType() != VENV_CONFIG) {
    reportPrecondition();
    buildDefault();
    return;
  }
  core = QRLEnvCoreBasic::createInstance(vcfg->m_iter, *vcfg->m_core, VENV_CONFIG);
  if (!core) throw std::bad_alloc();
  core->eid = eid;
  virtualConfigDirty = vcfg->m_core->getVirtualConfigLength() == 0 && vcfg->m_iter != nullptr;
  attachViews();
}

QRLEnvCoreBasicMaintainer::QRLEnvCoreBasicMaintainer(const QRLEID& eid,
                                                     const boost::shared_ptr<QRLEnvConfig>& cfg,
                                                     const boost::shared_ptr<QRLVEnvConfig>& vcfg)
    : core(), config(), virtualConfig(), configDirty(false), virtualConfigDirty(false) {
  if (!cfg || !vcfg) {
    reportPrecondition();
    buildDefault();
    return;
  }
  // From the two messages alone: the arguments' records are not used.
  const boost::shared_ptr<QRLEnvCoreBasic> a =
      QRLEnvCoreBasic::createInstance(cfg->m_iter, ENV_CONFIG);
  const boost::shared_ptr<QRLEnvCoreBasic> b =
      QRLEnvCoreBasic::createInstance(vcfg->m_iter, VENV_CONFIG);
  if (!a || !b) throw std::bad_alloc();
  core = QRLEnvCoreBasic::createInstance(*a, *b);
  if (!core) throw std::bad_alloc();
  core->eid = eid;
  attachViews();
  applyFlagRule();
}

QRLEnvCoreBasicMaintainer::QRLEnvCoreBasicMaintainer(
    const boost::shared_ptr<QRLEnvCoreBasic>& record)
    : core(), config(), virtualConfig(), configDirty(false), virtualConfigDirty(false) {
  if (!record) {
    reportPrecondition();
    buildDefault();
    return;
  }
  core = record;
  attachViews();
}

QRLEnvCoreBasicMaintainer::QRLEnvCoreBasicMaintainer(const QRLEnvCoreBasicMaintainer& other)
    : core(QRLEnvCoreBasic::createInstance(*other.core)),
      config(),
      virtualConfig(),
      configDirty(false),
      virtualConfigDirty(false) {
  if (!core) throw std::bad_alloc();
  attachViews();
  applyFlagRule();
}

QRLEnvCoreBasicMaintainer& QRLEnvCoreBasicMaintainer::operator=(
    const QRLEnvCoreBasicMaintainer& other) {
  QRLEnvCoreBasicMaintainer copy(other);
  swap(copy);
  return *this;
}

QRLEnvCoreBasicMaintainer::~QRLEnvCoreBasicMaintainer() = default;

void QRLEnvCoreBasicMaintainer::swap(QRLEnvCoreBasicMaintainer& other) noexcept {
  core.swap(other.core);
  config.swap(other.config);
  virtualConfig.swap(other.virtualConfig);
  std::swap(configDirty, other.configDirty);
  std::swap(virtualConfigDirty, other.virtualConfigDirty);
}

void QRLEnvCoreBasicMaintainer::buildDefault() {
  core = QRLEnvCoreBasic::createInstance(nullptr, VENV_CONFIG);
  if (!core) throw std::bad_alloc();
  configDirty = false;
  virtualConfigDirty = false;
  attachViews();
}

void QRLEnvCoreBasicMaintainer::attachViews() {
  config.reset(new QRLEnvConfig(core, ENV_CONFIG));
  virtualConfig = QRLEnvFactory::getInstance().createVEnvConfig(core);
  // Never empty for a record: the factory falls back to the plain class.
  if (!virtualConfig) throw std::bad_alloc();
}

void QRLEnvCoreBasicMaintainer::applyFlagRule() {
  if (config->m_iter != nullptr && config->m_core->getConfigLength() == 0) configDirty = true;
  if (virtualConfig->m_iter != nullptr && virtualConfig->m_core->getVirtualConfigLength() == 0) {
    virtualConfigDirty = true;
  }
}

namespace {

// The record whose part of that type holds what a view contributes: its
// serialized message when it was edited, else its record's bytes. Empty
// when the message cannot be serialized or memory runs out.
boost::shared_ptr<QRLEnvCoreBasic> partSource(const QRLMessageIterator* it,
                                              const boost::shared_ptr<QRLEnvCoreBasic>& record,
                                              bool dirty, EnvConfigType part) {
  if (!dirty) return record;
  boost::shared_ptr<QRLEnvCoreBasic> made = QRLEnvCoreBasic::createInstance(it, part);
  // A subtree always takes bytes: none means it could not be serialized.
  if (made && it != nullptr && partLength(*made, part) == 0) made.reset();
  return made;
}

}  // namespace

int QRLEnvCoreBasicMaintainer::sync() {
  if (!configDirty && !virtualConfigDirty) return 0;

  const boost::shared_ptr<QRLEnvCoreBasic> configPart =
      partSource(config->m_iter, config->m_core, configDirty, ENV_CONFIG);
  if (!configPart) return -1;
  if (configDirty && config->getType().isSet() && !virtualConfig->getType().isSet()) {
    core->type = config->getType();
  }

  const boost::shared_ptr<QRLEnvCoreBasic> virtualPart =
      partSource(virtualConfig->m_iter, virtualConfig->m_core, virtualConfigDirty, VENV_CONFIG);
  if (!virtualPart) return -1;
  // The virtual type wins over the configuration's.
  if (virtualConfigDirty && virtualConfig->getType().isSet()) core->type = virtualConfig->getType();

  const boost::shared_ptr<QRLEnvCoreBasic> rebuilt =
      QRLEnvCoreBasic::createInstance(*configPart, *virtualPart);
  if (!rebuilt) return -1;
  copyFixedFields(*core, *rebuilt);

  configDirty = false;
  virtualConfigDirty = false;
  core = rebuilt;
  config->m_core = core;
  virtualConfig->m_core = core;
  return 0;
}

// ---------------------------------------------------------------------------
// QRLEnv: life cycle

QRLEnv::QRLEnv() : m_maintainer() {}

QRLEnv::QRLEnv(const QRLEID& eid, const boost::shared_ptr<QRLEnvConfig>& config)
    : m_maintainer(eid, config) {}

QRLEnv::QRLEnv(const QRLEID& eid, const boost::shared_ptr<QRLVEnvConfig>& virtualConfig)
    : m_maintainer(eid, virtualConfig) {}

QRLEnv::QRLEnv(const QRLEID& eid, const boost::shared_ptr<QRLEnvConfig>& config,
               const boost::shared_ptr<QRLVEnvConfig>& virtualConfig)
    : m_maintainer(eid, config, virtualConfig) {}

QRLEnv::QRLEnv(const boost::shared_ptr<QRLEnvCoreBasic>& record) : m_maintainer(record) {}

QRLEnv::QRLEnv(const QRLEnv& other) : m_maintainer(other.m_maintainer) {}

QRLEnv& QRLEnv::operator=(const QRLEnv& other) {
  m_maintainer = other.m_maintainer;
  return *this;
}

QRLEnv::~QRLEnv() = default;

// ---------------------------------------------------------------------------
// QRLEnv: accessors

std::uint64_t QRLEnv::getSortKey() const { return 0; }

const QRLVEnvConfig& QRLEnv::getVirtualConfig() const { return *m_maintainer.virtualConfig; }

QRLVEnvConfig& QRLEnv::getVirtualConfig() {
  m_maintainer.virtualConfigDirty = true;
  return *m_maintainer.virtualConfig;
}

const QRLEnvConfig& QRLEnv::getConfig() const { return *m_maintainer.config; }

QRLEnvConfig& QRLEnv::getConfig() {
  m_maintainer.configDirty = true;
  return *m_maintainer.config;
}

std::string QRLEnv::getTitle() const {
  const QRLVEnvConfig& virtualConfig = getVirtualConfig();
  const QRLEnvConfig& config = getConfig();
  std::string title;
  Text text;
  if (virtualConfig.getName(text) == 0 && pick(text, title)) return title;
  if (config.getName(text) == 0 && pick(text, title)) return title;
  if (virtualConfig.getHostname(text) == 0 && pick(text, title)) return title;
  if (config.getHostname(text) == 0 && pick(text, title)) return title;
  if (pickAddress(virtualConfig, title) || pickAddress(config, title)) return title;
  return getEID().toString();
}

const QRLEID& QRLEnv::getEID() const { return m_maintainer.core->eid; }

const QRLEID& QRLEnv::getParentEID() const { return m_maintainer.core->parentEID; }

int QRLEnv::setParentEID(const QRLEID& parent) {
  m_maintainer.core->parentEID = parent;
  return 0;
}

const QRLEnvStatus& QRLEnv::getStatus() const { return m_maintainer.core->status; }

int QRLEnv::setStatus(const QRLEnvStatus& status) {
  m_maintainer.core->status = status;
  return 0;
}

const limited_length_string<16, char>& QRLEnv::getType() const { return m_maintainer.core->type; }

QRLAlertData::AlertType QRLEnv::getAlertType(QRLAlertData::AlertReason reason) const {
  if (!isAlertReason(reason)) return QRLAlertData::GREEN;
  return m_maintainer.core->alertTypes[reason];
}

int QRLEnv::setAlertType(QRLAlertData::AlertReason reason, QRLAlertData::AlertType alertType) {
  // The index must never leave the five slots: past them lie the lengths.
  if (!isAlertReason(reason) || !isAlertType(alertType)) return -1;
  m_maintainer.core->alertTypes[reason] = alertType;
  return 0;
}

QRLAlertData::AlertType QRLEnv::getMaxAlertType() const {
  QRLAlertData::AlertType highest = QRLAlertData::GREEN;
  for (const QRLAlertData::AlertType alertType : m_maintainer.core->alertTypes) {
    if (alertType > highest) highest = alertType;
  }
  return highest;
}

void QRLEnv::syncBuffer() { m_maintainer.sync(); }

int QRLEnv::getBuffer(const void** buffer, std::uint64_t* length, const void* hint) const {
  if (m_maintainer.sync() != 0) return -1;
  return m_maintainer.core->getBuffer(buffer, length, hint);
}

const boost::shared_ptr<QRLEnvCoreBasic>& QRLEnv::getCoreBasic() const {
  // Never empty: every constructor makes or is given a record.
  return m_maintainer.core;
}

// ---------------------------------------------------------------------------
// QRLEnv: reading and writing

int QRLEnv::Writer::operator()(QRLMessageIterator& it, const QRLEnv& env) const {
  const QRLEnvCoreBasic& record = *env.getCoreBasic();
  const QRLEnvCoreBasicMaintainer& m = env.m_maintainer;
  it.putObject(record.parentEID, kElemParentEid);
  it.putObject(record.eid, kElemEnvId);
  it.putObject(record.status, kElemStatusCode);
  it.putObject(record, AlertTypesWriter(), kElemAlertTypes);
  it.putObject(boost::shared_ptr<QRLEnvConfig>(m.config), QRLWriterDerived<QRLEnvConfig>(),
               kElemEnvConfig);
  it.putObject(boost::shared_ptr<QRLEnvConfig>(m.virtualConfig), QRLWriterDerived<QRLEnvConfig>(),
               kElemConfig1872);
  return 0;
}

int QRLEnv::Reader::operator()(const QRLMessageIterator& it, QRLEnv& env) const {
  QRLEnvCoreBasicMaintainer& m = env.m_maintainer;
  // A configuration node without a stamp is a plain configuration; the
  // view stays when the node is missing or unreadable.
  boost::shared_ptr<QRLEnvConfig> config = m.config;
  it.getObject(config, QRLReaderDerived<QRLEnvConfig>(true), kElemEnvConfig);
  // Only a node that reads as a virtual configuration is kept.
  boost::shared_ptr<QRLEnvConfig> read;
  it.getObject(read, QRLReaderDerived<QRLEnvConfig>(false), kElemConfig1872);
  boost::shared_ptr<QRLVEnvConfig> virtualConfig = boost::dynamic_pointer_cast<QRLVEnvConfig>(read);
  if (!virtualConfig) virtualConfig.reset(new QRLVEnvConfig());
  if (!config) config.reset(new QRLEnvConfig());
  m.config.swap(config);
  m.virtualConfig.swap(virtualConfig);

  QRLEnvCoreBasic& record = *m.core;
  if (m.virtualConfig->getType().isSet()) {
    record.type = m.virtualConfig->getType();
  } else if (m.config->getType().isSet()) {
    record.type = m.config->getType();
  } else {
    record.type = QRLEnv::type;
  }

  if (it.getObject(record.parentEID, kElemParentEid) != 0) return -1;
  if (it.getObject(record.eid, kElemEnvId) != 0) return -1;
  it.getObject(record.status, kElemStatusCode);
  it.getObject(record, AlertTypesReader(), kElemAlertTypes);

  m.configDirty = true;
  m.virtualConfigDirty = true;
  return 0;
}

int QRLEnv::EnvSPReader::operator()(const QRLMessageIterator& it,
                                    boost::shared_ptr<QRLEnv>& env) const {
  const boost::shared_ptr<QRLEnv> plain(new QRLEnv());
  {
    const std::unique_ptr<QRLMessageIterator> second(it.newIterator(false));
    if (!second) return -1;
    const int result = Reader()(*second, *plain);
    if (result != 0) return result;
  }
  const boost::shared_ptr<QRLEnv> typed = QRLEnvFactory::getInstance().createEnv(plain->getType());
  if (!typed) {
    env = plain;
    return 0;
  }
  const int result = Reader()(it, *typed);
  if (result == 0) env = typed;
  return result;
}

}  // namespace QRL
