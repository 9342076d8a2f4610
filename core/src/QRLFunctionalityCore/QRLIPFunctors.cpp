#include <QRLFunctionalityCore/QRLIPFunctors.h>

#include <memory>
#include <string>

namespace QRL {

int QRLIPWriter::operator()(QRLMessageIterator& it, unsigned int address) const {
  return it.putValue(ipToStr(address), 0);
}

int QRLIPWriter::operator()(QRLMessageIterator& it, const QRLIPv6& address) const {
  return it.putValue(address.toString(), 0);
}

int QRLIPPrettyWriter::operator()(QRLMessageIterator& it, unsigned int address) const {
  return QRLIPWriter()(it, address);
}

int QRLIPPrettyWriter::operator()(QRLMessageIterator& it, const QRLIPv6& address) const {
  const std::unique_ptr<IPv6Format::IPv4Compatible> v4 = IPv6Format::IPv4Compatible::test(address);
  if (v4) return QRLIPWriter()(it, v4->v4.numeric());
  return QRLIPWriter()(it, address);
}

namespace {

// The node's text; -1 for none. The message library gives a node without a
// value as empty text, which is no address either.
int readAddressText(const QRLMessageIterator& it, std::string& text) {
  if (it.getValue(text, 0) != 0 || text.empty()) return -1;
  return 0;
}

}  // namespace

int QRLIPReader::operator()(const QRLMessageIterator& it, unsigned int& address) const {
  std::string text;
  if (readAddressText(it, text) != 0) return -1;
  address = strToIp(text);
  return 0;
}

int QRLIPReader::operator()(const QRLMessageIterator& it, QRLIPv6& address) const {
  std::string text;
  if (readAddressText(it, text) != 0) return -1;
  address = QRLIPv6(text);
  return 0;
}

}  // namespace QRL
