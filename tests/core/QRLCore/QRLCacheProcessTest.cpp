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
// Both pointers are borrowed from the test body, so the pipes must outlive the child's work. A
// null g_resume means that nothing will ever let the child go on.
const Pipe* g_reached = nullptr;
const Pipe* g_resume = nullptr;
// The skip count goes down only when the armed point is hit, since the first test short-circuits.
// With a skip of 2, the first two hits take g_skip from 2 to 0 and return; the third finds 0 and
// parks.
void parkAt(int point) {
  if (point != g_armed || g_skip-- > 0) return;
  // The byte is '0' plus the point, so it cannot be taken for the 0 that receive() gives when no
  // byte came.
  g_reached->send(static_cast<char>('0' + point));
  if (g_resume == nullptr || g_resume->receive(20000) == 0) {
    // pause() returns after a handled signal, hence the loop: a child that got no byte to go on
    // must not leave the point and finish its change.
    for (;;) pause();
  }
}
// Call this in the child after its preparations, because points passed before it do not count
// towards skip. The hook is stored last, so parkAt() finds the other variables already set.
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

// The raw 16 bytes of a key are the form in which checkPath() indexes its records, so the tests
// can look up a record by its number.
std::string keyBytes(std::uint64_t n) {
  const QRLEID k = key(n);
  return std::string(reinterpret_cast<const char*>(&k), 16);
}

TEST_F(CacheProcess, ManyProcessesOpenAMissingPathOnce) {
  Pipe go;
  std::vector<std::unique_ptr<Child>> children;
  for (int i = 0; i < 8; ++i) {
    // A child reports through its exit code: the lambda's return value comes back from wait() as
    // "exit N". Different numbers for different steps tell the parent which one failed, here 2 for
    // no go-ahead and 1 for a failed open.
    children.emplace_back(new Child([&] {
      if (go.receive() == 0) return 2;
      return open(path_) ? 0 : 1;
    }));
  }
  // The children block on the pipe until all eight exist, and each takes one byte. Without this
  // gate the first child could finish its open before the last was forked, and the opens would not
  // compete.
  for (int i = 0; i < 8; ++i) go.send();
  for (auto& c : children) EXPECT_EQ(c->wait(), "exit 0");
  const std::vector<unsigned char> f = readFile(path_);
  // The expected size is 2169 bytes rounded up to whole pages: 2169 / 4096 + 1 gives one page,
  // 4096 bytes; with 16384-byte pages it is one page too.
  EXPECT_EQ(f.size(), (2169 / QRLMemoryMappedFile::getMemoryPageSize() + 1) *
                          QRLMemoryMappedFile::getMemoryPageSize());
  EXPECT_EQ(get<std::uint64_t>(f, 16), 144u) << "one header set-up, one snapshot";
  EXPECT_EQ(checkFile(f).error, "");
}

TEST_F(CacheProcess, OtherProcessSeesEachChange) {
  CachePtr b = open(path_);
  ASSERT_TRUE(b);
  Pipe step, done;
  // The child opens the path itself, since a cache inherited over fork refuses its calls. The two
  // pipes make the processes take turns: the parent looks only after a change has returned, and
  // the child changes nothing more until the next step byte.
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
  // Taken between the update and the remove, this list must go on showing image(1, 1) after
  // getCopy() has stopped finding the key.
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
    // A fixed seed repeats the same sequence of changes in each run.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 1000; ++i) {
      // Keys run from 0 to 99 and only 0 to 49 exist at the start, so inserts, updates and removes
      // all come up from the beginning. getCopy() picks the call that fits the key's state, which
      // makes any non-zero result an error.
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
  // The forty large records carry 40 * 100000 = 4000000 bytes of data, a little less than the
  // 4194304 asked for, so the check also counts on space used beyond the data itself.
  EXPECT_GT(fileSize(), sizeBefore + (4u << 20));
  EXPECT_EQ(list->size(), 50u);
  for (std::uint64_t k = 0; k < 50; ++k) EXPECT_TRUE(sameImage(list->find(key(k)), image(k))) << k;
  // Key 1039 is the last one the child wrote, after the file had grown, so b has to reach data
  // beyond the size it knew when it opened.
  EXPECT_TRUE(sameImage(b->getCopy(key(1039)).get(), image(1039, 0, 100000)));
  EXPECT_EQ(b->insert(key(5000), source(5000, 0, 100000)), 0);
  // The list must go before the sizes are compared: its snapshot keeps old records allocated that
  // the current index no longer counts.
  list.reset();
  EXPECT_EQ(b->getTotalAllocatedSize(), b->getAchiveableSize());
  EXPECT_EQ(checkPath(path_).error, "");
}

TEST_F(CacheProcess, ConcurrentLargeInsertsLoseNothing) {
  ASSERT_TRUE(open(path_));
  auto writer = [this](std::uint64_t first) {
    // The returned lambda runs after writer() has returned, so it holds its own copy of first
    // instead of a reference to the parameter.
    return [this, first] {
      CachePtr c = open(path_);
      if (!c) return 1;
      for (std::uint64_t k = first; k < first + 20; ++k) {
        if (c->insert(key(k), source(k, 0, 60000)) != 0) return 2;
      }
      return 0;
    };
  };
  // The two key ranges, 0 to 19 and 100 to 119, do not overlap, so each insert must succeed and
  // the file must end with 40 records whichever way the writers interleave.
  Child a(writer(0)), b(writer(100));
  std::uint64_t last = 0;
  bool shrank = false;
  // The parent samples the size while the writers run, for at most 200 turns of about 1 ms, and
  // stops early at 2 MiB. The writers put in 40 * 60000 = 2400000 bytes, so that mark is within
  // reach. A size below the previous sample means one writer cut off the other's growth.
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
  // The first and last key of each writer stand for the rest. A missing key makes at() throw,
  // which also fails the test.
  for (std::uint64_t k : {0u, 19u, 100u, 119u})
    EXPECT_EQ(r.records.at(keyBytes(k)), image(k, 0, 60000));
}

TEST_F(CacheProcess, SmallMaxFileBytesStopsOnlyTheGrower) {
  const std::uint64_t max = 65536;
  // Both processes pass the same limit, and this one stores its record first, so it can be read
  // again after the other has run into the limit.
  CachePtr b = open(path_, false, max);
  ASSERT_TRUE(b);
  ASSERT_EQ(b->insert(key(1), source(1)), 0);
  Child a([&] {
    CachePtr c = open(path_, false, max);
    if (!c) return 1;
    // 65536 / 4000 leaves room for at most 16 such records, so -10, the answer when the file may
    // not grow, must come long before key 1000. Reaching the loop's end gives exit 3.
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

// A holder killed at each stop point, inside every kind of step (taken up
// again by the next locker) and outside any: every record committed before
// stays, byte for byte, in the same file, and nothing stays allocated that
// no one holds. With a list held by a living process, the file keeps that
// list's snapshot too.
TEST_F(CacheProcess, HolderKilledAtEachStopPointLosesOnlyItsChange) {
  enum Action { kInsert, kUpdate, kRemove, kBigInsert, kRelease, kSetUp };
  struct Row {
    const char* what;
    Action action;
    int point;
    // Counts earlier passes of the same point within this one change, from arm() on.
    int skip;
    bool listHeldHere;  // this process holds a list across the change
  };
  // Rows that share a point differ by skip, which follows the library's order of steps. For an
  // insert, kAfterMarkerSet with skip 0 is the allocation and with skip 1 the index change; with a
  // list held, skip 1 is the index copy and skip 2 the snapshot switch. A step added, dropped or
  // moved in the library shifts these numbers.
  const Row rows[] = {
      {"insert, after the lock", kInsert, cache_seam::kAfterLock, 0, false},
      {"insert, allocating its record", kInsert, cache_seam::kAfterMarkerSet, 0, false},
      {"insert, copying its record", kInsert, cache_seam::kInRecordCopy, 0, false},
      {"insert, index change begun", kInsert, cache_seam::kAfterMarkerSet, 1, false},
      {"insert, index half shifted", kInsert, cache_seam::kInIndexShift, 0, false},
      {"insert, index changed", kInsert, cache_seam::kAfterIndexChange, 0, false},
      {"insert, index copied for a holder", kInsert, cache_seam::kAfterMarkerSet, 1, true},
      {"insert, snapshot switched for a holder", kInsert, cache_seam::kAfterMarkerSet, 2, true},
      {"insert, index changed beside a holder", kInsert, cache_seam::kAfterIndexChange, 0, true},
      {"update, allocating", kUpdate, cache_seam::kAfterMarkerSet, 0, false},
      {"update, slot set", kUpdate, cache_seam::kAfterIndexChange, 0, false},
      {"update, freeing the old record", kUpdate, cache_seam::kAfterMarkerSet, 2, false},
      {"remove, index change begun", kRemove, cache_seam::kAfterMarkerSet, 0, false},
      {"remove, index half shifted", kRemove, cache_seam::kInIndexShift, 0, false},
      {"remove, freeing the record", kRemove, cache_seam::kAfterMarkerSet, 1, false},
      {"remove, index half shifted beside a holder", kRemove, cache_seam::kInIndexShift, 0, true},
      {"growth, file extended", kBigInsert, cache_seam::kAfterFileExtended, 0, false},
      {"growth, heap extended", kBigInsert, cache_seam::kAfterMarkerSet, 1, false},
      {"list released, blocks not yet freed", kRelease, cache_seam::kInSnapshotRelease, 0, false},
      {"new file, header half set up", kSetUp, cache_seam::kInHeaderSetup, 0, false},
  };
  constexpr std::uint64_t kRecords = 40;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row starts without a file. The set-up row depends on it: its child's open() must be the
    // one that creates the header.
    std::filesystem::remove(path_);
    std::map<std::string, std::vector<unsigned char>> committed;
    if (row.action != kSetUp) {
      CachePtr c = open(path_);
      ASSERT_TRUE(c);
      for (std::uint64_t k = 0; k < kRecords; ++k) {
        ASSERT_EQ(c->insert(key(k), source(k)), 0);
        committed[keyBytes(k)] = image(k);
      }
      // Key 20 goes back in the middle of the index, key 5 leaves it.
      ASSERT_EQ(c->remove(key(20)), 0);
      committed.erase(keyBytes(20));
    }
    CachePtr mine;
    Cache::ValuesListPtr held;
    if (row.listHeldHere) {
      mine = open(path_);
      ASSERT_TRUE(mine);
      held = mine->getList();
      ASSERT_TRUE(held);
    }
    Pipe reached;
    Child holder([&] {
      // For the set-up row the open is itself the change under test, so it has to wait until the
      // stop is armed.
      CachePtr c = row.action == kSetUp ? nullptr : open(path_);
      Cache::ValuesListPtr list;
      if (row.action == kRelease) {
        list = c->getList();
        // With the list held, this update leaves the old record of key 1 alive for the list alone,
        // so that dropping the list later has blocks to free. It is done before arm() and so
        // counts as committed.
        if (!list || c->update(key(1), source(1, 1)) != 0) return 2;
      }
      if (row.action != kSetUp && !c) return 1;
      // Armed last, so that the points passed by the open, the list and the update above neither
      // stop the child nor use up the skip count.
      arm(row.point, reached, nullptr, row.skip);
      switch (row.action) {
        case kInsert:
          c->insert(key(20), source(20, 2));
          break;
        case kUpdate:
          c->update(key(3), source(3, 2));
          break;
        case kRemove:
          c->remove(key(5));
          break;
        case kBigInsert:
          c->insert(key(60), source(60, 0, 100000));
          break;
        case kRelease:
          list.reset();
          break;
        case kSetUp:
          open(path_);
          break;
      }
      reached.send('-');  // went by without stopping: the row is wrong
      return 3;
    });
    // Three outcomes: 0 means that no byte came, '-' that the change ran through without stopping,
    // and anything else that the child is parked at its point.
    const char got = reached.receive();
    ASSERT_NE(got, 0) << "the holder reached its point";
    ASSERT_NE(got, '-') << "the holder never stopped at its point";
    // SIGKILL cannot be caught, so no destructor or unlock runs in the holder, and the file stays
    // exactly as it was at the point.
    holder.signal(SIGKILL);
    EXPECT_EQ(holder.wait(), "signal 9");
    // The child's update of key 1 happened in another process, so the parent's own model has to be
    // brought up to date here.
    if (row.action == kRelease) committed[keyBytes(1)] = image(1, 1);
    // Held open, the file's inode cannot go to a file made in its place.
    const int original = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(original, 0);
    struct stat before;
    ASSERT_EQ(fstat(original, &before), 0);

    // This open comes before the check on purpose: it is the next locker, which has to finish or
    // undo the interrupted step before the file can be read as whole.
    CachePtr c = open(path_);
    ASSERT_TRUE(c);
    EXPECT_EQ(inode(), before.st_ino) << "the same file";
    ::close(original);
    const FileReport r = checkPath(path_);
    EXPECT_EQ(r.error, "");
    // The tests below find 0 at this offset in a retired file and write 0 there to invalidate one,
    // so 1 shows that the file was repaired and not given up.
    EXPECT_EQ(get<std::int32_t>(readFile(path_), 73), 1);
    EXPECT_EQ(readFile(path_)[48], 0);
    // The change cut short is there or not; everything else as committed.
    const std::string inFlight = row.action == kInsert   ? keyBytes(20)
                                 : row.action == kUpdate ? keyBytes(3)
                                 : row.action == kRemove ? keyBytes(5)
                                                         : keyBytes(60);
    for (const auto& rec : committed) {
      if (rec.first == inFlight) continue;
      ASSERT_TRUE(r.records.count(rec.first)) << "a committed record lost";
      EXPECT_EQ(r.records.at(rec.first), rec.second);
    }
    // The loop above finds lost records; this one finds records that should not exist, such as a
    // removed one that came back.
    for (const auto& rec : r.records) {
      if (rec.first == inFlight) continue;
      EXPECT_TRUE(committed.count(rec.first)) << "never committed";
    }
    if (held) {
      // 40 inserts less key 20 leave 39. The list was taken before the change, so it must still
      // show key 5 after its removal and must not show the new key 20.
      EXPECT_EQ(held->size(), kRecords - 1);
      for (std::uint64_t k = 0; k < kRecords; ++k) {
        if (k == 20) continue;
        EXPECT_TRUE(sameImage(held->find(key(k)), image(k))) << "the held view, " << k;
      }
      held.reset();
    }
    // Compared after held.reset(), since a list still held would rightly keep extra blocks
    // allocated. Equality then shows that the dead holder's half-made blocks were freed as well.
    EXPECT_EQ(c->getTotalAllocatedSize(), c->getAchiveableSize()) << "nothing kept counted";
    EXPECT_EQ(c->insert(key(90), source(90)), 0) << "the others go on";
    EXPECT_EQ(c->update(key(90), source(90, 1)), 0);
  }
}

// Kills at random moments under load: every record read is one some
// process committed, and nothing committed is lost.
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
        // The pipe is a journal that outlives the worker: a letter before each change and '+'
        // after it. The highest letter is 'a' + 29 = '~', so no letter can be mistaken for '+' or
        // for the 0 that ends the reading.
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
    // 99 lies outside the keys 0 to 29, so if the worker died before its first change no key is
    // left out below.
    std::uint64_t inFlight = 99;
    // The worker is dead, so nothing more will arrive; a wait of 0 drains what the pipe still
    // holds. Each '+' flips the key named before it, as the worker removes a key it finds and
    // inserts one it doesn't. "a+a+b" inserts key 0, removes it, and leaves key 1 in flight with
    // nothing present.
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
      // The search turns the stored bytes back into a key number. A key the worker could not have
      // written ends at 30 and is compared with image(30).
      std::uint64_t k = 0;
      while (keyBytes(k) != rec.first && k < 30) ++k;
      EXPECT_EQ(rec.second, image(k)) << "no torn record";
    }
    for (std::uint64_t k = 0; k < 30; ++k) {
      if (k == inFlight) continue;  // committed or not, both are right
      EXPECT_EQ(static_cast<bool>(c->getCopy(key(k))), present.count(k) != 0) << k;
    }
  }
}

// Dead holders give their snapshots back: at the next open, and (with no
// open in between) to a writer that needs room. In a 32 MiB file, 100
// records of 32 KB updated after each death would fill the file after 9
// deaths if nothing came back.
TEST_F(CacheProcess, DeadHoldersGiveTheirSnapshotsBack) {
  constexpr std::uint64_t kMax = 32u << 20, kRecords = 100, kData = 32000;
  CachePtr c = open(path_, false, kMax);
  ASSERT_TRUE(c);
  for (std::uint64_t k = 0; k < kRecords; ++k) ASSERT_EQ(c->insert(key(k), source(k, 0, kData)), 0);
  for (std::uint64_t death = 1; death <= 20; ++death) {
    SCOPED_TRACE(death);
    Pipe ready;
    Child holder([&] {
      CachePtr mine = open(path_, false, kMax);
      std::vector<Cache::ValuesListPtr> lists;
      // A failed open puts null pointers in the vector, so testing the last entry covers that case
      // too.
      for (int i = 0; i < 3; ++i) lists.push_back(mine ? mine->getList() : nullptr);
      if (!lists.back()) return 1;
      ready.send();
      for (;;) pause();
      return 0;
    });
    ASSERT_EQ(ready.receive(), '!');
    holder.signal(SIGKILL);
    ASSERT_EQ(holder.wait(), "signal 9");
    // Only c works here, with no open in between, so the dead holder's space has to come back
    // through these updates.
    for (std::uint64_t k = 0; k < kRecords; ++k)
      ASSERT_EQ(c->update(key(k), source(k, death, kData)), 0) << "key " << k;
    // The slack is 1048576 + 65536 = 1114112 bytes. One generation of old records is 100 * 32000 =
    // 3200000 bytes, so a dead holder's snapshot that was not given back would break the bound at
    // once.
    EXPECT_LE(c->getTotalAllocatedSize(), c->getAchiveableSize() + (1u << 20) + 2 * 32768)
        << "within the live records and the reclaim's slack";
  }
  EXPECT_LE(fileSize(), kMax);
  CachePtr fresh = open(path_, false, kMax);
  ASSERT_TRUE(fresh);
  // Exact equality holds only after an open; the updates above are allowed the slack.
  EXPECT_EQ(fresh->getTotalAllocatedSize(), fresh->getAchiveableSize()) << "an open gives back all";
  // The last round wrote with death = 20, which is the version that must be left.
  EXPECT_TRUE(sameImage(fresh->getCopy(key(7)).get(), image(7, 20, kData)));
  EXPECT_EQ(checkPath(path_).error, "");
}

// A child forked by a holder keeps the holder's descriptions open, but not
// its slot alive: the holder's snapshot goes back when the holder dies.
TEST_F(CacheProcess, ForkedChildDoesNotKeepItsParentsListsAlive) {
  CachePtr c = open(path_);
  ASSERT_TRUE(c);
  for (std::uint64_t k = 0; k < 10; ++k) ASSERT_EQ(c->insert(key(k), source(k)), 0);
  Pipe ready, started;
  Child holder([&] {
    CachePtr mine = open(path_);
    Cache::ValuesListPtr list = mine ? mine->getList() : nullptr;
    if (!list) return 1;
    // The grandchild inherits the open descriptions. If the library judged a holder alive by those
    // alone, the dead holder's slot would look taken for as long as the grandchild runs.
    if (fork() == 0) {
      started.send();    // past fork, and so past the library's fork handler
      for (;;) pause();  // killed with its process group
    }
    if (started.receive() == 0) return 2;
    ready.send();
    for (;;) pause();
    return 0;
  });
  ASSERT_EQ(ready.receive(), '!');
  const pid_t group = holder.pid();  // the grandchild is in the holder's group
  // The updates come while the holder lives, so the ten old records stay allocated for its list.
  // Otherwise its death would leave nothing to give back, and the check would prove nothing.
  for (std::uint64_t k = 0; k < 10; ++k) ASSERT_EQ(c->update(key(k), source(k, 1)), 0);
  holder.signal(SIGKILL);
  ASSERT_EQ(holder.wait(), "signal 9");
  CachePtr fresh = open(path_);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->getTotalAllocatedSize(), fresh->getAchiveableSize());
  // This comes after the check because the grandchild is wanted alive while it runs. The guard
  // matters: kill() with 0 would signal the test's own process group.
  if (group > 0) kill(-group, SIGKILL);
}

// A file cut short under a process's mapping (by any process of the user)
// is damage: the next call fails and retires it, and nothing faults.
TEST_F(CacheProcess, ShortenedFileKillsNoProcess) {
  // Length 0 leaves nothing at all; 4096 leaves the start of the file, where the mark at offset 73
  // can still be written and then checked.
  for (const off_t length : {off_t(0), off_t(4096)}) {
    SCOPED_TRACE(length);
    std::filesystem::remove(path_);
    Child user([&] {
      CachePtr c = open(path_);
      if (!c) return 1;
      // 2000 records take the file far past 4096 bytes, so both cuts remove pages that are mapped
      // and in use.
      for (std::uint64_t k = 0; k < 2000; ++k) {
        if (c->insert(key(k), source(k)) != 0) return 2;
      }
      if (truncate(path_.c_str(), length) != 0) return 3;
      // Touching a mapped page beyond the end of the file raises SIGBUS, which wait() would report
      // as a signal. An ordinary exit shows that the lost length was noticed before the data was
      // read.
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
  // Set before the fork, so the child starts with the same bound, and short enough to keep the
  // timeouts below quick.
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
  // A stopped process still owns its lock, and unlike a dead one it will go on later, so the
  // others may neither take over nor repair; they can only give up after the bound.
  holder.signal(SIGSTOP);
  const std::vector<unsigned char> before = readFile(path_);
  CachePtr waiting = open(path_, true);  // its own bound; opening waits too
  EXPECT_FALSE(waiting);
  EXPECT_EQ(c->insert(key(3), source(3)), -9);
  // Key 1 is in the file, yet the read comes back empty, because it too gives up when the lock
  // cannot be had.
  EXPECT_FALSE(c->getCopy(key(1)));
  // Calls that timed out must not have touched the file, as the holder is still in the middle of
  // its change.
  EXPECT_EQ(readFile(path_), before);
  holder.signal(SIGCONT);
  // parkAt() waits at most 20000 for this byte, so the timeouts above must add up to less;
  // otherwise the child parks for good.
  resume.send();
  EXPECT_EQ(holder.wait(), "exit 0");
  // The same cache object works again: -9 from a timeout does not close it, unlike -9 for a
  // replaced file.
  EXPECT_EQ(c->insert(key(3), source(3)), 0);
  EXPECT_TRUE(sameImage(c->getCopy(key(2)).get(), image(2)));
}

TEST_F(CacheProcess, RecreatedFileIsFollowed) {
  CachePtr a = open(path_);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->insert(key(1), source(1)), 0);
  Cache::ValuesListPtr list = a->getList();
  // This descriptor keeps the old file readable after its name is gone, so writes that went astray
  // into it can be seen.
  const int orphanFd = ::open(path_.c_str(), O_RDONLY);
  ASSERT_GE(orphanFd, 0);
  Child c([&] {
    std::filesystem::remove(path_);
    CachePtr fresh = open(path_);
    return fresh && fresh->insert(key(7), source(7)) == 0 ? 0 : 1;
  });
  ASSERT_EQ(c.wait(), "exit 0");
  // The buffer is larger than the file is expected to be, so growth of the orphan would show as a
  // longer read and not be cut off.
  std::vector<unsigned char> orphan(fileSize() * 4);
  const ssize_t before = pread(orphanFd, orphan.data(), orphan.size(), 0);
  // The mapping of a still works, but the path now names another file. The insert must notice this
  // and refuse, or the change would go where no other process looks.
  EXPECT_EQ(a->insert(key(2), source(2)), -9);
  EXPECT_FALSE(a->isAccessible());
  std::vector<unsigned char> after(orphan.size());
  EXPECT_EQ(pread(orphanFd, after.data(), after.size(), 0), before);
  EXPECT_EQ(after, orphan) << "nothing lands in the orphan";
  close(orphanFd);
  // A list taken earlier stays readable although its cache has become inaccessible.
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
      // One byte has to carry the inode: its low seven bits, with the lowest set so that it is
      // never the 0 that means no byte. Inode 0x1234 is sent as 0x35. The parent reduces its own
      // inode in the same way, so files that agree in these bits compare equal.
      result.send(static_cast<char>(st.st_ino & 0x7F) | 1);
      return 0;
    });
    ASSERT_EQ(opened.receive(), '!');
    Child c([&] {
      if (invalidate) {
        // Here the path keeps its inode and only the mark inside changes, so comparing inodes
        // would not be enough to notice it.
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
    // Sent after a has made the fresh file, so that B's second open has to join that file and not
    // create one.
    go.send();
    EXPECT_EQ(result.receive(), static_cast<char>(inode() & 0x7F) | 1)
        << "B follows to the same file";
    EXPECT_EQ(b.wait(), "exit 0");
  }
}

TEST_F(CacheProcess, ForeignLayoutIsLeftToItsOwner) {
  ASSERT_TRUE(open(path_));
  // After this patch the header no longer describes a layout that this library opens. Unlike a
  // damaged or retired file, it must be refused without being replaced, retired or written.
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
    // One process holds sixteen lists at once. If lists were counted for the whole file and not
    // per process, these could use up what b is allowed.
    for (int i = 0; i < 16; ++i) {
      lists.push_back(c->getList());
      if (!lists.back()) return 1;
    }
    ready.send();
    // Waiting here keeps the lists held until b has asked for its own.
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
      // The threads run in a forked child, where a failed gtest assertion would not reach the
      // parent; they count failures here and the exit code carries the result.
      std::atomic<int> failures{0};
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
          // Each thread gets its own block of keys: process 2, thread 1 starts at 1000 * (2 * 3 +
          // 1 + 1) = 8000 and uses 8000 to 8019. With no key shared, a private model is enough to
          // predict each result.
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
          // The final pass covers all twenty keys, so it also catches a removed key that came back
          // and a change lost after its last read.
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
  // By now every process has exited and its lists are gone, so nothing beyond the live records may
  // stay allocated.
  EXPECT_EQ(c->getTotalAllocatedSize(), c->getAchiveableSize());
  EXPECT_EQ(checkPath(path_).error, "");
}

TEST_F(CacheProcess, FullDiskDuringGrowthFailsCleanly) {
  CachePtr c = open(path_);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->insert(key(1), source(1)), 0);
  Child grower([&] {
    // By default SIGXFSZ kills a process that exceeds its file size limit. Ignored, it lets the
    // library see an ordinary error from the extension, as it would on a full disk.
    signal(SIGXFSZ, SIG_IGN);
    // The limit is set after the fork, so it binds the child alone. It leaves 16384 bytes of
    // growth, far too little for the 200000 byte record and enough for the small one after it.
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
// Clang reports its sanitizers through __has_feature. The separate defined() test around it keeps
// a preprocessor without that operator from having to parse the call.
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
    // The first number in statm is the process's total size in pages. With 4 MiB added, the limit
    // allows ordinary work but not a mapping of a file that has grown by a 12 MiB record.
    lim.rlim_cur = lim.rlim_max = pages * QRLMemoryMappedFile::getMemoryPageSize() + (4u << 20);
    ready.send();
    // The limit is measured before the file grows and applied after, so the next insert is the
    // first call that needs the larger mapping.
    if (go.receive() == 0) return 2;
    if (setrlimit(RLIMIT_AS, &lim) != 0) return 3;
    if (mine->insert(key(2), source(2)) != -9) return 4;
    // The failure belongs to this call: the cache stays accessible here, and the parent goes on to
    // check that the file was not retired for everyone else.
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
  // The inherited object is used on purpose. In the child it must refuse each call, while an open
  // of the child's own works on the same file.
  Child child([&] {
    if (c->isAccessible()) return 1;
    if (c->insert(key(2), source(2)) != -9) return 2;
    if (c->getCopy(key(1))) return 3;
    CachePtr mine = open(path_);
    if (!mine || !sameImage(mine->getCopy(key(1)).get(), image(1))) return 4;
    return mine->insert(key(3), source(3)) == 0 ? 0 : 5;
  });
  EXPECT_EQ(child.wait(), "exit 0");
  // The refusals in the child must leave the parent's object as it was, and the parent must see
  // the record that the child added through its own open.
  EXPECT_TRUE(c->isAccessible());
  EXPECT_EQ(c->insert(key(2), source(2)), 0);
  EXPECT_TRUE(sameImage(c->getCopy(key(3)).get(), image(3)));
}

}  // namespace
}  // namespace cachetest
}  // namespace QRL
