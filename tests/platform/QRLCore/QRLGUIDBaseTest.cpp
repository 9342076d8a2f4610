/*
 * Checks a 128-bit identifier made of two 64-bit halves: its raw 16-byte image, its text form, its
 * ordering and its generation. The text is the first half followed by the second in lowercase
 * hexadecimal, grouped 8-4-4-4-12, and parsing it must restore the same halves. Two zero halves
 * count as invalid, and a failed parse must leave the object as it was.
 */
#include <QRLCore/QRLGUIDBase.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using QRL::QRLGUIDBase;

TEST(QRLGUIDBase, HalvesRawBytesAndValidity) {
  // Nonzero starting values show that getData really writes both outputs.
  std::uint64_t a = 9, b = 9;
  QRLGUIDBase().getData(a, b);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0u);
  EXPECT_FALSE(QRLGUIDBase().isValid());
  EXPECT_TRUE(QRLGUIDBase(0, 1).isValid());
  EXPECT_TRUE(QRLGUIDBase(1, 0).isValid());

  const QRLGUIDBase g(-2, 7LL << 56);
  g.getData(a, b);
  EXPECT_EQ(a, 0xfffffffffffffffeu);
  EXPECT_EQ(b, 7ull << 56);

  // Raw bytes are the in-memory image: what the shared cache file stores.
  unsigned char raw[16];
  std::memcpy(raw, &g, sizeof raw);
  EXPECT_EQ(QRLGUIDBase(raw), g);
  // The cast gives the null a pointer type, which selects the raw-bytes constructor; it must yield
  // the zero value rather than read through the pointer.
  EXPECT_EQ(QRLGUIDBase(static_cast<const void*>(nullptr)), QRLGUIDBase());
}

struct TextCase {
  std::int64_t first;
  std::int64_t second;
  const char* text;
};

TEST(QRLGUIDBase, TextFormRoundTrips) {
  // The last row shows the digit order: 6 sits in the top byte of the second half, so it prints as
  // 06 right after the third dash.
  const TextCase cases[] = {
      {0, 0, "00000000-0000-0000-0000-000000000000"},
      {0, 1, "00000000-0000-0000-0000-000000000001"},
      {0x0123456789abcdefLL, static_cast<std::int64_t>(0xfedcba9876543210ull),
       "01234567-89ab-cdef-fedc-ba9876543210"},
      {-1, -1, "ffffffff-ffff-ffff-ffff-ffffffffffff"},
      {0, 6LL << 56, "00000000-0000-0000-0600-000000000000"},
  };
  for (const TextCase& c : cases) {
    const QRLGUIDBase g(c.first, c.second);
    EXPECT_EQ(g.toString(), c.text);
    // Starts from another value, so that a parse which reports success without writing is caught.
    QRLGUIDBase back(5, 5);
    EXPECT_EQ(back.fromString(c.text), 0) << c.text;
    EXPECT_EQ(back, g) << c.text;
  }
}

TEST(QRLGUIDBase, FromStringAcceptsCaseAndBracesOnly) {
  const QRLGUIDBase expected(0x0123456789abcdefLL,
                             static_cast<std::int64_t>(0xfedcba9876543210ull));
  for (const char* ok :
       {"01234567-89AB-CDEF-FEDC-BA9876543210", "{01234567-89ab-cdef-fedc-ba9876543210}",
        "{01234567-89aB-cDeF-fEdC-bA9876543210}"}) {
    QRLGUIDBase g;
    EXPECT_EQ(g.fromString(ok), 0) << ok;
    EXPECT_EQ(g, expected) << ok;
  }

  const QRLGUIDBase before(11, 22);
  for (const char* bad : {
           "",
           "0123456-89ab-cdef-fedc-ba9876543210",    // one digit short
           "01234567-89ab-cdef-fedc-ba987654321",    // one digit short at the end
           "01234567-89ab-cdef-fedc-ba98765432100",  // one too many
           "01234567-89ab-cdef-fedc-ba9876543210x",  // trailing garbage
           " 01234567-89ab-cdef-fedc-ba9876543210",  // leading blank
           "01234567-89ab-cdef-fedc-ba9876543210 ",
           "{01234567-89ab-cdef-fedc-ba9876543210",  // unbalanced braces
           "01234567-89ab-cdef-fedc-ba9876543210}",
           "{{01234567-89ab-cdef-fedc-ba9876543210}}",
           "0123456789ab-cdef-fedc-ba98-76543210",  // dashes misplaced
           "0123456789abcdeffedcba9876543210",      // no dashes
           "01234567-89ab-cdef-fedc-ba987654321g",  // not hexadecimal
           "0x234567-89ab-cdef-fedc-ba9876543210",
           "{}",
           "not a guid",
       }) {
    QRLGUIDBase g = before;
    EXPECT_NE(g.fromString(bad), 0) << bad;
    EXPECT_EQ(g, before) << bad;
    EXPECT_NE(g.fromString(std::string(bad)), 0) << bad;
    EXPECT_EQ(g, before) << bad;
  }
  QRLGUIDBase g = before;
  EXPECT_NE(g.fromString(static_cast<const char*>(nullptr)), 0);
  // 36 valid characters and an embedded NUL make 37. A parser that stopped at the NUL would accept
  // this, so the string's full length has to count.
  EXPECT_NE(g.fromString(std::string("01234567-89ab-cdef-fedc-ba9876543210\0", 37)), 0);
  EXPECT_EQ(g, before);
}

TEST(QRLGUIDBase, OrderIsUnsignedFirstThenSecondAndMatchesTextOrder) {
  // Negative arguments stand for large unsigned halves: INT64_MIN is 0x8000000000000000 and sorts
  // after 1, and -1 in both halves is the largest value.
  std::vector<QRLGUIDBase> ids = {QRLGUIDBase(),
                                  QRLGUIDBase(0, 1),
                                  QRLGUIDBase(1, 0),
                                  QRLGUIDBase(0, -1),
                                  QRLGUIDBase(INT64_MIN, 0),
                                  QRLGUIDBase(-1, -1),
                                  QRLGUIDBase(INT64_MAX, INT64_MIN)};
  for (int i = 0; i < 200; ++i) {
    QRLGUIDBase g;
    g.generate();
    ids.push_back(g);
  }
  std::sort(ids.begin(), ids.end());
  for (size_t i = 1; i < ids.size(); ++i) {
    // Hex digits sort as their values do ('9' before 'a') and both halves print their top digit
    // first, so text order has to agree with unsigned order.
    EXPECT_LT(ids[i - 1].toString(), ids[i].toString());
    EXPECT_FALSE(ids[i] < ids[i - 1]);
    EXPECT_NE(ids[i], ids[i - 1]);
  }
  EXPECT_TRUE(QRLGUIDBase(1, 0) < QRLGUIDBase(INT64_MIN, 0)) << "halves compare unsigned";
  EXPECT_TRUE(QRLGUIDBase(0, 1) < QRLGUIDBase(0, -1));
}

TEST(QRLGUIDBase, GenerateGivesDistinctNonNullValuesFromManyThreads) {
  constexpr int kThreads = 8, kPerThread = 2000;
  std::vector<std::vector<QRLGUIDBase>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] {
      for (int i = 0; i < kPerThread; ++i) {
        QRLGUIDBase g;
        EXPECT_EQ(g.generate(), 0);
        // Each thread appends to its own inner vector, and the outer one is not resized while they
        // run, so no lock is needed.
        made[t].push_back(g);
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<QRLGUIDBase> all;
  for (const auto& v : made) {
    for (const QRLGUIDBase& g : v) {
      EXPECT_TRUE(g.isValid());
      all.insert(g);
    }
  }
  // A set drops equal values, so 16000 entries mean that no two of the 8 x 2000 values were the
  // same.
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
}

}  // namespace
