#pragma once
// Shared pieces of the cache file tests: a scratch folder, record images
// with a known byte pattern, raw access to the file, and an offline checker
// that reads the file with its own reading of the format.

#include <QRLCore/QRLCacheLogic.h>
#include <QRLCore/internal/QRLCacheSeam.h>
#include <QRLFunctionalityCore/QRLEnvCache.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace QRL {
namespace cachetest {

typedef QRLCacheLogic<QRLEID, QRLEnvCoreBasic, QRLMappedMemoryManager> Cache;
typedef boost::intrusive_ptr<Cache> CachePtr;

constexpr std::uint64_t kMaxRecord = 0x1000000;
constexpr std::uint64_t kMaxLists = 16;
constexpr std::uint64_t kMaxFile = 0x40000000;

inline QRLEID key(std::uint64_t n) {
  return QRLEID(QRLGUID(static_cast<std::int64_t>(n >> 32), static_cast<std::int64_t>(n + 1)));
}

// A record image: id n at offset 24, `data` configuration bytes made from
// (n, version), so that every committed image is known by its bytes.
inline std::vector<unsigned char> image(std::uint64_t n, std::uint64_t version = 0,
                                        std::uint64_t data = 40) {
  std::vector<unsigned char> b(112 + data, 0);
  const QRLEID id = key(n);
  std::memcpy(b.data() + 24, &id, 16);
  std::memcpy(b.data() + 40, &version, 8);
  std::memcpy(b.data() + 88, &data, 8);
  for (std::uint64_t i = 0; i < data; ++i)
    b[104 + i] = static_cast<unsigned char>(n * 31 + version * 7 + i);
  return b;
}

// The value source the cache takes: anything with getBuffer.
struct Source {
  std::vector<unsigned char> bytes;
  int result = 0;
  int getBuffer(const void** buffer, std::uint64_t* length, const void*) const {
    *buffer = bytes.empty() ? nullptr : bytes.data();
    *length = bytes.size();
    return result;
  }
};
inline Source source(std::uint64_t n, std::uint64_t version = 0, std::uint64_t data = 40) {
  return Source{image(n, version, data), 0};
}

// The bytes of a record as the cache holds them, its count read as 0:
// other holders change the count under the lock while a list reads.
inline std::vector<unsigned char> bytesOf(const QRLEnvCoreBasic* r) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(r);
  const std::uint64_t length = r->length();  // at least 112
  std::vector<unsigned char> v(length < 112 ? 112 : length, 0);
  std::copy(p + 4, p + v.size(), v.begin() + 4);
  return v;
}
inline bool sameImage(const QRLEnvCoreBasic* r, const std::vector<unsigned char>& img) {
  return r != nullptr && bytesOf(r) == img;
}

inline CachePtr open(const std::string& path, bool attachOnly = false,
                     std::uint64_t maxFile = kMaxFile, std::uint64_t maxRecord = kMaxRecord) {
  return Cache::createInstance(path, attachOnly, true, maxRecord, kMaxLists, maxFile);
}

inline std::vector<unsigned char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}
inline void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}
template <class T>
T get(const std::vector<unsigned char>& f, std::uint64_t off) {
  T v{};
  if (off + sizeof v <= f.size()) std::memcpy(&v, f.data() + off, sizeof v);
  return v;
}
template <class T>
void put(std::vector<unsigned char>& f, std::uint64_t off, T v) {
  std::memcpy(f.data() + off, &v, sizeof v);
}
// Patches a field of the file in place (as another process would).
template <class T>
void patch(const std::string& path, std::uint64_t off, T v) {
  std::vector<unsigned char> f = readFile(path);
  put(f, off, v);
  std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
  io.seekp(static_cast<std::streamoff>(off));
  io.write(reinterpret_cast<const char*>(&v), sizeof v);
}
inline std::uint64_t targetOf(const std::vector<unsigned char>& f, std::uint64_t at) {
  const std::int64_t raw = get<std::int64_t>(f, at);
  return raw == 1 ? 0 : at + static_cast<std::uint64_t>(raw);
}

// What the offline checker found.
struct FileReport {
  std::string error;  // empty: sound
  std::uint64_t used = 0, end = 0, freeBytes = 0;
  std::map<std::string, std::vector<unsigned char>> records;  // key bytes -> image
};

// Blocks tile [80, end); the free list ascends inside it through block
// starts that never touch; used = end - free bytes; the snapshot and its
// records are allocated blocks that hold what they claim.
inline FileReport checkFile(const std::vector<unsigned char>& f) {
  FileReport r;
  auto fail = [&r](const std::string& e) {
    r.error = e;
    return r;
  };
  if (f.size() < 4096) return fail("short file");
  r.used = get<std::uint64_t>(f, 16);
  r.end = get<std::uint64_t>(f, 24);
  if (get<std::uint64_t>(f, 32) != 80 || get<std::uint64_t>(f, 8) != 1) return fail("heap header");
  if (r.end > f.size() || r.end % 16 != 0 || r.end <= 80) return fail("end");
  std::map<std::uint64_t, std::uint64_t> blocks;  // start -> bytes
  for (std::uint64_t at = 80; at < r.end;) {
    const std::uint64_t units = get<std::uint64_t>(f, at + 8);
    if (units == 0 || units > (r.end - at) / 16) return fail("tiling at " + std::to_string(at));
    blocks[at] = units * 16;
    at += units * 16;
  }
  std::set<std::uint64_t> freeBlocks;
  std::uint64_t prevEnd = 0;
  for (std::uint64_t at = targetOf(f, 0), steps = 0; at != 0; at = targetOf(f, at), ++steps) {
    if (steps > blocks.size() || !blocks.count(at) || at <= prevEnd) return fail("free list");
    if (at == prevEnd) return fail("free blocks touch");
    prevEnd = at + blocks[at];
    freeBlocks.insert(at);
    r.freeBytes += blocks[at];
  }
  for (auto it = blocks.begin(); it != blocks.end(); ++it) {
    auto next = std::next(it);
    if (next != blocks.end() && freeBlocks.count(it->first) && freeBlocks.count(next->first))
      return fail("free blocks touch");
  }
  if (r.used != r.end - r.freeBytes) return fail("used bytes");
  const std::uint64_t snap = targetOf(f, 40);
  if (!blocks.count(snap - 16) || freeBlocks.count(snap - 16)) return fail("snapshot block");
  const std::uint64_t count = get<std::uint64_t>(f, snap + 4);
  const std::uint64_t spare = get<std::uint64_t>(f, snap + 12);
  if (20 + 24 * (count + spare) > blocks[snap - 16] - 16) return fail("snapshot size");
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t slot = snap + 20 + 24 * i;
    const std::uint64_t rec = targetOf(f, slot + 16);
    if (!blocks.count(rec - 16) || freeBlocks.count(rec - 16)) return fail("record block");
    if (QRLEnvCoreBasic::checkImage(f.data() + rec, blocks[rec - 16] - 16) != 0)
      return fail("record image");
    const std::uint64_t len =
        112 + get<std::uint64_t>(f, rec + 88) + get<std::uint64_t>(f, rec + 96);
    std::vector<unsigned char> img(f.begin() + rec, f.begin() + rec + len);
    std::memset(img.data(), 0, 4);
    r.records[std::string(f.begin() + slot, f.begin() + slot + 16)] = img;
  }
  return r;
}
inline FileReport checkPath(const std::string& path) { return checkFile(readFile(path)); }

// A scratch folder with a cache path in it; short lock bound.
class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "qrl-cache-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/cache";
    cache_seam::lockTimeoutMs.store(2000);
  }
  void TearDown() override {
    cache_seam::stopHook.store(nullptr);
    cache_seam::lockTimeoutMs.store(30000);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::uint64_t fileSize() const {
    struct stat st;
    return stat(path_.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }
  ino_t inode() const {
    struct stat st;
    return lstat(path_.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  std::string dir_;
  std::string path_;
};

}  // namespace cachetest
}  // namespace QRL
