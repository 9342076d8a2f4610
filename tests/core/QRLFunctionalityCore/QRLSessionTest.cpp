#include <QRLFunctionalityCore/QRLSession.h>
#include <gtest/gtest.h>
#include <win32/QRLWinRuntime.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLAuthName;
using QRL::QRLGUID;
using QRL::QRLIPv6;
using QRL::QRLMessageIterator;
using QRL::QRLRegisteredClient;
using QRL::QRLSession;
using QRL::QRLSessionDataReader;
using QRL::QRLSessionDataWriter;
using QRL::QRLSID;
using qrltest::childIds;
using qrltest::CodedIterator;
using Msg = qrltest::TestMessage;

typedef std::vector<int> Ids;

void removeChild(QRLMessageIterator& it, int id) {
  if (it.seek(id) == 0) it.deleteFromChild();
}

void replaceText(QRLMessageIterator& it, int id, const std::string& text) {
  removeChild(it, id);
  it.putValue(text, id);
}

QRLSession fullSession() {
  QRLSession s;
  s.id = "session-1";
  s.time1961 = 1700000000;
  s.time1799 = 1700003600;
  s.authName = QRLAuthName("alice", "CORP");
  s.authName.realm = QRLGUID(0, 2LL << 56);
  s.value1320 = 42;
  s.minorVersion = 7;
  s.token.user = QRLSID::createWellKnownSID(QRLSID::AnonymousLogon);
  s.address = QRLIPv6("2001:db8::17");
  return s;
}

// A value subtree: element 1018 holding one child 1026 with the text.
void addValue(QRLSession::ValueMap& data, const std::string& name, const std::string& text) {
  Msg source;
  source.it().newChild(1018);
  source.it().putValue(text, 1026);
  QRLSession::ValueData value;
  value = &source.it();
  data[name] = value;
}

std::string valueText(const QRLSession::ValueData& value) {
  std::string text;
  boost::shared_ptr<QRLMessageIterator> it = value.any();
  if (it) it->getValue(text, 1026);
  return text;
}

// A message stamped now, holding a full session on its root.
class SessionMsg : public Msg {
 public:
  explicit SessionMsg(const QRLSession& s = fullSession(), bool skipData = true) {
    get()->setTime(win_time64(nullptr));
    EXPECT_EQ(0, QRLSession::Writer(skipData)(it(), s));
  }

  int read(QRLSession& s, bool skipData = true) const {
    return QRLSession::Reader(skipData)(it(), s);
  }
};

// ---------------------------------------------------------------------------
// Sessions

TEST(Session, RoundTrip) {
  const QRLSession written = fullSession();
  SessionMsg m(written);
  QRLSession read;
  ASSERT_EQ(0, m.read(read));
  EXPECT_EQ(written.id, read.id);
  EXPECT_EQ(written.time1961, read.time1961);
  EXPECT_EQ(written.time1799, read.time1799);
  EXPECT_EQ(written.authName, read.authName);
  EXPECT_EQ(written.authName.realm, read.authName.realm);
  EXPECT_EQ(42, read.value1320);
  EXPECT_EQ(7, read.minorVersion);
  EXPECT_EQ(written.token.user, read.token.user);
  EXPECT_EQ(0, written.address.compare(read.address));
}

TEST(Session, WriterLeavesOutUnsetValueUnspecifiedAddressAndClockOffset) {
  QRLSession s = fullSession();
  s.value1320 = -1;
  s.address = QRLIPv6();
  s.clockOffset = 77;
  s.minorVersion = 3;
  SessionMsg m(s);
  EXPECT_EQ((Ids{1010, 1025, 1961, 1799, 1221, 1944}), childIds(m.it()));
  std::string version;
  m.it().getValue(version, 1221);
  EXPECT_EQ("0.3", version);

  QRLSession read;
  read.value1320 = 5;
  read.address = QRLIPv6("::1");
  ASSERT_EQ(0, m.read(read));
  // Absence of 1320 survives the trip; an absent address keeps the old one.
  EXPECT_EQ(-1, read.value1320);
  EXPECT_EQ("::1", read.address.toString());
}

TEST(Session, WithoutTimeStampFailsAndLeavesSessionUntouched) {
  SessionMsg m;
  m.get()->clearTime();
  QRLSession s;
  s.id = "before";
  s.clockOffset = 99;
  EXPECT_EQ(-1, m.read(s));
  EXPECT_EQ("before", s.id);
  EXPECT_EQ(99, s.clockOffset);
}

// The local clock minus the message stamp, low 32 bits, as a signed
// difference.
TEST(Session, ClockOffset) {
  const std::int64_t k2p32 = 4294967296LL;
  const struct {
    std::int64_t stampMinusNow;
    int offset;
  } cases[] = {
      {10, -10},         {-3600, 3600},        {0, 0},
      {k2p32 + 10, -10},  // a wrapped difference, not an overflow
      {-k2p32 - 5, 5},   {k2p32 / 2, INT_MIN}, {-(k2p32 / 2) + 1, INT_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stampMinusNow);
    // Retried until the clock does not tick during the read.
    for (int attempt = 0; attempt < 5; ++attempt) {
      SessionMsg m;
      const std::int64_t before = win_time64(nullptr);
      m.get()->setTime(before + c.stampMinusNow);
      QRLSession s;
      ASSERT_EQ(0, m.read(s));
      if (win_time64(nullptr) != before) continue;
      EXPECT_EQ(c.offset, s.clockOffset);
      break;
    }
  }
}

TEST(Session, MinorVersionText) {
  const struct {
    const char* text;
    int result;
    int minorVersion;
  } cases[] = {
      {"0.12", 0, 12},
      {"1.5", 0, 5},
      {"0.", 0, 0},
      {"0.7abc", 0, 7},
      {"0. \t+8", 0, 8},
      {"0.-4", 0, -4},
      {"0.1.2", 0, 1},
      {"x.3", 0, 3},
      {"0.2147483647", 0, INT_MAX},
      {"0.99999999999", 0, INT_MAX},
      {"0.-2147483648", 0, INT_MIN},
      {"0.-99999999999999999999999", 0, INT_MIN},
      {"12", -1, 1000},
      {"", -1, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SessionMsg m;
    replaceText(m.it(), 1221, c.text);
    QRLSession s;
    s.minorVersion = 1000;
    EXPECT_EQ(c.result, m.read(s));
    EXPECT_EQ(c.minorVersion, s.minorVersion);
  }
}

TEST(Session, MissingRequiredPartFails) {
  for (int id : {1010, 1025, 1961, 1799, 1221}) {
    SCOPED_TRACE(id);
    SessionMsg m;
    m.get()->setTime(win_time64(nullptr) + 1000);
    removeChild(m.it(), id);
    QRLSession s;
    EXPECT_EQ(-1, m.read(s));
    // The offset is taken before any field.
    EXPECT_LT(s.clockOffset, -900);
  }
}

TEST(Session, Value1320) {
  const struct {
    const char* text;  // null: no element
    int result;
    int value;
  } cases[] = {
      {nullptr, 0, -1},
      {"17", 0, 17},
      {"-1", 0, -1},
      {"seventeen", -1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(absent)");
    SessionMsg m;
    removeChild(m.it(), 1320);
    if (c.text) m.it().putValue(c.text, 1320);
    QRLSession s;
    s.value1320 = 5;
    EXPECT_EQ(c.result, m.read(s));
    EXPECT_EQ(c.value, s.value1320);
    // The reader stays on the session node.
    EXPECT_EQ(0, m.it().seekPresence(1010));
  }
}

TEST(Session, TokenAndAddressNeverFailTheRead) {
  for (bool removeToken : {true, false}) {
    SessionMsg m;
    if (removeToken) {
      removeChild(m.it(), 1944);
    } else {
      replaceText(m.it(), 1944, "not a token");
    }
    replaceText(m.it(), 1262, "not an address");
    QRLSession s;
    EXPECT_EQ(0, m.read(s));
  }
}

// ---------------------------------------------------------------------------
// Named values

TEST(SessionData, MappedOnlyWithoutSkipData) {
  QRLSession s = fullSession();
  addValue(s.getSessionData(), "b", "second");
  addValue(s.getSessionData(), "a", "first");
  s.getSessionData()["empty"] = QRLSession::ValueData();

  SessionMsg skipped(s);
  EXPECT_EQ(0, skipped.it().seekPresence(1010));
  EXPECT_NE(0, skipped.it().seekPresence(1307));

  SessionMsg m(s, false);
  QRLSession byDefault;
  ASSERT_EQ(0, m.read(byDefault));
  EXPECT_TRUE(byDefault.getSessionData().empty());

  QRLSession read;
  ASSERT_EQ(0, m.read(read, false));
  const QRLSession::ValueMap& data = read.getSessionData();
  ASSERT_EQ(3u, data.size());
  EXPECT_EQ("first", valueText(data.at("a")));
  EXPECT_EQ("second", valueText(data.at("b")));
  EXPECT_TRUE(data.at("empty").empty());
}

TEST(SessionData, WriterOrderAndItemShape) {
  QRLSession::ValueMap data;
  addValue(data, "z", "last");
  addValue(data, "B", "upper");
  data["a"] = QRLSession::ValueData();
  Msg m;
  ASSERT_EQ(0, QRLSessionDataWriter()(m.it(), data));
  // Byte-wise name order; an empty value leaves only the name.
  const struct {
    const char* name;
    Ids children;
  } items[] = {{"B", {1240, 1018}}, {"a", {1240}}, {"z", {1240, 1018}}};
  ASSERT_EQ(0, m.it().firstChild(1307));
  for (const auto& item : items) {
    std::string name;
    m.it().getValue(name, 1240);
    EXPECT_EQ(item.name, name);
    EXPECT_EQ(item.children, childIds(m.it()));
    m.it().nextSibling(1307);
  }
  m.it().seekUp();
  EXPECT_EQ((Ids{1307, 1307, 1307}), childIds(m.it()));
}

TEST(SessionData, DuplicateNamesKeepTheFirstAndMapIsNotCleared) {
  Msg m;
  for (const char* text : {"one", "two"}) {
    m.it().newChild(1307);
    m.it().putValue("dup", 1240);
    m.it().newChild(1018);
    m.it().putValue(text, 1026);
    m.it().seekUp();
    m.it().seekUp();
  }
  QRLSession::ValueMap data;
  addValue(data, "held", "before");
  ASSERT_EQ(0, QRLSessionDataReader()(m.it(), data));
  ASSERT_EQ(2u, data.size());
  EXPECT_EQ("one", valueText(data.at("dup")));
  EXPECT_EQ("before", valueText(data.at("held")));
}

TEST(SessionData, ItemWithoutNameEndsTheReadButNotTheSession) {
  SessionMsg m;
  for (const char* name : {"kept", static_cast<const char*>(nullptr), "lost"}) {
    m.it().newChild(1307);
    if (name) m.it().putValue(name, 1240);
    m.it().seekUp();
  }
  QRLSession::ValueMap direct;
  EXPECT_EQ(-1, QRLSessionDataReader()(m.it(), direct));
  ASSERT_EQ(1u, direct.size());
  EXPECT_TRUE(direct.at("kept").empty());

  QRLSession s;
  EXPECT_EQ(0, m.read(s, false));
  EXPECT_EQ(1u, s.getSessionData().count("kept"));
  EXPECT_EQ(0u, s.getSessionData().count("lost"));
}

// A derived session that keeps its values elsewhere is read and written
// through the accessors.
TEST(SessionData, ReachedThroughTheAccessors) {
  struct ElsewhereSession : QRLSession {
    ValueMap& getSessionData() override { return elsewhere; }
    const ValueMap& getSessionData() const override { return elsewhere; }
    ValueMap elsewhere;
  };
  ElsewhereSession written;
  static_cast<QRLSession&>(written) = fullSession();
  addValue(written.elsewhere, "k", "v");
  SessionMsg m(written, false);
  ElsewhereSession read;
  ASSERT_EQ(0, m.read(read, false));
  ASSERT_EQ(1u, read.elsewhere.size());
  EXPECT_EQ("v", valueText(read.elsewhere.at("k")));
  EXPECT_TRUE(read.QRLSession::getSessionData().empty());
}

// ---------------------------------------------------------------------------
// Registered clients

TEST(RegisteredClient, RoundTripAndMissingParts) {
  QRLRegisteredClient written;
  written.id = "client-7";
  written.count = -3;
  Msg m;
  ASSERT_EQ(0, QRLRegisteredClient::Writer()(m.it(), written));
  EXPECT_EQ((Ids{1010, 1259}), childIds(m.it()));
  QRLRegisteredClient read;
  ASSERT_EQ(0, QRLRegisteredClient::Reader()(m.it(), read));
  EXPECT_EQ("client-7", read.id);
  EXPECT_EQ(-3, read.count);

  // Without 1259 the cursor's own code comes back, with id stored; without
  // 1010 the reader's -1.
  removeChild(m.it(), 1259);
  const CodedIterator coded(m.get());
  QRLRegisteredClient partial;
  partial.count = 9;
  EXPECT_EQ(CodedIterator::kCode, QRLRegisteredClient::Reader()(coded, partial));
  EXPECT_EQ("client-7", partial.id);
  EXPECT_EQ(9, partial.count);

  removeChild(m.it(), 1010);
  m.it().putValue(1, 1259);
  EXPECT_EQ(-1, QRLRegisteredClient::Reader()(coded, partial));
}

}  // namespace
