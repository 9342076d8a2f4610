// Several real processes on one cache file: forked children, a stop seam
// that parks a child at a named point inside the lock, SIGKILL and SIGSTOP
// from the parent, and a deadline on every wait.
//
// The seam: a child sets cache_seam::stopHook to parkAt(), which, at the
// armed point, tells the parent through a pipe and then waits there (until
// killed, or told to go on). Nothing but the child's own hook runs at the
// points; the library pays one predictable branch each.

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <random>
#include <thread>

#include "QRLCacheTestSupport.h"
#include "QRLProcessTestSupport.h"

namespace QRL {
namespace cachetest {
namespace {

using std::chrono::milliseconds;

using test::Child;
using test::Pipe;

// The child's side of the stop seam.
int g_armed = 0;
int g_skip = 0;  // occurrences of the armed point to pass first
const Pipe* g_reached = nullptr;
const Pipe* g_resume = nullptr;
void parkAt(int point) {
  if (point != g_armed || g_skip-- > 0) return;
  g_reached->send(static_cast<char>('0' + point));
  if (g_resume == nullptr || g_resume->receive(20000) == 0) {
    for (;;) pause();
  }
}
void arm(int point, const Pipe& reached, const Pipe* resume = nullptr, int skip = 0) {
  g_armed = point;
  g_skip = skip;
  g_reached = &reached;
  g_resume = resume;
  cache_seam::stopHook.store(&parkAt);
}

class CacheProcess : public CacheTest {
 protected:
  std::map<std::string, std::vector<unsigned char>> records() const {
    return checkPath(path_).records;
  }
};

std::string keyBytes(std::uint64_t n) {
  const QRLEID k = key(n);
  return std::string(reinterpret_cast<const char*>(&k), 16);
}

TEST_F(CacheProcess, ManyProcessesOpenAMissingPathOnce) {
  Pipe go;
  std::vector<std::unique_ptr<Child>> children;
  for (int i = 0; i < 8; ++i) {
    children.emplace_back(new Child([&] {
      if (go.receive() == 0) return 2;
      return open(path_) ? 0 : 1;
    }));
  }
  for (int i = 0; i < 8; ++i) go.send();
  for (auto& c : children) EXPECT_EQ(c->wait(), "exit 0");
  const std::vector<unsigned char> f = readFile(path_);
  EXPECT_EQ(f.size(), (2169 / QRLMemoryMappedFile::getMemoryPageSize() + 1) *
                          QRLMemoryMappedFile::getMemoryPageSize());
  EXPECT_EQ(get<std::uint64_t>(f, 16), 144u) << "one header set-up, one snapshot";
  EXPECT_EQ(checkFile(f).error, "");
}

TEST_F(CacheProcess, OtherProcessSeesEachChange) {
  CachePtr b = open(path_);
  ASSERT_TRUE(b);
  Pipe step, done;
  Child a([&] {
    CachePtr c = open(path_);
    if (!c) return 1;
    if (step.receive() == 0 || c->insert(key(1), source(1)) != 0) return 2;
    done.send();
    if (step.receive() == 0 || c->update(key(1), source(1, 1)) != 0) return 3;
    done.send();
    if (step.receive() == 0 || c->remove(key(1)) != 0) return 4;
    done.send();
    return 0;
  });
  step.send();
  ASSERT_EQ(done.receive(), '!');
  EXPECT_TRUE(sameImage(b->getCopy(key(1)).get(), image(1)));
  step.send();
  ASSERT_EQ(done.receive(), '!');
  Cache::ValuesListPtr list = b->getList();
  ASSERT_TRUE(list);
  EXPECT_TRUE(sameImage(list->find(key(1)), image(1, 1)));
  step.send();
  ASSERT_EQ(done.receive(), '!');
  EXPECT_FALSE(b->getCopy(key(1)));
  EXPECT_TRUE(sameImage(list->find(key(1)), image(1, 1))) << "the held view stays";
  EXPECT_EQ(a.wait(), "exit 0");
}

// B holds a list while A makes random changes and grows the file to
// several MiB; B's view stays byte for byte, then B follows.
TEST_F(CacheProcess, HeldListSurvivesChangesAndGrowthElsewhere) {
  CachePtr b = open(path_);
  ASSERT_TRUE(b);
  for (std::uint64_t k = 0; k < 50; ++k) ASSERT_EQ(b->insert(key(k), source(k)), 0);
  Cache::ValuesListPtr list = b->getList();
  ASSERT_TRUE(list);
  const std::uint64_t sizeBefore = fileSize();
  Child a([&] {
    CachePtr c = open(path_);
    if (!c) return 1;
    std::mt19937_64 rng(7);
    for (int i = 0; i < 1000; ++i) {
      const std::uint64_t k = rng() % 100;
      const int r = c->getCopy(key(k))
                        ? (rng() % 2 ? c->remove(key(k)) : c->update(key(k), source(k, i)))
                        : c->insert(key(k), source(k, i));
      if (r != 0) return 2;
    }
    for (std::uint64_t k = 1000; k < 1040; ++k) {
      if (c->insert(key(k), source(k, 0, 100000)) != 0) return 3;
    }
    return 0;
  });
  ASSERT_EQ(a.wait(), "exit 0");
  EXPECT_GT(fileSize(), sizeBefore + (4u << 20));
  EXPECT_EQ(list->size(), 50u);
  for (std::uint64_t k = 0; k < 50; ++k) EXPECT_TRUE(sameImage(list->find(key(k)), image(k))) << k;
  EXPECT_TRUE(sameImage(b->getCopy(key(1039)).get(), image(1039, 0, 100000)));
  EXPECT_EQ(b->insert(key(5000), source(5000, 0, 100000)), 0);
  list.reset();
  EXPECT_EQ(b->getTotalAllocatedSize(), b->getAchiveableSize());
  EXPECT_EQ(checkPath(path_).error, "");
}

TEST_F(CacheProcess, ConcurrentLargeInsertsLoseNothing) {
  ASSERT_TRUE(open(path_));
  auto writer = [this](std::uint64_t first) {
    return [this, first] {
      CachePtr c = open(path_);
      if (!c) return 1;
      for (std::uint64_t k = first; k < first + 20; ++k) {
        if (c->insert(key(k), source(k, 0, 60000)) != 0) return 2;
      }
      return 0;
    };
  };
  Child a(writer(0)), b(writer(100));
  std::uint64_t last = 0;
  bool shrank = false;
  for (int i = 0; i < 200 && (last < (2u << 20)); ++i) {
    const std::uint64_t s = fileSize();
    shrank = shrank || s < last;
    last = s;
    std::this_thread::sleep_for(milliseconds(1));
  }
  EXPECT_EQ(a.wait(), "exit 0");
  EXPECT_EQ(b.wait(), "exit 0");
  EXPECT_FALSE(shrank);
  const FileReport r = checkPath(path_);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.records.size(), 40u);
  for (std::uint64_t k : {0u, 19u, 100u, 119u})
    EXPECT_EQ(r.records.at(keyBytes(k)), image(k, 0, 60000));
}

TEST_F(CacheProcess, SmallMaxFileBytesStopsOnlyTheGrower) {
  const std::uint64_t max = 65536;
  CachePtr b = open(path_, false, max);
  ASSERT_TRUE(b);
  ASSERT_EQ(b->insert(key(1), source(1)), 0);
  Child a([&] {
    CachePtr c = open(path_, false, max);
    if (!c) return 1;
    for (std::uint64_t k = 10; k < 1000; ++k) {
      const int r = c->insert(key(k), source(k, 0, 4000));
      if (r == -10) return 0;
      if (r != 0) return 2;
    }
    return 3;
  });
  ASSERT_EQ(a.wait(), "exit 0");
  EXPECT_LE(fileSize(), max);
  const FileReport r = checkPath(path_);
  EXPECT_EQ(r.error, "");
  EXPECT_TRUE(sameImage(b->getCopy(key(1)).get(), image(1)));
  EXPECT_TRUE(sameImage(b->getCopy(key(10)).get(), image(10, 0, 4000)));
}

// A holder killed at each stop point: inside a structural step the file
// is retired and recreated; anywhere else nothing committed is lost.
TEST_F(CacheProcess, HolderKilledAtEachStopPoint) {
  struct Row {
    int point;
    int skip;
    bool retires;
  };
  const Row rows[] = {
      {cache_seam::kAfterLock, 0, false},         {cache_seam::kAfterMarkerSet, 0, true},
      {cache_seam::kInRecordCopy, 0, false},      {cache_seam::kAfterIndexChange, 0, true},
      {cache_seam::kAfterFileExtended, 0, false}, {cache_seam::kInHeaderSetup, 0, true},
      {cache_seam::kInSnapshotRelease, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.point);
    std::filesystem::remove(path_);
    if (row.point != cache_seam::kInHeaderSetup) {
      CachePtr c = open(path_);
      ASSERT_TRUE(c);
      for (std::uint64_t k = 0; k < 5; ++k) ASSERT_EQ(c->insert(key(k), source(k)), 0);
    }
    Pipe reached;
    Child holder([&] {
      CachePtr c;
      Cache::ValuesListPtr list;
      if (row.point != cache_seam::kInHeaderSetup) {
        c = open(path_);
        if (!c) return 1;
        if (row.point == cache_seam::kInSnapshotRelease) {
          list = c->getList();
          if (!list || c->insert(key(50), source(50)) != 0) return 2;
        }
      }
      arm(row.point, reached, nullptr, row.skip);
      if (row.point == cache_seam::kInHeaderSetup) open(path_);
      if (row.point == cache_seam::kInSnapshotRelease) list.reset();
      if (row.point == cache_seam::kAfterFileExtended) c->insert(key(60), source(60, 0, 100000));
      c->insert(key(70), source(70));
      return 3;
    });
    ASSERT_NE(reached.receive(), 0) << "the holder reached its point";
    holder.signal(SIGKILL);
    EXPECT_EQ(holder.wait(), "signal 9");

    CachePtr c = open(path_);
    ASSERT_TRUE(c);
    const FileReport r = checkPath(path_);
    EXPECT_EQ(r.error, "");
    if (row.retires) {
      EXPECT_TRUE(r.records.empty()) << "a fresh file";
    } else {
      for (std::uint64_t k = 0; k < 5; ++k)
        EXPECT_TRUE(sameImage(c->getCopy(key(k)).get(), image(k)));
      EXPECT_GE(c->getTotalAllocatedSize(), c->getAchiveableSize());
    }
    EXPECT_EQ(c->insert(key(90), source(90)), 0) << "the others go on";
  }
}

// Kills at random moments under load: every record read is one some
// process committed, and nothing committed is lost unless the file was
// retired as a whole.
TEST_F(CacheProcess, HolderKilledAtRandomMomentsUnderLoad) {
  std::mt19937 rng(11);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove(path_);
    Pipe log;
    Child worker([&] {
      CachePtr c = open(path_);
      if (!c) return 1;
      std::mt19937_64 r(round);
      for (std::uint64_t i = 0;; ++i) {
        const std::uint64_t k = r() % 30;
        log.send(static_cast<char>('a' + k));  // about to change k
        const int rc = c->getCopy(key(k)) ? c->remove(key(k)) : c->insert(key(k), source(k));
        if (rc != 0) return 2;
        log.send('+');  // committed
      }
    });
    std::this_thread::sleep_for(milliseconds(5 + rng() % 30));
    worker.signal(SIGKILL);
    EXPECT_EQ(worker.wait(), "signal 9");
    std::set<std::uint64_t> present;
    std::uint64_t inFlight = 99;
    for (char b; (b = log.receive(0)) != 0;) {
      if (b != '+') {
        inFlight = static_cast<std::uint64_t>(b - 'a');
      } else if (!present.erase(inFlight)) {
        present.insert(inFlight);
      }
    }
    CachePtr c = open(path_);
    ASSERT_TRUE(c);
    const FileReport r = checkPath(path_);
    EXPECT_EQ(r.error, "");
    for (const auto& rec : r.records) {
      std::uint64_t k = 0;
      while (keyBytes(k) != rec.first && k < 30) ++k;
      EXPECT_EQ(rec.second, image(k)) << "no torn record";
    }
    if (r.records.empty() && present.size() > 1) continue;  // retired as a whole
    for (std::uint64_t k = 0; k < 30; ++k) {
      if (k == inFlight) continue;  // committed or not, both are right
      EXPECT_EQ(static_cast<bool>(c->getCopy(key(k))), present.count(k) != 0) << k;
    }
  }
}

TEST_F(CacheProcess, HolderKilledWithListsOpenLeaksBoundedly) {
  CachePtr c = open(path_);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->insert(key(1), source(1)), 0);
  Pipe ready;
  Child holder([&] {
    CachePtr mine = open(path_);
    std::vector<Cache::ValuesListPtr> lists;
    for (int i = 0; i < 3; ++i) lists.push_back(mine->getList());
    ready.send();
    for (;;) pause();
    return 0;
  });
  ASSERT_EQ(ready.receive(), '!');
  holder.signal(SIGKILL);
  EXPECT_EQ(holder.wait(), "signal 9");
  ASSERT_EQ(c->insert(key(2), source(2)), 0);
  ASSERT_EQ(c->update(key(1), source(1, 1)), 0);
  EXPECT_GT(c->getTotalAllocatedSize(), c->getAchiveableSize()) << "the dead holder's view";
  EXPECT_LT(c->getTotalAllocatedSize() - c->getAchiveableSize(), 1024u);
  EXPECT_TRUE(sameImage(c->getCopy(key(1)).get(), image(1, 1)));
  EXPECT_EQ(checkPath(path_).error, "");
}

// A file cut short under a process's mapping (by any process of the user)
// is damage: the next call fails and retires it, and nothing faults.
TEST_F(CacheProcess, ShortenedFileKillsNoProcess) {
  for (const off_t length : {off_t(0), off_t(4096)}) {
    SCOPED_TRACE(length);
    std::filesystem::remove(path_);
    Child user([&] {
      CachePtr c = open(path_);
      if (!c) return 1;
      for (std::uint64_t k = 0; k < 2000; ++k) {
        if (c->insert(key(k), source(k)) != 0) return 2;
      }
      if (truncate(path_.c_str(), length) != 0) return 3;
      if (c->getCopy(key(1))) return 4;
      if (c->isAccessible() || c->insert(key(5000), source(5000)) != -7) return 5;
      return c->getTotalAllocatedSize() == 0 ? 0 : 6;
    });
    EXPECT_EQ(user.wait(), "exit 0");
    const std::vector<unsigned char> cut = readFile(path_);
    EXPECT_EQ(cut.size(), static_cast<std::size_t>(length)) << "never grown back";
    if (length > 73) {
      EXPECT_EQ(get<std::int32_t>(cut, 73), 0) << "retired";
    }
    CachePtr c = open(path_);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->getCopy(key(1))) << "a fresh file";
    EXPECT_EQ(c->insert(key(1), source(1)), 0);
    EXPECT_EQ(checkPath(path_).error, "");
  }
}

TEST_F(CacheProcess, StoppedHolderCostsABoundedWait) {
  cache_seam::lockTimeoutMs.store(300);
  CachePtr c = open(path_);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->insert(key(1), source(1)), 0);
  Pipe reached, resume;
  Child holder([&] {
    CachePtr mine = open(path_);
    arm(cache_seam::kAfterLock, reached, &resume);
    return mine->insert(key(2), source(2)) == 0 ? 0 : 1;
  });
  ASSERT_NE(reached.receive(), 0);
  holder.signal(SIGSTOP);
  const std::vector<unsigned char> before = readFile(path_);
  CachePtr waiting = open(path_, true);  // its own bound; opening waits too
  EXPECT_FALSE(waiting);
  EXPECT_EQ(c->insert(key(3), source(3)), -9);
  EXPECT_FALSE(c->getCopy(key(1)));
  EXPECT_EQ(readFile(path_), before);
  holder.signal(SIGCONT);
  resume.send();
  EXPECT_EQ(holder.wait(), "exit 0");
  EXPECT_EQ(c->insert(key(3), source(3)), 0);
  EXPECT_TRUE(sameImage(c->getCopy(key(2)).get(), image(2)));
}

TEST_F(CacheProcess, RecreatedFileIsFollowed) {
  CachePtr a = open(path_);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->insert(key(1), source(1)), 0);
  Cache::ValuesListPtr list = a->getList();
  const int orphanFd = ::open(path_.c_str(), O_RDONLY);
  ASSERT_GE(orphanFd, 0);
  Child c([&] {
    std::filesystem::remove(path_);
    CachePtr fresh = open(path_);
    return fresh && fresh->insert(key(7), source(7)) == 0 ? 0 : 1;
  });
  ASSERT_EQ(c.wait(), "exit 0");
  std::vector<unsigned char> orphan(fileSize() * 4);
  const ssize_t before = pread(orphanFd, orphan.data(), orphan.size(), 0);
  EXPECT_EQ(a->insert(key(2), source(2)), -9);
  EXPECT_FALSE(a->isAccessible());
  std::vector<unsigned char> after(orphan.size());
  EXPECT_EQ(pread(orphanFd, after.data(), after.size(), 0), before);
  EXPECT_EQ(after, orphan) << "nothing lands in the orphan";
  close(orphanFd);
  EXPECT_TRUE(sameImage(list->find(key(1)), image(1)));
  a = open(path_);
  ASSERT_TRUE(a);
  EXPECT_TRUE(sameImage(a->getCopy(key(7)).get(), image(7)));
}

TEST_F(CacheProcess, RemovedOrInvalidatedFileIsReopenedByAll) {
  for (const bool invalidate : {false, true}) {
    SCOPED_TRACE(invalidate);
    std::filesystem::remove(path_);
    CachePtr a = open(path_);
    ASSERT_TRUE(a);
    ASSERT_EQ(a->insert(key(1), source(1)), 0);
    Pipe opened, go, result;
    Child b([&] {
      CachePtr mine = open(path_);
      opened.send();
      if (!mine || go.receive() == 0) return 1;
      if (mine->insert(key(2), source(2)) != -9 || mine->isAccessible()) return 2;
      mine = open(path_);
      if (!mine) return 3;
      struct stat st;
      lstat(path_.c_str(), &st);
      result.send(static_cast<char>(st.st_ino & 0x7F) | 1);
      return 0;
    });
    ASSERT_EQ(opened.receive(), '!');
    Child c([&] {
      if (invalidate) {
        patch<std::int32_t>(path_, 73, 0);
      } else {
        std::filesystem::remove(path_);
      }
      return 0;
    });
    ASSERT_EQ(c.wait(), "exit 0");
    EXPECT_EQ(a->remove(key(1)), -9);
    a = open(path_);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->getCopy(key(1))) << "a fresh file";
    go.send();
    EXPECT_EQ(result.receive(), static_cast<char>(inode() & 0x7F) | 1)
        << "B follows to the same file";
    EXPECT_EQ(b.wait(), "exit 0");
  }
}

TEST_F(CacheProcess, ForeignLayoutIsLeftToItsOwner) {
  ASSERT_TRUE(open(path_));
  patch<std::int32_t>(path_, 65, 120);
  const std::vector<unsigned char> before = readFile(path_);
  const ino_t ino = inode();
  std::vector<std::unique_ptr<Child>> children;
  for (int i = 0; i < 3; ++i) children.emplace_back(new Child([&] { return open(path_) ? 1 : 0; }));
  for (auto& child : children) EXPECT_EQ(child->wait(), "exit 0");
  EXPECT_FALSE(open(path_));
  EXPECT_EQ(inode(), ino);
  EXPECT_EQ(readFile(path_), before);
}

TEST_F(CacheProcess, ListsOfAnotherProcessDoNotCount) {
  Pipe ready, done;
  Child a([&] {
    CachePtr c = open(path_);
    std::vector<Cache::ValuesListPtr> lists;
    for (int i = 0; i < 16; ++i) {
      lists.push_back(c->getList());
      if (!lists.back()) return 1;
    }
    ready.send();
    done.receive();
    return 0;
  });
  ASSERT_EQ(ready.receive(), '!');
  CachePtr b = open(path_);
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->getList());
  done.send();
  EXPECT_EQ(a.wait(), "exit 0");
}

// K processes of T threads each, every thread on its own keys, against a
// model it keeps itself.
TEST_F(CacheProcess, ProcessesAndThreadsAgreeWithTheirModels) {
  ASSERT_TRUE(open(path_));
  constexpr int kProcesses = 3, kThreads = 3, kOps = 200;
  std::vector<std::unique_ptr<Child>> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.emplace_back(new Child([&, p] {
      CachePtr c = open(path_);
      if (!c) return 1;
      std::atomic<int> failures{0};
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
          const std::uint64_t first = 1000 * (p * kThreads + t + 1);
          std::map<std::uint64_t, std::uint64_t> model;
          std::mt19937_64 r(first);
          for (int i = 0; i < kOps; ++i) {
            const std::uint64_t k = first + r() % 20;
            auto it = model.find(k);
            int rc;
            if (it == model.end()) {
              rc = c->insert(key(k), source(k, i));
              model[k] = i;
            } else if (r() % 3 == 0) {
              rc = c->remove(key(k));
              model.erase(it);
            } else if (r() % 2 == 0) {
              rc = c->update(key(k), source(k, i));
              it->second = i;
            } else {
              Cache::ValuesListPtr list = c->getList();
              rc = list && sameImage(list->find(key(k)), image(k, it->second)) ? 0 : 1;
            }
            if (rc != 0) ++failures;
          }
          for (std::uint64_t k = first; k < first + 20; ++k) {
            auto copy = c->getCopy(key(k));
            auto m = model.find(k);
            if (m == model.end() ? static_cast<bool>(copy)
                                 : !sameImage(copy.get(), image(k, m->second)))
              ++failures;
          }
        });
      }
      for (auto& t : threads) t.join();
      return failures.load() == 0 ? 0 : 2;
    }));
  }
  for (auto& child : children) EXPECT_EQ(child->wait(milliseconds(60000)), "exit 0");
  CachePtr c = open(path_);
  EXPECT_EQ(c->getTotalAllocatedSize(), c->getAchiveableSize());
  EXPECT_EQ(checkPath(path_).error, "");
}

TEST_F(CacheProcess, FullDiskDuringGrowthFailsCleanly) {
  CachePtr c = open(path_);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->insert(key(1), source(1)), 0);
  Child grower([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{static_cast<rlim_t>(fileSize() + 16384), RLIM_INFINITY};
    lim.rlim_max = RLIM_INFINITY;
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return 1;
    CachePtr mine = open(path_);
    if (!mine) return 2;
    if (mine->insert(key(2), source(2, 0, 200000)) != -10) return 3;
    return mine->isAccessible() && mine->insert(key(3), source(3)) == 0 ? 0 : 4;
  });
  EXPECT_EQ(grower.wait(), "exit 0");
  EXPECT_TRUE(sameImage(c->getCopy(key(1)).get(), image(1)));
  EXPECT_TRUE(sameImage(c->getCopy(key(3)).get(), image(3)));
  EXPECT_EQ(get<std::int32_t>(readFile(path_), 73), 1);
  EXPECT_EQ(checkPath(path_).error, "");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QRL_CACHE_TEST_NO_AS_LIMIT 1
#endif
#endif
#else
#define QRL_CACHE_TEST_NO_AS_LIMIT 1
#endif

TEST_F(CacheProcess, RemapFailureStaysInItsProcess) {
#ifdef QRL_CACHE_TEST_NO_AS_LIMIT
  GTEST_SKIP() << "sanitizers reserve the address space that the limit would count";
#else
  CachePtr c = open(path_);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->insert(key(1), source(1)), 0);
  Pipe ready, go;
  Child small([&] {
    CachePtr mine = open(path_);
    if (!mine) return 1;
    // The address space in use now, and a little more: no room for a
    // mapping of the grown file.
    rlimit lim{};
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    lim.rlim_cur = lim.rlim_max = pages * QRLMemoryMappedFile::getMemoryPageSize() + (4u << 20);
    ready.send();
    if (go.receive() == 0) return 2;
    if (setrlimit(RLIMIT_AS, &lim) != 0) return 3;
    if (mine->insert(key(2), source(2)) != -9) return 4;
    return mine->isAccessible() ? 0 : 5;
  });
  ASSERT_EQ(ready.receive(), '!');
  ASSERT_EQ(c->insert(key(9), source(9, 0, 12u << 20)), 0);  // grows the file past the limit
  go.send();
  EXPECT_EQ(small.wait(), "exit 0");
  EXPECT_EQ(get<std::int32_t>(readFile(path_), 73), 1);
  EXPECT_EQ(c->insert(key(3), source(3)), 0);
  EXPECT_TRUE(sameImage(c->getCopy(key(1)).get(), image(1)));
#endif
}

TEST_F(CacheProcess, ForkedChildMustOpenItsOwn) {
  CachePtr c = open(path_);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->insert(key(1), source(1)), 0);
  Child child([&] {
    if (c->isAccessible()) return 1;
    if (c->insert(key(2), source(2)) != -9) return 2;
    if (c->getCopy(key(1))) return 3;
    CachePtr mine = open(path_);
    if (!mine || !sameImage(mine->getCopy(key(1)).get(), image(1))) return 4;
    return mine->insert(key(3), source(3)) == 0 ? 0 : 5;
  });
  EXPECT_EQ(child.wait(), "exit 0");
  EXPECT_TRUE(c->isAccessible());
  EXPECT_EQ(c->insert(key(2), source(2)), 0);
  EXPECT_TRUE(sameImage(c->getCopy(key(3)).get(), image(3)));
}

}  // namespace
}  // namespace cachetest
}  // namespace QRL
