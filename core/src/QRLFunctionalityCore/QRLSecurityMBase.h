#pragma once
// The security service: roles, the roles given to principals, and the
// access entries of the objects the agent guards. Implemented by the
// agent's security module.

#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLRole.h>
#include <QRLFunctionalityCore/QRLSID.h>
#include <QRLFunctionalityCore/QRLToken.h>

#include <string>
#include <vector>

namespace QRL {

// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Roles are named by their name.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLSecurityMBase : public QRLFunctional {
 public:
  QRLSecurityMBase() = default;
  QRLSecurityMBase(const QRLSecurityMBase&) = default;
  QRLSecurityMBase& operator=(const QRLSecurityMBase&) = default;
  virtual ~QRLSecurityMBase();

  virtual int getRoles(std::vector<QRLRole>& roles) = 0;
  virtual int getRole(const std::string& name, QRLRole& role) = 0;
  virtual int addRole(const QRLRole& role) = 0;
  virtual int updateRole(const QRLRole& role) = 0;
  virtual int removeRole(const std::string& name) = 0;

  // The roles given to sid.
  virtual int getRoleAssignments(const QRLSID& sid,
                                 std::vector<QRLRoleAssignment>& assignments) = 0;
  // Gives the roles of added and takes those of removed, as one change.
  virtual int setRoleAssignments(const std::vector<QRLRoleAssignment>& added,
                                 const std::vector<QRLRoleAssignment>& removed) = 0;

  // The access entries of the object with that id.
  virtual int getAces(const QRLGUID& object, std::vector<QRLAce>& aces) = 0;
  // Replaces the access entries of the object with that id.
  virtual int setAces(const QRLGUID& object, const std::vector<QRLAce>& aces) = 0;
  // granted receives whether token passes check.
  virtual int checkAccess(const QRLToken& token, const QRLCheck& check, bool& granted) = 0;
};

}  // namespace QRL
