// Services with their run levels, snapshots with an embedded configuration,
// and the configuration's element-id entry points.

#include <QRLFunctionalityCore/QRLService.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cstdlib>
#include <string>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLEnvConfig;
using QRL::QRLOptionalProperty;
using QRL::QRLService;
using QRL::QRLSnapshot;
using qrltest::childIds;
using qrltest::countChildren;
using Msg = qrltest::TestMessage;

typedef std::vector<int> Ids;

// The text form of the node the cursor stands on.
std::string nodeText(const QRL::QRLMessageIterator& it) {
  char* text = it.toTextFromChild();
  const std::string s = text ? text : "";
  std::free(text);
  return s;
}

// A configuration holding one name.
boost::shared_ptr<QRLEnvConfig> namedConfig(const std::string& name) {
  const boost::shared_ptr<QRLEnvConfig> c = boost::make_shared<QRLEnvConfig>();
  EXPECT_EQ(0, c->setName(QRLOptionalProperty<std::string>(name)));
  return c;
}

std::string configName(const QRLEnvConfig& c) {
  QRLOptionalProperty<std::string> name;
  c.getName(name);
  return name.isSet() ? name.get() : "<unset>";
}

// A service node holding the given 1422 values after its name.
void putLevels(Msg& m, const std::vector<int>& values) {
  ASSERT_EQ(0, m.it().putValue("svc", 1026));
  for (int v : values) {
    ASSERT_EQ(0, m.it().newChild(1422));
    ASSERT_EQ(0, m.it().putValue(v, 0));
    ASSERT_EQ(0, m.it().seekUp());
  }
}

// ---------------------------------------------------------------------------
// Services

TEST(Service, DefaultWritesOnlyTheName) {
  Msg m;
  ASSERT_EQ(0, m.it().putObject(QRLService(), 0));
  EXPECT_EQ(Ids{1026}, childIds(m.it()));
  QRLService back;
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_EQ(-1, back.state);
  EXPECT_FALSE(back.runLevels.isSet());
  EXPECT_EQ(7u, back.runLevels.get().size());

  Msg none;
  EXPECT_EQ(-1, none.it().getObject(back, 0)) << "1026 is required";
}

TEST(Service, RoundTripsEveryFieldInWriterOrder) {
  QRLService s;
  s.name = "sshd";
  s.displayName = "Secure shell";
  s.description = "OpenSSH server";
  s.state = -2;  // only -1 means none
  s.flag1426 = true;
  s.flag1646 = true;
  s.text1192 = "a";
  s.text1728 = "b";
  s.text1729 = "c";
  s.list1734 = {"x"};
  s.list1735 = {"y", "z"};
  s.runLevels.value()[0] = 1;
  s.runLevels.value()[3] = 1;
  s.runLevels.value()[6] = 1;
  s.runLevels.setIsSet(true);
  Msg m;
  ASSERT_EQ(0, m.it().putObject(s, 0));
  EXPECT_EQ((Ids{1026, 1496, 1421, 1788, 1426, 1192, 1728, 1729, 1735, 1735, 1734, 1646, 1422, 1422,
                 1422}),
            childIds(m.it()));

  QRLService back;
  back.list1735 = {"old"};
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_EQ("sshd", back.name);
  EXPECT_EQ("Secure shell", back.displayName);
  EXPECT_EQ("OpenSSH server", back.description);
  EXPECT_EQ(-2, back.state);
  EXPECT_TRUE(back.flag1426);
  EXPECT_TRUE(back.flag1646);
  EXPECT_EQ("a", back.text1192);
  EXPECT_EQ("b", back.text1728);
  EXPECT_EQ("c", back.text1729);
  EXPECT_EQ(std::vector<std::string>{"x"}, back.list1734);
  EXPECT_EQ((std::vector<std::string>{"old", "y", "z"}), back.list1735) << "items are appended";
  EXPECT_TRUE(back.runLevels.isSet());
  EXPECT_EQ((std::vector<int>{1, 0, 0, 1, 0, 0, 1}), back.runLevels.get());

  // The levels go out in ascending order.
  ASSERT_EQ(0, m.it().firstChild(1422));
  std::vector<int> levels;
  do {
    int v = -9;
    m.it().getValue(v, 0);
    levels.push_back(v);
  } while (m.it().nextSibling(1422) == 0);
  m.it().seekUp();
  EXPECT_EQ((std::vector<int>{0, 3, 6}), levels);
}

struct LevelCase {
  const char* name;
  std::vector<int> values;
  int result;
  bool set;
  std::vector<int> levels;
};

TEST(Service, ReadsRunLevels) {
  const LevelCase cases[] = {
      {"three levels", {6, 0, 3}, 0, true, {1, 0, 0, 1, 0, 0, 1}},
      {"a duplicate lists once", {2, 2}, 0, true, {0, 0, 1, 0, 0, 0, 0}},
      {"none keeps the state", {}, 0, false, {0, 0, 0, 0, 0, 0, 0}},
      {"7 is no level", {1, 7}, -1, false, {0, 1, 0, 0, 0, 0, 0}},
      {"-1 is no level", {-1}, -1, false, {0, 0, 0, 0, 0, 0, 0}},
      {"a huge value", {2147483647}, -1, false, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    Msg m;
    putLevels(m, c.values);
    QRLService s;
    EXPECT_EQ(c.result, m.it().getObject(s, 0));
    EXPECT_EQ(c.set, s.runLevels.isSet());
    EXPECT_EQ(c.levels, s.runLevels.get());
    EXPECT_EQ(0, m.it().seek(1026)) << "the cursor is back on the service";
  }
}

TEST(Service, SetButEmptyOrShortRunLevels) {
  QRLService s;
  s.runLevels.setIsSet(true);
  Msg m;
  ASSERT_EQ(0, m.it().putObject(s, 0));
  EXPECT_EQ(0, countChildren(m.it(), 1422));
  QRLService back;
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_FALSE(back.runLevels.isSet());

  // A shortened vector: its missing entries are unlisted levels, and a read
  // makes room for every level.
  QRLService shortened;
  shortened.runLevels = std::vector<int>{0, 1};
  Msg w;
  ASSERT_EQ(0, w.it().putObject(shortened, 0));
  EXPECT_EQ(1, countChildren(w.it(), 1422));
  Msg r;
  putLevels(r, {6});
  ASSERT_EQ(0, r.it().getObject(shortened, 0));
  EXPECT_EQ((std::vector<int>{0, 1, 0, 0, 0, 0, 1}), shortened.runLevels.get());
}

// ---------------------------------------------------------------------------
// Element-id entry points of the configuration

TEST(EnvConfigById, MissingChildFailsAndWritingReplaces) {
  QRLEnvConfig c;
  Msg m;
  EXPECT_EQ(-1, m.it().getObject(c, 1873));
  ASSERT_EQ(0, m.it().putObject(*namedConfig("first"), 1873));
  ASSERT_EQ(0, m.it().putObject(*namedConfig("second"), 1873));
  EXPECT_EQ(1, countChildren(m.it(), 1873));
  ASSERT_EQ(0, m.it().getObject(c, 1873));
  EXPECT_EQ("second", configName(c));
}

// ---------------------------------------------------------------------------
// Snapshots

QRLSnapshot sampleSnapshot() {
  QRLSnapshot s;
  EXPECT_EQ(0, s.id.fromString("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"));
  s.type = "full";
  s.name = "before upgrade";
  s.description = "taken by hand";
  s.config = namedConfig("web01");
  return s;
}

TEST(Snapshot, RoundTrips) {
  const QRLSnapshot s = sampleSnapshot();
  Msg m;
  ASSERT_EQ(0, m.it().putObject(s, 0));
  EXPECT_EQ((Ids{1010, 1007, 1026, 1496, 1873}), childIds(m.it()));
  QRLSnapshot back;
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_EQ(s.id.toString(), back.id.toString());
  EXPECT_EQ("full", back.type);
  EXPECT_EQ("before upgrade", back.name);
  EXPECT_EQ("taken by hand", back.description);
  ASSERT_NE(nullptr, back.config);
  EXPECT_EQ("web01", configName(*back.config));

  QRLSnapshot bare = s;
  bare.description.clear();
  bare.config.reset();
  Msg b;
  ASSERT_EQ(0, b.it().putObject(bare, 0));
  EXPECT_EQ((Ids{1010, 1007, 1026}), childIds(b.it()));
}

// A copy shares the configuration; reading into the copy must not change
// what the original holds and writes.
TEST(Snapshot, ReadingACopyLeavesTheOriginalsConfiguration) {
  const QRLSnapshot original = sampleSnapshot();
  Msg before;
  ASSERT_EQ(0, before.it().putObject(original, 0));
  const std::string written = nodeText(before.it());

  QRLSnapshot copy = original;
  ASSERT_EQ(original.config, copy.config);
  QRLSnapshot other = sampleSnapshot();
  other.config = namedConfig("db02");
  Msg m;
  ASSERT_EQ(0, m.it().putObject(other, 0));
  ASSERT_EQ(0, m.it().getObject(copy, 0));
  EXPECT_EQ("db02", configName(*copy.config));
  EXPECT_EQ("web01", configName(*original.config));

  Msg after;
  ASSERT_EQ(0, after.it().putObject(original, 0));
  EXPECT_EQ(written, nodeText(after.it()));
}

TEST(Snapshot, MissingPartsOfTheMessage) {
  // No 1873: the configuration held before is dropped.
  QRLSnapshot s = sampleSnapshot();
  Msg noConfig;
  QRLSnapshot withoutConfig = sampleSnapshot();
  withoutConfig.config.reset();
  ASSERT_EQ(0, noConfig.it().putObject(withoutConfig, 0));
  ASSERT_EQ(0, noConfig.it().getObject(s, 0));
  EXPECT_EQ(nullptr, s.config);

  // No 1026: a failure, read to the end, the configuration kept.
  Msg noName;
  ASSERT_EQ(0, noName.it().putObject(sampleSnapshot(), 0));
  ASSERT_EQ(0, noName.it().seek(1026));
  ASSERT_EQ(0, noName.it().deleteFromChild());
  QRLSnapshot back;
  EXPECT_EQ(-1, noName.it().getObject(back, 0));
  EXPECT_EQ("taken by hand", back.description);
  ASSERT_NE(nullptr, back.config);
  EXPECT_EQ("web01", configName(*back.config));
}

}  // namespace
