// Get-information options, backup data and the payloads of the backup
// events, read and written through their registries.

#include <QRLFunctionalityCore/QRLBackupMBase.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>
#include <string>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLBackupData;
using QRL::QRLBackupGetEnvInfoOptions;
using QRL::QRLBackupGetInfoOptions;
using QRL::QRLDestroyedBackupsData;
using QRL::QRLEnvBackupData;
using QRL::QRLNewBackupData;
using qrltest::childIds;
using Msg = qrltest::TestMessage;

typedef std::vector<int> Ids;

// Writes the record through its registry as child 5 and moves onto it.
template <class Base>
void writeDerived(Msg& m, const boost::shared_ptr<Base>& record) {
  ASSERT_EQ(0, m.it().putObject(record, QRL::QRLWriterDerived<Base>(), 5));
  ASSERT_EQ(0, m.it().seek(5));
}

template <class Base>
boost::shared_ptr<Base> readDerived(const Msg& m) {
  boost::shared_ptr<Base> read;
  EXPECT_EQ(0, m.it().getObject(read, QRL::QRLReaderDerived<Base>(true), 0));
  return read;
}

// ---------------------------------------------------------------------------
// Get-information options

TEST(BackupGetInfoOptions, EnvironmentKindRoundTripsThroughTheRegistry) {
  const boost::shared_ptr<QRLBackupGetInfoOptions> env =
      boost::make_shared<QRLBackupGetEnvInfoOptions>();
  Msg m;
  writeDerived(m, env);
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(282, 283), m.it().curType());
  EXPECT_EQ((Ids{1624, 2064}), childIds(m.it())) << "both flags start true";
  EXPECT_NE(nullptr, boost::dynamic_pointer_cast<QRLBackupGetEnvInfoOptions>(
                         readDerived<QRLBackupGetInfoOptions>(m)));

  // From a node without the flags both read false.
  QRLBackupGetEnvInfoOptions o;
  Msg empty;
  ASSERT_EQ(0, empty.it().getObject(o, 0));
  EXPECT_FALSE(o.flag1624);
  EXPECT_FALSE(o.flag2064);
  o.flag2064 = true;
  Msg one;
  ASSERT_EQ(0, one.it().putObject(o, 0));
  EXPECT_EQ(Ids{2064}, childIds(one.it()));

  const boost::shared_ptr<QRLBackupGetInfoOptions> root =
      boost::make_shared<QRLBackupGetInfoOptions>();
  Msg r;
  writeDerived(r, root);
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(282, 282), r.it().curType());
  EXPECT_EQ(Ids{}, childIds(r.it()));
}

// ---------------------------------------------------------------------------
// Backup data

TEST(BackupData, KindsAreFoundByTheirStampAndTheRootIsTheDefault) {
  const boost::shared_ptr<QRLBackupData> env = boost::make_shared<QRLEnvBackupData>();
  Msg m;
  writeDerived(m, env);
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(282, 285), m.it().curType());
  EXPECT_NE(nullptr, boost::dynamic_pointer_cast<QRLEnvBackupData>(readDerived<QRLBackupData>(m)));

  // An unknown stamp reads as the root kind.
  Msg other;
  ASSERT_EQ(0, other.it().newChild(5));
  ASSERT_EQ(0, other.it().setComplexType(282, 107));
  const boost::shared_ptr<QRLBackupData> root = readDerived<QRLBackupData>(other);
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(nullptr, boost::dynamic_pointer_cast<QRLEnvBackupData>(root));
}

TEST(EnvBackupData, WritesTheStampedEnvironmentChildAlsoWhenThereIsNone) {
  QRLEnvBackupData d;
  Msg m;
  ASSERT_EQ(0, m.it().putObject(d, 0));
  EXPECT_EQ((Ids{1624, 1981}), childIds(m.it())) << "no 1980 without paths";
  ASSERT_EQ(0, m.it().seek(1624));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 122), m.it().curType());
  EXPECT_EQ(Ids{}, childIds(m.it()));
}

TEST(EnvBackupData, RoundTripsPathsAndExcludeList) {
  QRLEnvBackupData d;
  d.paths = {"C:\\data", "/etc"};
  d.excludeList.paths = {"/tmp"};
  d.excludeList.flag1044 = true;
  Msg m;
  ASSERT_EQ(0, m.it().putObject(d, 0));
  EXPECT_EQ((Ids{1624, 1980, 1981}), childIds(m.it()));

  QRLEnvBackupData back;
  back.paths = {"kept"};
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_EQ((std::vector<std::string>{"kept", "C:\\data", "/etc"}), back.paths);
  EXPECT_EQ(std::vector<std::string>{"/tmp"}, back.excludeList.paths);
  EXPECT_TRUE(back.excludeList.flag1044);
  EXPECT_EQ(nullptr, back.env) << "an empty 1624 is no environment";
}

TEST(EnvBackupData, EnvironmentRoundTripsAndAFailedReadKeepsTheOldOne) {
  QRLEnvBackupData d;
  d.env = boost::make_shared<QRL::QRLEnv>();
  Msg m;
  ASSERT_EQ(0, m.it().putObject(d, 0));
  QRLEnvBackupData back;
  ASSERT_EQ(0, m.it().getObject(back, 0));
  ASSERT_NE(nullptr, back.env);
  EXPECT_EQ(d.env->getEID(), back.env->getEID());

  // A 1624 without the environment's ids cannot be read.
  const boost::shared_ptr<QRL::QRLEnv> held = back.env;
  Msg bare;
  ASSERT_EQ(0, bare.it().putObject(QRLEnvBackupData(), 0));
  EXPECT_EQ(0, bare.it().getObject(back, 0));
  EXPECT_EQ(held, back.env);
}

// ---------------------------------------------------------------------------
// Event payloads

TEST(NewBackupData, NeedsTheBackup) {
  QRLNewBackupData d;
  d.backup.id = "b1";
  d.backup.eid = QRL::QRLEID::EID_LOCAL;
  Msg m;
  ASSERT_EQ(0, m.it().putObject(d, 0));
  EXPECT_EQ(Ids{1006}, childIds(m.it()));
  EXPECT_EQ("", m.it().curType()) << "the payload stamps nothing";
  QRLNewBackupData back;
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_EQ("b1", back.backup.id);
  EXPECT_EQ(QRL::QRLEID::EID_LOCAL, back.backup.eid);

  Msg empty;
  EXPECT_EQ(-1, empty.it().getObject(back, 0));
  Msg broken;  // a 1006 without the backup's environment id
  ASSERT_EQ(0, broken.it().putChild(1006));
  EXPECT_EQ(-1, broken.it().getObject(back, 0));
}

TEST(DestroyedBackupsData, NeedsAtLeastOneId) {
  QRLDestroyedBackupsData d;
  Msg none;
  ASSERT_EQ(0, none.it().putObject(d, 0));
  EXPECT_EQ(Ids{}, childIds(none.it()));
  EXPECT_EQ(-1, none.it().getObject(d, 0));

  d.ids = {"b1", "b2"};
  Msg m;
  ASSERT_EQ(0, m.it().putObject(d, 0));
  EXPECT_EQ((Ids{1010, 1010}), childIds(m.it()));
  QRLDestroyedBackupsData back;
  back.ids = {"b0"};
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_EQ((std::vector<std::string>{"b0", "b1", "b2"}), back.ids);
}

TEST(BackupEvents, StaticsAndSubscriptions) {
  EXPECT_EQ("new_backup_subscription", QRLNewBackupData::subscriptionName);
  EXPECT_EQ("new_backup", QRLNewBackupData::eventTag);
  EXPECT_EQ("destroyed_backups_subscription", QRLDestroyedBackupsData::subscriptionName);
  EXPECT_EQ("destroyed_backups", QRLDestroyedBackupsData::eventTag);

  Msg m;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(0, QRLNewBackupData::addSubscription(QRLNewBackupData(), m.get()));
    EXPECT_EQ(0, QRLDestroyedBackupsData::addSubscription(QRLDestroyedBackupsData(), m.get()));
  }
  EXPECT_EQ((std::vector<std::string>{"new_backup_subscription", "destroyed_backups_subscription"}),
            m.get()->getTargets());
  EXPECT_EQ(-1, QRLNewBackupData::addSubscription(QRLNewBackupData(), nullptr));
  EXPECT_EQ(-1, QRLDestroyedBackupsData::addSubscription(QRLDestroyedBackupsData(), nullptr));
}

// The payloads are the defaults of their registries and are read back by
// them from an unstamped node.
TEST(BackupEvents, PayloadsGoThroughTheirRegistries) {
  boost::shared_ptr<QRLDestroyedBackupsData> d = boost::make_shared<QRLDestroyedBackupsData>();
  d->ids = {"b1"};
  Msg m;
  writeDerived(m, d);
  EXPECT_EQ("", m.it().curType());
  const boost::shared_ptr<QRLDestroyedBackupsData> back = readDerived<QRLDestroyedBackupsData>(m);
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(std::vector<std::string>{"b1"}, back->ids);

  boost::shared_ptr<QRLNewBackupData> n = boost::make_shared<QRLNewBackupData>();
  n->backup.id = "b2";
  Msg nm;
  writeDerived(nm, n);
  const boost::shared_ptr<QRLNewBackupData> nb = readDerived<QRLNewBackupData>(nm);
  ASSERT_NE(nullptr, nb);
  EXPECT_EQ("b2", nb->backup.id);
}

}  // namespace
