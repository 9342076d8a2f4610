#include <QRLFunctionalityCore/QRLPolicy.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLFunctionalityCore/internal/QRLFieldHelpers.h>
#include <QRLMessage/QRLMessageContainers.h>

#include <map>
#include <string>
#include <utility>

namespace QRL {

namespace {

// Element and namespace ids.
constexpr int kRuleEntry = 2273;        // one rule: key and value
constexpr int kAssignments = 2275;      // a policy's assignment map
constexpr int kRules = 2276;            // a rule map
constexpr int kAssignmentEntry = 2277;  // one assignment: object id and int
constexpr int kObjectId = 2285;         // the object an assignment is for
constexpr int kValue2286 = 2286;        // the int a policy keeps per object

typedef std::map<std::string, std::string> RuleMap;
typedef std::map<QRLGUID, int> AssignmentMap;

// The assignment map: items 2277, each with its key at 2285 (required) and
// its int at 2286 (optional, 0 when absent).
struct AssignmentReader {
  int operator()(const QRLMessageIterator& it, AssignmentMap& map) const {
    return makeMapReader(kAssignmentEntry, false, QRLGUID::Reader(), kObjectId, IntReader(),
                         kValue2286, false)(it, map);
  }
};

struct AssignmentWriter : QRLWriterBase {
  int operator()(QRLMessageIterator& it, const AssignmentMap& map) const {
    return makeMapWriter(kAssignmentEntry, QRLGUID::Writer(), kObjectId, IntWriter(), kValue2286)(
        it, map);
  }
};

int writeRuleEntry(QRLMessageIterator& it, const RuleMap::value_type& entry) {
  if (it.newChild(kRuleEntry) != 0) return -1;
  const int result =
      it.putValue(entry.first, kElemId) != 0 || it.putValueBase64(entry.second, kElemValue) != 0
          ? -1
          : 0;
  it.seekUp();
  return result;
}

// One entry on the current child 2273: the key is required, the value not.
int readRuleEntry(const QRLMessageIterator& it, RuleMap& rules) {
  std::string key;
  if (it.getValue(key, kElemId) != 0) return -1;
  std::string value;
  if (it.seek(kElemValue) == 0) {
    const int result = it.getValueBase64(value, 0);
    it.seekUp();
    if (result != 0) return -1;
  }
  rules.insert(std::make_pair(std::move(key), std::move(value)));
  return 0;
}

// The set flag of a field that was read: marks it set on success.
template <class T>
int markSet(int result, QRLOptionalProperty<T>& field) {
  if (result == 0) field.setIsSet(true);
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Rule maps

int QRLPolicyRuleMapWriter::operator()(QRLMessageIterator& it, const RuleMap& rules) const {
  it.saveNamespace(kNsAgent);
  int result = 0;
  for (RuleMap::const_iterator i = rules.begin(); i != rules.end(); ++i) {
    if (writeRuleEntry(it, *i) != 0) {
      result = 1;
      break;
    }
  }
  it.saveNamespace(0);
  return result;
}

int QRLPolicyRuleMapReader::operator()(const QRLMessageIterator& it, RuleMap& rules) const {
  if (it.firstChild(kRuleEntry) != 0) return 0;
  int result = 0;
  do {
    result = readRuleEntry(it, rules);
  } while (result == 0 && it.nextSibling(kRuleEntry) == 0);
  it.seekUp();
  return result;
}

// ---------------------------------------------------------------------------
// QRLPolicy

int QRLPolicy::Reader::operator()(const QRLMessageIterator& it, QRLPolicy& policy) const {
  int result = 0;
  if (it.seekPresence(kElemId) == 0) {
    result = markSet(it.getObject(policy.id.value(), kElemId), policy.id);
    if (result != 0) return result;
  }
  if (it.seekPresence(kElemName) == 0) {
    result = markSet(it.getValueBase64(policy.name.value(), kElemName), policy.name);
    if (result != 0) return result;
  }
  if (it.seekPresence(kElemDescription) == 0) {
    result = markSet(it.getValueBase64(policy.description.value(), kElemDescription),
                     policy.description);
    if (result != 0) return result;
  }
  if (it.seekPresence(kAssignments) == 0) {
    result = it.getObject(policy.assignments.value(), AssignmentReader(), kAssignments);
    if (markSet(result, policy.assignments) != 0) return -1;
  }
  if (it.seekPresence(kRules) == 0) {
    result = it.getObject(policy.rules.value(), QRLPolicyRuleMapReader(), kRules);
    if (markSet(result, policy.rules) != 0) return -1;
  }
  return 0;
}

int QRLPolicy::Writer::operator()(QRLMessageIterator& it, const QRLPolicy& policy) const {
  if (policy.id.isSet() && it.putObject(policy.id.get(), kElemId) != 0) return -1;
  if (policy.name.isSet() && it.putValueBase64(policy.name.get(), kElemName) != 0) return -1;
  if (policy.description.isSet() &&
      it.putValueBase64(policy.description.get(), kElemDescription) != 0) {
    return -1;
  }
  if (policy.assignments.isSet() &&
      it.putObject(policy.assignments.get(), AssignmentWriter(), kAssignments) != 0) {
    return -1;
  }
  if (policy.rules.isSet() &&
      it.putObject(policy.rules.get(), QRLPolicyRuleMapWriter(), kRules) != 0) {
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// QRLObjectToPolicyAssignment

int QRLObjectToPolicyAssignment::Reader::operator()(const QRLMessageIterator& it,
                                                    QRLObjectToPolicyAssignment& a) const {
  const int result = it.getObject(a.id, kElemId);
  if (result != 0) return result;
  it.getValue(a.value2286, kValue2286);
  return 0;
}

int QRLObjectToPolicyAssignment::Writer::operator()(QRLMessageIterator& it,
                                                    const QRLObjectToPolicyAssignment& a) const {
  if (it.putObject(a.id, kElemId) != 0) return -1;
  return it.putValue(a.value2286, kValue2286) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------------------
// QRLEffectivePolicyAssignment

int QRLEffectivePolicyAssignment::Reader::operator()(const QRLMessageIterator& it,
                                                     QRLEffectivePolicyAssignment& a) const {
  const int result = it.getObject(a.objectId, kObjectId);
  if (result != 0) return result;
  if (it.seekPresence(kRules) != 0) return 0;
  a.rules.setIsSet(true);
  return it.getObject(a.rules.value(), QRLPolicyRuleMapReader(), kRules) == 0 ? 0 : -1;
}

int QRLEffectivePolicyAssignment::Writer::operator()(QRLMessageIterator& it,
                                                     const QRLEffectivePolicyAssignment& a) const {
  if (it.putObject(a.objectId, kObjectId) != 0) return -1;
  if (a.rules.isSet() && it.putObject(a.rules.get(), QRLPolicyRuleMapWriter(), kRules) != 0) {
    return -1;
  }
  return 0;
}

// Out of line: the virtual table and type information live in this library.
QRLPolicyBase::~QRLPolicyBase() = default;

// Out of line: the virtual table and type information live in this library.
QRLPolicyMBase::~QRLPolicyMBase() = default;

// Out of line: the virtual table and type information live in this library.
QRLPolicySlBase::~QRLPolicySlBase() = default;

}  // namespace QRL
