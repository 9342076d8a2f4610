#include <QRLFunctionalityCore/QRLIPFunctors.h>
#include <gtest/gtest.h>

#include <string>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLIPPrettyWriter;
using QRL::QRLIPReader;
using QRL::QRLIPv6;
using QRL::QRLIPWriter;
using Msg = qrltest::TestMessage;

std::string nodeText(const Msg& m) {
  std::string text;
  m.it().getValue(text, 0);
  return text;
}

TEST(IPFunctors, IPv4RoundTrip) {
  const struct {
    unsigned int address;
    const char* text;
  } cases[] = {
      {0u, "0.0.0.0"},
      {0x7F000001u, "127.0.0.1"},
      {0xC0A80A01u, "192.168.10.1"},
      {0xFFFFFFFFu, "255.255.255.255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Msg m;
    ASSERT_EQ(0, QRLIPWriter()(m.it(), c.address));
    EXPECT_EQ(c.text, nodeText(m));
    unsigned int read = 12345;
    ASSERT_EQ(0, QRLIPReader()(m.it(), read));
    EXPECT_EQ(c.address, read);
  }
}

TEST(IPFunctors, IPv6RoundTrip) {
  for (const char* text :
       {"::", "::1", "2001:db8::8:800:200c:417a", "::ffff:10.0.0.1", "fe80::1:0:0:1"}) {
    SCOPED_TRACE(text);
    const QRLIPv6 address(text);
    Msg m;
    ASSERT_EQ(0, QRLIPWriter()(m.it(), address));
    EXPECT_EQ(text, nodeText(m));
    QRLIPv6 read("1::2");
    ASSERT_EQ(0, QRLIPReader()(m.it(), read));
    EXPECT_EQ(0, address.compare(read));
  }
}

// The functors map a value by element id through the mapping templates.
TEST(IPFunctors, BoundToAnElement) {
  Msg m;
  ASSERT_EQ(0, m.it().putObject(QRLIPv6("2001:db8::5"), QRLIPWriter(), 1262));
  std::string text;
  m.it().getValue(text, 1262);
  EXPECT_EQ("2001:db8::5", text);
  QRLIPv6 read;
  ASSERT_EQ(0, m.it().getObject(read, QRLIPReader(), 1262));
  EXPECT_EQ("2001:db8::5", read.toString());
  EXPECT_EQ(-1, m.it().getObject(read, QRLIPReader(), 1263));
  EXPECT_EQ("2001:db8::5", read.toString());
}

// No address to read: a cursor on no message (no node at all), a node
// without a value (which the message library reads as empty text) and a
// node whose value is empty text. Both forms fail and keep the target.
TEST(IPFunctors, NodeWithoutValueLeavesTargetUnchanged) {
  Msg bare;
  ASSERT_EQ(0, bare.it().newChild(1262));
  Msg empty;
  ASSERT_EQ(0, empty.it().putValue(std::string(), 0));
  const QRL::QRLBinaryIterator nowhere(nullptr);
  const struct {
    const char* what;
    const QRL::QRLMessageIterator& it;
  } cases[] = {
      {"no node", nowhere},
      {"a node without a value", bare.it()},
      {"a node with empty text", empty.it()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned int v4 = 0x01020304u;
    EXPECT_EQ(-1, QRLIPReader()(c.it, v4));
    EXPECT_EQ(0x01020304u, v4);
    QRLIPv6 v6("2001:db8::9");
    EXPECT_EQ(-1, QRLIPReader()(c.it, v6));
    EXPECT_EQ("2001:db8::9", v6.toString());
  }
  // Bound to an element id: an element without a value is no address.
  ASSERT_EQ(0, bare.it().seekUp());
  unsigned int v4 = 7u;
  EXPECT_EQ(-1, bare.it().getObject(v4, QRLIPReader(), 1262));
  EXPECT_EQ(7u, v4);
}

TEST(IPFunctors, PrettyWriter) {
  const struct {
    const char* address;
    const char* text;
  } cases[] = {
      {"::10.0.0.1", "10.0.0.1"},             // IPv4-compatible
      {"::ffff:192.168.1.2", "192.168.1.2"},  // IPv4-mapped
      {"::", "::"},
      {"::1", "::1"},
      {"2001:db8::1", "2001:db8::1"},
      {"::1:0:0:1", "::1:0:0:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    Msg m;
    ASSERT_EQ(0, QRLIPPrettyWriter()(m.it(), QRLIPv6(c.address)));
    EXPECT_EQ(c.text, nodeText(m));
  }
  Msg m;
  ASSERT_EQ(0, QRLIPPrettyWriter()(m.it(), 0x0A000001u));
  EXPECT_EQ("10.0.0.1", nodeText(m));
}

}  // namespace
