#include <QRLFunctionalityCore/QRLEnvStatus.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLMessage/QRLMessageContainers.h>

#include <cstdint>
#include <string>

namespace QRL {

namespace {

constexpr int kElemSubState = 1588;  // secondary state code
constexpr int kElemVtGuid = 1897;    // id of a virtualization technology

}  // namespace

// ---------------------------------------------------------------------------
// Statics, in load order: each root is the default of its own registry.

QRL_DEFINE_DERIVED_REGISTRY(QRLVtInfo);
QRL_DEFINE_DERIVED_REGISTRY(QRLVtSettings);
QRL_DEFINE_DERIVED_REGISTRY(QRLLogOptions);
QRL_DEFINE_DERIVED_REGISTRY(QRLNativeConfig);
QRL_REGISTER_DERIVED_PARSER(g_vtInfoRegistration, true, QRLVtInfo);
QRL_REGISTER_DERIVED_PARSER(g_vtSettingsRegistration, true, QRLVtSettings);
QRL_REGISTER_DERIVED_PARSER(g_logOptionsRegistration, true, QRLLogOptions);
QRL_REGISTER_DERIVED_PARSER(g_nativeConfigRegistration, true, QRLNativeConfig);

// ---------------------------------------------------------------------------
// QRLEnvStatus

int QRLEnvStatus::Reader::operator()(const QRLMessageIterator& it, QRLEnvStatus& s) const {
  it.getValue(s.state, kElemStateCode);
  it.getValue(s.subState, kElemSubState);
  return 0;
}

int QRLEnvStatus::Writer::operator()(QRLMessageIterator& it, const QRLEnvStatus& s) const {
  it.putValue(s.state, kElemStateCode);
  if (s.subState != 0) it.putValue(s.subState, kElemSubState);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLEnvMListOptions

QRLEnvMListOptions::QRLEnvMListOptions() : count(COUNT_UNSET), type(), statuses() {}

QRLEnvMListOptions::QRLEnvMListOptions(const QRLEnvMListOptions&) = default;

QRLEnvMListOptions& QRLEnvMListOptions::operator=(const QRLEnvMListOptions&) = default;

QRLEnvMListOptions::~QRLEnvMListOptions() = default;

int QRLEnvMListOptions::Reader::operator()(const QRLMessageIterator& it,
                                           QRLEnvMListOptions& o) const {
  // The count is unsigned; a peer that holds it in a signed int sends the
  // unset value as -1, which means the same 32 bits.
  std::int64_t value = 0;
  if (it.getValueLongLong(value, kElemCount) == 0 && value >= INT32_MIN && value <= UINT32_MAX) {
    o.count = static_cast<std::uint32_t>(value);
  }
  it.getValue(o.type, kElemType);
  makeListReader(o.statuses, kElemStatusCode, false)(it, o.statuses);
  return 0;
}

int QRLEnvMListOptions::Writer::operator()(QRLMessageIterator& it,
                                           const QRLEnvMListOptions& o) const {
  if (o.count != COUNT_UNSET) it.putValueLongLong(o.count, kElemCount);
  if (!o.type.empty()) it.putValue(o.type, kElemType);
  makeListWriter(o.statuses, kElemStatusCode)(it, o.statuses);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLVtSettings

QRLVtSettings::QRLVtSettings() : guid(), description() {}

QRLVtSettings::QRLVtSettings(const QRLVtSettings&) = default;

QRLVtSettings& QRLVtSettings::operator=(const QRLVtSettings&) = default;

QRLVtSettings::~QRLVtSettings() = default;

int QRLVtSettings::Reader::operator()(const QRLMessageIterator& it, QRLVtSettings& s) const {
  s.guid.setIsSet(it.getObject(s.guid.value(), kElemVtGuid) == 0);
  s.description.setIsSet(it.getValue(s.description.value(), kElemDescription) == 0);
  return 0;
}

int QRLVtSettings::Writer::operator()(QRLMessageIterator& it, const QRLVtSettings& s) const {
  if (s.guid.isSet()) it.putObject(s.guid.get(), kElemVtGuid);
  if (s.description.isSet()) it.putValue(s.description.get(), kElemDescription);
  return 0;
}

// ---------------------------------------------------------------------------
// Empty roots

QRLVtInfo::QRLVtInfo() = default;
QRLVtInfo::QRLVtInfo(const QRLVtInfo&) = default;
QRLVtInfo& QRLVtInfo::operator=(const QRLVtInfo&) = default;
QRLVtInfo::~QRLVtInfo() = default;
int QRLVtInfo::Reader::operator()(const QRLMessageIterator&, QRLVtInfo&) const { return 0; }
int QRLVtInfo::Writer::operator()(QRLMessageIterator&, const QRLVtInfo&) const { return 0; }

QRLLogOptions::QRLLogOptions() = default;
QRLLogOptions::QRLLogOptions(const QRLLogOptions&) = default;
QRLLogOptions& QRLLogOptions::operator=(const QRLLogOptions&) = default;
QRLLogOptions::~QRLLogOptions() = default;
int QRLLogOptions::Reader::operator()(const QRLMessageIterator&, QRLLogOptions&) const { return 0; }
int QRLLogOptions::Writer::operator()(QRLMessageIterator&, const QRLLogOptions&) const { return 0; }

QRLNativeConfig::QRLNativeConfig() = default;
QRLNativeConfig::QRLNativeConfig(const QRLNativeConfig&) = default;
QRLNativeConfig& QRLNativeConfig::operator=(const QRLNativeConfig&) = default;
QRLNativeConfig::~QRLNativeConfig() = default;
int QRLNativeConfig::Reader::operator()(const QRLMessageIterator&, QRLNativeConfig&) const {
  return 0;
}
int QRLNativeConfig::Writer::operator()(QRLMessageIterator&, const QRLNativeConfig&) const {
  return 0;
}

// ---------------------------------------------------------------------------
// QRLEnvMBase

// Out of line: the virtual table and type information live in this library.
QRLEnvMBase::~QRLEnvMBase() = default;

}  // namespace QRL
