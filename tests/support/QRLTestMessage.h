#pragma once
// A fresh message per test with a cursor on its root, a look at which
// children a node holds, and a cursor whose failed reads give a code of
// their own.

#include <QRLMessage/QRLMsg.h>

#include <memory>
#include <string>
#include <vector>

namespace qrltest {

// Releases a message through destroy(), the only way one is freed.
struct MessageDeleter {
  void operator()(QRL::QRLMessage* m) const {
    if (m) m->destroy();
  }
};
typedef std::unique_ptr<QRL::QRLMessage, MessageDeleter> MessagePtr;

// The cursor is released before its message.
class TestMessage {
 public:
  TestMessage() : msg_(QRL::QRLMsgFactory::createNew()), it_(msg_->newIterator()) {}
  ~TestMessage() {
    delete it_;
    msg_->destroy();
  }
  TestMessage(const TestMessage&) = delete;
  TestMessage& operator=(const TestMessage&) = delete;

  QRL::QRLMessageIterator& it() const { return *it_; }
  QRL::QRLMessage* get() const { return msg_; }

 private:
  QRL::QRLMessage* msg_;
  QRL::QRLMessageIterator* it_;
};

// Number of children of the current node with this id; the cursor stays
// where it was.
inline int countChildren(const QRL::QRLMessageIterator& it, int id) {
  if (it.firstChild(id) != 0) return 0;
  int n = 1;
  while (it.nextSibling(id) == 0) ++n;
  it.seekUp();
  return n;
}

// The element ids of the children of the current node, in order; the
// cursor stays where it was.
inline std::vector<int> childIds(const QRL::QRLMessageIterator& it) {
  std::vector<int> ids;
  if (it.firstChild() != 0) return ids;
  do {
    ids.push_back(QRL::QRLDefaultMap::findElemName(it.curName()));
  } while (it.nextSibling() == 0);
  it.seekUp();
  return ids;
}

// Failed text and int reads give kCode, so that a code passed through can
// be told from a -1 made up by the reader.
class CodedIterator : public QRL::QRLBinaryIterator {
 public:
  static constexpr int kCode = 7;

  using QRL::QRLBinaryIterator::getValue;
  explicit CodedIterator(QRL::QRLMessage* msg) : QRL::QRLBinaryIterator(msg) {}

  int getValue(std::string& s, int id) const override {
    return QRL::QRLBinaryIterator::getValue(s, id) == 0 ? 0 : kCode;
  }
  int getValue(int& v, int id) const override {
    return QRL::QRLBinaryIterator::getValue(v, id) == 0 ? 0 : kCode;
  }
};

}  // namespace qrltest
