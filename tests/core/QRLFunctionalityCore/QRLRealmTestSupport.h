#pragma once
// A fresh message per test with a cursor on its root, and a look at which
// children a node holds.

#include <QRLMessage/QRLMsg.h>

#include <string>
#include <vector>

namespace realmtest {

class Msg {
 public:
  Msg() : msg_(QRL::QRLMsgFactory::createNew()), it_(msg_->newIterator()) {}
  ~Msg() {
    delete it_;
    msg_->destroy();
  }
  Msg(const Msg&) = delete;
  Msg& operator=(const Msg&) = delete;

  QRL::QRLMessageIterator& it() const { return *it_; }
  QRL::QRLMessage* get() const { return msg_; }

 private:
  QRL::QRLMessage* msg_;
  QRL::QRLMessageIterator* it_;
};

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

}  // namespace realmtest
