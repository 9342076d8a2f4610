#pragma once
// The directory service: the directory realms the agent knows and the
// entries of the directories behind them. Implemented by the agent's
// directory module.

#include <QRLFunctionalityCore/QRLDirControl.h>
#include <QRLFunctionalityCore/QRLDirRealm.h>
#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>

#include <string>
#include <vector>

namespace QRL {

// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Entries are named by the realm of
// their directory and their distinguished name.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLDirMBase : public QRLFunctional {
 public:
  QRLDirMBase() = default;
  QRLDirMBase(const QRLDirMBase&) = default;
  QRLDirMBase& operator=(const QRLDirMBase&) = default;
  virtual ~QRLDirMBase();

  virtual int getRealms(std::vector<QRLDirRealm>& realms) = 0;
  virtual int getRealm(const QRLGUID& id, QRLDirRealm& realm) = 0;
  // id receives the id the new realm was given.
  virtual int addRealm(const QRLDirRealm& realm, QRLGUID& id) = 0;
  // Changes the realm with realm's id as QRLDirRealm::set allows.
  virtual int updateRealm(const QRLDirRealm& realm) = 0;
  virtual int removeRealm(const QRLGUID& id) = 0;

  // The entries at or below base that match filter, with the attributes
  // named (every attribute when none is named). The request controls
  // (paging, sorting) go with the search; the server's response controls
  // come back in responseControls.
  virtual int search(const QRLGUID& realm, const std::string& base, const std::string& filter,
                     const std::vector<std::string>& attributes, const QRLDirControlList& controls,
                     std::vector<QRLDirEntry>& entries, QRLDirControlList& responseControls) = 0;
  virtual int getEntry(const QRLGUID& realm, const std::string& dn,
                       const std::vector<std::string>& attributes, QRLDirEntry& entry) = 0;
  virtual int addEntry(const QRLGUID& realm, const QRLDirEntry& entry) = 0;
  // Applies the modifications in order, each with its own operation code.
  virtual int modifyEntry(const QRLGUID& realm, const std::string& dn,
                          const std::vector<QRLDirMod>& modifications) = 0;
  virtual int removeEntry(const QRLGUID& realm, const std::string& dn) = 0;
};

}  // namespace QRL
