/*
 * Checks SIDs in their forms as text, bytes and message values, and then the two kinds built on
 * them: local SIDs, which pack an environment id, a principal number and a type, and well-known
 * SIDs, some of which depend on the configured local and master ids. Many failure tests start from
 * a marker SID and compare with it afterwards, because a refused input must leave the target
 * untouched. Three states are easy to mix up: the default null SID "S-1-0-0", the empty SID
 * without bytes, and the anonymous logon SID that the text constructor falls back to.
 */
#include <QRLFunctionalityCore/QRLSID.h>
#include <QRLMessage/QRLMessageContainers.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "QRLConfigTestSupport.h"

using QRL::QRLEID;
using QRL::QRLGUID;
using QRL::QRLLocalSID;
using QRL::QRLSID;

namespace {

// Uses EXPECT because ASSERT needs a function returning void. After a bad text the test goes on
// with the default SID, since a failed parse changes nothing.
QRLSID sidOf(const std::string& text) {
  QRLSID sid;
  EXPECT_EQ(0, sid.fromString(text)) << text;
  return sid;
}

// A test name from any text: letters and digits kept, the rest '_'.
std::string testName(std::size_t index, const std::string& text) {
  // GoogleTest wants unique names made of letters, digits and underscores. Replacing characters
  // can make two texts alike, so the index keeps them apart: index 1 and "S-1-5-7" give
  // "n1_S_1_5_7". The cut at 40 characters keeps the longest rows short.
  std::string name = "n" + std::to_string(index) + "_";
  for (char c : text.substr(0, 40)) {
    // The cast matters because isalnum is undefined for negative char values.
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
}

std::string repeat(const std::string& part, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += part;
  }
  return s;
}

// ---------------------------------------------------------------------------
// Text and binary forms

struct TextCase {
  // A std::string rather than a C string, because one row carries a zero byte in its middle.
  std::string text;
  bool valid;
  std::string rendered;  // the text form when valid
  // Counts the numbers after the authority: "S-1-5-21-1-2-3-500" has authority 5 and five of them,
  // hence 8 + 4 * 5 = 28 bytes.
  unsigned subAuthorities;
};

// GoogleTest finds this by argument lookup and uses it to show a row in its messages.
void PrintTo(const TextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class SIDText : public ::testing::TestWithParam<TextCase> {};

TEST_P(SIDText, ParsesRendersAndRoundTripsThroughBinary) {
  const TextCase& c = GetParam();
  const QRLSID marker = sidOf("S-1-5-32-544");

  QRLSID sid = marker;
  if (!c.valid) {
    EXPECT_EQ(-1, sid.fromString(c.text));
    EXPECT_EQ(marker, sid) << "a failed parse must leave the SID as it was";
    // A constructor has no result to return, so unparsable text yields the anonymous logon SID
    // instead of an error.
    EXPECT_EQ(QRLSID::createWellKnownSID(QRLSID::AnonymousLogon), QRLSID(c.text));
    return;
  }
  ASSERT_EQ(0, sid.fromString(c.text));
  // The rendered form may differ from the input: a small "s" becomes a capital, and a hexadecimal
  // authority is padded to twelve digits.
  EXPECT_EQ(c.rendered, sid.toString());
  EXPECT_EQ(sid, QRLSID(c.text));

  const std::vector<unsigned char>& bytes = sid.toBinary();
  // The layout is one byte for the revision, one for the count, six for the authority, then four
  // for each sub-authority.
  ASSERT_EQ(8u + 4u * c.subAuthorities, bytes.size());
  EXPECT_EQ(1, bytes[0]);
  EXPECT_EQ(c.subAuthorities, bytes[1]);

  QRLSID back = marker;
  EXPECT_EQ(0, back.fromBinary(bytes.data(), bytes.size()));
  EXPECT_EQ(sid, back);
  EXPECT_EQ(c.rendered, back.toString());
}

// The two sides of the count limit: fifteen sub-authorities, here each at the 32-bit maximum, are
// accepted, and sixteen are refused even with small values.
const std::string k15 = "S-1-5" + repeat("-4294967295", 15);
const std::string k16 = "S-1-5" + repeat("-1", 16);

// The rows sit on the edges of the format. An authority may be decimal up to 4294967295; larger
// ones need hexadecimal, up to 48 bits. A SID without sub-authorities is valid, but a trailing
// dash is not. The row with a zero byte is ten characters long, and its first seven alone would be
// a valid SID, so a parser that stopped at the zero would wrongly accept it.
INSTANTIATE_TEST_SUITE_P(
    Table, SIDText,
    ::testing::Values(TextCase{"S-1-0-0", true, "S-1-0-0", 1},
                      TextCase{"S-1-5-7", true, "S-1-5-7", 1},
                      TextCase{"S-1-1000-1001", true, "S-1-1000-1001", 1},
                      TextCase{"S-1-5-21-1-2-3-500", true, "S-1-5-21-1-2-3-500", 5},
                      TextCase{"s-1-5-7", true, "S-1-5-7", 1}, TextCase{"S-1-5", true, "S-1-5", 0},
                      TextCase{"S-1-4294967295-1", true, "S-1-4294967295-1", 1},
                      TextCase{"S-1-0x100000000-1", true, "S-1-0x000100000000-1", 1},
                      TextCase{"S-1-0xFFFFFFFFFFFF-1", true, "S-1-0xFFFFFFFFFFFF-1", 1},
                      TextCase{k15, true, k15, 15}, TextCase{k16, false, "", 0},
                      TextCase{"S-1-4294967296-1", false, "", 0},
                      TextCase{"S-1-1-4294967296", false, "", 0}, TextCase{"S-1-", false, "", 0},
                      TextCase{"S-1-5-", false, "", 0}, TextCase{"S-2-1", false, "", 0},
                      TextCase{"S-1--5", false, "", 0}, TextCase{" S-1-5-7", false, "", 0},
                      TextCase{"S-1-5-7 ", false, "", 0},
                      TextCase{std::string("S-1-5-7\0-9", 10), false, "", 0},
                      TextCase{"local administrators", false, "", 0}, TextCase{"", false, "", 0}),
    [](const ::testing::TestParamInfo<TextCase>& p) { return testName(p.index, p.param.text); });

TEST(SID, DefaultIsTheNullSID) {
  const QRLSID sid;
  EXPECT_EQ("S-1-0-0", sid.toString());
  // Revision 1, one sub-authority, six zero bytes of authority and four zero bytes for the
  // sub-authority 0.
  EXPECT_EQ((std::vector<unsigned char>{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), sid.toBinary());
  EXPECT_EQ(QRLSID::createWellKnownSID(QRLSID::NullSID), sid);
  EXPECT_EQ(sidOf("S-1-0-0"), sid);
  EXPECT_EQ("S-1-1000-", QRLSID::SID_PREFIX);
}

TEST(SID, FromBinaryChecksTheLength) {
  const QRLSID source = sidOf("S-1-5-21-1-2-3-500");
  const std::vector<unsigned char>& bytes = source.toBinary();
  const QRLSID marker = sidOf("S-1-5-7");

  // Length 0: the caller does not know it, the SID's own is used.
  QRLSID sid = marker;
  EXPECT_EQ(0, sid.fromBinary(bytes.data(), 0));
  EXPECT_EQ(source, sid);

  // Four spare bytes back the first length below with real memory, so the refusal is about the
  // length and not the buffer.
  std::vector<unsigned char> longer = bytes;
  longer.resize(bytes.size() + 4, 0);
  // The SID takes 28 bytes, so 32 and 24 are both wrong. 2^40 has its low 32 bits all zero: cut to
  // 32 bits it would become 0, which means "unknown length" and would be accepted.
  for (std::uint64_t length : {bytes.size() + 4, bytes.size() - 4, std::uint64_t(1) << 40}) {
    sid = marker;
    EXPECT_EQ(-1, sid.fromBinary(longer.data(), length)) << length;
    EXPECT_EQ(marker, sid);
  }

  std::vector<unsigned char> badRevision = bytes;
  badRevision[0] = 2;
  EXPECT_EQ(-1, sid.fromBinary(badRevision.data(), badRevision.size()));
  std::vector<unsigned char> tooMany = bytes;
  // Sixteen is one above the limit. With length 0 there is no given size to compare with, so the
  // count itself has to be refused.
  tooMany[1] = 16;
  EXPECT_EQ(-1, sid.fromBinary(tooMany.data(), 0));
  // The SID was not reset in between, so this one check covers both refusals above.
  EXPECT_EQ(marker, sid);
}

TEST(SID, ShortBuffersFailWithoutReadingPastThem) {
  // Each buffer is exactly its length on the heap, so the sanitizer build
  // reports any read beyond it.
  const QRLSID marker = sidOf("S-1-5-7");
  // All of these are shorter than the fixed header of 8 bytes. The loop starts at 1 because 0
  // would mean that the length is not known.
  for (std::size_t n = 1; n <= 7; ++n) {
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[n]);
    std::memcpy(buffer.get(), marker.toBinary().data(), n);
    QRLSID sid = marker;
    EXPECT_EQ(-1, sid.fromBinary(buffer.get(), n)) << n;
    EXPECT_EQ(marker, sid);
  }
  // A header whose count needs more bytes than given.
  std::unique_ptr<unsigned char[]> header(new unsigned char[8]);
  std::memcpy(header.get(), marker.toBinary().data(), 8);
  QRLSID sid = marker;
  EXPECT_EQ(-1, sid.fromBinary(header.get(), 8));
}

TEST(SID, NullPointerGivesAnEmptySIDThatMatchesNothing) {
  QRLSID sid;
  // A null pointer counts as success and empties the SID, whatever length comes with it. The
  // result is not the null SID: it has no bytes and its text is "".
  EXPECT_EQ(0, sid.fromBinary(nullptr, 12));
  EXPECT_TRUE(sid.toBinary().empty());
  EXPECT_EQ("", sid.toString());
  // Runs one past the last value in the table, since numbers outside it are also accepted by the
  // matching and fall back to a fixed SID.
  for (int v = 0; v <= 11; ++v) {
    EXPECT_FALSE(sid.isWellKnownSID(static_cast<QRLSID::WellKnownSIDs>(v))) << v;
  }
  EXPECT_EQ(0u, QRLLocalSID(sid).getPrincipalType());
  EXPECT_NE(QRLSID(), sid);
}

TEST(SID, SetsAreInTextOrder) {
  // Five go in and four stay, as "S-1-1000-2" is given twice. Order is by characters, not by
  // number, so 1001 comes before 2.
  const std::set<QRLSID> sids = {sidOf("S-1-1000-2"), sidOf("S-1-1000-1001"), sidOf("S-1-0-0"),
                                 sidOf("S-1-5-21-1-2-3-500"), sidOf("S-1-1000-2")};
  std::vector<std::string> texts;
  for (const QRLSID& sid : sids) {
    texts.push_back(sid.toString());
  }
  EXPECT_EQ(
      (std::vector<std::string>{"S-1-0-0", "S-1-1000-1001", "S-1-1000-2", "S-1-5-21-1-2-3-500"}),
      texts);

  // The empty SID sorts before the null SID, and is not less than itself, as std::set requires of
  // its ordering.
  QRLSID empty;
  empty.fromBinary(nullptr, 0);
  EXPECT_TRUE(empty < QRLSID());
  EXPECT_FALSE(QRLSID() < empty);
  EXPECT_FALSE(empty < empty);
}

// ---------------------------------------------------------------------------
// Message form

class SIDMessage : public ::testing::Test {
 protected:
  static constexpr int kId = 1200;
  qrltest::ConfigMsg m_;
  // Bound to the iterator inside m_, so m_ has to be declared first: members are initialized in
  // the order of their declaration.
  QRL::QRLMessageIterator& it_ = m_.it();

  // Adds a further node with kId and does not replace an earlier one. The list test relies on
  // this; a test that wants a single value has to delete the old node first.
  void putBytes(const std::string& bytes) {
    it_.seekRoot();
    it_.putValueBase64(bytes, kId);
  }
};

TEST_F(SIDMessage, WritesTheBinaryLayoutAsBase64AndReadsItBack) {
  ASSERT_EQ(0, it_.putObject(QRLSID(), kId));
  ASSERT_EQ(0, it_.seek(kId));
  EXPECT_EQ("", it_.curType()) << "nothing is stamped on a SID's node";
  std::string bytes;
  // Id 0 addresses the node the cursor is on, not a child.
  ASSERT_EQ(0, it_.getValueBase64(bytes, 0));
  EXPECT_EQ(std::string("\x01\x01\0\0\0\0\0\0\0\0\0\0", 12), bytes);
  it_.seekUp();

  const QRLSID written = sidOf("S-1-5-21-1-2-3-500");
  // Unlike putBytes, a second putObject under the same id replaces the first, so the count stays
  // at 1.
  ASSERT_EQ(0, it_.putObject(written, kId));
  EXPECT_EQ(1, m_.count({kId}));
  QRLSID read = sidOf("S-1-5-7");
  ASSERT_EQ(0, it_.getObject(read, kId));
  EXPECT_EQ(written, read);
}

TEST_F(SIDMessage, WriterRefusesAnEmptySID) {
  // A null pointer is the way to get an empty SID here. It has no binary form to store, while the
  // null SID does and is written normally.
  QRLSID empty;
  empty.fromBinary(nullptr, 0);
  EXPECT_EQ(-1, QRLSID::Writer()(it_, empty));
  EXPECT_EQ(0, m_.count({kId}));
  EXPECT_NE(0, it_.seekPresence(kId));
}

TEST_F(SIDMessage, ReaderRefusesValuesThatAreNotExactlyOneSID) {
  const QRLSID marker = sidOf("S-1-5-7");
  // The temporary SID lives until the end of this statement, long enough for its 12 bytes to be
  // copied.
  const std::string nullSID(reinterpret_cast<const char*>(QRLSID().toBinary().data()), 12);
  // In turn: no bytes, one byte too many, one too few, and the right length with revision 2.
  for (const std::string& bytes :
       {std::string(), nullSID + std::string(1, '\0'), nullSID.substr(0, 11),
        std::string("\x02\x01\0\0\0\0\0\0\0\0\0\0", 12)}) {
    it_.seekRoot();
    // Removes the value of the pass before; otherwise the reader could still find that one. The
    // first pass has nothing to remove.
    if (it_.seek(kId) == 0) {
      it_.deleteFromChild();
    }
    putBytes(bytes);
    QRLSID sid = marker;
    EXPECT_NE(0, it_.getObject(sid, kId)) << bytes.size();
    EXPECT_EQ(marker, sid);
  }
  // A node without a value, or with text that is no Base64.
  it_.seekRoot();
  it_.putChild(kId + 1);
  it_.putValue("not base64 !", kId + 2);
  QRLSID sid = marker;
  EXPECT_NE(0, it_.getObject(sid, kId + 1));
  EXPECT_NE(0, it_.getObject(sid, kId + 2));
  EXPECT_EQ(marker, sid);
}

TEST_F(SIDMessage, ReaderTakesTheLargestSIDButNothingLonger) {
  const QRLSID largest = sidOf("S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15");
  // Fifteen sub-authorities give 8 + 4 * 15 = 68 bytes, the most a SID can take.
  ASSERT_EQ(68u, largest.toBinary().size());
  const std::string bytes(largest.toBinary().begin(), largest.toBinary().end());
  putBytes(bytes);
  QRLSID read;
  ASSERT_EQ(0, it_.getObject(read, kId));
  EXPECT_EQ(largest, read);

  it_.seekRoot();
  ASSERT_EQ(0, it_.seek(kId));
  ASSERT_EQ(0, it_.deleteFromChild());
  // The first 68 bytes are still a valid SID. The return code is what tells here, since a reader
  // that cut the value short would end up with an equal SID.
  putBytes(bytes + std::string(1, '\0'));
  QRLSID unchanged = read;
  EXPECT_NE(0, it_.getObject(unchanged, kId));
  EXPECT_EQ(largest, unchanged);
}

TEST_F(SIDMessage, SetReaderAddsEachSIDOnceAndStopsAtTheFirstBadOne) {
  // Items out of text order, a duplicate, then a value with a byte after
  // its SID, then one that is never reached.
  const auto bytesOf = [](const std::string& text) {
    const QRLSID sid = sidOf(text);
    return std::string(sid.toBinary().begin(), sid.toBinary().end());
  };
  for (const char* text : {"S-1-5-32-545", "S-1-1-0", "S-1-5-32-545"}) putBytes(bytesOf(text));
  // This bad item and the good one after it carry the same SID. If the reader skipped bad items
  // instead of stopping, "S-1-5-11" would turn up in the set.
  putBytes(bytesOf("S-1-5-11") + std::string(1, '\0'));
  putBytes(bytesOf("S-1-5-11"));
  it_.seekRoot();

  // Filled beforehand to show that the reader adds to the set and does not clear it. What was read
  // before the error also stays.
  std::set<QRLSID> sids = {sidOf("S-1-5-7")};
  EXPECT_NE(0, it_.getObject(sids, QRL::makeListReader(sids, kId, true), 0));
  EXPECT_EQ((std::set<QRLSID>{sidOf("S-1-5-7"), sidOf("S-1-1-0"), sidOf("S-1-5-32-545")}), sids);
  std::vector<std::string> texts;
  for (const QRLSID& sid : sids) texts.push_back(sid.toString());
  EXPECT_EQ((std::vector<std::string>{"S-1-1-0", "S-1-5-32-545", "S-1-5-7"}), texts);
}

// ---------------------------------------------------------------------------
// Local SIDs

struct LocalCase {
  std::uint32_t number;
  std::uint32_t type;
  std::uint64_t first;
  std::uint64_t second;
  std::string text;  // "S-1-0-0" when no local SID is built
};

void PrintTo(const LocalCase& c, std::ostream* os) { *os << c.text; }

class LocalSIDTable : public ::testing::TestWithParam<LocalCase> {};

TEST_P(LocalSIDTable, BuildsAndParsesBack) {
  const LocalCase& c = GetParam();
  // The GUID takes signed halves; the casts keep the bits, so ~0ULL arrives as -1.
  const QRLEID eid(
      QRLGUID(static_cast<std::int64_t>(c.first), static_cast<std::int64_t>(c.second)));
  const QRLLocalSID local(c.number, static_cast<QRLLocalSID::PrincipalType>(c.type), eid);
  EXPECT_EQ(c.text, local.getSID().toString());
  // The object remembers what it was given even when the type is invalid and its SID is only
  // "S-1-0-0". Parsing that SID, as below, cannot recover the parts.
  EXPECT_EQ(eid, local.getEID());
  EXPECT_EQ(c.number, local.getPrincipalId());
  EXPECT_EQ(c.type, local.getPrincipalType());

  const QRLLocalSID parsed(local.getSID());
  EXPECT_EQ(local.getSID(), parsed.getSID());
  if (c.type >= 1 && c.type <= 4) {
    EXPECT_EQ(eid, parsed.getEID());
    EXPECT_EQ(c.number, parsed.getPrincipalId());
    EXPECT_EQ(c.type, parsed.getPrincipalType());
  } else {
    EXPECT_EQ(QRLEID(), parsed.getEID());
    EXPECT_EQ(QRLLocalSID::NOT_LOCAL, parsed.getPrincipalId());
    EXPECT_EQ(0u, parsed.getPrincipalType());
  }
}

// In the first row type 3 gives authority 8194. Each 64-bit half is then written low word first: 1
// << 32 | 2 becomes "2-1" and 3 << 32 | 4 becomes "4-3", followed by the principal number 7.
// Authorities do not simply follow the type: type 2 has 8192 and type 1 has 8193. Types 0 and 5
// lie just outside the range and build no local SID.
INSTANTIATE_TEST_SUITE_P(
    Table, LocalSIDTable,
    ::testing::Values(LocalCase{7, 3, 1ULL << 32 | 2, 3ULL << 32 | 4, "S-1-8194-2-1-4-3-7"},
                      LocalCase{0, 2, 0, 1, "S-1-8192-0-0-1-0-0"},
                      LocalCase{5, 1, 0, 1, "S-1-8193-0-0-1-0-5"},
                      LocalCase{0, 4, 0, 1, "S-1-8195-0-0-1-0-0"},
                      LocalCase{0xFFFFFFFFu, 4, ~0ULL, ~0ULL,
                                "S-1-8195-4294967295-4294967295-4294967295-4294967295-4294967295"},
                      LocalCase{0, 0, 0, 1, "S-1-0-0"}, LocalCase{0, 5, 0, 1, "S-1-0-0"}),
    [](const ::testing::TestParamInfo<LocalCase>& p) {
      return testName(p.index, "type" + std::to_string(p.param.type) + "_" + p.param.text);
    });

TEST(LocalSID, OtherShapesAreNotLocal) {
  // A local SID needs exactly five sub-authorities and an authority from 8192 to 8195. These have
  // four, six, an authority one too high, or the right count under authority 5. The original SID
  // is still kept.
  for (const char* text : {"S-1-5-7", "S-1-8192-1-2-3-4", "S-1-8192-1-2-3-4-5-6",
                           "S-1-8196-1-2-3-4-5", "S-1-5-21-1-2-3-500"}) {
    const QRLLocalSID parsed(sidOf(text));
    EXPECT_EQ(QRLEID(), parsed.getEID()) << text;
    EXPECT_EQ(QRLLocalSID::NOT_LOCAL, parsed.getPrincipalId()) << text;
    EXPECT_EQ(0u, parsed.getPrincipalType()) << text;
    EXPECT_EQ(text, parsed.getSID().toString());
  }
}

// ---------------------------------------------------------------------------
// Well-known SIDs

class WellKnownSID : public qrltest::LocalConfigTest {
 protected:
  // The agent of an environment is its LocalAgent principal with number 0; other numbers are not
  // agents.
  static QRLSID agentOf(const QRLEID& eid) {
    return QRLLocalSID(0, QRLLocalSID::LocalAgent, eid).getSID();
  }
  static QRLSID adminsOf(const QRLEID& eid) {
    return QRLLocalSID(0, QRLLocalSID::LocalAdministrators, eid).getSID();
  }
  // Takes an int so that tests can loop over the values and also try numbers outside the
  // enumeration.
  static QRLSID wk(int v) {
    return QRLSID::createWellKnownSID(static_cast<QRLSID::WellKnownSIDs>(v));
  }
  static bool is(const QRLSID& sid, int v) {
    return sid.isWellKnownSID(static_cast<QRLSID::WellKnownSIDs>(v));
  }
};

TEST_F(WellKnownSID, TableWithLocalIdAndMaster) {
  const QRLEID local = qrltest::testEID(1);
  const QRLEID master = qrltest::testEID(2);
  setLocal(local, master);

  // The index is the enumeration's value, so the order of the entries must follow its numbering.
  const std::vector<QRLSID> expected = {
      sidOf("S-1-1000-1"), sidOf("S-1-1000-2"),    adminsOf(local),       sidOf("S-1-5-7"),
      agentOf(local),      sidOf("S-1-1000-0"),    sidOf("S-1-1000-4"),   agentOf(master),
      sidOf("S-1-0-0"),    sidOf("S-1-1000-1001"), sidOf("S-1-1000-1002")};
  for (int v = 0; v <= 10; ++v) {
    EXPECT_EQ(expected[v], wk(v)) << v;
    // AnyAgent stands for a group of SIDs, so the SID created for it does not match it.
    EXPECT_EQ(v != QRLSID::AnyAgent, is(expected[v], v)) << v;
  }
  // Numbers outside the table fall back to "S-1-1000-0", both when creating and when matching.
  for (int v : {11, 1000, -1}) {
    EXPECT_EQ(sidOf("S-1-1000-0"), wk(v)) << v;
    EXPECT_TRUE(is(sidOf("S-1-1000-0"), v)) << v;
  }
  EXPECT_EQ("S-1-8192-1-1-7-256-0", adminsOf(local).toString());
  // With a master configured, the local agent no longer counts as the master agent.
  EXPECT_FALSE(is(agentOf(local), QRLSID::MasterAgent));
  EXPECT_FALSE(is(QRLSID(), QRLSID::LocalAdministrators));
}

TEST_F(WellKnownSID, MasterFallsBackToTheLocalAgent) {
  const QRLEID local = qrltest::testEID(3);
  // Without a master the local environment takes that role, for creating as well as for matching.
  setLocal(local);
  EXPECT_EQ(agentOf(local), wk(QRLSID::MasterAgent));
  EXPECT_TRUE(is(agentOf(local), QRLSID::MasterAgent));

  // A master without a local id of its own.
  const QRLEID master = qrltest::testEID(4);
  setLocal(QRLEID(), master);
  EXPECT_EQ(agentOf(master), wk(QRLSID::MasterAgent));
  EXPECT_TRUE(is(agentOf(master), QRLSID::MasterAgent));
}

TEST_F(WellKnownSID, UnconfiguredLocalIdMatchesNoLocalPrincipal) {
  // The null SID is the user of every default token; it must not pass as
  // a local administrator or agent while the local id is not configured.
  for (bool withConfig : {false, true}) {
    // The first pass leaves the configuration as the fixture provides it, the second sets an
    // invalid local id. Both must behave alike.
    if (withConfig) {
      setLocal(QRLEID());
    }
    for (int v : {QRLSID::LocalAdministrators, QRLSID::LocalAgent, QRLSID::MasterAgent}) {
      // Creating gives the null SID, yet the null SID does not match in the next check. Matching
      // is therefore more than a comparison with the created SID, and replacing it by one would
      // make every default token an administrator.
      EXPECT_EQ(QRLSID(), wk(v)) << v;
      EXPECT_FALSE(is(QRLSID(), v)) << v;
      EXPECT_FALSE(QRL::containsWellKnownSID({QRLSID()}, static_cast<QRLSID::WellKnownSIDs>(v)));
    }
    EXPECT_TRUE(is(QRLSID(), QRLSID::NullSID));
    EXPECT_FALSE(is(agentOf(QRLEID()), QRLSID::AnyAgent));

    // Without an explicit id the constructor takes the configured one. As that is invalid here, no
    // local SID is built.
    const QRLLocalSID local(0, QRLLocalSID::LocalAdministrators);
    EXPECT_EQ(QRLSID(), local.getSID());
    EXPECT_FALSE(local.getEID().isValid());
  }
}

TEST_F(WellKnownSID, AnyAgentMatchesTheAgentOfEveryEnvironment) {
  setLocal(qrltest::testEID(5));
  // Covers the configured environment, a different one and the fixed EID_LOCAL: the environment
  // does not matter, but the type and the number 0 do.
  for (const QRLEID& eid : {qrltest::testEID(5), qrltest::testEID(6), QRLEID::EID_LOCAL}) {
    EXPECT_TRUE(is(agentOf(eid), QRLSID::AnyAgent)) << eid.toString();
    EXPECT_FALSE(is(adminsOf(eid), QRLSID::AnyAgent));
    EXPECT_FALSE(is(QRLLocalSID(1, QRLLocalSID::LocalAgent, eid).getSID(), QRLSID::AnyAgent));
  }
  EXPECT_FALSE(is(wk(QRLSID::AnyAgent), QRLSID::AnyAgent));
  EXPECT_FALSE(is(QRLSID(), QRLSID::AnyAgent));

  // The agent in the group belongs to environment 9 while 5 is local, so it counts as any agent
  // but not as the local one.
  const std::set<QRLSID> groups = {sidOf("S-1-5-7"), agentOf(qrltest::testEID(9))};
  EXPECT_TRUE(QRL::containsWellKnownSID(groups, QRLSID::AnyAgent));
  EXPECT_TRUE(QRL::containsWellKnownSID(groups, QRLSID::AnonymousLogon));
  EXPECT_FALSE(QRL::containsWellKnownSID(groups, QRLSID::LocalAgent));
  EXPECT_FALSE(QRL::containsWellKnownSID({}, QRLSID::NullSID));
}

TEST_F(WellKnownSID, LocalConstructorUsesTheLocalId) {
  const QRLEID local = qrltest::testEID(7);
  setLocal(local);
  const QRLLocalSID sid(3, QRLLocalSID::LocalType1);
  EXPECT_EQ(local, sid.getEID());
  EXPECT_EQ(QRLLocalSID(3, QRLLocalSID::LocalType1, local).getSID(), sid.getSID());
  EXPECT_EQ(QRLLocalSID::LocalType1, sid.getPrincipalType());
}

}  // namespace
