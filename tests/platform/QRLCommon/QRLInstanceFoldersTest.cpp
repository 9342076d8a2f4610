/*
 * Checks where an instance's folders and configuration file lie, which texts may become part of a
 * path, and when folders are really created on disk. The instance root is state of the whole
 * process, so the fixture points it at a scratch folder for each test and puts the old one back.
 * The root given by the environment is read only once per process; that case therefore forks, sets
 * the variables and executes this same binary again to run one otherwise disabled test, whose exit
 * code carries the verdict.
 */
#include <QRLCommon/QRLInstanceFolders.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using namespace QRL;
namespace fs = std::filesystem;

namespace {

// A scratch folder made the instance root for the test; the previous root
// and configuration file come back afterwards.
class InstanceFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "qrl-instance-XXXXXX";
    // mkdtemp writes the unique suffix over the X characters in place, so it needs the string's
    // own writable buffer.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    scratch_ = tmpl;
    previousRoot_ = instanceRoot();
    // A fixed mask keeps the mode checks meaningful: under a mask of 077 even folders made with
    // 0777 would come out as 0700 and pass.
    previousMask_ = umask(022);
    useRoot("root");
  }
  void TearDown() override {
    umask(previousMask_);
    setInstanceRoot(previousRoot_);
    // An empty name drops any override, so the configuration path follows the root again.
    setConfigurationFile("");
    std::error_code ignored;
    // The error_code form does not throw on a file system error. Links planted by the tests are
    // removed themselves, not what they point to.
    fs::remove_all(scratch_, ignored);
  }

  // Makes scratch/name (unless it is to stay missing) the instance root.
  void useRoot(const std::string& name, bool make = true) {
    root_ = scratch_ + "/" + name;
    if (make) {
      ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
    }
    // The root is set even when the folder was not made; tests of a missing root rely on this.
    setInstanceRoot(root_);
  }

  // Needs an existing root, since fs::is_empty throws on a missing path.
  bool rootIsEmpty() const { return fs::is_empty(root_); }

  // Holds every root a test makes, so removing it cleans up after all of them.
  std::string scratch_;
  std::string root_;
  std::string previousRoot_;
  mode_t previousMask_ = 0;
};

TEST_F(InstanceFolders, UploadsAcceptsOnlyPlainClientIds) {
  // An id becomes a single folder name, so separators and the two dot names would lead elsewhere.
  // 256 bytes is one more than a Linux file name may have, and an id with a NUL would be cut to
  // "a" by system calls.
  const std::string refused[] = {
      "",
      ".",
      "..",
      "a/b",
      "../x",
      "a\\b",
      "a b",
      "\xc3\xa9",
      std::string(256, 'a'),
      std::string("a\0b", 3),
      "c1\n",
  };
  for (const std::string& id : refused) {
    SCOPED_TRACE("id \"" + id + "\" (" + std::to_string(id.size()) + " bytes)");
    // A refused id must fail even when only the path is asked for, and the output must stay as it
    // was.
    for (const bool create : {true, false}) {
      std::string folder = "unchanged";
      EXPECT_EQ(QRLInstanceFolders().getClient(id).uploads(create, folder), -1);
      EXPECT_EQ(folder, "unchanged");
    }
    EXPECT_TRUE(rootIsEmpty()) << "a refused id created something";
  }

  // Three dots are an ordinary name; only one or two are special. 255 bytes is the longest name
  // that fits.
  const std::string accepted[] = {"c1", "a.b-c_9", "...", std::string(255, 'x')};
  for (const std::string& id : accepted) {
    SCOPED_TRACE("id " + id);
    const std::string expected = root_ + "/clients/" + id + "/uploads";
    std::string folder;
    ASSERT_EQ(QRLInstanceFolders().getClient(id).uploads(true, folder), 0);
    EXPECT_EQ(folder, expected);
    for (const std::string& made : {root_ + "/clients", root_ + "/clients/" + id, expected}) {
      struct stat st;
      // lstat does not follow links, so a link to a folder would fail the check below.
      ASSERT_EQ(lstat(made.c_str(), &st), 0) << made;
      EXPECT_TRUE(S_ISDIR(st.st_mode)) << made;
      // The mask also covers the setuid, setgid and sticky bits, so the mode must be exactly 0700.
      EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
    }
    // Existing folders are fine the second time.
    folder.clear();
    EXPECT_EQ(QRLInstanceFolders().getClient(id).uploads(true, folder), 0);
    EXPECT_EQ(folder, expected);
  }
}

TEST_F(InstanceFolders, UploadsWithoutCreateTouchesNothing) {
  std::string folder;
  // Without create, success means only that the id was acceptable and the path could be built; the
  // folder need not exist.
  EXPECT_EQ(QRLInstanceFolders().getClient("c1").uploads(false, folder), 0);
  EXPECT_EQ(folder, root_ + "/clients/c1/uploads");
  EXPECT_TRUE(rootIsEmpty());

  // Not even a missing root is made; with create it is.
  useRoot("missing", false);
  EXPECT_EQ(QRLInstanceFolders().getClient("c1").uploads(false, folder), 0);
  EXPECT_EQ(folder, root_ + "/clients/c1/uploads");
  EXPECT_FALSE(fs::exists(root_));
  // This call makes four levels: the root, clients, the client's folder and uploads.
  EXPECT_EQ(QRLInstanceFolders().getClient("c1").uploads(true, folder), 0);
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(InstanceFolders, UploadsRefusesComponentsThatAreNoPlainFolder) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture and get both paths as
    // arguments.
    void (*prepare)(const std::string& root, const std::string& elsewhere);
  };
  const Case cases[] = {
      {"clients is a file",
       [](const std::string& root, const std::string&) { std::ofstream(root + "/clients"); }},
      {"clients is a link to a folder",
       [](const std::string& root, const std::string& elsewhere) {
         ASSERT_EQ(symlink(elsewhere.c_str(), (root + "/clients").c_str()), 0);
       }},
      {"the client's folder is a link",
       [](const std::string& root, const std::string& elsewhere) {
         ASSERT_EQ(mkdir((root + "/clients").c_str(), 0700), 0);
         ASSERT_EQ(symlink(elsewhere.c_str(), (root + "/clients/c1").c_str()), 0);
       }},
      {"uploads is a file",
       [](const std::string& root, const std::string&) {
         // Makes both parents as real folders, so that only the last component is wrong.
         fs::create_directories(root + "/clients/c1");
         std::ofstream(root + "/clients/c1/uploads");
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh root for each case keeps what one case planted out of the next.
    useRoot("case" + std::to_string(n));
    // The counter moves on only here, after the root has used it, so case0 is paired with
    // elsewhere0.
    const std::string elsewhere = scratch_ + "/elsewhere" + std::to_string(n++);
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    c.prepare(root_, elsewhere);

    std::string folder = "unchanged";
    EXPECT_EQ(QRLInstanceFolders().getClient("c1").uploads(true, folder), -1);
    EXPECT_EQ(folder, "unchanged");
    // Returning -1 is not enough: folders might have been made behind the link before the call
    // failed.
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "made folders through a link";
  }
}

TEST_F(InstanceFolders, LeafStaysInsideItsFolder) {
  const pathSimple etc("/r/etc");
  // A refused name gives an empty path rather than the folder itself. "..x" is fine, because only
  // the exact names "." and ".." are special.
  const struct {
    std::string name;
    std::string expected;
  } cases[] = {
      {"x.voc", "/r/etc/x.voc"},
      {"..x", "/r/etc/..x"},
      {"", ""},
      {".", ""},
      {"..", ""},
      {"a/b", ""},
      {"/abs", ""},
      {std::string("a\0b", 3), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("name " + c.name);
    const pathSimple leaf = etc.leaf(c.name);
    EXPECT_EQ(leaf.str(), c.expected);
    EXPECT_EQ(static_cast<std::string>(leaf), c.expected);
  }
  EXPECT_EQ(pathSimple().leaf("x").str(), "") << "a leaf of nothing must not become \"/x\"";
  // The root already ends in a slash, and a second one must not be added.
  EXPECT_EQ(pathSimple("/").leaf("x").str(), "/x");
}

TEST_F(InstanceFolders, EtcAndConfigurationFileFollowTheRoot) {
  const QRLInstanceFolders folders;
  EXPECT_EQ(folders.etc().str(), root_ + "/etc");
  EXPECT_EQ(std::string(folders.etc().leaf("qragent.voc.windows")),
            root_ + "/etc/qragent.voc.windows");
  EXPECT_EQ(getConfigurationFile(), root_ + "/etc/agent.conf");

  // An explicit file wins over the one derived from the root until it is cleared with an empty
  // name.
  setConfigurationFile(scratch_ + "/other.conf");
  EXPECT_EQ(getConfigurationFile(), scratch_ + "/other.conf");
  setConfigurationFile("");
  EXPECT_EQ(getConfigurationFile(), root_ + "/etc/agent.conf");

  // A relative root is refused; trailing slashes go.
  setInstanceRoot("relative/root");
  // A refused root leaves the previous one in force.
  EXPECT_EQ(instanceRoot(), root_);
  setInstanceRoot("");
  EXPECT_EQ(instanceRoot(), root_);
  setInstanceRoot(root_ + "//");
  EXPECT_EQ(instanceRoot(), root_);
  EXPECT_EQ(QRLInstanceFolders().etc().str(), root_ + "/etc");
}

// Run on its own in a fresh process by the test below: the root is taken
// from the environment only once per process.
TEST(InstanceRootChild, DISABLED_ReportsTheRootTakenFromTheEnvironment) {
  const char* expected = std::getenv("QRL_TEST_EXPECTED_ROOT");
  // The parent process passes the expected root in this variable; run by hand without it, the test
  // fails here.
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(instanceRoot(), expected);
  EXPECT_EQ(getConfigurationFile(), std::string(expected) + "/etc/agent.conf");
}

// Exit code of the child, or -1 when it died by a signal or took too long.
int waitWithDeadline(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    // With WNOHANG the call returns 0 while the child is still running, which lets the loop check
    // the deadline every 10 ms.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done == -1 || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  // Collects the killed child so that it does not stay behind as a zombie.
  waitpid(pid, &status, 0);
  return -1;
}

TEST(InstanceRoot, EnvironmentGivesAnAbsoluteRootElseTheDefault) {
  const struct {
    const char* variable;  // null: not set
    const char* expected;
  } cases[] = {
      {nullptr, "/var/lib/qrl"},
      {"relative/root", "/var/lib/qrl"},
      {"", "/var/lib/qrl"},
      {"/srv/qrl/instance1", "/srv/qrl/instance1"},
      {"/srv/qrl/instance2/", "/srv/qrl/instance2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable ? c.variable : "(not set)");
    // The child sets its own environment and leaves that of the test process untouched.
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      if (c.variable != nullptr) {
        setenv("QRL_INSTANCE_ROOT", c.variable, 1);
      } else {
        unsetenv("QRL_INSTANCE_ROOT");
      }
      setenv("QRL_TEST_EXPECTED_ROOT", c.expected, 1);
      const int quiet = open("/dev/null", O_WRONLY);
      // Keeps the child's test report out of this one's output; standard error stays visible.
      if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
      char filter[] = "--gtest_filter=InstanceRootChild.*";
      char disabled[] = "--gtest_also_run_disabled_tests";
      char self[] = "/proc/self/exe";
      char* argv[] = {self, filter, disabled, nullptr};
      // Replacing the process image discards the root this process has already settled on, which a
      // fork alone would have inherited.
      execv(self, argv);
      // Reached only if execv fails. _exit skips exit handlers and output buffers copied from the
      // parent, and the nonzero code makes the parent's check fail.
      _exit(127);
    }
    EXPECT_EQ(waitWithDeadline(pid, std::chrono::seconds(60)), 0);
  }
}

}  // namespace
