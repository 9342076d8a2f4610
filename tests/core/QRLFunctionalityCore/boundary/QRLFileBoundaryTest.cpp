// What the file transfers hand to the system: the flags given to openU and
// the piece buffers they allocate. Both are replaced here by recorders that
// pass the calls on.
#include <QRLCommon/QRLFile.h>
#include <QRLCommon/QRLInstanceFolders.h>
#include <QRLFunctionalityCore/QRLFile.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <system_error>
#include <vector>

namespace {

// What the recorders saw on this thread while recording.
thread_local bool t_recording = false;
thread_local std::vector<int>* t_openFlags = nullptr;
thread_local std::vector<std::size_t>* t_arrays = nullptr;
thread_local int t_arrayFrees = 0;

void* allocateArray(std::size_t n) {
  if (t_recording && t_arrays) {
    t_recording = false;  // the vector's own growth is not counted
    t_arrays->push_back(n);
    t_recording = true;
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

void freeArray(void* p) {
  if (p && t_recording) ++t_arrayFrees;
  std::free(p);
}

// Records flags and calls the common library's openU.
struct Recording {
  std::vector<int> openFlags;
  std::vector<std::size_t> arrays;

  Recording() {
    t_openFlags = &openFlags;
    t_arrays = &arrays;
    t_arrayFrees = 0;
    t_recording = true;
  }
  ~Recording() {
    t_recording = false;
    t_openFlags = nullptr;
    t_arrays = nullptr;
  }
  int frees() const { return t_arrayFrees; }
};

}  // namespace

void* operator new[](std::size_t n) { return allocateArray(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocateArray(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete[](void* p) noexcept { freeArray(p); }
void operator delete[](void* p, std::size_t) noexcept { freeArray(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { freeArray(p); }

namespace QRL {

int openU(const char* path, int flags, int mode) {
  typedef int (*OpenU)(const char*, int, int);
  static const OpenU real = reinterpret_cast<OpenU>(dlsym(RTLD_NEXT, "_ZN3QRL5openUEPKcii"));
  if (t_recording && t_openFlags) {
    t_recording = false;
    t_openFlags->push_back(flags);
    t_recording = true;
  }
  return real(path, flags, mode);
}

}  // namespace QRL

namespace {

using QRL::QRLFile;
using QRL::QRLFileDownloadToFile;
using QRL::QRLFilerOptions;
using QRL::QRLFileUploadFromFile;
namespace fs = std::filesystem;

class FileBoundary : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "qrl-boundary-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl.data()));
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string makeFile(const std::string& name, std::size_t n) const {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << std::string(n, 'x');
    return path;
  }

  std::string dir_;
};

TEST_F(FileBoundary, WritesAndReadsOpenWithTheRuntimeFlagsOfTheirOffsetAndOptions) {
  struct Case {
    std::int64_t offset;
    unsigned int options;
    int flags;
  };
  const Case cases[] = {
      {-1, QRLFilerOptions::kOverwrite, 0x8109},
      {-2, 0, 0x8701},
      {0, 0, 0x8501},
      {100, QRLFilerOptions::kOverwrite | QRLFilerOptions::kOption20, 0x8101},
  };
  // A plain folder, and a client's upload folder, where the open goes
  // beneath the folder: the flags are the same.
  const std::string previousRoot = QRL::instanceRoot();
  QRL::setInstanceRoot(dir_);
  std::string uploads;
  ASSERT_EQ(0, QRL::QRLInstanceFolders().getClient("c1").uploads(true, uploads));
  for (const std::string& folder : {dir_, uploads}) {
    int index = 0;
    for (const Case& c : cases) {
      const std::string path = folder + "/w" + std::to_string(index++);
      Recording rec;
      QRLFileDownloadToFile down("/remote", path, -1, c.offset, QRLFilerOptions(c.options),
                                 nullptr);
      EXPECT_EQ(0, down.start()) << path << " " << c.offset;
      EXPECT_EQ(std::vector<int>{c.flags}, rec.openFlags) << path << " " << c.offset;
      EXPECT_TRUE(fs::is_regular_file(path)) << path;
    }

    const std::string path = folder + "/r";
    std::ofstream(path, std::ios::binary) << "0123456789";
    Recording rec;
    QRLFile f;
    std::int64_t size = -1;
    EXPECT_EQ(0, f.openRead(path, 0, &size)) << path;
    EXPECT_EQ(10, size) << path;
    EXPECT_EQ(std::vector<int>{0x8000}, rec.openFlags) << path;
  }
  QRL::setInstanceRoot(previousRoot);
}

TEST_F(FileBoundary, UploadAllocatesOneBufferOfTheSmallerOf512KiBAndTheSizePerStart) {
  struct Case {
    std::size_t fileSize;
    std::size_t buffer;
  };
  const Case cases[] = {{1300000, 0x80000}, {10, 10}, {0x80000, 0x80000}};
  for (const Case& c : cases) {
    const std::string path = makeFile("u", c.fileSize);
    QRLFileUploadFromFile up(path, "/remote", -1, 0);
    Recording rec;
    ASSERT_EQ(0, up.start());
    EXPECT_EQ(std::vector<std::size_t>{c.buffer}, rec.arrays) << c.fileSize;
    const char* buf = nullptr;
    int len = 0x80000;
    ASSERT_EQ(0, up.fillBuffer(buf, len));
    EXPECT_EQ(1u, rec.arrays.size()) << "pieces reuse the buffer";

    // A second start without finish gives the first buffer back.
    ASSERT_EQ(0, up.start());
    EXPECT_EQ((std::vector<std::size_t>{c.buffer, c.buffer}), rec.arrays) << c.fileSize;
    EXPECT_EQ(1, rec.frees()) << c.fileSize;
    up.finish();
    EXPECT_EQ(2, rec.frees()) << c.fileSize;
    EXPECT_EQ((std::vector<int>{0x8000, 0x8000}), rec.openFlags) << c.fileSize;
  }
}

}  // namespace
