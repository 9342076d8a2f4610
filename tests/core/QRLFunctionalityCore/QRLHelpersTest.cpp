#include <QRLFunctionalityCore/QRLHelpers.h>
#include <gtest/gtest.h>

#include <atomic>
#include <boost/intrusive_ptr.hpp>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

struct Counted : QRL::QRLRefCounter {
  explicit Counted(std::atomic<int>& deleted) : m_deleted(deleted) {}
  ~Counted() override { ++m_deleted; }
  std::atomic<int>& m_deleted;
};

static_assert(!std::is_copy_constructible<QRL::QRLRefCounter>::value, "no copying");
static_assert(!std::is_copy_assignable<Counted>::value, "no copying");

TEST(RefCounter, DeletesWithTheLastReferenceAcrossThreads) {
  std::atomic<int> deleted{0};
  boost::intrusive_ptr<Counted> first(new Counted(deleted));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([first] {
      for (int i = 0; i < 1000; ++i) {
        boost::intrusive_ptr<Counted> copy = first;
        boost::intrusive_ptr<QRL::QRLRefCounter> base = copy;
      }
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  EXPECT_EQ(0, deleted.load());
  boost::intrusive_ptr<QRL::QRLRefCounter> last = first;
  first.reset();
  EXPECT_EQ(0, deleted.load());
  last.reset();
  EXPECT_EQ(1, deleted.load());
}

}  // namespace
