// Base64 and text reads into a caller's buffer: the same bytes as the
// string reads, and on any failure (too small a buffer included) buffer and
// length stay as they were.

#include <cstring>
#include <string>

#include "QRLMessageTestSupport.h"

using qrlmsgtest::MessageTest;

namespace {

class Base64BufferTest : public MessageTest {
 protected:
  // Reads with the concrete cursor, or with the base class's fallback that
  // goes through the string read.
  int read(bool fallback, char* buffer, int capacity, int& length, int id) {
    const QRL::QRLMessageIterator& base = *it;
    return fallback ? base.QRLMessageIterator::getValueBase64To(buffer, capacity, length, id)
                    : base.getValueBase64To(buffer, capacity, length, id);
  }
  int readText(bool fallback, char* buffer, int capacity, int& length, int id) {
    const QRL::QRLMessageIterator& base = *it;
    return fallback ? base.QRLMessageIterator::getValueTo(buffer, capacity, length, id)
                    : base.getValueTo(buffer, capacity, length, id);
  }
};

TEST_F(Base64BufferTest, ReadsWhatFitsAndNothingElse) {
  const std::string small("\x01\x05\x00\x00\x00\x00\x00\x05\x15\x00\x00\x00", 12);
  std::string large;
  for (int i = 0; i < 300; ++i) large += static_cast<char>(i);  // past any stack buffer
  ASSERT_EQ(0, it->putValueBase64(small, 1));
  ASSERT_EQ(0, it->putValueBase64(large, 2));
  ASSERT_EQ(0, it->putValue("Zm9v!", 3));

  for (bool fallback : {false, true}) {
    SCOPED_TRACE(fallback ? "fallback" : "cursor");
    for (int id : {1, 2}) {
      const std::string* bytes = id == 1 ? &small : &large;
      const int size = static_cast<int>(bytes->size());
      std::string buffer(400, '#');
      int length = -7;
      EXPECT_EQ(0, read(fallback, &buffer[0], size, length, id));
      EXPECT_EQ(size, length);
      EXPECT_EQ(*bytes, buffer.substr(0, static_cast<std::size_t>(size)));
      EXPECT_EQ('#', buffer[static_cast<std::size_t>(size)]);  // nothing past the value

      // One byte short: refused, untouched.
      buffer.assign(400, '#');
      length = -7;
      EXPECT_EQ(-1, read(fallback, &buffer[0], size - 1, length, id));
      EXPECT_EQ(-7, length);
      EXPECT_EQ(std::string(400, '#'), buffer);
    }
    // Not Base64, an absent child, no buffer, a negative capacity.
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    int length = -7;
    EXPECT_EQ(-1, read(fallback, buffer, 8, length, 3));
    EXPECT_EQ(-1, read(fallback, buffer, 8, length, 99));
    EXPECT_EQ(-1, read(fallback, nullptr, 8, length, 1));
    EXPECT_EQ(-1, read(fallback, buffer, -1, length, 1));
    EXPECT_EQ(-7, length);
    EXPECT_EQ(std::string(8, '#'), std::string(buffer, 8));
  }
}

TEST_F(Base64BufferTest, TextReadsWhatFitsAndNothingElse) {
  ASSERT_EQ(0, it->putValue(std::string("{ab\0cd}", 7), 1));
  ASSERT_EQ(0, it->putValueBase64(std::string("\x01\x05\x00\xff", 4), 2));  // its Base64
  ASSERT_EQ(0, it->putValue(std::string(), 3));
  for (bool fallback : {false, true}) {
    SCOPED_TRACE(fallback ? "fallback" : "cursor");
    for (int id : {1, 2, 3}) {
      std::string text;
      ASSERT_EQ(0, it->getValue(text, id));
      const int size = static_cast<int>(text.size());
      std::string buffer(16, '#');
      int length = -7;
      EXPECT_EQ(0, readText(fallback, &buffer[0], size, length, id)) << id;
      EXPECT_EQ(size, length);
      EXPECT_EQ(text, buffer.substr(0, static_cast<std::size_t>(size)));
      EXPECT_EQ('#', buffer[static_cast<std::size_t>(size)]);
      if (size == 0) continue;
      buffer.assign(16, '#');
      length = -7;
      EXPECT_EQ(-1, readText(fallback, &buffer[0], size - 1, length, id)) << id;
      EXPECT_EQ(-7, length);
      EXPECT_EQ(std::string(16, '#'), buffer);
    }
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    int length = -7;
    EXPECT_EQ(-1, readText(fallback, buffer, 8, length, 99));
    EXPECT_EQ(-1, readText(fallback, nullptr, 8, length, 1));
    EXPECT_EQ(-1, readText(fallback, buffer, -1, length, 1));
    EXPECT_EQ(-7, length);
    EXPECT_EQ(std::string(8, '#'), std::string(buffer, 8));
  }
}

}  // namespace
