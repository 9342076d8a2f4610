/*
 * Checks how the single sign-on server and service provider configurations are written to and read
 * from messages. Fields fall into two kinds: required elements, which are written even when empty
 * and whose absence fails the read with one log line, and optional ones, which are left out when
 * empty and keep the target's field when absent. The flag follows neither rule, as its absence
 * means false. Failure tests write a full configuration, remove or spoil one element, and read it
 * with the log captured.
 */
#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLSSOBase.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLDefaultMap;
using QRL::QRLMessageIterator;
using QRL::QRLSSOServerConfig;
using QRL::QRLSSOServiceProviderConfig;
using QRL::ScopedLogCapture;
using qrltest::childIds;
using Msg = qrltest::TestMessage;

typedef std::vector<int> Ids;

// The cursor must stand on the child to delete it and is back on the parent afterwards, so a
// reader can start at once. An id that is not there is ignored.
void removeChild(QRLMessageIterator& it, int id) {
  if (it.seek(id) == 0) it.deleteFromChild();
}

// The one line a failed read logs.
void expectMissingParametersLine(const ScopedLogCapture& capture, int line, const char* function) {
  const std::vector<QRL::LogRecord> records = capture.records();
  // Fatal on purpose: with no record the access below would run past the end.
  ASSERT_EQ(1u, records.size());
  const QRL::LogRecord& r = records[0];
  EXPECT_EQ("QRLFunctionalityCore", r.module);
  EXPECT_EQ("QRLSSOBase.cpp", r.file);
  EXPECT_EQ(line, r.line);
  EXPECT_EQ(function, r.function);
  EXPECT_FALSE(r.hasLevel);
  EXPECT_EQ("Required configuration parameters are not set", r.text);
}

// ---------------------------------------------------------------------------
// Server

QRLSSOServerConfig server() {
  QRLSSOServerConfig c;
  c.text1012 = "https://sso.example/";
  c.version = "2";
  return c;
}

TEST(SSOServerConfig, RoundTripWithFlag) {
  for (bool flag : {false, true}) {
    SCOPED_TRACE(flag);
    QRLSSOServerConfig c = server();
    c.flag1856 = flag;
    Msg m;
    ASSERT_EQ(0, m.it().putObject(c, 1500));
    ASSERT_EQ(0, m.it().seek(1500));
    // putObject stamps the configuration's type on the node, besides calling for its contents.
    EXPECT_EQ(QRLDefaultMap::typeKey(305, 115), m.it().curType());
    EXPECT_EQ(flag ? Ids({1012, 1223, 1856}) : Ids({1012, 1223}), childIds(m.it()));
    m.it().seekUp();
    ScopedLogCapture capture;
    QRLSSOServerConfig read;
    // Starts from the opposite value, so the false case shows that a missing 1856 actively clears
    // the flag.
    read.flag1856 = !flag;
    ASSERT_EQ(0, m.it().getObject(read, 1500));
    EXPECT_EQ(c.text1012, read.text1012);
    EXPECT_EQ(c.version, read.version);
    EXPECT_EQ(flag, read.flag1856);
    EXPECT_TRUE(capture.records().empty());
  }
}

TEST(SSOServerConfig, MissingRequiredElementLogsOnce) {
  for (int missing : {1012, 1223}) {
    SCOPED_TRACE(missing);
    QRLSSOServerConfig c = server();
    c.flag1856 = true;
    Msg m;
    QRLSSOServerConfig::Writer()(m.it(), c);
    removeChild(m.it(), missing);
    ScopedLogCapture capture;
    QRLSSOServerConfig read;
    EXPECT_EQ(-1, QRLSSOServerConfig::Reader()(m.it(), read));
    // The flag is stored although the read fails, so a caller must not take the target as
    // unchanged after an error.
    EXPECT_TRUE(read.flag1856);
    expectMissingParametersLine(capture, 20, "QRL::QRLSSOServerConfig::Reader::operator ()");
  }
}

TEST(SSOServerConfig, EmptyTextsPass) {
  Msg m;
  // The writer puts out both required elements even for empty texts. The reader asks for presence,
  // not content, and overwrites the old text with "".
  QRLSSOServerConfig::Writer()(m.it(), QRLSSOServerConfig());
  QRLSSOServerConfig read = server();
  EXPECT_EQ(0, QRLSSOServerConfig::Reader()(m.it(), read));
  EXPECT_EQ("", read.text1012);
}

// ---------------------------------------------------------------------------
// Service provider

QRLSSOServiceProviderConfig provider() {
  QRLSSOServiceProviderConfig c;
  c.name = "portal";
  c.flag1856 = true;
  c.text2137 = "a";
  c.text2138 = "b";
  c.text2139 = "c";
  // The explicit lengths keep the zero bytes, at which a plain literal would end: 3 bytes here,
  // and 6 + 1 + 3 = 10 for data2144.
  c.data2140 = std::string("\x00\x01\xff", 3);
  c.text2141 = "d";
  c.text2142 = "e";
  c.text2143 = "f";
  c.data2144 = std::string("secret\0key", 10);
  c.version = "1.1";
  return c;
}

TEST(SSOServiceProviderConfig, RoundTrip) {
  const QRLSSOServiceProviderConfig c = provider();
  Msg m;
  ASSERT_EQ(0, m.it().putObject(c, 1500));
  ASSERT_EQ(0, m.it().seek(1500));
  EXPECT_EQ(QRLDefaultMap::typeKey(305, 318), m.it().curType());
  // The ids rise except for the version, 1223, which is written last.
  EXPECT_EQ((Ids{1026, 1856, 2137, 2138, 2139, 2140, 2141, 2142, 2143, 2144, 1223}),
            childIds(m.it()));
  m.it().seekUp();
  QRLSSOServiceProviderConfig read;
  ASSERT_EQ(0, m.it().getObject(read, 1500));
  EXPECT_EQ(c.name, read.name);
  EXPECT_TRUE(read.flag1856);
  EXPECT_EQ(c.text2137, read.text2137);
  EXPECT_EQ(c.text2138, read.text2138);
  EXPECT_EQ(c.text2139, read.text2139);
  EXPECT_EQ(c.data2140, read.data2140);
  EXPECT_EQ(c.text2141, read.text2141);
  EXPECT_EQ(c.text2142, read.text2142);
  EXPECT_EQ(c.text2143, read.text2143);
  EXPECT_EQ(c.data2144, read.data2144);
  EXPECT_EQ(c.version, read.version);
}

TEST(SSOServiceProviderConfig, EmptyOptionalFieldsAreNotWritten) {
  QRLSSOServiceProviderConfig c = provider();
  c.flag1856 = false;
  c.data2140.clear();
  c.text2141.clear();
  // The version is optional here and disappears when empty, while the server configuration
  // requires it.
  c.version.clear();
  c.data2144.clear();
  Msg m;
  ASSERT_EQ(0, QRLSSOServiceProviderConfig::Writer()(m.it(), c));
  // The required Base64 element is written even when empty.
  EXPECT_EQ((Ids{1026, 2137, 2138, 2139, 2142, 2143, 2144}), childIds(m.it()));

  ScopedLogCapture capture;
  // Starts filled, so that fields kept, cleared and overwritten can be told apart.
  QRLSSOServiceProviderConfig read = provider();
  ASSERT_EQ(0, QRLSSOServiceProviderConfig::Reader()(m.it(), read));
  EXPECT_FALSE(read.flag1856);
  EXPECT_EQ("", read.data2144);
  // Absent optional elements keep their fields.
  EXPECT_EQ(provider().data2140, read.data2140);
  EXPECT_EQ("d", read.text2141);
  EXPECT_EQ("1.1", read.version);
  EXPECT_TRUE(capture.records().empty());
}

TEST(SSOServiceProviderConfig, MissingRequiredElementLogsOnce) {
  // The elements not listed, 1856, 2140, 2141 and 1223, are the ones that may be absent.
  const int required[] = {1026, 2137, 2138, 2139, 2142, 2143, 2144};
  for (int missing : required) {
    SCOPED_TRACE(missing);
    Msg m;
    QRLSSOServiceProviderConfig::Writer()(m.it(), provider());
    removeChild(m.it(), missing);
    ScopedLogCapture capture;
    QRLSSOServiceProviderConfig read;
    EXPECT_EQ(-1, QRLSSOServiceProviderConfig::Reader()(m.it(), read));
    // Fields before the missing one, and the optional ones, are stored.
    EXPECT_TRUE(read.flag1856);
    EXPECT_EQ("1.1", read.version);
    // Without 1026 the name was never stored; in the other passes it was read before the failure.
    EXPECT_EQ(missing == 1026 ? "" : "portal", read.name);
    expectMissingParametersLine(capture, 56,
                                "QRL::QRLSSOServiceProviderConfig::Reader::operator ()");
  }
}

TEST(SSOServiceProviderConfig, UndecodableRequiredBase64Fails) {
  Msg m;
  QRLSSOServiceProviderConfig::Writer()(m.it(), provider());
  removeChild(m.it(), 2144);
  // The element is present but cannot be decoded, which counts the same as missing: the read fails
  // and logs once.
  m.it().putValue("not base64 !", 2144);
  ScopedLogCapture capture;
  QRLSSOServiceProviderConfig read;
  EXPECT_EQ(-1, QRLSSOServiceProviderConfig::Reader()(m.it(), read));
  EXPECT_EQ(1u, capture.records().size());
}

}  // namespace
