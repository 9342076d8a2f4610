// Base64 on its own, against a plain reference encoder: every length, every
// byte, blanks and padding, and refused texts.

#include <gtest/gtest.h>

#include <string>

#include "QRLBase64.h"

namespace {

using namespace QRL::detail;

std::string reference(const std::string& in) {
  static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (unsigned char c : in) {
    // At most 12 bits are pending here, so older bits may shift out of the top unnoticed; the mask
    // picks six at a time.
    bits = (bits << 8) | c;
    count += 8;
    while (count >= 6) out += a[(bits >> (count -= 6)) & 63];
  }
  // Two or four bits remain and are filled with zeros to six. The byte 0x01 gives "A", then 01
  // shifted left by 4 is 16, "Q", and padding completes "AQ==".
  if (count) out += a[(bits << (6 - count)) & 63];
  while (out.size() % 4) out += '=';
  return out;
}

std::string encode(const std::string& in) {
  std::string out(base64Length(in.size()), '?');
  encodeBase64Into(reinterpret_cast<const unsigned char*>(in.data()), in.size(), &out[0]);
  return out;
}

TEST(Base64, EveryLengthAndByteRoundTrips) {
  std::string bytes;
  for (int n = 0; n < 300; ++n) {
    SCOPED_TRACE(n);
    const std::string text = encode(bytes);
    ASSERT_EQ(reference(bytes), text);
    std::string back = "unchanged";
    ASSERT_TRUE(decodeBase64(text, back));
    EXPECT_EQ(bytes, back);
    // 37 is odd, so 256 successive steps give 256 different bytes.
    bytes += static_cast<char>(n * 37 + 11);
  }
}

TEST(Base64, BlanksAndPaddingAndRefusals) {
  std::string out;
  EXPECT_TRUE(decodeBase64(" QU\r\nJD\tRA ", out));  // blanks anywhere, padding optional
  EXPECT_EQ("ABCD", out);
  EXPECT_TRUE(decodeBase64("QUJDRA==", out));
  EXPECT_EQ("ABCD", out);
  // A lone fifth symbol holds six bits, too few for a byte; padding must complete its group
  // exactly and end the text.
  for (const char* bad : {"QUJDR", "QUJDRA=", "QUJDRA===", "QU=JD", "QUJD*A==", "=QUJ"}) {
    SCOPED_TRACE(bad);
    out = "unchanged";
    EXPECT_FALSE(decodeBase64(bad, out));
    EXPECT_EQ("unchanged", out);
  }
}

}  // namespace
