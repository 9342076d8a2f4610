#include <QRLFunctionalityCore/QRLProfile.h>
#include <gtest/gtest.h>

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
using profiletest::screen;
using profiletest::screenSet;
using profiletest::Strings;
using qrltest::childIds;
using Msg = qrltest::TestMessage;

typedef std::vector<int> Ids;

constexpr int kNode = 7;

const QRLSID& userSID() {
  static const QRLSID sid("S-1-5-21-10-20-30-1001");
  return sid;
}

QRLAuthName userName() { return QRLAuthName("bob", "CORP"); }

// A profile with every member set.
QRLProfile fullProfile() {
  QRLProfile p(userSID());
  p.authName.set(userName());
  QRLPersonalSettings personal;
  personal.text1 = "p1";
  personal.text2 = "p2";
  p.personalSettings.set(personal);
  QRLInterfaceSettings ui;
  ui.number = 3;
  ui.flag2 = 1;
  ui.text1 = "t1";
  p.interfaceSettings.set(ui);
  p.browseSettings.set(browseSet({browse("a", 1), browse("b", 2)}));
  QRLDesktopSettings desktop;
  desktop.text = "d";
  p.desktopSettings.set(desktop);
  p.screenSettings.set(screenSet({screen("s", 1)}));
  return p;
}

TEST(Profile, Construction) {
  const QRLProfile none;
  EXPECT_EQ(-1, none.reserved);
  EXPECT_FALSE(none.sid.isSet());
  EXPECT_FALSE(none.authName.isSet());

  const std::unique_ptr<QRLProfile> bySid(QRLProfile::getDefaultProfile(userSID()));
  ASSERT_TRUE(bySid);
  EXPECT_EQ(-1, bySid->reserved);
  EXPECT_TRUE(bySid->sid.isSet());
  EXPECT_EQ(userSID(), bySid->sid.get());
  EXPECT_FALSE(bySid->authName.isSet());

  const std::unique_ptr<QRLProfile> byName(QRLProfile::getDefaultProfile(userName()));
  ASSERT_TRUE(byName);
  EXPECT_TRUE(byName->authName.isSet());
  EXPECT_EQ(userName(), byName->authName.get());
  EXPECT_FALSE(byName->sid.isSet());
}

TEST(Profile, HasSettingsCountsOnlySettings) {
  EXPECT_FALSE(
      std::unique_ptr<QRLProfile>(QRLProfile::getDefaultProfile(userSID()))->hasSettings());
  EXPECT_FALSE(
      std::unique_ptr<QRLProfile>(QRLProfile::getDefaultProfile(userName()))->hasSettings());

  const std::vector<std::function<void(QRLProfile&)>> setOne = {
      [](QRLProfile& p) { p.interfaceSettings.set(QRLInterfaceSettings()); },
      [](QRLProfile& p) { p.personalSettings.set(QRLPersonalSettings()); },
      [](QRLProfile& p) { p.browseSettings.set(QRLBrowseSettings()); },
      [](QRLProfile& p) { p.desktopSettings.set(QRLDesktopSettings()); },
      [](QRLProfile& p) { p.screenSettings.set(QRLScreenSettings()); },
  };
  for (std::size_t i = 0; i < setOne.size(); ++i) {
    QRLProfile p(userSID());
    setOne[i](p);
    EXPECT_TRUE(p.hasSettings()) << i;
  }
}

TEST(Profile, WritesOwnerThenTheSetKindsInOrder) {
  const struct {
    const char* name;
    std::function<void(QRLProfile&)> change;
    Ids children;
  } cases[] = {
      {"everything", [](QRLProfile&) {}, {1911, 2187, 2184, 2185, 2186, 2188}},
      {"name only", [](QRLProfile& p) { p = QRLProfile(userName()); }, {1630}},
      {"screen only",
       [](QRLProfile& p) {
         QRLProfile q(userSID());
         q.screenSettings = p.screenSettings;
         p = q;
       },
       {1911, 2188}},
      {"no owner",
       [](QRLProfile& p) {
         p.sid.setIsSet(false);
         p.authName.setIsSet(false);
         p.interfaceSettings.setIsSet(false);
       },
       {2187, 2185, 2186, 2188}},
  };
  for (const auto& c : cases) {
    QRLProfile p = fullProfile();
    c.change(p);
    Msg m;
    ASSERT_EQ(0, m.it().putObject(p, kNode)) << c.name;
    ASSERT_EQ(0, m.it().seek(kNode));
    EXPECT_EQ(c.children, childIds(m.it())) << c.name;
    EXPECT_EQ("", m.it().curType()) << c.name;
  }
}

TEST(Profile, RoundTrip) {
  Msg m;
  ASSERT_EQ(0, m.it().putObject(fullProfile(), kNode));
  QRLProfile read;
  ASSERT_EQ(0, m.it().getObject(read, kNode));
  EXPECT_EQ(userSID(), read.sid.get());
  EXPECT_TRUE(read.sid.isSet());
  EXPECT_FALSE(read.authName.isSet());
  EXPECT_TRUE(read.hasSettings());
  EXPECT_EQ("p2", read.personalSettings.get().text2);
  EXPECT_EQ(3, read.interfaceSettings.get().number);
  EXPECT_EQ(1, read.interfaceSettings.get().flag2);
  EXPECT_EQ((Strings{"a", "b"}), ids(read.browseSettings.get().entries));
  EXPECT_EQ(2, profiletest::numberOf(read.browseSettings.get(), "b"));
  EXPECT_EQ("d", read.desktopSettings.get().text);
  EXPECT_EQ((Strings{"s"}), ids(read.screenSettings.get().entries));
  EXPECT_TRUE(read.personalSettings.isSet() && read.interfaceSettings.isSet() &&
              read.browseSettings.isSet() && read.desktopSettings.isSet() &&
              read.screenSettings.isSet());

  Msg byName;
  ASSERT_EQ(0, byName.it().putObject(QRLProfile(userName()), kNode));
  QRLProfile named;
  ASSERT_EQ(0, byName.it().getObject(named, kNode));
  EXPECT_TRUE(named.authName.isSet());
  EXPECT_EQ(userName(), named.authName.get());
  EXPECT_FALSE(named.sid.isSet());
  EXPECT_FALSE(named.hasSettings());
}

TEST(Profile, WithBothOwnersOnlyTheSidIsRead) {
  Msg m;
  ASSERT_EQ(0, m.it().newChild(kNode));
  ASSERT_EQ(0, m.it().putObject(userName(), 1630));
  ASSERT_EQ(0, m.it().putObject(userSID(), 1911));
  m.it().seekUp();

  QRLProfile read;
  read.authName.set(QRLAuthName("previous", ""));
  read.authName.setIsSet(false);
  ASSERT_EQ(0, m.it().getObject(read, kNode));
  EXPECT_TRUE(read.sid.isSet());
  EXPECT_EQ(userSID(), read.sid.get());
  EXPECT_FALSE(read.authName.isSet());
  EXPECT_EQ("previous", read.authName.get().name.get());
}

TEST(Profile, AnEmptyElementChangesNothing) {
  Msg m;
  ASSERT_EQ(0, m.it().putChild(kNode));
  QRLProfile read = fullProfile();
  read.personalSettings.setIsSet(false);
  ASSERT_EQ(0, m.it().getObject(read, kNode));
  EXPECT_TRUE(read.sid.isSet());
  EXPECT_TRUE(read.authName.isSet());
  EXPECT_FALSE(read.personalSettings.isSet());
  EXPECT_EQ("p1", read.personalSettings.get().text1);
  EXPECT_EQ((Strings{"a", "b"}), ids(read.browseSettings.get().entries));
}

TEST(Profile, ReadingAddsBrowseEntriesAndKeepsHeldOnes) {
  QRLProfile written(userSID());
  written.browseSettings.set(browseSet({browse("a", 2), browse("c", 2)}));
  Msg m;
  ASSERT_EQ(0, m.it().putObject(written, kNode));

  QRLProfile read;
  read.browseSettings.set(browseSet({browse("a", 1), browse("b", 1)}));
  ASSERT_EQ(0, m.it().getObject(read, kNode));
  EXPECT_EQ((Strings{"a", "b", "c"}), ids(read.browseSettings.get().entries));
  EXPECT_EQ(1, profiletest::numberOf(read.browseSettings.get(), "a"));
  EXPECT_EQ(2, profiletest::numberOf(read.browseSettings.get(), "c"));
}

TEST(Profile, AFailingKindKeepsItsFlagAndTheKindsBefore) {
  for (const bool wasSet : {false, true}) {
    // Desktop settings without their action list fail to read.
    Msg m;
    ASSERT_EQ(0, m.it().putObject(fullProfile(), kNode));
    ASSERT_EQ(0, m.it().seek(kNode));
    ASSERT_EQ(0, m.it().seek(2186));
    ASSERT_EQ(0, m.it().seek(1503));
    ASSERT_EQ(0, m.it().deleteFromChild());
    m.it().seekRoot();

    QRLProfile read;
    read.desktopSettings.setIsSet(wasSet);
    EXPECT_EQ(-1, m.it().getObject(read, kNode));
    EXPECT_EQ(wasSet, read.desktopSettings.isSet());
    EXPECT_EQ("d", read.desktopSettings.get().text);
    EXPECT_TRUE(read.browseSettings.isSet());
    EXPECT_FALSE(read.screenSettings.isSet());
  }
}

TEST(Profile, AnUnreadableOwnerFails) {
  const struct {
    int id;
    std::function<void(QRLMessageIterator&)> put;
  } cases[] = {
      {1911, [](QRLMessageIterator& it) { it.putValue(std::string("not base64 at all!"), 0); }},
      // An authentication name needs its realm.
      {1630, [](QRLMessageIterator& it) { it.putValueBase64(std::string("bob"), 1026); }},
  };
  for (const auto& c : cases) {
    Msg m;
    ASSERT_EQ(0, m.it().newChild(kNode));
    ASSERT_EQ(0, m.it().newChild(c.id));
    c.put(m.it());
    m.it().seekRoot();
    QRLProfile read;
    EXPECT_EQ(-1, m.it().getObject(read, kNode)) << c.id;
    EXPECT_FALSE(read.sid.isSet());
    EXPECT_FALSE(read.authName.isSet());
  }
}

}  // namespace
