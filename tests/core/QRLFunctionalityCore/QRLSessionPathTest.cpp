// Session paths through the local transfers: the path that the session
// path reader expands is opened beneath the client's upload folder, so a
// link the client placed there, or the folder swapped for a link after the
// read, fails the transfer like any open that fails. Every case runs through
// openat2 and through the walk kept for kernels without it.
#include <QRLCommon/QRLError.h>
#include <QRLCommon/QRLInstanceFolders.h>
#include <QRLFunctionalityCore/QRLFile.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include "QRLFolderSnapshot.h"
#include "QRLTestMessage.h"

namespace {

using QRL::QRLFileDownloadToFile;
using QRL::QRLFilePathReader;
using QRL::QRLFilerOptions;
using QRL::QRLFileUploadFromFile;
using qrltest::fileContent;
using qrltest::folderSnapshot;
namespace fs = std::filesystem;

const char kSecret[] = "outside content";

// The text a failed transfer leaves: the Part's format with the system's
// reason for err.
std::string failure(const char* what, const std::string& path, int err) {
  return std::string("Cannot open ") + what + " file \"" + path + "\": " + std::strerror(err) +
         " [" + std::to_string(err) + "]";
}

// scratch/root is the instance root; scratch/outside holds secret. Client
// c1 sends the paths.
class SessionPath : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "qrl-session-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl.data()));
    scratch_ = tmpl;
    root_ = scratch_ + "/root";
    outside_ = scratch_ + "/outside";
    ASSERT_EQ(0, mkdir(root_.c_str(), 0755));
    ASSERT_EQ(0, mkdir(outside_.c_str(), 0755));
    std::ofstream(outside_ + "/secret", std::ios::binary) << kSecret;
    previousRoot_ = QRL::instanceRoot();
    previousMask_ = umask(022);
    QRL::setInstanceRoot(root_);
    QRL::setOpenat2Enabled(GetParam());
    QRL::clearErrorMessage();
  }
  void TearDown() override {
    QRL::setOpenat2Enabled(true);
    QRL::setInstanceRoot(previousRoot_);
    umask(previousMask_);
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }

  // What the file service receives for a path client c1 sent.
  static std::string received(const std::string& sent) {
    qrltest::TestMessage m;
    m.get()->setSession("c1");
    m.it().putValueBase64(sent, 1156);
    std::string path;
    EXPECT_EQ(0, m.it().getObject(path, QRLFilePathReader(), 1156)) << sent;
    return path;
  }

  std::string uploads() const { return root_ + "/clients/c1/uploads"; }

  std::string scratch_;
  std::string root_;
  std::string outside_;
  std::string previousRoot_;
  mode_t previousMask_ = 0;
};

// What a transfer does with the path.
enum Transfer { kDownloadNew, kDownloadOverwrite, kDownloadAppend, kUpload };

struct LinkCase {
  const char* what;
  const char* link;    // placed in the upload folder
  const char* target;  // below the outside folder ("" for the folder)
  const char* sent;    // the path in the message
  Transfer transfer;
  int error;
};

TEST_P(SessionPath, ALinkInTheUploadFolderFailsTheTransferAndChangesNothing) {
  const LinkCase cases[] = {
      {"a new file made through a link to a folder", "ld", "", "$SESSION$/ld/new", kDownloadNew,
       ELOOP},
      {"a file overwritten through a link to a folder", "ld", "", "$SESSION$/ld/secret",
       kDownloadOverwrite, ELOOP},
      {"a file overwritten through a link to it", "lf", "/secret", "$SESSION$/lf",
       kDownloadOverwrite, ELOOP},
      {"a file appended to through a link to it", "lf", "/secret", "$SESSION$/lf", kDownloadAppend,
       ELOOP},
      {"a file made where a link to a missing one lies", "lf", "/new", "$SESSION$/lf",
       kDownloadOverwrite, ELOOP},
      // The exclusive create refuses any existing name, a link too.
      {"a new file made where a link lies", "lf", "/secret", "$SESSION$/lf", kDownloadNew, EEXIST},
      {"a file read through a link to it", "lf", "/secret", "$SESSION$/lf", kUpload, ELOOP},
      {"a file read through a link to a folder", "ld", "", "$SESSION$/ld/secret", kUpload, ELOOP},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string link = uploads() + "/" + c.link;
    const std::string path = received(c.sent);
    ASSERT_EQ(0, symlink((outside_ + c.target).c_str(), link.c_str()));
    const std::map<std::string, std::string> before = folderSnapshot(scratch_);

    errno = 0;
    if (c.transfer == kUpload) {
      QRLFileUploadFromFile up(path, "/remote", -1, 0);
      EXPECT_EQ(-1, up.size) << "nothing measured through the link";
      EXPECT_EQ(-1, up.start());
      EXPECT_EQ(c.error, errno);
      EXPECT_EQ(failure("src", path, c.error), QRL::lastErrorMessage());
      EXPECT_FALSE(up.file.isOpened());
    } else {
      const std::int64_t offset = c.transfer == kDownloadAppend ? -1 : -2;
      const QRLFilerOptions options(c.transfer == kDownloadNew ? 0 : QRLFilerOptions::kOverwrite);
      QRLFileDownloadToFile down("/remote", path, 3, offset, options, nullptr);
      EXPECT_EQ(-1, down.start());
      EXPECT_EQ(c.error, errno);
      EXPECT_EQ(failure("dst", path, c.error), QRL::lastErrorMessage());
      EXPECT_EQ(-1, down.saveBuffer("bad", 3));
    }
    EXPECT_EQ(before, folderSnapshot(scratch_)) << "something was made or changed";
    EXPECT_EQ(kSecret, fileContent(outside_ + "/secret"));
    ASSERT_EQ(0, unlink(link.c_str()));
  }
}

TEST_P(SessionPath, TheUploadFolderSwappedForALinkAfterTheReadFailsTheTransfer) {
  const std::string created = received("$SESSION$/new");
  const std::string existing = received("$SESSION$/secret");
  // Between the read and the open the client's folder becomes a link.
  ASSERT_EQ(0, rename(uploads().c_str(), (root_ + "/kept").c_str()));
  ASSERT_EQ(0, symlink(outside_.c_str(), uploads().c_str()));
  const std::map<std::string, std::string> before = folderSnapshot(scratch_);

  QRLFileDownloadToFile down("/remote", created, 3, -2, QRLFilerOptions(), nullptr);
  EXPECT_EQ(-1, down.start());
  EXPECT_EQ(ELOOP, errno);
  EXPECT_EQ(failure("dst", created, ELOOP), QRL::lastErrorMessage());
  QRLFileDownloadToFile over("/remote", existing, 3, -2,
                             QRLFilerOptions(QRLFilerOptions::kOverwrite), nullptr);
  EXPECT_EQ(-1, over.start());
  EXPECT_EQ(ELOOP, errno);
  QRLFileUploadFromFile up(existing, "/remote", -1, 0);
  EXPECT_EQ(-1, up.start());
  EXPECT_EQ(ELOOP, errno);
  EXPECT_EQ(failure("src", existing, ELOOP), QRL::lastErrorMessage());

  EXPECT_EQ(before, folderSnapshot(scratch_)) << "something was made or changed";
  EXPECT_EQ(kSecret, fileContent(outside_ + "/secret"));
}

TEST_P(SessionPath, APathWithoutLinksTransfersBothWays) {
  const std::string path = received("$SESSION$/f.bin");
  ASSERT_EQ(uploads() + "/f.bin", path);
  {
    QRLFileDownloadToFile down("/remote", path, 5, -2, QRLFilerOptions(), nullptr);
    ASSERT_EQ(0, down.start());
    ASSERT_EQ(0, down.saveBuffer("hello", 5));
  }
  EXPECT_EQ("hello", fileContent(path));
  struct stat st;
  ASSERT_EQ(0, lstat(path.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777) << "private, as any download without attributes";

  QRLFileUploadFromFile up(path, "/remote", -1, 1);
  EXPECT_EQ(4, up.size);
  ASSERT_EQ(0, up.start());
  const char* buf = nullptr;
  int len = 100;
  ASSERT_EQ(0, up.fillBuffer(buf, len));
  EXPECT_EQ("ello", std::string(buf, static_cast<std::size_t>(len)));
}

INSTANTIATE_TEST_SUITE_P(OpenWays, SessionPath, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& way) {
                           return way.param ? std::string("Openat2") : std::string("Walk");
                         });

}  // namespace
