/*
 * Checks the SID functions in both directions: text to binary layout and back, then validity,
 * length, allocation and recognition of the administrator kinds. Small helpers own what the calls
 * allocate, so a failed assertion does not leak it, and turn SIDs into strings that can be
 * compared and printed. Hand-built SIDs mostly go through a block of exactly their own size.
 * Failure cases preset the output pointer to a marker address that is only compared, not followed,
 * to show that a failing call leaves it alone.
 */
#include <gtest/gtest.h>
#include <win32/QRLWinSecurity.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes the high half of each byte first, so memory order reads from left to right: bytes 20 02
// become "2002".
std::string hexOf(const void* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) {
    out += digits[b[i] >> 4];
    out += digits[b[i] & 0xf];
  }
  return out;
}

// A SID copied into a heap block of exactly its own size, so that a sanitizer
// build catches any read past its end.
struct ExactSid {
  explicit ExactSid(const std::vector<unsigned char>& bytes)
      : p(static_cast<unsigned char*>(std::malloc(bytes.size()))) {
    std::memcpy(p, bytes.data(), bytes.size());
  }
  ~ExactSid() { std::free(p); }
  // Copying is ruled out because two objects would free the same block.
  ExactSid(const ExactSid&) = delete;
  ExactSid& operator=(const ExactSid&) = delete;
  unsigned char* p;
};

std::string textOf(PSID sid) {
  LPSTR text = nullptr;
  // No SID renders as this marker, so a failed conversion shows up as a mismatch in the comparison
  // that follows.
  if (!ConvertSidToStringSidA(sid, &text)) return "<invalid>";
  std::string s(text);
  LocalFree(text);
  return s;
}

// Owns the parsed SID for the length of a scope. A refused text leaves sid null, and the
// destructor may still run because LocalFree accepts null.
struct Parsed {
  PSID sid = nullptr;
  BOOL ok = FALSE;
  explicit Parsed(const char* text) { ok = ConvertStringSidToSidA(text, &sid); }
  ~Parsed() { LocalFree(sid); }
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;
};

// The canonical form can differ from the input: a lower-case "s" becomes "S", 007 becomes 7 and
// 0X5 becomes 5. Authorities of 2^32 and above come back as 0x with twelve hexadecimal digits.
struct SidCase {
  const char* text;
  const char* bytes;      // hexadecimal image
  const char* canonical;  // text form rendered back
};

// Found by GoogleTest through the argument type, so that a failing case is shown by its SID text.
void PrintTo(const SidCase& c, std::ostream* os) { *os << c.text; }

class SidTextTest : public ::testing::TestWithParam<SidCase> {};

TEST_P(SidTextTest, ParsesToTheLayoutAndRendersBack) {
  const SidCase& c = GetParam();
  Parsed parsed(c.text);
  ASSERT_TRUE(parsed.ok) << c.text;
  ASSERT_TRUE(IsValidSid(parsed.sid));
  const DWORD len = GetLengthSid(parsed.sid);
  EXPECT_EQ(hexOf(parsed.sid, len), c.bytes);

  const std::vector<unsigned char> image(static_cast<unsigned char*>(parsed.sid),
                                         static_cast<unsigned char*>(parsed.sid) + len);
  // Rendering from the exact-size copy exposes a read past the end, whatever the size of the block
  // the parser allocated.
  ExactSid exact(image);
  EXPECT_EQ(textOf(exact.p), c.canonical);
}

// In S-1-5-32-544 the count is 02, the authority ends in 05 with its highest byte first, and 544
// (0x220) is stored lowest byte first as 20020000.
INSTANTIATE_TEST_SUITE_P(
    Table, SidTextTest,
    ::testing::Values(
        SidCase{"S-1-0-0", "010100000000000000000000", "S-1-0-0"},
        SidCase{"S-1-5-32-544", "01020000000000052000000020020000", "S-1-5-32-544"},
        SidCase{"S-1-5-21-1-2-3-500", "010500000000000515000000010000000200000003000000f4010000",
                "S-1-5-21-1-2-3-500"},
        SidCase{"s-1-5-18", "010100000000000512000000", "S-1-5-18"},
        SidCase{"S-1-5", "0100000000000005", "S-1-5"},
        SidCase{"S-1-8192-0-0-1-0-0", "01050000000020000000000000000000010000000000000000000000",
                "S-1-8192-0-0-1-0-0"},
        SidCase{"S-1-4294967295-4294967295", "01010000ffffffffffffffff",
                "S-1-4294967295-4294967295"},
        SidCase{"S-1-0x100000000-1", "010100010000000001000000", "S-1-0x000100000000-1"},
        SidCase{"S-1-0xffffffffffff", "0100ffffffffffff", "S-1-0xFFFFFFFFFFFF"},
        SidCase{"S-1-0X5-7", "010100000000000507000000", "S-1-5-7"},
        SidCase{"S-1-1000-007", "01010000000003e807000000", "S-1-1000-7"},
        SidCase{"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15",
                "010f000000000005"
                "0100000002000000030000000400000005000000060000000700000008000000"
                "090000000a0000000b0000000c0000000d0000000e0000000f000000",
                "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15"}));

TEST(ConvertStringSidToSidA, RejectsEverythingElseAndLeavesTheOutputAlone) {
  PSID const sentinel = reinterpret_cast<PSID>(0x1234);
  // Several entries sit one step past a limit: 4294967296 for a sub-authority or a decimal
  // authority, 0x1000000000000 for the 48-bit authority, and sixteen sub-authorities where fifteen
  // fit. Others check that signs, blanks, a trailing newline and empty components are refused, as
  // are aliases such as "BA".
  for (const char* bad : {
           "",
           "S",
           "S-",
           "S-1",
           "S-1-",
           "S-2-1",
           "S-0-1",
           "S-1-5-",
           "S-1--5",
           "S-1-5--1",
           "S-1-5-+3",
           "S-1-5--3",
           "S-1-5-x",
           "S-1-1-4294967296",
           "S-1-4294967296-1",
           "S-1-0x1000000000000",
           "S-1-0x",
           "S-1-0x-1",
           "S-1-5-32-544 ",
           " S-1-5-32-544",
           "S-1-5-32-544\n",
           "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16",
           "X-1-5",
           "S_1_5",
           "BA",
           "words",
       }) {
    PSID out = sentinel;
    EXPECT_FALSE(ConvertStringSidToSidA(bad, &out)) << bad;
    EXPECT_EQ(out, sentinel) << bad;
  }
  PSID out = sentinel;
  EXPECT_FALSE(ConvertStringSidToSidA(nullptr, &out));
  EXPECT_EQ(out, sentinel);
  EXPECT_FALSE(ConvertStringSidToSidA("S-1-5", nullptr));
}

TEST(SidBinary, ValidityReadsOnlyTheHeaderAndLengthFollowsTheCount) {
  ExactSid twoBytes({1, 0});  // valid header; nothing beyond byte 1 may be read
  EXPECT_TRUE(IsValidSid(twoBytes.p));
  EXPECT_EQ(GetLengthSid(twoBytes.p), 8u);

  ExactSid revision2({2, 0});
  // The count byte may be 0 to 15. The length is worked out as 8 + 4 * count, so 15 gives 68,
  // while 16 makes the SID invalid and its length 0. These blocks hold just two bytes, so neither
  // call may look further.
  ExactSid count16({1, 16});
  ExactSid count15({1, 15});
  EXPECT_FALSE(IsValidSid(revision2.p));
  EXPECT_FALSE(IsValidSid(count16.p));
  EXPECT_TRUE(IsValidSid(count15.p));
  EXPECT_EQ(GetLengthSid(count15.p), 68u);
  EXPECT_EQ(GetLengthSid(count16.p), 0u);
  EXPECT_FALSE(IsValidSid(nullptr));
  EXPECT_EQ(GetLengthSid(nullptr), 0u);

  LPSTR const sentinel = reinterpret_cast<LPSTR>(0x1234);
  LPSTR text = sentinel;
  EXPECT_FALSE(ConvertSidToStringSidA(revision2.p, &text));
  EXPECT_FALSE(ConvertSidToStringSidA(nullptr, &text));
  EXPECT_EQ(text, sentinel);
}

TEST(SidBinary, RandomSidsSurviveTextAndBack) {
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 500; ++i) {
    const unsigned count = static_cast<unsigned>(rng() % 16);
    std::vector<unsigned char> bytes(8 + 4 * count);
    bytes[0] = 1;
    bytes[1] = static_cast<unsigned char>(count);
    // Half the authorities below 2^32, half above.
    const std::uint64_t authority = (i % 2) ? rng() >> 16 : rng() >> 32;
    for (int b = 0; b < 6; ++b)
      bytes[2 + b] = static_cast<unsigned char>(authority >> (40 - 8 * b));
    for (size_t b = 8; b < bytes.size(); ++b) bytes[b] = static_cast<unsigned char>(rng());

    ExactSid exact(bytes);
    const std::string text = textOf(exact.p);
    Parsed back(text.c_str());
    ASSERT_TRUE(back.ok) << text;
    // The length is checked first, so that memcmp below does not read past the end of a shorter
    // result.
    ASSERT_EQ(GetLengthSid(back.sid), bytes.size());
    EXPECT_EQ(std::memcmp(back.sid, bytes.data(), bytes.size()), 0) << text;
  }
}

TEST(AllocateAndInitializeSid, TakesTheFirstCountSubAuthorities) {
  SID_IDENTIFIER_AUTHORITY localAdmins = {{0, 0, 0, 0, 0x20, 0x00}};
  PSID sid = nullptr;
  // Count 5 takes 0, 0, 1, 0, 0 and ignores the three 99s. The authority bytes 0x20 0x00 read as
  // 8192, and the length is 8 + 4 * 5 = 28.
  ASSERT_TRUE(AllocateAndInitializeSid(&localAdmins, 5, 0, 0, 1, 0, 0, 99, 99, 99, &sid));
  EXPECT_EQ(textOf(sid), "S-1-8192-0-0-1-0-0");
  EXPECT_EQ(GetLengthSid(sid), 28u);
  EXPECT_EQ(FreeSid(sid), nullptr);

  // Reuses the variable, which is fine only because the previous SID has been freed. With count 0
  // the eight values are all ignored.
  ASSERT_TRUE(AllocateAndInitializeSid(&localAdmins, 0, 1, 2, 3, 4, 5, 6, 7, 8, &sid));
  EXPECT_EQ(textOf(sid), "S-1-8192");
  FreeSid(sid);

  ASSERT_TRUE(AllocateAndInitializeSid(&localAdmins, 8, 1, 2, 3, 4, 5, 6, 7, 0xffffffffu, &sid));
  EXPECT_EQ(textOf(sid), "S-1-8192-1-2-3-4-5-6-7-4294967295");
  FreeSid(sid);

  PSID untouched = reinterpret_cast<PSID>(0x1234);
  // Only eight sub-authorities can be passed, so a count of 9 must fail even though a SID itself
  // can hold fifteen.
  EXPECT_FALSE(AllocateAndInitializeSid(&localAdmins, 9, 1, 2, 3, 4, 5, 6, 7, 8, &untouched));
  EXPECT_EQ(untouched, reinterpret_cast<PSID>(0x1234));
  EXPECT_FALSE(AllocateAndInitializeSid(nullptr, 1, 1, 0, 0, 0, 0, 0, 0, 0, &untouched));
  EXPECT_EQ(LocalFree(nullptr), nullptr);
}

struct WellKnownCase {
  const char* text;
  bool builtinAdmins;  // kind 26
  bool accountAdmin;   // kind 38
};

TEST(IsWellKnownSid, AdministratorKinds) {
  // Each near miss changes one part of a matching SID: the authority, the first or last
  // sub-authority, or the count. Kind 26 wants exactly S-1-5-32-544; kind 38 wants five
  // sub-authorities, 21 first and 500 last, with any three between.
  const WellKnownCase cases[] = {
      {"S-1-5-32-544", true, false},
      {"S-1-5-32-544-1", false, false},
      {"S-1-5-32", false, false},
      {"S-1-5-32-545", false, false},
      {"S-1-1-32-544", false, false},
      {"S-1-5-21-1-2-3-500", false, true},
      {"S-1-5-21-7-7-7-500", false, true},
      {"S-1-5-21-1-2-3-501", false, false},
      {"S-1-5-21-1-2-500", false, false},
      {"S-1-5-21-1-2-3-4-500", false, false},
      {"S-1-5-22-1-2-3-500", false, false},
      {"S-1-1-21-1-2-3-500", false, false},
      {"S-1-0-0", false, false},
  };
  for (const WellKnownCase& c : cases) {
    Parsed p(c.text);
    ASSERT_TRUE(p.ok) << c.text;
    // BOOL is an integer type in which any non-zero value means true, so it is turned into a bool
    // before the comparison.
    EXPECT_EQ(IsWellKnownSid(p.sid, WinBuiltinAdministratorsSid) != FALSE, c.builtinAdmins)
        << c.text;
    EXPECT_EQ(IsWellKnownSid(p.sid, WinAccountAdministratorSid) != FALSE, c.accountAdmin) << c.text;
    // A kind other than the two above gives FALSE, even for a SID that matches one of them.
    EXPECT_FALSE(IsWellKnownSid(p.sid, static_cast<WELL_KNOWN_SID_TYPE>(27))) << c.text;
  }
  // Spells 5-32-544 in full but with revision 2, so the refusal can only come from the validity
  // check.
  ExactSid invalid({2, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0});
  EXPECT_FALSE(IsWellKnownSid(invalid.p, WinBuiltinAdministratorsSid));
  EXPECT_FALSE(IsWellKnownSid(nullptr, WinBuiltinAdministratorsSid));
}

}  // namespace
