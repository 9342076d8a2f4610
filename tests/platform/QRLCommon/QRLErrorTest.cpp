/*
 * Checks that the error message is kept per thread, is formatted without a length limit at the
 * sizes tried, and leaves errno alone.
 */
#include <QRLCommon/QRLError.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace {

TEST(ErrorMessage, IsPerThread) {
  QRL::setErrorMessage("Couldn't change read-only parameters");
  // Starts as "unset" so that the empty message read by the other thread can be told from a read
  // that never happened.
  std::string seenByOther = "unset";
  std::thread t([&] {
    seenByOther = QRL::lastErrorMessage();
    QRL::setErrorMessage("Invalid realm type");
  });
  t.join();
  EXPECT_EQ(seenByOther, "");
  EXPECT_EQ(QRL::lastErrorMessage(), "Couldn't change read-only parameters");
  QRL::clearErrorMessage();
  EXPECT_EQ(QRL::lastErrorMessage(), "");
}

TEST(ErrorMessage, FormatsAnyLengthAndKeepsErrno) {
  errno = ENOENT;
  QRL::setErrorMessage("Can't open file %s: %s (%d)", "/x", std::strerror(errno), errno);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(QRL::lastErrorMessage(), std::string("Can't open file /x: ") + std::strerror(ENOENT) +
                                         " (" + std::to_string(ENOENT) + ")");

  // Long enough to overflow a typical fixed buffer; all 5001 characters must come back.
  const std::string big(5000, 'z');
  QRL::setErrorMessage("%s!", big.c_str());
  EXPECT_EQ(QRL::lastErrorMessage(), big + "!");

  // A null format is accepted and leaves an empty message, replacing the long one.
  QRL::setErrorMessage(nullptr);
  EXPECT_EQ(QRL::lastErrorMessage(), "");
}

}  // namespace
