#pragma once
// Process-local recursive lock.

#include <QRLCommon/QRLCommonExport.h>
#include <pthread.h>

namespace QRL {

// The holding thread may lock again and then unlocks as often. The lock is
// constant-initialised and has a trivial destructor, so a static QRLLock is
// usable before its dynamic initializers run and during exit. Meets
// BasicLockable (std::lock_guard<QRLLock> works).
class QRL_COMMON_EXPORT QRLLock {
 public:
  constexpr QRLLock() noexcept : mutex_(PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP) {}
  ~QRLLock() = default;

  QRLLock(const QRLLock&) = delete;
  QRLLock& operator=(const QRLLock&) = delete;

  void lock() noexcept;
  void unlock() noexcept;

 private:
  pthread_mutex_t mutex_;
};

}  // namespace QRL
