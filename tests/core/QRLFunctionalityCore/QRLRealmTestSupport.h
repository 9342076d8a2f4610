#pragma once
// A fresh message per test with a cursor on its root, and a look at which
// children a node holds.

#include <QRLMessage/QRLMsg.h>

#include <string>
#include <vector>

#include "QRLTestMessage.h"

namespace realmtest {

using Msg = qrltest::TestMessage;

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
