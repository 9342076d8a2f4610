/*
 * Checks mapped cache files within one process: how map creates, opens or refuses a file, how
 * remap grows it into a further mapping, how protection is switched and how a file is taken off
 * its path. After a call the tests look at the file system and at the kernel's list of mappings,
 * so a return value does not have to stand alone. The table-driven link and removal cases use a
 * new pair of names for each row, so that rows cannot affect one another. Removal with an expected
 * mapping acts on the path only while it still leads to that same file.
 */
#include <QRLCommon/QRLLog.h>
#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <type_traits>

#include "QRLMappedFileTestSupport.h"

using namespace QRL;
using namespace QRL::test;

namespace {

static_assert(!std::is_copy_constructible<QRLMemoryMappedFile>::value &&
                  !std::is_copy_assignable<QRLMemoryMappedFile>::value,
              "a mapping has one owner");

bool allBytesAre(const void* memory, std::uint64_t size, unsigned char value) {
  const auto* p = static_cast<const unsigned char*>(memory);
  return std::all_of(p, p + size, [value](unsigned char c) { return c == value; });
}

// The permissions column of the mapping at `address` in /proc/self/maps.
std::string mappingPermissions(const void* address) {
  // The kernel lists one mapping per line, starting with the address range in hexadecimal and the
  // permissions, as in "1000-3000 rw-s".
  std::ifstream maps("/proc/self/maps");
  const auto where = reinterpret_cast<std::uintptr_t>(address);
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms;
    fields >> range >> perms;
    const auto dash = range.find('-');
    const auto from = std::stoull(range.substr(0, dash), nullptr, 16);
    const auto to = std::stoull(range.substr(dash + 1), nullptr, 16);
    // The end of a range is exclusive: with 1000-3000 the address 2fff matches, while 3000 does
    // not.
    if (where >= from && where < to) return perms;
  }
  // No mapping covers the address; the empty result then fails the comparison with the expected
  // permissions.
  return "";
}

using MappedFile = MappedFileTest;

TEST_F(MappedFile, NewFileIsPrivateZeroedAndNeverShrunk) {
  const mode_t oldMask = umask(0);  // the mode must not depend on the umask
  QRLMemoryMappedFile file;
  EXPECT_EQ(file.getMemory(), nullptr);
  EXPECT_EQ(file.getSize(), 0u);
  const std::uint64_t size = 3 * pageSize();
  ASSERT_EQ(file.map(path_, size, kCacheOptions, nullptr), 0) << strerror(errno);
  umask(oldMask);
  ASSERT_NE(file.getMemory(), nullptr);
  EXPECT_EQ(file.getSize(), size);
  struct stat st;
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The mask keeps the permission, set-id and sticky bits and drops the file type, so 0600 means
  // read and write for the owner and nothing more.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), size);
  EXPECT_TRUE(allBytesAre(file.getMemory(), size, 0));
  EXPECT_TRUE(file.isPathCurrent());
  EXPECT_EQ(file.syncMemory(), 0);

  // A second, smaller mapping of the longer file: the file keeps its
  // length and both mappings see the same bytes.
  static_cast<char*>(file.getMemory())[10] = 'x';
  QRLMemoryMappedFile smaller;
  ASSERT_EQ(smaller.map(path_, pageSize(), kCacheOptions, nullptr), 0);
  EXPECT_EQ(smaller.getSize(), pageSize());
  EXPECT_EQ(fileSize(), size);
  // Written through one mapping and read through the other with no sync in between, since both
  // share the pages of one file.
  EXPECT_EQ(static_cast<char*>(smaller.getMemory())[10], 'x');
  static_cast<char*>(smaller.getMemory())[20] = 'y';
  EXPECT_EQ(static_cast<char*>(file.getMemory())[20], 'y');
}

TEST_F(MappedFile, UntrustedFilesAreRefused) {
  struct Case {
    const char* name;
    // Builds the file to be refused at path; target is a second name for the link rows. The
    // lambdas capture nothing, which lets them convert to a plain function pointer.
    void (*prepare)(const std::string& path, const std::string& target);
    int error;
  };
  const Case cases[] = {
      {"mode 0666",
       [](const std::string& path, const std::string&) {
         std::ofstream(path) << "data";
         // The mode of a file made by ofstream depends on the umask, so it is set explicitly.
         chmod(path.c_str(), 0666);
       },
       EPERM},
      {"group may write",
       [](const std::string& path, const std::string&) {
         std::ofstream(path) << "data";
         // 0620 lets the group write but not read, so the write bit alone has to be enough for a
         // refusal.
         chmod(path.c_str(), 0620);
       },
       EPERM},
      {"symbolic link to a good file",
       [](const std::string& path, const std::string& target) {
         std::ofstream(target) << "data";
         chmod(target.c_str(), 0600);
         // The target has mode 0600 and would be accepted under its own name, which leaves the
         // link as the reason for the refusal.
         symlink(target.c_str(), path.c_str());
       },
       ELOOP},
      {"dangling symbolic link",
       [](const std::string& path, const std::string& target) {
         // The target does not exist. Following the link could create it, and the comparison with
         // targetExisted would then fail.
         symlink(target.c_str(), path.c_str());
       },
       ELOOP},
      {"directory", [](const std::string& path, const std::string&) { mkdir(path.c_str(), 0700); },
       EISDIR},
      {"fifo", [](const std::string& path, const std::string&) { mkfifo(path.c_str(), 0600); },
       EPERM},
      {"hard link to another file of the user",
       [](const std::string& path, const std::string& target) {
         std::ofstream(target) << "data";
         chmod(target.c_str(), 0600);
         // The file belongs to the user and has mode 0600; what sets it apart from an acceptable
         // one is its link count of 2.
         link(target.c_str(), path.c_str());
       },
       EPERM},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/case" + std::to_string(n);
    // n is incremented after both names have used it, so they carry the same number: case0 goes
    // with target0.
    const std::string target = dir_ + "/target" + std::to_string(n++);
    c.prepare(path, target);
    struct stat before {};
    // Noted after prepare has run, because some rows create the target and others do not.
    const bool targetExisted = stat(target.c_str(), &before) == 0;

    QRLMemoryMappedFile file;
    errno = 0;
    EXPECT_EQ(file.map(path, pageSize(), kCacheOptions, nullptr), -1);
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(file.getMemory(), nullptr);
    EXPECT_EQ(file.getSize(), 0u);
    EXPECT_FALSE(file.isPathCurrent());
    // Neither the file nor a link's target was grown or created.
    struct stat after {};
    EXPECT_EQ(stat(target.c_str(), &after) == 0, targetExisted);
    if (targetExisted) {
      EXPECT_EQ(after.st_size, before.st_size);
    }
    // lstat does not follow links, so rows whose path is a link, a directory or a fifo are left
    // out here. The expected 4 is the length of "data": the file was not stretched to a page.
    if (lstat(path.c_str(), &after) == 0 && S_ISREG(after.st_mode)) {
      EXPECT_EQ(after.st_size, 4);
    }
  }
}

TEST_F(MappedFile, AnotherUsersFileIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  std::ofstream(path_) << "data";
  ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
  ASSERT_EQ(chown(path_.c_str(), 12345, 12345), 0);
  QRLMemoryMappedFile file;
  errno = 0;
  // Root can open the file whatever its mode and owner, so EPERM has to come from a check of the
  // owner and not from open itself.
  EXPECT_EQ(file.map(path_, pageSize(), kCacheOptions, nullptr), -1);
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(file.getMemory(), nullptr);
  EXPECT_EQ(fileSize(), 4u);
}

TEST_F(MappedFile, BadArgumentsChangeNothing) {
  // The first four rows each change one number of the accepted {7, 2, 1, 1}; the last keeps good
  // options and asks for size 0.
  const struct {
    QRLMemoryMappedFile::Options options;
    std::uint64_t size;
  } cases[] = {
      {{0, 2, 1, 1}, 4096}, {{7, 1, 1, 1}, 4096},     {{7, 2, 2, 1}, 4096},
      {{7, 2, 1, 0}, 4096}, {{-1, -1, -1, -1}, 4096}, {kCacheOptions, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "options " << c.options.access << "," << c.options.sharing << ","
                 << c.options.disposition << "," << c.options.growth << " size " << c.size);
    QRLMemoryMappedFile file;
    errno = 0;
    EXPECT_EQ(file.map(path_, c.size, c.options, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(file.getMemory(), nullptr);
    EXPECT_EQ(access(path_.c_str(), F_OK), -1) << "a refused map created the file";
  }

  // Nothing mapped: every operation on the mapping fails.
  QRLMemoryMappedFile unmapped;
  QRLMemoryMappedFile other;
  // remap needs a mapped source: neither a null pointer nor an object without a mapping gives it a
  // file to grow.
  EXPECT_EQ(other.remap(pageSize(), nullptr, nullptr), -1);
  EXPECT_EQ(other.remap(pageSize(), nullptr, &unmapped), -1);
  EXPECT_EQ(other.getMemory(), nullptr);
  EXPECT_EQ(unmapped.lock(false), -1);
  EXPECT_EQ(unmapped.unlock(), -1);
  EXPECT_EQ(unmapped.syncMemory(), -1);
  EXPECT_EQ(unmapped.protectMemory(true), -1);

  // A second map or a remap into a mapping object leaves it as it was.
  QRLMemoryMappedFile file;
  ASSERT_EQ(file.map(path_, pageSize(), kCacheOptions, nullptr), 0);
  void* const memory = file.getMemory();
  errno = 0;
  EXPECT_EQ(file.map(path_, 2 * pageSize(), kCacheOptions, nullptr), -1);
  EXPECT_EQ(errno, EBUSY);
  // Here the object is its own source. It already has a mapping, so the call must fail and leave
  // address, size and file length alone.
  EXPECT_EQ(file.remap(2 * pageSize(), nullptr, &file), -1);
  EXPECT_EQ(file.getMemory(), memory);
  EXPECT_EQ(file.getSize(), pageSize());
  EXPECT_EQ(fileSize(), pageSize());
  EXPECT_EQ(file.remap(0, nullptr, &file), -1);
}

TEST_F(MappedFile, RemapGrowsTheSameFileAndLeavesTheOldMappingAlone) {
  const std::uint64_t page = pageSize();
  QRLMemoryMappedFile first;
  ASSERT_EQ(first.map(path_, page, kCacheOptions, nullptr), 0);
  // A nonzero fill tells the old page from the zero bytes that growth adds.
  std::memset(first.getMemory(), 0xab, page);

  QRLMemoryMappedFile grown;
  ASSERT_EQ(grown.remap(4 * page, nullptr, &first), 0) << strerror(errno);
  EXPECT_EQ(grown.getSize(), 4 * page);
  EXPECT_EQ(fileSize(), 4 * page);
  const auto* bytes = static_cast<const unsigned char*>(grown.getMemory());
  EXPECT_TRUE(allBytesAre(bytes, page, 0xab));
  EXPECT_TRUE(allBytesAre(bytes + page, 3 * page, 0)) << "growth must add zero bytes";
  // The old mapping is untouched and still shares the file.
  EXPECT_EQ(first.getSize(), page);
  EXPECT_TRUE(allBytesAre(first.getMemory(), page, 0xab));
  static_cast<unsigned char*>(first.getMemory())[7] = 0x11;
  EXPECT_EQ(bytes[7], 0x11);

  // Remapping never reopens the path: with the file gone from it, the
  // family still grows the same file and creates nothing at the path.
  ASSERT_EQ(unlink(path_.c_str()), 0);
  EXPECT_FALSE(grown.isPathCurrent());
  QRLMemoryMappedFile again;
  ASSERT_EQ(again.remap(8 * page, nullptr, &grown), 0);
  // 0x11 was written through first. Finding it here shows that again maps the same unlinked file,
  // which lives on while it is mapped or open.
  EXPECT_EQ(static_cast<const unsigned char*>(again.getMemory())[7], 0x11);
  EXPECT_EQ(access(path_.c_str(), F_OK), -1);
  EXPECT_FALSE(again.isPathCurrent());

  // A new file at the path is not the mapped one either.
  QRLMemoryMappedFile fresh;
  ASSERT_EQ(fresh.map(path_, page, kCacheOptions, nullptr), 0);
  EXPECT_TRUE(fresh.isPathCurrent());
  EXPECT_FALSE(first.isPathCurrent());
  EXPECT_TRUE(allBytesAre(fresh.getMemory(), page, 0));
}

TEST_F(MappedFile, PageSizeAndProtection) {
  EXPECT_EQ(QRLMemoryMappedFile::getMemoryPageSize(),
            static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)));

  QRLMemoryMappedFile file;
  ASSERT_EQ(file.map(path_, 2 * pageSize(), kCacheOptions, nullptr), 0);
  // The s marks a shared mapping; a private one would show p.
  EXPECT_EQ(mappingPermissions(file.getMemory()), "rw-s");
  ASSERT_EQ(file.protectMemory(true), 0);
  EXPECT_EQ(mappingPermissions(file.getMemory()), "r--s");
  // The second page is checked too, because protecting the first one alone would split the mapping
  // into two entries.
  EXPECT_EQ(mappingPermissions(static_cast<char*>(file.getMemory()) + pageSize()), "r--s");
  ASSERT_EQ(file.protectMemory(false), 0);
  EXPECT_EQ(mappingPermissions(file.getMemory()), "rw-s");
  // This write would end the test with SIGSEGV if the page were still read-only.
  static_cast<char*>(file.getMemory())[0] = 1;
}

TEST_F(MappedFile, RemovalWithAnExpectedMappingLeavesAReplacementAlone) {
  const std::uint64_t page = pageSize();
  QRLMemoryMappedFile damaged;
  ASSERT_EQ(damaged.map(path_, page, kCacheOptions, nullptr), 0);
  std::memset(damaged.getMemory(), 'D', page);

  // Another process already replaced the damaged file.
  ASSERT_EQ(unlink(path_.c_str()), 0);
  QRLMemoryMappedFile fresh;
  ASSERT_EQ(fresh.map(path_, page, kCacheOptions, nullptr), 0);
  std::memset(fresh.getMemory(), 'N', page);
  // Device and inode tell whether the path still leads to the same file, which name and size alone
  // do not.
  const auto freshId = identity();

  ScopedLogCapture log;
  // The path now leads to the file of fresh, not to that of damaged. The call reports success,
  // since the damaged file is already gone from there, and it neither removes nor logs anything.
  EXPECT_EQ(removeLockedCacheFile(path_.c_str(), -12, damaged), 0);
  EXPECT_EQ(identity(), freshId);
  EXPECT_EQ(fileSize(), page);
  EXPECT_TRUE(fresh.isPathCurrent());
  EXPECT_TRUE(allBytesAre(fresh.getMemory(), page, 'N'));
  EXPECT_TRUE(log.records().empty());

  // The expected file itself is removed, with one error line.
  EXPECT_EQ(removeLockedCacheFile(path_.c_str(), -12, fresh), 0);
  EXPECT_EQ(access(path_.c_str(), F_OK), -1);
  // Removal takes away the name; the pages stay readable through the existing mapping.
  EXPECT_TRUE(allBytesAre(fresh.getMemory(), page, 'N'));
  const auto records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, 1);
  EXPECT_NE(records[0].text.find(path_), std::string::npos) << records[0].text;
  EXPECT_NE(records[0].text.find("-12"), std::string::npos) << records[0].text;

  QRLMemoryMappedFile unmapped;
  // An object without a mapping identifies no file, so this fails even though a missing path
  // otherwise counts as success.
  EXPECT_EQ(removeLockedCacheFile(path_.c_str(), -12, unmapped), -1);
}

TEST_F(MappedFile, RemovalOfWhatIsNoCacheFile) {
  struct Case {
    const char* name;
    void (*prepare)(const std::string& path, const std::string& target);
    int result;
  };
  // A missing path gives 0, because what was asked for already holds. The other rows are not plain
  // files with a single link, so they are refused and must stay.
  const Case cases[] = {
      {"already gone", [](const std::string&, const std::string&) {}, 0},
      {"symbolic link",
       [](const std::string& path, const std::string& target) {
         std::ofstream(target) << "data";
         symlink(target.c_str(), path.c_str());
       },
       -1},
      {"directory", [](const std::string& path, const std::string&) { mkdir(path.c_str(), 0700); },
       -1},
      {"fifo (must not block)",
       [](const std::string& path, const std::string&) { mkfifo(path.c_str(), 0600); }, -1},
      {"hard link",
       [](const std::string& path, const std::string& target) {
         std::ofstream(target) << "data";
         chmod(target.c_str(), 0600);
         link(target.c_str(), path.c_str());
       },
       -1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/case" + std::to_string(n);
    const std::string target = dir_ + "/target" + std::to_string(n++);
    c.prepare(path, target);
    struct stat before {};
    const bool existed = lstat(path.c_str(), &before) == 0;
    EXPECT_EQ(removeLockedCacheFile(path.c_str(), -14), c.result);
    struct stat after {};
    EXPECT_EQ(lstat(path.c_str(), &after) == 0, existed) << "removed what it must not";
    if (existed) {
      // An equal inode number shows that the entry is still the earlier one and not a new file
      // under the same name.
      EXPECT_EQ(after.st_ino, before.st_ino);
    }
    if (c.result != 0) {
      // A repeated attempt must be refused in the same way, so the first one may leave nothing
      // behind that lets the second through.
      EXPECT_EQ(removeLockedCacheFile(path.c_str(), -14), c.result);
    }
  }
  EXPECT_EQ(removeLockedCacheFile(nullptr, -14), -1);

  // A plain cache file goes, whatever is in it.
  std::ofstream(path_) << "garbage";
  EXPECT_EQ(removeLockedCacheFile(path_.c_str(), -14), 0);
  EXPECT_EQ(access(path_.c_str(), F_OK), -1);
}

}  // namespace
