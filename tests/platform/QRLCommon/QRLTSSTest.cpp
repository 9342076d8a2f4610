/*
 * Checks per-thread storage keys: a value set in one thread is not seen by another, and a key's
 * cleanup function runs at thread exit for a value that is still non-null. Cleanup runs on the
 * exiting threads, so it records pointers in a global vector under a mutex. The fixture empties
 * that vector before it creates its key, and the tests join their threads before they read it.
 */
#include <QRLCommon/QRLTSS.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

std::mutex g_cleanedMutex;
std::vector<void*> g_cleaned;

void recordCleanup(void* p) {
  std::lock_guard<std::mutex> guard(g_cleanedMutex);
  g_cleaned.push_back(p);
}

class TSSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_cleaned.clear();
    ASSERT_EQ(QRL::TSS_key_create(&key_, recordCleanup), 0);
  }
  void TearDown() override { EXPECT_EQ(QRL::TSS_key_delete(key_), 0); }

  unsigned long key_ = 0;
};

TEST_F(TSSTest, ValuesArePerThreadAndCleanedAtThreadExitWhenNotNull) {
  int mine = 0, a = 0, b = 0;
  EXPECT_EQ(QRL::TSS_get(key_), nullptr);
  ASSERT_EQ(QRL::TSS_set(key_, &mine), 0);

  std::thread t1([&] {
    EXPECT_EQ(QRL::TSS_get(key_), nullptr) << "a new thread starts empty";
    EXPECT_EQ(QRL::TSS_set(key_, &a), 0);
    EXPECT_EQ(QRL::TSS_get(key_), &a);
  });
  std::thread t2([&] {
    EXPECT_EQ(QRL::TSS_set(key_, &b), 0);
    EXPECT_EQ(QRL::TSS_set(key_, nullptr), 0);  // cleared: no cleanup
    EXPECT_EQ(QRL::TSS_get(key_), nullptr);
  });
  t1.join();
  t2.join();

  EXPECT_EQ(QRL::TSS_get(key_), &mine);
  std::lock_guard<std::mutex> guard(g_cleanedMutex);
  // t1 exits holding &a, t2 has reset its value to null, and &mine belongs to the main thread,
  // which is still running, so exactly one entry is left.
  EXPECT_EQ(g_cleaned, std::vector<void*>{&a});
}

TEST_F(TSSTest, DeletingAKeyRunsNoCleanupAtThreadExit) {
  unsigned long other = 0;
  ASSERT_EQ(QRL::TSS_key_create(&other, recordCleanup), 0);
  int v = 0;
  std::thread t([&] {
    ASSERT_EQ(QRL::TSS_set(other, &v), 0);
    // The key goes while this thread still has &v stored in it, so its exit must not call
    // recordCleanup.
    EXPECT_EQ(QRL::TSS_key_delete(other), 0);
  });
  t.join();
  EXPECT_TRUE(g_cleaned.empty());
}

TEST(TSS, BadArgumentsFail) {
  EXPECT_EQ(QRL::TSS_key_create(nullptr, nullptr), -1);
  const unsigned long bogus = ~0UL;
  EXPECT_EQ(QRL::TSS_get(bogus), nullptr);
  int v = 0;
  EXPECT_EQ(QRL::TSS_set(bogus, &v), -1);
  EXPECT_EQ(QRL::TSS_key_delete(bogus), -1);
}

}  // namespace
