// The derived-record registry while registrations come and go: a module's
// record registered and removed over and over while other threads read and
// write through the library's registry of QRLDirControl, removal waiting
// for a call in progress, and a registration destroyed from inside a call
// through it.

#include <QRLFunctionalityCore/QRLDirControl.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLDirControl;
using QRL::QRLDirSortControl;
using QRL::QRLMessageIterator;

typedef QRL::QRLDerivedParserFactory<QRLDirControl> ControlRegistry;

constexpr int kModuleNS = 970;
constexpr int kModuleType = 971;
constexpr int kTag = 2201;
constexpr int kChildList = 2202;
constexpr int kChildItem = 2203;
constexpr int kRecord = 5;
const char* const kModuleOid = "1.3.6.1.4.1.99999.1";

// A control of a module outside the library, holding controls of its own
// base: reading and writing it looks the registry up again from inside
// readNew and writeDerived.
struct ModuleControl : virtual QRLDirControl {
  std::string tag;
  QRL::QRLDirControlList children;

  // Run by the reader once it is inside readNew; set only while no other
  // thread reads.
  static inline std::function<void()> onRead;

  ModuleControl() : QRLDirControl(kModuleOid) {}

  struct Reader {
    int operator()(const QRLMessageIterator& it, ModuleControl& c) const {
      if (onRead) onRead();
      if (it.getObject(static_cast<QRLDirControl&>(c), QRLDirControl::Reader(false), 0) != 0)
        return -1;
      if (it.getValue(c.tag, kTag) != 0) return -1;
      return it.getObject(c.children,
                          QRL::QRLReaderDerivedList<int, QRLDirControl>(kChildItem, false, false),
                          kChildList);
    }
  };
  struct Writer : QRL::QRLWriterBase {
    static int getNSID() { return kModuleNS; }
    static int getTypeID() { return kModuleType; }
    int operator()(QRLMessageIterator& it, const ModuleControl& c) const {
      if (it.putObject(static_cast<const QRLDirControl&>(c), QRLDirControl::Writer(), 0) != 0)
        return -1;
      if (it.putValue(c.tag, kTag) != 0) return -1;
      if (c.children.empty()) return 0;
      return it.putObject(c.children, QRL::QRLWriterDerivedList<int, QRLDirControl>(kChildItem),
                          kChildList);
    }
  };
};

typedef QRL::QRLDerivedRegistration<ModuleControl, QRLDirControl> ModuleRegistration;

std::string moduleKey() { return QRL::QRLDefaultMap::typeKey(kModuleNS, kModuleType); }

boost::shared_ptr<QRLDirControl> sortControl(const std::string& key) {
  boost::shared_ptr<QRLDirSortControl> c(new QRLDirSortControl());
  c->sortKey = key;
  c->reverseOrder = true;
  return c;
}

// Writes a module control with one sort child under kRecord.
int writeModuleControl(QRLMessageIterator& it, const std::string& tag) {
  boost::shared_ptr<ModuleControl> c(new ModuleControl());
  c->critical = true;
  c->tag = tag;
  c->children.push_back(sortControl("child-" + tag));
  return it.putObject(boost::shared_ptr<QRLDirControl>(c), QRL::QRLWriterDerived<QRLDirControl>(),
                      kRecord);
}

// A read of what writeModuleControl wrote: the module's record whole when
// both ends found its registration, else the library's default control;
// never a mixture.
bool isWholeReadOf(const boost::shared_ptr<QRLDirControl>& read, const std::string& tag,
                   bool* asModule) {
  if (!read || read->getOid() != kModuleOid || !read->critical) return false;
  const ModuleControl* const module = dynamic_cast<const ModuleControl*>(read.get());
  *asModule = module != nullptr;
  const QRLDirControl& object = *read;
  if (module == nullptr) return typeid(object) == typeid(QRLDirControl);
  if (module->tag != tag || module->children.size() != 1) return false;
  const QRLDirSortControl* const child =
      dynamic_cast<const QRLDirSortControl*>(module->children[0].get());
  return child != nullptr && child->sortKey == "child-" + tag;
}

TEST(DerivedRegistryThreads, RegistrationComesAndGoesWhileThreadsReadAndWrite) {
  constexpr int kSortReaders = 6;
  constexpr int kModuleUsers = 4;
  constexpr int kRegistrations = 20000;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);

  std::atomic<bool> stop{false};
  std::atomic<int> started{0};
  std::atomic<long> failures{0};
  std::atomic<long> sortReads{0};
  std::atomic<long> moduleReads{0};
  std::atomic<long> asModuleReads{0};
  std::vector<std::thread> threads;

  for (int t = 0; t < kSortReaders; ++t) {
    threads.emplace_back([&, t] {
      qrltest::TestMessage m;
      const std::string key = "key-" + std::to_string(t);
      if (m.it().putObject(sortControl(key), QRL::QRLWriterDerived<QRLDirControl>(), kRecord) !=
              0 ||
          m.it().seek(kRecord) != 0) {
        ++failures;
      }
      const QRL::QRLReaderDerived<QRLDirControl> reader(false);
      ++started;
      while (!stop.load()) {
        boost::shared_ptr<QRLDirControl> read;
        const QRLDirSortControl* sort = nullptr;
        if (reader(m.it(), read) == 0) sort = dynamic_cast<const QRLDirSortControl*>(read.get());
        if (sort == nullptr || sort->sortKey != key) ++failures;
        ++sortReads;
      }
    });
  }
  for (int t = 0; t < kModuleUsers; ++t) {
    threads.emplace_back([&, t] {
      const QRL::QRLReaderDerived<QRLDirControl> reader(true);
      ++started;
      for (int i = 0; !stop.load(); ++i) {
        qrltest::TestMessage m;
        const std::string tag = std::to_string(t) + "-" + std::to_string(i);
        boost::shared_ptr<QRLDirControl> read;
        bool asModule = false;
        if (writeModuleControl(m.it(), tag) != 0 || m.it().seek(kRecord) != 0 ||
            reader(m.it(), read) != 0 || !isWholeReadOf(read, tag, &asModule)) {
          ++failures;
        }
        ++moduleReads;
        if (asModule) ++asModuleReads;
      }
    });
  }

  while (started.load() < kSortReaders + kModuleUsers) std::this_thread::yield();
  int registrations = 0;
  while (registrations < kRegistrations && std::chrono::steady_clock::now() < deadline) {
    const ModuleRegistration registration(false);
    ++registrations;
    // Long enough for calls through it to be in progress when it goes.
    for (int k = 0; k < 8; ++k) std::this_thread::yield();
  }
  stop = true;
  for (std::thread& t : threads) t.join();

  SCOPED_TRACE(testing::Message() << registrations << " registrations, " << sortReads.load()
                                  << " sort reads, " << moduleReads.load() << " module reads, "
                                  << asModuleReads.load() << " of them as the module's record");
  EXPECT_EQ(failures.load(), 0);
  EXPECT_GT(registrations, 0);
  EXPECT_GT(sortReads.load(), 0);
  EXPECT_GT(moduleReads.load(), 0);
  EXPECT_EQ(ControlRegistry::factories().count(moduleKey()), 0u);
  EXPECT_EQ(ControlRegistry::factories().size(), 3u);
  EXPECT_EQ(ControlRegistry::factoriesByType().size(), 3u);
}

// Removal takes the entries out at once but returns only when the call that
// another thread has in progress through the registration is done.
TEST(DerivedRegistryThreads, RemovalWaitsForACallInProgressOnAnotherThread) {
  qrltest::TestMessage m;
  ModuleRegistration* registration = new ModuleRegistration(false);
  ASSERT_EQ(writeModuleControl(m.it(), "held"), 0);
  ASSERT_EQ(m.it().seek(kRecord), 0);

  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  std::atomic<bool> removed{false};
  ModuleControl::onRead = [&] {
    inside = true;
    while (!release.load()) std::this_thread::yield();
  };

  int readResult = -1;
  boost::shared_ptr<QRLDirControl> read;
  std::thread reader(
      [&] { readResult = QRL::QRLReaderDerived<QRLDirControl>(false)(m.it(), read); });
  while (!inside.load()) std::this_thread::yield();
  std::thread remover([&] {
    delete registration;
    removed = true;
  });

  // Once the entries are gone, lookups miss the type while the call still
  // runs and the removal still waits.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool gone = false;
  while (!gone && std::chrono::steady_clock::now() < deadline) {
    gone = !ControlRegistry::findReader(moduleKey(), false);
    if (!gone) std::this_thread::yield();
  }
  EXPECT_TRUE(gone);
  EXPECT_FALSE(removed.load());

  release = true;
  reader.join();
  remover.join();
  ModuleControl::onRead = nullptr;
  EXPECT_TRUE(removed.load());
  EXPECT_EQ(readResult, 0);
  bool asModule = false;
  EXPECT_TRUE(isWholeReadOf(read, "held", &asModule));
  EXPECT_TRUE(asModule);
}

// A second type of the module, read with the first one's reader.
constexpr int kOuterType = 972;

struct OuterControl : ModuleControl {
  struct Writer : ModuleControl::Writer {
    static int getTypeID() { return kOuterType; }
  };
};

typedef QRL::QRLDerivedRegistration<OuterControl, QRLDirControl, ModuleControl::Reader>
    OuterRegistration;

// A chain of outer controls, then of module controls, the last holding a
// sort child; tags count the levels from the top.
int writeChain(QRLMessageIterator& it, int outer, int inner) {
  boost::shared_ptr<QRLDirControl> top = sortControl("innermost");
  for (int level = outer + inner - 1; level >= 0; --level) {
    boost::shared_ptr<ModuleControl> c(level < outer ? new OuterControl() : new ModuleControl());
    c->critical = true;
    c->tag = "level-" + std::to_string(level);
    c->children.push_back(top);
    top = c;
  }
  return it.putObject(top, QRL::QRLWriterDerived<QRLDirControl>(), kRecord);
}

// A thread notes the registrations of its first calls in its own record,
// which removal scans, and counts deeper ones on their registration. Here
// the outer calls fill the record, so that every call through the module's
// registration is counted: its removal waits for them all the same.
TEST(DerivedRegistryThreads, RemovalWaitsForCallsNestedDeeperThanTheThreadsRecord) {
  constexpr int kOuter = 6;  // as many as a thread's record holds
  constexpr int kInner = 3;  // calls through the module's registration, counted
  const OuterRegistration outerRegistration(false);
  ModuleRegistration* registration = new ModuleRegistration(false);
  qrltest::TestMessage m;
  ASSERT_EQ(writeChain(m.it(), kOuter, kInner), 0);
  ASSERT_EQ(m.it().seek(kRecord), 0);

  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  std::atomic<bool> removed{false};
  int calls = 0;  // only the reader's thread reads
  ModuleControl::onRead = [&] {
    if (++calls != kOuter + kInner) return;
    inside = true;
    while (!release.load()) std::this_thread::yield();
  };

  int readResult = -1;
  boost::shared_ptr<QRLDirControl> read;
  std::thread reader(
      [&] { readResult = QRL::QRLReaderDerived<QRLDirControl>(false)(m.it(), read); });
  while (!inside.load()) std::this_thread::yield();
  std::thread remover([&] {
    delete registration;
    removed = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ControlRegistry::findReader(moduleKey(), false) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  // Out of the indexes, but still waiting: yielding a while gives a removal
  // that missed the calls every chance to end early.
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  EXPECT_FALSE(removed.load());

  release = true;
  reader.join();
  remover.join();
  ModuleControl::onRead = nullptr;
  EXPECT_TRUE(removed.load());
  EXPECT_EQ(readResult, 0);
  EXPECT_EQ(calls, kOuter + kInner);
  const QRLDirControl* level = read.get();
  for (int i = 0; i < kOuter + kInner; ++i) {
    const ModuleControl* const module = dynamic_cast<const ModuleControl*>(level);
    ASSERT_NE(module, nullptr) << i;
    EXPECT_EQ(module->tag, "level-" + std::to_string(i));
    EXPECT_EQ(dynamic_cast<const OuterControl*>(module) != nullptr, i < kOuter) << i;
    ASSERT_EQ(module->children.size(), 1u) << i;
    level = module->children[0].get();
  }
}

// Removal scans the records of the threads while threads come and go:
// each reads once through the registration and ends, so records leave the
// list while removals read it.
TEST(DerivedRegistryThreads, RemovalScansWhileThreadsStartAndEnd) {
  constexpr int kWorkers = 4;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::atomic<bool> stop{false};
  std::atomic<long> failures{0};
  std::atomic<long> threadsRun{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; !stop.load(); ++i) {
        std::thread once([&, i] {
          qrltest::TestMessage m;
          const std::string tag = std::to_string(w) + "-" + std::to_string(i);
          boost::shared_ptr<QRLDirControl> read;
          bool asModule = false;
          if (writeModuleControl(m.it(), tag) != 0 || m.it().seek(kRecord) != 0 ||
              QRL::QRLReaderDerived<QRLDirControl>(true)(m.it(), read) != 0 ||
              !isWholeReadOf(read, tag, &asModule)) {
            ++failures;
          }
        });
        once.join();
        ++threadsRun;
      }
    });
  }
  int registrations = 0;
  while (std::chrono::steady_clock::now() < deadline || threadsRun.load() < 10) {
    const ModuleRegistration registration(false);
    ++registrations;
    std::this_thread::yield();
  }
  stop = true;
  for (std::thread& t : workers) t.join();
  SCOPED_TRACE(testing::Message() << registrations << " registrations, " << threadsRun.load()
                                  << " threads");
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(ControlRegistry::factories().count(moduleKey()), 0u);
}

// A thread destroys the registration it is inside, registers the type anew
// and has another thread remove the new registration while its first call
// still runs: that removal does not wait for the call through the
// registration that is gone (whose place the new one may take in memory).
TEST(DerivedRegistryThreads, ACallThroughADestroyedRegistrationDoesNotHoldUpItsSuccessor) {
  qrltest::TestMessage m;
  ModuleRegistration* first = new ModuleRegistration(false);
  ASSERT_EQ(writeModuleControl(m.it(), "first"), 0);
  ASSERT_EQ(m.it().seek(kRecord), 0);
  std::atomic<bool> removed{false};
  bool removedInTime = false;
  std::thread remover;
  ModuleControl::onRead = [&] {
    delete first;
    first = nullptr;
    ModuleRegistration* const second = new ModuleRegistration(false);
    remover = std::thread([&removed, second] {
      delete second;
      removed = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!removed.load() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    removedInTime = removed.load();
  };

  boost::shared_ptr<QRLDirControl> read;
  EXPECT_EQ(QRL::QRLReaderDerived<QRLDirControl>(false)(m.it(), read), 0);
  ModuleControl::onRead = nullptr;
  remover.join();
  EXPECT_TRUE(removedInTime);
  bool asModule = false;
  EXPECT_TRUE(isWholeReadOf(read, "first", &asModule));
  EXPECT_TRUE(asModule);
  EXPECT_FALSE(ControlRegistry::findReader(moduleKey(), false));
}

// The thread does not wait for its own call; the call finishes, and the
// type is no longer registered afterwards.
TEST(DerivedRegistryThreads, ARegistrationDestroyedFromInsideItsOwnCallDoesNotHang) {
  qrltest::TestMessage m;
  ModuleRegistration* registration = new ModuleRegistration(false);
  ASSERT_EQ(writeModuleControl(m.it(), "self"), 0);
  ASSERT_EQ(m.it().seek(kRecord), 0);
  ModuleControl::onRead = [&] {
    delete registration;
    registration = nullptr;
  };

  boost::shared_ptr<QRLDirControl> read;
  EXPECT_EQ(QRL::QRLReaderDerived<QRLDirControl>(false)(m.it(), read), 0);
  ModuleControl::onRead = nullptr;
  EXPECT_EQ(registration, nullptr);
  bool asModule = false;
  EXPECT_TRUE(isWholeReadOf(read, "self", &asModule));
  EXPECT_TRUE(asModule);
  EXPECT_FALSE(ControlRegistry::findReader(moduleKey(), false));
  EXPECT_EQ(ControlRegistry::factories().count(moduleKey()), 0u);
}

}  // namespace
