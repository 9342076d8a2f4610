#pragma once
// Client sessions of the agent, with the named values they carry, and
// registered clients.

#include <QRLCommon/QRLIP.h>
#include <QRLFunctionalityCore/QRLAnyData.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLRealm.h>
#include <QRLFunctionalityCore/QRLToken.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <cstdint>
#include <map>
#include <string>

namespace QRL {

struct QRLFC_EXPORT QRLSession {
  // One named value: the subtree of element 1018.
  struct QRLFC_EXPORT ValueData : public QRLAnyData {
    static constexpr int VALUE_ID = 1018;

    ValueData() : QRLAnyData(VALUE_ID) {}
    using QRLAnyData::operator=;
  };
  typedef std::map<std::string, ValueData> ValueMap;

  QRLSession();
  QRLSession(const QRLSession&);
  QRLSession& operator=(const QRLSession&);
  virtual ~QRLSession();

  // The named values; a derived session may keep them elsewhere.
  virtual ValueMap& getSessionData();
  virtual const ValueMap& getSessionData() const;

  std::string id;
  std::int64_t time1961;
  std::int64_t time1799;
  QRLAuthName authName;

 private:
  ValueMap m_sessionData;

 public:
  // -1: not set.
  int value1320;
  // Travels as the text "0." followed by the number.
  int minorVersion;
  QRLToken token;
  // The unspecified address is not written.
  QRLIPv6 address;
  // Seconds the local clock is ahead of the time stamp of the message the
  // session was read from; set by the Reader, never written.
  int clockOffset;

  // Fails without a message time stamp, without 1010, 1025, 1961, 1799 or
  // 1221, on a 1221 without ".", or on a present 1320 that is no int. The
  // token, the address and the values never fail a read. The named values
  // are read only when skipData is false.
  struct QRLFC_EXPORT Reader {
    explicit Reader(bool skip = true) : skipData(skip) {}
    int operator()(const QRLMessageIterator& it, QRLSession& s) const;

    bool skipData;
  };
  // Always 0. The named values are written only when skipData is false.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    explicit Writer(bool skip = true) : skipData(skip) {}
    int operator()(QRLMessageIterator& it, const QRLSession& s) const;

    bool skipData;
  };
};

// The named values of a session as items 1307 of the current node, each
// holding the name in 1240 and the value in 1018.
struct QRLFC_EXPORT QRLSessionDataReader {
  // Adds to the map; a name already held keeps its value. An item without
  // a name ends the read with -1, keeping the entries read before it.
  int operator()(const QRLMessageIterator& it, QRLSession::ValueMap& data) const;
};
struct QRLFC_EXPORT QRLSessionDataWriter : QRLWriterBase {
  // In name order; an empty value writes only the name. 1 when an entry
  // could not be written.
  int operator()(QRLMessageIterator& it, const QRLSession::ValueMap& data) const;
};

struct QRLFC_EXPORT QRLRegisteredClient {
  std::string id;
  int count;

  QRLRegisteredClient();

  // Without 1010: -1; without a readable 1259: the iterator's code, with
  // id already stored.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLRegisteredClient& c) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLRegisteredClient& c) const;
  };
};

}  // namespace QRL
