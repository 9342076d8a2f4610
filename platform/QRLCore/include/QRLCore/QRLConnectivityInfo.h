#pragma once
// Where to reach a peer: protocol, address and port.

#include <QRLCore/QRLCoreExport.h>

#include <string>

namespace QRL {

class QRL_CORE_EXPORT QRLConnectivityInfo {
 public:
  std::string protocol;
  std::string address;
  int port;

  // Empty protocol and address, port 0.
  QRLConnectivityInfo();
  QRLConnectivityInfo(const std::string& protocol, const std::string& address, int port);
  QRLConnectivityInfo(const QRLConnectivityInfo&);
  QRLConnectivityInfo(QRLConnectivityInfo&&) noexcept;
  QRLConnectivityInfo& operator=(const QRLConnectivityInfo&);
  QRLConnectivityInfo& operator=(QRLConnectivityInfo&&) noexcept;
  virtual ~QRLConnectivityInfo();

  // All three fields.
  bool operator==(const QRLConnectivityInfo& o) const;
  bool operator!=(const QRLConnectivityInfo& o) const;
  // Lexicographic over protocol, address, port.
  bool operator<(const QRLConnectivityInfo& o) const;
};

}  // namespace QRL
