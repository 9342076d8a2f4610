// Backup URIs: rendering and parsing of the id and path, the storage as the
// hexadecimal text of a serialized location, and strict decoding of that
// text.

#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLBackupMBase.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLBackupURI;
using QRL::QRLDSLocation;
using QRL::QRLURI;

QRLDSLocation sampleLocation() {
  QRLDSLocation l;
  l.type = 3;
  l.path = "/srv/backups";
  l.credentials = QRL::QRLAuthName("backup-user", "CORP");
  l.password = "s3cret-pw";
  return l;
}

void expectSameLocation(const QRLDSLocation& a, const QRLDSLocation& b) {
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.path, b.path);
  EXPECT_TRUE(a.credentials == b.credentials);
  EXPECT_EQ(a.password, b.password);
}

// The text uri renders, or "" when it refuses.
std::string rendered(const QRLBackupURI& u) {
  QRLURI target;
  if (u.uri(target)) return "";
  return target.getUri();
}

QRLBackupURI record(const std::string& id, const std::string& path) {
  QRLBackupURI u;
  u.setId(id);
  u.setPath(path);
  return u;
}

// The storage text of the sample location, as uri writes it.
std::string sampleHex() {
  std::string hex;
  EXPECT_FALSE(QRL::encode(sampleLocation(), hex));
  return hex;
}

// ---------------------------------------------------------------------------
// Id and path

struct RenderCase {
  const char* id;
  const char* path;
  const char* text;
  const char* parsedId;
  const char* parsedPath;
};

TEST(BackupURI, RendersAndParsesBack) {
  const RenderCase cases[] = {
      {"x/y", "p/q", "backup://x/y/p/q", "x/y", "p/q"},
      {"x", "y", "backup://x/y", "x/y", ""},
      {"a/b", "", "backup://a/b/", "a/b", ""},
      {"x/a&b", "", "backup://x/a&b/", "x/a&b", ""},
  };
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(c.text);
    const QRLBackupURI u = record(c.id, c.path);
    ASSERT_EQ(c.text, rendered(u));
    const QRLBackupURI back(c.text);
    EXPECT_TRUE(back.isValid());
    EXPECT_EQ(c.parsedId, back.getId());
    EXPECT_EQ(c.parsedPath, back.getPath());
    EXPECT_EQ(nullptr, back.getStorage());
  }
}

struct ParseCase {
  std::string text;
  const char* id;  // "" for an invalid record
  const char* path;
};

TEST(BackupURI, ParsesTexts) {
  const std::string hex = sampleHex();
  const ParseCase cases[] = {
      {"backup://a/b/c/d", "a/b", "c/d"},
      {"backup://a\\b/c", "a\\b/c", ""},
      {"backup://a/b\\c/d", "a/b", "c/d"},
      {"backup://abc", "", ""},
      {"backup://&a/b", "", ""},
      {"backup://" + hex + "&ab", "", ""},
      {"Backup://x/y", "", ""},
      {"backup:/x/y", "", ""},
      {"b://x/y", "", ""},
      {"ftp://x/y", "", ""},
      {"", "", ""},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const QRLBackupURI u(c.text);
    EXPECT_EQ(c.id[0] != '\0', u.isValid());
    EXPECT_EQ(c.id, u.getId());
    EXPECT_EQ(c.path, u.getPath());
    // Every stop leaves no storage behind, a decoded one included.
    EXPECT_EQ(nullptr, u.getStorage());
  }
}

// A record that uri refuses leaves the target as it was.
TEST(BackupURI, RefusesWhatWouldNotComeBack) {
  const QRLBackupURI refused[] = {
      record("", "p"),      // no id
      record("a&b/c", ""),  // would parse as a storage
      record("a&b", "c"),
  };
  for (const QRLBackupURI& u : refused) {
    SCOPED_TRACE(u.getId());
    QRLURI target;
    target.setUri("file://kept");
    EXPECT_TRUE(u.uri(target));
    EXPECT_EQ("file://kept", target.getUri());
  }
  // With a storage in front, an "&" in the id is unambiguous.
  QRLBackupURI u = record("a&b/c", "d");
  u.setStorage(sampleLocation());
  const QRLBackupURI back(rendered(u));
  EXPECT_EQ("a&b/c", back.getId());
  EXPECT_EQ("d", back.getPath());
  ASSERT_NE(nullptr, back.getStorage());
}

// ---------------------------------------------------------------------------
// Storage

TEST(BackupURI, StorageRoundTripsAsLowerCaseHex) {
  QRLBackupURI u = record("x/y", "p/q");
  u.setStorage(sampleLocation());
  const std::string text = rendered(u);
  const std::string prefix = "backup://";
  const std::size_t amp = text.find('&');
  ASSERT_EQ(0u, text.find(prefix));
  ASSERT_NE(std::string::npos, amp);
  EXPECT_EQ("&x/y/p/q", text.substr(amp));

  // Two lower-case digits per byte of the serialized location.
  const std::string hex = text.substr(prefix.size(), amp - prefix.size());
  EXPECT_EQ(std::string::npos, hex.find_first_not_of("0123456789abcdef"));
  qrltest::TestMessage m;
  ASSERT_EQ(0, m.it().putObject(sampleLocation(), 0));
  char* bytes = nullptr;
  int size = 0;
  ASSERT_EQ(0, m.get()->serialize(&bytes, &size, nullptr, QRL::QRL_MESSAGE_VERSION));
  std::free(bytes);
  EXPECT_EQ(2u * static_cast<std::size_t>(size), hex.size());

  const QRLBackupURI back(text);
  EXPECT_EQ("x/y", back.getId());
  EXPECT_EQ("p/q", back.getPath());
  ASSERT_NE(nullptr, back.getStorage());
  expectSameLocation(sampleLocation(), *back.getStorage());
}

// Each byte is exactly two hexadecimal digits: what follows the last whole
// pair ends the bytes; in front of the storage text it spoils them.
TEST(BackupURI, StorageTextDecodesStrictly) {
  const std::string hex = sampleHex();
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const QRLBackupURI fromUpper("backup://" + upper + "&x/y/p");
  ASSERT_NE(nullptr, fromUpper.getStorage());
  expectSameLocation(sampleLocation(), *fromUpper.getStorage());

  for (const char* junk : {" 1", "-1", "+f", "0x1", "f", "zz"}) {
    SCOPED_TRACE(junk);
    const QRLBackupURI after("backup://" + hex + junk + "&x/y/p");
    EXPECT_EQ("x/y", after.getId());
    ASSERT_NE(nullptr, after.getStorage());
    expectSameLocation(sampleLocation(), *after.getStorage());

    const QRLBackupURI before(std::string("backup://") + junk + hex + "&x/y/p");
    EXPECT_FALSE(before.isValid());
    EXPECT_EQ(nullptr, before.getStorage());
  }
}

TEST(BackupURI, DamagedStorageGivesAnInvalidRecord) {
  const std::string hex = sampleHex();
  std::vector<std::string> damaged;
  for (std::size_t i = 0; i < hex.size(); ++i) {
    std::string flipped = hex;
    flipped[i] = flipped[i] == '0' ? '1' : '0';
    damaged.push_back(flipped);
  }
  for (std::size_t n = 0; n < hex.size(); n += 2) damaged.push_back(hex.substr(0, n));
  for (const std::string& d : damaged) {
    const QRLBackupURI u("backup://" + d + "&x/y/p");
    EXPECT_FALSE(u.isValid()) << d;
    EXPECT_EQ(nullptr, u.getStorage()) << d;
  }

  // A whole message that holds no location.
  qrltest::TestMessage m;
  ASSERT_EQ(0, m.it().putValue(1, 1007));
  char* bytes = nullptr;
  int size = 0;
  ASSERT_EQ(0, m.get()->serialize(&bytes, &size, nullptr, QRL::QRL_MESSAGE_VERSION));
  std::string noPath;
  for (int i = 0; i < size; ++i) {
    static const char digits[] = "0123456789abcdef";
    noPath += digits[static_cast<unsigned char>(bytes[i]) >> 4];
    noPath += digits[static_cast<unsigned char>(bytes[i]) & 0x0F];
  }
  std::free(bytes);
  QRLDSLocation untouched = sampleLocation();
  EXPECT_TRUE(QRL::decode(noPath, noPath.size(), untouched));
  expectSameLocation(sampleLocation(), untouched);
  EXPECT_FALSE(QRLBackupURI("backup://" + noPath + "&x/y").isValid());
}

// decode stops at the given length, also inside a pair, and never reads
// past the text.
TEST(BackupURI, DecodeHonoursTheLength) {
  const std::string hex = sampleHex();
  QRLDSLocation l;
  EXPECT_FALSE(QRL::decode(hex + "&rest", hex.size(), l));
  expectSameLocation(sampleLocation(), l);
  EXPECT_FALSE(QRL::decode(hex, hex.size() + 100, l));
  EXPECT_TRUE(QRL::decode(hex, hex.size() - 1, l));
}

// The decoding errors are logged with their fixed texts only; no location,
// password or storage text reaches the log.
TEST(BackupURI, LogsNoSecret) {
  QRL::ScopedLogCapture capture;
  QRLBackupURI u = record("x/y", "p");
  u.setStorage(sampleLocation());
  const std::string text = rendered(u);
  const QRLBackupURI back(text);
  ASSERT_NE(nullptr, back.getStorage());
  const std::string hex = sampleHex();
  QRLBackupURI("backup://" + hex.substr(0, hex.size() - 2) + "&x/y");
  QRLBackupURI("backup://00&x/y");
  const std::vector<QRL::LogRecord> records = capture.records();
  ASSERT_FALSE(records.empty());
  for (const QRL::LogRecord& r : records) {
    EXPECT_EQ(1, r.level);
    EXPECT_EQ("QRL::decode", r.function);
    EXPECT_EQ("QRLBackupMBase.cpp", r.file);
    EXPECT_TRUE(r.text == "decode binary" || r.text == "parse object") << r.text;
  }
}

}  // namespace
