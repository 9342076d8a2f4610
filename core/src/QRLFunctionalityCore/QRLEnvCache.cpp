// The process's environment cache, its updater hooks, its lists, and the
// order of environment ids that reads it.

#include <QRLCommon/QRLLog.h>
#include <QRLCommon/QRLStrings.h>
#include <QRLFunctionalityCore/QRLEnvCache.h>
#include <QRLFunctionalityCore/QRLEnvFactory.h>
#include <QRLFunctionalityCore/internal/QRLEnvAccess.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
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

// The result codes of the cache (QRLCacheLogic.h) that this unit tests.
constexpr int kInvalidId = -1;       // the environment's id is not valid
constexpr int kPresent = -5;         // the id is already cached
constexpr int kNoMapping = -7;       // the object holds no mapping
constexpr int kNoSnapshot = -8;      // the file holds no current snapshot
constexpr int kNoLock = -9;          // the lock was not taken, or the file was retired
constexpr int kBadHeaderSize = -11;  // header size field is not 77
constexpr int kBadSignature = -12;   // signature is wrong
constexpr int kBadKeySize = -13;     // key size field is not 16
constexpr int kInvalidFile = -14;    // the file is invalid or damaged

// An open of the process's cache in progress: the threads that ask for the
// cache meanwhile share its wait and its result.
struct Opening {
  pid_t pid = 0;                 // a child forked meanwhile opens its own
  std::uint64_t generation = 0;  // of the path and cache it opens for
  bool done = false;
  boost::intrusive_ptr<QRLEnvCache> result;
};

// The comparator reads these from any thread. The mutex is never held
// while the file lock is waited for.
std::mutex g_mutex;
std::condition_variable g_opened;  // an Opening is done
boost::intrusive_ptr<QRLEnvCache> g_cache;
std::string g_path;
std::shared_ptr<Opening> g_opening;  // the open in progress, or null
std::uint64_t g_generation = 0;      // raised by initEnvCache and finiEnvCache

// What the cache copies: the environment's record image.
struct Image {
  const QRLEnv& env;
  int getBuffer(const void** buffer, std::uint64_t* length, const void* hint) const {
    return QRLEnvAccess::getBuffer(env, buffer, length, hint);
  }
};

// This object was opened when it was made, so a missing mapping means a
// retired file or damage dropped it: the caller must open the cache anew.
int changeResult(int r) { return r == kNoMapping ? kNoLock : r; }

bool isDamage(int r) {
  return r == kNoSnapshot || r == kBadHeaderSize || r == kBadSignature || r == kBadKeySize ||
         r == kInvalidFile;
}

// Looks eid up (copy given) or only makes sure the cache can be read,
// under one hold of the lock, so that "absent" is told from "could not
// look": 0 (copy empty when the id is not cached), or -9 when the lock was
// not taken or the file is gone, -10 for damage found. Holds of one thread
// nest, so the look-up inside waits for nothing more.
int lookUp(QRLEnvCache& cache, const QRLEID& eid, boost::shared_ptr<QRLEnvCoreBasic>* copy) {
  const QRLEnvCache::ScopedLock hold(cache);
  if (!hold.isLocked()) return changeResult(hold.result());
  if (copy != nullptr) *copy = cache.getCopy(eid);
  return cache.isAccessible() ? 0 : kNoLock;  // damage found by the look-up retired the file
}

void logChange(int line, const char* function, const char* text, const QRLEID& eid, int r) {
  const std::string id = eid.toString();
  Log2(kModule, kSource, line, function, function).put(r != 0 ? 2 : 4, text, id.c_str(), r);
}

// The deleter of a view onto a record in the mapping: frees nothing, and
// holds the list the record belongs to, so that its snapshot stays
// acquired and its mapping mapped while any copy of the view lives.
struct ListHolder {
  boost::intrusive_ptr<const QRLEnvCache::EnvValuesList> list;
  void operator()(QRLEnvCoreBasic*) const noexcept {}
};

boost::shared_ptr<QRLEnv> viewOver(const QRLEnvCoreBasic* record,
                                   const QRLEnvCache::EnvValuesList* list) {
  if (record == nullptr) return boost::shared_ptr<QRLEnv>();
  const boost::shared_ptr<QRLEnvCoreBasic> view(
      const_cast<QRLEnvCoreBasic*>(record),
      ListHolder{boost::intrusive_ptr<const QRLEnvCache::EnvValuesList>(list)});
  return QRLEnvAccess::createEnv(QRLEnvFactory::getInstance(), view);
}

}  // namespace

// ------------------------------------------------------------------ hook

namespace {

// The updater that should see env: none when no updater is registered for
// its type (a trace line from the calling function says so) or when the
// updater skips it.
boost::shared_ptr<QRLEnvUpdater> updaterFor(const QRLEnv& env, int line, const char* function) {
  boost::shared_ptr<QRLEnvUpdater> u = QRLEnvFactory::getInstance().getEnvUpdater(env.getType());
  if (!u) {
    Log2(kModule, kSource, line, function, function)
        .put(4, "EnvUpdater is not found for '%s'.", env.getType().c_str());
  } else if (u->isSkipped(env) != 0) {
    u.reset();
  }
  return u;
}

}  // namespace

int QRLEnvCache::PreProcess::insert(const QRLEnv& env) {
  const boost::shared_ptr<QRLEnvUpdater> u =
      updaterFor(env, kInsertUpdaterLine, "QRL::QRLEnvCache::PreProcess::insert");
  return u ? u->insert(env) : 0;
}

int QRLEnvCache::PreProcess::update(const QRLEnv& env) {
  const boost::shared_ptr<QRLEnvUpdater> u =
      updaterFor(env, kUpdateUpdaterLine, "QRL::QRLEnvCache::PreProcess::update");
  return u ? u->update(env) : 0;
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
  return viewOver(find(eid), this);
}

boost::shared_ptr<const QRLEnv> QRLEnvCache::EnvValuesList::const_iterator::operator*() const {
  if (m_position == nullptr || m_list == nullptr) return boost::shared_ptr<const QRLEnv>();
  const QRLEnvCoreBasic* record = m_list->getRecord(m_position);
  if (record == nullptr) {
    m_current.reset();  // never a view over bytes that failed the checks
    return m_current;
  }
  if (!m_current || m_current->getEID() != record->eid) m_current = viewOver(record, m_list);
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
  bool timedOut = false;
  int r = cache->initialize(true, true, timedOut);
  if (r != 0) {
    Log2(kModule, kSource, kUnavailableLine, "QRL::QRLEnvCache::createInstance",
         "QRL::QRLEnvCache::createInstance")
        .put("Environment cache unavailable for process %s, code is %d.", getproctitle(), r);
    // A lock not taken within its bound is no damage, and a second try
    // would wait a second bound.
    if (timedOut) return boost::intrusive_ptr<QRLEnvCache>();
    // Removes only the file found damaged (one another process already
    // replaced stays) and sets up a new one; when that fails (its lock
    // not taken in time included), so would the try below.
    if (isDamage(r) &&
        !Base::createInstance(path, false, true, kMaxRecordBytes, kMaxOpenLists, kMaxFileBytes)) {
      return boost::intrusive_ptr<QRLEnvCache>();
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
  if (!eid.isValid()) return kInvalidId;
  boost::shared_ptr<QRLEnvCoreBasic> cached;
  int r = lookUp(*this, eid, &cached);
  if (r == 0 && cached) r = kPresent;
  if (r == 0) {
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
  if (!eid.isValid()) return kInvalidId;
  // A cache that cannot be read now is not worth the updater's change.
  int r = lookUp(*this, eid, nullptr);
  if (r == 0) r = m_preProcess->update(env);
  if (r == 0) {
    r = changeResult(Base::update(eid, Image{env}));
    if (r != 0) m_preProcess->remove(env);
  }
  logChange(kUpdateLine, "QRL::QRLEnvCache::update",
            "EnvCache::update called for %s, returning %d.", eid, r);
  return r;
}

int QRLEnvCache::remove(const QRLEID& eid) {
  boost::shared_ptr<QRLEnvCoreBasic> cached;
  int r = lookUp(*this, eid, &cached);  // -9: nothing is known, nothing changed
  if (r == 0) {
    const boost::shared_ptr<QRLEnv> env =
        cached ? QRLEnvAccess::createEnv(QRLEnvFactory::getInstance(), cached)
               : boost::shared_ptr<QRLEnv>();
    if (!env) return 0;  // not cached
    r = m_preProcess->remove(*env);
    if (r == 0) r = changeResult(Base::remove(eid));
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
  ++g_generation;
  return 0;
}

namespace {

// Publishes the result of an open to the threads that share it, also when
// the open throws; the process's cache becomes the result only when
// neither the path nor the cache was changed meanwhile.
struct OpenDone {
  const std::shared_ptr<Opening>& opening;
  boost::intrusive_ptr<QRLEnvCache> result;
  ~OpenDone() {
    {
      std::lock_guard<std::mutex> guard(g_mutex);
      opening->result = result;
      opening->done = true;
      if (g_opening == opening) g_opening.reset();
      if (opening->generation == g_generation) g_cache = result;
    }
    g_opened.notify_all();
  }
};

}  // namespace

boost::intrusive_ptr<QRLEnvCache> envCache() {
  std::shared_ptr<Opening> opening;
  std::string path;
  boost::intrusive_ptr<QRLEnvCache> old;  // released outside the mutex
  {
    std::unique_lock<std::mutex> guard(g_mutex);
    if (g_path.empty()) return boost::intrusive_ptr<QRLEnvCache>();
    if (g_cache && g_cache->isAccessible()) return g_cache;
    if (g_opening && g_opening->generation == g_generation && g_opening->pid == ::getpid()) {
      // One wait for all: a failed open gives every waiter its empty
      // result at once, rather than each a wait of its own.
      const std::shared_ptr<Opening> shared = g_opening;
      g_opened.wait(guard, [&shared] { return shared->done; });
      return shared->result;
    }
    opening = std::make_shared<Opening>();
    opening->pid = ::getpid();
    opening->generation = g_generation;
    g_opening = opening;
    old.swap(g_cache);  // not accessible: its destructor waits for no lock
    path = g_path;
  }
  old.reset();
  OpenDone done{opening, boost::intrusive_ptr<QRLEnvCache>()};
  done.result = QRLEnvCache::createInstance(
      path, boost::shared_ptr<QRLEnvCache::PreProcess>(new QRLEnvCache::PreProcess()));
  return done.result;
}

void finiEnvCache() {
  boost::intrusive_ptr<QRLEnvCache> old;  // its destructor waits one bound at most
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    old.swap(g_cache);
    ++g_generation;
  }
}

// ------------------------------------------------------------------ order

namespace {

// An id the cache does not hold (or could not be asked for) sorts after
// every cached one.
std::uint64_t sortKeyOf(const boost::shared_ptr<QRLEnvCoreBasic>& record) {
  if (!record) return UINT64_MAX;
  const boost::shared_ptr<QRLEnv> env =
      QRLEnvAccess::createEnv(QRLEnvFactory::getInstance(), record);
  return env ? env->getSortKey() : UINT64_MAX;
}

}  // namespace

bool QRLEnvIDComparator::operator()(const QRLEID& a, const QRLEID& b) const {
  if (sort_order_by_veid == 0) return a < b;
  const boost::intrusive_ptr<QRLEnvCache> cache = envCache();
  boost::shared_ptr<QRLEnvCoreBasic> ra, rb;
  if (cache) {
    // Both under one hold: a stopped holder costs one lock bound, not one
    // per id. The environments are built after it, outside the lock.
    const QRLEnvCache::ScopedLock hold(*cache);
    if (hold.isLocked()) {
      ra = cache->getCopy(a);
      rb = cache->getCopy(b);
    }
  }
  const std::uint64_t ka = sortKeyOf(ra);
  const std::uint64_t kb = sortKeyOf(rb);
  if (ka != kb) return ka < kb;
  return a < b;
}

}  // namespace QRL
