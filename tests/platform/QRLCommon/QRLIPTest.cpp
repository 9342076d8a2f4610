/*
 * Pins down how address text becomes numbers or bytes and back for the IPv4 and IPv6 types, mostly
 * with tables of input and expected output walked in a loop. Malformed text gets as much attention
 * as good text, because the parsers report it differently: strToIp gives 0, getPerfixLength gives
 * -1, convertNetmaskToIPFormat returns -1 and keeps its output, and QRLIPv6::fromString returns
 * false and keeps the old address. The last test goes back from IPv6 to IPv4 through the
 * compatible view. The tests share no state, so their order does not matter.
 */
#include <QRLCommon/QRLIP.h>
#include <gtest/gtest.h>

#include <string>

using namespace QRL;

namespace {

struct TextToIp {
  const char* text;
  unsigned int value;
};

TEST(StrToIp, ReadsDecimalPartFormsAndRejectsMalformedText) {
  const TextToIp cases[] = {
      {"10.0.0.1", 0x0A000001u},
      {"255.255.255.255", 0xFFFFFFFFu},
      {"0.0.0.0", 0},
      // A single part is the whole number, in decimal: prefix lengths
      // written as numbers read back as themselves.
      {"24", 24},
      {"0", 0},
      {"010", 10},
      {"4294967295", 0xFFFFFFFFu},
      // The last part fills the remaining bits.
      {"1.2.3", 0x01020003u},
      {"1.65535", 0x0100FFFFu},
      {"1.2.65535", 0x0102FFFFu},
      // Malformed: 0.
      {"256.1.1.1", 0},
      {"1.2.3.256", 0},
      {"1.2.65536", 0},
      {"1.16777216", 0},
      {"4294967296", 0},
      {"99999999999999999999999", 0},
      {"", 0},
      {" 1.2.3.4", 0},
      {"1.2.3.4 ", 0},
      {"1.2.3.4x", 0},
      {"1.2.3.4.5", 0},
      {"1..2", 0},
      {".1.2.3", 0},
      {"1.2.3.", 0},
      {"-1", 0},
      {"+1", 0},
      {"0x10", 0},
  };
  for (const TextToIp& c : cases) EXPECT_EQ(strToIp(c.text), c.value) << '"' << c.text << '"';
  // The explicit length of 8 keeps the NUL in the string. Built from the literal alone it would
  // end after seven characters and read as a good address.
  EXPECT_EQ(strToIp(std::string("1.2.3.4\0", 8)), 0u) << "embedded NUL";
}

TEST(StrToIp, TextRoundTripsThroughIpToStr) {
  for (const char* text : {"10.0.0.1", "0.0.0.0", "255.255.255.255", "192.168.100.7"})
    EXPECT_EQ(ipToStr(strToIp(text)), text);
  EXPECT_EQ(ipToStr(24), "0.0.0.24");
  EXPECT_EQ(ipToStr(0x80000001u), "128.0.0.1");
}

TEST(QRLIPv4, ParsesComparesNumerically) {
  EXPECT_EQ(QRLIPv4("10.0.0.1").numeric(), 0x0A000001u);
  EXPECT_EQ(QRLIPv4("junk").numeric(), 0u);
  EXPECT_EQ(QRLIPv4("junk").toString(), "0.0.0.0");
  EXPECT_EQ(QRLIPv4("192.168.1.20").toString(), "192.168.1.20");
  // Numeric, not text order: 9 < 10, and the high bit is no sign.
  EXPECT_EQ(QRLIPv4("10.0.0.9").compare(QRLIPv4("10.0.0.10")), -1);
  EXPECT_EQ(QRLIPv4("200.0.0.1").compare(QRLIPv4("10.0.0.1")), 1);
  EXPECT_EQ(QRLIPv4("10.0.0.1").compare(QRLIPv4(0x0A000001u)), 0);
}

TEST(QRLIPv4, NetworkMasksAndPrefixLengths) {
  // Prefixes outside 0 to 32 are clamped to the nearer end, so -1 acts as 0 and 33 as 32. Both
  // ends are listed because shifting a 32-bit value by 32 is undefined in C++, which makes them
  // easy to break.
  const struct {
    int prefix;
    const char* mask;
  } masks[] = {{-1, "0.0.0.0"},         {0, "0.0.0.0"},          {1, "128.0.0.0"},
               {24, "255.255.255.0"},   {31, "255.255.255.254"}, {32, "255.255.255.255"},
               {33, "255.255.255.255"}, {-1000, "0.0.0.0"},      {1000, "255.255.255.255"}};
  for (const auto& m : masks)
    EXPECT_EQ(QRLIPv4::getNetworkMask(m.prefix).toString(), m.mask) << m.prefix;

  for (int prefix = 0; prefix <= 32; ++prefix)
    EXPECT_EQ(QRLIPv4::getPerfixLength(QRLIPv4::getNetworkMask(prefix).toString()), prefix);

  const struct {
    const char* mask;
    int prefix;
  } lengths[] = {
      {"255.255.255.0", 24}, {"255.0.255.0", 8}, {"0.0.0.0", 0},        {"junk", -1}, {"", -1},
      {"255.255.255", -1},   {"24", -1},         {"255.255.255.0 ", -1}};
  for (const auto& l : lengths) EXPECT_EQ(QRLIPv4::getPerfixLength(l.mask), l.prefix) << l.mask;
}

TEST(ConvertNetmask, EveryTextOfOneMaskGivesOneDottedText) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"24", "255.255.255.0"},  {"255.255.255.0", "255.255.255.0"},
               {"024", "255.255.255.0"}, {"255.255.255.000", "255.255.255.0"},
               {"0", "0.0.0.0"},         {"32", "255.255.255.255"},
               {"8", "255.0.0.0"},       {"255.0.255.0", "255.0.255.0"}};
  for (const auto& c : cases) {
    std::string out = "previous";
    EXPECT_EQ(convertNetmaskToIPFormat(c.in, out), 0) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(ConvertNetmask, MalformedInputLeavesOutputUnchanged) {
  // "33" and "64" are numbers but exceed 32 bits of prefix, and "1.2.3" is neither a prefix length
  // nor a full dotted mask.
  for (const char* in : {"", "33", "-1", "junk", "1.2.3", "255.255.255.256", " 24", "24 ", "64",
                         "255.255.255.0/24"}) {
    std::string out = "previous";
    EXPECT_EQ(convertNetmaskToIPFormat(in, out), -1) << '"' << in << '"';
    EXPECT_EQ(out, "previous") << '"' << in << '"';
  }
}

TEST(QRLIPv6, CanonicalTexts) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      // Leading zeros dropped, lower case.
      {"2001:0DB8:0000:0000:0000:ff00:0042:8329", "2001:db8::ff00:42:8329"},
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},  // first of equal runs
      {"2001:db8:0:0:0:1:0:0", "2001:db8::1:0:0"},    // longest run wins
      {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // one zero group stays
      {"2001:db8::", "2001:db8::"},
      {"::", "::"},
      {"::1", "::1"},
      {"1::", "1::"},
      {"fe80::1", "fe80::1"},
      {"FE80::ABCD", "fe80::abcd"},
      {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
      // Mapped: dotted tail, whichever way it was written.
      {"::ffff:10.0.0.1", "::ffff:10.0.0.1"},
      {"::FFFF:a00:1", "::ffff:10.0.0.1"},
      {"0:0:0:0:0:ffff:0.0.0.0", "::ffff:0.0.0.0"},
      {"10.0.0.1", "::ffff:10.0.0.1"},
      // Compatible and other embedded tails are plain IPv6 text.
      {"::10.0.0.1", "::a00:1"},
      {"64:ff9b::192.0.2.33", "64:ff9b::c000:221"},
      // Zones are ignored.
      {"fe80::1%eth0", "fe80::1"},
      {"fe80::1%25", "fe80::1"},
  };
  for (const auto& c : cases) {
    QRLIPv6 a;
    // The constructor and fromString are both run on each text, so the two ways in cannot drift
    // apart.
    EXPECT_TRUE(a.fromString(c.in)) << c.in;
    EXPECT_EQ(a.toString(), c.out) << c.in;
    EXPECT_EQ(QRLIPv6(c.in).toString(), c.out) << c.in;
    // The canonical text reads back as the same address.
    EXPECT_EQ(QRLIPv6(a.toString()).compare(a), 0) << c.in;
  }
}

TEST(QRLIPv6, MalformedTextGivesAnyAddressAndFromStringFalse) {
  // "24" and "1.2.3" are refused here although strToIp reads them as addresses. A zone needs a
  // name after the percent sign, and IPv4 text may not carry one.
  for (const char* in : {"", "ns1.example.com", "localhost", "1:2:3:4:5:6:7:8:9", "1::2::3",
                         "12345::", "::g", ":", ":::", "fe80::1%", "1.2.3", "24", "256.0.0.1",
                         "010.0.0.1", " ::1", "::1 ", "[::1]", "1.2.3.4%eth0"}) {
    EXPECT_TRUE(QRLIPv6(in).isAny()) << '"' << in << '"';
    // Starting from an address other than :: shows that a failed parse neither clears nor
    // half-writes the object.
    QRLIPv6 kept("2001:db8::7");
    EXPECT_FALSE(kept.fromString(in)) << '"' << in << '"';
    EXPECT_EQ(kept.toString(), "2001:db8::7") << '"' << in << '"';
  }
  // The length of 8 covers "::1", the NUL and "junk"; code that stopped at the NUL would accept
  // this as ::1.
  EXPECT_FALSE(QRLIPv6().fromString(std::string("::1\0junk", 8)));
}

TEST(QRLIPv6, DefaultIsAnyCompareIsBytewise) {
  EXPECT_TRUE(QRLIPv6().isAny());
  EXPECT_EQ(QRLIPv6().toString(), "::");
  EXPECT_TRUE(QRLIPv6("::").isAny());
  EXPECT_TRUE(QRLIPv6("0:0::0").isAny());
  EXPECT_FALSE(QRLIPv6("::1").isAny());
  EXPECT_FALSE(QRLIPv6("0.0.0.0").isAny());  // ::ffff:0.0.0.0

  EXPECT_EQ(QRLIPv6("::1").compare(QRLIPv6("::2")), -1);
  EXPECT_EQ(QRLIPv6("ff00::").compare(QRLIPv6("::ffff")), 1);  // high byte decides
  EXPECT_EQ(QRLIPv6("2001:db8::1").compare(QRLIPv6("2001:DB8:0::0:1")), 0);
  EXPECT_EQ(QRLIPv6("10.0.0.1").compare(QRLIPv6("::ffff:10.0.0.1")), 0);
  QRLIPv6::Bytes b{};
  // Byte 15 is the last byte of the address as written, so setting it to 1 gives ::1.
  b[15] = 1;
  EXPECT_EQ(QRLIPv6(b).compare(QRLIPv6("::1")), 0);
}

TEST(QRLIPv6, IsResemblingMeansHoldsAColon) {
  EXPECT_TRUE(QRLIPv6::isResembling("::1"));
  EXPECT_TRUE(QRLIPv6::isResembling("fe80::1%eth0"));
  // A colon is enough, so a true result does not mean that the text will parse.
  EXPECT_TRUE(QRLIPv6::isResembling("not:an address"));
  EXPECT_FALSE(QRLIPv6::isResembling("10.0.0.1"));
  EXPECT_FALSE(QRLIPv6::isResembling(""));
}

TEST(IPv4Compatible, ViewOfMappedAndCompatibleAddresses) {
  const struct {
    const char* in;
    const char* v4;  // null: no view
  } cases[] = {{"::ffff:10.0.0.1", "10.0.0.1"},
               {"10.0.0.1", "10.0.0.1"},
               {"::10.0.0.1", "10.0.0.1"},
               {"::0.0.0.2", "0.0.0.2"},
               {"::ffff:0.0.0.0", "0.0.0.0"},
               {"::", nullptr},
               {"::1", nullptr},
               {"fe80::1", nullptr},
               {"::1:0:0:1", nullptr},
               {"::fffe:10.0.0.1", nullptr},
               {"1::ffff:10.0.0.1", nullptr},
               {"64:ff9b::10.0.0.1", nullptr}};
  for (const auto& c : cases) {
    std::unique_ptr<IPv6Format::IPv4Compatible> view =
        IPv6Format::IPv4Compatible::test(QRLIPv6(c.in));
    if (c.v4 == nullptr) {
      EXPECT_EQ(view, nullptr) << c.in;
    } else {
      // ASSERT leaves the test here, because the next line would dereference a null view.
      ASSERT_NE(view, nullptr) << c.in;
      EXPECT_EQ(view->v4.toString(), c.v4) << c.in;
    }
  }
}

}  // namespace
