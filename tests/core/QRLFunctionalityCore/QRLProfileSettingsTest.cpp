#include <QRLFunctionalityCore/QRLProfileSettings.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "QRLProfileTestSupport.h"
#include "QRLTestMessage.h"

namespace {

using namespace QRL;
using profiletest::browse;
using profiletest::column;
using profiletest::ids;
using profiletest::itemIds;
using profiletest::screen;
using profiletest::Strings;
using qrltest::childIds;
using Msg = qrltest::TestMessage;

typedef std::vector<int> Ids;

constexpr int kNode = 7;

// The node's element text, to compare two records field by field.
std::string textOf(const Msg& m, int id) {
  if (m.it().seek(id) != 0) return "<missing>";
  char* text = m.get()->toText(&m.it(), "", QRL_MESSAGE_VERSION);
  m.it().seekUp();
  const std::string out = text != nullptr ? text : "<null>";
  std::free(text);
  return out;
}

void removeChild(QRLMessageIterator& it, int parent, int child) {
  ASSERT_EQ(0, it.seek(parent));
  ASSERT_EQ(0, it.seek(child));
  ASSERT_EQ(0, it.deleteFromChild());
  it.seekUp();
}

// ---------------------------------------------------------------------------
// Boolean text codec

TEST(BooleanText, ReadsTheLeadingWordOrDigit) {
  struct Case {
    const char* text;
    int result;
    int flag;
  } cases[] = {
      {"true", 0, 1},    {"trueX", 0, 1}, {"false", 0, 0}, {"falseY", 0, 0},
      {"1", 0, 1},       {"0", 0, 0},     {"", -1, 42},    {"TRUE", -1, 42},
      {" true", -1, 42}, {"tru", -1, 42}, {"2", -1, 42},   {"yes", -1, 42},
  };
  for (const Case& c : cases) {
    Msg m;
    ASSERT_EQ(0, m.it().putValue(std::string(c.text), kNode));
    int flag = 42;
    EXPECT_EQ(c.result, readBooleanText(m.it(), flag, kNode)) << '"' << c.text << '"';
    EXPECT_EQ(c.flag, flag) << '"' << c.text << '"';
  }
}

TEST(BooleanText, MissingChildFailsAndKeepsTheFlag) {
  Msg m;
  int flag = 42;
  EXPECT_EQ(-1, readBooleanText(m.it(), flag, kNode));
  EXPECT_EQ(42, flag);
}

TEST(BooleanText, WritesTrueForAnyNonZeroValue) {
  const struct {
    int flag;
    const char* text;
  } cases[] = {{1, "true"}, {7, "true"}, {-1, "true"}, {0, "false"}};
  for (const auto& c : cases) {
    Msg m;
    ASSERT_EQ(0, writeBooleanText(m.it(), c.flag, kNode));
    std::string text;
    ASSERT_EQ(0, m.it().getValue(text, kNode));
    EXPECT_EQ(c.text, text) << c.flag;
    int back = 42;
    EXPECT_EQ(0, readBooleanText(m.it(), back, kNode));
    EXPECT_EQ(c.flag != 0 ? 1 : 0, back);
  }
}

// ---------------------------------------------------------------------------
// Construction

// Default construction over dirty memory: nothing may be left indeterminate,
// or a writer would copy stale bytes into a message.
template <class T, class Check>
void overDirtyMemory(Check check) {
  alignas(T) unsigned char buffer[sizeof(T)];
  std::memset(buffer, 0xA5, sizeof buffer);
  T* p = new (buffer) T;
  check(*p);
  p->~T();
}

TEST(ProfileSettingsRecords, DefaultsAreDefinite) {
  overDirtyMemory<QRLInterfaceSettings>([](const QRLInterfaceSettings& s) {
    EXPECT_EQ(-1, s.reserved);
    EXPECT_EQ(0, s.number);
    EXPECT_EQ(0, s.flag1);
    EXPECT_EQ(0, s.flag2);
    EXPECT_EQ(0, s.flag3);
  });
  overDirtyMemory<QRLPersonalSettings>(
      [](const QRLPersonalSettings& s) { EXPECT_EQ(-1, s.reserved); });
  overDirtyMemory<QRLDesktopAction>([](const QRLDesktopAction& a) {
    EXPECT_EQ(-1, a.reserved);
    EXPECT_EQ(0, a.flag);
  });
  overDirtyMemory<QRLDesktopSettings>([](const QRLDesktopSettings& s) {
    EXPECT_EQ(-1, s.reserved);
    EXPECT_EQ(0, s.flag1 | s.flag2 | s.flag3 | s.flag4);
  });
  overDirtyMemory<QRLDashboardSection>([](const QRLDashboardSection& s) {
    EXPECT_EQ(-1, s.reserved);
    EXPECT_EQ(0, s.row);
    EXPECT_EQ(0, s.column);
  });
  overDirtyMemory<QRLScreenInfo>([](const QRLScreenInfo& s) { EXPECT_EQ(-1, s.reserved); });
  overDirtyMemory<QRLScreenSettings>([](const QRLScreenSettings& s) { EXPECT_EQ(-1, s.reserved); });
  overDirtyMemory<QRLBrowseColumn>([](const QRLBrowseColumn& c) {
    EXPECT_EQ(-1, c.reserved);
    EXPECT_EQ(0, c.flag);
    EXPECT_EQ(0, c.number);
    EXPECT_TRUE(c.reservedText.empty());
  });
  overDirtyMemory<QRLBrowseInfo>([](const QRLBrowseInfo& b) {
    EXPECT_EQ(-1, b.reserved);
    EXPECT_EQ(0, b.number);
  });
  overDirtyMemory<QRLBrowseSettings>([](const QRLBrowseSettings& s) { EXPECT_EQ(-1, s.reserved); });
}

TEST(ProfileSettingsRecords, KeyEntriesWriteLikeExplicitlyInitialisedOnes) {
  alignas(QRLBrowseInfo) unsigned char buffer[sizeof(QRLBrowseInfo)];
  std::memset(buffer, 0xA5, sizeof buffer);
  const QRLBrowseInfo* key = new (buffer) QRLBrowseInfo(std::string("k"));
  EXPECT_EQ(-1, key->reserved);
  EXPECT_EQ("k", key->id);

  QRLBrowseInfo explicitOne;
  explicitOne.id = "k";
  explicitOne.number = 0;
  Msg a;
  Msg b;
  ASSERT_EQ(0, a.it().putObject(*key, kNode));
  ASSERT_EQ(0, b.it().putObject(explicitOne, kNode));
  EXPECT_EQ(textOf(b, kNode), textOf(a, kNode));
  key->~QRLBrowseInfo();

  const QRLScreenInfo screenKey("s");
  EXPECT_EQ(-1, screenKey.reserved);
  EXPECT_EQ("s", screenKey.id);
  EXPECT_TRUE(screenKey.sections.empty());
}

TEST(ProfileSettingsRecords, EntriesAreOrderedByIdAlone) {
  const struct {
    const char* a;
    const char* b;
    bool less;
  } cases[] = {
      {"a", "b", true},  {"b", "a", false}, {"a", "ab", true}, {"ab", "b", true},
      {"a", "a", false}, {"B", "a", true},  {"", "a", true},
  };
  for (const auto& c : cases) {
    QRLBrowseInfo x = browse(c.a, 1);
    QRLBrowseInfo y = browse(c.b, 2);
    EXPECT_EQ(c.less, x < y) << c.a << " < " << c.b;
    EXPECT_EQ(c.less, QRLScreenInfo(c.a) < screen(c.b, 3)) << c.a << " < " << c.b;
  }
}

// ---------------------------------------------------------------------------
// Message forms

QRLInterfaceSettings interfaceSettings() {
  QRLInterfaceSettings s;
  s.number = 17;
  s.flag1 = 1;
  s.flag2 = 0;
  s.flag3 = 1;
  s.text1 = "one";
  s.text2 = "two";
  s.text3 = "three";
  s.text4 = "four";
  s.text5 = "five";
  return s;
}

QRLDesktopSettings desktopSettings() {
  QRLDesktopSettings s;
  s.flag1 = 1;
  s.flag2 = 0;
  s.flag3 = 0;
  s.flag4 = 1;
  s.text = "wallpaper";
  QRLDesktopAction a;
  a.flag = 1;
  a.text = "open";
  s.actions.push_back(a);
  a.flag = 0;
  a.text = "close";
  s.actions.push_back(a);
  return s;
}

struct RecordCase {
  const char* name;
  std::function<int(QRLMessageIterator&)> write;
  std::function<int(const QRLMessageIterator&)> read;
  Ids children;
};

std::vector<RecordCase> recordCases() {
  QRLPersonalSettings personal;
  personal.text1 = "p1";
  personal.text2 = "p2";
  QRLDesktopAction action;
  action.text = "run";
  action.flag = 1;
  const QRLScreenInfo screenInfo = screen("s", 4);
  const QRLBrowseInfo browseInfo = browse("b", 5);
  return {
      {"interface",
       [](QRLMessageIterator& it) { return it.putObject(interfaceSettings(), kNode); },
       [](const QRLMessageIterator& it) {
         QRLInterfaceSettings s;
         return it.getObject(s, kNode);
       },
       {2197, 2195, 2299, 2199, 2192, 2193, 2007, 2194, 2198}},
      {"personal",
       [personal](QRLMessageIterator& it) { return it.putObject(personal, kNode); },
       [](const QRLMessageIterator& it) {
         QRLPersonalSettings s;
         return it.getObject(s, kNode);
       },
       {2191, 1788}},
      {"action",
       [action](QRLMessageIterator& it) { return it.putObject(action, kNode); },
       [](const QRLMessageIterator& it) {
         QRLDesktopAction a;
         return it.getObject(a, kNode);
       },
       {2205, 2206}},
      {"desktop",
       [](QRLMessageIterator& it) { return it.putObject(desktopSettings(), kNode); },
       [](const QRLMessageIterator& it) {
         QRLDesktopSettings s;
         return it.getObject(s, kNode);
       },
       {2207, 2203, 2202, 2201, 2208, 1503}},
      {"section",
       [screenInfo](QRLMessageIterator& it) { return it.putObject(screenInfo.sections[0], kNode); },
       [](const QRLMessageIterator& it) {
         QRLDashboardSection s;
         return it.getObject(s, kNode);
       },
       {2217, 2220, 1739, 2212}},
      {"screen",
       [screenInfo](QRLMessageIterator& it) { return it.putObject(screenInfo, kNode); },
       [](const QRLMessageIterator& it) {
         QRLScreenInfo s;
         return it.getObject(s, kNode);
       },
       {2217, 2218}},
      {"column",
       [browseInfo](QRLMessageIterator& it) { return it.putObject(browseInfo.columns1[0], kNode); },
       [](const QRLMessageIterator& it) {
         QRLBrowseColumn c;
         return it.getObject(c, kNode);
       },
       {2213, 2206, 2214}},
      {"browse",
       [browseInfo](QRLMessageIterator& it) { return it.putObject(browseInfo, kNode); },
       [](const QRLMessageIterator& it) {
         QRLBrowseInfo b;
         return it.getObject(b, kNode);
       },
       {2209, 2210, 2216, 2215, 2211}},
  };
}

TEST(ProfileSettingsRecords, WriteEveryFieldInOrderAndRequireIt) {
  for (const RecordCase& c : recordCases()) {
    SCOPED_TRACE(c.name);
    Msg m;
    ASSERT_EQ(0, c.write(m.it()));
    ASSERT_EQ(0, m.it().seek(kNode));
    EXPECT_EQ(c.children, childIds(m.it()));
    EXPECT_EQ("", m.it().curType());
    m.it().seekUp();
    EXPECT_EQ(0, c.read(m.it()));

    for (int child : c.children) {
      // The column's flag and number may be absent.
      if (std::string(c.name) == "column" && child != 2213) continue;
      Msg broken;
      ASSERT_EQ(0, c.write(broken.it()));
      removeChild(broken.it(), kNode, child);
      EXPECT_EQ(-1, c.read(broken.it())) << "without " << child;
    }
  }
}

// Peers find list items by their item id; the round trips below would not
// notice one both sides got wrong.
TEST(ProfileSettingsRecords, ListItemsCarryTheirIds) {
  const struct {
    const char* name;
    std::function<int(QRLMessageIterator&)> write;
    int list;
    Ids items;
  } cases[] = {
      {"desktop actions",
       [](QRLMessageIterator& it) { return it.putObject(desktopSettings(), kNode); },
       1503,
       {2204, 2204}},
      {"screen sections",
       [](QRLMessageIterator& it) { return it.putObject(screen("s", 4), kNode); },
       2218,
       {1207}},
      {"columns1",
       [](QRLMessageIterator& it) { return it.putObject(browse("b", 5), kNode); },
       2216,
       {2212}},
      {"columns2",
       [](QRLMessageIterator& it) { return it.putObject(browse("b", 5), kNode); },
       2215,
       {2212}},
      {"columns3",
       [](QRLMessageIterator& it) { return it.putObject(browse("b", 5), kNode); },
       2211,
       {2212}},
  };
  for (const auto& c : cases) {
    Msg m;
    ASSERT_EQ(0, c.write(m.it())) << c.name;
    ASSERT_EQ(0, m.it().seek(kNode)) << c.name;
    ASSERT_EQ(0, m.it().seek(c.list)) << c.name;
    EXPECT_EQ(c.items, childIds(m.it())) << c.name;
  }
}

// Written, read into a fresh record and written again: every field has a
// value of its own, so a field read into the wrong member shows.
template <class T>
void expectRoundTrip(const T& written) {
  Msg first;
  ASSERT_EQ(0, first.it().putObject(written, kNode));
  T read;
  ASSERT_EQ(0, first.it().getObject(read, kNode));
  Msg second;
  ASSERT_EQ(0, second.it().putObject(read, kNode));
  EXPECT_EQ(textOf(first, kNode), textOf(second, kNode));
}

TEST(ProfileSettingsRecords, RoundTrip) {
  expectRoundTrip(interfaceSettings());
  expectRoundTrip(desktopSettings());
  QRLPersonalSettings personal;
  personal.text1 = "p1";
  personal.text2 = "p2";
  expectRoundTrip(personal);
  expectRoundTrip(profiletest::screenSet({screen("x", 1), screen("y", 2)}));
  expectRoundTrip(profiletest::browseSet({browse("x", 1), browse("y", 2)}));

  Msg m;
  ASSERT_EQ(0, m.it().putObject(interfaceSettings(), kNode));
  QRLInterfaceSettings read;
  read.reserved = 99;
  ASSERT_EQ(0, m.it().getObject(read, kNode));
  EXPECT_EQ(17, read.number);
  EXPECT_EQ(1, read.flag1);
  EXPECT_EQ(0, read.flag2);
  EXPECT_EQ(1, read.flag3);
  EXPECT_EQ("five", read.text5);
  EXPECT_EQ(99, read.reserved);
  ASSERT_EQ(0, m.it().seek(kNode));
  std::string text;
  EXPECT_EQ(0, m.it().getValue(text, 2195));
  EXPECT_EQ("true", text);
  EXPECT_EQ(0, m.it().getValue(text, 2299));
  EXPECT_EQ("false", text);
}

TEST(ProfileSettingsRecords, AFailingReadKeepsWhatWasReadBefore) {
  Msg m;
  ASSERT_EQ(0, m.it().putObject(interfaceSettings(), kNode));
  removeChild(m.it(), kNode, 2193);
  QRLInterfaceSettings read;
  read.text2 = "old2";
  read.text3 = "old3";
  EXPECT_EQ(-1, m.it().getObject(read, kNode));
  EXPECT_EQ(17, read.number);
  EXPECT_EQ("one", read.text1);
  EXPECT_EQ("old2", read.text2);
  EXPECT_EQ("old3", read.text3);
}

TEST(BrowseColumn, AbsentFlagAndNumberKeepTheirValues) {
  Msg m;
  ASSERT_EQ(0, m.it().putObject(column("c", 0, 0), kNode));
  removeChild(m.it(), kNode, 2206);
  removeChild(m.it(), kNode, 2214);
  QRLBrowseColumn read = column("old", 1, 5);
  ASSERT_EQ(0, m.it().getObject(read, kNode));
  EXPECT_EQ("c", read.text);
  EXPECT_EQ(1, read.flag);
  EXPECT_EQ(5, read.number);
}

TEST(BrowseColumn, PresentButUnreadableFlagOrNumberFails) {
  const struct {
    int child;
    const char* text;
  } cases[] = {{2206, "maybe"}, {2214, "many"}};
  for (const auto& c : cases) {
    Msg m;
    ASSERT_EQ(0, m.it().newChild(kNode));
    ASSERT_EQ(0, m.it().putValue(std::string("c"), 2213));
    ASSERT_EQ(0, m.it().putValue(std::string(c.text), c.child));
    m.it().seekUp();
    QRLBrowseColumn read;
    EXPECT_EQ(-1, m.it().getObject(read, kNode)) << c.child;
  }
}

TEST(BrowseSettings, ItemsOfOneIdKeepTheFirst) {
  Msg m;
  ASSERT_EQ(0, m.it().newChild(kNode));
  ASSERT_EQ(0, m.it().putObject(browse("a", 1), 2200));
  // putObject would replace the first item; append the second by hand.
  const QRLWriterIDT<int, QRLBrowseInfo::Writer> item(QRLBrowseInfo::Writer(), 2200);
  ASSERT_EQ(0, item(m.it(), browse("a", 2)));
  m.it().seekUp();

  QRLBrowseSettings read;
  ASSERT_EQ(0, m.it().getObject(read, kNode));
  ASSERT_EQ(1u, read.entries.size());
  EXPECT_EQ(1, read.entries.begin()->number);
}

TEST(BrowseSettings, EntriesAreWrittenInIdOrderUnderTheSettingsElement) {
  Msg m;
  ASSERT_EQ(
      0, m.it().putObject(profiletest::browseSet({browse("b", 1), browse("a", 2), browse("ab", 3)}),
                          kNode));
  ASSERT_EQ(0, m.it().seek(kNode));
  EXPECT_EQ((Ids{2200, 2200, 2200}), childIds(m.it()));
  EXPECT_EQ((Strings{"a", "ab", "b"}), itemIds(m.it(), 2200, 2209));

  Msg screens;
  ASSERT_EQ(0,
            screens.it().putObject(
                profiletest::screenSet({screen("b", 1), screen("a", 2), screen("ab", 3)}), kNode));
  ASSERT_EQ(0, screens.it().seek(kNode));
  EXPECT_EQ((Strings{"a", "ab", "b"}), itemIds(screens.it(), 2219, 2217));
}

TEST(BrowseSettings, ReadingAddsToHeldEntries) {
  Msg m;
  ASSERT_EQ(0, m.it().putObject(profiletest::browseSet({browse("a", 2), browse("b", 2)}), kNode));
  QRLBrowseSettings read = profiletest::browseSet({browse("a", 1), browse("z", 1)});
  ASSERT_EQ(0, m.it().getObject(read, kNode));
  EXPECT_EQ((Strings{"a", "b", "z"}), ids(read.entries));
  EXPECT_EQ(1, profiletest::numberOf(read, "a"));
  EXPECT_EQ(2, profiletest::numberOf(read, "b"));
}

TEST(BrowseInfo, MissingSecondColumnListFailsWithTheFirstKept) {
  Msg m;
  ASSERT_EQ(0, m.it().putObject(browse("e", 3), kNode));
  removeChild(m.it(), kNode, 2215);
  QRLBrowseInfo read;
  EXPECT_EQ(-1, m.it().getObject(read, kNode));
  EXPECT_EQ("e", read.id);
  ASSERT_EQ(1u, read.columns1.size());
  EXPECT_EQ("e1", read.columns1[0].text);
  EXPECT_TRUE(read.columns2.empty());
  EXPECT_TRUE(read.columns3.empty());
}

TEST(BrowseInfo, AFailingColumnIsNotKept) {
  QRLBrowseInfo written = browse("e", 3);
  written.columns1.push_back(column("second", 0, 1));
  Msg m;
  ASSERT_EQ(0, m.it().putObject(written, kNode));
  // Break the second column of the first list.
  ASSERT_EQ(0, m.it().seek(kNode));
  ASSERT_EQ(0, m.it().seek(2216));
  ASSERT_EQ(0, m.it().firstChild(2212));
  ASSERT_EQ(0, m.it().nextSibling(2212));
  ASSERT_EQ(0, m.it().seek(2213));
  ASSERT_EQ(0, m.it().deleteFromChild());
  m.it().seekRoot();

  QRLBrowseInfo read;
  EXPECT_EQ(-1, m.it().getObject(read, kNode));
  ASSERT_EQ(1u, read.columns1.size());
  EXPECT_EQ("e1", read.columns1[0].text);
}

TEST(DesktopSettings, ActionListElementIsRequiredButMayBeEmpty) {
  QRLDesktopSettings empty = desktopSettings();
  empty.actions.clear();
  Msg m;
  ASSERT_EQ(0, m.it().putObject(empty, kNode));
  ASSERT_EQ(0, m.it().seek(kNode));
  EXPECT_EQ(0, m.it().seekPresence(1503));
  m.it().seekUp();
  QRLDesktopSettings read;
  EXPECT_EQ(0, m.it().getObject(read, kNode));
  EXPECT_TRUE(read.actions.empty());

  removeChild(m.it(), kNode, 1503);
  EXPECT_EQ(-1, m.it().getObject(read, kNode));
}

TEST(DesktopSettings, ReadingAppendsActions) {
  Msg m;
  ASSERT_EQ(0, m.it().putObject(desktopSettings(), kNode));
  QRLDesktopSettings read;
  QRLDesktopAction held;
  held.text = "held";
  read.actions.push_back(held);
  ASSERT_EQ(0, m.it().getObject(read, kNode));
  ASSERT_EQ(3u, read.actions.size());
  EXPECT_EQ("held", read.actions[0].text);
  EXPECT_EQ("open", read.actions[1].text);
  EXPECT_EQ(1, read.actions[1].flag);
  EXPECT_EQ("close", read.actions[2].text);
  EXPECT_EQ(0, read.actions[2].flag);
}

TEST(ScreenSettings, NoItemsReadAsNoEntries) {
  Msg m;
  ASSERT_EQ(0, m.it().putObject(QRLScreenSettings(), kNode));
  QRLScreenSettings read = profiletest::screenSet({screen("kept", 1)});
  EXPECT_EQ(0, m.it().getObject(read, kNode));
  EXPECT_EQ((Strings{"kept"}), ids(read.entries));
}

}  // namespace
