#pragma once
// What the management node is told about a host it is to look up: the
// host's address, name and operating system.
// The management node's service QRLManagementNodeBase comes last.

#include <QRLFunctionalityCore/QRLEnvConfig.h>
#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <string>

namespace QRL {

// The lookup data of one host, all three required: its IPv4 address (a
// host-order number as strToIp gives it, 0 until filled), its host name and
// its operating system. The record's own node is not stamped; the OS child
// carries the OS record's stamp.
struct QRLFC_EXPORT QRLHNLookupInfoType {
  unsigned int address = 0;
  std::string hostname;
  QRLOS os;

  // Reads 1072, 1261 and 1277 in this order and stops at the first that is
  // missing or unreadable (-1): the fields read before it keep their new
  // values. A failure logs one fixed line that names no element and no
  // value.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLHNLookupInfoType& info) const;
  };
  // Writes 1261, 1072 and 1277 onto the node as it stands: an older 1072
  // or 1277 child is replaced, an older 1261 is not.
  // Returns 0 whatever the puts give: writes into a message in memory fail
  // only on a broken cursor.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLHNLookupInfoType& info) const;
  };
};

// The management node's service: the hosts it manages, found by their lookup
// data. Implemented by the management node.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Hosts are named by their environment
// id.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLManagementNodeBase : public QRLFunctional {
 public:
  QRLManagementNodeBase() = default;
  QRLManagementNodeBase(const QRLManagementNodeBase&) = default;
  QRLManagementNodeBase& operator=(const QRLManagementNodeBase&) = default;
  virtual ~QRLManagementNodeBase();

  // The id of the managed host that info describes.
  virtual int lookupHost(const QRLHNLookupInfoType& info, QRLEID& eid) = 0;
  // On 0 eid holds the id the host is managed under.
  virtual int registerHost(const QRLHNLookupInfoType& info, QRLEID& eid) = 0;
  virtual int unregisterHost(const QRLEID& eid) = 0;
};

}  // namespace QRL
