#pragma once
// A fresh message with a root cursor for each test.

#include <QRLMessage/QRLMsg.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QRLTestMessage.h"

namespace qrlmsgtest {

using qrltest::MessageDeleter;
using qrltest::MessagePtr;

class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    msg.reset(QRL::QRLMsgFactory::createNew());
    ASSERT_TRUE(msg);
    it.reset(static_cast<QRL::QRLBinaryIterator*>(msg->newIterator()));
    ASSERT_TRUE(it);
  }
  void TearDown() override { it.reset(); }

  // The text value of the node the cursor stands on.
  static std::string here(const QRL::QRLMessageIterator& i) {
    std::string s = "<none>";
    i.getValue(s, 0);
    return s;
  }

  // A child with a text value, the cursor staying where it is.
  void child(int id, const std::string& value) {
    ASSERT_EQ(0, it->newChild(id));
    ASSERT_EQ(0, it->putValue(value, 0));
    ASSERT_EQ(0, it->seekUp());
  }

  // Declared before the cursor so that the cursor goes first.
  MessagePtr msg;
  std::unique_ptr<QRL::QRLBinaryIterator> it;
};

}  // namespace qrlmsgtest
