// Text files: atomic replacement, permission bits, and refusal of missing,
// unreadable, truncated or odd files with the message unchanged.

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QRLCodecTestSupport.h"

namespace {

using namespace codectest;

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "qrl-textfile-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(&tmpl[0]));
    dir = tmpl;
    oldMask = ::umask(022);
  }
  void TearDown() override {
    ::umask(oldMask);
    for (const std::string& f : entries()) ::unlink((dir + "/" + f).c_str());
    ::rmdir((dir + "/sub").c_str());
    ::rmdir(dir.c_str());
  }

  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
      while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != ".." && n != "sub") out.push_back(n);
      }
      ::closedir(d);
    }
    return out;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
  }
  static unsigned mode(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  // fromTextFile fails and the message stays as it was.
  void expectRefused(const std::string& path) {
    Msg m = host();
    const std::string before = dump(m.get());
    EXPECT_EQ(-1, m->fromTextFile(path));
    EXPECT_EQ(before, dump(m.get()));
  }

  std::string dir;
  mode_t oldMask = 0;
};

TEST_F(TextFileTest, WritesIndentedTextAndReadsItBack) {
  const std::string path = dir + "/config.msg";
  Msg m = build(sample("every byte"));
  ASSERT_EQ(0, m->toTextFile(path));
  EXPECT_EQ(text(*m, "  "), read(path));
  EXPECT_EQ(0600u, mode(path));  // new files hold credentials
  EXPECT_EQ(std::vector<std::string>{"config.msg"}, entries());

  Msg back = host();
  ASSERT_EQ(0, back->fromTextFile(path));
  EXPECT_EQ(dump(m.get()), dump(back.get()));

  // Replacing keeps the file's permission bits and leaves no temporary.
  ASSERT_EQ(0, ::chmod(path.c_str(), 0644));
  Msg other = build(sample("name-only nodes"));
  ASSERT_EQ(0, other->toTextFile(path));
  EXPECT_EQ(0644u, mode(path));
  EXPECT_EQ(text(*other, "  "), read(path));
  EXPECT_EQ(std::vector<std::string>{"config.msg"}, entries());

  // A message straight from the factory reads a file without create().
  Msg fresh = newMessage();
  ASSERT_EQ(0, fresh->fromTextFile(path));
  EXPECT_EQ(dump(other.get()), dump(fresh.get()));
}

// 100,000 empty leaves at the bottom of a chain of `levels` levels.
Msg deepAndWide(int levels) {
  Msg m = newMessage();
  Iter it = root(m);
  for (int level = 2; level < levels; ++level) EXPECT_EQ(0, it->newChild(1017));
  for (int leaf = 0; leaf < 100000; ++leaf) EXPECT_EQ(0, it->putChild(5));
  return m;
}

// The indented text of a deep message grows with its nodes, not with
// depth times nodes (a leaf took one line indented 1,000 times), and reads
// back as the same tree.
TEST_F(TextFileTest, DeepTextGrowsWithTheNodes) {
  const std::string path = dir + "/deep.msg";
  std::size_t fileSize[2];
  const int depths[2] = {500, 1000};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(depths[i]);
    Msg m = deepAndWide(depths[i]);
    const std::string bytes = wholeBytes(*m);
    ASSERT_EQ(0, m->toTextFile(path));
    fileSize[i] = read(path).size();
    EXPECT_LE(fileSize[i], 32 * bytes.size());

    Msg back = newMessage();
    ASSERT_EQ(0, back->fromTextFile(path));
    EXPECT_EQ(bytes, wholeBytes(*back));  // the binary form shows the whole tree
  }
  EXPECT_LE(fileSize[1], fileSize[0] + fileSize[0] / 10);
}

TEST_F(TextFileTest, RefusesWhatIsNoReadableMessageFile) {
  expectRefused(dir + "/missing");
  expectRefused("");
  expectRefused(dir);  // a folder

  const std::string fifo = dir + "/fifo";  // must fail at once, not wait for a writer
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  expectRefused(fifo);

  const std::string nul = dir + "/nul";
  write(nul, std::string("<?qrl 40500?><message><_>\0</_></message>", 41));
  expectRefused(nul);

  const std::string empty = dir + "/empty";
  write(empty, "");
  expectRefused(empty);
}

TEST_F(TextFileTest, FileTruncatedAtEveryByteIsRefused) {
  Msg m = build(sample("header"));
  const std::string path = dir + "/full";
  ASSERT_EQ(0, m->toTextFile(path));
  const std::string full = read(path);
  ASSERT_EQ('\n', full.back());
  const std::string cut = dir + "/cut";
  // Only the final line break may go: it is layout.
  for (std::size_t n = 0; n + 1 < full.size(); ++n) {
    SCOPED_TRACE(n);
    write(cut, full.substr(0, n));
    expectRefused(cut);
  }
}

TEST_F(TextFileTest, WriteFailuresLeaveNothingBehind) {
  Msg m = build(sample("header"));
  EXPECT_EQ(-1, m->toTextFile(dir + "/no/such/folder/file"));
  EXPECT_EQ(-1, m->toTextFile(""));
  ASSERT_EQ(0, ::mkdir((dir + "/sub").c_str(), 0700));
  EXPECT_EQ(-1, m->toTextFile(dir + "/sub"));  // a folder is not replaced
  EXPECT_TRUE(entries().empty());

  // A tree too deep for the form (built on the tree model, past the tree
  // operations' own limit) is refused before any file is touched.
  const std::string path = dir + "/keep";
  write(path, "old");
  Msg deep = newMessage();
  QRL::detail::Tree& tree = dynamic_cast<QRL::QRLBinary&>(*deep).tree();
  QRL::detail::Node* n = tree.root;
  for (int i = 0; i < 1024; ++i) {
    QRL::detail::Node* c = tree.pool.alloc();
    c->id = 1017;
    QRL::detail::appendChild(n, c);
    n = c;
  }
  EXPECT_EQ(-1, deep->toTextFile(path));
  EXPECT_EQ("old", read(path));
  EXPECT_EQ(std::vector<std::string>{"keep"}, entries());
}

TEST_F(TextFileTest, ReplacingKeepsOnlyThePermissionBits) {
  struct ModeCase {
    mode_t before;
    mode_t after;
  };
  const ModeCase cases[] = {
      {0644, 0644},  {0600, 0600},  {0400, 0400},  {0777, 0777},
      {04755, 0755}, {02750, 0750}, {01777, 0777}, {07777, 0777},
  };
  const std::string path = dir + "/config.msg";
  Msg m = build(sample("header"));
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::oct << c.before);
    write(path, "old");
    ASSERT_EQ(0, ::chmod(path.c_str(), c.before));
    ASSERT_EQ(0, m->toTextFile(path));
    EXPECT_EQ(unsigned(c.after), mode(path));
    EXPECT_EQ(text(*m, "  "), read(path));
  }
}

// A writer killed half-way (here by the file size limit) leaves its
// temporary behind: hidden, and named after the file it was to replace.
TEST_F(TextFileTest, TemporaryOfAKilledWriterIsRecognisable) {
  const std::string path = dir + "/config.msg";
  write(path, "old");
  Msg m = build(sample("every byte"));
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const rlimit noCore = {0, 0};
    const rlimit small = {64, 64};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(SIGXFSZ, SIG_DFL);
    ::setrlimit(RLIMIT_FSIZE, &small);
    m->toTextFile(path);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(SIGXFSZ, WTERMSIG(status));
  EXPECT_EQ("old", read(path));
  std::vector<std::string> left = entries();
  ASSERT_EQ(2u, left.size());
  const std::string tmp = left[0] == "config.msg" ? left[1] : left[0];
  const std::string prefix = ".config.msg.tmp.";
  EXPECT_EQ(prefix, tmp.substr(0, prefix.size()));
  EXPECT_EQ(prefix.size() + 6, tmp.size());
}

}  // namespace
