// A module loaded at run time by the unload test: it pulls the library in
// and answers on the calling thread's token, on the library's registries
// and on the process's environment cache.

#include <QRLFunctionalityCore/QRLConfig.h>
#include <QRLFunctionalityCore/QRLDirControl.h>
#include <QRLFunctionalityCore/QRLDirRealm.h>
#include <QRLFunctionalityCore/QRLEnvCache.h>
#include <QRLFunctionalityCore/QRLEnvConfig.h>
#include <QRLFunctionalityCore/QRLEvent.h>
#include <QRLFunctionalityCore/QRLNetDevice.h>
#include <QRLFunctionalityCore/QRLResource.h>
#include <QRLFunctionalityCore/QRLResourceAlert.h>
#include <QRLFunctionalityCore/QRLScheduleTask.h>
#include <QRLFunctionalityCore/QRLToken.h>
#include <QRLMessage/QRLDerivedParsers.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../QRLRegistryTable.h"

#define QRL_PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

bool sameToken(const QRL::QRLToken& a, const QRL::QRLToken& b) {
  return a.user == b.user && a.groups == b.groups && a.restrictedGroups == b.restrictedGroups &&
         a.strings == b.strings && a.authName == b.authName;
}

QRL::QRLToken replacement() {
  QRL::QRLToken t;
  t.user = QRL::QRLSID("S-1-5-21-7-8-9-1001");
  for (int i = 0; i < 8; ++i) {
    t.groups.insert(QRL::QRLSID("S-1-5-21-7-8-9-" + std::to_string(2000 + i)));
    t.strings.insert("a string long enough to live on the heap, number " + std::to_string(i));
  }
  return t;
}

// Writes a list of directory controls of all three kinds and a directory
// realm as its base, and reads them back through the registries; empty
// when each comes back as the type it was written as.
std::vector<std::string> polymorphicRoundTrip() {
  std::vector<std::string> problems;
  QRL::QRLMessage* const msg = QRL::QRLMsgFactory::createNew();
  QRL::QRLMessageIterator* const it = msg->newIterator();

  QRL::QRLDirControlList controls;
  controls.push_back(boost::shared_ptr<QRL::QRLDirControl>(new QRL::QRLDirControl("1.2.3")));
  controls.push_back(boost::shared_ptr<QRL::QRLDirControl>(new QRL::QRLDirVlvControl()));
  QRL::QRLDirSortControl* const sort = new QRL::QRLDirSortControl();
  sort->sortKey = "cn";
  controls.push_back(boost::shared_ptr<QRL::QRLDirControl>(sort));
  typedef QRL::QRLWriterDerivedList<int, QRL::QRLDirControl> ListWriter;
  typedef QRL::QRLReaderDerivedList<int, QRL::QRLDirControl> ListReader;
  QRL::QRLDirControlList readControls;
  if (it->putObject(controls, ListWriter(41), 40) != 0 ||
      it->getObject(readControls, ListReader(41, true, false), 40) != 0) {
    problems.push_back("the control list does not round-trip");
  } else {
    const bool three = readControls.size() == 3;
    const QRL::QRLDirControl* const plain = three ? readControls[0].get() : nullptr;
    const QRL::QRLDirSortControl* const sorted =
        three ? dynamic_cast<QRL::QRLDirSortControl*>(readControls[2].get()) : nullptr;
    if (plain == nullptr || typeid(*plain) != typeid(QRL::QRLDirControl) ||
        dynamic_cast<QRL::QRLDirVlvControl*>(readControls[1].get()) == nullptr ||
        sorted == nullptr || sorted->sortKey != "cn") {
      problems.push_back("the control list comes back as other kinds");
    }
  }

  QRL::QRLDirRealm* const realm = new QRL::QRLDirRealm();
  realm->name = "directory";
  realm->host = "ldap.example";
  realm->port = 389;
  realm->baseDN = "o=base";
  realm->entryDN = "cn=admin,o=base";
  const boost::shared_ptr<QRL::QRLRealm> written(realm);
  boost::shared_ptr<QRL::QRLRealm> read;
  if (it->putObject(written, QRL::QRLWriterDerived<QRL::QRLRealm>(), 42) != 0 ||
      it->getObject(read, QRL::QRLReaderDerived<QRL::QRLRealm>(false), 42) != 0) {
    problems.push_back("the directory realm does not round-trip");
  } else {
    const QRL::QRLDirRealm* const back = dynamic_cast<const QRL::QRLDirRealm*>(read.get());
    if (back == nullptr || back->host != "ldap.example" || back->port != 389) {
      problems.push_back("the directory realm comes back as another kind");
    }
  }

  // One polymorphic record of each of the host, scheduling and resource
  // areas, each through the registry of its base.
  QRL::QRLNetVLAN* const vlan = new QRL::QRLNetVLAN();
  vlan->id = "eth0.7";
  vlan->text2051 = "7";
  const boost::shared_ptr<QRL::QRLNetDevice> device(vlan);
  boost::shared_ptr<QRL::QRLNetDevice> readDevice;
  if (it->putObject(device, QRL::QRLWriterDerived<QRL::QRLNetDevice>(), 43) != 0 ||
      it->getObject(readDevice, QRL::QRLReaderDerived<QRL::QRLNetDevice>(false), 43) != 0) {
    problems.push_back("the network device does not round-trip");
  } else {
    const QRL::QRLNetVLAN* const back = dynamic_cast<const QRL::QRLNetVLAN*>(readDevice.get());
    if (back == nullptr || back->id != "eth0.7" || back->text2051 != "7") {
      problems.push_back("the network device comes back as another kind");
    }
  }

  QRL::QRLSchedulerWeeklyTrigger* const weekly = new QRL::QRLSchedulerWeeklyTrigger(1000);
  weekly->everyNWeeks = 2;
  weekly->weekdays = {1, 3};
  const boost::shared_ptr<QRL::QRLSchedulerTrigger> trigger(weekly);
  boost::shared_ptr<QRL::QRLSchedulerTrigger> readTrigger;
  if (it->putObject(trigger, QRL::QRLWriterDerived<QRL::QRLSchedulerTrigger>(), 44) != 0 ||
      it->getObject(readTrigger, QRL::QRLReaderDerived<QRL::QRLSchedulerTrigger>(false), 44) != 0) {
    problems.push_back("the scheduler trigger does not round-trip");
  } else {
    const QRL::QRLSchedulerWeeklyTrigger* const back =
        dynamic_cast<const QRL::QRLSchedulerWeeklyTrigger*>(readTrigger.get());
    if (back == nullptr || back->everyNWeeks != 2 || back->weekdays != weekly->weekdays) {
      problems.push_back("the scheduler trigger comes back as another kind");
    }
  }

  typedef QRL::QRLRangedPool<unsigned int, 0, QRL::QRLIPReader, QRL::QRLIPWriter, 281, 250> IPPool;
  IPPool* const ranged = new IPPool();
  ranged->values.insert(QRL::range<unsigned int>(0x0A000001u, 0x0A000010u));
  const boost::shared_ptr<QRL::QRLResourcePool> pool(ranged);
  boost::shared_ptr<QRL::QRLResourcePool> readPool;
  if (it->putObject(pool, QRL::QRLWriterDerived<QRL::QRLResourcePool>(), 45) != 0 ||
      it->getObject(readPool, QRL::QRLReaderDerived<QRL::QRLResourcePool>(false), 45) != 0) {
    problems.push_back("the ranged pool does not round-trip");
  } else {
    const IPPool* const back = dynamic_cast<const IPPool*>(readPool.get());
    if (back == nullptr || back->kind != 1 || back->values.size() != 1 ||
        back->values.begin()->first != 0x0A000001u || back->values.begin()->last != 0x0A000010u) {
      problems.push_back("the ranged pool comes back as another kind");
    }
  }

  delete it;
  msg->destroy();
  return problems;
}

// Builds the nodes of path below the root of msg, the last one holding text.
void putText(QRL::QRLMessage* msg, const std::vector<int>& path, const std::string& text) {
  QRL::QRLMessageIterator* const it = msg->newIterator();
  for (int id : path) {
    if (it->seek(id) != 0) it->newChild(id);
  }
  it->putValue(text, 0);
  delete it;
}

// One polymorphic record of each of the configuration, environment and
// event areas, each through the registry of its base: a configuration, a
// virtual environment configuration read as an environment configuration,
// and an event whose payload is a resource alert.
std::vector<std::string> configurationAndEventRoundTrip() {
  std::vector<std::string> problems;
  QRL::QRLMessage* const msg = QRL::QRLMsgFactory::createNew();
  QRL::QRLMessageIterator* const it = msg->newIterator();

  const QRL::QRLEID own(QRL::QRLGUID(0x1234, 0x5678));
  QRL::QRLMessage* const confMsg = QRL::QRLMsgFactory::createNew();
  putText(confMsg, {1307, 1044, 1021, 1010}, own.toString());
  const boost::shared_ptr<QRL::QRLConfiguration> conf(new QRL::QRLConfiguration(confMsg));
  confMsg->destroy();
  // A configuration is read from the whole message it is in, so it goes
  // to the root of a message of its own.
  QRL::QRLMessage* const confOut = QRL::QRLMsgFactory::createNew();
  QRL::QRLMessageIterator* const confIt = confOut->newIterator();
  boost::shared_ptr<QRL::QRLConfiguration> readConf;
  QRL::QRLEID readOwn;
  if (QRL::QRLWriterDerived<QRL::QRLConfiguration>()(*confIt, conf) != 0 ||
      QRL::QRLReaderDerived<QRL::QRLConfiguration>(true)(*confIt, readConf) != 0) {
    problems.push_back("the configuration does not round-trip");
  } else if (!readConf || readConf->getEID(readOwn) != 0 || !(readOwn == own)) {
    problems.push_back("the configuration comes back without its own id");
  }
  delete confIt;
  confOut->destroy();

  const boost::shared_ptr<QRL::QRLEnvConfig> envConfig(new QRL::QRLVEnvConfig());
  envConfig->setName(QRL::QRLOptionalProperty<std::string>("web"));
  boost::shared_ptr<QRL::QRLEnvConfig> readEnvConfig;
  if (it->putObject(envConfig, QRL::QRLWriterDerived<QRL::QRLEnvConfig>(), 47) != 0 ||
      it->getObject(readEnvConfig, QRL::QRLReaderDerived<QRL::QRLEnvConfig>(false), 47) != 0) {
    problems.push_back("the environment configuration does not round-trip");
  } else {
    QRL::QRLOptionalProperty<std::string> name;
    if (dynamic_cast<const QRL::QRLVEnvConfig*>(readEnvConfig.get()) == nullptr ||
        readEnvConfig->getName(name) != 0 || !name.isSet() || name.get() != "web") {
      problems.push_back("the environment configuration comes back as another kind");
    }
  }

  QRL::QRLResourceAlertData* const alert = new QRL::QRLResourceAlertData();
  alert->className = "cpu";
  alert->resourceId = "cpu0";
  QRL::QRLEvent event("probe");
  event.data.reset(alert);
  const boost::shared_ptr<QRL::QRLEvent> written(new QRL::QRLEvent(event));
  boost::shared_ptr<QRL::QRLEvent> readEvent;
  if (it->putObject(written, QRL::QRLWriterDerived<QRL::QRLEvent>(), 48) != 0 ||
      it->getObject(readEvent, QRL::QRLReaderDerived<QRL::QRLEvent>(false), 48) != 0) {
    problems.push_back("the event does not round-trip");
  } else {
    const QRL::QRLResourceAlertData* const back =
        readEvent ? dynamic_cast<const QRL::QRLResourceAlertData*>(readEvent->data.get()) : nullptr;
    if (back == nullptr || back->className != "cpu" || back->resourceId != "cpu0") {
      problems.push_back("the event's payload comes back as another kind");
    }
  }

  delete it;
  msg->destroy();
  return problems;
}

}  // namespace

// 0 when the library's registries hold exactly the rows of the registry
// table and polymorphic records read back as their own types; otherwise
// the problems go to stderr.
QRL_PROBE_EXPORT int qrlProbeRecords() {
  std::vector<std::string> problems = qrltest::libraryRegistryProblems();
  for (const std::string& problem : polymorphicRoundTrip()) {
    problems.push_back(problem);
  }
  for (const std::string& problem : configurationAndEventRoundTrip()) {
    problems.push_back(problem);
  }
  if (QRL::envCache()) {
    problems.push_back("the environment cache is open before first use");
  }
  for (const std::string& problem : problems) {
    std::fprintf(stderr, "%s\n", problem.c_str());
  }
  return problems.empty() ? 0 : 1;
}

// 0 when the calling thread's token is the agent token.
QRL_PROBE_EXPORT int qrlTokenProbeIsAgent() {
  return sameToken(QRL::QRLToken::getCurrent(), QRL::QRLToken::getAgentToken()) ? 0 : 1;
}

// Replaces the calling thread's token by a larger one; 0 when it shows.
QRL_PROBE_EXPORT int qrlTokenProbeReplace() {
  const QRL::QRLToken wanted = replacement();
  QRL::QRLToken::setCurrent(wanted);
  return sameToken(QRL::QRLToken::getCurrent(), wanted) ? 0 : 1;
}

// Points the process's cache at path (kept as it is) and, when use is not
// 0, stores an environment there and reads it back; a use of 2 also
// closes the cache again, otherwise the unload has to. 0 on success.
QRL_PROBE_EXPORT int qrlProbeCache(const char* path, int use) {
  if (QRL::initEnvCache(path, false) != 0) return 1;
  if (use == 0) return 0;
  const boost::intrusive_ptr<QRL::QRLEnvCache> cache = QRL::envCache();
  if (!cache) return 2;
  const boost::shared_ptr<QRL::QRLEnvConfig> config(new QRL::QRLEnvConfig());
  config->setName(QRL::QRLOptionalProperty<std::string>("cached"));
  const QRL::QRLEID eid(QRL::QRLGUID(0x42, static_cast<std::int64_t>(use)));
  const int inserted = cache->insert(QRL::QRLEnv(eid, config));
  if (inserted != 0 && inserted != -5) return 3;
  const boost::shared_ptr<QRL::QRLEnv> copy = cache->getEnvCopy(eid);
  QRL::QRLOptionalProperty<std::string> name;
  if (!copy || copy->getConfig().getName(name) != 0 || name.get() != "cached") return 4;
  if (use == 2) QRL::finiEnvCache();
  return 0;
}
