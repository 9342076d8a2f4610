#include <QRLFunctionalityCore/QRLFileShare.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QRLRecordTestSupport.h"
#include "QRLTestMessage.h"

using QRL::QRLDefaultMap;
using QRL::QRLDiskImage;
using QRL::QRLFileShare;
using QRL::QRLGUID;
using QRL::QRLImageInfo;
using qrltest::childIds;
using qrltest::FailingIterator;
using qrltest::TestMessage;

namespace {

// The share's elements in writing order.
const std::vector<int> kShareOrder = {1010, 1026, 1156, 1496, 2247, 1032, 1192, 1845, 1712, 1024};
const std::vector<int> kImageOrder = {1010, 2248, 1026, 1496, 2249, 2262, 1856, 1024};

QRLFileShare fullShare() {
  QRLFileShare s;
  s.id = QRLGUID(1, 2);
  s.name = std::string("share");
  s.path = std::string("/srv/images");
  s.description = std::string("desc");
  s.text2247 = std::string("t2247");
  s.password = std::string("pa:ss");
  s.int1192 = 1192;
  s.long1845 = std::int64_t(-7);
  s.int1712 = -1712;
  s.long1024 = std::int64_t(5000000000);
  return s;
}

QRLDiskImage fullImage() {
  QRLDiskImage d;
  d.id = QRLGUID(3, 4);
  d.guid2248 = QRLGUID(5, 6);
  d.name = std::string("image");
  d.description = std::string("d");
  d.text2249 = std::string("t2249");
  d.text2262 = std::string("t2262");
  d.flag1856 = true;
  d.long1024 = std::int64_t(5000000000);
  return d;
}

void expectSameShare(const QRLFileShare& a, const QRLFileShare& b) {
  EXPECT_TRUE(a.id == b.id);
  EXPECT_TRUE(a.name == b.name);
  EXPECT_TRUE(a.path == b.path);
  EXPECT_TRUE(a.description == b.description);
  EXPECT_TRUE(a.text2247 == b.text2247);
  EXPECT_TRUE(a.password == b.password);
  EXPECT_TRUE(a.int1192 == b.int1192);
  EXPECT_TRUE(a.long1845 == b.long1845);
  EXPECT_TRUE(a.int1712 == b.int1712);
  EXPECT_TRUE(a.long1024 == b.long1024);
}

void expectSameImage(const QRLDiskImage& a, const QRLDiskImage& b) {
  EXPECT_TRUE(a.id == b.id);
  EXPECT_TRUE(a.guid2248 == b.guid2248);
  EXPECT_TRUE(a.name == b.name);
  EXPECT_TRUE(a.description == b.description);
  EXPECT_TRUE(a.text2249 == b.text2249);
  EXPECT_TRUE(a.text2262 == b.text2262);
  EXPECT_TRUE(a.flag1856 == b.flag1856);
  EXPECT_TRUE(a.long1024 == b.long1024);
}

TEST(QRLFileShare, DefaultRecordsWriteEmptyStampedChildren) {
  TestMessage m;
  ASSERT_EQ(0, m.it().putObject(QRLFileShare(), 50));
  ASSERT_EQ(0, m.it().putObject(QRLDiskImage(), 51));
  const struct {
    int id;
    int type;
  } cases[] = {{50, 374}, {51, 375}};
  for (const auto& c : cases) {
    ASSERT_EQ(0, m.it().seek(c.id));
    EXPECT_TRUE(childIds(m.it()).empty()) << c.id;
    EXPECT_EQ(QRLDefaultMap::typeKey(308, c.type), m.it().curType());
    m.it().seekUp();
  }
}

TEST(QRLFileShare, FullRecordsRoundTripInTableOrderAndForms) {
  TestMessage m;
  ASSERT_EQ(0, QRLFileShare::Writer()(m.it(), fullShare()));
  EXPECT_EQ(kShareOrder, childIds(m.it()));
  // Plain, Base64 and 64-bit forms as they lie in the message.
  std::string text;
  ASSERT_EQ(0, m.it().getValue(text, 1026));
  EXPECT_EQ("share", text);
  ASSERT_EQ(0, m.it().getValue(text, 1032));
  EXPECT_NE("pa:ss", text);
  ASSERT_EQ(0, m.it().getValueBase64(text, 1032));
  EXPECT_EQ("pa:ss", text);
  ASSERT_EQ(0, m.it().getValue(text, 1024));
  EXPECT_EQ("5000000000", text);

  QRLFileShare back;
  ASSERT_EQ(0, QRLFileShare::Reader()(m.it(), back));
  expectSameShare(fullShare(), back);
  EXPECT_EQ(5000000000, back.long1024.get());

  TestMessage mi;
  ASSERT_EQ(0, QRLDiskImage::Writer()(mi.it(), fullImage()));
  EXPECT_EQ(kImageOrder, childIds(mi.it()));
  QRLDiskImage image;
  ASSERT_EQ(0, QRLDiskImage::Reader()(mi.it(), image));
  expectSameImage(fullImage(), image);
}

TEST(QRLFileShare, AbsentOrUnreadableElementClearsFlagAndKeepsValue) {
  // Only the name is readable; 1192, 1845 and 1010 hold text that is no
  // number or identifier.
  TestMessage m;
  ASSERT_EQ(0, m.it().putValue(std::string("other"), 1026));
  ASSERT_EQ(0, m.it().putValue(std::string("x"), 1192));
  ASSERT_EQ(0, m.it().putValue(std::string("12ab"), 1845));
  ASSERT_EQ(0, m.it().putValue(std::string("not-a-guid"), 1010));
  ASSERT_EQ(0, m.it().putValue(std::string("%%%"), 1156));

  QRLFileShare s = fullShare();
  ASSERT_EQ(0, QRLFileShare::Reader()(m.it(), s));
  EXPECT_TRUE(s.name.isSet());
  EXPECT_EQ("other", s.name.get());
  const QRLFileShare before = fullShare();
  const struct {
    const char* field;
    bool isSet;
    bool kept;
  } fields[] = {
      {"id", s.id.isSet(), s.id.get() == before.id.get()},
      {"path", s.path.isSet(), s.path.get() == before.path.get()},
      {"description", s.description.isSet(), s.description.get() == before.description.get()},
      {"text2247", s.text2247.isSet(), s.text2247.get() == before.text2247.get()},
      {"password", s.password.isSet(), s.password.get() == before.password.get()},
      {"int1192", s.int1192.isSet(), s.int1192.get() == before.int1192.get()},
      {"long1845", s.long1845.isSet(), s.long1845.get() == before.long1845.get()},
      {"int1712", s.int1712.isSet(), s.int1712.get() == before.int1712.get()},
      {"long1024", s.long1024.isSet(), s.long1024.get() == before.long1024.get()},
  };
  for (const auto& f : fields) {
    EXPECT_FALSE(f.isSet) << f.field;
    EXPECT_TRUE(f.kept) << f.field;
  }

  QRLDiskImage d = fullImage();
  TestMessage empty;
  ASSERT_EQ(0, QRLDiskImage::Reader()(empty.it(), d));
  EXPECT_FALSE(d.id.isSet() || d.guid2248.isSet() || d.name.isSet() || d.description.isSet() ||
               d.text2249.isSet() || d.text2262.isSet() || d.flag1856.isSet() ||
               d.long1024.isSet());
  EXPECT_EQ("image", d.name.get());
  EXPECT_TRUE(d.flag1856.get());
  EXPECT_EQ(5000000000, d.long1024.get());
}

TEST(QRLFileShare, ImageFlagIsWrittenAsIntAndReadAsBool) {
  const struct {
    bool flag;
    int written;
  } cases[] = {{false, 0}, {true, 1}};
  for (const auto& c : cases) {
    QRLDiskImage d;
    d.flag1856 = c.flag;
    TestMessage m;
    ASSERT_EQ(0, QRLDiskImage::Writer()(m.it(), d));
    int v = -1;
    ASSERT_EQ(0, m.it().getValue(v, 1856));
    EXPECT_EQ(c.written, v);
    QRLDiskImage back;
    back.flag1856.value() = !c.flag;
    ASSERT_EQ(0, QRLDiskImage::Reader()(m.it(), back));
    EXPECT_TRUE(back.flag1856.isSet());
    EXPECT_EQ(c.flag, back.flag1856.get());
  }
}

TEST(QRLFileShare, FailedPutStopsTheWriter) {
  // For each element: -1, and exactly the elements before it written.
  for (std::size_t i = 0; i < kShareOrder.size(); ++i) {
    TestMessage m;
    FailingIterator it(m.get(), kShareOrder[i]);
    EXPECT_EQ(-1, QRLFileShare::Writer()(it, fullShare())) << kShareOrder[i];
    const std::vector<int> before(kShareOrder.begin(), kShareOrder.begin() + i);
    EXPECT_EQ(before, childIds(it)) << kShareOrder[i];
  }
  for (std::size_t i = 0; i < kImageOrder.size(); ++i) {
    TestMessage m;
    FailingIterator it(m.get(), kImageOrder[i]);
    EXPECT_EQ(-1, QRLDiskImage::Writer()(it, fullImage())) << kImageOrder[i];
    const std::vector<int> before(kImageOrder.begin(), kImageOrder.begin() + i);
    EXPECT_EQ(before, childIds(it)) << kImageOrder[i];
  }
}

TEST(QRLImageInfo, TypeIsRequiredAndImageIsAStampedChild) {
  {
    TestMessage m;
    QRLImageInfo info;
    info.type = 9;
    info.image = fullImage();
    EXPECT_EQ(-1, QRLImageInfo::Reader()(m.it(), info));
    EXPECT_EQ(9, info.type);
    EXPECT_TRUE(info.image.isSet());
  }
  {
    TestMessage m;
    QRLImageInfo info;
    info.type = 3;
    ASSERT_EQ(0, QRLImageInfo::Writer()(m.it(), info));
    EXPECT_EQ(std::vector<int>({1007}), childIds(m.it()));
    QRLImageInfo back;
    back.image = fullImage();
    ASSERT_EQ(0, QRLImageInfo::Reader()(m.it(), back));
    EXPECT_EQ(3, back.type);
    EXPECT_FALSE(back.image.isSet());
  }
  {
    TestMessage m;
    QRLImageInfo info;
    info.type = 4;
    info.image = fullImage();
    ASSERT_EQ(0, m.it().putValue(std::string("stale"), 2259));
    ASSERT_EQ(0, QRLImageInfo::Writer()(m.it(), info));
    EXPECT_EQ(std::vector<int>({1007, 2259}), childIds(m.it()));
    ASSERT_EQ(0, m.it().seek(2259));
    EXPECT_EQ(QRLDefaultMap::typeKey(308, 375), m.it().curType());
    m.it().seekUp();
    QRLImageInfo back;
    ASSERT_EQ(0, QRLImageInfo::Reader()(m.it(), back));
    EXPECT_EQ(4, back.type);
    ASSERT_TRUE(back.image.isSet());
    expectSameImage(fullImage(), back.image.get());
  }
  {
    TestMessage m;
    QRLImageInfo info;
    info.image = fullImage();
    FailingIterator it(m.get(), 1026);
    EXPECT_EQ(-1, QRLImageInfo::Writer()(it, info));
  }
}

}  // namespace
