#pragma once
// Small bases shared by the library's classes: no copying, and an intrusive
// reference count for objects held by boost::intrusive_ptr.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>

#include <atomic>

namespace QRL {

namespace noncopyable_ {

class noncopyable {
 protected:
  constexpr noncopyable() = default;
  ~noncopyable() = default;

 public:
  noncopyable(const noncopyable&) = delete;
  noncopyable& operator=(const noncopyable&) = delete;
};

}  // namespace noncopyable_

// The count starts at 0; the object deletes itself through its virtual
// destructor when the last intrusive_ptr lets go. Classes reachable along
// two paths derive from it virtually.
class QRLFC_EXPORT QRLRefCounter : private noncopyable_::noncopyable {
 public:
  QRLRefCounter() noexcept : m_refs(0) {}
  virtual ~QRLRefCounter() = default;

  friend void intrusive_ptr_add_ref(const QRLRefCounter* p) noexcept {
    p->m_refs.fetch_add(1, std::memory_order_relaxed);
  }
  friend void intrusive_ptr_release(const QRLRefCounter* p) noexcept {
    // acq_rel: the deleting thread sees every write made through the
    // other references before they were dropped.
    if (p->m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete p;
    }
  }

 private:
  mutable std::atomic<long> m_refs;
};

}  // namespace QRL
