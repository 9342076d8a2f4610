#pragma once
// The role-based access model on messages: tasks, roles, role assignments,
// access checks and access-control entries.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLSID.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <set>
#include <string>
#include <vector>

namespace QRL {

struct QRLFC_EXPORT QRLTask {
  std::string name;
  // Travels as Base64.
  std::string description;
  // Names of the tasks this one includes (items 1999).
  std::set<std::string> tasks;

  QRLTask();
  QRLTask(const QRLTask&);
  QRLTask& operator=(const QRLTask&);
  ~QRLTask();

  // Fails only without a readable name (1026), with the iterator's code;
  // the task names read are added to what the set holds.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLTask& t) const;
  };
  // An empty name or description is left out.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLTask& t) const;
  };
};

// A task extended by the names of the roles it includes (items 1859), all on
// one node.
struct QRLFC_EXPORT QRLRole : public QRLTask {
  std::set<std::string> roles;

  QRLRole();
  QRLRole(const QRLRole&);
  QRLRole& operator=(const QRLRole&);
  ~QRLRole();

  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLRole& r) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLRole& r) const;
  };
};

// A role given to a security identifier.
struct QRLFC_EXPORT QRLRoleAssignment {
  std::string role;
  QRLSID sid;
  QRLGUID guid1935;

  QRLRoleAssignment();
  QRLRoleAssignment(const QRLRoleAssignment&);
  QRLRoleAssignment& operator=(const QRLRoleAssignment&);
  ~QRLRoleAssignment();

  // Every part is required, reading and writing.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLRoleAssignment& a) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLRoleAssignment& a) const;
  };
};

// An access check: a GUID with numbers (items 2082) and task names (items
// 1999). Only the GUID is required; an unreadable item ends its list
// quietly, keeping the items read before it.
struct QRLFC_EXPORT QRLCheck {
  QRLGUID guid1935;
  std::vector<int> numbers2082;
  std::set<std::string> tasks;

  QRLCheck();
  QRLCheck(const QRLCheck&);
  QRLCheck& operator=(const QRLCheck&);
  ~QRLCheck();

  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLCheck& c) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLCheck& c) const;
  };
};

// An access-control entry, mapped as a check is.
struct QRLFC_EXPORT QRLAce {
  QRLGUID guid1935;
  std::vector<int> numbers2082;
  std::set<std::string> tasks;

  QRLAce();
  QRLAce(const QRLAce&);
  QRLAce& operator=(const QRLAce&);
  ~QRLAce();

  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLAce& a) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLAce& a) const;
  };
};

}  // namespace QRL
