#include <QRLFunctionalityCore/QRLMigratorBase.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLFunctionalityCore/internal/QRLFieldHelpers.h>
#include <QRLMessage/QRLMessageContainers.h>

#include <string>
#include <vector>

namespace QRL {

namespace {

// Element ids.
constexpr int kService = 1100;    // a service: item of the service list
constexpr int kNameOuter = 1811;  // holds the 1115 that holds the name
constexpr int kFlag1296 = 1296;   // a flag of a migration (empty element)
constexpr int kFlag1821 = 1821;   // a flag of a migration (int 0 or 1)

typedef QRLReaderListT<int, QRLReaderListDataT<Base64Reader> > PathsReader;
typedef QRLReaderListT<int, QRLReaderListDataT<QRLService::Reader> > ServicesReader;

// Reads element 1185 into a configuration of the record's own, so that
// copies sharing the one held keep it unchanged; the new one replaces it
// only when it was read. A record without one ends with an empty
// configuration of kind 0 at least.
void readConfig(const QRLMessageIterator& it, boost::shared_ptr<QRLEnvConfig>& config) {
  const boost::shared_ptr<QRLEnvConfig> fresh(config ? new QRLEnvConfig(*config)
                                                     : new QRLEnvConfig(nullptr, ENV_CONFIG));
  if (it.getObject(*fresh, kElemEnvConfig) == 0 || !config) config = fresh;
}

void readFlag(const QRLMessageIterator& it, QRLOptionalProperty<bool>& flag, int id) {
  flag = it.seekPresence(id) == 0;
}

void writeFlag(QRLMessageIterator& it, const QRLOptionalProperty<bool>& flag, int id) {
  if (flag.isSet() && flag.get()) it.putChild(id);
}

}  // namespace

// ---------------------------------------------------------------------------
// Registries and registrations, in load order.

QRL_DEFINE_DERIVED_REGISTRY(QRLP2VMigrateOptions);
QRL_DEFINE_DERIVED_REGISTRY(QRLCalculateHWNodeNotes);
QRL_DEFINE_DERIVED_REGISTRY(QRLV2PMigrateOptions);
QRL_DEFINE_DERIVED_REGISTRY(QRLV2VMigrateOptions);
QRL_DEFINE_DERIVED_REGISTRY(QRLMigratorCloneOptions);

QRL_REGISTER_DERIVED_PARSER(g_p2vMigrateOptionsRegistration, true, QRLP2VMigrateOptions);
QRL_REGISTER_DERIVED_PARSER(g_calculateHWNodeNotesRegistration, true, QRLCalculateHWNodeNotes);
QRL_REGISTER_DERIVED_PARSER(g_v2pMigrateOptionsRegistration, true, QRLV2PMigrateOptions);
QRL_REGISTER_DERIVED_PARSER(g_v2vMigrateOptionsRegistration, true, QRLV2VMigrateOptions);
QRL_REGISTER_DERIVED_PARSER(g_migratorCloneOptionsRegistration, true, QRLMigratorCloneOptions);

// ---------------------------------------------------------------------------
// QRLP2VMigrateOptions

QRLP2VMigrateOptions::QRLP2VMigrateOptions() : paths(), config(), flag1821(), services(), name() {}
QRLP2VMigrateOptions::QRLP2VMigrateOptions(const QRLP2VMigrateOptions&) = default;
QRLP2VMigrateOptions& QRLP2VMigrateOptions::operator=(const QRLP2VMigrateOptions&) = default;
QRLP2VMigrateOptions::~QRLP2VMigrateOptions() = default;

int QRLP2VMigrateOptions::Reader::operator()(const QRLMessageIterator& it,
                                             QRLP2VMigrateOptions& o) const {
  readConfig(it, o.config);
  o.flag1821.setIsSet(it.getValue(o.flag1821.value(), kFlag1821) == 0);
  it.getObject(o.paths, PathsReader(kElemPath, false), kElemList1346);
  it.getObject(o.services, ServicesReader(kService, false), 0);
  if (it.seek(kNameOuter) != 0) return 0;
  if (it.seek(kElemItem1115) == 0) {
    it.getValue(o.name, kElemName);
    it.seekUp();
  }
  it.seekUp();
  return 0;
}

int QRLP2VMigrateOptions::Writer::operator()(QRLMessageIterator& it,
                                             const QRLP2VMigrateOptions& o) const {
  if (o.config) it.putObject(*o.config, kElemEnvConfig);
  it.putObject(o.paths, makeListWriter(Base64Writer(), kElemPath), kElemList1346);
  if (o.flag1821.isSet()) it.putValue(o.flag1821.get() ? 1 : 0, kFlag1821);
  it.putObject(o.services, makeListWriter(QRLService::Writer(), kService), 0);
  if (!o.name.empty() && it.newChild(kNameOuter) == 0) {
    if (it.newChild(kElemItem1115) == 0) {
      it.putValue(o.name, kElemName);
      it.seekUp();
    }
    it.seekUp();
  }
  return 0;
}

// ---------------------------------------------------------------------------
// QRLV2VMigrateOptions

QRLV2VMigrateOptions::QRLV2VMigrateOptions()
    : flag1152(), flag1296(), flag1014(), config(), type(), text2103() {}
QRLV2VMigrateOptions::QRLV2VMigrateOptions(const QRLV2VMigrateOptions&) = default;
QRLV2VMigrateOptions& QRLV2VMigrateOptions::operator=(const QRLV2VMigrateOptions&) = default;
QRLV2VMigrateOptions::~QRLV2VMigrateOptions() = default;

int QRLV2VMigrateOptions::Reader::operator()(const QRLMessageIterator& it,
                                             QRLV2VMigrateOptions& o) const {
  readFlag(it, o.flag1152, kElemOverwrite);
  readFlag(it, o.flag1296, kFlag1296);
  readFlag(it, o.flag1014, kElemFlag1014);
  o.text2103.setIsSet(it.getValue(o.text2103.value(), kElemText2103) == 0);
  o.type.setIsSet(it.getValue(o.type.value(), kElemType) == 0);
  readConfig(it, o.config);
  return 0;
}

int QRLV2VMigrateOptions::Writer::operator()(QRLMessageIterator& it,
                                             const QRLV2VMigrateOptions& o) const {
  writeFlag(it, o.flag1152, kElemOverwrite);
  writeFlag(it, o.flag1296, kFlag1296);
  writeFlag(it, o.flag1014, kElemFlag1014);
  if (o.text2103.isSet()) it.putValue(o.text2103.get(), kElemText2103);
  if (o.type.isSet()) it.putValue(o.type.get(), kElemType);
  if (o.config) it.putObject(*o.config, kElemEnvConfig);
  return 0;
}

// ---------------------------------------------------------------------------
// Records that carry nothing on the wire

QRLV2PMigrateOptions::QRLV2PMigrateOptions() : config() {}
QRLV2PMigrateOptions::QRLV2PMigrateOptions(const QRLV2PMigrateOptions&) = default;
QRLV2PMigrateOptions& QRLV2PMigrateOptions::operator=(const QRLV2PMigrateOptions&) = default;
QRLV2PMigrateOptions::~QRLV2PMigrateOptions() = default;

int QRLV2PMigrateOptions::Reader::operator()(const QRLMessageIterator&,
                                             QRLV2PMigrateOptions&) const {
  return 0;
}

int QRLV2PMigrateOptions::Writer::operator()(QRLMessageIterator&,
                                             const QRLV2PMigrateOptions&) const {
  return 0;
}

QRLMigratorCloneOptions::QRLMigratorCloneOptions() = default;
QRLMigratorCloneOptions::QRLMigratorCloneOptions(const QRLMigratorCloneOptions&) = default;
QRLMigratorCloneOptions& QRLMigratorCloneOptions::operator=(const QRLMigratorCloneOptions&) =
    default;
QRLMigratorCloneOptions::~QRLMigratorCloneOptions() = default;

int QRLMigratorCloneOptions::Reader::operator()(const QRLMessageIterator&,
                                                QRLMigratorCloneOptions&) const {
  return 0;
}

int QRLMigratorCloneOptions::Writer::operator()(QRLMessageIterator&,
                                                const QRLMigratorCloneOptions&) const {
  return 0;
}

QRLCalculateHWNodeNotes::QRLCalculateHWNodeNotes() = default;
QRLCalculateHWNodeNotes::QRLCalculateHWNodeNotes(const QRLCalculateHWNodeNotes&) = default;
QRLCalculateHWNodeNotes& QRLCalculateHWNodeNotes::operator=(const QRLCalculateHWNodeNotes&) =
    default;
QRLCalculateHWNodeNotes::~QRLCalculateHWNodeNotes() = default;

int QRLCalculateHWNodeNotes::Reader::operator()(const QRLMessageIterator&,
                                                QRLCalculateHWNodeNotes&) const {
  return 0;
}

int QRLCalculateHWNodeNotes::Writer::operator()(QRLMessageIterator&,
                                                const QRLCalculateHWNodeNotes&) const {
  return 0;
}

// Out of line: the virtual table and type information live in this library.
QRLMigratorBase::~QRLMigratorBase() = default;

}  // namespace QRL
