// The state that every derived-record registry shares: the lookup flags of
// the threads, the lock of registration and removal, and each thread's list
// of calls in progress. One set for all bases, in this library, so that
// every module that registers or looks up uses the same.

#include <QRLMessage/QRLDerivedParsers.h>
#include <pthread.h>

#include <chrono>
#include <thread>

namespace QRL {
namespace detail {
namespace {

// Held for the whole of a change, and while the list of slots changes.
// All of these are constant-initialised, so registrations made while other
// units are still being initialised can use them.
std::mutex g_writer;
std::atomic<bool> g_writing{false};
QRLRegistrySlot* g_slots = nullptr;
// Set while the thread-exit hook below exists; without it no slot is
// handed out and lookups take the mutex.
bool g_open = false;
pthread_key_t g_exitKey;

// The slot lives in the thread's own storage: nothing to free, and no
// thread_local with a destructor, which would keep the library from being
// unloaded while the thread runs.
thread_local QRLRegistrySlot t_slot;
thread_local QRLRegistryThread t_thread = {nullptr, &g_writing, nullptr};
thread_local bool t_slotGone = false;

// Run at the exit of a thread that has a slot: takes the slot out of the
// list. Lookups made later by other code of the ending thread take the
// mutex.
void slotExit(void* slot) {
  const std::lock_guard<std::mutex> guard(g_writer);
  for (QRLRegistrySlot** link = &g_slots; *link != nullptr; link = &(*link)->next) {
    if (*link == slot) {
      *link = (*link)->next;
      break;
    }
  }
  t_thread.slot = nullptr;
  t_slotGone = true;
}

// The thread-exit hook, for the life of the library. At unload (or exit)
// the list is dropped with it: no thread may be inside the library then.
struct ExitHook {
  ExitHook() noexcept {
    const std::lock_guard<std::mutex> guard(g_writer);
    g_open = pthread_key_create(&g_exitKey, &slotExit) == 0;
  }
  ~ExitHook() {
    const std::lock_guard<std::mutex> guard(g_writer);
    if (!g_open) return;
    g_open = false;
    pthread_key_delete(g_exitKey);
    g_slots = nullptr;
  }
  ExitHook(const ExitHook&) = delete;
  ExitHook& operator=(const ExitHook&) = delete;
};

const ExitHook g_exitHook;

// Waits are short (a lookup, a call), so yield first and sleep only when
// one drags on.
void backOff(unsigned& spins) {
  if (++spins < 64) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

}  // namespace

QRLRegistryThread& registryThread() noexcept {
  QRLRegistryThread& thread = t_thread;
  if (thread.slot == nullptr && !t_slotGone) {
    QRLRegistrySlot* const slot = &t_slot;
    const std::lock_guard<std::mutex> guard(g_writer);
    if (g_open && pthread_setspecific(g_exitKey, slot) == 0) {
      slot->next = g_slots;
      g_slots = slot;
      thread.slot = slot;
    }
  }
  return thread;
}

void registryAwaitWriter() noexcept {
  unsigned spins = 0;
  while (g_writing.load(std::memory_order_acquire)) backOff(spins);
}

std::mutex& registryWriterMutex() noexcept { return g_writer; }

void registryAwaitCalls(const QRLDerivedEntry& entry) noexcept {
  // This thread's own calls through the entry would never end while it
  // waits here.
  long own = 0;
  for (const QRLDerivedCall* call = t_thread.calls; call != nullptr; call = call->outer) {
    if (call->entry == &entry) ++own;
  }
  unsigned spins = 0;
  while (entry.holds.load(std::memory_order_acquire) > 1 + own) backOff(spins);
}

QRLRegistryChange::QRLRegistryChange() noexcept {
  g_writer.lock();
  g_writing.store(true, std::memory_order_seq_cst);
  // New lookups now wait; those in progress only search a map.
  for (const QRLRegistrySlot* slot = g_slots; slot != nullptr; slot = slot->next) {
    unsigned spins = 0;
    while (slot->inLookup.load(std::memory_order_seq_cst)) backOff(spins);
  }
}

QRLRegistryChange::~QRLRegistryChange() {
  g_writing.store(false, std::memory_order_release);
  g_writer.unlock();
}

}  // namespace detail
}  // namespace QRL
