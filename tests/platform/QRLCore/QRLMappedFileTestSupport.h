#pragma once
// Scratch folder for the mapped-file tests; forked children and pipes come
// from the shared process helpers.

#include <QRLCore/QRLMemoryMappedFile.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "QRLProcessTestSupport.h"

namespace QRL {
namespace test {

// What the cache passes: read-write, shared between processes, open or
// create, zero-filled growth.
inline constexpr QRLMemoryMappedFile::Options kCacheOptions{7, 2, 1, 1};

inline std::uint64_t pageSize() { return QRLMemoryMappedFile::getMemoryPageSize(); }

// A scratch folder with a cache file path in it, removed afterwards.
class MappedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "qrl-mapped-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/cache";
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Device and inode of the file at the path (lstat), or {0, 0}.
  std::pair<dev_t, ino_t> identity() const {
    struct stat st;
    if (lstat(path_.c_str(), &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
  }
  std::uint64_t fileSize() const {
    struct stat st;
    return stat(path_.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }

  std::string dir_;
  std::string path_;
};

}  // namespace test
}  // namespace QRL
