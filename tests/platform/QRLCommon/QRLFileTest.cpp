/*
 * Runs openU, which takes Windows-style open flags, against real files in a scratch folder. One
 * table pairs flags with the expected errno, access mode and file content, and other tests cover
 * the permissions of created files, the path bytes and a null path. Since creation depends on
 * whether the file exists, tests remove it before creating it again.
 */
#include <QRLCommon/QRLFile.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

using namespace QRL;

namespace {

// A scratch folder with one file path in it, removed afterwards.
class OpenU : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "qrl-openu-XXXXXX";
    // mkdtemp replaces the X characters in place, so tmpl holds the real folder name afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/file";
  }
  void TearDown() override {
    // The file has to go first, because rmdir removes only an empty folder. If the file was never
    // created, unlink merely fails.
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }

  void createFile(const std::string& content) { std::ofstream(path_, std::ios::binary) << content; }
  bool exists() const { return access(path_.c_str(), F_OK) == 0; }
  std::string content() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string dir_;
  std::string path_;
};

struct FlagCase {
  int flags;
  bool existing;  // the file holds "hello" before the open
  int error;      // expected errno, 0 when the open succeeds
  bool writable;  // opened for writing (else for reading)
  bool append;
  // Null in the rows where the open fails, which leave the loop before it is read.
  const char* result;  // the content after writing "XY" at offset 0 (when writable)
};

TEST_F(OpenU, TranslatesWindowsFlags) {
  const FlagCase cases[] = {
      {QRL_O_BINARY, true, 0, false, false, "hello"},
      {QRL_O_RDONLY, false, ENOENT, false, false, nullptr},
      {QRL_O_WRONLY, true, 0, true, false, "XYllo"},
      {QRL_O_WRONLY, false, ENOENT, false, false, nullptr},
      {QRL_O_WRONLY | QRL_O_CREAT, false, 0, true, false, "XY"},
      {QRL_O_WRONLY | QRL_O_CREAT | QRL_O_EXCL, true, EEXIST, false, false, nullptr},
      {QRL_O_WRONLY | QRL_O_APPEND, true, 0, true, true, "helloXY"},
      {QRL_O_WRONLY | QRL_O_TRUNC, true, 0, true, false, "XY"},
      // The combinations of a download to a local file.
      {0x8101, true, 0, true, false, "XYllo"},
      {0x8109, true, 0, true, true, "helloXY"},
      {0x8109, false, 0, true, true, "XY"},
      {0x8701, false, 0, true, false, "XY"},
      {0x8701, true, EEXIST, false, false, nullptr},
      {0x8501, false, 0, true, false, "XY"},
      {0x8501, true, EEXIST, false, false, nullptr},
      // Refused rather than half understood: _O_RDWR, a text-mode bit, and
      // truncation of a file opened for reading.
      {0x0002, true, EINVAL, false, false, nullptr},
      {0x4000, true, EINVAL, false, false, nullptr},
      {QRL_O_TRUNC, true, EINVAL, false, false, nullptr},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "flags 0x" << std::hex << c.flags << (c.existing ? " existing" : " missing"));
    unlink(path_.c_str());
    if (c.existing) createFile("hello");

    // Cleared so that an errno left by the unlink above cannot pass for one set by openU.
    errno = 0;
    const int fd = openU(path_.c_str(), c.flags, 0666);
    if (c.error != 0) {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, c.error);
      // A refused open changes nothing.
      EXPECT_EQ(exists(), c.existing);
      if (c.existing) {
        EXPECT_EQ(content(), "hello");
      }
      if (fd >= 0) close(fd);
      continue;
    }
    ASSERT_GE(fd, 0) << strerror(errno);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    const int fl = fcntl(fd, F_GETFL);
    EXPECT_EQ(fl & O_ACCMODE, c.writable ? O_WRONLY : O_RDONLY);
    EXPECT_EQ((fl & O_APPEND) != 0, c.append);
    // Writing from offset 0 tells appending from overwriting: "XY" turns "hello" into "XYllo" on a
    // plain descriptor, but into "helloXY" with O_APPEND, which moves to the end before each
    // write.
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    if (c.writable) {
      EXPECT_EQ(write(fd, "XY", 2), 2);
    } else {
      // A descriptor opened for reading must refuse the write. The failed write does not move the
      // offset, so the read still gets all 5 bytes of "hello".
      EXPECT_EQ(write(fd, "XY", 2), -1);
      char buf[8];
      EXPECT_EQ(read(fd, buf, sizeof buf), 5);
    }
    close(fd);
    EXPECT_EQ(content(), c.result);
  }
}

TEST_F(OpenU, CreatedFileGetsModeLessUmask) {
  // The umask belongs to the whole process, so it is put back before the first ASSERT can leave
  // the test. 0777 without the bits of 022 gives the expected 0755.
  const mode_t old = umask(022);
  const int fd = openU(path_.c_str(), 0x8501, 0777);
  umask(old);
  ASSERT_GE(fd, 0);
  close(fd);
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);

  // The flags 0x8501 refuse an existing file, and the mode applies only on creation, so the first
  // file has to be removed.
  unlink(path_.c_str());
  const int fd2 = openU(path_.c_str(), 0x8501, 0600);
  ASSERT_GE(fd2, 0);
  close(fd2);
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(OpenU, CreatedFileGetsOnlyThePermissionBits) {
  struct ModeCase {
    int mode;
    mode_t created;
  };
  const ModeCase cases[] = {
      {0644, 0644},  {0600, 0600},  {0777, 0777},  {04755, 0755},
      {02755, 0755}, {01777, 0777}, {07777, 0777}, {-1, 0777},
  };
  // With no umask in the way, the created mode shows just what openU let through. 04755 loses its
  // set-user-ID bit and becomes 0755, and -1, with all bits set, becomes 0777.
  const mode_t old = umask(0);
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::oct << c.mode);
    unlink(path_.c_str());
    const int fd = openU(path_.c_str(), 0x8501, c.mode);
    ASSERT_GE(fd, 0) << strerror(errno);
    close(fd);
    struct stat st;
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.created);
  }
  umask(old);
}

TEST_F(OpenU, PathIsUsedAsGivenAndNullIsRefused) {
  // The name is given as UTF-8 bytes, and access finds the file under the same bytes, so openU did
  // not convert the path.
  const std::string utf8 = dir_ + "/\xc3\xa9t\xc3\xa9 \xe2\x82\xac.txt";  // "été €.txt"
  const int fd = openU(utf8.c_str(), 0x8501, 0644);
  ASSERT_GE(fd, 0) << strerror(errno);
  close(fd);
  EXPECT_EQ(access(utf8.c_str(), F_OK), 0);
  // TearDown deletes only path_, and this extra file would keep rmdir from removing the folder.
  unlink(utf8.c_str());

  errno = 0;
  EXPECT_EQ(openU(nullptr, QRL_O_BINARY, 0), -1);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(openU(dir_.c_str(), 0x8501, 0644), -1);  // a folder that exists
  EXPECT_EQ(errno, EEXIST);
}

}  // namespace
