#include <QRLFunctionalityCore/QRLGUID.h>

#include <string>

namespace QRL {

// Constant-initialised (constexpr constructors), so other units' static
// initialisers may use them whatever the link order.
const QRLEID QRLEID::EID_LOCAL(0, 1);
const QRLEID QRLEID::EID_INVALID;

int QRLGUID::Reader::operator()(const QRLMessageIterator& it, QRLGUID& id) const {
  std::string text;
  if (it.getValue(text, 0) != 0) return -1;
  return id.fromString(text) == 0 ? 0 : -1;
}

int QRLGUID::Writer::operator()(QRLMessageIterator& it, const QRLGUID& id) const {
  return it.putValue(id.toString(), 0);
}

}  // namespace QRL
