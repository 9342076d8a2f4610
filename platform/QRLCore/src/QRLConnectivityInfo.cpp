/*
 * Implements construction, copying and comparison of a peer's protocol, address and port, with
 * equality and ordering both covering all three fields.
 */
#include <QRLCore/QRLConnectivityInfo.h>

#include <tuple>
#include <utility>

namespace QRL {

QRLConnectivityInfo::QRLConnectivityInfo() : port(0) {}

QRLConnectivityInfo::QRLConnectivityInfo(const std::string& protocol_, const std::string& address_,
                                         int port_)
    : protocol(protocol_), address(address_), port(port_) {}

// Spelled out because the declared destructor would otherwise suppress the implicit moves.
QRLConnectivityInfo::QRLConnectivityInfo(const QRLConnectivityInfo&) = default;
QRLConnectivityInfo::QRLConnectivityInfo(QRLConnectivityInfo&&) noexcept = default;
QRLConnectivityInfo& QRLConnectivityInfo::operator=(const QRLConnectivityInfo&) = default;
QRLConnectivityInfo& QRLConnectivityInfo::operator=(QRLConnectivityInfo&&) noexcept = default;
QRLConnectivityInfo::~QRLConnectivityInfo() = default;

bool QRLConnectivityInfo::operator==(const QRLConnectivityInfo& o) const {
  return port == o.port && protocol == o.protocol && address == o.address;
}

bool QRLConnectivityInfo::operator!=(const QRLConnectivityInfo& o) const { return !(*this == o); }

bool QRLConnectivityInfo::operator<(const QRLConnectivityInfo& o) const {
  return std::tie(protocol, address, port) < std::tie(o.protocol, o.address, o.port);
}

}  // namespace QRL
