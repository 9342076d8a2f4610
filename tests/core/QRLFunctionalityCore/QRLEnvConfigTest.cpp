// The environment configuration: its life cycle, reading into a private
// message, the canonical write order, the record it shares, and its
// registry.

#include <QRLFunctionalityCore/QRLEnvConfig.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "QRLTestMessage.h"

using QRL::QRLEnvConfig;
using QRL::QRLEnvCoreBasic;
using QRL::QRLMessageIterator;
using QRL::QRLOptionalProperty;
using QRL::QRLVEnvConfig;
using qrltest::childIds;
using qrltest::TestMessage;

namespace {

typedef QRL::limited_length_string<16, char> EnvType;
typedef QRLOptionalProperty<std::string> Text;

// The record image behind a configuration: its type field is a reference
// into the record, 48 bytes from the start of the image.
const QRLEnvCoreBasic& recordOf(const QRLEnvConfig& config) {
  return *reinterpret_cast<const QRLEnvCoreBasic*>(
      reinterpret_cast<const char*>(&config.getType()) - 48);
}

// The element ids of the configuration node's children.
std::vector<int> idsOf(const QRLEnvConfig& config) {
  const boost::shared_ptr<QRLMessageIterator> it = config.getMessageIterator();
  return it ? childIds(*it) : std::vector<int>();
}

std::string nameOf(const QRLEnvConfig& config) {
  Text name;
  if (config.getName(name) != 0 || !name.isSet()) return "<unset>";
  return name.get();
}

// A view of a record through the protected constructor of the virtual
// configuration, as the environment factory makes one.
class RecordView : public QRLVEnvConfig {
 public:
  explicit RecordView(boost::shared_ptr<QRLEnvCoreBasic> record)
      : QRLVEnvConfig(std::move(record)) {}
};

// A configuration node with children 1007 "vz" and 1026 "web" under the
// message root.
struct SourceNode {
  TestMessage m;
  SourceNode() {
    m.it().newChild(1185);
    m.it().putValue("vz", 1007);
    m.it().putValue("web", 1026);
  }
  const QRLMessageIterator& it() const { return m.it(); }
};

TEST(QRLEnvConfig, WithoutMessageWritesNothingAndTheFirstSetterMakesOne) {
  for (const bool isVirtual : {false, true}) {
    SCOPED_TRACE(isVirtual);
    std::unique_ptr<QRLEnvConfig> config(isVirtual ? new QRLVEnvConfig() : new QRLEnvConfig());
    EXPECT_FALSE(config->getMessageIterator());
    EXPECT_FALSE(config->getType().isSet());
    TestMessage target;
    EXPECT_EQ(0, QRLEnvConfig::Writer()(target.it(), *config));
    EXPECT_TRUE(childIds(target.it()).empty());

    ASSERT_EQ(0, config->setName(Text("web")));
    const boost::shared_ptr<QRLMessageIterator> it = config->getMessageIterator();
    ASSERT_TRUE(it);
    EXPECT_EQ(QRL::QRLDefaultMap::findElemID(1185), it->curName());
    ASSERT_EQ(0, it->seekUp());
    EXPECT_EQ(-1, it->seekUp()) << "the configuration node sits under the root";
    ASSERT_EQ(0, it->seek(1185));
    int version = 0;
    if (isVirtual) {
      EXPECT_EQ(std::vector<int>({1026}), childIds(*it));
    } else {
      EXPECT_EQ(std::vector<int>({1223, 1026}), childIds(*it));
      EXPECT_EQ(0, it->getValue(version, 1223));
      EXPECT_EQ(40500, version);
    }
    // Elements made through the configuration are in namespace 292.
    ASSERT_EQ(0, it->seek(1026));
    char* const text = it->toTextFromChild();
    ASSERT_NE(nullptr, text);
    EXPECT_NE(std::string::npos, std::string(text).find(QRL::QRLDefaultMap::findNSID(292))) << text;
    std::free(text);
  }
}

struct OrderCase {
  const char* what;
  std::vector<int> stored;
  std::vector<int> written;
};

TEST(QRLEnvConfig, WriterEmitsTheCanonicalOrder) {
  const OrderCase cases[] = {
      {"an unlisted element takes the greatest key before it",
       {1223, 1007, 1705, 1026},
       {1026, 1007, 1223, 1705}},
      {"an unlisted element before any listed one comes first", {1766, 1026}, {1766, 1026, 1223}},
      {"an unlisted element stays between repeated ones",
       {1687, 1705, 1687},
       {1687, 1705, 1687, 1223}},
      {"every listed element",
       {1223, 1476, 2153, 1896, 1895, 1558, 1281, 1007, 1277, 1276, 1687, 1261, 1374, 1496, 1026},
       {1026, 1496, 1374, 1261, 1687, 1276, 1277, 1007, 1281, 1558, 1895, 1896, 2153, 1476, 1223}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestMessage source;
    source.it().newChild(1185);
    for (std::size_t i = 0; i < c.stored.size(); ++i) {
      source.it().putValue(std::to_string(i), c.stored[i]);
    }
    const QRLEnvConfig config(&source.it());
    TestMessage target;
    ASSERT_EQ(0, QRLEnvConfig::Writer()(target.it(), config));
    EXPECT_EQ(c.written, childIds(target.it()));
  }

  // Repeated elements keep their stored order.
  TestMessage source;
  source.it().newChild(1185);
  source.it().putValue("first", 1687);
  source.it().putValue("flag", 1705);
  source.it().putValue("second", 1687);
  const QRLVEnvConfig config(&source.it());
  TestMessage target;
  ASSERT_EQ(0, QRLEnvConfig::Writer()(target.it(), config));
  std::vector<std::string> values;
  ASSERT_EQ(0, target.it().firstChild());
  do {
    std::string value;
    target.it().getValue(value, 0);
    values.push_back(value);
  } while (target.it().nextSibling() == 0);
  EXPECT_EQ(std::vector<std::string>({"first", "flag", "second"}), values);
}

TEST(QRLEnvConfig, WriterStopsAtAChildThatCannotBeCopied) {
  QRLEnvConfig config;
  config.setName(Text("web"));
  config.setOS(QRL::QRLOS(nullptr, "Linux", nullptr, nullptr));
  // A target 1023 levels deep takes a leaf child but not the OS record.
  TestMessage target;
  for (int level = 2; level <= 1023; ++level) ASSERT_EQ(0, target.it().newChild(1018));
  EXPECT_EQ(-1, QRLEnvConfig::Writer()(target.it(), config));
  EXPECT_EQ(std::vector<int>({1026}), childIds(target.it()));
  EXPECT_EQ(std::vector<int>({1223, 1026, 1277}), idsOf(config)) << "the configuration stays";
}

struct VersionCase {
  bool isVirtual;
  bool stored;   // the source holds 1223 "41000"
  int expected;  // the value of 1223 in the object's message, 0 for none
};

TEST(QRLEnvConfig, ReadingAppliesTheVersionDefaultToTheMessageOnly) {
  const VersionCase cases[] = {
      {false, false, 40000},
      {false, true, 41000},
      {true, false, 0},
      {true, true, 41000},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(std::string(c.isVirtual ? "virtual" : "plain") +
                 (c.stored ? ", with version" : ", without version"));
    TestMessage source;
    source.it().newChild(1185);
    source.it().putValue("web", 1026);
    if (c.stored) source.it().putValue(41000, 1223);
    std::unique_ptr<QRLEnvConfig> config(c.isVirtual ? new QRLVEnvConfig(&source.it())
                                                     : new QRLEnvConfig(&source.it()));

    const boost::shared_ptr<QRLMessageIterator> it = config->getMessageIterator();
    ASSERT_TRUE(it);
    int version = 0;
    EXPECT_EQ(c.expected != 0 ? 0 : -1, it->getValue(version, 1223));
    if (c.expected != 0) {
      EXPECT_EQ(c.expected, version);
    }

    // The record is built from the source node.
    const QRLEnvCoreBasic& record = recordOf(*config);
    qrltest::MessagePtr part(c.isVirtual ? record.getVirtualConfig() : record.getConfig());
    ASSERT_TRUE(part);
    EXPECT_EQ(nullptr, c.isVirtual ? record.getConfig() : record.getVirtualConfig());
    std::unique_ptr<QRLMessageIterator> partIt(part->newIterator());
    EXPECT_EQ(c.stored, partIt->seekPresence(1223) == 0);
  }
}

TEST(QRLEnvConfig, ReadingANodeWithoutChildren) {
  TestMessage source;
  source.it().newChild(1185);
  const QRLEnvConfig plain(&source.it());
  EXPECT_EQ(std::vector<int>({1223}), idsOf(plain));
  EXPECT_FALSE(plain.getType().isSet());
  const QRLVEnvConfig virtualConfig(&source.it());
  ASSERT_TRUE(virtualConfig.getMessageIterator());
  EXPECT_TRUE(idsOf(virtualConfig).empty());
}

TEST(QRLEnvConfig, ReadingTakesTheTypeFromTheSourceAndLeavesItWhereItWas) {
  SourceNode source;
  QRLEnvConfig config;
  ASSERT_EQ(0, QRLEnvConfig::Reader()(source.it(), config));
  EXPECT_STREQ("vz", config.getType().c_str());
  EXPECT_EQ("web", nameOf(config));
  EXPECT_EQ(QRL::QRLDefaultMap::findElemID(1185), source.it().curName());
}

TEST(QRLEnvConfig, AFailedReadLeavesAnEmptyConfiguration) {
  // A root whose child chain is 1023 levels high fits its own message but
  // not under the configuration node of a new one.
  TestMessage source;
  for (int level = 2; level <= 1024; ++level) ASSERT_EQ(0, source.it().newChild(1018));
  source.it().seekRoot();
  source.it().putValue("vz", 1007);

  SourceNode good;
  QRLEnvConfig config(&good.it());
  ASSERT_STREQ("vz", config.getType().c_str());
  EXPECT_EQ(-1, QRLEnvConfig::Reader()(source.it(), config));
  EXPECT_FALSE(config.getMessageIterator());
  EXPECT_FALSE(config.getType().isSet());
  EXPECT_EQ(-1, source.it().seekUp()) << "the source cursor is back on its node";
}

TEST(QRLEnvConfig, ReadsFromItsOwnCursor) {
  QRLEnvConfig config;
  config.setName(Text("web"));
  config.setType(EnvType("vz"));
  const boost::shared_ptr<QRLMessageIterator> own = config.getMessageIterator();
  ASSERT_EQ(0, QRLEnvConfig::Reader()(*own, config));
  EXPECT_EQ("web", nameOf(config));
  EXPECT_STREQ("vz", config.getType().c_str());
  EXPECT_EQ(std::vector<int>({1223, 1026, 1007}), idsOf(config));
}

TEST(QRLEnvConfig, CopiesShareTheRecordButNotTheMessage) {
  SourceNode source;
  const QRLEnvConfig original(&source.it());
  QRLEnvConfig copy(original);
  EXPECT_EQ("web", nameOf(copy));
  EXPECT_EQ(&recordOf(original), &recordOf(copy));

  ASSERT_EQ(0, copy.setName(Text("db")));
  EXPECT_EQ("web", nameOf(original));
  ASSERT_EQ(0, copy.setType(EnvType("ct")));
  EXPECT_STREQ("ct", original.getType().c_str());

  QRLEnvConfig assigned;
  assigned = copy;
  EXPECT_EQ("db", nameOf(assigned));
  EXPECT_EQ(&recordOf(copy), &recordOf(assigned));

  // Assigning a configuration to itself keeps it.
  QRLEnvConfig& alias = assigned;
  assigned = alias;
  EXPECT_EQ("db", nameOf(assigned));
  EXPECT_STREQ("ct", assigned.getType().c_str());

  // A virtual configuration made from a plain one keeps its type 0.
  const QRLVEnvConfig fromPlain(original);
  EXPECT_EQ(40000, fromPlain.getAgentVersion());
}

TEST(QRLEnvConfig, ACopyOfAViewIntoTheCacheNeverWritesTheViewedRecord) {
  TestMessage source;
  source.it().newChild(1185);
  source.it().putValue("vz", 1007);
  source.it().putValue("web", 1026);
  const boost::shared_ptr<QRLEnvCoreBasic> heap =
      QRLEnvCoreBasic::createInstance(source.it(), QRL::VENV_CONFIG);
  ASSERT_TRUE(heap);
  const std::size_t length = static_cast<std::size_t>(heap->length());
  // Stands in for the cache mapping: bytes the view does not own.
  void* const mapped = std::calloc(1, length);
  ASSERT_NE(nullptr, mapped);
  std::memcpy(mapped, heap.get(), length);
  const std::vector<unsigned char> before(static_cast<unsigned char*>(mapped),
                                          static_cast<unsigned char*>(mapped) + length);
  {
    const boost::shared_ptr<QRLEnvCoreBasic> record(static_cast<QRLEnvCoreBasic*>(mapped),
                                                    QRL::QRLCachedItem::deleter_fake());
    RecordView view(record);
    EXPECT_EQ("web", nameOf(view));
    EXPECT_EQ(std::vector<int>({1007, 1026}), idsOf(view)) << "no version in a virtual view";

    QRLVEnvConfig copy(view);
    ASSERT_EQ(0, copy.setType(EnvType("ct")));
    EXPECT_STREQ("ct", copy.getType().c_str());
    EXPECT_STREQ("vz", view.getType().c_str());
    ASSERT_EQ(0, view.setType(EnvType("xx")));
    EXPECT_STREQ("xx", view.getType().c_str());
    EXPECT_EQ(0, std::memcmp(before.data(), mapped, length)) << "the mapped bytes changed";
  }
  std::free(mapped);

  // An empty record pointer gives a new empty record and no message.
  const RecordView empty{boost::shared_ptr<QRLEnvCoreBasic>()};
  EXPECT_FALSE(empty.getMessageIterator());
  EXPECT_FALSE(empty.getType().isSet());
}

TEST(QRLEnvConfig, RegistryPicksTheVirtualConfigurationByItsStamp) {
  typedef QRL::QRLDerivedParserFactory<QRLEnvConfig> Registry;
  ASSERT_NE(nullptr, Registry::defaultFactory());
  EXPECT_TRUE(QRL::QRLDerivedParserFactory<QRLVEnvConfig>::factories().empty());
  EXPECT_EQ(nullptr, QRL::QRLDerivedParserFactory<QRLVEnvConfig>::defaultFactory());

  TestMessage m;
  boost::shared_ptr<QRLEnvConfig> written(new QRLVEnvConfig());
  written->setName(Text("web"));
  ASSERT_EQ(0, m.it().putObject(written, QRL::QRLWriterDerived<QRLEnvConfig>(), 1872));
  ASSERT_EQ(0, m.it().seek(1872));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 121), m.it().curType());
  boost::shared_ptr<QRLEnvConfig> read;
  ASSERT_EQ(0, QRL::QRLReaderDerived<QRLEnvConfig>(false)(m.it(), read));
  ASSERT_TRUE(read);
  const QRLEnvConfig& readBack = *read;
  EXPECT_EQ(typeid(QRLVEnvConfig), typeid(readBack));
  EXPECT_EQ("web", nameOf(*read));
  EXPECT_EQ(-1, read->getAgentVersion()) << "read as type 1";

  // An unstamped node is a plain configuration, when the default may read it.
  SourceNode plain;
  boost::shared_ptr<QRLEnvConfig> fallback;
  EXPECT_EQ(-1, QRL::QRLReaderDerived<QRLEnvConfig>(false)(plain.it(), fallback));
  ASSERT_EQ(0, QRL::QRLReaderDerived<QRLEnvConfig>(true)(plain.it(), fallback));
  ASSERT_TRUE(fallback);
  const QRLEnvConfig& plainBack = *fallback;
  EXPECT_EQ(typeid(QRLEnvConfig), typeid(plainBack));
  EXPECT_EQ(40000, fallback->getAgentVersion());
}

TEST(QRLEnvConfigThread, TheTagOrderIsBuiltOnceForAllThreads) {
  std::vector<std::thread> threads;
  std::vector<std::vector<int> > written(8);
  for (std::size_t t = 0; t < written.size(); ++t) {
    threads.emplace_back([t, &written] {
      QRLEnvConfig config;
      config.setType(EnvType("vz"));
      config.setName(Text("web"));
      TestMessage target;
      QRLEnvConfig::Writer()(target.it(), config);
      written[t] = childIds(target.it());
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::vector<int>& ids : written) {
    EXPECT_EQ(std::vector<int>({1026, 1007, 1223}), ids);
  }
}

}  // namespace
