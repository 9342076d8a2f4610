#pragma once
// The user service: the users and groups of an environment and the ranges
// of their ids. Implemented by the agent's user module.

#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLUser.h>

#include <string>
#include <vector>

namespace QRL {

// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. A user or group is named by its
// name or its id, as its records are.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLUserMBase : public QRLFunctional {
 public:
  typedef QRLNameIDTmpl<unsigned int, 4294967295u, 1030> UserNameID;
  typedef QRLUser::GroupNameID GroupNameID;

  QRLUserMBase() = default;
  QRLUserMBase(const QRLUserMBase&) = default;
  QRLUserMBase& operator=(const QRLUserMBase&) = default;
  virtual ~QRLUserMBase();

  virtual int getUsers(std::vector<QRLUser>& users) = 0;
  virtual int getUser(const UserNameID& key, QRLUser& user) = 0;
  // A user without an id is given one; on 0 user holds it.
  virtual int addUser(QRLUser& user) = 0;
  virtual int updateUser(const QRLUser& user) = 0;
  virtual int removeUser(const UserNameID& key) = 0;
  virtual int setPassword(const UserNameID& key, const std::string& password) = 0;
  // The groups the user belongs to, its primary group first.
  virtual int getUserGroups(const UserNameID& key, std::vector<GroupNameID>& groups) = 0;

  virtual int getGroups(std::vector<QRLGroup>& groups) = 0;
  virtual int getGroup(const GroupNameID& key, QRLGroup& group) = 0;
  // A group without an id is given one; on 0 group holds it.
  virtual int addGroup(QRLGroup& group) = 0;
  virtual int updateGroup(const QRLGroup& group) = 0;
  virtual int removeGroup(const GroupNameID& key) = 0;

  virtual int getIDLimits(QRLUGIDLimits& limits) = 0;
};

}  // namespace QRL
