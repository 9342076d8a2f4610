// The allocation-free comparison must agree exactly with strcmp of the
// texts that ConvertSidToStringSidA renders: SID sets are ordered by them.
#include <gtest/gtest.h>
#include <win32/QRLWinSecurity.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds the binary form by hand: revision 1, the count, six authority bytes with the highest
// first, then four bytes per sub-authority with the lowest first. makeSid(5, {7}) gives 01 01 00
// 00 00 00 00 05 07 00 00 00. Authority bits above the 48th are dropped.
std::vector<BYTE> makeSid(std::uint64_t authority, const std::vector<DWORD>& subs) {
  std::vector<BYTE> s(8 + 4 * subs.size());
  s[0] = 1;
  s[1] = static_cast<BYTE>(subs.size());
  for (int i = 7; i >= 2; --i) {
    s[i] = static_cast<BYTE>(authority & 0xff);
    authority >>= 8;
  }
  for (std::size_t i = 0; i < subs.size(); ++i) {
    for (int b = 0; b < 4; ++b) s[8 + 4 * i + b] = static_cast<BYTE>(subs[i] >> (8 * b));
  }
  return s;
}

// Gives the empty string when the conversion fails. The text is copied out before LocalFree
// releases the converter's buffer.
std::string text(std::vector<BYTE>& sid) {
  LPSTR out = nullptr;
  if (!ConvertSidToStringSidA(sid.data(), &out)) return std::string();
  std::string t(out);
  LocalFree(out);
  return t;
}

// strcmp promises only the sign of its result, so both sides are reduced to -1, 0 or 1 before they
// are compared.
int sign(int v) { return (v > 0) - (v < 0); }

// Values chosen so that components are prefixes of one another ("1", "12",
// "123"), zero, the 32-bit limit and authorities on both sides of 2^32.
std::vector<std::vector<BYTE>> sampleSids() {
  const std::uint64_t authorities[] = {
      0, 1, 5, 12, 123, 1000, 0xffffffffull, 0x100000000ull, 0xffffffffffffull};
  const DWORD values[] = {0, 1, 12, 123, 2, 21, 500, 4294967295u};
  std::vector<std::vector<BYTE>> out;
  for (std::uint64_t a : authorities) {
    out.push_back(makeSid(a, {}));
    for (DWORD v : values) {
      out.push_back(makeSid(a, {v}));
      out.push_back(makeSid(a, {v, 12}));
      out.push_back(makeSid(a, {12, v}));
    }
  }
  std::mt19937_64 rng(42);
  for (int i = 0; i < 300; ++i) {
    std::vector<DWORD> subs(rng() % 16);
    for (DWORD& v : subs) {
      // Picking the number of digits first makes short numbers as common as long ones; evenly
      // drawn 32-bit values would nearly all have nine or ten digits. With digits 3 the value lies
      // in 0 to 999; with 10 the limit is capped at 2^32.
      const int digits = 1 + static_cast<int>(rng() % 10);
      std::uint64_t limit = 1;
      for (int d = 0; d < digits; ++d) limit *= 10;
      v = static_cast<DWORD>(rng() % (limit < 4294967296ull ? limit : 4294967296ull));
    }
    out.push_back(makeSid(rng() % 2 ? rng() % 40 : rng() & 0xffffffffffffull, subs));
  }
  return out;
}

TEST(SidTextOrder, CompareAgreesWithStrcmpOfTheTexts) {
  auto sids = sampleSids();
  std::vector<std::string> texts;
  for (auto& s : sids) texts.push_back(text(s));
  for (std::size_t i = 0; i < sids.size(); ++i) {
    // Takes each pair in both orders and each SID with itself, so antisymmetry and equality are
    // covered too: 225 fixed and 300 random SIDs.
    for (std::size_t j = 0; j < sids.size(); ++j) {
      ASSERT_EQ(sign(QRLCompareSidText(sids[i].data(), sids[j].data())),
                sign(std::strcmp(texts[i].c_str(), texts[j].c_str())))
          << texts[i] << " vs " << texts[j];
    }
  }
}

TEST(SidTextOrder, InvalidSidsCompareAsTheEmptyText) {
  std::vector<BYTE> valid = makeSid(5, {7});
  std::vector<BYTE> badRevision = valid;
  badRevision[0] = 2;
  EXPECT_EQ(QRLCompareSidText(nullptr, nullptr), 0);
  EXPECT_EQ(QRLCompareSidText(badRevision.data(), nullptr), 0);
  EXPECT_LT(QRLCompareSidText(nullptr, valid.data()), 0);
  EXPECT_GT(QRLCompareSidText(valid.data(), badRevision.data()), 0);
}

}  // namespace
