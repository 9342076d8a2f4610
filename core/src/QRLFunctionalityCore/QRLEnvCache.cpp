// The process's environment cache, its updater hooks, its lists, and the
// order of environment ids that reads it.

#include <QRLCommon/QRLLog.h>
#include <QRLCommon/QRLStrings.h>
#include <QRLFunctionalityCore/QRLEnvCache.h>
#include <QRLFunctionalityCore/QRLEnvFactory.h>
#include <QRLFunctionalityCore/internal/QRLEnvAccess.h>

#include <cstdint>
#include <mutex>

namespace QRL {

namespace {

constexpr const char* kModule = "QRLFunctionalityCore";
constexpr const char* kSource = "QRLFunctionalityCore/QRLEnvCache";

constexpr int kUnavailableLine = 229;    // stable report code
constexpr int kInsertLine = 253;         // stable report code
constexpr int kUpdateLine = 274;         // stable report code
constexpr int kRemoveLine = 290;         // stable report code
constexpr int kSlaveListLine = 319;      // stable report code
constexpr int kEnvListOfLine = 336;      // stable report code
constexpr int kNoListLine = 343;         // stable report code
constexpr int kNoSnapshotLine = 360;     // stable report code
constexpr int kInsertUpdaterLine = 391;  // stable report code
constexpr int kUpdateUpdaterLine = 414;  // stable report code

constexpr std::uint64_t kMaxRecordBytes = 0x1000000;
constexpr std::uint64_t kMaxOpenLists = 16;
constexpr std::uint64_t kMaxFileBytes = 0x40000000;

// The comparator reads these from any thread.
std::mutex g_mutex;
boost::intrusive_ptr<QRLEnvCache> g_cache;
std::string g_path;

// What the cache copies: the environment's record image.
struct Image {
  const QRLEnv& env;
  int getBuffer(const void** buffer, std::uint64_t* length, const void* hint) const {
    return QRLEnvAccess::getBuffer(env, buffer, length, hint);
  }
};

// This object was opened when it was made, so a missing mapping means a
// retired file or damage dropped it: the caller must open the cache anew.
int changeResult(int r) { return r == -7 ? -9 : r; }

bool isDamage(int r) { return r == -8 || r == -11 || r == -12 || r == -13 || r == -14; }

void logChange(int line, const char* function, const char* text, const QRLEID& eid, int r) {
  const std::string id = eid.toString();
  Log2(kModule, kSource, line, function, function).put(r != 0 ? 2 : 4, text, id.c_str(), r);
}

boost::shared_ptr<QRLEnv> viewOver(const QRLEnvCoreBasic* record) {
  if (record == nullptr) return boost::shared_ptr<QRLEnv>();
  const boost::shared_ptr<QRLEnvCoreBasic> view(const_cast<QRLEnvCoreBasic*>(record),
                                                QRLCachedItem::deleter_fake());
  return QRLEnvAccess::createEnv(QRLEnvFactory::getInstance(), view);
}

}  // namespace

// ------------------------------------------------------------------ hook

int QRLEnvCache::PreProcess::insert(const QRLEnv& env) {
  const boost::shared_ptr<QRLEnvUpdater> u =
      QRLEnvFactory::getInstance().getEnvUpdater(env.getType());
  if (!u) {
    Log2(kModule, kSource, kInsertUpdaterLine, "QRL::QRLEnvCache::PreProcess::insert",
         "QRL::QRLEnvCache::PreProcess::insert")
        .put(4, "EnvUpdater is not found for '%s'.", env.getType().c_str());
    return 0;
  }
  if (u->isSkipped(env) != 0) return 0;
  return u->insert(env);
}

int QRLEnvCache::PreProcess::update(const QRLEnv& env) {
  const boost::shared_ptr<QRLEnvUpdater> u =
      QRLEnvFactory::getInstance().getEnvUpdater(env.getType());
  if (!u) {
    Log2(kModule, kSource, kUpdateUpdaterLine, "QRL::QRLEnvCache::PreProcess::update",
         "QRL::QRLEnvCache::PreProcess::update")
        .put(4, "EnvUpdater is not found for '%s'.", env.getType().c_str());
    return 0;
  }
  if (u->isSkipped(env) != 0) return 0;
  return u->update(env);
}

int QRLEnvCache::PreProcess::remove(const QRLEnv& env) {
  const boost::shared_ptr<QRLEnvUpdater> u =
      QRLEnvFactory::getInstance().getEnvUpdater(env.getType());
  return u ? u->remove(env.getEID()) : 0;
}

QRLEnvCache::PreProcess::~PreProcess() = default;

// ------------------------------------------------------------------ lists

QRLEnvCache::EnvValuesList::EnvValuesList(const boost::intrusive_ptr<Base>& cache)
    : Base::ValuesList(cache) {}

QRLEnvCache::EnvValuesList::~EnvValuesList() = default;

boost::shared_ptr<const QRLEnv> QRLEnvCache::EnvValuesList::getEnv(const QRLEID& eid) const {
  if (!holdsSnapshot()) {
    Log2(kModule, kSource, kNoSnapshotLine, "QRL::QRLEnvCache::EnvValuesList::getEnv",
         "QRL::QRLEnvCache::EnvValuesList::getEnv")
        .put("Environment cache: failed to acquire snapshot. Running out of memory.");
    return boost::shared_ptr<const QRLEnv>();
  }
  return viewOver(find(eid));
}

boost::shared_ptr<const QRLEnv> QRLEnvCache::EnvValuesList::const_iterator::operator*() const {
  if (m_position == nullptr || m_list == nullptr) return boost::shared_ptr<const QRLEnv>();
  const QRLEnvCoreBasic* record = m_list->getRecord(m_position);
  if (record == nullptr) {
    m_current.reset();  // never a view over bytes that failed the checks
    return m_current;
  }
  if (!m_current || m_current->getEID() != record->eid) m_current = viewOver(record);
  return m_current;
}

// ------------------------------------------------------------------ cache

QRLEnvCache::QRLEnvCache(const std::string& path)
    : Base(path, kMaxRecordBytes, kMaxOpenLists, kMaxFileBytes), m_preProcess(new PreProcess()) {}

QRLEnvCache::~QRLEnvCache() { m_preProcess.reset(); }

boost::intrusive_ptr<QRLEnvCache> QRLEnvCache::createInstance(
    const std::string& path, const boost::shared_ptr<PreProcess>& hook) {
  boost::intrusive_ptr<QRLEnvCache> cache(new (std::nothrow) QRLEnvCache(path));
  if (!cache) return cache;
  int r = cache->initialize(true, true);
  if (r != 0) {
    Log2(kModule, kSource, kUnavailableLine, "QRL::QRLEnvCache::createInstance",
         "QRL::QRLEnvCache::createInstance")
        .put("Environment cache unavailable for process %s, code is %d.", getproctitle(), r);
    if (isDamage(r)) {
      // Removes only the file found damaged (one another process already
      // replaced stays) and sets up a new one.
      Base::createInstance(path, false, true, kMaxRecordBytes, kMaxOpenLists, kMaxFileBytes);
    }
    r = cache->initialize(true, false);
    if (r != 0) return boost::intrusive_ptr<QRLEnvCache>();
  }
  if (hook) cache->m_preProcess = hook;
  return cache;
}

int QRLEnvCache::insert(const QRLEnv& env) {
  // A copy: building the image may replace the record the id lives in.
  const QRLEID eid = env.getEID();
  if (!eid.isValid()) return -1;
  int r = 0;
  if (getCopy(eid)) {
    r = -5;
  } else {
    r = m_preProcess->insert(env);
    if (r == 0) {
      r = changeResult(Base::insert(eid, Image{env}));
      if (r != 0) m_preProcess->remove(env);
    }
  }
  logChange(kInsertLine, "QRL::QRLEnvCache::insert",
            "EnvCache::insert called for %s, returning %d.", eid, r);
  return r;
}

int QRLEnvCache::update(const QRLEnv& env) {
  // A copy: building the image may replace the record the id lives in.
  const QRLEID eid = env.getEID();
  if (!eid.isValid()) return -1;
  int r = m_preProcess->update(env);
  if (r == 0) {
    r = changeResult(Base::update(eid, Image{env}));
    if (r != 0) m_preProcess->remove(env);
  }
  logChange(kUpdateLine, "QRL::QRLEnvCache::update",
            "EnvCache::update called for %s, returning %d.", eid, r);
  return r;
}

int QRLEnvCache::remove(const QRLEID& eid) {
  const boost::shared_ptr<QRLEnv> env = getEnvCopy(eid);
  int r = 0;
  if (env) {
    r = m_preProcess->remove(*env);
    if (r == 0) r = changeResult(Base::remove(eid));
  } else if (isAccessible()) {
    return 0;  // not cached
  } else {
    r = -9;  // the file was retired: nothing could be removed from it
  }
  logChange(kRemoveLine, "QRL::QRLEnvCache::remove",
            "EnvCache::remove called for %s, returning %d.", eid, r);
  return r;
}

boost::shared_ptr<QRLEnv> QRLEnvCache::getEnvCopy(const QRLEID& eid) {
  const boost::shared_ptr<QRLEnvCoreBasic> copy = getCopy(eid);
  if (!copy) return boost::shared_ptr<QRLEnv>();
  return QRLEnvAccess::createEnv(QRLEnvFactory::getInstance(), copy);
}

const QRLEnvCache::EnvValuesListPtr QRLEnvCache::getEnvList() {
  EnvValuesListPtr list;
  if (!isAccessible()) return list;
  list.reset(new (std::nothrow) EnvValuesList(boost::intrusive_ptr<Base>(this)));
  if (list && !list->holdsSnapshot()) list.reset();
  return list;
}

void QRLEnvCache::syncSlaveList(const std::set<QRLEID, QRLEnvIDComparator>& slaves) {
  const boost::shared_ptr<QRLEnvUpdater> u =
      QRLEnvFactory::getInstance().getEnvUpdater(QRLEnv::type);
  if (!u) {
    Log2(kModule, kSource, kSlaveListLine, "QRL::QRLEnvCache::syncSlaveList",
         "QRL::QRLEnvCache::syncSlaveList")
        .put(4, "[%s] EnvUpdater is not found for '%s'.", "QRL::QRLEnvCache::syncSlaveList",
             QRLEnv::type.c_str());
    return;
  }
  u->syncList(QRLEID(), slaves);
}

void QRLEnvCache::syncEnvListOf(const QRLEID& parent) {
  const char* const function = "QRL::QRLEnvCache::syncEnvListOf";
  const boost::shared_ptr<QRLEnvUpdater> u =
      QRLEnvFactory::getInstance().getEnvUpdater(QRLEnv::type);
  if (!u) {
    Log2(kModule, kSource, kEnvListOfLine, function, function)
        .put(4, "[%s] EnvUpdater is not found for '%s'.", function, QRLEnv::type.c_str());
    return;
  }
  std::set<QRLEID, QRLEnvIDComparator> children;
  {
    const EnvValuesListPtr list = getEnvList();
    if (!list) {
      Log2(kModule, kSource, kNoListLine, function, function)
          .put(1, "[%s]: failed to acquire environments list.", function);
      return;
    }
    for (EnvValuesList::const_iterator it = list->begin(); it != list->end(); ++it) {
      const boost::shared_ptr<const QRLEnv> env = *it;
      if (env && env->getParentEID() == parent) children.insert(env->getEID());
    }
  }
  u->syncList(parent, children);
}

// ------------------------------------------------------------------ process

int initEnvCache(const std::string& path, bool remove) {
  std::lock_guard<std::mutex> guard(g_mutex);
  if (remove) (void)removeFile(path);
  g_path = path;
  return 0;
}

boost::intrusive_ptr<QRLEnvCache> envCache() {
  boost::intrusive_ptr<QRLEnvCache> old;  // released outside the lock
  std::lock_guard<std::mutex> guard(g_mutex);
  if (g_path.empty()) return boost::intrusive_ptr<QRLEnvCache>();
  if (!g_cache || !g_cache->isAccessible()) {
    old.swap(g_cache);
    g_cache = QRLEnvCache::createInstance(
        g_path, boost::shared_ptr<QRLEnvCache::PreProcess>(new QRLEnvCache::PreProcess()));
  }
  return g_cache;
}

void finiEnvCache() {
  boost::intrusive_ptr<QRLEnvCache> old;
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    old.swap(g_cache);
  }
}

// ------------------------------------------------------------------ order

namespace {

std::uint64_t sortKeyOf(const boost::intrusive_ptr<QRLEnvCache>& cache, const QRLEID& eid) {
  if (!cache) return UINT64_MAX;
  const boost::shared_ptr<QRLEnv> env = cache->getEnvCopy(eid);
  return env ? env->getSortKey() : UINT64_MAX;
}

}  // namespace

bool QRLEnvIDComparator::operator()(const QRLEID& a, const QRLEID& b) const {
  if (sort_order_by_veid == 0) return a < b;
  const boost::intrusive_ptr<QRLEnvCache> cache = envCache();
  const std::uint64_t ka = sortKeyOf(cache, a);
  const std::uint64_t kb = sortKeyOf(cache, b);
  if (ka != kb) return ka < kb;
  return a < b;
}

}  // namespace QRL
