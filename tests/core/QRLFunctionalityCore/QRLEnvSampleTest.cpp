// Version keys (case-free order), file lists, sample environments (shared
// configuration) and sample configurations (typed by their stamp).

#include <QRLFunctionalityCore/QRLEnvConfig.h>
#include <QRLFunctionalityCore/QRLEnvSample.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QRLTestMessage.h"
#include "QRLWireIds.h"

using QRL::QRLEnvConfig;
using QRL::QRLEnvSample;
using QRL::QRLFileListType;
using QRL::QRLSampleConf;
using QRL::QRLVEnvConfig;
using QRL::QRLVtVersion;
using qrltest::childIds;
using qrltest::TestMessage;

namespace {

using namespace qrltest::wire;
constexpr int kData = 1034;
constexpr int kEnvConfig = 1872;
constexpr int kSampleConfig = 1873;
constexpr int kVersion = 2102;

// Takes the fields in the order in which they are compared: platform, architecture, third.
QRLVtVersion version(const char* p, const char* a, const char* t) {
  QRLVtVersion v;
  v.platform = p;
  v.architecture = a;
  v.third = t;
  return v;
}

boost::shared_ptr<QRLEnvConfig> namedConfig(const char* name) {
  // The object is a QRLVEnvConfig behind a base pointer. The round trip of a sample configuration
  // relies on this: its stamp has to bring back the derived class.
  boost::shared_ptr<QRLEnvConfig> c(new QRLVEnvConfig());
  EXPECT_EQ(0, c->setName(QRL::QRLOptionalProperty<std::string>(name)));
  return c;
}

// Meant for a configuration that has a name; neither the result of getName nor whether the name is
// set is checked.
std::string nameOf(const QRLEnvConfig& c) {
  QRL::QRLOptionalProperty<std::string> name;
  c.getName(name);
  return name.get();
}

TEST(SampleRecords, VersionOrderIgnoresCaseAndComparesFieldsInTurn) {
  // The flag less belongs to a < b alone. The first field that differs decides: "lin" sorts before
  // "linux" although the later fields run the other way, z against a.
  const struct {
    QRLVtVersion a, b;
    bool less, equal;
  } cases[] = {
      {version("Linux", "X86", "A"), version("linux", "x86", "a"), false, true},
      {version("a", "x", "1"), version("A", "x", "2"), true, false},
      {version("a1", "", ""), version("A2", "", ""), true, false},
      {version("b", "", ""), version("a", "z", "z"), false, false},
      {version("lin", "z", "z"), version("linux", "a", "a"), true, false},
      {version("x", "a", "z"), version("x", "b", "a"), true, false},
      {version("x", "a", "b"), version("x", "a", "a"), false, false},
      {version("", "", ""), version("", "", "a"), true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.less, c.a < c.b) << c.a.platform << "/" << c.b.platform;
    EXPECT_EQ(c.equal, c.a == c.b) << c.a.platform << "/" << c.b.platform;
    EXPECT_EQ(!c.equal, c.a != c.b);
    // Equal versions must not be less in either direction, or an ordered container would keep two
    // entries for versions that differ just in case.
    if (c.equal) {
      EXPECT_FALSE(c.b < c.a);
    }
  }
}

TEST(SampleRecords, VersionAndFileListRoundTrip) {
  TestMessage m;
  ASSERT_EQ(0, QRLVtVersion::Writer()(m.it(), QRLVtVersion()));
  // A default version still writes its three children; unset fields are not left out here.
  EXPECT_EQ((std::vector<int>{1846, 1276, 2103}), childIds(m.it()));

  QRLFileListType files;
  files.files = {"a.conf", "", "b/c.txt"};
  TestMessage f;
  // putObject makes the child node and stamps it with the type of the record, which is checked
  // after the seek into it.
  ASSERT_EQ(0, f.it().putObject(files, kRecord));
  ASSERT_EQ(0, f.it().seek(kRecord));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(311, 385), f.it().curType());
  // getObject looks for the record among the children of the current node, so the iterator has to
  // leave the record first.
  f.it().seekUp();
  QRLFileListType back;
  // The reader appends to the list and does not clear it: "old" stays in front of the names that
  // were read.
  back.files = {"old"};
  ASSERT_EQ(0, f.it().getObject(back, kRecord));
  EXPECT_EQ((std::vector<std::string>{"old", "a.conf", "", "b/c.txt"}), back.files);
}

TEST(SampleRecords, EnvSampleSharesItsConfigurationAndKeepsItWithout1872) {
  QRLEnvSample sample;
  EXPECT_EQ(0, sample.id.fromString("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"));
  TestMessage bare;
  ASSERT_EQ(0, QRLEnvSample::Writer()(bare.it(), sample));
  // Without a configuration the writer leaves out node 1872 and still succeeds.
  EXPECT_EQ(std::vector<int>{kId}, childIds(bare.it()));

  sample.config = namedConfig("web");
  const QRLEnvSample copy = sample;
  // Copying a sample copies the pointer, so both samples refer to one configuration object.
  EXPECT_EQ(sample.config.get(), copy.config.get());

  QRLEnvSample held;
  held.config = namedConfig("old");
  const QRLEnvConfig* before = held.config.get();
  // The message has an id but no 1872. The id is taken over, while the configuration pointer stays
  // the very same one.
  ASSERT_EQ(0, QRLEnvSample::Reader()(bare.it(), held));
  EXPECT_EQ(before, held.config.get());
  EXPECT_EQ(sample.id, held.id);

  TestMessage full;
  ASSERT_EQ(0, QRLEnvSample::Writer()(full.it(), sample));
  EXPECT_EQ((std::vector<int>{kId, kEnvConfig}), childIds(full.it()));
  // With 1872 present the held configuration gives way to the one read: "old" becomes "web".
  ASSERT_EQ(0, QRLEnvSample::Reader()(full.it(), held));
  ASSERT_TRUE(held.config);
  EXPECT_EQ("web", nameOf(*held.config));
}

TEST(SampleRecords, SampleConfNeedsAConfigurationAndFallsBackToTheDefaultType) {
  QRLSampleConf empty;
  TestMessage nothing;
  // The missing configuration is found before anything is written, so a failed write leaves no
  // half-filled node behind.
  EXPECT_EQ(-1, QRLSampleConf::Writer()(nothing.it(), empty));
  EXPECT_TRUE(childIds(nothing.it()).empty());

  QRLSampleConf s;
  s.config = namedConfig("db");
  TestMessage m;
  ASSERT_EQ(0, QRLSampleConf::Writer()(m.it(), s));
  EXPECT_EQ((std::vector<int>{kSampleConfig, kVersion}), childIds(m.it())) << "invalid id: no 1010";

  s.name = "n";
  // The explicit length is needed because of the zero byte in the middle: built from the bare
  // literal, the string would end after one byte.
  s.data = std::string("\x01\x00z", 3);
  s.version = version("linux", "x86_64", "7");
  EXPECT_EQ(0, s.id.fromString("{01234567-89ab-cdef-0123-456789abcdef}"));
  TestMessage full;
  ASSERT_EQ(0, QRLSampleConf::Writer()(full.it(), s));
  // The configuration comes first, and the id, name and data appear now that they have values. The
  // version was written in the sparse case above as well.
  EXPECT_EQ((std::vector<int>{kSampleConfig, kId, kName, kData, kVersion}), childIds(full.it()));
  QRLSampleConf back;
  ASSERT_EQ(0, QRLSampleConf::Reader()(full.it(), back));
  ASSERT_TRUE(back.config);
  // The class is chosen by the stamp in the message, as back held no configuration before the
  // read.
  EXPECT_NE(nullptr, dynamic_cast<QRLVEnvConfig*>(back.config.get()));
  EXPECT_EQ("db", nameOf(*back.config));
  EXPECT_EQ(s.id, back.id);
  EXPECT_EQ(s.data, back.data);
  EXPECT_TRUE(s.version == back.version);

  // Without 1873 the read fails, the configuration kept.
  TestMessage noConfig;
  noConfig.it().putValue(std::string("n"), kName);
  // The pointer is remembered because the name in the message is readable; the failure comes from
  // the missing configuration alone.
  const QRLEnvConfig* before = back.config.get();
  EXPECT_EQ(-1, QRLSampleConf::Reader()(noConfig.it(), back));
  EXPECT_EQ(before, back.config.get());

  // A stamp no factory knows is read by the default configuration.
  TestMessage unknown;
  ASSERT_EQ(0, unknown.it().newChild(kSampleConfig));
  // The iterator stands in the new child here, so this sets the stamp of the configuration node.
  // The seekUp below returns to the parent, where the reader looks for 1873.
  unknown.it().setComplexType(311, 999);
  unknown.it().putValue(std::string("app"), kName);
  unknown.it().seekUp();
  QRLSampleConf u;
  ASSERT_EQ(0, QRLSampleConf::Reader()(unknown.it(), u));
  ASSERT_TRUE(u.config);
  // The read succeeds with a configuration that is not a virtual one, so the default is the plain
  // side of the hierarchy.
  EXPECT_EQ(nullptr, dynamic_cast<QRLVEnvConfig*>(u.config.get()));
}

}  // namespace
