/*
 * Checks how the lock of a mapped cache file keeps out other processes, other mappings and other
 * threads, and how growth and removal of the file look to a second process. Objects linked through
 * remap form a family with one recursive lock, while a separate map of the same path competes with
 * it even inside one process. Where a second process is needed, a forked child runs in step with
 * the parent through pipes and returns the number of the failed step as its exit code.
 */
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "QRLMappedFileTestSupport.h"

using namespace QRL;
using namespace QRL::test;

namespace {

using Ms = std::chrono::milliseconds;

// Exit codes of the children: 0 success, otherwise the failed step.
constexpr int kMapFailed = 10;

// The steady clock is not affected by changes to the system time, which would distort the measured
// wait.
int elapsedMs(std::chrono::steady_clock::time_point since) {
  return static_cast<int>(
      std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - since).count());
}

using MappedFileLock = MappedFileTest;

TEST_F(MappedFileLock, ChildProcessWaitsForTheParentsLock) {
  QRLMemoryMappedFile parent;
  ASSERT_EQ(parent.map(path_, pageSize(), kCacheOptions, nullptr), 0);
  ASSERT_EQ(parent.lock(false), 0);
  // Both pipes have to exist before the child is forked, because it inherits them.
  Pipe childReady, parentUnlocked;
  ASSERT_TRUE(childReady.valid() && parentUnlocked.valid());

  Child child([&] {
    QRLMemoryMappedFile own;
    if (own.map(path_, pageSize(), kCacheOptions, nullptr) != 0) return kMapFailed;
    errno = 0;
    // lock(true) does not wait and fails with EWOULDBLOCK; lock(false) below waits up to the
    // timeout and fails with ETIMEDOUT.
    if (own.lock(true) != -1 || errno != EWOULDBLOCK) return 11;
    own.setLockTimeout(60);
    const auto start = std::chrono::steady_clock::now();
    errno = 0;
    if (own.lock(false) != -1 || errno != ETIMEDOUT) return 12;
    // The limit lies 10 ms below the 60 ms timeout, so slight rounding passes, while a call that
    // returned at once does not.
    if (elapsedMs(start) < 50) return 13;
    childReady.send();
    if (parentUnlocked.receive() == 0) return 14;
    // The parent unlocks before it signals, so the lock is already free and the 10 s are just an
    // upper bound.
    own.setLockTimeout(10000);
    if (own.lock(false) != 0) return 15;
    return own.unlock() == 0 ? 0 : 16;
  });
  // The parent keeps its lock until the child has seen both failures; an earlier unlock would let
  // the child's first attempts succeed.
  EXPECT_EQ(childReady.receive(), '!');
  EXPECT_EQ(parent.unlock(), 0);
  parentUnlocked.send();
  EXPECT_EQ(child.wait(), "exit 0");
}

TEST_F(MappedFileLock, InheritedObjectCannotReleaseTheParentsLock) {
  // Held by pointer so that the child can destroy its inherited copy on its own with reset().
  auto inherited = std::make_unique<QRLMemoryMappedFile>();
  ASSERT_EQ(inherited->map(path_, pageSize(), kCacheOptions, nullptr), 0);
  QRLMemoryMappedFile remapped;
  ASSERT_EQ(remapped.remap(pageSize(), nullptr, inherited.get()), 0);
  // Taken through one object and given back below through remapped, which belongs to the same
  // family.
  ASSERT_EQ(inherited->lock(false), 0);

  Child child([&] {
    // Same thread identity as the parent's holder, but another process.
    errno = 0;
    if (inherited->unlock() != -1 || errno != EPERM) return 11;
    if (inherited->lock(true) != -1 || errno != EPERM) return 12;
    QRLMemoryMappedFile grown;
    if (grown.remap(2 * pageSize(), nullptr, inherited.get()) != -1 || errno != EPERM) return 13;
    // Its destructor only unmaps and closes.
    inherited.reset();
    QRLMemoryMappedFile own;
    // A map of the child's own probes the real state of the lock: if the reset above had released
    // the parent's hold, the try-lock would succeed.
    if (own.map(path_, pageSize(), kCacheOptions, nullptr) != 0) return kMapFailed;
    if (own.lock(true) != -1) return 14;  // the parent still holds it
    return 0;
  });
  EXPECT_EQ(child.wait(), "exit 0");

  // Still held here: another family of this process is kept out.
  QRLMemoryMappedFile other;
  ASSERT_EQ(other.map(path_, pageSize(), kCacheOptions, nullptr), 0);
  EXPECT_EQ(other.lock(true), -1);
  EXPECT_EQ(remapped.unlock(), 0);
  EXPECT_EQ(other.lock(true), 0);
  EXPECT_EQ(other.unlock(), 0);
}

TEST_F(MappedFileLock, KilledHolderLeavesTheLockFree) {
  QRLMemoryMappedFile file;
  ASSERT_EQ(file.map(path_, pageSize(), kCacheOptions, nullptr), 0);
  Pipe locked;
  ASSERT_TRUE(locked.valid());
  Child child([&] {
    QRLMemoryMappedFile own;
    if (own.map(path_, pageSize(), kCacheOptions, nullptr) != 0) return kMapFailed;
    if (own.lock(false) != 0) return 11;
    locked.send();
    // Keeps the lock until the kill. pause returns after a handled signal, hence the loop.
    for (;;) pause();
  });
  EXPECT_EQ(locked.receive(), '!');
  EXPECT_EQ(file.lock(true), -1);
  // SIGKILL leaves the child no chance to unlock or to run a destructor, so the lock can become
  // free only through the death of the process.
  child.kill9();
  EXPECT_EQ(child.wait(), "signal 9");
  file.setLockTimeout(5000);
  EXPECT_EQ(file.lock(false), 0);
  EXPECT_EQ(file.unlock(), 0);
}

TEST_F(MappedFileLock, SeparateMapsOfOneProcessExcludeEachOther) {
  QRLMemoryMappedFile a, b;
  ASSERT_EQ(a.map(path_, pageSize(), kCacheOptions, nullptr), 0);
  ASSERT_EQ(b.map(path_, pageSize(), kCacheOptions, nullptr), 0);
  ASSERT_EQ(a.lock(false), 0);
  // errno keeps its old value when a call does not set it, so this test clears it before each call
  // whose error it checks.
  errno = 0;
  EXPECT_EQ(b.lock(true), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  b.setLockTimeout(30);
  errno = 0;
  EXPECT_EQ(b.lock(false), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  errno = 0;
  EXPECT_EQ(b.unlock(), -1) << "b holds nothing";
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(a.unlock(), 0);
  EXPECT_EQ(b.lock(true), 0);
  EXPECT_EQ(a.lock(true), -1);
  EXPECT_EQ(b.unlock(), 0);
  // The failed attempt of a above left no hold behind, so there is nothing to unlock.
  EXPECT_EQ(a.unlock(), -1);
}

TEST_F(MappedFileLock, HoldsAreRecursiveAcrossAFamily) {
  QRLMemoryMappedFile first, outsider;
  ASSERT_EQ(first.map(path_, pageSize(), kCacheOptions, nullptr), 0);
  ASSERT_EQ(outsider.map(path_, pageSize(), kCacheOptions, nullptr), 0);
  QRLMemoryMappedFile newest;
  ASSERT_EQ(newest.remap(2 * pageSize(), nullptr, &first), 0);

  // Locked through the old object, again through the new one: released
  // only by the last unlock, through whichever object.
  ASSERT_EQ(first.lock(false), 0);
  // This thread already holds the family's lock, so even a try-lock succeeds and the count goes
  // from 1 to 2.
  ASSERT_EQ(newest.lock(true), 0);
  EXPECT_EQ(first.unlock(), 0);
  EXPECT_EQ(outsider.lock(true), -1);
  // The second unlock through first gives back the hold that was taken through newest; the count
  // has gone 2, 1, 0.
  EXPECT_EQ(first.unlock(), 0);
  EXPECT_EQ(outsider.lock(true), 0);
  EXPECT_EQ(outsider.unlock(), 0);
  EXPECT_EQ(newest.unlock(), -1);

  // A destroyed object gives back the holds taken through it, only those.
  ASSERT_EQ(first.lock(false), 0);
  {
    QRLMemoryMappedFile temporary;
    ASSERT_EQ(temporary.remap(2 * pageSize(), nullptr, &newest), 0);
    ASSERT_EQ(temporary.lock(false), 0);
    ASSERT_EQ(temporary.lock(false), 0);
  }
  // Leaving the block returned the two holds of temporary, 3 down to 1, so the one taken through
  // first still keeps outsider out.
  EXPECT_EQ(outsider.lock(true), -1);
  EXPECT_EQ(first.unlock(), 0);
  EXPECT_EQ(outsider.lock(true), 0);
  EXPECT_EQ(outsider.unlock(), 0);
}

TEST_F(MappedFileLock, ThreadsOfOneFamilyAreSerialised) {
  QRLMemoryMappedFile first;
  ASSERT_EQ(first.map(path_, pageSize(), kCacheOptions, nullptr), 0);
  QRLMemoryMappedFile second;
  ASSERT_EQ(second.remap(pageSize(), nullptr, &first), 0);
  // Both objects map the same page of a new, zero-filled file, so the counter starts at 0 and can
  // be read through second at the end.
  auto* shared = static_cast<long*>(first.getMemory());
  long local = 0;

  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::atomic<int> failures{0};
  std::atomic<bool> sawForeignUnlock{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Even threads lock first and then second, odd ones the other way round. With one lock for the
    // family this cannot deadlock; two separate locks taken in opposite orders could.
    QRLMemoryMappedFile& outer = t % 2 == 0 ? first : second;
    QRLMemoryMappedFile& inner = t % 2 == 0 ? second : first;
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        // Thread 0 takes its inner hold with a try-lock, which must succeed because the outer hold
        // is already its own.
        if (outer.lock(false) != 0 || inner.lock(t == 0) != 0) {
          ++failures;
          continue;
        }
        // Plain read-modify-write: exact only if the lock serialises.
        const long seen = *shared;
        ++local;
        *shared = seen + 1;
        if (inner.unlock() != 0 || outer.unlock() != 0) ++failures;
        // A thread without a hold cannot unlock another thread's hold.
        if (outer.unlock() != -1) sawForeignUnlock = true;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  EXPECT_FALSE(sawForeignUnlock);
  // 4 x 2000 gives 8000 increments; a lost update would leave either counter lower.
  EXPECT_EQ(local, kThreads * kRounds);
  EXPECT_EQ(*static_cast<long*>(second.getMemory()), kThreads * kRounds);
}

TEST_F(MappedFileLock, ChildFollowsGrowthOfAnotherProcess) {
  const std::uint64_t page = pageSize();
  QRLMemoryMappedFile parent;
  ASSERT_EQ(parent.map(path_, page, kCacheOptions, nullptr), 0);
  Pipe childMapped, parentGrew;
  ASSERT_TRUE(childMapped.valid() && parentGrew.valid());

  Child child([&] {
    QRLMemoryMappedFile own;
    if (own.map(path_, page, kCacheOptions, nullptr) != 0) return kMapFailed;
    childMapped.send();
    if (parentGrew.receive() == 0) return 11;
    QRLMemoryMappedFile followed;
    if (followed.remap(4 * page, nullptr, &own) != 0) return 12;
    const auto* bytes = static_cast<const unsigned char*>(followed.getMemory());
    for (std::uint64_t i = 0; i < 4 * page; ++i) {
      // The parent fills the third and fourth page, so the first two must still read as zero. 251
      // does not divide the page size, so the pattern shifts from page to page (by 80 for 4096
      // bytes) and a page mapped at a wrong offset shows up.
      const unsigned char want = i >= 2 * page ? static_cast<unsigned char>(i % 251) : 0;
      if (bytes[i] != want) return 13;
    }
    // The child's first object keeps its one-page size; the growth is visible through followed.
    return own.getSize() == page ? 0 : 14;
  });
  EXPECT_EQ(childMapped.receive(), '!');
  QRLMemoryMappedFile grown;
  // Growth and pattern must be complete before parentGrew.send(), because the child starts to
  // compare as soon as it receives.
  ASSERT_EQ(grown.remap(4 * page, nullptr, &parent), 0);
  auto* bytes = static_cast<unsigned char*>(grown.getMemory());
  for (std::uint64_t i = 2 * page; i < 4 * page; ++i)
    bytes[i] = static_cast<unsigned char>(i % 251);
  parentGrew.send();
  EXPECT_EQ(child.wait(), "exit 0");
}

TEST_F(MappedFileLock, RemovalLeavesAnotherProcessesMappingReadable) {
  const std::uint64_t size = 3 * pageSize();
  Pipe childMapped, removed;
  ASSERT_TRUE(childMapped.valid() && removed.valid());
  Child child([&] {
    QRLMemoryMappedFile own;
    if (own.map(path_, size, kCacheOptions, nullptr) != 0) return kMapFailed;
    auto* bytes = static_cast<unsigned char*>(own.getMemory());
    // The values run from 1 to 253 and are never 0, so a zeroed byte cannot pass for the pattern.
    for (std::uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i % 253 + 1);
    childMapped.send();
    if (removed.receive() == 0) return 11;
    // Every byte still there: no truncation, so no SIGBUS either.
    for (std::uint64_t i = 0; i < size; ++i) {
      if (bytes[i] != static_cast<unsigned char>(i % 253 + 1)) return 12;
    }
    if (own.isPathCurrent()) return 13;
    // Its lock still works on the removed file.
    if (own.lock(false) != 0 || own.unlock() != 0) return 14;
    return 0;
  });
  EXPECT_EQ(childMapped.receive(), '!');
  EXPECT_EQ(removeLockedCacheFile(path_.c_str(), -14), 0);
  EXPECT_EQ(access(path_.c_str(), F_OK), -1);
  removed.send();
  EXPECT_EQ(child.wait(), "exit 0");

  QRLMemoryMappedFile fresh;
  // The path is free again, so this creates a new file of one zeroed page and does not bring back
  // the child's three pages.
  ASSERT_EQ(fresh.map(path_, pageSize(), kCacheOptions, nullptr), 0);
  EXPECT_EQ(fileSize(), pageSize());
  const auto* bytes = static_cast<const unsigned char*>(fresh.getMemory());
  for (std::uint64_t i = 0; i < pageSize(); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

TEST_F(MappedFileLock, RemovalWaitsForAStoppedHolderOnlyAsLongAsTheBound) {
  QRLMemoryMappedFile damaged;
  ASSERT_EQ(damaged.map(path_, pageSize(), kCacheOptions, nullptr), 0);
  // With 200 ms set here, the removal below must give up with ETIMEDOUT; the 5 s limit leaves room
  // for a slow machine.
  damaged.setLockTimeout(200);
  Pipe locked;
  ASSERT_TRUE(locked.valid());
  Child stopped([&] {
    // A group of its own: a stopped process in an orphaned group gets
    // SIGHUP when another process of that group exits.
    setpgid(0, 0);
    QRLMemoryMappedFile own;
    if (own.map(path_, pageSize(), kCacheOptions, nullptr) != 0) return kMapFailed;
    if (own.lock(false) != 0) return 11;
    locked.send();
    // A stopped process is still alive and keeps its lock, so waiting alone cannot free it.
    raise(SIGSTOP);
    return 0;
  });
  ASSERT_EQ(locked.receive(), '!');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(removeLockedCacheFile(path_.c_str(), -14, damaged), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_LT(elapsedMs(start), 5000);
  EXPECT_EQ(access(path_.c_str(), F_OK), 0) << "nothing removed";
  EXPECT_EQ(damaged.getFileSize(), pageSize());
  // SIGKILL also ends a stopped process. Its death frees the lock, and the same removal then
  // succeeds.
  stopped.kill9();
  EXPECT_EQ(stopped.wait(), "signal 9");
  EXPECT_EQ(removeLockedCacheFile(path_.c_str(), -14, damaged), 0);
  EXPECT_EQ(access(path_.c_str(), F_OK), -1);
}

}  // namespace
