#include <QRLCommon/QRLError.h>
#include <QRLFunctionalityCore/QRLFile.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using QRL::QRLFile;
using QRL::QRLFileDownloadInfo;
using QRL::QRLFileDownloadToFile;
using QRL::QRLFilerOptions;
using QRL::QRLFileUploadFromFile;
using QRL::QRLFileUploadInfo;
using QRL::QRLSecurityAttributes;
namespace fs = std::filesystem;

const QRLFilerOptions kOverwrite(QRLFilerOptions::kOverwrite);
const QRLFilerOptions kExclusive;

// A scratch folder, a known umask, and a clean failure text per test.
class FileTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "qrl-files-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl.data()));
    dir_ = tmpl;
    previousMask_ = umask(022);
    QRL::clearErrorMessage();
  }
  void TearDown() override {
    umask(previousMask_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string file(const std::string& name) const { return dir_ + "/" + name; }

  // A file of n bytes whose byte i is i % 251, so any misplaced piece shows.
  std::string makeFile(const std::string& name, std::size_t n) const {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i % 251);
    std::ofstream(file(name), std::ios::binary) << bytes;
    return file(name);
  }

  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static bool isOpenDescriptor(int fd) { return fcntl(fd, F_GETFD) != -1; }

  static std::int64_t position(int fd) { return lseek(fd, 0, SEEK_CUR); }

  std::string dir_;
  mode_t previousMask_ = 0;
};

// ---------------------------------------------------------------------------
// QRLFile

TEST_F(FileTransfer, OpenWriteHonoursExclusiveAppendTruncateAndOffset) {
  struct Case {
    const char* what;
    std::int64_t offset;
    const QRLFilerOptions& options;
    const char* before;  // null: no file there
    int result;
    const char* after;
  };
  const Case cases[] = {
      {"exclusive creation of a new file", -2, kExclusive, nullptr, 0, "XY"},
      {"exclusive creation refuses an existing file", -2, kExclusive, "old", -1, "old"},
      {"append", -1, kOverwrite, "old", 0, "oldXY"},
      {"truncate", -2, kOverwrite, "old content", 0, "XY"},
      {"offset 0 overwrites in place", 0, kOverwrite, "0123456", 0, "XY23456"},
      {"offset 3 writes from there", 3, kOverwrite, "0123456", 0, "012XY56"},
  };
  int index = 0;
  for (const Case& c : cases) {
    const std::string path = file("w" + std::to_string(index++));
    if (c.before) std::ofstream(path, std::ios::binary) << c.before;
    QRLFile f;
    errno = 0;
    EXPECT_EQ(c.result, f.openWrite(path, c.offset, c.options, nullptr)) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(2, write(f.fd, "XY", 2)) << c.what;
      EXPECT_TRUE(fcntl(f.fd, F_GETFD) & FD_CLOEXEC) << c.what;
    } else {
      EXPECT_EQ(EEXIST, errno) << c.what;
      EXPECT_FALSE(f.isOpened()) << c.what;
    }
    f.close();
    EXPECT_EQ(c.after, contents(path)) << c.what;
  }
}

TEST_F(FileTransfer, ExclusiveCreationRefusesSymbolicLinksAndOverwriteFollowsThem) {
  const std::string target = file("target");
  const std::string link = file("link");
  const std::string dangling = file("dangling");
  std::ofstream(target) << "keep";
  ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
  ASSERT_EQ(0, symlink(file("nowhere").c_str(), dangling.c_str()));

  QRLFile f;
  EXPECT_EQ(-1, f.openWrite(link, -2, kExclusive, nullptr));
  EXPECT_EQ(-1, f.openWrite(dangling, -2, kExclusive, nullptr));
  EXPECT_FALSE(fs::exists(file("nowhere")));
  EXPECT_EQ("keep", contents(target));

  // Callers that ask for overwrite get the file behind the link.
  ASSERT_EQ(0, f.openWrite(link, -1, kOverwrite, nullptr));
  EXPECT_EQ(1, write(f.fd, "!", 1));
  f.close();
  EXPECT_EQ("keep!", contents(target));
}

TEST_F(FileTransfer, CreatedFilesArePrivateUnlessAttributesSayOtherwise) {
  struct Case {
    const QRLSecurityAttributes* attrs;
    mode_t mode;
  };
  const QRLSecurityAttributes groupReadable(0640);
  const QRLSecurityAttributes setuid(04755);
  const Case cases[] = {{nullptr, 0600}, {&groupReadable, 0640}, {&setuid, 0755}};
  int index = 0;
  for (const Case& c : cases) {
    const std::string path = file("m" + std::to_string(index++));
    QRLFile f;
    ASSERT_EQ(0, f.openWrite(path, -2, kExclusive, c.attrs));
    f.close();
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(c.mode, st.st_mode & 07777) << std::oct << c.mode;
  }
}

TEST_F(FileTransfer, OpenReadGivesTheBytesAfterTheOffsetAndStandsThere) {
  const std::string path = makeFile("r", 1000);
  struct Case {
    std::int64_t offset;
    std::int64_t remaining;
    std::int64_t position;
  };
  const Case cases[] = {{100, 900, 100}, {-1, 1000, 0}, {-2, 1000, 0}, {0, 1000, 0}};
  for (const Case& c : cases) {
    QRLFile f;
    std::int64_t size = -7;
    ASSERT_EQ(0, f.openRead(path, c.offset, &size)) << c.offset;
    EXPECT_EQ(c.remaining, size) << c.offset;
    EXPECT_EQ(c.position, position(f.fd)) << c.offset;
    EXPECT_TRUE(fcntl(f.fd, F_GETFD) & FD_CLOEXEC);
  }

  QRLFile missing;
  std::int64_t size = -7;
  EXPECT_EQ(-1, missing.openRead(file("none"), 0, &size));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(-7, size);
  EXPECT_FALSE(missing.isOpened());
}

// ---------------------------------------------------------------------------
// Uploads

// Hands out pieces of `ask` bytes until one fails; the sizes and bytes
// handed out.
struct Pieces {
  std::vector<int> sizes;
  std::string bytes;
};
Pieces drain(QRLFileUploadInfo& up, int ask) {
  Pieces p;
  for (int i = 0; i < 100; ++i) {
    const char* buf = nullptr;
    int len = ask;
    if (up.fillBuffer(buf, len) != 0) break;
    p.sizes.push_back(len);
    p.bytes.append(buf, static_cast<std::size_t>(len));
  }
  return p;
}

TEST_F(FileTransfer, UploadFromFileHandsOutPiecesOfAtMost512KiBThenTheReadFailure) {
  const std::string path = makeFile("big", 1300000);
  QRLFileUploadFromFile up(path, "/remote/big", -1, 0);
  EXPECT_EQ(1300000, up.size) << "measured at construction";
  EXPECT_FALSE(up.file.isOpened());
  ASSERT_EQ(0, up.start());
  const Pieces p = drain(up, 0x80000);
  EXPECT_EQ((std::vector<int>{524288, 524288, 251424}), p.sizes);
  EXPECT_TRUE(p.bytes == contents(path));
  const std::string readFailure = "Cannot read from file \"" + path + "\": ";
  EXPECT_EQ(readFailure, QRL::lastErrorMessage().substr(0, readFailure.size()));
  EXPECT_TRUE(up.file.isOpened()) << "a failed read leaves the file to finish";
  up.finish();
  EXPECT_FALSE(up.file.isOpened());
  EXPECT_EQ(nullptr, up.buffer);
}

TEST_F(FileTransfer, UploadFromAnOffsetAndAskingForLessReadsJustThat) {
  const std::string path = makeFile("part", 1000);
  QRLFileUploadFromFile up(path, "/remote/part", -1, 900);
  EXPECT_EQ(100, up.size);
  ASSERT_EQ(0, up.start());
  const Pieces p = drain(up, 30);
  EXPECT_EQ((std::vector<int>{30, 30, 30, 10}), p.sizes);
  EXPECT_TRUE(p.bytes == contents(path).substr(900));

  // A second start begins again at the offset.
  ASSERT_EQ(0, up.start());
  EXPECT_TRUE(drain(up, 100).bytes == contents(path).substr(900));
}

TEST_F(FileTransfer, UploadStartFailsOnAShrunkOrMissingFileAndLeavesNothingOpen) {
  const std::string path = makeFile("shrunk", 1500);
  QRLFileUploadFromFile shrunk(path, "/r", 2000, 0);
  EXPECT_EQ(-1, shrunk.start());
  EXPECT_EQ("Src file size was changed \"" + path + "\"", QRL::lastErrorMessage());
  EXPECT_FALSE(shrunk.file.isOpened());
  EXPECT_EQ(nullptr, shrunk.buffer);

  QRLFileUploadFromFile negative(path, "/r", -5, 0);
  EXPECT_EQ(-1, negative.start());
  EXPECT_FALSE(negative.file.isOpened());

  const std::string none = file("none");
  QRLFileUploadFromFile missing(none, "/r", -1, 0);
  EXPECT_EQ(-1, missing.size);
  errno = 0;
  EXPECT_EQ(-1, missing.start());
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ("Cannot open src file \"" + none + "\": No such file or directory [2]",
            QRL::lastErrorMessage());

  // Unstarted: nothing to read.
  const char* buf = nullptr;
  int len = 10;
  EXPECT_EQ(-1, missing.fillBuffer(buf, len));
  EXPECT_EQ(10, len);
}

TEST_F(FileTransfer, UploadOfAFileThatAppearsAfterConstructionTakesItsSizeAtStart) {
  const std::string path = file("late");
  QRLFileUploadFromFile up(path, "/r", -1, 0);
  EXPECT_EQ(-1, up.size);
  makeFile("late", 40);
  ASSERT_EQ(0, up.start());
  EXPECT_EQ(40, up.size);
  EXPECT_EQ(std::vector<int>{40}, drain(up, 0x80000).sizes);
}

TEST_F(FileTransfer, InMemoryUploadKeepsExactlyTheBytesItWasGiven) {
  struct Case {
    const char* what;
    const char* bytes;
    std::int64_t size;
    std::int64_t sizeAfter;
    std::string handedOut;  // "!" : fillBuffer fails
  };
  const Case cases[] = {
      {"text", "abc", -1, 3, "abc"},
      {"bytes with a NUL", "ab\0cd", 5, 5, std::string("ab\0cd", 5)},
      {"no bytes", nullptr, 10, 10, "!"},
      {"a size below -1", "abc", -2, -2, "!"},
      {"an empty text", "", -1, 0, ""},
  };
  for (const Case& c : cases) {
    QRLFileUploadInfo up("/remote", c.size, 0, c.bytes);
    EXPECT_EQ(c.sizeAfter, up.size) << c.what;
    EXPECT_EQ(0, up.start());
    const char* buf = nullptr;
    int len = 1;
    const int result = up.fillBuffer(buf, len);
    if (c.handedOut == "!") {
      EXPECT_EQ(-1, result) << c.what;
    } else {
      ASSERT_EQ(0, result) << c.what;
      EXPECT_EQ(c.handedOut, std::string(buf, static_cast<std::size_t>(len))) << c.what;
    }
  }
  QRLFileUploadInfo named("local", "/remote", -1, 0, "x");
  EXPECT_EQ("local", named.getSrc());
  EXPECT_EQ("/remote", named.getDst());
}

TEST_F(FileTransfer, InMemoryDownloadAppendsEachPiece) {
  const QRLSecurityAttributes attrs(0640);
  QRLFileDownloadInfo down("local", "/remote", -1, -2, kOverwrite, &attrs);
  EXPECT_EQ("local", down.getDst());
  EXPECT_EQ("/remote", down.getSrc());
  EXPECT_EQ(&attrs, down.getAttrs());
  EXPECT_EQ(0, down.saveBuffer("ab", 2));
  EXPECT_EQ(0, down.saveBuffer("\0c", 2));
  EXPECT_EQ(0, down.saveBuffer(nullptr, 0));
  EXPECT_EQ(-1, down.saveBuffer("x", -1));
  EXPECT_EQ(std::string("ab\0c", 4), down.data);
}

// ---------------------------------------------------------------------------
// Downloads

TEST_F(FileTransfer, DownloadToFileWritesEveryPieceAndReportsAnExistingFile) {
  const std::string path = file("down");
  const QRLSecurityAttributes attrs(0640);
  {
    QRLFileDownloadToFile down("/remote", path, 5, -2, kExclusive, &attrs);
    ASSERT_EQ(0, down.start());
    EXPECT_EQ(0, down.saveBuffer("abc", 3));
    EXPECT_EQ(0, down.saveBuffer("de", 2));
    down.finish();
    EXPECT_FALSE(down.file.isOpened());
  }
  EXPECT_EQ("abcde", contents(path));

  QRLFileDownloadToFile again("/remote", path, 5, -2, kExclusive, nullptr);
  EXPECT_EQ(-1, again.start());
  EXPECT_EQ(EEXIST, errno);
  EXPECT_EQ("Cannot open dst file \"" + path + "\": File exists [17]", QRL::lastErrorMessage());
  errno = 0;
  EXPECT_EQ(-1, again.saveBuffer("x", 1));
  EXPECT_EQ(EBADF, errno);
  EXPECT_EQ("Cannot write to file \"" + path + "\": Bad file descriptor [9]",
            QRL::lastErrorMessage());
  EXPECT_EQ("abcde", contents(path));
}

TEST_F(FileTransfer, DownloadOnADescriptorWritesThroughItAndClosesItInFinish) {
  const std::string path = file("fd");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string nowhere = file("never-made");
  QRLFileDownloadToFile down(nowhere, fd, -1, -2);
  EXPECT_EQ(QRLFilerOptions::kOverwrite, down.getOptions().flags);
  EXPECT_EQ(nullptr, down.getAttrs());
  ASSERT_EQ(0, down.start());
  EXPECT_EQ(fd, down.file.fd);
  EXPECT_EQ(0, down.saveBuffer("hello", 5));
  EXPECT_TRUE(isOpenDescriptor(fd));
  down.finish();
  EXPECT_FALSE(isOpenDescriptor(fd));
  EXPECT_EQ("hello", contents(path));
  EXPECT_FALSE(fs::exists(nowhere));
}

TEST_F(FileTransfer, UploadOnADescriptorMeasuresItWithoutClosingOrMovingIt) {
  const std::string path = makeFile("fd", 1000);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(10, lseek(fd, 10, SEEK_SET));
  QRLFileUploadFromFile up(fd, "/remote", -1, 100);
  EXPECT_EQ(900, up.size);
  EXPECT_TRUE(isOpenDescriptor(fd));
  EXPECT_EQ(10, position(fd)) << "measuring does not move it";

  ASSERT_EQ(0, up.start());
  EXPECT_TRUE(drain(up, 0x80000).bytes == contents(path).substr(100));
  up.finish();
  EXPECT_FALSE(isOpenDescriptor(fd));

  const int fromStart = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fromStart, 0);
  ASSERT_EQ(500, lseek(fromStart, 500, SEEK_SET));
  QRLFileUploadFromFile whole(fromStart, "/remote", -1, -2);
  EXPECT_EQ(1000, whole.size);
  ASSERT_EQ(0, whole.start());
  EXPECT_TRUE(drain(whole, 0x80000).bytes == contents(path)) << "start positions it";
}

TEST_F(FileTransfer, CopiesOfOpenTransfersStartClosedAndLeaveTheDescriptorToTheOriginal) {
  const std::string path = makeFile("copy", 100);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    QRLFileUploadFromFile up(fd, "/remote", -1, 0);
    ASSERT_EQ(0, up.start());
    {
      QRLFileUploadFromFile copy(up);
      EXPECT_FALSE(copy.file.isOpened());
      EXPECT_EQ(nullptr, copy.buffer);
      EXPECT_EQ(100, copy.size);
      EXPECT_EQ("/remote", copy.path);
      QRLFileUploadFromFile assigned(path, "/other", -1, 0);
      ASSERT_EQ(0, assigned.start());
      assigned = up;
      EXPECT_FALSE(assigned.file.isOpened());
      EXPECT_EQ(nullptr, assigned.buffer);
      EXPECT_EQ("/remote", assigned.path);
    }
    EXPECT_TRUE(isOpenDescriptor(fd)) << "the copies did not close it";
    EXPECT_EQ(std::vector<int>{100}, drain(up, 0x80000).sizes);
  }
  EXPECT_FALSE(isOpenDescriptor(fd));

  const int out = open(file("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(out, 0);
  {
    QRLFileDownloadToFile down("/remote", out, -1, -2);
    QRLFileDownloadToFile copy(down);
    EXPECT_FALSE(copy.file.isOpened());
    EXPECT_EQ(QRLFilerOptions::kOverwrite, copy.options.flags);
  }
  EXPECT_FALSE(isOpenDescriptor(out));
}

TEST_F(FileTransfer, ThreadDrainingAPipeGetsEveryByteOfALargeWrite) {
  int fds[2];
  ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
  fcntl(fds[1], F_SETPIPE_SZ, 4096);
  std::string received;
  std::thread reader([&received, in = fds[0]] {
    char chunk[1000];
    ssize_t n;
    while ((n = read(in, chunk, sizeof chunk)) > 0) {
      received.append(chunk, static_cast<std::size_t>(n));
      std::this_thread::yield();
    }
    close(in);
  });
  std::string bytes(300000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  {
    QRLFileDownloadToFile down("/remote", fds[1], -1, -2);
    ASSERT_EQ(0, down.start());
    EXPECT_EQ(0, down.saveBuffer(bytes.data(), static_cast<int>(bytes.size())));
  }
  reader.join();
  EXPECT_TRUE(received == bytes);
}

TEST_F(FileTransfer, FailedWritesReportTheSystemsReason) {
  int fds[2];
  ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
  close(fds[0]);
  QRLFileDownloadToFile down("/remote", fds[1], -1, -2);
  ASSERT_EQ(0, down.start());
  // Without a reader the pipe refuses the write; SIGPIPE is ignored here.
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  errno = 0;
  EXPECT_EQ(-1, down.saveBuffer("x", 1));
  const int error = errno;
  sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_EQ(EPIPE, error);
  EXPECT_EQ("Cannot write to file \"\": Broken pipe [32]", QRL::lastErrorMessage());
  EXPECT_EQ(-1, down.saveBuffer("x", -1));
}

}  // namespace
