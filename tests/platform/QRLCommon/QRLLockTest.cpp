/*
 * Checks that the lock can be taken again by its holder, keeps other threads out until the last
 * unlock, and works as a static object from before dynamic initialisation until process exit. The
 * lifetime and copy rules are checked by the compiler, the rest with real threads.
 */
#include <QRLCommon/QRLLock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

static_assert(std::is_trivially_destructible<QRL::QRLLock>::value,
              "a static lock must stay usable during exit");
static_assert(!std::is_copy_constructible<QRL::QRLLock>::value &&
                  !std::is_copy_assignable<QRL::QRLLock>::value,
              "a lock is not copyable");

// Fails to compile unless the lock is constant-initialised, i.e. usable
// before any dynamic initializer runs.
#if defined(__clang__)
[[clang::require_constant_initialization]] QRL::QRLLock g_staticLock;
#else
__constinit QRL::QRLLock g_staticLock;
#endif

TEST(QRLLock, HolderMayLockAgainAndOtherThreadsWaitForTheLastUnlock) {
  QRL::QRLLock lock;
  lock.lock();
  lock.lock();  // would deadlock on a plain mutex

  std::atomic<bool> acquired{false};
  std::thread other([&] {
    lock.lock();
    acquired = true;
    lock.unlock();
  });
  // Gives the other thread time to reach lock(). If it starts late, the check below still holds,
  // so slow machines cause no false failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(acquired);
  lock.unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(acquired) << "released after the first of two unlocks";
  lock.unlock();
  other.join();
  EXPECT_TRUE(acquired);
}

TEST(QRLLock, StaticLockGuardsACounterAcrossThreads) {
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        std::lock_guard<QRL::QRLLock> outer(g_staticLock);
        // Each pass takes the lock twice, and the guards release in reverse order, so the counter
        // is covered until both are gone.
        std::lock_guard<QRL::QRLLock> inner(g_staticLock);
        ++counter;
      }
    });
  }
  for (auto& th : threads) th.join();
  // 4 threads times 20000 passes; unguarded increments of a plain long could be lost.
  EXPECT_EQ(counter, 80000);
}

}  // namespace
