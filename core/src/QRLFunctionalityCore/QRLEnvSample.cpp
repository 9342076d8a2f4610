#include <QRLCommon/QRLStrings.h>
#include <QRLFunctionalityCore/QRLEnvSample.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageContainers.h>

namespace QRL {

namespace {

constexpr int kElemFile = 2289;        // one file name of a file list
constexpr int kElemVersionKey = 2102;  // the version key of a sample configuration

// -1, 0 or 1 as the lowered a sorts before, with or after the lowered b.
int compareLowered(const std::string& a, const std::string& b) {
  return toLower(a).compare(toLower(b));
}

struct StringReader {
  int operator()(const QRLMessageIterator& it, std::string& s) const { return it.getValue(s, 0); }
};
struct StringWriter : QRLWriterBase {
  int operator()(QRLMessageIterator& it, const std::string& s) const { return it.putValue(s, 0); }
};

}  // namespace

QRLVtVersion::QRLVtVersion() = default;
QRLVtVersion::QRLVtVersion(const QRLVtVersion& other) = default;
QRLVtVersion& QRLVtVersion::operator=(const QRLVtVersion& other) = default;
QRLVtVersion::~QRLVtVersion() = default;

bool QRLVtVersion::operator==(const QRLVtVersion& other) const {
  return compareLowered(platform, other.platform) == 0 &&
         compareLowered(architecture, other.architecture) == 0 &&
         compareLowered(third, other.third) == 0;
}

bool QRLVtVersion::operator<(const QRLVtVersion& other) const {
  int c = compareLowered(platform, other.platform);
  if (c == 0) c = compareLowered(architecture, other.architecture);
  if (c == 0) c = compareLowered(third, other.third);
  return c < 0;
}

int QRLVtVersion::Reader::operator()(const QRLMessageIterator& it, QRLVtVersion& version) const {
  it.getValue(version.platform, kElemPlatform1846);
  it.getValue(version.architecture, kElemArchitecture);
  it.getValue(version.third, kElemText2103);
  return 0;
}

int QRLVtVersion::Writer::operator()(QRLMessageIterator& it, const QRLVtVersion& version) const {
  it.putValue(version.platform, kElemPlatform1846);
  it.putValue(version.architecture, kElemArchitecture);
  it.putValue(version.third, kElemText2103);
  return 0;
}

QRLFileListType::QRLFileListType() = default;
QRLFileListType::QRLFileListType(const QRLFileListType& other) = default;
QRLFileListType& QRLFileListType::operator=(const QRLFileListType& other) = default;
QRLFileListType::~QRLFileListType() = default;

int QRLFileListType::Reader::operator()(const QRLMessageIterator& it, QRLFileListType& list) const {
  const QRLReaderListT<int, QRLReaderListDataT<StringReader> > fileList(kElemFile, false);
  fileList(it, list.files);
  return 0;
}

int QRLFileListType::Writer::operator()(QRLMessageIterator& it, const QRLFileListType& list) const {
  makeListWriter(StringWriter(), kElemFile)(it, list.files);
  return 0;
}

QRLEnvSample::QRLEnvSample() = default;
QRLEnvSample::QRLEnvSample(const QRLEnvSample& other) = default;
QRLEnvSample& QRLEnvSample::operator=(const QRLEnvSample& other) = default;
QRLEnvSample::~QRLEnvSample() = default;

int QRLEnvSample::Reader::operator()(const QRLMessageIterator& it, QRLEnvSample& sample) const {
  it.getObject(sample.id, kElemId);
  if (it.seek(kElemConfig1872) != 0) return 0;
  sample.config.reset(new QRLVEnvConfig(&it));
  it.seekUp();
  return 0;
}

int QRLEnvSample::Writer::operator()(QRLMessageIterator& it, const QRLEnvSample& sample) const {
  if (it.putObject(sample.id, kElemId) != 0) return -1;
  if (!sample.config) return 0;
  return it.putObject(*sample.config, QRLEnvConfig::Writer(), kElemConfig1872) == 0 ? 0 : -1;
}

int QRLSampleConf::Reader::operator()(const QRLMessageIterator& it, QRLSampleConf& sample) const {
  if (it.getObject(sample.config, QRLReaderDerived<QRLEnvConfig>(true), kElemConfig1873) != 0)
    return -1;
  it.getObject(sample.id, kElemId);
  it.getValue(sample.name, kElemName);
  it.getValueBase64(sample.data, kElemText1034);
  it.getObject(sample.version, QRLVtVersion::Reader(), kElemVersionKey);
  return 0;
}

int QRLSampleConf::Writer::operator()(QRLMessageIterator& it, const QRLSampleConf& sample) const {
  if (!sample.config) return -1;
  it.putObject(sample.config, QRLWriterDerived<QRLEnvConfig>(), kElemConfig1873);
  if (sample.id.isValid()) it.putObject(sample.id, kElemId);
  if (!sample.name.empty()) it.putValue(sample.name, kElemName);
  if (!sample.data.empty()) it.putValueBase64(sample.data, kElemText1034);
  it.putObject(sample.version, QRLVtVersion::Writer(), kElemVersionKey);
  return 0;
}

// Out of line: the virtual table and type information live in this library.
QRLSampleMBase::~QRLSampleMBase() = default;

}  // namespace QRL
