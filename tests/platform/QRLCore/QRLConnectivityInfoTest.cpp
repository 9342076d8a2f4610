/*
 * Checks that connection records carry protocol, address and port, that equality takes in these
 * three fields, and that ordering compares them in that sequence.
 */
#include <QRLCore/QRLConnectivityInfo.h>
#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace {

using QRL::QRLConnectivityInfo;

static_assert(std::has_virtual_destructor<QRLConnectivityInfo>::value,
              "connection records derive from it and are deleted through it");

TEST(QRLConnectivityInfo, ConstructCopyAndCompare) {
  const QRLConnectivityInfo none;
  EXPECT_EQ(none.protocol, "");
  EXPECT_EQ(none.address, "");
  EXPECT_EQ(none.port, 0);

  const QRLConnectivityInfo ssl("SSL", "10.0.0.1", 4434);
  QRLConnectivityInfo copy(ssl);
  EXPECT_EQ(copy, ssl);
  copy.port = 4435;
  EXPECT_NE(copy, ssl);
  copy = ssl;
  EXPECT_EQ(copy, ssl);
  EXPECT_FALSE(QRLConnectivityInfo("SSL", "10.0.0.2", 4434) == ssl);
  EXPECT_FALSE(QRLConnectivityInfo("TCP", "10.0.0.1", 4434) == ssl);
}

TEST(QRLConnectivityInfo, OrderIsProtocolThenAddressThenPort) {
  // The rows are in ascending order, so the loops can test each pair in both directions. "SSL"
  // comes before "agent" because uppercase letters have smaller codes than lowercase ones, and
  // port -1 comes before 4434 because ports compare as signed numbers.
  const QRLConnectivityInfo ordered[] = {
      {"", "", 0},        {"SSL", "", 9},  {"SSL", "a", -1},
      {"SSL", "a", 4434}, {"SSL", "b", 1}, {"agent", "", 0},
  };
  const size_t n = sizeof ordered / sizeof ordered[0];
  for (size_t i = 0; i < n; ++i) {
    EXPECT_FALSE(ordered[i] < ordered[i]);
    for (size_t j = i + 1; j < n; ++j) {
      EXPECT_TRUE(ordered[i] < ordered[j]) << i << " " << j;
      EXPECT_FALSE(ordered[j] < ordered[i]) << i << " " << j;
    }
  }
}

}  // namespace
