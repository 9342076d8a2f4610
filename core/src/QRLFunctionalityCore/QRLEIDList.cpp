// The message form of environment id lists.

#include <QRLFunctionalityCore/QRLEIDList.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLMessage/QRLMessageIterator.h>

namespace QRL {

namespace {}  // namespace

int QRLEIDList::Reader::operator()(const QRLMessageIterator& it, QRLEIDList& list) const {
  if (it.firstChild(kElemEnvId) != 0) return 0;
  do {
    QRLGUID id;
    if (QRLGUID::Reader()(it, id) != 0) {
      it.seekUp();
      return -1;
    }
    list.insert(QRLEID(id));
  } while (it.nextSibling(kElemEnvId) == 0);
  it.seekUp();
  return 0;
}

int QRLEIDList::Writer::operator()(QRLMessageIterator& it, const QRLEIDList& list) const {
  for (const QRLEID& eid : list) {
    if (it.newChild(kElemEnvId) != 0) return 1;
    const int written = QRLGUID::Writer()(it, eid);
    const int stamped = written == 0 ? it.setNamespace(kNsAgent) : 0;
    it.seekUp();
    if (written != 0 || stamped != 0) return 1;
  }
  return 0;
}

}  // namespace QRL
