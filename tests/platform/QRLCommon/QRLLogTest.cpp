/*
 * Follows a log call from Log2::put to the sink that receives the finished record, then checks how
 * a compiler's function signature is reduced to a qualified name. Filtering by debug_level belongs
 * to the default sink, which writes to standard error; an installed sink gets records of every
 * level. Sink and level are state of the whole process, so each test puts back what it changes.
 * The name tests use fixed signatures in the styles of several compilers and also the text this
 * compiler really produces.
 */
#include <QRLCommon/QRLLog.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using QRL::LogRecord;

// Keeps debug_level and the sink as they were before each test.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { savedLevel_ = QRL::debug_level; }
  void TearDown() override { QRL::debug_level = savedLevel_; }

 private:
  int savedLevel_ = 0;
};

TEST_F(LogTest, RecordCarriesAllItems) {
  // Takes the place of the sink while it is in scope, so it has to exist before the first log
  // call.
  QRL::ScopedLogCapture capture;
  QRL::Log2("QRLFunctionalityCore", "src/QRLEnvConfig.cpp", 42, "QRL::QRLEnvConfig::setHostname",
            "QRL::QRLEnvConfig::setHostname")
      .put(4, "Calling [%s] %d", "host", 7);
  QRL::Log2("QRLFunctionalityCore", "src/QRLEnvCache.cpp", 229, "QRL::QRLEnvCache::createInstance",
            "QRL::QRLEnvCache::createInstance")
      .put("Environment cache unavailable for process %s, code is %d.", "agent", -1);

  const std::vector<LogRecord> r = capture.records();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].module, "QRLFunctionalityCore");
  EXPECT_EQ(r[0].file, "src/QRLEnvConfig.cpp");
  EXPECT_EQ(r[0].line, 42);
  EXPECT_EQ(r[0].function, "QRL::QRLEnvConfig::setHostname");
  EXPECT_TRUE(r[0].hasLevel);
  EXPECT_EQ(r[0].level, 4);
  EXPECT_EQ(r[0].text, "Calling [host] 7");

  EXPECT_FALSE(r[1].hasLevel);
  // A put without a level is recorded as level 1, and hasLevel is what tells it from an explicit
  // 1.
  EXPECT_EQ(r[1].level, 1);
  EXPECT_EQ(r[1].line, 229);
  EXPECT_EQ(r[1].text, "Environment cache unavailable for process agent, code is -1.");
}

TEST_F(LogTest, InstalledSinkGetsEveryLevelAndFormatsLongAndNullTexts) {
  // At level 0 the default sink would show neither record, yet the installed one must get both.
  QRL::debug_level = 0;
  QRL::ScopedLogCapture capture;
  // With the two brackets the text is 3002 characters long, and it must arrive whole rather than
  // cut to a fixed buffer.
  const std::string longArg(3000, 'x');
  QRL::Log2("m", "f", 1, "fn", "fn").put(6, "<%s>", longArg.c_str());
  // Null names and a null format must come out as empty texts instead of crashing the caller.
  QRL::Log2(nullptr, nullptr, 2, nullptr, nullptr).put(1, nullptr);

  const std::vector<LogRecord> r = capture.records();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].text, "<" + longArg + ">");
  EXPECT_EQ(r[1].module, "");
  EXPECT_EQ(r[1].function, "");
  EXPECT_EQ(r[1].text, "");
}

TEST_F(LogTest, DefaultSinkShowsLevelsUpToDebugLevelOneLineEach) {
  QRL::debug_level = 2;
  // Capturing has to start before the calls, since the default sink writes during put.
  testing::internal::CaptureStderr();
  QRL::Log2("QRLFunctionalityCore", "a.cpp", 10, "QRL::f", "QRL::f").put(1, "error %d", 1);
  QRL::Log2("QRLFunctionalityCore", "a.cpp", 11, "QRL::f", "QRL::f").put(2, "cache %s", "failed");
  QRL::Log2("QRLFunctionalityCore", "a.cpp", 12, "QRL::f", "QRL::f").put(4, "trace");
  // It has no level and so counts as level 1, which is within the limit of 2.
  QRL::Log2("QRLFunctionalityCore", "a.cpp", 13, "QRL::f", "QRL::f").put("plain\nsecond");
  const std::string out = testing::internal::GetCapturedStderr();

  EXPECT_NE(out.find("error 1"), std::string::npos);
  EXPECT_NE(out.find("cache failed"), std::string::npos);
  EXPECT_EQ(out.find("trace"), std::string::npos);
  EXPECT_NE(out.find("a.cpp:10"), std::string::npos);
  EXPECT_NE(out.find("QRL::f"), std::string::npos);
  // A newline in the text must not split the record.
  EXPECT_NE(out.find("plain\\nsecond"), std::string::npos);
  size_t lines = 0;
  for (char c : out) lines += c == '\n';
  // Four calls give three lines: the level 4 record is dropped, and the newline inside the last
  // text is written as a backslash and an n.
  EXPECT_EQ(lines, 3u);

  // Level 0 silences everything, including the records without a level, because they count as 1.
  QRL::debug_level = 0;
  testing::internal::CaptureStderr();
  QRL::Log2("QRLFunctionalityCore", "a.cpp", 10, "QRL::f", "QRL::f").put(1, "error");
  QRL::Log2("QRLFunctionalityCore", "a.cpp", 10, "QRL::f", "QRL::f").put("error");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LogTest, SinkFaultsNeverReachTheCaller) {
  // Misbehaves in two ways at once, changing errno and throwing; put has to hide both from its
  // caller.
  QRL::LogSink previous = QRL::setLogSink([](const LogRecord&) {
    errno = 0;
    throw std::runtime_error("sink broken");
  });
  // Set after the sink is installed, so that only the two log calls lie between this and the
  // check.
  errno = EACCES;
  QRL::Log2("m", "f", 1, "fn", "fn").put(1, "x");
  QRL::Log2("m", "f", 1, "fn", "fn").put("x");
  EXPECT_EQ(errno, EACCES);
  // Later tests would otherwise go on logging into the throwing sink.
  QRL::setLogSink(previous);
}

TEST_F(LogTest, SetLogSinkReturnsThePreviousOne) {
  std::vector<std::string> first;
  // The sink refers to the local vector, so it must be replaced before this test returns; the last
  // line does that.
  QRL::LogSink before = QRL::setLogSink([&](const LogRecord& r) { first.push_back(r.text); });
  QRL::LogSink mine = QRL::setLogSink([](const LogRecord&) {});
  ASSERT_TRUE(mine);
  // Calling the returned sink directly proves it is the first one and still works after being
  // replaced.
  mine(LogRecord{"m", "f", 1, "fn", true, 1, "through the returned sink"});
  QRL::setLogSink(mine);
  QRL::Log2("m", "f", 1, "fn", "fn").put(1, "again");
  // One text came from the direct call and one through Log2 after the sink was put back.
  EXPECT_EQ(first, (std::vector<std::string>{"through the returned sink", "again"}));
  EXPECT_TRUE(QRL::setLogSink(before));
}

TEST_F(LogTest, RecordsOfConcurrentThreadsAreAllDelivered) {
  QRL::ScopedLogCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 500; ++i) QRL::Log2("m", "f", i, "fn", "fn").put(4, "%d-%d", t, i);
    });
  }
  // All writers must be done before the records are counted: 4 threads times 500 records make
  // 2000.
  for (auto& th : threads) th.join();
  EXPECT_EQ(capture.records().size(), 2000u);
}

// ---------------------------------------------------------------------------

struct NameCase {
  // May be null, which has to give an empty name just as empty text does.
  const char* pretty;
  const char* expected;
};

// GoogleTest finds this by argument lookup and uses it to show the parameter. Null is handled
// apart because streaming a null char pointer is undefined.
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << (!c.pretty ? "null" : *c.pretty ? c.pretty : "empty");
}

class FunctionNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FunctionNameTest, QualifiedNameOnly) {
  EXPECT_STREQ(QRL::qrlFunctionName(GetParam().pretty), GetParam().expected);
}

// The name cannot be found by simply cutting at the first parenthesis or the last space. Return
// types hold spaces and template brackets, "(anonymous namespace)" and "operator()" hold
// parentheses of their own, operator< looks like an opening bracket, and "operator bool" has a
// space inside the name. operatorCount only begins like an operator and must be treated as a plain
// name.
INSTANTIATE_TEST_SUITE_P(
    Shapes, FunctionNameTest,
    ::testing::Values(
        NameCase{"int QRL::QRLEnvConfig::setHostname(const std::string&)",
                 "QRL::QRLEnvConfig::setHostname"},
        NameCase{"int QRL::QRLSSOServerConfig::Reader::operator()(QRL::QRLMessageIterator&, const "
                 "QRL::QRLSSOServerConfig&) const",
                 "QRL::QRLSSOServerConfig::Reader::operator()"},
        NameCase{"T& QRL::QRLTLS<T>::get() [with T = QRL::QRLToken]", "QRL::QRLTLS<T>::get"},
        NameCase{"std::map<int, std::vector<int> > QRL::f(int)", "QRL::f"},
        NameCase{"const char *QRL::f()", "QRL::f"},
        NameCase{"bool QRL::QRLGUID::operator<(const QRL::QRLGUID&) const",
                 "QRL::QRLGUID::operator<"},
        NameCase{"QRL::X& QRL::X::operator<<=(int)", "QRL::X::operator<<="},
        NameCase{"QRL::X* QRL::X::operator->()", "QRL::X::operator->"},
        NameCase{"QRL::X::operator bool() const", "QRL::X::operator bool"},
        NameCase{"static void* QRL::X::operator new(std::size_t)", "QRL::X::operator new"},
        NameCase{"QRL::QRLEnv::QRLEnv()", "QRL::QRLEnv::QRLEnv"},
        NameCase{"virtual QRL::Y::~Y()", "QRL::Y::~Y"},
        NameCase{"void {anonymous}::helper()", "{anonymous}::helper"},
        NameCase{"void (anonymous namespace)::helper()", "(anonymous namespace)::helper"},
        NameCase{"int QRL::operatorCount(int)", "QRL::operatorCount"},
        NameCase{"QRL::QRLSSOServerConfig::Reader::operator ()",
                 "QRL::QRLSSOServerConfig::Reader::operator ()"},
        NameCase{"main", "main"}, NameCase{"", ""}, NameCase{nullptr, ""}));

}  // namespace

namespace QRL {
namespace probe {
// Lives in named namespaces, outside the anonymous one, so that the expected names are the same
// whichever way a compiler spells an anonymous namespace.
struct Probe {
  std::string name() const { return qrlFunctionName(__PRETTY_FUNCTION__).str(); }
  std::string operator()(int) const { return qrlFunctionName(__PRETTY_FUNCTION__).str(); }
  template <typename T>
  std::string tmpl(T) const {
    // For a template the compiler adds the type arguments to the signature, for example "[with T =
    // int]" from GCC, and these must not end up in the name.
    return qrlFunctionName(__PRETTY_FUNCTION__).str();
  }
};
}  // namespace probe
}  // namespace QRL

namespace {

TEST(FunctionName, FromThisCompiler) {
  const QRL::probe::Probe p;
  EXPECT_EQ(p.name(), "QRL::probe::Probe::name");
  EXPECT_EQ(p(1), "QRL::probe::Probe::operator()");
  EXPECT_EQ(p.tmpl(1), "QRL::probe::Probe::tmpl");
}

TEST(FunctionName, LongNamesAreCutNotOverrun) {
  const std::string longName = "void QRL::" + std::string(400, 'a') + "()";
  const QRL::QRLFunctionName n(longName.c_str());
  // The full name has 405 characters. "QRL::" uses 5 of the capacity, which leaves capacity - 5
  // for the letters, so the result is exactly capacity long.
  EXPECT_EQ(n.str(), "QRL::" + std::string(QRL::QRLFunctionName::capacity - 5, 'a'));
}

}  // namespace
