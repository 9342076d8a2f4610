#pragma once
// Test seams of the cache file logic, never installed: a hook that the
// multi-process tests use to stop a process at a named point inside the
// lock, and the bound of a wait for the file lock. Off the fast path: one
// load and a predictable branch per point.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>

#include <atomic>

namespace QRL {
namespace cache_seam {

// The named points. Values are what the hook receives.
enum StopPoint : int {
  kAfterLock = 1,          // the lock was just taken and checked
  kAfterMarkerSet = 2,     // the update marker was just set
  kInRecordCopy = 3,       // half of a record's bytes copied into its block
  kAfterIndexChange = 4,   // the index changed, the marker not yet cleared
  kAfterFileExtended = 5,  // the file was extended and remapped, the heap not yet
  kInHeaderSetup = 6,      // a new header: used bytes set, no snapshot yet
  kInSnapshotRelease = 7,  // a released snapshot: its count dropped, blocks not yet freed
  kInIndexShift = 8,       // about half of an index change's slots moved
};

typedef void (*StopHook)(int point);

// Null (the default) calls nothing.
QRLFC_EXPORT extern std::atomic<StopHook> stopHook;

inline void stopPoint(int point) noexcept {
  const StopHook hook = stopHook.load(std::memory_order_relaxed);
  if (__builtin_expect(hook != nullptr, 0)) hook(point);
}

// The bound of lock(false) for mappings made from now on, in
// milliseconds; 30 s by default.
QRLFC_EXPORT extern std::atomic<int> lockTimeoutMs;

}  // namespace cache_seam
}  // namespace QRL
