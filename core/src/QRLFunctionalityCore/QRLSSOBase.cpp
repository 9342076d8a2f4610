#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLSSOBase.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>

#include <string>

namespace QRL {

namespace {

// Element ids.
constexpr int kText1012 = 1012;  // a text of the server configuration, required
constexpr int kText2137 = 2137;  // a text of a service provider, required
constexpr int kText2138 = 2138;  // a text of a service provider, required
constexpr int kText2139 = 2139;  // a text of a service provider, required
constexpr int kData2140 = 2140;  // optional data of a service provider (Base64)
constexpr int kText2141 = 2141;  // an optional text of a service provider
constexpr int kText2142 = 2142;  // a text of a service provider, required
constexpr int kText2143 = 2143;  // a text of a service provider, required
constexpr int kData2144 = 2144;  // data of a service provider (Base64), required

// The readers report at fixed places, so that filters on the log keep
// matching them whatever the build does to paths and function names.
constexpr char kModule[] = "QRLFunctionalityCore";
constexpr char kSource[] = "QRLSSOBase.cpp";
constexpr int kServerReaderLine = 20;  // report line of the server reader
constexpr char kServerReaderFunction[] = "QRL::QRLSSOServerConfig::Reader::operator ()";
constexpr int kProviderReaderLine = 56;  // report line of the provider reader
constexpr char kProviderReaderFunction[] = "QRL::QRLSSOServiceProviderConfig::Reader::operator ()";

// One fixed line for any missing parameter; no value is ever logged.
int missingParameters(int line, const char* function) {
  Log2(kModule, kSource, line, function, function)
      .put("Required configuration parameters are not set");
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// QRLSSOServerConfig

QRLSSOServerConfig::QRLSSOServerConfig() : text1012(), version(), flag1856(false) {}
QRLSSOServerConfig::QRLSSOServerConfig(const QRLSSOServerConfig&) = default;
QRLSSOServerConfig& QRLSSOServerConfig::operator=(const QRLSSOServerConfig&) = default;
QRLSSOServerConfig::~QRLSSOServerConfig() = default;

int QRLSSOServerConfig::Reader::operator()(const QRLMessageIterator& it,
                                           QRLSSOServerConfig& c) const {
  c.flag1856 = it.seekPresence(kElemFlag1856) == 0;
  if (it.getValue(c.text1012, kText1012) != 0 || it.getValue(c.version, kElemVersion) != 0) {
    return missingParameters(kServerReaderLine, kServerReaderFunction);
  }
  return 0;
}

int QRLSSOServerConfig::Writer::operator()(QRLMessageIterator& it,
                                           const QRLSSOServerConfig& c) const {
  it.putValue(c.text1012, kText1012);
  it.putValue(c.version, kElemVersion);
  if (c.flag1856) it.putChild(kElemFlag1856);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLSSOServiceProviderConfig

QRLSSOServiceProviderConfig::QRLSSOServiceProviderConfig()
    : name(),
      flag1856(false),
      text2137(),
      text2138(),
      text2139(),
      data2140(),
      text2141(),
      text2142(),
      text2143(),
      data2144(),
      version() {}
QRLSSOServiceProviderConfig::QRLSSOServiceProviderConfig(const QRLSSOServiceProviderConfig&) =
    default;
QRLSSOServiceProviderConfig& QRLSSOServiceProviderConfig::operator=(
    const QRLSSOServiceProviderConfig&) = default;
QRLSSOServiceProviderConfig::~QRLSSOServiceProviderConfig() = default;

int QRLSSOServiceProviderConfig::Reader::operator()(const QRLMessageIterator& it,
                                                    QRLSSOServiceProviderConfig& c) const {
  c.flag1856 = it.seekPresence(kElemFlag1856) == 0;
  it.getValueBase64(c.data2140, kData2140);
  it.getValue(c.text2141, kText2141);
  it.getValue(c.version, kElemVersion);
  if (it.getValue(c.name, kElemName) != 0 || it.getValue(c.text2137, kText2137) != 0 ||
      it.getValue(c.text2138, kText2138) != 0 || it.getValue(c.text2139, kText2139) != 0 ||
      it.getValue(c.text2142, kText2142) != 0 || it.getValue(c.text2143, kText2143) != 0 ||
      it.getValueBase64(c.data2144, kData2144) != 0) {
    return missingParameters(kProviderReaderLine, kProviderReaderFunction);
  }
  return 0;
}

int QRLSSOServiceProviderConfig::Writer::operator()(QRLMessageIterator& it,
                                                    const QRLSSOServiceProviderConfig& c) const {
  it.putValue(c.name, kElemName);
  if (c.flag1856) it.putChild(kElemFlag1856);
  it.putValue(c.text2137, kText2137);
  it.putValue(c.text2138, kText2138);
  it.putValue(c.text2139, kText2139);
  if (!c.data2140.empty()) it.putValueBase64(c.data2140, kData2140);
  if (!c.text2141.empty()) it.putValue(c.text2141, kText2141);
  it.putValue(c.text2142, kText2142);
  it.putValue(c.text2143, kText2143);
  it.putValueBase64(c.data2144, kData2144);
  if (!c.version.empty()) it.putValue(c.version, kElemVersion);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLSSOBase

// Out of line: the virtual table and type information live in this library.
QRLSSOBase::~QRLSSOBase() = default;

}  // namespace QRL
