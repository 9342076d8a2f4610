#include <QRLCommon/QRLStrings.h>
#include <QRLFunctionalityCore/QRLIPFunctors.h>
#include <QRLFunctionalityCore/QRLSession.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLFunctionalityCore/internal/QRLFieldHelpers.h>
#include <QRLMessage/QRLMessageContainers.h>
#include <win32/QRLWinRuntime.h>

#include <climits>
#include <cstdint>
#include <string>

namespace QRL {

namespace {

// Element ids.
constexpr int kTime1961 = 1961;      // a time of a session, required
constexpr int kTime1799 = 1799;      // a time of a session, required
constexpr int kValue1320 = 1320;     // an int of a session; absent for -1
constexpr int kMinorVersion = 1221;  // the minor version as "0.<number>"
constexpr int kToken = 1944;         // the session's security token
constexpr int kValueName = 1240;     // the name of a session value, required

constexpr char kVersionPrefix[] = "0.";  // what precedes the minor version

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// What atoi reads (leading blanks, an optional sign, decimal digits up to
// the first other character, 0 without digits), but held to the int range:
// the text comes from a peer, and atoi's overflow is undefined.
int saturatingAtoi(const char* p) {
  while (isSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // Accumulated as a negative number, whose range holds INT_MIN.
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 - (*p - '0');
    if (value < INT_MIN) {
      value = INT_MIN;
      if (!negative) return INT_MAX;
    }
  }
  if (negative) return static_cast<int>(value);
  return value < -INT_MAX ? INT_MAX : static_cast<int>(-value);
}

// Low 32 bits of a minus low 32 bits of b, as a signed 32-bit difference:
// clocks far apart wrap rather than overflow.
int lowDifference(std::int64_t a, std::int64_t b) {
  const std::uint32_t d = static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b);
  return d <= static_cast<std::uint32_t>(INT_MAX) ? static_cast<int>(d) : -static_cast<int>(~d) - 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// QRLSession

QRLSession::QRLSession()
    : id(),
      time1961(0),
      time1799(0),
      authName(),
      m_sessionData(),
      value1320(-1),
      minorVersion(0),
      token(),
      address(),
      clockOffset(0) {}

QRLSession::QRLSession(const QRLSession&) = default;
QRLSession& QRLSession::operator=(const QRLSession&) = default;
QRLSession::~QRLSession() = default;

QRLSession::ValueMap& QRLSession::getSessionData() { return m_sessionData; }

const QRLSession::ValueMap& QRLSession::getSessionData() const { return m_sessionData; }

int QRLSession::Reader::operator()(const QRLMessageIterator& it, QRLSession& s) const {
  const std::int64_t now = win_time64(nullptr);
  const QRLMessage* const msg = it.getMessage();
  std::int64_t sent = 0;
  if (msg == nullptr || msg->getTime(sent) != 0) return -1;
  s.clockOffset = lowDifference(now, sent);

  if (it.getValue(s.id, kElemId) != 0) return -1;
  if (it.getObject(s.authName, kElemUser) != 0) return -1;
  if (it.getValueTime(s.time1961, kTime1961) != 0) return -1;
  if (it.getValueTime(s.time1799, kTime1799) != 0) return -1;

  if (it.seek(kValue1320) != 0) {
    s.value1320 = -1;
  } else {
    const int result = it.getValue(s.value1320, 0);
    it.seekUp();
    if (result != 0) return -1;
  }

  std::string version;
  if (it.getValue(version, kMinorVersion) != 0) return -1;
  // Only the part after the first point counts.
  const std::string::size_type point = version.find('.');
  if (point == std::string::npos) return -1;
  s.minorVersion = saturatingAtoi(version.c_str() + point + 1);

  // A session without a usable token or address is still a session.
  it.getObject(s.token, kToken);
  it.getObject(s.address, QRLIPReader(), kElemIPAddress);
  if (!skipData) it.getObject(s.getSessionData(), QRLSessionDataReader(), 0);
  return 0;
}

int QRLSession::Writer::operator()(QRLMessageIterator& it, const QRLSession& s) const {
  // Writes into a message held in memory fail only on a broken cursor;
  // nothing here could be retried.
  it.putValue(s.id, kElemId);
  it.putObject(s.authName, kElemUser);
  it.putValueTime(s.time1961, kTime1961);
  it.putValueTime(s.time1799, kTime1799);
  if (s.value1320 != -1) it.putValue(s.value1320, kValue1320);
  it.putValue(kVersionPrefix + intToStr(s.minorVersion), kMinorVersion);
  it.putObject(s.token, kToken);
  if (!s.address.isAny()) it.putObject(s.address, QRLIPWriter(), kElemIPAddress);
  if (!skipData) it.putObject(s.getSessionData(), QRLSessionDataWriter(), 0);
  return 0;
}

// ---------------------------------------------------------------------------
// Named values

int QRLSessionDataReader::operator()(const QRLMessageIterator& it,
                                     QRLSession::ValueMap& data) const {
  typedef QRLReaderMapDataT<QRLReaderIDT<int, TextReader>, QRLAnyData::Reader> Adder;
  const QRLReaderListT<int, Adder> reader(
      Adder(QRLReaderIDT<int, TextReader>(TextReader(), kValueName, true),
            QRLAnyData::Reader(true)),
      kElemData, false);
  return it.getObject(data, reader, 0);
}

int QRLSessionDataWriter::operator()(QRLMessageIterator& it,
                                     const QRLSession::ValueMap& data) const {
  typedef QRLWriterPairItemT<QRLWriterIDT<int, TextWriter, int>, QRLAnyData::Writer> Pair;
  const QRLWriterListT<QRLWriterIDT<int, Pair, int> > writer(QRLWriterIDT<int, Pair, int>(
      Pair(QRLWriterIDT<int, TextWriter, int>(TextWriter(), kValueName), QRLAnyData::Writer()),
      kElemData));
  return it.putObject(data, writer, 0);
}

// ---------------------------------------------------------------------------
// QRLRegisteredClient

QRLRegisteredClient::QRLRegisteredClient() : id(), count(0) {}

int QRLRegisteredClient::Reader::operator()(const QRLMessageIterator& it,
                                            QRLRegisteredClient& c) const {
  if (it.getValue(c.id, kElemId) != 0) return -1;
  return it.getValue(c.count, kElemCount);
}

int QRLRegisteredClient::Writer::operator()(QRLMessageIterator& it,
                                            const QRLRegisteredClient& c) const {
  it.putValue(c.id, kElemId);
  it.putValue(c.count, kElemCount);
  return 0;
}

}  // namespace QRL
