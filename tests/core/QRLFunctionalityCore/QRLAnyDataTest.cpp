#include <QRLFunctionalityCore/QRLAnyData.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLAnyData;
using QRL::QRLMessageIterator;
using qrltest::countChildren;

// The protected accessors of derived holders.
struct KeyedHolder : QRLAnyData {
  using QRLAnyData::get;
  using QRLAnyData::set;
};

// Text forms are handed out with malloc.
std::string takeText(char* text) {
  if (text == nullptr) return "<null>";
  std::string s(text);
  std::free(text);
  return s;
}

// A message whose root holds element 1307 with a value child 10 and a
// nested child 11 / 12, plus an unrelated element 99.
class AnyDataTest : public ::testing::Test {
 protected:
  AnyDataTest() {
    it_->newChild(1307);
    it_->putValue("x", 10);
    it_->newChild(11);
    it_->putValue(5, 12);
    it_->seekUp();
    it_->seekUp();
    it_->putValue("other", 99);
  }

  // A fresh message to write into, released with the fixture.
  QRLMessageIterator& target() {
    out_.reset(new qrltest::TestMessage);
    return out_->it();
  }

  qrltest::TestMessage m_;
  QRLMessageIterator* const it_ = &m_.it();
  std::unique_ptr<qrltest::TestMessage> out_;
};

TEST_F(AnyDataTest, DefaultHolderIsEmptyUntilAnyBuildsTheElement) {
  QRLAnyData h;
  const QRLAnyData& constH = h;
  EXPECT_TRUE(h.empty());
  EXPECT_FALSE(constH.any());
  EXPECT_FALSE(h.isSpecified(10));
  EXPECT_EQ("<null>", takeText(h.toText()));
  char* buffer = nullptr;
  int length = 0;
  EXPECT_EQ(-1, h.serialize(&buffer, &length));

  ASSERT_TRUE(h.any());
  EXPECT_FALSE(h.empty());
  EXPECT_FALSE(h.isSpecified(10));
  QRLMessageIterator& out = target();
  ASSERT_EQ(0, h.serialize(&out));
  ASSERT_EQ(0, out.seek(1307));
  EXPECT_NE(0, out.firstChild());  // an element 1307 without children

  // Writes through any() change the held element.
  h.any()->putValue("v", 20);
  EXPECT_TRUE(h.isSpecified(20));
}

TEST_F(AnyDataTest, ReaderTakesAPrivateCopy) {
  QRLAnyData h;
  ASSERT_EQ(0, it_->getObject(h, 0));  // the reader seeks 1307 below the node
  ASSERT_FALSE(h.empty());
  EXPECT_TRUE(h.isSpecified(10));
  EXPECT_TRUE(h.isSpecified(11));
  EXPECT_FALSE(h.isSpecified(99));

  // The source changes; the copy does not.
  it_->seek(1307);
  it_->putValue("late", 13);
  it_->seekUp();
  EXPECT_FALSE(h.isSpecified(13));
}

TEST_F(AnyDataTest, MissingElement) {
  QRLAnyData h(4242);
  EXPECT_EQ(-1, it_->getObject(h, QRLAnyData::Reader(false), 0));
  EXPECT_TRUE(h.empty());

  // An optional reader keeps what the holder held.
  QRLAnyData optional(4242);
  optional.any()->putValue("mine", 30);
  EXPECT_EQ(0, it_->getObject(optional, QRLAnyData::Reader(true), 0));
  EXPECT_TRUE(optional.isSpecified(30));
}

TEST_F(AnyDataTest, CopiesOfOwningHoldersAreIndependent) {
  QRLAnyData original;
  ASSERT_EQ(0, it_->getObject(original, 0));
  QRLAnyData copy(original);
  copy.any()->putValue("copy only", 21);
  EXPECT_TRUE(copy.isSpecified(21));
  EXPECT_FALSE(original.isSpecified(21));

  QRLAnyData assigned;
  assigned = original;
  original.any()->putValue("original only", 22);
  EXPECT_FALSE(assigned.isSpecified(22));
  EXPECT_TRUE(assigned.isSpecified(10));
}

TEST_F(AnyDataTest, SharingHoldersSeeTheSourceMessage) {
  ASSERT_EQ(0, it_->seek(1307));
  QRLAnyData shared(it_, false, 1307);
  QRLAnyData sharedCopy(shared);
  QRLAnyData copied(it_, true, 1307);
  it_->putValue("late", 13);
  it_->seekUp();
  EXPECT_TRUE(shared.isSpecified(13));
  EXPECT_TRUE(sharedCopy.isSpecified(13));
  EXPECT_FALSE(copied.isSpecified(13));

  const QRLAnyData none(nullptr, true, 1307);
  EXPECT_TRUE(none.empty());
}

TEST_F(AnyDataTest, AssignmentsKeepContentWhenAliased) {
  QRLAnyData h;
  ASSERT_EQ(0, it_->getObject(h, 0));
  const std::string before = takeText(h.toText());

  QRLAnyData& self = h;
  h = self;
  EXPECT_EQ(before, takeText(h.toText()));

  // An iterator standing inside the holder's own message.
  h = h.any().get();
  EXPECT_EQ(before, takeText(h.toText()));

  h = static_cast<QRLMessageIterator*>(nullptr);
  EXPECT_TRUE(h.empty());
}

TEST_F(AnyDataTest, TextRoundTrip) {
  QRLAnyData h;
  ASSERT_EQ(0, it_->getObject(h, 0));
  const std::string text = takeText(h.toText());
  ASSERT_NE("<null>", text);

  QRLAnyData back;
  ASSERT_EQ(0, back.fromText(text.c_str()));
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(text, takeText(back.toText()));
  EXPECT_TRUE(back.isSpecified(11));

  // The text of another element: 0 and nothing held.
  QRLAnyData other(4242);
  EXPECT_EQ(0, other.fromText(text.c_str()));
  EXPECT_TRUE(other.empty());

  // No text empties the holder.
  EXPECT_EQ(0, back.fromText(nullptr));
  EXPECT_TRUE(back.empty());
  ASSERT_EQ(0, back.fromText(text.c_str()));
  EXPECT_EQ(0, back.fromText(""));
  EXPECT_TRUE(back.empty());
}

TEST_F(AnyDataTest, MalformedInputGivesTheParseCodeAndAnEmptyHolder) {
  const char* const texts[] = {"<<<", "{\"unterminated", "\x01\x02\x03"};
  for (const char* text : texts) {
    QRLAnyData h;
    h.any();
    EXPECT_NE(0, h.fromText(text)) << text;
    EXPECT_TRUE(h.empty()) << text;
  }

  const char bytes[] = "\x00\xff garbage";
  QRLAnyData h;
  h.any();
  EXPECT_NE(0, h.deserialize(bytes, sizeof bytes));
  EXPECT_TRUE(h.empty());
  h.any();
  EXPECT_EQ(-1, h.deserialize(bytes, -3));
  EXPECT_TRUE(h.empty());
  EXPECT_EQ(0, h.deserialize(nullptr, 10));
  EXPECT_TRUE(h.empty());
}

TEST_F(AnyDataTest, BufferRoundTrip) {
  QRLAnyData h;
  ASSERT_EQ(0, it_->getObject(h, 0));
  char* buffer = nullptr;
  int length = 0;
  ASSERT_EQ(0, h.serialize(&buffer, &length));
  ASSERT_NE(nullptr, buffer);

  QRLAnyData back;
  EXPECT_EQ(0, back.deserialize(buffer, length));
  QRLAnyData other(4242);
  EXPECT_EQ(0, other.deserialize(buffer, length));
  std::free(buffer);
  EXPECT_EQ(takeText(h.toText()), takeText(back.toText()));
  EXPECT_TRUE(other.empty());
}

TEST_F(AnyDataTest, WriterCopiesTheElementUnderTheCurrentNode) {
  QRLMessageIterator& out = target();
  const QRLAnyData empty;
  EXPECT_EQ(0, out.putObject(empty, 0));
  EXPECT_NE(0, out.firstChild());  // nothing written

  QRLAnyData h;
  ASSERT_EQ(0, it_->getObject(h, 0));
  ASSERT_EQ(0, out.newChild(7));
  ASSERT_EQ(0, out.putObject(h, 0));
  EXPECT_EQ(1, countChildren(out, 1307));
  ASSERT_EQ(0, out.seek(1307));
  std::string x;
  EXPECT_EQ(0, out.getValue(x, 10));
  EXPECT_EQ("x", x);
}

TEST(AnyDataKeyed, SetBuildsTheElementAndReplacesTheChild) {
  KeyedHolder h;
  std::string cache;
  ASSERT_EQ(0, h.set(40, "first", cache));
  ASSERT_FALSE(h.empty());
  ASSERT_EQ(0, h.set(40, "second", cache));
  EXPECT_EQ("second", cache);

  std::string fresh;
  EXPECT_EQ("second", h.get(40, fresh));
  EXPECT_EQ(1, countChildren(*h.any(), 40));
  std::string missing;
  EXPECT_EQ("", h.get(41, missing));
}

}  // namespace
