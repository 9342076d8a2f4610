#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLEnvFactory.h>

#include <map>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace QRL {

namespace {

const char kModule[] = "QRLFunctionalityCore";

// Broken preconditions: stable report codes, and the function texts
// callers match.
constexpr int kRegisterEnvLine = 2201;       // stable report code
constexpr int kRegisterUpdaterLine = 2202;   // stable report code
constexpr int kCreateEnvLine = 2203;         // stable report code
constexpr int kCreateVEnvConfigLine = 2204;  // stable report code
const char kRegisterEnvFunction[] = "QRL::QRLEnvFactory::registerEnv";
const char kRegisterUpdaterFunction[] = "QRL::QRLEnvFactory::registerEnvUpdater";
const char kCreateEnvFunction[] = "QRL::QRLEnvFactory::createEnv";
const char kCreateVEnvConfigFunction[] = "QRL::QRLEnvFactory::createVEnvConfig";

void report(int line, const char* function) {
  QRL::abort(kModule, __FILE__, line, function, function);
}

// The entry of a type, copied under the shared lock.
template <class Map>
typename Map::mapped_type find(std::shared_mutex& lock, const Map& map,
                               const QRLEnvFactory::EnvType& envType) {
  const std::shared_lock<std::shared_mutex> guard(lock);
  const typename Map::const_iterator found = map.find(envType);
  return found != map.end() ? found->second : typename Map::mapped_type();
}

// Sets or removes the entry of a type. The entry it replaces is handed
// back, to be released after the lock: its destructor is a module's code,
// which may use the factory.
template <class Map>
typename Map::mapped_type replace(std::shared_mutex& lock, Map& map,
                                  const QRLEnvFactory::EnvType& envType,
                                  const typename Map::mapped_type& value) {
  typename Map::mapped_type old;
  const std::unique_lock<std::shared_mutex> guard(lock);
  const typename Map::iterator found = map.find(envType);
  if (found != map.end()) {
    old.swap(found->second);
    if (value) {
      found->second = value;
    } else {
      map.erase(found);
    }
  } else if (value) {
    map.emplace(envType, value);
  }
  return old;
}

}  // namespace

QRLEnvChildFactory::~QRLEnvChildFactory() = default;

QRLEnvUpdater::~QRLEnvUpdater() = default;

QRLEnvFactory::QRLEnvFactory() : m_lock(), m_factories(), m_updaters() {}

QRLEnvFactory::~QRLEnvFactory() = default;

QRLEnvFactory& QRLEnvFactory::getInstance() {
  static QRLEnvFactory instance;
  return instance;
}

void QRLEnvFactory::registerEnv(const EnvType& envType,
                                const boost::shared_ptr<QRLEnvChildFactory>& factory) {
  if (!factory) {
    report(kRegisterEnvLine, kRegisterEnvFunction);
    return;
  }
  replace(m_lock, m_factories, envType, factory);
}

void QRLEnvFactory::unregisterEnv(const EnvType& envType) {
  replace(m_lock, m_factories, envType, boost::shared_ptr<QRLEnvChildFactory>());
}

void QRLEnvFactory::registerEnvUpdater(const EnvType& envType,
                                       const boost::shared_ptr<QRLEnvUpdater>& updater) {
  if (!updater) {
    report(kRegisterUpdaterLine, kRegisterUpdaterFunction);
    return;
  }
  replace(m_lock, m_updaters, envType, updater);
}

void QRLEnvFactory::unregisterEnvUpdater(const EnvType& envType) {
  replace(m_lock, m_updaters, envType, boost::shared_ptr<QRLEnvUpdater>());
}

void QRLEnvFactory::clear() {
  // Released after the lock, child factories first.
  std::map<EnvType, boost::shared_ptr<QRLEnvChildFactory> > factories;
  std::map<EnvType, boost::shared_ptr<QRLEnvUpdater> > updaters;
  {
    const std::unique_lock<std::shared_mutex> guard(m_lock);
    factories.swap(m_factories);
    updaters.swap(m_updaters);
  }
  factories.clear();
  updaters.clear();
}

boost::shared_ptr<QRLEnvChildFactory> QRLEnvFactory::findFactory(const EnvType& envType) const {
  return find(m_lock, m_factories, envType);
}

boost::shared_ptr<QRLEnv> QRLEnvFactory::createEnv(const EnvType& envType) const {
  const boost::shared_ptr<QRLEnvChildFactory> factory = findFactory(envType);
  if (!factory) return boost::shared_ptr<QRLEnv>();
  return factory->createEnv();
}

boost::shared_ptr<QRLEnvUpdater> QRLEnvFactory::getEnvUpdater(const EnvType& envType) const {
  return find(m_lock, m_updaters, envType);
}

boost::shared_ptr<QRLEnv> QRLEnvFactory::createEnv(
    const boost::shared_ptr<QRLEnvCoreBasic>& record) const {
  if (!record) {
    report(kCreateEnvLine, kCreateEnvFunction);
    return boost::shared_ptr<QRLEnv>();
  }
  const boost::shared_ptr<QRLEnvChildFactory> factory = findFactory(record->type);
  boost::shared_ptr<QRLEnv> env;
  if (factory) env = factory->createEnv(record);
  // A module that makes nothing gets the plain class, as an unregistered
  // type does: callers rely on an environment for every record.
  if (!env) env.reset(new QRLEnv(record));
  return env;
}

boost::shared_ptr<QRLVEnvConfig> QRLEnvFactory::createVEnvConfig(
    const boost::shared_ptr<QRLEnvCoreBasic>& record) const {
  if (!record) {
    report(kCreateVEnvConfigLine, kCreateVEnvConfigFunction);
    return boost::shared_ptr<QRLVEnvConfig>();
  }
  const boost::shared_ptr<QRLEnvChildFactory> factory = findFactory(record->type);
  boost::shared_ptr<QRLVEnvConfig> view;
  if (factory) view = factory->createVEnvConfig(record);
  if (!view) view.reset(new QRLVEnvConfig(record));
  return view;
}

}  // namespace QRL
