// The cache file: arbitrary bytes as the file another process left, with a
// holder table paired with it whose journal (the index change a dead
// process left) comes from the input too, opened (attach only, or with
// recovery), then looked up, listed and written. Every answer is either
// right or a reported damage.

#include <QRLCore/QRLCacheLogic.h>
#include <QRLCore/internal/QRLCacheHolders.h>
#include <QRLCore/internal/QRLCacheSeam.h>
#include <QRLFunctionalityCore/QRLEnvCache.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

typedef QRL::QRLCacheLogic<QRL::QRLEID, QRL::QRLEnvCoreBasic, QRL::QRLMappedMemoryManager> Cache;

constexpr std::uint64_t kMaxRecord = 1 << 16;
constexpr std::uint64_t kMaxFile = 1 << 20;  // growth stays small

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

const std::string& scratchPath() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp != nullptr ? tmp : "/tmp") + "/qrl-fuzz-cache-XXXXXX";
    check(mkdtemp(&dir[0]) != nullptr, "scratch folder");
    return dir + "/cache";
  }();
  return path;
}

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  check(fd >= 0, "scratch file");
  check(::write(fd, data, size) == static_cast<ssize_t>(size), "scratch write");
  ::close(fd);
}

// A holder table paired with the file at path, as a process of the cache
// leaves it, its journal the input's last bytes (when it has enough).
void writeHolders(const std::string& path, const std::uint8_t* data, std::size_t size) {
  namespace holders = QRL::cache_holders;
  struct stat st;
  check(::stat(path.c_str(), &st) == 0, "scratch stat");
  std::vector<unsigned char> head(holders::kSlotsField, 0);
  const std::uint32_t magic = holders::kMagic, version = holders::kVersion;
  const std::uint64_t device = st.st_dev, inode = st.st_ino;
  std::memcpy(head.data() + holders::kMagicField, &magic, 4);
  std::memcpy(head.data() + holders::kVersionField, &version, 4);
  std::memcpy(head.data() + holders::kDeviceField, &device, 8);
  std::memcpy(head.data() + holders::kInodeField, &inode, 8);
  const std::size_t journal = holders::kJournalKey + 16 - holders::kJournalField;
  if (size >= journal + 1) {
    std::memcpy(head.data() + holders::kJournalField, data + size - 1 - journal, journal);
  }
  const std::string table = path + "-holders";
  ::unlink(table.c_str());
  const int fd = ::open(table.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  check(fd >= 0, "scratch holder table");
  check(::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()),
        "scratch holder table write");
  check(::ftruncate(fd, static_cast<off_t>(holders::kFileBytes)) == 0, "scratch holder table size");
  ::close(fd);
}

// A record handed out holds a consistent image.
void checkRecord(const QRL::QRLEnvCoreBasic* r) {
  if (r == nullptr) return;
  check(QRL::QRLEnvCoreBasic::checkImage(r, r->length()) == 0, "record image");
  check(r->length() <= kMaxRecord, "record length");
}

// A record with 24 configuration bytes.
struct Image {
  std::vector<unsigned char> bytes = [] {
    std::vector<unsigned char> b(112 + 24, 0);
    b[88] = 24;
    return b;
  }();
  int getBuffer(const void** b, std::uint64_t* l, const void*) const {
    *b = bytes.data();
    *l = bytes.size();
    return 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QRL::cache_seam::lockTimeoutMs.store(1000);
  const std::string& path = scratchPath();
  writeFile(path, data, size);
  writeHolders(path, data, size);
  // The last byte (free space in a sound file) picks the way of opening.
  const bool recover = size > 0 && (data[size - 1] & 1) != 0;
  boost::intrusive_ptr<Cache> cache =
      Cache::createInstance(path, !recover, true, kMaxRecord, 16, kMaxFile);
  if (!cache) return 0;

  Image image;
  std::uint64_t n = 0;
  {
    Cache::ValuesListPtr list = cache->getList();
    if (list) {
      for (const auto* s = list->begin(); s != list->end(); ++s, ++n) {
        checkRecord(list->getRecord(s));
        checkRecord(list->find(s->key()));
        boost::shared_ptr<QRL::QRLEnvCoreBasic> copy = cache->getCopy(s->key());
        checkRecord(copy.get());
      }
    }
    const QRL::QRLEID k(QRL::QRLGUID(7, static_cast<std::int64_t>(size)));
    const int r = cache->insert(k, image);
    check(r == 0 || r == -5 || r == -7 || r == -9 || r == -10, "insert result");
    if (r == 0) {
      boost::shared_ptr<QRL::QRLEnvCoreBasic> copy = cache->getCopy(k);
      check(copy && copy->length() == image.bytes.size(), "inserted record reads back");
      check(cache->remove(k) == 0 || !cache->isAccessible(), "inserted record removed");
    }
  }
  cache->getAchiveableSize();
  return 0;
}
