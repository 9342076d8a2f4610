#include <QRLCommon/QRLLog.h>
#include <QRLCore/QRLCachedItem.h>
#include <QRLFunctionalityCore/QRLEnvCoreBasic.h>
#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QRLTestMessage.h"
#include "QRLWireIds.h"

namespace {

using QRL::ENV_CONFIG;
using QRL::EnvConfigType;
using QRL::QRLCachedItem;
using QRL::QRLEnvCoreBasic;
using QRL::QRLEnvStatus;
using QRL::QRLMessage;
using QRL::QRLMessageIterator;
using QRL::VENV_CONFIG;
using Msg = qrltest::TestMessage;

typedef std::vector<unsigned char> Bytes;
typedef boost::shared_ptr<QRLEnvCoreBasic> Record;

using namespace qrltest::wire;
const int kConfig = 1185;

// A message whose subtree serialization is scripted: it answers the size
// query with sizeAnswer and `size`, then writes `size` bytes of `fill` and
// answers writeAnswer, reporting `reported` bytes written.
const int kReportSize = INT_MIN;  // report the bytes really written

class ScriptedMessage : public QRL::QRLBinary {
 public:
  using QRL::QRLBinary::serialize;

  int sizeAnswer = -2;
  int size = 0;
  unsigned char fill = 0;
  int writeAnswer = 0;
  int reported = kReportSize;

  int serialize(char* buffer, int* out, const QRLMessageIterator*) const override {
    if (buffer == nullptr || *out < size) {
      *out = size;
      return sizeAnswer;
    }
    std::memset(buffer, fill, static_cast<std::size_t>(size));
    *out = reported == kReportSize ? size : reported;
    return writeAnswer;
  }

 protected:
  ~ScriptedMessage() override = default;
};

// A scripted message with a cursor on its root.
class Scripted {
 public:
  Scripted(int size, unsigned char fill) : msg_(new ScriptedMessage()), it_(msg_->newIterator()) {
    msg_->size = size;
    msg_->fill = fill;
  }
  ~Scripted() {
    delete it_;
    msg_->destroy();
  }
  Scripted(const Scripted&) = delete;
  Scripted& operator=(const Scripted&) = delete;

  ScriptedMessage& msg() { return *msg_; }
  QRLMessageIterator& it() { return *it_; }

 private:
  ScriptedMessage* msg_;
  QRLMessageIterator* it_;
};

Bytes bytesOf(const QRLEnvCoreBasic& r) {
  const void* buffer = nullptr;
  std::uint64_t length = 0;
  EXPECT_EQ(0, r.getBuffer(&buffer, &length));
  EXPECT_EQ(static_cast<const void*>(&r), buffer);
  const unsigned char* p = static_cast<const unsigned char*>(buffer);
  return Bytes(p, p + length);
}

Bytes region(const Bytes& b, std::size_t offset, std::size_t n) {
  if (offset + n > b.size()) return Bytes();
  return Bytes(b.begin() + offset, b.begin() + offset + n);
}

Bytes filled(std::size_t n, unsigned char c) { return Bytes(n, c); }

// The record image of an empty record: only the state, 1 at offset 40.
Bytes emptyImage() {
  Bytes b(112, 0);
  b[40] = 1;
  return b;
}

// A record whose parts are `config` bytes of 'c' and `virtualConfig` bytes
// of 'v' (0: absent).
Record withParts(int config, int virtualConfig) {
  Record r = QRLEnvCoreBasic::createInstance(nullptr, ENV_CONFIG);
  if (config > 0) {
    Scripted s(config, 'c');
    r = QRLEnvCoreBasic::createInstance(&s.it(), *r, ENV_CONFIG);
  }
  if (virtualConfig > 0) {
    Scripted s(virtualConfig, 'v');
    r = QRLEnvCoreBasic::createInstance(&s.it(), *r, VENV_CONFIG);
  }
  return r;
}

// A configuration node (child 1185 of the root) with a type and a name.
void writeConfig(QRLMessageIterator& it, const char* type, const std::string& name) {
  ASSERT_EQ(0, it.newChild(kConfig));
  if (type != nullptr) {
    ASSERT_EQ(0, it.putValue(std::string(type), kType));
  }
  ASSERT_EQ(0, it.putValue(name, kName));
}

// The name a part's message holds at its root; "" without a message.
std::string nameIn(QRLMessage* part) {
  if (part == nullptr) return "";
  QRLMessageIterator* it = part->newIterator();
  std::string name;
  it->getValue(name, kName);
  delete it;
  part->destroy();
  return name;
}

// ---------------------------------------------------------------------------
// The empty record and the layout

TEST(EnvCoreBasic, EmptyRecordIsTheGoldenImage) {
  for (int type : {0, 1, 7}) {
    SCOPED_TRACE(type);
    const Record r = QRLEnvCoreBasic::createInstance(nullptr, static_cast<EnvConfigType>(type));
    ASSERT_TRUE(r);
    EXPECT_EQ(112u, r->length());
    EXPECT_EQ(emptyImage(), bytesOf(*r));
    EXPECT_TRUE(r->status.empty());
    EXPECT_FALSE(r->type.isSet());
    EXPECT_EQ(nullptr, r->getConfig());
    EXPECT_EQ(nullptr, r->getVirtualConfig());
    EXPECT_NE(nullptr, boost::get_deleter<QRLCachedItem::deleter_free>(r));
    EXPECT_EQ(nullptr, boost::get_deleter<QRLCachedItem::deleter_fake>(r));
  }
}

TEST(EnvCoreBasic, FieldsSitAtTheirFileOffsets) {
  const Record r = withParts(3, 5);
  r->refCount = 0x11;
  r->parentEID = QRL::QRLGUID(0x22, 0x23);
  r->eid = QRL::QRLGUID(0x33, 0x34);
  r->status = QRLEnvStatus(0x44, 0x45);
  r->type = "ab";
  for (int i = 0; i < 5; ++i) r->alertTypes[i] = static_cast<QRL::QRLAlertData::AlertType>(i + 1);
  const Bytes b = bytesOf(*r);
  ASSERT_EQ(120u, b.size());
  struct Field {
    std::size_t offset;
    unsigned char value;
  };
  for (const Field& f :
       {Field{0, 0x11}, Field{8, 0x22}, Field{16, 0x23}, Field{24, 0x33}, Field{32, 0x34},
        Field{40, 0x44}, Field{44, 0x45}, Field{48, 'a'}, Field{49, 'b'}, Field{64, 1},
        Field{80, 5}, Field{88, 3}, Field{96, 5}, Field{104, 'c'}, Field{107, 'v'}}) {
    EXPECT_EQ(f.value, b[f.offset]) << "offset " << f.offset;
  }
  EXPECT_EQ(filled(4, 0), region(b, 4, 4)) << "hole after the count";
  EXPECT_EQ(filled(4, 0), region(b, 84, 4)) << "hole after the alert types";
  EXPECT_EQ(filled(8, 0), region(b, 112, 8)) << "bytes after the data";
}

// ---------------------------------------------------------------------------
// From a configuration subtree

TEST(EnvCoreBasic, SubtreeBecomesThePartOfItsType) {
  struct Case {
    int type;
    bool isVirtual;
    const char* typeText;  // null: no 1007
    bool typeSet;
    const char* typeAfter;
  };
  const Case cases[] = {
      {0, false, "ct", true, "ct"}, {1, true, "ct", true, "ct"},
      {5, false, "ct", true, "ct"}, {0, false, "abcdefghijklmnopqrst", true, "abcdefghijklmno"},
      {0, false, "", true, ""},     {1, true, nullptr, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + (c.typeText ? c.typeText : "(none)"));
    Msg m;
    writeConfig(m.it(), c.typeText, "web01");
    int size = 0;
    ASSERT_EQ(-2, m.get()->serialize(nullptr, &size, &m.it()));

    const Record r = QRLEnvCoreBasic::createInstance(&m.it(), static_cast<EnvConfigType>(c.type));
    ASSERT_TRUE(r);
    EXPECT_EQ(112u + size, r->length());
    EXPECT_EQ(c.isVirtual ? 0u : std::uint64_t(size), r->getConfigLength());
    EXPECT_EQ(c.isVirtual ? std::uint64_t(size) : 0u, r->getVirtualConfigLength());
    EXPECT_EQ(c.typeSet, r->type.isSet());
    EXPECT_STREQ(c.typeAfter, r->type.c_str());
    const Bytes b = bytesOf(*r);
    EXPECT_EQ(0, b[63]) << "the type is terminated";
    EXPECT_EQ(filled(8, 0), region(b, 104 + size, 8));
    EXPECT_EQ(c.isVirtual ? "" : "web01", nameIn(r->getConfig()));
    EXPECT_EQ(c.isVirtual ? "web01" : "", nameIn(r->getVirtualConfig()));
    EXPECT_EQ(QRLEnvCoreBasic::checkImage(b.data(), b.size()), 0);
  }
}

TEST(EnvCoreBasic, SubtreeTheLibraryCannotSerializeGivesTheEmptyRecord) {
  struct Case {
    const char* name;
    int sizeAnswer;
    int writeAnswer;
    int reported;
  };
  const Case cases[] = {
      {"size answer -1", -1, 0, kReportSize},
      {"size answer 0", 0, 0, kReportSize},
      {"size answer 3", 3, 0, kReportSize},
      {"write fails", -2, -1, kReportSize},
      {"write claims more than it had room for", -2, 0, 1000},
      {"write claims a negative size", -2, 0, -5},
  };
  const Record base = withParts(4, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scripted s(20, 'x');
    s.msg().sizeAnswer = c.sizeAnswer;
    s.msg().writeAnswer = c.writeAnswer;
    s.msg().reported = c.reported;
    for (const Record& r : {QRLEnvCoreBasic::createInstance(&s.it(), VENV_CONFIG),
                            QRLEnvCoreBasic::createInstance(&s.it(), *base, ENV_CONFIG)}) {
      ASSERT_TRUE(r) << "an empty record, not an empty pointer";
      EXPECT_EQ(emptyImage(), bytesOf(*r));
    }
  }
}

// ---------------------------------------------------------------------------
// Copy, merge and replace

TEST(EnvCoreBasic, CopyHasCountZeroAndOtherwiseEqualBytes) {
  const Record r = withParts(10, 30);
  r->refCount = 5;
  r->eid = QRL::QRLGUID(9, 9);
  r->status = QRLEnvStatus(6, 2);
  r->type = "vm";
  r->alertTypes[4] = QRL::QRLAlertData::BLACK;
  const Record copy = QRLEnvCoreBasic::createInstance(*r);
  ASSERT_TRUE(copy);
  EXPECT_EQ(0, copy->refCount);
  Bytes expected = bytesOf(*r);
  expected[0] = 0;
  EXPECT_EQ(expected, bytesOf(*copy));
  EXPECT_NE(r.get(), copy.get());
}

TEST(EnvCoreBasic, MergeTakesTheVirtualPartAndASetTypeFromB) {
  const Record a = withParts(10, 7);
  a->type = "ct";
  a->status = QRLEnvStatus(6, 0);
  struct Case {
    const char* name;
    const char* bType;  // null: unset
    const char* typeAfter;
  };
  for (const Case& c : {Case{"b's type unset", nullptr, "ct"}, Case{"b's type set", "vm", "vm"},
                        Case{"b's type set empty", "", ""}}) {
    SCOPED_TRACE(c.name);
    const Record b = withParts(3, 30);
    if (c.bType != nullptr) b->type = c.bType;
    b->status = QRLEnvStatus(3, 0);
    const Record m = QRLEnvCoreBasic::createInstance(*a, *b);
    ASSERT_TRUE(m);
    EXPECT_EQ(152u, m->length());
    EXPECT_EQ(10u, m->getConfigLength());
    EXPECT_EQ(30u, m->getVirtualConfigLength());
    EXPECT_STREQ(c.typeAfter, m->type.c_str());
    EXPECT_TRUE(m->type.isSet());
    EXPECT_TRUE(m->status == QRLEnvStatus(6, 0));
    const Bytes bytes = bytesOf(*m);
    EXPECT_EQ(filled(10, 'c'), region(bytes, 104, 10));
    EXPECT_EQ(filled(30, 'v'), region(bytes, 114, 30));
    EXPECT_EQ(filled(8, 0), region(bytes, 144, 8));
  }
}

TEST(EnvCoreBasic, ReplacingOnePartKeepsTheOther) {
  const Record base = withParts(10, 30);
  base->type = "ct";
  base->eid = QRL::QRLGUID(1, 2);

  struct Case {
    EnvConfigType type;
    int size;
    std::uint64_t length, config, virtualConfig;
    std::size_t newAt, keptAt, keptSize;
    unsigned char keptFill;
  };
  const Case cases[] = {
      {VENV_CONFIG, 50, 172, 10, 50, 114, 104, 10, 'c'},
      {ENV_CONFIG, 20, 162, 20, 30, 104, 124, 30, 'v'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Scripted s(c.size, 'n');
    // The subtree's own type is not taken over here.
    ASSERT_EQ(0, s.it().putValue(std::string("other"), kType));
    const Record r = QRLEnvCoreBasic::createInstance(&s.it(), *base, c.type);
    ASSERT_TRUE(r);
    EXPECT_EQ(c.length, r->length());
    EXPECT_EQ(c.config, r->getConfigLength());
    EXPECT_EQ(c.virtualConfig, r->getVirtualConfigLength());
    EXPECT_STREQ("ct", r->type.c_str());
    EXPECT_EQ(base->eid, r->eid);
    const Bytes b = bytesOf(*r);
    EXPECT_EQ(filled(c.size, 'n'), region(b, c.newAt, c.size));
    EXPECT_EQ(filled(c.keptSize, c.keptFill), region(b, c.keptAt, c.keptSize));
    EXPECT_EQ(filled(8, 0), region(b, c.length - 8, 8));
  }

  const Record copy = QRLEnvCoreBasic::createInstance(nullptr, *base, VENV_CONFIG);
  ASSERT_TRUE(copy);
  EXPECT_EQ(bytesOf(*base), bytesOf(*copy));
}

// ---------------------------------------------------------------------------
// Dropping parts

TEST(EnvCoreBasic, DroppingAPartLeavesNoStaleBytes) {
  Msg m;
  writeConfig(m.it(), "vm", "virtual-one");
  const Record r = QRLEnvCoreBasic::createInstance(&m.it(), *withParts(10, 0), VENV_CONFIG);
  ASSERT_TRUE(r);
  const std::uint64_t virtualSize = r->getVirtualConfigLength();
  ASSERT_GT(virtualSize, 0u);
  const Bytes before = bytesOf(*r);

  r->resetConfigData();
  EXPECT_EQ(0u, r->getConfigLength());
  EXPECT_EQ(112u + virtualSize, r->length());
  EXPECT_EQ(region(before, 114, virtualSize), region(bytesOf(*r), 104, virtualSize));
  EXPECT_EQ("virtual-one", nameIn(r->getVirtualConfig()));
  EXPECT_EQ(nullptr, r->getConfig());
  // The whole old block past the moved bytes is zero.
  const unsigned char* block = reinterpret_cast<const unsigned char*>(r.get());
  EXPECT_EQ(filled(10 + 8, 0), Bytes(block + 104 + virtualSize, block + 104 + virtualSize + 18));

  const Record both = withParts(10, 30);
  both->resetVirtualConfigData();
  EXPECT_EQ(122u, both->length());
  EXPECT_EQ(filled(10, 'c'), region(bytesOf(*both), 104, 10));
  const unsigned char* b = reinterpret_cast<const unsigned char*>(both.get());
  EXPECT_EQ(filled(30 + 8, 0), Bytes(b + 114, b + 152));
  EXPECT_EQ(nullptr, both->getVirtualConfig());
}

// ---------------------------------------------------------------------------
// Checking images from elsewhere

void setLength(Bytes& image, std::size_t offset, std::uint64_t value) {
  std::memcpy(image.data() + offset, &value, sizeof value);
}

TEST(EnvCoreBasic, CheckImageRefusesAnythingThatReachesPastTheBytes) {
  const Bytes good = bytesOf(*withParts(10, 30));
  const std::uint64_t kLength = good.size();  // 152
  struct Case {
    const char* name;
    std::uint64_t config, virtualConfig;
    std::uint64_t available;
    bool typeEndSet;
    int result;
  };
  const Case cases[] = {
      {"exactly the length", 10, 30, kLength, false, 0},
      {"a 16-rounded block", 10, 30, 160, false, 0},
      {"one byte short", 10, 30, kLength - 1, false, -1},
      {"config 2^63", std::uint64_t(1) << 63, 30, kLength, false, -1},
      {"sum wraps to 8", ~std::uint64_t(0) - 7, 16, kLength, false, -1},
      {"virtual past the end", 10, 31, kLength, false, -1},
      {"virtual alone past the end", 0, 41, kLength, false, -1},
      {"type not terminated", 10, 30, kLength, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes image = good;
    image.resize(c.available, 0);
    setLength(image, 88, c.config);
    setLength(image, 96, c.virtualConfig);
    if (c.typeEndSet) image[63] = 'x';
    // Exactly `available` bytes on the heap: the sanitizer build reports a
    // read past them.
    std::unique_ptr<unsigned char[]> block(new unsigned char[c.available]);
    std::memcpy(block.get(), image.data(), c.available);
    EXPECT_EQ(c.result, QRLEnvCoreBasic::checkImage(block.get(), c.available));
  }
}

TEST(EnvCoreBasic, CheckImageRefusesShortAndOversizedInput) {
  const Bytes empty = emptyImage();
  for (std::size_t n = 0; n < 112; ++n) {
    std::unique_ptr<unsigned char[]> block(new unsigned char[n]);
    std::memcpy(block.get(), empty.data(), n);
    EXPECT_EQ(-1, QRLEnvCoreBasic::checkImage(block.get(), n)) << n;
  }
  EXPECT_EQ(-1, QRLEnvCoreBasic::checkImage(nullptr, 112));
  EXPECT_EQ(0, QRLEnvCoreBasic::checkImage(empty.data(), 112));

  // Lengths that fit the claimed room but not an int: only the fixed part
  // is read, so the 112 real bytes suffice.
  for (std::size_t offset : {88u, 96u}) {
    Bytes image = empty;
    setLength(image, offset, std::uint64_t(INT_MAX) + 1);
    EXPECT_EQ(-1, QRLEnvCoreBasic::checkImage(image.data(), std::uint64_t(1) << 40)) << offset;
    setLength(image, offset, INT_MAX);
    EXPECT_EQ(0, QRLEnvCoreBasic::checkImage(image.data(), std::uint64_t(1) << 40)) << offset;
  }
}

// ---------------------------------------------------------------------------
// The reference count and the deleters

TEST(CachedItem, RefCountAddsDropsAndTellsAlive) {
  QRL::QRLCachedItemRefCounterBase<int> count;
  EXPECT_EQ(0, count.refCount);
  EXPECT_FALSE(count.alive());
  count.addRef();
  count.addRef();
  EXPECT_TRUE(count.alive());
  count.decRef();
  count.decRef();
  EXPECT_FALSE(count.alive());
  // Dropping from 0 is allowed: the item is then freed.
  count.decRef();
  EXPECT_EQ(-1, count.refCount);
}

TEST(CachedItem, DroppingANegativeCountIsReportedAndChangesNothing) {
  QRL::ScopedAbortHandler handler(&QRL::returningAbortHandler);
  QRL::QRLCachedItemRefCounterBase<int> count;
  count.refCount = -1;
  count.decRef();
  EXPECT_EQ(-1, count.refCount);
  const std::vector<QRL::AbortCall> calls = QRL::recordedAborts();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("QRLFunctionalityCore", calls[0].module);
  EXPECT_EQ(66, calls[0].line);
  EXPECT_EQ("QRL::QRLCachedItemRefCounterBase<int>::decRef", calls[0].function);
  EXPECT_NE(std::string::npos, calls[0].file.find("QRLCachedItem.h"));
}

TEST(CachedItem, AViewIsRecognisedAndFreesNothing) {
  const Record owner = withParts(10, 0);
  {
    const Record view(owner.get(), QRLCachedItem::deleter_fake());
    EXPECT_NE(nullptr, boost::get_deleter<QRLCachedItem::deleter_fake>(view));
    EXPECT_EQ(nullptr, boost::get_deleter<QRLCachedItem::deleter_free>(view));
  }
  EXPECT_EQ(122u, owner->length()) << "the viewed record is still there";
}

}  // namespace
