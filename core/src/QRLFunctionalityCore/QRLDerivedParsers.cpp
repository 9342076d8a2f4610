// The state that every derived-record registry shares: the threads'
// records (lookup flag and calls in progress), the lock of registration and
// removal, and each thread's list of counted calls. One set for all bases,
// in this library, so that every module that registers or looks up uses the
// same.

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

// Stands in a thread's record for a call whose registration the thread
// destroyed from inside that call: the entry is freed, and a new one at the
// same address must not make a removal wait for the call.
const QRLDerivedEntry g_goneEntry;

// What a thread keeps, in its own storage: nothing to free, and no
// thread_local with a destructor, which would keep the library from being
// unloaded while the thread runs. Initial-exec, so that a lookup reaches it
// without calling the loader (__tls_get_addr): it takes about 100 bytes of
// the static TLS that glibc keeps for libraries loaded later with dlopen,
// the way the unload tests load this one.
struct ThreadState {
  QRLRegistrySlot slot;
  QRLRegistryThread thread;
  bool slotGone;  // left the writers' list at the thread's exit
};
thread_local ThreadState t_state
    __attribute__((tls_model("initial-exec"))) = {{}, {nullptr, &g_writing, nullptr}, false};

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
  t_state.thread.slot = nullptr;
  t_state.slotGone = true;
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

// The thread's first lookup: its record joins the writers' list. Apart
// from registryThread, which every lookup calls.
__attribute__((noinline)) void enterSlot(ThreadState& state) noexcept {
  QRLRegistrySlot* const slot = &state.slot;
  const std::lock_guard<std::mutex> guard(g_writer);
  if (g_open && pthread_setspecific(g_exitKey, slot) == 0) {
    slot->next = g_slots;
    g_slots = slot;
    state.thread.slot = slot;
  }
}

}  // namespace

QRLRegistryThread& registryThread() noexcept {
  ThreadState& state = t_state;
  if (state.thread.slot == nullptr && !state.slotGone) enterSlot(state);
  return state.thread;
}

void registryAwaitWriter() noexcept {
  unsigned spins = 0;
  while (g_writing.load(std::memory_order_acquire)) backOff(spins);
}

std::mutex& registryWriterMutex() noexcept { return g_writer; }

void registryAwaitCalls(const QRLDerivedEntry& entry) noexcept {
  // This thread's own calls through the entry would never end while it
  // waits here: they are not waited for, and those in its record are
  // marked gone.
  ThreadState& state = t_state;
  long own = 0;
  for (const QRLDerivedCall* call = state.thread.calls; call != nullptr; call = call->outer) {
    if (call->entry == &entry) ++own;
  }
  QRLRegistrySlot* const self = state.thread.slot;
  if (self != nullptr) {
    for (std::atomic<const QRLDerivedEntry*>& inUse : self->inUse) {
      if (inUse.load(std::memory_order_relaxed) == &entry) {
        inUse.store(&g_goneEntry, std::memory_order_relaxed);
      }
    }
  }
  // The entry is in no index any more, and the lookups that found it are
  // over, their notes seen: notes of it only ever go. A record is read
  // under the mutex, which keeps an ending thread from leaving the list
  // meanwhile; the wait is outside it, as a call in progress may register
  // or remove.
  unsigned spins = 0;
  for (;;) {
    bool busy = entry.holds.load(std::memory_order_acquire) > 1 + own;
    if (!busy) {
      const std::lock_guard<std::mutex> guard(g_writer);
      for (const QRLRegistrySlot* slot = g_slots; slot != nullptr && !busy; slot = slot->next) {
        if (slot == self) continue;
        for (const std::atomic<const QRLDerivedEntry*>& inUse : slot->inUse) {
          if (inUse.load(std::memory_order_acquire) == &entry) {
            busy = true;
            break;
          }
        }
      }
    }
    if (!busy) return;
    backOff(spins);
  }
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
