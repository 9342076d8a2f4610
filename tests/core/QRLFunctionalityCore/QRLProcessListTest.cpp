#include <QRLFunctionalityCore/QRLProcessList.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "QRLTestMessage.h"

using QRL::QRLProcessInfo;
using QRL::QRLProcessList;
using QRL::QRLProcessMExecOutput;
using QRL::QRLProcessMExecParams;
using QRL::QRLProgCredentials;
using qrltest::childIds;
using qrltest::TestMessage;

namespace {

typedef std::vector<int> Ids;
typedef std::map<std::string, std::string> Params;
typedef std::vector<std::string> Names;
constexpr int kRecord = 1300;  // any element to hold a record

QRLProcessInfo row(int pid, const Params& params) {
  QRLProcessInfo p;
  p.pid = pid;
  p.params = params;
  return p;
}

QRLProcessList table(const std::vector<Params>& rows) {
  QRLProcessList list;
  int pid = 100;
  for (const Params& p : rows) list.processes.push_back(row(pid++, p));
  return list;
}

// The texts of the children `id` of the current node, as stored.
Names rawValues(const QRL::QRLMessageIterator& it, int id) {
  Names values;
  if (it.firstChild(id) != 0) return values;
  do {
    std::string v;
    it.getValue(v, 0);
    values.push_back(v);
  } while (it.nextSibling(id) == 0);
  it.seekUp();
  return values;
}

// ---------------------------------------------------------------------------
// Process table

TEST(ProcessList, WritesTheColumnNamesOnceAfterTheRowsAndReadsBack) {
  QRLProcessList written = table({{{"a", "1"}, {"b", "2"}}, {{"a", "3"}, {"b", "4"}}});
  written.counter1035 = 1;
  written.counter1036 = 2;
  written.counter1037 = 3;
  written.counter1038 = 4;
  written.counter1039 = 5;
  written.counter1046 = 6;
  written.counter1040 = 7;

  TestMessage m;
  ASSERT_EQ(0, m.it().putObject(written, kRecord));
  ASSERT_EQ(0, m.it().seek(kRecord));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 138), m.it().curType());
  EXPECT_EQ((Ids{1080, 1080, 1083, 1083, 1035, 1036, 1037, 1038, 1039, 1046, 1040}),
            childIds(m.it()));
  EXPECT_EQ((Names{"a", "b"}), rawValues(m.it(), 1083));
  ASSERT_EQ(0, m.it().firstChild(1080));
  EXPECT_EQ((Ids{1081, 1082, 1082}), childIds(m.it()));
  EXPECT_EQ((Names{"MQ==", "Mg=="}), rawValues(m.it(), 1082)) << "values in Base64";
  m.it().seekRoot();

  QRLProcessList read;
  ASSERT_EQ(0, m.it().getObject(read, kRecord));
  ASSERT_EQ(2u, read.processes.size());
  EXPECT_EQ(100, read.processes[0].pid);
  EXPECT_EQ((Params{{"a", "1"}, {"b", "2"}}), read.processes[0].params);
  EXPECT_EQ(101, read.processes[1].pid);
  EXPECT_EQ((Params{{"a", "3"}, {"b", "4"}}), read.processes[1].params);
  EXPECT_EQ(
      (std::vector<int>{1, 2, 3, 4, 5, 6, 7}),
      (std::vector<int>{read.counter1035, read.counter1036, read.counter1037, read.counter1038,
                        read.counter1039, read.counter1046, read.counter1040}));
}

struct TableCase {
  const char* what;
  std::vector<Params> rows;
  int result;
  Names columns;  // written after success
};

TEST(ProcessList, EveryRowMustHaveTheColumnsOfTheFirstNonEmptyRow) {
  const TableCase cases[] = {
      {"same names", {{{"a", "1"}, {"b", "2"}}, {{"a", "3"}, {"b", "4"}}}, 0, {"a", "b"}},
      {"other name", {{{"a", "1"}, {"b", "2"}}, {{"a", "3"}, {"c", "4"}}}, -1, {}},
      {"fewer names", {{{"a", "1"}, {"b", "2"}}, {{"a", "3"}}}, -1, {}},
      {"empty row after a full one", {{{"a", "1"}, {"b", "2"}}, {}}, -1, {}},
      {"empty first row", {{}, {{"a", "1"}}, {{"a", "2"}}}, 0, {"a"}},
      {"an empty name is a name", {{{"", "1"}}, {{"x", "2"}}}, -1, {}},
      {"no rows", {}, 0, {}},
  };
  for (const TableCase& c : cases) {
    TestMessage m;
    EXPECT_EQ(c.result, m.it().putObject(table(c.rows), kRecord)) << c.what;
    if (c.result != 0) continue;
    ASSERT_EQ(0, m.it().seek(kRecord));
    EXPECT_EQ(c.columns, rawValues(m.it(), 1083)) << c.what;
  }
}

TEST(ProcessList, ATableWithoutRowsDoesNotReadBack) {
  TestMessage m;
  QRLProcessList empty;
  empty.counter1035 = 9;
  ASSERT_EQ(0, m.it().putObject(empty, kRecord));
  QRLProcessList read;
  read.processes.push_back(row(1, {}));
  EXPECT_EQ(-1, m.it().getObject(read, kRecord));
  EXPECT_EQ(1u, read.processes.size()) << "rows held before stay";
}

TEST(ProcessList, RowsAreAppended) {
  TestMessage m;
  ASSERT_EQ(0, m.it().putObject(table({{{"a", "1"}}}), kRecord));
  QRLProcessList read = table({{{"z", "0"}}});
  ASSERT_EQ(0, m.it().getObject(read, kRecord));
  ASSERT_EQ(2u, read.processes.size());
  EXPECT_EQ((Params{{"z", "0"}}), read.processes[0].params);
  EXPECT_EQ((Params{{"a", "1"}}), read.processes[1].params);
}

// ---------------------------------------------------------------------------
// Rows against column names

// A row node with pid 5 and these values (Base64 unless raw).
void putRow(QRL::QRLMessageIterator& it, const Names& values, const std::string& raw = "") {
  it.newChild(kRecord);
  it.putValue(5, 1081);
  for (const std::string& v : values) it.putValueBase64(v, 1082);
  if (!raw.empty()) it.putValue(raw, 1082);
  it.seekUp();
}

struct RowCase {
  const char* what;
  Names names;
  Names values;
  std::string raw;  // a value after them that is not Base64
  Params expected;
};

TEST(ProcessInfo, ReadsValuesAgainstTheColumnNames) {
  const RowCase cases[] = {
      {"as many", {"a", "b"}, {"1", "2"}, "", {{"a", "1"}, {"b", "2"}}},
      {"more values than names", {"a", "b"}, {"1", "2", "3"}, "", {{"a", "1"}, {"b", "2"}}},
      {"fewer values", {"a", "b"}, {"1"}, "", {{"a", "1"}}},
      {"equal names keep the first", {"a", "a"}, {"1", "2"}, "", {{"a", "1"}}},
      {"an unreadable value stops", {"a", "b", "c"}, {"1"}, "not base64!", {{"a", "1"}}},
      {"no names", {}, {"1"}, "", {}},
  };
  for (const RowCase& c : cases) {
    TestMessage m;
    putRow(m.it(), c.values, c.raw);
    QRLProcessInfo read;
    ASSERT_EQ(0, m.it().getObject(read, QRLProcessInfo::Reader(&c.names), kRecord)) << c.what;
    EXPECT_EQ(5, read.pid) << c.what;
    EXPECT_EQ(c.expected, read.params) << c.what;
  }
}

TEST(ProcessInfo, FunctorsWithoutNamesFail) {
  TestMessage m;
  putRow(m.it(), {"1"});
  QRLProcessInfo read;
  EXPECT_EQ(-1, m.it().getObject(read, QRLProcessInfo::Reader(), kRecord));
  EXPECT_EQ(-1, m.it().putObject(row(1, {{"a", "1"}}), QRLProcessInfo::Writer(), kRecord + 1));
  EXPECT_EQ(-1, QRLProcessInfo().pid) << "a default row holds no process id";
}

// ---------------------------------------------------------------------------
// Program runs

QRLProcessMExecParams fullParams() {
  QRLProcessMExecParams p;
  p.list1390 = {"/bin/ls", "-l", "a b; rm -rf /"};
  p.list1391 = {"LANG=C"};
  p.input = "stdin bytes";
  p.flag1057 = true;
  p.flag1396 = false;
  p.flag2085 = true;
  p.credentials.userCredentials.user = "alice";
  p.credentials.userCredentials.groups = {"staff"};
  p.credentials.text1393 = "s3cret";
  p.credentials.text1394 = "other";
  return p;
}

TEST(ProcessMExecParams, RoundTripsAndWritesTheStdioElement) {
  const QRLProcessMExecParams written = fullParams();
  TestMessage m;
  ASSERT_EQ(0, m.it().putObject(written, kRecord));
  ASSERT_EQ(0, m.it().seek(kRecord));
  EXPECT_EQ((Ids{1390, 1390, 1390, 1391, 1395, 1158}), childIds(m.it()));
  ASSERT_EQ(0, m.it().seek(1395));
  EXPECT_EQ((Ids{1054, 1057, 2085}), childIds(m.it()));
  m.it().seekRoot();

  QRLProcessMExecParams read;
  ASSERT_EQ(0, m.it().getObject(read, kRecord));
  EXPECT_EQ(written.list1390, read.list1390) << "arguments are kept as separate items";
  EXPECT_EQ(written.list1391, read.list1391);
  EXPECT_EQ("stdin bytes", read.input);
  EXPECT_TRUE(read.flag1057);
  EXPECT_FALSE(read.flag1396);
  EXPECT_TRUE(read.flag2085);
  EXPECT_EQ("alice", read.credentials.userCredentials.user);
  EXPECT_EQ((Names{"staff"}), read.credentials.userCredentials.groups);
  EXPECT_EQ("s3cret", read.credentials.text1393);
  EXPECT_EQ("other", read.credentials.text1394);
}

TEST(ProcessMExecParams, StdioFlagsFollowThePresenceOfTheirElements) {
  TestMessage m;
  m.it().newChild(1395);
  m.it().putChild(1396);
  m.it().seekUp();
  QRLProcessMExecParams read = fullParams();
  ASSERT_EQ(0, m.it().getObject(read, QRLProcessMExecParams::ReaderStdio(), 1395));
  EXPECT_FALSE(read.flag1057) << "an absent element clears a flag that was true";
  EXPECT_TRUE(read.flag1396);
  EXPECT_FALSE(read.flag2085);
  EXPECT_EQ("stdin bytes", read.input) << "an absent input is kept";
}

TEST(ProcessMExecParams, AnUnreadableItemFailsAndKeepsTheItemsBefore) {
  TestMessage m;
  m.it().newChild(kRecord);
  m.it().putValueBase64("/bin/true", 1390);
  m.it().putValue("not base64!", 1390);
  m.it().seekRoot();
  QRLProcessMExecParams read;
  EXPECT_EQ(-1, m.it().getObject(read, kRecord));
  EXPECT_EQ((Names{"/bin/true"}), read.list1390);
}

TEST(ProgCredentials, EmptySecretsAreStillWrittenAndAUserlessRecordNamesNoUser) {
  TestMessage m;
  ASSERT_EQ(0, m.it().putObject(QRLProgCredentials(), kRecord));
  ASSERT_EQ(0, m.it().seek(kRecord));
  EXPECT_EQ((Names{""}), rawValues(m.it(), 1393));
  EXPECT_EQ((Names{""}), rawValues(m.it(), 1394));
  m.it().seekUp();
  QRLProgCredentials read;
  ASSERT_EQ(0, m.it().getObject(read, kRecord));
  EXPECT_EQ("", read.userCredentials.user);
  EXPECT_EQ(-1, read.userCredentials.uid) << "never uid 0";
}

TEST(ProgCredentials, ReadsGroupIdsOfBothShapes) {
  // A group id as the 1027's own value or in a 1030 inside it.
  TestMessage m;
  m.it().newChild(kRecord);
  m.it().putValue(1000, 1030);
  m.it().newChild(1027);
  m.it().putValue(5, 1030);
  m.it().seekUp();
  m.it().putValue(6, 1027);
  m.it().putValueBase64("pw", 1393);
  m.it().seekRoot();
  QRLProgCredentials read;
  ASSERT_EQ(0, m.it().getObject(read, kRecord));
  EXPECT_EQ(1000, read.userCredentials.uid);
  EXPECT_EQ((std::vector<int>{5, 6}), read.userCredentials.gids);
  EXPECT_EQ("pw", read.text1393);
}

TEST(ProcessMExecOutput, RoundTripsAndRequiresTheResult) {
  QRLProcessMExecOutput written;
  written.result = 3;
  written.output1057 = "out";
  TestMessage m;
  ASSERT_EQ(0, m.it().putObject(written, kRecord));
  ASSERT_EQ(0, m.it().seek(kRecord));
  EXPECT_EQ((Ids{1192, 1057, 1396}), childIds(m.it())) << "an empty text is written too";
  m.it().seekUp();
  QRLProcessMExecOutput read;
  ASSERT_EQ(0, m.it().getObject(read, kRecord));
  EXPECT_EQ(3, read.result);
  EXPECT_EQ("out", read.output1057);
  EXPECT_EQ("", read.output1396);

  TestMessage bare;
  bare.it().newChild(kRecord);
  bare.it().putValueBase64("x", 1057);
  bare.it().seekRoot();
  QRLProcessMExecOutput kept;
  kept.result = 9;
  EXPECT_EQ(-1, bare.it().getObject(kept, kRecord));
  EXPECT_EQ(9, kept.result);
  EXPECT_EQ("", kept.output1057) << "nothing is read without the result";
}

}  // namespace
