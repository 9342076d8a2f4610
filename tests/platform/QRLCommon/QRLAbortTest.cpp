/*
 * Checks what QRL::abort passes to the installed handler and what happens next: a handler may
 * throw, return to the caller, or, by default, end the process. ScopedAbortHandler installs a
 * handler for the life of a scope, and recordedAborts gives back the calls seen by the two
 * ready-made handlers.
 */
#include <QRLCommon/QRLLog.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Abort, ThrowingHandlerRecordsTheItemsAndThrows) {
  QRL::ScopedAbortHandler scope(QRL::throwingAbortHandler);
  try {
    QRL::abort("QRLFunctionalityCore", "QRLTLS.h", 59, "QRL::QRLTLS<struct QRL::QRLToken>::get",
               "QRL::QRLTLS<struct QRL::QRLToken>::get");
    FAIL() << "abort returned";
  } catch (const QRL::AssertionFailure& e) {
    EXPECT_EQ(e.module(), "QRLFunctionalityCore");
    EXPECT_EQ(e.file(), "QRLTLS.h");
    EXPECT_EQ(e.line(), 59);
    EXPECT_EQ(e.function(), "QRL::QRLTLS<struct QRL::QRLToken>::get");
    EXPECT_EQ(e.message(), "QRL::QRLTLS<struct QRL::QRLToken>::get");
    EXPECT_NE(std::string(e.what()).find("QRLTLS.h:59"), std::string::npos);
  }
  // The call is recorded as well as thrown, so it can still be examined once the exception has
  // been caught.
  const std::vector<QRL::AbortCall> calls = QRL::recordedAborts();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].line, 59);
  EXPECT_EQ(calls[0].file, "QRLTLS.h");
}

TEST(Abort, ReturningHandlerLetsTheCallerCarryOn) {
  QRL::ScopedAbortHandler scope(QRL::returningAbortHandler);
  QRL::abort("QRLFunctionalityCore", "a.cpp", 1, "QRL::f", "first");
  // Null texts are recorded as empty strings, so a handler can read the fields without checking
  // them.
  QRL::abort(nullptr, nullptr, 2, nullptr, nullptr);
  const std::vector<QRL::AbortCall> calls = QRL::recordedAborts();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].message, "first");
  EXPECT_EQ(calls[1].module, "");
  EXPECT_EQ(calls[1].line, 2);
  EXPECT_EQ(calls[1].message, "");
}

TEST(Abort, ScopesRestoreTheHandlerBefore) {
  std::vector<std::string> outer;
  QRL::ScopedAbortHandler a([&](const QRL::AbortCall& c) { outer.push_back(c.message); });
  {
    QRL::ScopedAbortHandler b(QRL::throwingAbortHandler);
    EXPECT_THROW(QRL::abort("m", "f", 1, "fn", "inner"), QRL::AssertionFailure);
  }
  // The inner scope has ended, so this call reaches the lambda again. The "inner" message went to
  // the throwing handler alone, which is why outer holds a single entry.
  QRL::abort("m", "f", 1, "fn", "outer");
  EXPECT_EQ(outer, std::vector<std::string>{"outer"});
}

TEST(AbortDeathTest, DefaultHandlerReportsAndEndsTheProcess) {
  // The threadsafe style runs the test binary afresh for the dying child instead of continuing
  // from a bare fork, which matters if other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Reported even when the debug level would hide errors.
  EXPECT_DEATH(
      {
        QRL::debug_level = 0;
        QRL::abort("QRLFunctionalityCore", "x.cpp", 77, "QRL::g", "broken invariant");
      },
      "x\\.cpp:77.*QRL::g.*broken invariant");
}

}  // namespace
