#pragma once
// The authentication service: the realms that authenticate principals, the
// principals themselves, and the connection records with which the agent
// reaches the agents of other environments. Implemented by the agent's
// authentication module.

#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLRealm.h>
#include <QRLFunctionalityCore/QRLSID.h>
#include <QRLFunctionalityCore/QRLToken.h>

#include <boost/shared_ptr.hpp>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace QRL {

// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Realms are handed out as their
// most-derived records (a directory realm as a QRLDirRealm).
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLAuthMBase : public QRLFunctional {
 public:
  QRLAuthMBase() = default;
  QRLAuthMBase(const QRLAuthMBase&) = default;
  QRLAuthMBase& operator=(const QRLAuthMBase&) = default;
  virtual ~QRLAuthMBase();

  virtual int getRealms(std::vector<boost::shared_ptr<QRLRealm> >& realms) = 0;
  virtual int getRealm(const QRLGUID& id, boost::shared_ptr<QRLRealm>& realm) = 0;
  virtual int findRealm(const std::string& name, boost::shared_ptr<QRLRealm>& realm) = 0;
  // id receives the id the new realm was given.
  virtual int addRealm(const QRLRealm& realm, QRLGUID& id) = 0;
  // Changes the realm with realm's id through its set.
  virtual int updateRealm(const QRLRealm& realm) = 0;
  virtual int removeRealm(const QRLGUID& id) = 0;

  // Checks the secret of name in its realm; token receives what the
  // principal is granted.
  virtual int authenticate(const QRLAuthName& name, const std::string& secret, QRLToken& token) = 0;
  // The token of a principal, without its secret, for acting on its behalf.
  virtual int getToken(const QRLAuthName& name, QRLToken& token) = 0;
  virtual int changeSecret(const QRLAuthName& name, const std::string& oldSecret,
                           const std::string& newSecret) = 0;

  virtual int getPrincipal(const QRLAuthName& name, QRLSecurityPrincipal& principal) = 0;
  virtual int getPrincipalBySID(const QRLSID& sid, QRLSecurityPrincipal& principal) = 0;
  // The principals of realm whose names match pattern.
  virtual int findPrincipals(const QRLGUID& realm, const std::string& pattern,
                             std::vector<QRLSecurityPrincipal>& principals) = 0;
  // The groups name belongs to, directly or through other groups.
  virtual int getGroups(const QRLAuthName& name, std::set<QRLAuthName>& groups) = 0;
  virtual int nameToSID(const QRLAuthName& name, QRLSID& sid) = 0;
  virtual int sidToName(const QRLSID& sid, QRLAuthName& name) = 0;

  // How the agent reaches the agent of eid, with the credentials to present.
  virtual int getConnectionInfo(const QRLEID& eid, QRLConnectionInfo& info) = 0;
  virtual int setConnectionInfo(const QRLEID& eid, const QRLConnectionInfo& info) = 0;
  virtual int removeConnectionInfo(const QRLEID& eid) = 0;
  // Every connection record kept, by environment.
  virtual int getConnections(std::map<QRLEID, QRLConnectionInfo>& connections) = 0;
  // Connects and presents the credentials of info; 0 when they are accepted.
  virtual int checkConnection(const QRLConnectionInfo& info) = 0;
};

}  // namespace QRL
