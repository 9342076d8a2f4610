// The service interfaces of the environment, event and monitoring areas, as
// one table: each is abstract, polymorphic under QRLFunctional and holds no
// data; a test implementation overrides every operation, marked override,
// and is concrete, so an interface with an operation more would leave it
// abstract and one with an operation less would not compile. Each
// operation answers with its place and the row reads its place in the
// virtual table, so both the calls and the declarations show the order.

#include <QRLFunctionalityCore/QRLAlertMBase.h>
#include <QRLFunctionalityCore/QRLEnv.h>
#include <QRLFunctionalityCore/QRLEnvSample.h>
#include <QRLFunctionalityCore/QRLEnvStatus.h>
#include <QRLFunctionalityCore/QRLEventLogBase.h>
#include <QRLFunctionalityCore/QRLMailer.h>
#include <QRLFunctionalityCore/QRLOpLogBase.h>
#include <QRLFunctionalityCore/QRLPerfMonBase.h>
#include <QRLFunctionalityCore/QRLProcessMonitorBase.h>
#include <QRLFunctionalityCore/QRLResLogBase.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "QRLInterfaceTestSupport.h"

namespace {

using namespace QRL;
using qrltest::any;
using qrltest::Calls;
using qrltest::InterfaceRow;
using qrltest::row;

class Environments : public QRLEnvMBase, public Calls {
 public:
  using Calls::Calls;
  int getEnvList(const QRLEID&, const QRLEnvMListOptions&, QRLEIDList&) override { return hit(1); }
  int getEnv(const QRLEID&, boost::shared_ptr<QRLEnv>&) override { return hit(2); }
  int createEnv(const QRLEID&, const QRLEnv&, QRLEID&) override { return hit(3); }
  int updateEnv(const QRLEnv&) override { return hit(4); }
  int removeEnv(const QRLEID&) override { return hit(5); }
  int startEnv(const QRLEID&) override { return hit(6); }
  int stopEnv(const QRLEID&) override { return hit(7); }
  int restartEnv(const QRLEID&) override { return hit(8); }
  int suspendEnv(const QRLEID&) override { return hit(9); }
  int resumeEnv(const QRLEID&) override { return hit(10); }
  int getEnvConfig(const QRLEID&, int, QRLEnvConfig&) override { return hit(11); }
  int setEnvConfig(const QRLEID&, const QRLEnvConfig&) override { return hit(12); }
  int getVEnvConfig(const QRLEID&, QRLVEnvConfig&) override { return hit(13); }
  int setVEnvConfig(const QRLEID&, const QRLVEnvConfig&) override { return hit(14); }
  int getEnvStatus(const QRLEID&, QRLEnvStatus&) override { return hit(15); }
  int getEnvStatistics(const QRLEID&, std::map<QRLEnvStatus, std::uint32_t>&) override {
    return hit(16);
  }
  int refreshEnvCache(const QRLEID&) override { return hit(17); }
  int mountEnv(const QRLEID&) override { return hit(18); }
  int umountEnv(const QRLEID&) override { return hit(19); }
  int repairEnv(const QRLEID&) override { return hit(20); }
  int getVtInfo(const QRLEID&, boost::shared_ptr<QRLVtInfo>&) override { return hit(21); }
  int getNativeConfig(const QRLEID&, boost::shared_ptr<QRLNativeConfig>&) override {
    return hit(22);
  }
};

class PerfMon : public QRLPerfMonBase, public Calls {
 public:
  using Calls::Calls;
  int getClassList(const QRLEID&, QRLPerfClassList&) override { return hit(1); }
  int getMonitorData(const QRLEID&, const QRLPerfClassList&, const QRLTimeInterval&,
                     QRLMonitorData&) override {
    return hit(2);
  }
  int getValueTables(const QRLEIDList&, QRLPerfMonActualValueTable&,
                     QRLPerfMonHistoricalValueTable&) override {
    return hit(3);
  }
};

class Alerts : public QRLAlertMBase, public Calls {
 public:
  using Calls::Calls;
  int getAlerts(const QRLEID&, std::vector<boost::shared_ptr<QRLAlertData> >&) override {
    return hit(1);
  }
  int subscribe(const QRLEIDList&, const std::string&) override { return hit(2); }
  int acknowledge(const QRLAlertData&) override { return hit(3); }
};

class EventLog : public QRLEventLogBase, public Calls {
 public:
  using Calls::Calls;
  int getEvents(const QRLLogParameters&, std::vector<QRLEvent>&) override { return hit(1); }
};

class OpLog : public QRLOpLogBase, public Calls {
 public:
  using Calls::Calls;
  int logProgress(const QRLRequestProgressData&) override { return hit(1); }
  int getProgress(const std::string&, QRLRequestProgressData&) override { return hit(2); }
};

class Mailer : public QRLMailerBase, public Calls {
 public:
  using Calls::Calls;
  int getTemplates(std::vector<QRLMailTemplate>&) override { return hit(1); }
  int getTemplate(const std::string&, QRLMailTemplate&) override { return hit(2); }
  int setTemplate(const QRLMailTemplate&) override { return hit(3); }
  int removeTemplate(const std::string&) override { return hit(4); }
  int getAccounts(std::vector<QRLMailerAccount>&) override { return hit(5); }
  int setAccount(const QRLMailerAccount&) override { return hit(6); }
  int removeAccount(const std::string&) override { return hit(7); }
  int getConfig(QRLMailerConfig&) override { return hit(8); }
  int setConfig(const QRLMailerConfig&) override { return hit(9); }
};

class ProcessMonitor : public QRLProcessMonitorBase, public Calls {
 public:
  using Calls::Calls;
  int getTop(const QRLTopInfo&, QRLTopData&) override { return hit(1); }
  int getTops(const std::vector<QRLTopInfo>&, std::vector<QRLTopData>&) override { return hit(2); }
};

class ResLog : public QRLResLogBase, public Calls {
 public:
  using Calls::Calls;
  int getLogClasses(const QRLEID&, std::vector<QRLLogClass>&) override { return hit(1); }
  int getLogInfo(const QRLLogParameters&, std::vector<QRLLogInfo>&) override { return hit(2); }
  int getLogData(const QRLLogParameters&, std::vector<QRLMonitorData>&) override { return hit(3); }
  int removeLogData(const QRLLogParameters&) override { return hit(4); }
};

class Samples : public QRLSampleMBase, public Calls {
 public:
  using Calls::Calls;
  int getSamples(std::vector<QRLEnvSample>&) override { return hit(1); }
  int getSample(const QRLGUID&, QRLEnvSample&) override { return hit(2); }
  int addSample(QRLEnvSample&) override { return hit(3); }
  int removeSample(const QRLGUID&) override { return hit(4); }
  int getSampleFiles(const QRLGUID&, QRLFileListType&) override { return hit(5); }
  int getSampleConfs(std::vector<QRLSampleConf>&) override { return hit(6); }
  int getSampleConf(const QRLGUID&, QRLSampleConf&) override { return hit(7); }
  int setSampleConf(QRLSampleConf&) override { return hit(8); }
  int removeSampleConf(const QRLGUID&) override { return hit(9); }
};

// One operation of interface I: its place in the virtual table, and a call
// by name through the interface.
#define OPERATION(name, ...)                                                   \
  {                                                                            \
    qrltest::operationSlot(&I::name), [](I& s) { return s.name(__VA_ARGS__); } \
  }

std::vector<InterfaceRow> interfaceTable() {
  std::vector<InterfaceRow> rows;
  {
    typedef QRLEnvMBase I;
    rows.push_back(row<I, Environments>("QRLEnvMBase", 22,
                                        {
                                            OPERATION(getEnvList, any, any, any),
                                            OPERATION(getEnv, any, any),
                                            OPERATION(createEnv, any, any, any),
                                            OPERATION(updateEnv, any),
                                            OPERATION(removeEnv, any),
                                            OPERATION(startEnv, any),
                                            OPERATION(stopEnv, any),
                                            OPERATION(restartEnv, any),
                                            OPERATION(suspendEnv, any),
                                            OPERATION(resumeEnv, any),
                                            OPERATION(getEnvConfig, any, any, any),
                                            OPERATION(setEnvConfig, any, any),
                                            OPERATION(getVEnvConfig, any, any),
                                            OPERATION(setVEnvConfig, any, any),
                                            OPERATION(getEnvStatus, any, any),
                                            OPERATION(getEnvStatistics, any, any),
                                            OPERATION(refreshEnvCache, any),
                                            OPERATION(mountEnv, any),
                                            OPERATION(umountEnv, any),
                                            OPERATION(repairEnv, any),
                                            OPERATION(getVtInfo, any, any),
                                            OPERATION(getNativeConfig, any, any),
                                        }));
  }
  {
    typedef QRLPerfMonBase I;
    rows.push_back(row<I, PerfMon>("QRLPerfMonBase", 3,
                                   {
                                       OPERATION(getClassList, any, any),
                                       OPERATION(getMonitorData, any, any, any, any),
                                       OPERATION(getValueTables, any, any, any),
                                   }));
  }
  {
    typedef QRLAlertMBase I;
    rows.push_back(row<I, Alerts>("QRLAlertMBase", 3,
                                  {
                                      OPERATION(getAlerts, any, any),
                                      OPERATION(subscribe, any, any),
                                      OPERATION(acknowledge, any),
                                  }));
  }
  {
    typedef QRLEventLogBase I;
    rows.push_back(row<I, EventLog>("QRLEventLogBase", 1,
                                    {
                                        OPERATION(getEvents, any, any),
                                    }));
  }
  {
    typedef QRLOpLogBase I;
    rows.push_back(row<I, OpLog>("QRLOpLogBase", 2,
                                 {
                                     OPERATION(logProgress, any),
                                     OPERATION(getProgress, any, any),
                                 }));
  }
  {
    typedef QRLMailerBase I;
    rows.push_back(row<I, Mailer>("QRLMailerBase", 9,
                                  {
                                      OPERATION(getTemplates, any),
                                      OPERATION(getTemplate, any, any),
                                      OPERATION(setTemplate, any),
                                      OPERATION(removeTemplate, any),
                                      OPERATION(getAccounts, any),
                                      OPERATION(setAccount, any),
                                      OPERATION(removeAccount, any),
                                      OPERATION(getConfig, any),
                                      OPERATION(setConfig, any),
                                  }));
  }
  {
    typedef QRLProcessMonitorBase I;
    rows.push_back(row<I, ProcessMonitor>("QRLProcessMonitorBase", 2,
                                          {
                                              OPERATION(getTop, any, any),
                                              OPERATION(getTops, any, any),
                                          }));
  }
  {
    typedef QRLResLogBase I;
    rows.push_back(row<I, ResLog>("QRLResLogBase", 4,
                                  {
                                      OPERATION(getLogClasses, any, any),
                                      OPERATION(getLogInfo, any, any),
                                      OPERATION(getLogData, any, any),
                                      OPERATION(removeLogData, any),
                                  }));
  }
  {
    typedef QRLSampleMBase I;
    rows.push_back(row<I, Samples>("QRLSampleMBase", 9,
                                   {
                                       OPERATION(getSamples, any),
                                       OPERATION(getSample, any, any),
                                       OPERATION(addSample, any),
                                       OPERATION(removeSample, any),
                                       OPERATION(getSampleFiles, any, any),
                                       OPERATION(getSampleConfs, any),
                                       OPERATION(getSampleConf, any, any),
                                       OPERATION(setSampleConf, any),
                                       OPERATION(removeSampleConf, any),
                                   }));
  }
  return rows;
}

#undef OPERATION

TEST(MonitoringInterfaces, EachIsAnAbstractInterfaceWithoutData) {
  const std::vector<InterfaceRow> rows = interfaceTable();
  EXPECT_EQ(rows.size(), 9u);
  for (const InterfaceRow& r : rows) qrltest::expectInterfaceShape(r);
}

TEST(MonitoringInterfaces, EachHasItsStatedOperationsInDeclaredOrder) {
  for (const InterfaceRow& r : interfaceTable()) qrltest::expectOperationsInOrder(r);
}

TEST(MonitoringInterfaces, AssignmentThroughAnInterfaceChangesNeitherObject) {
  for (const InterfaceRow& r : interfaceTable()) qrltest::expectAssignmentKeepsBoth(r);
}

}  // namespace
