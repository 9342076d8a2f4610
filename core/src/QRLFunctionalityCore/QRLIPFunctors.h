#pragma once
// IPv4 and IPv6 addresses as the text value of the node the iterator stands
// on. Callers place the iterator on the right child first (or bind the
// functors to an element id with the mapping templates). No text is
// validated here: malformed text becomes whatever the address parsers make
// of it.

#include <QRLCommon/QRLIP.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLMessage/QRLMessageIterator.h>

namespace QRL {

// IPv4 addresses are host-order numbers as strToIp and ipToStr use them.
struct QRLFC_EXPORT QRLIPWriter : QRLWriterBase {
  int operator()(QRLMessageIterator& it, unsigned int address) const;
  int operator()(QRLMessageIterator& it, const QRLIPv6& address) const;
};

// An IPv6 address that carries an IPv4 address is written as dotted IPv4
// text, any other in IPv6 text; IPv4 addresses as the plain writer does.
struct QRLFC_EXPORT QRLIPPrettyWriter : QRLWriterBase {
  int operator()(QRLMessageIterator& it, unsigned int address) const;
  int operator()(QRLMessageIterator& it, const QRLIPv6& address) const;
};

// -1, with the address unchanged, when the node has no value or an empty
// one.
struct QRLFC_EXPORT QRLIPReader {
  int operator()(const QRLMessageIterator& it, unsigned int& address) const;
  int operator()(const QRLMessageIterator& it, QRLIPv6& address) const;
};

}  // namespace QRL
