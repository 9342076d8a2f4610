#pragma once
// One value of T per thread, made on first use, over the thread-specific
// storage of the common library.
//
// Each value is owned by its thread's slot and freed when the thread ends
// (the storage cleanup), when the thread resets its slot, or, for threads
// still running, when the slot object itself is destroyed: a library that
// is unloaded while other threads hold values would otherwise leave those
// values behind with nothing left to free them. A thread that exits while
// the slot object is being destroyed is not provided for: no thread may be
// inside a library while it is unloaded.

#include <QRLCommon/QRLLog.h>
#include <QRLCommon/QRLTSS.h>

#include <mutex>

namespace QRL {

struct QRLToken;

// The function name that get reports when the slot cannot hold a value:
// the compiler's spelling, except for the token slot, whose report text is
// fixed whatever the compiler.
template <class T>
inline const char* qrlTLSGetName(const char* compilerName) {
  return compilerName;
}
template <>
inline const char* qrlTLSGetName<QRLToken>(const char*) {
  return "QRL::QRLTLS<struct QRL::QRLToken>::get";
}

// Stable report code (the line given to abort) of a value the slot cannot
// hold: callers and handlers match it, so it never changes.
constexpr int kTLSStoreFailedLine = 59;

template <class T>
class QRLTLS {
 public:
  QRLTLS() : key(kNoKey), m_hasKey(false), m_first(nullptr) {
    m_hasKey = TSS_key_create(&key, &QRLTLS::cleanup) == 0;
    if (!m_hasKey) {
      key = kNoKey;
    }
  }

  virtual ~QRLTLS() {
    // The key goes first, so that no thread-exit cleanup starts once
    // the values are being freed here.
    if (m_hasKey) {
      TSS_key_delete(key);
    }
    std::lock_guard<std::mutex> guard(m_lock);
    while (m_first != nullptr) {
      Cell* const next = m_first->next;
      delete m_first;
      m_first = next;
    }
  }

  QRLTLS(const QRLTLS&) = delete;
  QRLTLS& operator=(const QRLTLS&) = delete;

  // The calling thread's value; a default T when it has none yet.
  T& get() {
    Cell* c = current();
    if (c == nullptr) {
      Cell* const made = store(T());
      c = current();
      if (c == nullptr) {
        const QRLFunctionName pretty(__PRETTY_FUNCTION__);
        const char* const name = qrlTLSGetName<T>(pretty.c_str());
        QRL::abort("QRLFunctionalityCore", __FILE__, kTLSStoreFailedLine, name, name);
        // A handler that returns gets the value that could not be
        // stored; it stays with this object until it is destroyed.
        return made->value;
      }
    }
    return c->value;
  }

  // Makes value the calling thread's value. A value already held is
  // assigned in place, so references to it stay valid and nothing leaks.
  void set(const T& value) {
    Cell* const c = current();
    if (c != nullptr) {
      c->value = value;
    } else {
      store(value);
    }
  }

  // Frees the calling thread's value; the next get makes a default one.
  void reset() {
    Cell* const c = current();
    if (c == nullptr) {
      return;
    }
    TSS_set(key, nullptr);
    release(c);
  }

 private:
  static constexpr unsigned long kNoKey = ~0ul;

  struct Cell {
    Cell(const T& v, QRLTLS* o) : value(v), owner(o), prev(nullptr), next(nullptr) {}
    T value;
    QRLTLS* owner;
    Cell* prev;
    Cell* next;
  };

  Cell* current() const { return m_hasKey ? static_cast<Cell*>(TSS_get(key)) : nullptr; }

  // A new value for the calling thread. It is linked in even when the
  // slot refuses it, so that it is freed with this object.
  Cell* store(const T& value) {
    Cell* const c = new Cell(value, this);
    {
      std::lock_guard<std::mutex> guard(m_lock);
      c->next = m_first;
      if (m_first != nullptr) {
        m_first->prev = c;
      }
      m_first = c;
    }
    if (m_hasKey) {
      TSS_set(key, c);
    }
    return c;
  }

  void release(Cell* c) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (c->prev != nullptr) {
        c->prev->next = c->next;
      } else {
        m_first = c->next;
      }
      if (c->next != nullptr) {
        c->next->prev = c->prev;
      }
    }
    delete c;
  }

  // Runs at thread exit for a thread whose value is not null.
  static void cleanup(void* p) {
    if (p != nullptr) {
      Cell* const c = static_cast<Cell*>(p);
      c->owner->release(c);
    }
  }

  unsigned long key;
  bool m_hasKey;
  // Every value handed out and not yet freed, of all threads.
  std::mutex m_lock;
  Cell* m_first;
};

}  // namespace QRL
