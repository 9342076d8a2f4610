#include <QRLFunctionalityCore/QRLProfile.h>
#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QRLProfileTestSupport.h"
#include "QRLTestMessage.h"

namespace {

using namespace QRL;
using profiletest::browse;
using profiletest::browseSet;
using profiletest::ids;
using profiletest::itemIds;
using profiletest::numberOf;
using profiletest::screen;
using profiletest::screenSet;
using profiletest::Strings;
using qrltest::childIds;
using Msg = qrltest::TestMessage;

typedef std::vector<int> Ids;
typedef boost::shared_ptr<QRLBrowseSettings> BrowseRef;
typedef boost::shared_ptr<QRLScreenSettings> ScreenRef;
typedef boost::shared_ptr<QRLProfile> ProfileRef;

constexpr int kProfile = 7;
constexpr int kBrowse = 2185;
constexpr int kScreen = 2188;

const QRLSID& userSID() {
  static const QRLSID sid("S-1-5-21-10-20-30-1001");
  return sid;
}

std::string nameOf(int id) { return QRLDefaultMap::findElemID(id); }

// A profile element holding browse entries a (1), b (2), c (3), d (4) and
// screens s1, s2, s3, with a sibling element after them.
class KeyReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { build(); }

  // A fresh message with the cursor on the profile element.
  void build() {
    m_.reset(new Msg);
    QRLProfile p(userSID());
    p.browseSettings.set(
        browseSet({browse("a", 1), browse("b", 2), browse("c", 3), browse("d", 4)}));
    p.screenSettings.set(screenSet({screen("s1", 1), screen("s2", 2), screen("s3", 3)}));
    ASSERT_EQ(0, m_->it().putObject(p, kProfile));
    ASSERT_EQ(0, m_->it().seek(kProfile));
  }

  QRLMessageIterator& it() { return m_->it(); }

  // An item added to the browse settings element, with the id child given
  // (none when null).
  void addBrowseItem(const char* id) {
    ASSERT_EQ(0, it().seek(kBrowse));
    ASSERT_EQ(0, it().newChild(2200));
    if (id != nullptr) {
      ASSERT_EQ(0, it().putValue(std::string(id), 2209));
    }
    ASSERT_EQ(0, it().putValue(9, 2210));
    it().seekUp();
    it().seekUp();
  }

  std::unique_ptr<Msg> m_;
};

TEST_F(KeyReaderTest, BrowseReadersSelectByReference) {
  typedef std::function<int(const QRLMessageIterator&, QRLBrowseSettings&)> Read;
  const BrowseRef ac(new QRLBrowseSettings(browseSet({QRLBrowseInfo("a"), QRLBrowseInfo("c")})));
  const BrowseRef ax(new QRLBrowseSettings(browseSet({QRLBrowseInfo("a"), QRLBrowseInfo("x")})));
  const BrowseRef empty(new QRLBrowseSettings());
  const struct {
    const char* name;
    Read read;
    Strings expected;
  } cases[] = {
      {"intersection {a,c}", QRLBrowseSettings::intersectionReader(ac), {"a", "c"}},
      {"difference {a,c}", QRLBrowseSettings::differenceReader(ac), {"b", "d"}},
      {"intersection {a,x}", QRLBrowseSettings::intersectionReader(ax), {"a"}},
      {"difference {a,x}", QRLBrowseSettings::differenceReader(ax), {"b", "c", "d"}},
      {"intersection {}", QRLBrowseSettings::intersectionReader(empty), {"a", "b", "c", "d"}},
      {"difference {}", QRLBrowseSettings::differenceReader(empty), {"a", "b", "c", "d"}},
      {"intersection null", QRLBrowseSettings::intersectionReader(), {"a", "b", "c", "d"}},
      {"difference null", QRLBrowseSettings::differenceReader(), {"a", "b", "c", "d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, it().seek(kBrowse));
    QRLBrowseSettings out = browseSet({browse("z", 99)});
    EXPECT_EQ(0, c.read(it(), out));
    EXPECT_EQ(nameOf(kBrowse), it().curName());
    it().seekUp();

    Strings expected = c.expected;
    expected.push_back("z");
    EXPECT_EQ(expected, ids(out.entries));
    // Taken entries are read whole.
    for (const QRLBrowseInfo& e : out.entries) {
      if (e.id == "z") continue;
      EXPECT_EQ(1u, e.columns3.size()) << e.id;
      EXPECT_EQ(e.id + "3", e.columns3.at(0).text);
    }
    if (out.entries.count(QRLBrowseInfo("c")) == 1) {
      EXPECT_EQ(3, numberOf(out, "c"));
    }
  }
}

TEST_F(KeyReaderTest, ScreenReadersSelectByReference) {
  typedef std::function<int(const QRLMessageIterator&, QRLScreenSettings&)> Read;
  const ScreenRef s2(new QRLScreenSettings(screenSet({QRLScreenInfo("s2")})));
  const struct {
    const char* name;
    Read read;
    Strings expected;
  } cases[] = {
      {"intersection {s2}", QRLScreenSettings::intersectionReader(s2), {"s2"}},
      {"difference {s2}", QRLScreenSettings::differenceReader(s2), {"s1", "s3"}},
      {"intersection {}",
       QRLScreenSettings::intersectionReader(ScreenRef(new QRLScreenSettings)),
       {"s1", "s2", "s3"}},
      {"difference null", QRLScreenSettings::differenceReader(), {"s1", "s2", "s3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QRLScreenSettings out;
    ASSERT_EQ(0, it().getObject(out, c.read, kScreen));
    EXPECT_EQ(c.expected, ids(out.entries));
    for (const QRLScreenInfo& e : out.entries) EXPECT_EQ(1u, e.sections.size()) << e.id;
    EXPECT_EQ(nameOf(kProfile), it().curName());
  }
}

TEST_F(KeyReaderTest, AnItemWithoutIdFailsAfterEarlierItemsWereTaken) {
  const BrowseRef ref(new QRLBrowseSettings(browseSet({QRLBrowseInfo("a"), QRLBrowseInfo("e")})));
  for (const char* badId : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(badId == nullptr ? "missing id" : "empty id");
    build();
    addBrowseItem(badId);
    addBrowseItem("e");
    for (const bool intersect : {true, false}) {
      QRLBrowseSettings out;
      ASSERT_EQ(0, it().seek(kBrowse));
      const int code = intersect ? QRLBrowseSettings::intersectionReader(ref)(it(), out)
                                 : QRLBrowseSettings::differenceReader(ref)(it(), out);
      EXPECT_EQ(-1, code);
      EXPECT_EQ(nameOf(kBrowse), it().curName());
      it().seekUp();
      // Entries before the bad item stay; "e" after it is never reached.
      EXPECT_EQ(intersect ? Strings{"a"} : (Strings{"b", "c", "d"}), ids(out.entries));
    }
  }
}

TEST_F(KeyReaderTest, ASelectedItemThatFailsToReadFails) {
  // An item with an id but no columns.
  addBrowseItem("e");
  const BrowseRef ref(new QRLBrowseSettings(browseSet({QRLBrowseInfo("e")})));
  QRLBrowseSettings out;
  EXPECT_EQ(-1, it().getObject(out, QRLBrowseSettings::intersectionReader(ref), kBrowse));
  EXPECT_TRUE(out.entries.empty());
  // Not selected, it is skipped unread.
  EXPECT_EQ(0, it().getObject(out, QRLBrowseSettings::differenceReader(ref), kBrowse));
  EXPECT_EQ((Strings{"a", "b", "c", "d"}), ids(out.entries));
}

TEST_F(KeyReaderTest, TheFirstOfTwoItemsWithOneIdStays) {
  ASSERT_EQ(0, it().seek(kBrowse));
  const QRLWriterIDT<int, QRLBrowseInfo::Writer> item(QRLBrowseInfo::Writer(), 2200);
  ASSERT_EQ(0, item(it(), browse("a", 50)));
  it().seekUp();
  const BrowseRef ref(new QRLBrowseSettings(browseSet({QRLBrowseInfo("a")})));
  QRLBrowseSettings out;
  ASSERT_EQ(0, it().getObject(out, QRLBrowseSettings::intersectionReader(ref), kBrowse));
  EXPECT_EQ(1, numberOf(out, "a"));
}

TEST(KeyReader, NoItemsLeaveTheOutputAlone) {
  Msg m;
  ASSERT_EQ(0, m.it().putChild(kBrowse));
  const BrowseRef ref(new QRLBrowseSettings(browseSet({QRLBrowseInfo("a")})));
  QRLBrowseSettings out = browseSet({browse("z", 1)});
  EXPECT_EQ(0, m.it().getObject(out, QRLBrowseSettings::intersectionReader(ref), kBrowse));
  EXPECT_EQ((Strings{"z"}), ids(out.entries));
}

// ---------------------------------------------------------------------------
// Profile intersection and difference

QRLProfile fullProfile() {
  QRLProfile p(userSID());
  QRLPersonalSettings personal;
  personal.text1 = "p1";
  personal.text2 = "p2";
  p.personalSettings.set(personal);
  p.interfaceSettings.set(QRLInterfaceSettings());
  p.browseSettings.set(browseSet({browse("a", 1), browse("b", 2)}));
  QRLDesktopSettings desktop;
  desktop.text = "d";
  p.desktopSettings.set(desktop);
  p.screenSettings.set(screenSet({screen("s", 1)}));
  return p;
}

// The set kinds as letters: Personal, Interface, Browse, Desktop, Screen.
std::string kinds(const QRLProfile& p) {
  std::string out;
  if (p.personalSettings.isSet()) out += 'P';
  if (p.interfaceSettings.isSet()) out += 'I';
  if (p.browseSettings.isSet()) out += 'B';
  if (p.desktopSettings.isSet()) out += 'D';
  if (p.screenSettings.isSet()) out += 'S';
  return out;
}

ProfileRef reference(const std::function<void(QRLProfile&)>& fill) {
  ProfileRef p(new QRLProfile(QRLSID("S-1-5-21-1-2-3-500")));
  fill(*p);
  return p;
}

TEST(ProfileSetOps, IntersectionAndDifferenceTakeKindsByReference) {
  typedef std::function<int(const QRLMessageIterator&, QRLProfile&)> Read;
  const ProfileRef ownerOnly = reference([](QRLProfile&) {});
  const ProfileRef desktopOnly =
      reference([](QRLProfile& p) { p.desktopSettings.set(QRLDesktopSettings()); });
  const ProfileRef browseA =
      reference([](QRLProfile& p) { p.browseSettings.set(browseSet({QRLBrowseInfo("a")})); });
  const ProfileRef browseEmpty =
      reference([](QRLProfile& p) { p.browseSettings.set(QRLBrowseSettings()); });
  // Browse entries stored and unset again no longer count.
  const ProfileRef staleBrowse = reference([](QRLProfile& p) {
    p.personalSettings.set(QRLPersonalSettings());
    p.browseSettings.set(browseSet({QRLBrowseInfo("a")}));
    p.browseSettings.setIsSet(false);
  });
  const struct {
    const char* name;
    Read read;
    bool ownerRead;
    const char* kinds;
    Strings browseIds;
  } cases[] = {
      {"intersection, null", QRLProfile::intersectionReader(), true, "PIBDS", {"a", "b"}},
      {"difference, null", QRLProfile::differenceReader(), true, "PIBDS", {"a", "b"}},
      {"intersection, no settings",
       QRLProfile::intersectionReader(ownerOnly),
       true,
       "PIBDS",
       {"a", "b"}},
      {"difference, no settings",
       QRLProfile::differenceReader(ownerOnly),
       true,
       "PIBDS",
       {"a", "b"}},
      {"intersection, desktop", QRLProfile::intersectionReader(desktopOnly), false, "D", {}},
      {"difference, desktop", QRLProfile::differenceReader(desktopOnly), false, "PIBS", {"a", "b"}},
      {"intersection, browse {a}", QRLProfile::intersectionReader(browseA), false, "B", {"a"}},
      {"difference, browse {a}", QRLProfile::differenceReader(browseA), false, "PIDS", {}},
      {"intersection, browse {}",
       QRLProfile::intersectionReader(browseEmpty),
       false,
       "B",
       {"a", "b"}},
      {"difference, stale browse",
       QRLProfile::differenceReader(staleBrowse),
       false,
       "IBDS",
       {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Msg m;
    ASSERT_EQ(0, m.it().putObject(fullProfile(), kProfile));
    QRLProfile out;
    ASSERT_EQ(0, m.it().getObject(out, c.read, kProfile));
    EXPECT_EQ(c.ownerRead, out.sid.isSet());
    EXPECT_EQ(c.kinds, kinds(out));
    EXPECT_EQ(c.browseIds, ids(out.browseSettings.get().entries));
    if (out.personalSettings.isSet()) {
      EXPECT_EQ("p2", out.personalSettings.get().text2);
    }
    if (out.desktopSettings.isSet()) {
      EXPECT_EQ("d", out.desktopSettings.get().text);
    }
    if (out.screenSettings.isSet()) {
      EXPECT_EQ((Strings{"s"}), ids(out.screenSettings.get().entries));
    }
  }
}

TEST(ProfileSetOps, AFailingKindKeepsItsFlag) {
  Msg m;
  ASSERT_EQ(0, m.it().putObject(fullProfile(), kProfile));
  ASSERT_EQ(0, m.it().seek(kProfile));
  ASSERT_EQ(0, m.it().seek(2186));
  ASSERT_EQ(0, m.it().seek(1503));
  ASSERT_EQ(0, m.it().deleteFromChild());
  m.it().seekRoot();

  const ProfileRef desktopOnly =
      reference([](QRLProfile& p) { p.desktopSettings.set(QRLDesktopSettings()); });
  QRLProfile out;
  EXPECT_EQ(-1, m.it().getObject(out, QRLProfile::intersectionReader(desktopOnly), kProfile));
  EXPECT_FALSE(out.desktopSettings.isSet());
  EXPECT_EQ("", kinds(out));
}

// ---------------------------------------------------------------------------
// Merge

TEST(ProfileMerge, BrowseAndScreenEntriesCombineByIdWithOthersWinning) {
  QRLProfile mine(userSID());
  mine.browseSettings.set(browseSet({browse("a", 1), browse("b", 1)}));
  mine.screenSettings.set(screenSet({screen("a", 1), screen("b", 1)}));
  QRLProfile other;
  other.browseSettings.set(browseSet({browse("b", 2), browse("c", 2)}));
  other.screenSettings.set(screenSet({screen("b", 2), screen("c", 2)}));

  EXPECT_EQ(0, mine.merge(other));
  const QRLBrowseSettings& merged = mine.browseSettings.get();
  EXPECT_EQ((Strings{"a", "b", "c"}), ids(merged.entries));
  EXPECT_EQ(1, numberOf(merged, "a"));
  EXPECT_EQ(2, numberOf(merged, "b"));
  EXPECT_EQ(2, numberOf(merged, "c"));
  std::vector<int> rows;
  for (const QRLScreenInfo& s : mine.screenSettings.get().entries) {
    rows.push_back(s.sections.at(0).row);
  }
  EXPECT_EQ((std::vector<int>{1, 2, 2}), rows);
}

TEST(ProfileMerge, AnUnsetMemberStartsEmpty) {
  QRLProfile mine;
  mine.browseSettings.set(browseSet({browse("stale", 1)}));
  mine.browseSettings.setIsSet(false);
  mine.screenSettings.set(screenSet({screen("stale", 1)}));
  mine.screenSettings.setIsSet(false);
  QRLProfile other;
  other.browseSettings.set(browseSet({browse("new", 2)}));
  other.screenSettings.set(screenSet({screen("new", 2)}));

  mine.merge(other);
  EXPECT_TRUE(mine.browseSettings.isSet());
  EXPECT_EQ((Strings{"new"}), ids(mine.browseSettings.get().entries));
  EXPECT_TRUE(mine.screenSettings.isSet());
  EXPECT_EQ((Strings{"new"}), ids(mine.screenSettings.get().entries));
}

TEST(ProfileMerge, OwnersFillOnlyWhatIsMissingAndSettingsReplace) {
  const QRLSID otherSID("S-1-5-21-1-2-3-500");
  QRLProfile mine(userSID());
  mine.reserved = 5;
  QRLPersonalSettings personal;
  personal.text1 = "mine";
  mine.personalSettings.set(personal);
  QRLInterfaceSettings ui;
  ui.text1 = "mine";
  mine.interfaceSettings.set(ui);
  mine.browseSettings.set(browseSet({browse("kept", 1)}));
  mine.desktopSettings.set(QRLDesktopSettings());
  mine.desktopSettings.setIsSet(false);

  QRLProfile other(otherSID);
  other.authName.set(QRLAuthName("alice", ""));
  ui.text1 = "other";
  other.interfaceSettings.set(ui);
  QRLDesktopSettings desktop;
  desktop.text = "other";
  other.desktopSettings.set(desktop);

  EXPECT_EQ(0, mine.merge(other));
  EXPECT_EQ(userSID(), mine.sid.get());
  EXPECT_TRUE(mine.authName.isSet());
  EXPECT_EQ("alice", mine.authName.get().name.get());
  EXPECT_EQ("mine", mine.personalSettings.get().text1);
  EXPECT_EQ("other", mine.interfaceSettings.get().text1);
  EXPECT_TRUE(mine.desktopSettings.isSet());
  EXPECT_EQ("other", mine.desktopSettings.get().text);
  EXPECT_EQ((Strings{"kept"}), ids(mine.browseSettings.get().entries));
  EXPECT_FALSE(mine.screenSettings.isSet());
  EXPECT_EQ(5, mine.reserved);

  // Into a profile without an owner, other's owner is taken.
  QRLProfile empty;
  empty.merge(other);
  EXPECT_TRUE(empty.sid.isSet());
  EXPECT_EQ(otherSID, empty.sid.get());
}

TEST(ProfileMerge, WithItselfChangesNothing) {
  QRLProfile p = fullProfile();
  p.merge(p);
  EXPECT_EQ("PIBDS", kinds(p));
  EXPECT_EQ((Strings{"a", "b"}), ids(p.browseSettings.get().entries));
  EXPECT_EQ(2, numberOf(p.browseSettings.get(), "b"));
}

// ---------------------------------------------------------------------------
// Filters

TEST(ProfileFilter, WrittenAndReadBackKeepsKindsAndIds) {
  QRLProfile filter(userSID());
  filter.personalSettings.set(QRLPersonalSettings());
  filter.browseSettings.set(browseSet({browse("a", 1), browse("b", 2)}));
  filter.desktopSettings.set(QRLDesktopSettings());
  filter.screenSettings.set(screenSet({screen("s", 1), screen("t", 2)}));

  Msg m;
  ASSERT_EQ(0, m.it().putObject(filter, QRLProfile::filterWriter(), kProfile));
  ASSERT_EQ(0, m.it().seek(kProfile));
  EXPECT_EQ((Ids{1911, 2187, 2185, 2186, 2188}), childIds(m.it()));
  std::string value = "x";
  EXPECT_EQ(0, m.it().getValue(value, 2187));
  EXPECT_EQ("", value);
  ASSERT_EQ(0, m.it().seek(kBrowse));
  EXPECT_EQ((Strings{"a", "b"}), itemIds(m.it(), 2200, 2209));
  ASSERT_EQ(0, m.it().firstChild(2200));
  EXPECT_EQ((Ids{2209}), childIds(m.it()));
  m.it().seekUp();
  m.it().seekUp();
  ASSERT_EQ(0, m.it().seek(kScreen));
  EXPECT_EQ((Strings{"s", "t"}), itemIds(m.it(), 2219, 2217));
  m.it().seekRoot();

  QRLProfile read;
  read.browseSettings.set(browseSet({browse("old", 1)}));
  read.interfaceSettings.set(QRLInterfaceSettings());
  ASSERT_EQ(0, m.it().getObject(read, QRLProfile::filterReader(), kProfile));
  EXPECT_EQ(userSID(), read.sid.get());
  EXPECT_EQ("PIBDS", kinds(read));
  EXPECT_EQ((Strings{"a", "b"}), ids(read.browseSettings.get().entries));
  EXPECT_EQ((Strings{"s", "t"}), ids(read.screenSettings.get().entries));
}

TEST(ProfileFilter, ReadsIdsOnly) {
  Msg m;
  ASSERT_EQ(0, m.it().putObject(fullProfile(), kProfile));
  QRLProfile read;
  ASSERT_EQ(0, m.it().getObject(read, QRLProfile::filterReader(), kProfile));
  EXPECT_EQ("PIBDS", kinds(read));
  EXPECT_EQ("", read.personalSettings.get().text2);
  EXPECT_EQ("", read.desktopSettings.get().text);
  EXPECT_EQ((Strings{"a", "b"}), ids(read.browseSettings.get().entries));
  for (const QRLBrowseInfo& e : read.browseSettings.get().entries) {
    EXPECT_EQ(0, e.number);
    EXPECT_TRUE(e.columns1.empty());
  }
  EXPECT_TRUE(read.screenSettings.get().entries.begin()->sections.empty());
}

TEST(ProfileFilter, TheOlderLayoutStillReads) {
  // Ids directly under the profile element, the kinds' elements empty.
  Msg m;
  ASSERT_EQ(0, m.it().newChild(kProfile));
  ASSERT_EQ(0, m.it().putChild(kBrowse));
  ASSERT_EQ(0, m.it().putChild(kScreen));
  for (const char* id : {"b", "a"}) {
    ASSERT_EQ(0, m.it().newChild(2200));
    ASSERT_EQ(0, m.it().putValue(std::string(id), 2209));
    m.it().seekUp();
  }
  ASSERT_EQ(0, m.it().newChild(2219));
  ASSERT_EQ(0, m.it().putValue(std::string("s"), 2217));
  m.it().seekRoot();

  QRLProfile read;
  ASSERT_EQ(0, m.it().getObject(read, QRLProfile::filterReader(), kProfile));
  EXPECT_EQ("BS", kinds(read));
  EXPECT_FALSE(read.sid.isSet());
  EXPECT_EQ((Strings{"a", "b"}), ids(read.browseSettings.get().entries));
  EXPECT_EQ((Strings{"s"}), ids(read.screenSettings.get().entries));
}

TEST(ProfileFilter, AnEntryWithoutIdFails) {
  Msg m;
  ASSERT_EQ(0, m.it().newChild(kProfile));
  ASSERT_EQ(0, m.it().newChild(kBrowse));
  ASSERT_EQ(0, m.it().newChild(2200));
  ASSERT_EQ(0, m.it().putValue(1, 2210));
  m.it().seekRoot();
  QRLProfile read;
  EXPECT_EQ(-1, m.it().getObject(read, QRLProfile::filterReader(), kProfile));
}

}  // namespace
