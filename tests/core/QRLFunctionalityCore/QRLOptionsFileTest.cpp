#include <QRLFunctionalityCore/QRLOptionsFile.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QRLTestMessage.h"

using QRL::QRLOptionsFileSerializer;
using qrltest::TestMessage;

namespace {

typedef boost::program_options::basic_option<char> Option;
typedef std::vector<Option> Options;

Option option(const std::string& key, const std::vector<std::string>& values) {
  Option o;
  o.string_key = key;
  o.value = values;
  return o;
}

// Key and values; the other fields must keep the defaults of a new option.
void expectSame(const Options& expected, const Options& got) {
  ASSERT_EQ(expected.size(), got.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(expected[i].string_key, got[i].string_key) << i;
    EXPECT_EQ(expected[i].value, got[i].value) << i;
    EXPECT_EQ(-1, got[i].position_key) << i;
    EXPECT_TRUE(got[i].original_tokens.empty()) << i;
    EXPECT_FALSE(got[i].unregistered) << i;
  }
}

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class OptionsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "qrloptions-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    m_dir = pattern;
  }
  void TearDown() override {
    // Also whatever temporary file a failed write might have left.
    if (DIR* dir = opendir(m_dir.c_str())) {
      while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") std::remove(path(name).c_str());
      }
      closedir(dir);
    }
    EXPECT_EQ(0, rmdir(m_dir.c_str()));
  }
  std::string path(const std::string& name) const { return m_dir + "/" + name; }

  std::string m_dir;
};

// ---------------------------------------------------------------------------
// Reading files of every shape

// One 1390 element; a null name leaves 1026 out.
struct Item {
  const char* name;
  std::vector<std::string> values;
};

struct ReadCase {
  const char* label;
  enum { Items, Garbage, Missing } file;
  std::vector<Item> items;
  int result;
  Options expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

class OptionsFileRead : public OptionsFile, public ::testing::WithParamInterface<ReadCase> {
 protected:
  void writeItems(const std::string& file, const std::vector<Item>& items) {
    TestMessage m;
    for (const Item& item : items) {
      ASSERT_EQ(0, m.it().newChild(1390));
      if (item.name != nullptr) {
        ASSERT_EQ(0, m.it().putValue(std::string(item.name), 1026));
      }
      for (const std::string& v : item.values) ASSERT_EQ(0, m.it().putValue(v, 1018));
      ASSERT_EQ(0, m.it().seekUp());
    }
    ASSERT_EQ(0, m.get()->toTextFile(file));
  }
};

TEST_P(OptionsFileRead, ResultAndOptions) {
  const ReadCase& c = GetParam();
  const std::string file = path("options.txt");
  if (c.file == ReadCase::Items) {
    writeItems(file, c.items);
  } else if (c.file == ReadCase::Garbage) {
    std::ofstream(file) << "<<not a message";
  }
  const Options before = {option("kept", {"old"})};
  Options got = before;
  EXPECT_EQ(c.result, QRLOptionsFileSerializer(file).read(got));
  expectSame(c.result == 0 ? c.expected : before, got);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OptionsFileRead,
    ::testing::Values(
        ReadCase{"NoOptionEmptiesTheList", ReadCase::Items, {}, 0, {}},
        ReadCase{"NamelessWithoutValue", ReadCase::Items, {{nullptr, {}}}, -1, {}},
        ReadCase{
            "NamelessWithOneValue", ReadCase::Items, {{nullptr, {"v"}}}, 0, {option("", {"v"})}},
        ReadCase{"EmptyNameIsNameless", ReadCase::Items, {{"", {"v"}}}, 0, {option("", {"v"})}},
        ReadCase{"NamelessWithTwoValues", ReadCase::Items, {{nullptr, {"a", "b"}}}, -1, {}},
        ReadCase{"BadOptionAfterGoodOnes", ReadCase::Items, {{"a", {"1"}}, {nullptr, {}}}, -1, {}},
        ReadCase{"RepeatedNameJoinsAtItsFirstPlace",
                 ReadCase::Items,
                 {{"a", {"1"}}, {nullptr, {"free"}}, {"b", {"x"}}, {"a", {"2", "3"}}},
                 0,
                 {option("a", {"1", "2", "3"}), option("", {"free"}), option("b", {"x"})}},
        ReadCase{"NamelessOptionsStayApart",
                 ReadCase::Items,
                 {{nullptr, {"1"}}, {nullptr, {"2"}}},
                 0,
                 {option("", {"1"}), option("", {"2"})}},
        ReadCase{
            "NamedWithoutValues", ReadCase::Items, {{"switch", {}}}, 0, {option("switch", {})}},
        ReadCase{"Garbage", ReadCase::Garbage, {}, -1, {}},
        ReadCase{"Missing", ReadCase::Missing, {}, -1, {}}),
    [](const ::testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.label); });

// ---------------------------------------------------------------------------
// Writing

TEST_F(OptionsFile, WritesReadBack) {
  const std::vector<Options> lists = {
      {},
      {option("", {"alone"})},
      {option("level", {"3"}), option("", {""}),
       option("targets", {"a b", "<&\">", "\xc3\xa9\n2"})},
  };
  const QRLOptionsFileSerializer file(path("options.txt"));
  // Through the interface and through a copy, which keeps the path.
  const QRL::QRLProgramOptions::serializer& writer = file;
  const QRLOptionsFileSerializer reader = file;
  for (const Options& list : lists) {
    SCOPED_TRACE(list.size());
    ASSERT_EQ(0, writer.write(list));
    Options got = {option("kept", {"old"})};
    ASSERT_EQ(0, reader.read(got));
    expectSame(list, got);
  }
}

TEST_F(OptionsFile, RefusedWritesLeaveTheFileAsItWas) {
  // None of these would read back as written.
  const std::vector<Options> lists = {
      {option("switch", {})},
      {option("", {"a", "b"})},
      {option("", {})},
      {option("good", {"1"}), option("", {"a", "b"})},
  };
  const std::string file = path("options.txt");
  ASSERT_EQ(0, QRLOptionsFileSerializer(file).write({option("level", {"3"})}));
  const std::string before = bytesOf(file);
  for (const Options& list : lists) {
    SCOPED_TRACE(list.back().string_key + "/" + std::to_string(list.back().value.size()));
    EXPECT_EQ(-1, QRLOptionsFileSerializer(file).write(list));
    EXPECT_EQ(before, bytesOf(file));
    EXPECT_EQ(-1, QRLOptionsFileSerializer(path("new.txt")).write(list));
    EXPECT_NE(0, access(path("new.txt").c_str(), F_OK)) << "no file is created";
  }
}

TEST_F(OptionsFile, NewFileIsReadableByItsOwnerOnly) {
  const mode_t old = umask(022);
  const int rc = QRLOptionsFileSerializer(path("options.txt")).write({option("a", {"1"})});
  umask(old);
  ASSERT_EQ(0, rc);
  struct stat st;
  ASSERT_EQ(0, stat(path("options.txt").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777u);
  EXPECT_EQ(-1, QRLOptionsFileSerializer(path("no/such/dir.txt")).write({option("a", {"1"})}));
  EXPECT_EQ(-1, QRLOptionsFileSerializer(m_dir).write({})) << "a folder is no file";
}

TEST(OptionWriter, WritesNameAndValuesOnTheItem) {
  struct Case {
    Option option;
    int result;
    std::vector<int> children;
  };
  const Case cases[] = {
      {option("", {"a", "b"}), 0, {1018, 1018}},
      {option("name", {"a"}), 0, {1026, 1018}},
      {option("switch", {}), -1, {1026}},
      {option("", {}), -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option.string_key + "/" + std::to_string(c.option.value.size()));
    TestMessage m;
    ASSERT_EQ(0, m.it().newChild(1390));
    EXPECT_EQ(c.result, QRL::optionWriter()(m.it(), c.option));
    EXPECT_EQ(c.children, qrltest::childIds(m.it())) << "on the item node";
    if (c.result == 0) {
      std::vector<std::string> values;
      for (int ok = m.it().firstChild(1018); ok == 0; ok = m.it().nextSibling(1018)) {
        values.emplace_back();
        m.it().getValue(values.back(), 0);
      }
      EXPECT_EQ(c.option.value, values);
    }
  }
}

}  // namespace
