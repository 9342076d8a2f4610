// The process's environment cache: updater hooks and their log lines, the
// life of the process-wide object, lists and their iterators, the order of
// environment ids, and several processes sharing one file.

#include <QRLCommon/QRLLog.h>
#include <QRLCommon/QRLStrings.h>
#include <QRLCore/internal/QRLCacheSeam.h>
#include <QRLFunctionalityCore/QRLAlertData.h>
#include <QRLFunctionalityCore/QRLEnvCache.h>
#include <QRLFunctionalityCore/QRLEnvFactory.h>
#include <QRLFunctionalityCore/QRLInfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QRLProcessTestSupport.h"

namespace QRL {
namespace {

typedef limited_length_string<16, char> EnvType;
// The comparator reads process-wide state, sort_order_by_veid and the environment cache, so a
// set's order is only as stable as that state. Build a new set after changing either, as the order
// tests do, because std::set needs a comparator that does not change its answers.
typedef std::set<QRLEID, QRLEnvIDComparator> EidSet;

const char* const kSource = "QRLFunctionalityCore/QRLEnvCache";
// This text also stands as a literal in the expected log line of the insert test and in the
// expected "type" parameter of the info test, so change them together.
const EnvType kTestType("cachetest");

// Ids differ only in the second number of the GUID, and the expected lists rely on them sorting by
// it, as in eidOf(1) before eidOf(2). The tests use eidOf(0) as the invalid id.
QRLEID eidOf(std::int64_t n) { return QRLEID(QRLGUID(0, n)); }

// Sort keys of the test type, by id; an absent id has key 0.
std::mutex g_keysMutex;
// Guarded by g_keysMutex. A forked child works on its own copy, so keys a child needs must be set
// before the fork.
std::map<QRLEID, std::uint64_t> g_keys;

struct KeyedEnv : QRLEnv {
  explicit KeyedEnv(const boost::shared_ptr<QRLEnvCoreBasic>& record) : QRLEnv(record) {}
  std::uint64_t getSortKey() const override {
    // std::mutex is not recursive: a test that held this lock while the same thread came here
    // would hang. The tests therefore keep their guard in a small scope, or take it after the
    // insert, and let go before they use the cache again.
    std::lock_guard<std::mutex> guard(g_keysMutex);
    const auto it = g_keys.find(getEID());
    return it == g_keys.end() ? 0 : it->second;
  }
};

struct KeyedVEnvConfig : QRLVEnvConfig {
  explicit KeyedVEnvConfig(const boost::shared_ptr<QRLEnvCoreBasic>& r) : QRLVEnvConfig(r) {}
};

struct KeyedFactory : QRLEnvChildFactory {
  boost::shared_ptr<QRLEnv> createEnv(const boost::shared_ptr<QRLEnvCoreBasic>& r) override {
    return boost::shared_ptr<QRLEnv>(new KeyedEnv(r));
  }
  // This factory builds environments from a record only; without one it gives an empty pointer.
  boost::shared_ptr<QRLEnv> createEnv() override { return boost::shared_ptr<QRLEnv>(); }
  boost::shared_ptr<QRLVEnvConfig> createVEnvConfig(
      const boost::shared_ptr<QRLEnvCoreBasic>& r) override {
    return boost::shared_ptr<QRLVEnvConfig>(new KeyedVEnvConfig(r));
  }
};

// Records every call; refuses with `refuse`, skips when `skip`.
struct RecordingUpdater : QRLEnvUpdater {
  int refuse = 0;
  int skip = 0;
  std::vector<std::string> calls;
  // List syncs are kept apart from `calls`. The children are copied in the order of the set, so
  // that a test can compare both order and content with a plain vector.
  std::vector<std::pair<QRLEID, std::vector<QRLEID>>> synced;
  int insert(const QRLEnv& e) override {
    calls.push_back("insert " + e.getEID().toString());
    return refuse;
  }
  int update(const QRLEnv& e) override {
    calls.push_back("update " + e.getEID().toString());
    return refuse;
  }
  // Succeeds whatever `refuse` says, so a test can refuse an insert or update and still see the
  // roll back as an ordinary "remove" entry.
  int remove(const QRLEID& eid) override {
    calls.push_back("remove " + eid.toString());
    return 0;
  }
  int syncList(const QRLEID& parent, const EidSet& children) override {
    synced.emplace_back(parent, std::vector<QRLEID>(children.begin(), children.end()));
    return 0;
  }
  int isSkipped(const QRLEnv& e) override {
    calls.push_back("skip? " + e.getEID().toString());
    return skip;
  }
};

// Each call makes its own config, so two environments with the same id share nothing. makeEnv(0)
// is the way to get an environment with an invalid id.
QRLEnv makeEnv(std::int64_t n, const EnvType& type = kTestType, const QRLEID& parent = QRLEID()) {
  const boost::shared_ptr<QRLEnvConfig> config(new QRLEnvConfig());
  config->setType(type);
  QRLEnv env(eidOf(n), config);
  // The default parent is an invalid id and is not set at all, which leaves the environment out of
  // every parent's child list.
  if (parent.isValid()) env.setParentEID(parent);
  return env;
}

// The lines this unit logged.
std::vector<LogRecord> ownLines(const ScopedLogCapture& capture) {
  // Keeps the order of logging, which lets a test take back() as the last line of a call and index
  // the others.
  std::vector<LogRecord> out;
  for (const LogRecord& r : capture.records())
    if (r.file == kSource) out.push_back(r);
  return out;
}

// Waits for a child with a deadline; its exit status, or -1 (killed).
int waitChild(pid_t pid, int seconds = 30) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    // WNOHANG returns at once with 0 while the child still runs, which is what lets the loop keep
    // its deadline; a blocking wait would hang the whole test run with a stuck child.
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    // A child's _exit(3) comes back as 3, so a failed expectation names the step that went wrong.
    // Death by a signal has no exit status and gives -1, the same as a timeout.
    if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  // By now the child has been killed and reaped by the blocking waitpid, so no zombie is left for
  // a later test.
  return -1;
}

// Gives each test a directory and a cache file path of its own and puts the process-wide state
// back afterwards: the cache object, its path, the sort switch, the factory's registrations, the
// sort keys and the lock timeout. A test that changes other global state has to restore it itself.
class QRLEnvCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "qrl-envcache-XXXXXX";
    // mkdtemp replaces the XXXXXX in the buffer itself, so it needs the writable data() of a
    // string variable, and the final name is read from the same variable.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/cache";
    // Stored before anything is mapped, since a mapping takes the bound in force when it is made.
    cache_seam::lockTimeoutMs.store(2000);
    initEnvCache(path_, true);
    sort_order_by_veid = 0;
  }
  void TearDown() override {
    finiEnvCache();
    // An empty path makes envCache return nothing, so code that runs between tests cannot reopen a
    // file in the directory that is about to be removed.
    initEnvCache("", false);
    sort_order_by_veid = 0;
    // The factory is shared by the whole process; an updater or child factory left registered
    // would act in the next test too.
    QRLEnvFactory::getInstance().clear();
    {
      std::lock_guard<std::mutex> guard(g_keysMutex);
      g_keys.clear();
    }
    cache_seam::lockTimeoutMs.store(30000);
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed removal cannot disturb the rest
    // of the run.
    std::filesystem::remove_all(dir_, ignored);
  }
  boost::shared_ptr<RecordingUpdater> useUpdater(const EnvType& type) {
    const boost::shared_ptr<RecordingUpdater> u(new RecordingUpdater());
    // The factory and the test share one updater, so the test reads the calls and can change
    // `refuse` and `skip` while it is registered.
    QRLEnvFactory::getInstance().registerEnvUpdater(type, u);
    return u;
  }
  std::vector<unsigned char> fileBytes() const {
    std::ifstream in(path_, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
  }
  void patch(std::uint64_t off, std::int32_t v) const {
    // Both in and out are needed: opening for output alone would truncate the file, and the test
    // would see an almost empty file instead of one with four changed bytes. No cache object
    // should be open on the file at this point.
    std::fstream f(path_, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(off));
    f.write(reinterpret_cast<const char*>(&v), sizeof v);
  }

  std::string dir_;
  std::string path_;
};

// ------------------------------------------------------------------ hooks

TEST_F(QRLEnvCacheTest, InsertHookPathsResultsCallsAndLines) {
  enum Updater { kNone, kRefuse, kSkip, kAccept };
  enum State { kFresh, kPresent, kRetired };
  struct Case {
    Updater updater;
    State state;
    int result;
    std::vector<std::string> calls;  // "%" stands for the id's text
    int level;
  };
  // The rows show the order of the checks. The cache is looked at first: a cached id gives -5 and
  // a retired file -9 without a call to the updater. Then the updater may skip, and only then
  // insert. A refusal comes back unchanged, so refuse = 3 gives the result 3. In every row level 4
  // goes with result 0 and level 2 with any other.
  const std::vector<Case> cases = {
      {kNone, kFresh, 0, {}, 4},
      {kRefuse, kFresh, 3, {"skip? %", "insert %"}, 2},
      {kSkip, kFresh, 0, {"skip? %"}, 4},
      {kAccept, kFresh, 0, {"skip? %", "insert %"}, 4},
      {kNone, kPresent, -5, {}, 2},
      {kAccept, kPresent, -5, {}, 2},
      {kRefuse, kPresent, -5, {}, 2},
      // A cache that cannot be looked at asks no updater.
      {kNone, kRetired, -9, {}, 2},
      {kAccept, kRetired, -9, {}, 2},
      {kSkip, kRetired, -9, {}, 2},
  };
  std::int64_t n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "updater " << c.updater << " state " << c.state);
    // The case before ended with finiEnvCache, so the envCache call below opens a new object on a
    // path with no file, and no entry carries over.
    std::filesystem::remove(path_);
    boost::intrusive_ptr<QRLEnvCache> cache = envCache();
    ASSERT_TRUE(cache);
    const QRLEnv env = makeEnv(++n);
    const std::string id = env.getEID().toString();
    // This insert runs before the updater is registered and before the log capture starts, so
    // neither the expected calls nor the expected lines include it.
    if (c.state == kPresent) {
      ASSERT_EQ(0, cache->insert(env));
    }
    // Declared outside the branch so that the second object lives until the checks below, which
    // look through it to see that the refused insert did not land in the new file.
    boost::intrusive_ptr<QRLEnvCache> other;
    if (c.state == kRetired) {
      // Another process removes the file and sets up a new one.
      std::filesystem::remove(path_);
      other = QRLEnvCache::createInstance(path_, boost::shared_ptr<QRLEnvCache::PreProcess>());
      ASSERT_TRUE(other);
    }
    QRLEnvFactory::getInstance().clear();
    boost::shared_ptr<RecordingUpdater> u;
    if (c.updater != kNone) {
      u = useUpdater(kTestType);
      u->refuse = c.updater == kRefuse ? 3 : 0;
      u->skip = c.updater == kSkip ? 1 : 0;
    }
    ScopedLogCapture capture;
    EXPECT_EQ(c.result, cache->insert(env));
    std::vector<std::string> want;
    // The loop variable is a copy because replace changes it in place. For "insert %" the mark is
    // found at position 7 and that one character gives way to the id's text.
    for (std::string s : c.calls) want.push_back(s.replace(s.find('%'), 1, id));
    if (u) {
      EXPECT_EQ(want, u->calls);
    }
    const std::vector<LogRecord> lines = ownLines(capture);
    ASSERT_FALSE(lines.empty());
    // The line with the result comes last, after what the updater lookup may have logged, so
    // back() finds it in every row.
    const LogRecord& last = lines.back();
    EXPECT_EQ(253, last.line);
    EXPECT_EQ(c.level, last.level);
    EXPECT_EQ("EnvCache::insert called for " + id + ", returning " + std::to_string(c.result) + ".",
              last.text);
    // Only this combination gets as far as looking for an updater and finds none, hence one extra
    // line before the result line.
    if (c.updater == kNone && c.state == kFresh) {
      ASSERT_EQ(2u, lines.size());
      EXPECT_EQ(391, lines[0].line);
      EXPECT_EQ(4, lines[0].level);
      EXPECT_EQ("EnvUpdater is not found for 'cachetest'.", lines[0].text);
    }
    if (c.state == kRetired) {
      EXPECT_FALSE(cache->isAccessible());
      EXPECT_FALSE(other->getEnvCopy(env.getEID()));
      EXPECT_NE(cache, envCache());  // the next call opens the current file
    } else if (c.result == 0) {
      EXPECT_TRUE(cache->getEnvCopy(env.getEID()));
    } else if (c.state == kFresh) {
      EXPECT_FALSE(cache->getEnvCopy(env.getEID()));  // refused: the cache is untouched
    }
    finiEnvCache();
  }
}

TEST_F(QRLEnvCacheTest, InvalidIdsUpdateRemoveAndRollback) {
  const boost::intrusive_ptr<QRLEnvCache> cache = envCache();
  ASSERT_TRUE(cache);
  const boost::shared_ptr<RecordingUpdater> u = useUpdater(kTestType);
  const QRLEnv invalid = makeEnv(0);
  {
    ScopedLogCapture capture;
    // An invalid id is turned away with -1 before the updater is asked and before a line is
    // logged, which the two empty checks below confirm.
    EXPECT_EQ(-1, cache->insert(invalid));
    EXPECT_EQ(-1, cache->update(invalid));
    EXPECT_EQ(0, cache->remove(eidOf(77)));  // not cached: no call, no line
    EXPECT_TRUE(u->calls.empty());
    EXPECT_TRUE(ownLines(capture).empty());
  }
  const QRLEnv env = makeEnv(5);
  const std::string id = env.getEID().toString();
  {
    // Update of an id that is not cached: the cache refuses, the hook rolls back.
    ScopedLogCapture capture;
    EXPECT_EQ(-6, cache->update(env));
    // The updater has already accepted the update when the cache answers -6, so the hook calls the
    // updater's remove for the same id to undo it. The caller still gets the -6.
    EXPECT_EQ((std::vector<std::string>{"skip? " + id, "update " + id, "remove " + id}), u->calls);
    const std::vector<LogRecord> lines = ownLines(capture);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(274, lines[0].line);
    EXPECT_EQ(2, lines[0].level);
    EXPECT_EQ("EnvCache::update called for " + id + ", returning -6.", lines[0].text);
  }
  ASSERT_EQ(0, cache->insert(env));
  u->calls.clear();
  u->skip = 1;  // skipping does not spare the updater's remove
  {
    ScopedLogCapture capture;
    EXPECT_EQ(0, cache->update(env));
    EXPECT_EQ(0, cache->remove(env.getEID()));
    // With skip set, the update asks "skip?" and leaves the updater alone, yet the cache itself is
    // updated. The remove asks nothing and goes straight to the updater.
    EXPECT_EQ((std::vector<std::string>{"skip? " + id, "remove " + id}), u->calls);
    const std::vector<LogRecord> lines = ownLines(capture);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(290, lines[1].line);
    EXPECT_EQ(4, lines[1].level);
    EXPECT_EQ("EnvCache::remove called for " + id + ", returning 0.", lines[1].text);
  }
  EXPECT_FALSE(cache->getEnvCopy(env.getEID()));
}

TEST_F(QRLEnvCacheTest, SyncListsGoToTheGenericUpdater) {
  const boost::intrusive_ptr<QRLEnvCache> cache = envCache();
  ASSERT_TRUE(cache);
  {
    ScopedLogCapture capture;
    cache->syncSlaveList(EidSet());
    cache->syncEnvListOf(eidOf(1));
    const std::vector<LogRecord> lines = ownLines(capture);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("[QRL::QRLEnvCache::syncSlaveList] EnvUpdater is not found for 'generic'.",
              lines[0].text);
    EXPECT_EQ(319, lines[0].line);
    EXPECT_EQ("[QRL::QRLEnvCache::syncEnvListOf] EnvUpdater is not found for 'generic'.",
              lines[1].text);
    EXPECT_EQ(4, lines[1].level);
  }
  // Lists go to the updater registered under QRLEnv::type, not to one for the children's type: the
  // children below have the type kTestType, for which nothing is registered here.
  const boost::shared_ptr<RecordingUpdater> u = useUpdater(QRLEnv::type);
  const QRLEID parent = eidOf(100);
  ASSERT_EQ(0, cache->insert(makeEnv(1, kTestType, parent)));
  ASSERT_EQ(0, cache->insert(makeEnv(2, kTestType)));
  ASSERT_EQ(0, cache->insert(makeEnv(3, kTestType, parent)));

  cache->syncSlaveList(EidSet{eidOf(2)});
  cache->syncEnvListOf(parent);
  cache->syncEnvListOf(eidOf(200));  // no children: an empty set
  ASSERT_EQ(3u, u->synced.size());
  // syncSlaveList has no parent to name, so the updater gets an invalid id along with the set just
  // as it was passed in.
  EXPECT_FALSE(u->synced[0].first.isValid());
  EXPECT_EQ(std::vector<QRLEID>{eidOf(2)}, u->synced[0].second);
  EXPECT_EQ(parent, u->synced[1].first);
  // Environments 1 and 3 were inserted with parent 100. Environment 2 has no parent and stays out.
  EXPECT_EQ((std::vector<QRLEID>{eidOf(1), eidOf(3)}), u->synced[1].second);
  EXPECT_TRUE(u->synced[2].second.empty());

  // With every list of the object open: the level-1 line, no call.
  std::vector<QRLEnvCache::EnvValuesListPtr> held;
  // One object allows 16 open lists. The vector keeps them all open, so the 17th request comes
  // back empty, and so does the one syncEnvListOf makes internally to find the children.
  for (int i = 0; i < 16; ++i) {
    held.push_back(cache->getEnvList());
    ASSERT_TRUE(held.back());
  }
  EXPECT_FALSE(cache->getEnvList());
  ScopedLogCapture capture;
  cache->syncEnvListOf(parent);
  EXPECT_EQ(3u, u->synced.size());
  const std::vector<LogRecord> lines = ownLines(capture);
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(343, lines[0].line);
  EXPECT_EQ(1, lines[0].level);
  EXPECT_EQ("[QRL::QRLEnvCache::syncEnvListOf]: failed to acquire environments list.",
            lines[0].text);
}

// ------------------------------------------------------------------ life

TEST_F(QRLEnvCacheTest, ProcessObjectLife) {
  const boost::intrusive_ptr<QRLEnvCache> first = envCache();
  ASSERT_TRUE(first);
  EXPECT_EQ(first, envCache());
  ASSERT_EQ(0, first->insert(makeEnv(9)));
  finiEnvCache();
  const boost::intrusive_ptr<QRLEnvCache> second = envCache();
  ASSERT_TRUE(second);
  // `first` still holds its object, so the new one cannot have been given the same address and the
  // comparison really tells two objects apart.
  EXPECT_NE(first, second);
  EXPECT_TRUE(second->getEnvCopy(eidOf(9)));  // the file and its contents stay
  finiEnvCache();

  // No path: empty at once, nothing logged.
  initEnvCache("", false);
  {
    // Looks at all records, not just those of this unit, so a line from any other unit would fail
    // the check too.
    ScopedLogCapture capture;
    EXPECT_FALSE(envCache());
    EXPECT_TRUE(capture.records().empty());
  }
  // A path that cannot be mapped: empty on every call, tried every time.
  initEnvCache(dir_, false);
  // The path is a directory. The second round shows that a failed open is not remembered: the line
  // that marks an attempt has to appear again.
  for (int i = 0; i < 2; ++i) {
    ScopedLogCapture capture;
    EXPECT_FALSE(envCache());
    bool tried = false;
    for (const LogRecord& r : ownLines(capture)) tried = tried || r.line == 229;
    EXPECT_TRUE(tried);
  }
}

TEST_F(QRLEnvCacheTest, DamagedFilesAreRecreatedForeignFilesLeftAlone) {
  struct Case {
    const char* what;
    std::uint64_t offset;
    std::int32_t value;
    bool recreated;
  };
  // Each row overwrites four bytes at `offset`. Where `recreated` is true the next open starts
  // over with an empty cache; where it is false envCache stays empty and the file must keep its
  // bytes exactly.
  const std::vector<Case> cases = {
      {"signature", 49, 0x12345678, true},
      {"valid", 73, 0, true},
      {"snapshot outside the region", 40, 0x7fffff00, true},
      {"layout", 61, 226, false},
      {"value size", 65, 113, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path_);
    {
      const boost::intrusive_ptr<QRLEnvCache> cache = envCache();
      ASSERT_TRUE(cache);
      ASSERT_EQ(0, cache->insert(makeEnv(4)));
      // finiEnvCache gives up the process's reference and the end of the block the local one, so
      // the object is gone before the file is patched.
      finiEnvCache();
    }
    patch(c.offset, c.value);
    const std::vector<unsigned char> before = fileBytes();
    const boost::intrusive_ptr<QRLEnvCache> cache = envCache();
    if (c.recreated) {
      ASSERT_TRUE(cache);
      // The entry inserted before the damage must be missing: the cache was set up anew, not
      // repaired.
      EXPECT_FALSE(cache->getEnvCopy(eidOf(4)));
      EXPECT_EQ(0, cache->insert(makeEnv(4)));
    } else {
      EXPECT_FALSE(cache);
      EXPECT_FALSE(envCache());
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      // The child tries its own open and reports 0 if it too got nothing. _exit skips the exit
      // handlers and destructors inherited from the test process, so TearDown does not run twice.
      if (pid == 0) _exit(envCache() ? 1 : 0);
      EXPECT_EQ(0, waitChild(pid));
      EXPECT_EQ(before, fileBytes());
    }
    finiEnvCache();
  }
}

// ------------------------------------------------------------------ lists

TEST_F(QRLEnvCacheTest, ListsAreViewsAndIteratorsReuseTheirEnvironment) {
  const boost::intrusive_ptr<QRLEnvCache> cache = envCache();
  ASSERT_TRUE(cache);
  for (int n = 1; n <= 3; ++n) ASSERT_EQ(0, cache->insert(makeEnv(n)));
  const QRLEnvCache::EnvValuesListPtr list = cache->getEnvList();
  ASSERT_TRUE(list);
  std::vector<QRLEID> seen;
  for (auto it = list->begin(); it != list->end(); ++it) seen.push_back(it->getEID());
  EXPECT_EQ((std::vector<QRLEID>{eidOf(1), eidOf(2), eidOf(3)}), seen);

  QRLEnvCache::EnvValuesList::const_iterator it = list->begin();
  // The raw address serves to tell whether the environment was built again. There is no
  // dereference between the ++ and the -- below, so the iterator has had no reason to build the
  // one for id 2 over it.
  const QRLEnv* built = (*it).get();
  QRLEnvCache::EnvValuesList::const_iterator same = it;
  ++it;
  --it;
  EXPECT_EQ(built, (*it).get());  // same slot, same id: not rebuilt
  EXPECT_TRUE(it == same);
  EXPECT_TRUE(it++ == same);
  EXPECT_EQ(eidOf(2), (*it)->getEID());
  // Default-constructed iterators belong to no list; they compare equal and dereference to an
  // empty pointer.
  EXPECT_EQ(QRLEnvCache::EnvValuesList::const_iterator(),
            QRLEnvCache::EnvValuesList::const_iterator());
  EXPECT_FALSE(*QRLEnvCache::EnvValuesList::const_iterator());

  EXPECT_EQ(eidOf(2), list->getEnv(eidOf(2))->getEID());
  EXPECT_FALSE(list->getEnv(eidOf(8)));

  // The list keeps its snapshot while the cache changes.
  ASSERT_EQ(0, cache->remove(eidOf(2)));
  EXPECT_TRUE(list->getEnv(eidOf(2)));
  EXPECT_FALSE(cache->getEnvCopy(eidOf(2)));
}

// An environment whose record is about `bytes` long (its name fills it).
QRLEnv bigEnv(std::int64_t n, std::size_t bytes) {
  const boost::shared_ptr<QRLEnvConfig> config(new QRLEnvConfig());
  config->setType(kTestType);
  config->setName(QRLOptionalProperty<std::string>(std::string(bytes, 'n')));
  return QRLEnv(eidOf(n), config);
}

std::uint64_t sizeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

TEST_F(QRLEnvCacheTest, ViewsOfATemporaryListKeepIt) {
  const boost::intrusive_ptr<QRLEnvCache> cache = envCache();
  ASSERT_TRUE(cache);
  ASSERT_EQ(0, cache->insert(makeEnv(1, kTestType, eidOf(100))));
  // The cache pointer and the list here are temporaries that go at the end of the statement, so
  // from then on only the view can keep the list's snapshot open.
  boost::shared_ptr<const QRLEnv> view = envCache()->getEnvList()->getEnv(eidOf(1));
  ASSERT_TRUE(view);

  // The update frees the old record only when the view goes; the insert
  // after it would otherwise reuse that block.
  ASSERT_EQ(0, cache->update(makeEnv(1, kTestType, eidOf(200))));
  ASSERT_EQ(0, cache->insert(makeEnv(2, kTestType, eidOf(300))));
  EXPECT_EQ(eidOf(1), view->getEID());
  // Parent 100 proves the old record is being read. 200 would mean the view follows the update,
  // and 300 that the second insert has reused the block under it.
  EXPECT_EQ(eidOf(100), view->getParentEID());

  // The file grows and is mapped anew; the view keeps the old mapping.
  const std::uint64_t before = sizeOf(path_);
  // Four records of about 100000 bytes each are meant to outgrow the current file. The size check
  // after them makes sure it happened, since without growth there would be no new mapping to test.
  for (int n = 10; n < 14; ++n) ASSERT_EQ(0, cache->insert(bigEnv(n, 100000)));
  ASSERT_GT(sizeOf(path_), before);
  EXPECT_EQ(eidOf(1), view->getEID());
  EXPECT_EQ(eidOf(100), view->getParentEID());
  EXPECT_EQ(eidOf(200), cache->getEnvCopy(eidOf(1))->getParentEID());

  // Each view counts against the open lists; the last copy releases it.
  std::vector<boost::shared_ptr<const QRLEnv>> views{view};
  // The first element is a copy of `view` and shares its list, so it counts once. Fifteen more
  // lists make 16, the limit, and the next getEnvList comes back empty.
  while (views.size() < 16) {
    views.push_back(envCache()->getEnvList()->getEnv(eidOf(2)));
    ASSERT_TRUE(views.back());
  }
  EXPECT_FALSE(cache->getEnvList());
  views.pop_back();
  EXPECT_TRUE(cache->getEnvList());
  EXPECT_GT(cache->getTotalAllocatedSize(), cache->getAchiveableSize());  // the old record
  // The first list is held twice, by `view` and by its copy in `views`, so both must go before the
  // old record can be freed and the two sizes agree again.
  view.reset();
  views.clear();
  EXPECT_EQ(cache->getTotalAllocatedSize(), cache->getAchiveableSize());
}

// ------------------------------------------------------------------ order

TEST_F(QRLEnvCacheTest, OrderByKeysThenIds) {
  QRLEnvFactory::getInstance().registerEnv(
      kTestType, boost::shared_ptr<QRLEnvChildFactory>(new KeyedFactory()));
  const QRLEID a = eidOf(1), b = eidOf(2), c = eidOf(3);
  {
    std::lock_guard<std::mutex> guard(g_keysMutex);
    g_keys[a] = 5;
    g_keys[c] = 3;
  }
  // Without a cache everything is uncached: id order.
  initEnvCache("", false);
  sort_order_by_veid = 1;
  const EidSet uncached{c, b, a};
  EXPECT_EQ((std::vector<QRLEID>{a, b, c}), std::vector<QRLEID>(uncached.begin(), uncached.end()));
  initEnvCache(path_, false);
  const boost::intrusive_ptr<QRLEnvCache> cache = envCache();
  ASSERT_TRUE(cache);
  ASSERT_EQ(0, cache->insert(makeEnv(1)));
  ASSERT_EQ(0, cache->insert(makeEnv(3)));
  const EidSet keyed{a, b, c};
  // Key 3 puts c before a with key 5, and b, which is not cached, follows the cached ones although
  // its id is lower than c's.
  EXPECT_EQ((std::vector<QRLEID>{c, a, b}), std::vector<QRLEID>(keyed.begin(), keyed.end()));
  sort_order_by_veid = 0;
  // With the switch off the ids alone decide, even though the cached environments still have their
  // keys.
  const EidSet plain{c, a, b};
  EXPECT_EQ((std::vector<QRLEID>{a, b, c}), std::vector<QRLEID>(plain.begin(), plain.end()));
}

TEST_F(QRLEnvCacheTest, OrderIsAStrictWeakOrdering) {
  QRLEnvFactory::getInstance().registerEnv(
      kTestType, boost::shared_ptr<QRLEnvChildFactory>(new KeyedFactory()));
  const boost::intrusive_ptr<QRLEnvCache> cache = envCache();
  ASSERT_TRUE(cache);
  // The fixed seed gives the same mix on every run, so a failure can be repeated. About a third of
  // the ids stay uncached, so that cached and uncached ids are compared with each other.
  std::mt19937 rng(7);
  std::vector<QRLEID> ids;
  for (int n = 1; n <= 24; ++n) {
    ids.push_back(eidOf(n));
    if (rng() % 3 != 0) {
      ASSERT_EQ(0, cache->insert(makeEnv(n)));
    }
    std::lock_guard<std::mutex> guard(g_keysMutex);
    g_keys[eidOf(n)] = rng() % 4;  // ties on purpose
  }
  sort_order_by_veid = 1;
  const QRLEnvIDComparator less;
  // Checks every triple of the 24 ids, 13824 in all, for what std::set demands: no id before
  // itself, no pair both ways round, and transitivity.
  for (const QRLEID& x : ids) {
    EXPECT_FALSE(less(x, x));
    for (const QRLEID& y : ids) {
      if (less(x, y)) {
        EXPECT_FALSE(less(y, x));
      }
      for (const QRLEID& z : ids) {
        if (less(x, y) && less(y, z)) {
          EXPECT_TRUE(less(x, z));
        }
        const bool xy = !less(x, y) && !less(y, x);
        const bool yz = !less(y, z) && !less(z, y);
        // Being neither before nor after must carry over as well: if x ties with y and y with z,
        // then x has to tie with z.
        if (xy && yz) {
          EXPECT_TRUE(!less(x, z) && !less(z, x));
        }
      }
    }
  }
  const EidSet all(ids.begin(), ids.end());
  // Different ids must never compare as equal, or the set would silently drop one. All 24 have to
  // survive.
  EXPECT_EQ(ids.size(), all.size());
}

// ------------------------------------------------------------------ info texts

TEST_F(QRLEnvCacheTest, EnvInfoShowsTheCachedTitleOrTheId) {
  const boost::shared_ptr<QRLEnvConfig> config(new QRLEnvConfig());
  config->setType(kTestType);
  config->setName(QRLOptionalProperty<std::string>(std::string("web-01")));
  const QRLEnv named(eidOf(7), config);
  const std::string id = eidOf(7).toString();
  struct Case {
    const char* what;
    bool cache;
    bool cached;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"no cache in the process", false, false, id},
      {"not cached", true, false, id},
      {"cached", true, true, "web-01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    finiEnvCache();
    // The path is chosen anew for each row, after finiEnvCache has dropped the object of the row
    // before, since that object would otherwise go on answering.
    initEnvCache(c.cache ? path_ : std::string(), !c.cached);
    if (c.cached) {
      ASSERT_TRUE(envCache());
      ASSERT_EQ(0, envCache()->insert(named));
    }
    // Built from the id alone, so a name can only come from the cache. The message stays the
    // pattern "%title%"; toString fills in "web-01" for a cached environment and the id's text for
    // others.
    const QRLEnvInfo info(eidOf(7));
    EXPECT_EQ("env", info.getName());
    EXPECT_EQ("%title%", info.message);
    EXPECT_TRUE(info.translate);
    EXPECT_EQ(c.text, info.toString());
    EXPECT_EQ(id, info.getParameterByPath("eid"));
    EXPECT_EQ(c.cached ? "cachetest" : "", info.getParameterByPath("type"));

    QRLAlertData alert;
    alert.eid = eidOf(7);
    QRLInfo text("%env% is %type%", "alert", true);
    alert.toInfo(text);
    ASSERT_NE(nullptr, text.getParameter("env"));
    EXPECT_EQ(c.text + " is " + text.getParameter("type")->message, text.toString());
  }
  EXPECT_EQ("web-01", QRLEnvInfo(named).toString());
}

// ------------------------------------------------------------------ processes

TEST_F(QRLEnvCacheTest, AnotherProcessSeesChanges) {
  const boost::intrusive_ptr<QRLEnvCache> cache = envCache();
  ASSERT_TRUE(cache);
  ASSERT_EQ(0, cache->insert(makeEnv(1)));
  ASSERT_EQ(0, cache->insert(makeEnv(2)));
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The inherited object is not usable here: envCache opens another.
    const boost::intrusive_ptr<QRLEnvCache> mine = envCache();
    if (!mine || mine == cache) _exit(1);
    if (!mine->getEnvCopy(eidOf(1))) _exit(2);
    if (mine->remove(eidOf(2)) != 0) _exit(3);
    if (mine->insert(makeEnv(3)) != 0) _exit(4);
    const QRLEnvCache::EnvValuesListPtr list = mine->getEnvList();
    // Ids 1 and 2 were there, 2 was removed and 3 added, which leaves two entries. The exit codes
    // 1 to 5 tell the parent which step failed.
    if (!list || list->size() != 2) _exit(5);
    _exit(0);
  }
  ASSERT_EQ(0, waitChild(pid));
  // The child changed the contents but not the file itself, so the parent's object stays usable
  // and sees the changes without a reopen.
  EXPECT_TRUE(cache->isAccessible());
  EXPECT_FALSE(cache->getEnvCopy(eidOf(2)));
  EXPECT_TRUE(cache->getEnvCopy(eidOf(3)));
  const QRLEnvCache::EnvValuesListPtr list = cache->getEnvList();
  ASSERT_TRUE(list);
  EXPECT_EQ(2u, list->size());
}

TEST_F(QRLEnvCacheTest, RemovedFileIsLeftForTheCurrentOne) {
  const boost::intrusive_ptr<QRLEnvCache> cache = envCache();
  ASSERT_TRUE(cache);
  ASSERT_EQ(0, cache->insert(makeEnv(1)));
  const QRLEnvCache::EnvValuesListPtr old = cache->getEnvList();
  ASSERT_TRUE(old);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child sets up a new file at the same path. The parent's object still maps the old one,
    // which is why its changes below are refused with -9.
    initEnvCache(path_, true);
    const boost::intrusive_ptr<QRLEnvCache> mine = envCache();
    _exit(mine && mine->insert(makeEnv(2)) == 0 ? 0 : 1);
  }
  ASSERT_EQ(0, waitChild(pid));
  EXPECT_EQ(-9, cache->insert(makeEnv(3)));
  EXPECT_EQ(-9, cache->update(makeEnv(1)));
  EXPECT_EQ(-9, cache->remove(eidOf(1)));                // never 0 for a change that went nowhere
  EXPECT_EQ(eidOf(1), old->getEnv(eidOf(1))->getEID());  // old lists stay readable
  const boost::intrusive_ptr<QRLEnvCache> current = envCache();
  ASSERT_TRUE(current);
  EXPECT_NE(cache, current);
  EXPECT_TRUE(current->getEnvCopy(eidOf(2)));
  EXPECT_FALSE(current->getEnvCopy(eidOf(3)));
  EXPECT_EQ(0, current->insert(makeEnv(3)));
}

TEST_F(QRLEnvCacheTest, OtherProcessOrdersByKeysOfInsertedEnvironments) {
  QRLEnvFactory::getInstance().registerEnv(
      kTestType, boost::shared_ptr<QRLEnvChildFactory>(new KeyedFactory()));
  {
    std::lock_guard<std::mutex> guard(g_keysMutex);
    g_keys[eidOf(1)] = 9;
    g_keys[eidOf(2)] = 1;
  }
  sort_order_by_veid = 1;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const boost::intrusive_ptr<QRLEnvCache> mine = envCache();
    // The keys reach the child through the fork. It inserts id 1 with key 9 first and id 2 with
    // key 1 second, so the order of insertion cannot pass for the order of keys.
    _exit(mine && mine->insert(makeEnv(1)) == 0 && mine->insert(makeEnv(2)) == 0 ? 0 : 1);
  }
  ASSERT_EQ(0, waitChild(pid));
  const EidSet set{eidOf(1), eidOf(2), eidOf(3)};
  // Key 1 puts id 2 first, key 9 puts id 1 next, and id 3, which nobody inserted, comes last.
  EXPECT_EQ((std::vector<QRLEID>{eidOf(2), eidOf(1), eidOf(3)}),
            std::vector<QRLEID>(set.begin(), set.end()));
}

// ------------------------------------------------------------------ waits

// The child's side of StoppedPeer.
const test::Pipe* g_peerReached = nullptr;
const test::Pipe* g_peerResume = nullptr;
void parkInLock(int point) {
  if (point != cache_seam::kAfterLock) return;
  // The hook is cleared first so that the child parks once; later lock calls run through. The
  // child then reports that it holds the lock and waits, still inside it.
  cache_seam::stopHook.store(nullptr);
  g_peerReached->send();
  g_peerResume->receive(60000);
}

// Another process that takes the cache file's lock and stops inside it
// (SIGSTOP), until go() lets it finish or the object goes (SIGKILL).
class StoppedPeer {
 public:
  explicit StoppedPeer(const std::string& path) : child_([this, path] { return run(path); }) {
    stopped_ = reached_.receive() != 0;
    // The process stays alive while stopped, so it goes on holding the lock, and others must wait
    // out their bound. A test has to check stopped() first, since a child that never got the lock
    // blocks nobody.
    if (stopped_) child_.signal(SIGSTOP);
  }
  bool stopped() const { return stopped_; }
  // How it ended after it went on.
  std::string go() {
    child_.signal(SIGCONT);
    resume_.send();
    return child_.wait();
  }

 private:
  int run(const std::string& path) {
    typedef QRLCacheLogic<QRLEID, QRLEnvCoreBasic, QRLMappedMemoryManager> Logic;
    const boost::intrusive_ptr<Logic> mine =
        Logic::createInstance(path, true, true, 0x1000000, 16, 0x40000000);
    if (!mine) return 1;
    g_peerReached = &reached_;
    g_peerResume = &resume_;
    // Set only after the open has succeeded, so the locking done by createInstance does not park
    // the child. The getCopy that follows is what runs into the hook.
    cache_seam::stopHook.store(&parkInLock);
    (void)mine->getCopy(eidOf(1));
    return 0;
  }

  // The pipes must be declared before child_: members are built in this order, and the child
  // starts using both pipes as soon as child_ is built.
  test::Pipe reached_, resume_;
  test::Child child_;
  bool stopped_ = false;
};

// The lowered lock bound B of the tests below, whose figures are in B.
constexpr int kBoundMs = 1200;

// How long f took, in B.
template <class F>
double bounds(F f) {
  const auto began = std::chrono::steady_clock::now();
  f();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - began;
  // One full wait comes to about 1.0 and two to at least 2.0. The limit of 1.9 in the tests, 2280
  // ms, therefore tells one wait from two and leaves slack for a slow machine.
  return took.count() / kBoundMs;
}

class QRLEnvCacheWaitTest : public QRLEnvCacheTest {
 protected:
  void SetUp() override {
    // The base SetUp stores its own timeout of 2000, so it has to run first or it would overwrite
    // the lower one. It maps nothing yet, so the test's first mapping gets kBoundMs.
    QRLEnvCacheTest::SetUp();
    cache_seam::lockTimeoutMs.store(kBoundMs);  // for the mappings made from now on
  }
};

TEST_F(QRLEnvCacheWaitTest, ChangesThatCannotLookChangeNothingAndAskNoUpdater) {
  const boost::intrusive_ptr<QRLEnvCache> cache = envCache();
  ASSERT_TRUE(cache);
  const boost::shared_ptr<RecordingUpdater> u = useUpdater(kTestType);
  ASSERT_EQ(0, cache->insert(makeEnv(1)));
  // Drops the calls of the preparing insert, which had to come before the peer takes the lock.
  // From here on any entry, even a "skip?", is a failure.
  u->calls.clear();
  StoppedPeer peer(path_);
  ASSERT_TRUE(peer.stopped());
  struct Case {
    const char* call;
    std::function<int()> run;
  };
  const std::vector<Case> cases = {
      {"insert of a cached id", [&] { return cache->insert(makeEnv(1)); }},
      {"insert of a new id", [&] { return cache->insert(makeEnv(2)); }},
      {"update of a cached id", [&] { return cache->update(makeEnv(1)); }},
      {"remove of a cached id", [&] { return cache->remove(eidOf(1)); }},
      {"remove of a new id", [&] { return cache->remove(eidOf(2)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    int r = 0;
    EXPECT_LT(bounds([&] { r = c.run(); }), 1.9);  // one look, one wait
    EXPECT_EQ(-9, r);
    EXPECT_EQ(std::vector<std::string>(), u->calls);
    u->calls.clear();
  }
  EXPECT_EQ("exit 0", peer.go());
  EXPECT_TRUE(cache->getEnvCopy(eidOf(1)));
  EXPECT_FALSE(cache->getEnvCopy(eidOf(2)));
}

// Compares ids with the library's order, noting the longest call in B.
struct TimedLess {
  // A pointer, because std::set copies its comparator: all copies report to the same variable of
  // the test.
  double* longest;
  bool operator()(const QRLEID& a, const QRLEID& b) const {
    bool r = false;
    *longest = std::max(*longest, bounds([&] { r = QRLEnvIDComparator()(a, b); }));
    return r;
  }
};

TEST_F(QRLEnvCacheWaitTest, ComparisonsOpensAndTheLastReferenceWaitOneBound) {
  QRLEnvFactory::getInstance().registerEnv(
      kTestType, boost::shared_ptr<QRLEnvChildFactory>(new KeyedFactory()));
  {
    std::lock_guard<std::mutex> guard(g_keysMutex);
    g_keys[eidOf(1)] = 5;
    g_keys[eidOf(2)] = 3;
  }
  boost::intrusive_ptr<QRLEnvCache> cache = envCache();
  ASSERT_TRUE(cache);
  ASSERT_EQ(0, cache->insert(makeEnv(1)));
  ASSERT_EQ(0, cache->insert(makeEnv(2)));
  sort_order_by_veid = 1;
  const QRLEnvIDComparator less;
  EXPECT_TRUE(less(eidOf(2), eidOf(1)));  // by their keys
  StoppedPeer peer(path_);
  ASSERT_TRUE(peer.stopped());

  // One comparison looks both ids up under one hold. Ids that could not
  // be looked up sort as uncached ones: by id.
  bool r = true;
  // `r` starts as true, so the false expected below can only come from the comparison itself. By
  // key, id 2 would sort before id 1; by id it does not.
  EXPECT_LT(bounds([&] { r = less(eidOf(2), eidOf(1)); }), 1.9);
  EXPECT_FALSE(r);
  double longest = 0;
  std::set<QRLEID, TimedLess> set(TimedLess{&longest});
  // An insert may need several comparisons, each with a wait of its own, so the longest single
  // comparison is measured and not the time of the insert.
  for (std::int64_t n : {4, 2, 3, 1}) set.insert(eidOf(n));
  EXPECT_LT(longest, 1.9);
  EXPECT_EQ((std::vector<QRLEID>{eidOf(1), eidOf(2), eidOf(3), eidOf(4)}),
            std::vector<QRLEID>(set.begin(), set.end()));

  // An open that may recover makes no second try after a lock timeout.
  boost::intrusive_ptr<QRLEnvCache::Base> logic;
  EXPECT_LT(bounds([&] {
              logic =
                  QRLEnvCache::Base::createInstance(path_, false, true, 0x1000000, 16, 0x40000000);
            }),
            1.9);
  EXPECT_FALSE(logic);

  // The destructor of the last reference takes the lock once.
  finiEnvCache();
  EXPECT_LT(bounds([&] { cache.reset(); }), 1.9);
  EXPECT_EQ("exit 0", peer.go());
}

TEST_F(QRLEnvCacheWaitTest, ThreadsOpeningShareOneWaitAndFiniWaitsForNone) {
  // Opening once creates the file that the peer will lock; dropping the object forces the threads
  // below to open again.
  ASSERT_TRUE(envCache());
  finiEnvCache();
  StoppedPeer peer(path_);
  ASSERT_TRUE(peer.stopped());

  // Threads that ask while one opens share its single wait (no second try
  // after the timeout) and its empty result, timed from their common start.
  std::atomic<bool> go{false};
  std::vector<int> opened(4, 1);  // not vector<bool>: each thread writes its own element
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        while (!go.load()) std::this_thread::yield();
        opened[t] = envCache() ? 1 : 0;
      });
    }
    // Time runs from the common start to the last join. Four waits one after another would come to
    // about 4.0, and a second try to 2.0.
    const double all = bounds([&] {
      go.store(true);
      for (std::thread& th : threads) th.join();
    });
    EXPECT_LT(all, 1.9);
  }
  EXPECT_EQ(std::vector<int>(4, 0), opened);

  // finiEnvCache waits for no open in progress.
  std::atomic<bool> entering{false};
  std::thread opener([&] {
    entering.store(true);
    (void)envCache();
  });
  while (!entering.load()) std::this_thread::yield();
  // The opener can be in the middle of its wait here. The limit of 0.5, 600 ms, is well below a
  // full wait, so a finiEnvCache that stood in line behind the open would fail.
  EXPECT_LT(bounds([] { finiEnvCache(); }), 0.5);
  // Joined before the peer goes on, so the opener runs its wait to the end against a lock that is
  // still held.
  opener.join();
  EXPECT_EQ("exit 0", peer.go());
  EXPECT_TRUE(envCache());
}

// ------------------------------------------------------------------ threads

TEST_F(QRLEnvCacheTest, ThreadsOpenDropAndCompareWhileAnotherChanges) {
  sort_order_by_veid = 1;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    std::int64_t n = 1;
    while (!stop.load()) {
      const boost::intrusive_ptr<QRLEnvCache> cache = envCache();
      if (cache) {
        // Both ids stay within 1 to 8: n = 1 inserts id 2 and removes id 5. Results are ignored,
        // since an insert may well meet an id that is still cached.
        cache->insert(makeEnv(n % 8 + 1));
        cache->remove(eidOf((n + 3) % 8 + 1));
      }
      ++n;
    }
  });
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([t] {
      const QRLEnvIDComparator less;
      for (int i = 0; i < 200; ++i) {
        (void)less(eidOf(i % 8 + 1), eidOf((i + t) % 8 + 1));
        // Happens at i = 0, 50, 100 and 150, so the three readers drop the process's object twelve
        // times while others are using it.
        if (i % 50 == 0) finiEnvCache();
        // The local reference keeps this object alive for the list below even when another thread
        // calls finiEnvCache in the meantime.
        const boost::intrusive_ptr<QRLEnvCache> cache = envCache();
        if (cache) {
          const QRLEnvCache::EnvValuesListPtr list = cache->getEnvList();
          if (list)
            for (auto it = list->begin(); it != list->end(); ++it) (void)*it;
        }
      }
    });
  }
  for (std::thread& r : readers) r.join();
  // The writer is stopped only after the readers are done, so that changes go on during all of
  // their work.
  stop.store(true);
  writer.join();
  EXPECT_TRUE(envCache());
}

}  // namespace
}  // namespace QRL
