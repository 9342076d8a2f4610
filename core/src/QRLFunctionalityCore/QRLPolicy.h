#pragma once
// Policies: their rule maps (key and value strings), the objects a policy
// is assigned to, and the assignment records of one object.
// The policy services QRLPolicyBase, QRLPolicyMBase and QRLPolicySlBase
// come last.

#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLProperty.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <map>
#include <string>
#include <vector>

namespace QRL {

// Rule maps are ordered by their keys byte by byte; in a message each entry
// is a child 2273 holding the key at 1010 (plain) and the value at 1018
// (Base64), in ascending key order.

// Writes the entries under the namespace 292, restoring the namespace after
// the last one also when it stops early. Returns 0, or 1 when an entry
// could not be written (the entries before it stay, none after it is
// written).
struct QRLFC_EXPORT QRLPolicyRuleMapWriter : QRLWriterBase {
  int operator()(QRLMessageIterator& it, const std::map<std::string, std::string>& rules) const;
};

// Inserts the entries into the map held: the first entry read for a key
// wins and a key already held keeps its value; an entry without 1018 has
// the empty value. -1 when an entry has no key or an unreadable value;
// the entries inserted before it stay. No entry at all is no failure.
struct QRLFC_EXPORT QRLPolicyRuleMapReader {
  int operator()(const QRLMessageIterator& it, std::map<std::string, std::string>& rules) const;
};

// A policy: its identifier, name, description, the objects it is assigned
// to (each with an int, at 2275) and its rules (at 2276).
class QRLFC_EXPORT QRLPolicy {
 public:
  QRLOptionalProperty<QRLGUID> id;
  QRLOptionalProperty<std::string> name;
  QRLOptionalProperty<std::string> description;
  QRLOptionalProperty<std::map<QRLGUID, int> > assignments;
  QRLOptionalProperty<std::map<std::string, std::string> > rules;

  // A field whose element is absent is left untouched; a present one is
  // read and then marked set. Stops at the first field that cannot be
  // read with its read's non-zero result (-1 for the two maps), that
  // field's flag as it was; map entries inserted before the failure stay.
  // An assignment entry needs its object id (2285); without its int (2286)
  // it maps to 0.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLPolicy& policy) const;
  };
  // Writes the set fields; -1 at the first one that cannot be written,
  // those before it staying. A set, empty map is an empty element.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLPolicy& policy) const;
  };
};

// The int a policy keeps for one object (2286), with the identifier at
// 1010. value2286 starts at 0.
struct QRLFC_EXPORT QRLObjectToPolicyAssignment {
  QRLGUID id;
  int value2286 = 0;

  // -1 without a readable 1010; a missing or unreadable 2286 leaves
  // value2286 as it was.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLObjectToPolicyAssignment& a) const;
  };
  // Writes both fields; -1 when one cannot be written.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLObjectToPolicyAssignment& a) const;
  };
};

// The rules that apply to one object (its id at 2285).
struct QRLFC_EXPORT QRLEffectivePolicyAssignment {
  QRLGUID objectId;
  QRLOptionalProperty<std::map<std::string, std::string> > rules;

  // -1 without a readable 2285. An absent 2276 leaves rules untouched; a
  // present one marks rules set before its entries are read, so after a
  // failed entry (-1) rules is set and holds the entries before it.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLEffectivePolicyAssignment& a) const;
  };
  // Writes the object id, then the rules when set; -1 when either cannot be
  // written.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLEffectivePolicyAssignment& a) const;
  };
};

// The base of the policy services: the rules that apply to an object. Both
// policy services derive it, so a caller that only reads effective rules can
// take either.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLPolicyBase : public QRLFunctional {
 public:
  QRLPolicyBase() = default;
  QRLPolicyBase(const QRLPolicyBase&) = default;
  QRLPolicyBase& operator=(const QRLPolicyBase&) = default;
  virtual ~QRLPolicyBase();

  virtual int getEffectivePolicy(const QRLGUID& objectId,
                                 QRLEffectivePolicyAssignment& effective) = 0;
};

// The policy service: the policies, their rules and the objects they are
// assigned to. Implemented by the agent's policy module.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Policies are named by their id.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLPolicyMBase : public QRLPolicyBase {
 public:
  QRLPolicyMBase() = default;
  QRLPolicyMBase(const QRLPolicyMBase&) = default;
  QRLPolicyMBase& operator=(const QRLPolicyMBase&) = default;
  virtual ~QRLPolicyMBase();

  // getEffectivePolicy, inherited, is the first operation; these follow.
  virtual int getPolicies(std::vector<QRLPolicy>& policies) = 0;
  virtual int getPolicy(const QRLGUID& id, QRLPolicy& policy) = 0;
  // On 0 policy holds its new id.
  virtual int addPolicy(QRLPolicy& policy) = 0;
  virtual int updatePolicy(const QRLPolicy& policy) = 0;
  virtual int removePolicy(const QRLGUID& id) = 0;
  // Replaces the objects the policy is assigned to.
  virtual int assignPolicy(const QRLGUID& id,
                           const std::vector<QRLObjectToPolicyAssignment>& objects) = 0;
};

// The policy reader of a module that only applies policies: effective rules,
// one object or many at a time.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLPolicySlBase : public QRLPolicyBase {
 public:
  QRLPolicySlBase() = default;
  QRLPolicySlBase(const QRLPolicySlBase&) = default;
  QRLPolicySlBase& operator=(const QRLPolicySlBase&) = default;
  virtual ~QRLPolicySlBase();

  // getEffectivePolicy, inherited, is the first operation; this follows.
  virtual int getEffectivePolicies(const std::vector<QRLGUID>& objectIds,
                                   std::vector<QRLEffectivePolicyAssignment>& effective) = 0;
};

}  // namespace QRL
