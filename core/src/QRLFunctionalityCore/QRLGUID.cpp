#include <QRLFunctionalityCore/QRLGUID.h>

#include <cstring>
#include <string>

namespace QRL {

// Constant-initialised (constexpr constructors), so other units' static
// initialisers may use them whatever the link order.
const QRLEID QRLEID::EID_LOCAL(0, 1);
const QRLEID QRLEID::EID_INVALID;

namespace {

// The longest text of an identifier: 36 characters in braces.
constexpr int kLongestText = 38;

}  // namespace

int QRLGUID::Reader::operator()(const QRLMessageIterator& it, QRLGUID& id) const {
  // Read onto the stack: no text longer than the longest identifier text
  // (38 characters, in braces) is one.
  char text[kLongestText + 1];
  int length = 0;
  if (it.getValueTo(text, kLongestText, length, 0) != 0) return -1;
  // The whole text counts: one with a NUL inside is no identifier.
  if (std::memchr(text, '\0', static_cast<std::size_t>(length)) != nullptr) return -1;
  text[length] = '\0';
  return id.fromString(static_cast<const char*>(text)) == 0 ? 0 : -1;
}

int QRLGUID::Writer::operator()(QRLMessageIterator& it, const QRLGUID& id) const {
  return it.putValue(id.toString(), 0);
}

}  // namespace QRL
