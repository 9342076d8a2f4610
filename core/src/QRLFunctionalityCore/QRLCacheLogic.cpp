// The library's one instance of the cache logic, its mapped-file memory
// policy and the test seams.

#include <QRLCommon/QRLStrings.h>
#include <QRLCore/QRLCacheLogic.h>
#include <QRLCore/internal/QRLCacheLogicImpl.h>
#include <QRLCore/internal/QRLCacheSeam.h>
#include <QRLFunctionalityCore/QRLEnvCache.h>

namespace QRL {

namespace cache_seam {
std::atomic<StopHook> stopHook{nullptr};
std::atomic<int> lockTimeoutMs{30000};  // a stopped holder costs the others at most this
}  // namespace cache_seam

namespace {

constexpr int kMapAttempts = 100;  // mappings tried before the cache gives up

// Tells the mappings of one first map() (and all remapped from it) from
// those of another map of possibly the same path.
std::atomic<std::uint64_t> g_nextSerial{1};

}  // namespace

QRLMappedMemoryManager::Storage::Storage(const std::string& path) : m_path(path) {}

QRLMappedMemoryManager::Storage::~Storage() = default;

unsigned char* QRLMappedMemoryManager::Storage::mapRegion(std::uint64_t size, const Storage* hint) {
  if (m_file.getSize() != 0) {
    m_file.syncMemory();
    return nullptr;
  }
  const QRLMemoryMappedFile::Options options{
      QRLMemoryMappedFile::kAccessReadWrite, QRLMemoryMappedFile::kSharingProcesses,
      QRLMemoryMappedFile::kDispositionOpenAlways, QRLMemoryMappedFile::kGrowthZeroFill};
  for (int attempt = 0; attempt < kMapAttempts; ++attempt) {
    if (hint != nullptr) {
      m_file.remap(size, nullptr, &hint->m_file);
    } else {
      m_file.map(m_path, size, options, nullptr);
    }
    if (m_file.getMemory() != nullptr) break;
    schedYield();
  }
  if (m_file.getMemory() == nullptr) return nullptr;
  if (hint != nullptr) {
    m_serial = hint->m_serial;
  } else {
    m_serial = g_nextSerial.fetch_add(1, std::memory_order_relaxed);
    m_file.setLockTimeout(cache_seam::lockTimeoutMs.load(std::memory_order_relaxed));
  }
  return base();
}

std::uint64_t QRLMappedMemoryManager::pageSize() noexcept {
  return QRLMemoryMappedFile::getMemoryPageSize();
}

typedef QRLCacheLogic<QRLEID, QRLEnvCoreBasic, QRLMappedMemoryManager> QRLEnvCacheLogic;
static_assert(sizeof(QRLEnvCacheLogic::Snapshot) == 44,
              "a snapshot is its count and an index of one slot");
static_assert(sizeof(QRLEID) == 16, "the cache's key is 16 bytes");

template class QRLCacheLogic<QRLEID, QRLEnvCoreBasic, QRLMappedMemoryManager>;

}  // namespace QRL
