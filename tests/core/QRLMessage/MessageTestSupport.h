#pragma once
// Shared pieces of the mapping tests: a fresh message per test, a cursor
// that logs the stamping and structure calls the templates make (and can be
// told to fail some of them), and small records.

#include <QRLCommon/QRLLog.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QRLTestMessage.h"

namespace qrltest {

using QRL::QRLMessageIterator;

class RecordingIterator : public QRL::QRLBinaryIterator {
 public:
  using QRL::QRLBinaryIterator::newChild;
  using QRL::QRLBinaryIterator::saveNamespace;
  using QRL::QRLBinaryIterator::seek;
  using QRL::QRLBinaryIterator::setComplexType;

  explicit RecordingIterator(QRL::QRLMessage* msg) : QRL::QRLBinaryIterator(msg) {}

  // seek is const in the interface; logging it changes no position.
  mutable std::vector<std::string> calls;
  bool failNewChild = false;
  bool failDelete = false;

  int seek(int id) const override {
    calls.push_back("seek " + std::to_string(id));
    return QRL::QRLBinaryIterator::seek(id);
  }
  int newChild(int id) override {
    calls.push_back("newChild " + std::to_string(id));
    return failNewChild ? -1 : QRL::QRLBinaryIterator::newChild(id);
  }
  int deleteFromChild() override {
    calls.push_back("deleteFromChild");
    return failDelete ? -1 : QRL::QRLBinaryIterator::deleteFromChild();
  }
  int setNamespace(int nsId) override {
    calls.push_back("setNamespace " + std::to_string(nsId));
    return QRL::QRLBinaryIterator::setNamespace(nsId);
  }
  int saveNamespace(int nsId) override {
    calls.push_back("saveNamespace " + std::to_string(nsId));
    return QRL::QRLBinaryIterator::saveNamespace(nsId);
  }
  int saveNamespace(const std::string& nsName) override {
    calls.push_back("saveNamespace '" + nsName + "'");
    return QRL::QRLBinaryIterator::saveNamespace(nsName);
  }
  int setComplexType(int nsId, int typeId) override {
    calls.push_back("setComplexType " + std::to_string(nsId) + " " + std::to_string(typeId));
    return QRL::QRLBinaryIterator::setComplexType(nsId, typeId);
  }
  int setComplexType(const std::string& nsName, const std::string& typeName) override {
    calls.push_back("setComplexType '" + nsName + "' '" + typeName + "'");
    return QRL::QRLBinaryIterator::setComplexType(nsName, typeName);
  }
};

// A fresh message with a recording cursor on its root.
class Msg {
 public:
  Msg() : msg_(QRL::QRLMsgFactory::createNew()), it(msg_) {}
  ~Msg() { msg_->destroy(); }
  Msg(const Msg&) = delete;
  Msg& operator=(const Msg&) = delete;

 private:
  QRL::QRLMessage* msg_;

 public:
  RecordingIterator it;
};

// The int value of the n-th (from 0) child with this id, or -999.
inline int childValue(const QRLMessageIterator& it, int id, int n = 0) {
  if (it.firstChild(id) != 0) return -999;
  for (int i = 0; i < n; ++i) {
    if (it.nextSibling(id) != 0) {
      it.seekUp();
      return -999;
    }
  }
  int v = -999;
  if (it.getValue(v, 0) != 0) v = -999;
  it.seekUp();
  return v;
}

class MessageTest : public ::testing::Test {
 protected:
  Msg m_;
  RecordingIterator& it_ = m_.it;
};

// A record with two required int fields, 11 and 12. Its writer fails after
// the first field when x is negative, its reader after the first field when
// the second is missing.
struct Point {
  int x = 0;
  int y = 0;

  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
  bool operator<(const Point& o) const { return x != o.x ? x < o.x : y < o.y; }

  struct Reader {
    int operator()(const QRLMessageIterator& it, Point& p) const {
      if (it.getValue(p.x, 11) != 0) return -1;
      if (it.getValue(p.y, 12) != 0) return -1;
      return 0;
    }
  };
  struct Writer : QRL::QRLWriterBase {
    int operator()(QRLMessageIterator& it, const Point& p) const {
      if (it.putValue(p.x, 11) != 0) return -1;
      if (p.x < 0) return -1;
      return it.putValue(p.y, 12);
    }
  };
};

inline std::ostream& operator<<(std::ostream& os, const Point& p) {
  return os << "(" << p.x << "," << p.y << ")";
}

}  // namespace qrltest
