#pragma once
// Pieces shared by the items that the environment cache keeps in its file:
// the reference count that is the first field of every snapshot and record
// image, and the deleters of shared pointers to record images.

#include <QRLCommon/QRLLog.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <cstdlib>

namespace QRL {

class QRLEnvCoreBasic;

// The function name decRef reports: the compiler's spelling, except for the
// count of the cache file, whose report text is fixed whatever the compiler.
template <class T>
inline const char* qrlCachedItemDecRefName(const char* compilerName) {
  return compilerName;
}
template <>
inline const char* qrlCachedItemDecRefName<int>(const char*) {
  return "QRL::QRLCachedItemRefCounterBase<int>::decRef";
}

// A plain count, the first field of an item in the cache file: no virtuals
// and nothing else, so that it sits at offset 0 in every process. Only the
// cache changes it, under the file lock; it is not atomic.
template <class T>
struct QRLCachedItemRefCounterBase {
  static constexpr int kDecRefLine = 66;  // stable report code

  T refCount;

  QRLCachedItemRefCounterBase() noexcept : refCount(0) {}

  void addRef() noexcept { ++refCount; }

  // A count that is negative already is a broken invariant: reported, and
  // left as it was when the report returns. A count that reaches 0 or less
  // means the item may be freed.
  void decRef() {
    if (!assertCondition(refCount >= 0)) {
      const QRLFunctionName pretty(__PRETTY_FUNCTION__);
      const char* const name = qrlCachedItemDecRefName<T>(pretty.c_str());
      QRL::abort("QRLFunctionalityCore", __FILE__, kDecRefLine, name, name);
      return;
    }
    --refCount;
  }

  bool alive() const noexcept { return refCount > 0; }
};

// Deleters of boost::shared_ptr<QRLEnvCoreBasic>. A private heap record is
// released with free (it comes from calloc); a view onto a record that
// stays in the cache mapping releases nothing. boost::get_deleter with
// deleter_fake tells a view from a private copy.
struct QRLCachedItem {
  struct deleter_free {
    void operator()(QRLEnvCoreBasic* record) const noexcept { std::free(record); }
  };
  struct deleter_fake {
    void operator()(QRLEnvCoreBasic*) const noexcept {}
  };
};

}  // namespace QRL
