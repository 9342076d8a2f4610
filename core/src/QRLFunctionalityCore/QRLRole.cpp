#include <QRLFunctionalityCore/QRLRole.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLFunctionalityCore/internal/QRLFieldHelpers.h>
#include <QRLMessage/QRLMessageContainers.h>

#include <string>

namespace QRL {

namespace {

// Element ids.
constexpr int kTaskItem = 1999;    // a task name: item of a task set
constexpr int kRole = 1859;        // a role name: item of a role set, or an assignment's role
constexpr int kSid = 2071;         // the SID of a role assignment
constexpr int kGuid = 1935;        // the GUID of a role check or entry
constexpr int kNumberItem = 2082;  // an int: item of a number list

// Items directly under the record's node, each holding its value as its own
// text.
int readNames(const QRLMessageIterator& it, std::set<std::string>& names, int itemId) {
  return it.getObject(names, QRLReaderListT<int, QRLReaderSetDataT<TextReader> >(itemId, false), 0);
}

int writeNames(QRLMessageIterator& it, const std::set<std::string>& names, int itemId) {
  return it.putObject(names, makeListWriter(TextWriter(), itemId), 0);
}

// Checks and entries share their shape.
template <class Record>
int readCheckShape(const QRLMessageIterator& it, Record& r) {
  if (it.getObject(r.guid1935, kGuid) != 0) return -1;
  it.getObject(r.numbers2082,
               QRLReaderListT<int, QRLReaderListDataT<IntReader> >(kNumberItem, false), 0);
  readNames(it, r.tasks, kTaskItem);
  return 0;
}

template <class Record>
int writeCheckShape(QRLMessageIterator& it, const Record& r) {
  if (it.putObject(r.guid1935, kGuid) != 0) return -1;
  it.putObject(r.numbers2082, makeListWriter(IntWriter(), kNumberItem), 0);
  writeNames(it, r.tasks, kTaskItem);
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// QRLTask

QRLTask::QRLTask() = default;
QRLTask::QRLTask(const QRLTask&) = default;
QRLTask& QRLTask::operator=(const QRLTask&) = default;
QRLTask::~QRLTask() = default;

int QRLTask::Reader::operator()(const QRLMessageIterator& it, QRLTask& t) const {
  readNames(it, t.tasks, kTaskItem);
  it.getValueBase64(t.description, kElemDescription);
  return it.getValue(t.name, kElemName);
}

int QRLTask::Writer::operator()(QRLMessageIterator& it, const QRLTask& t) const {
  writeNames(it, t.tasks, kTaskItem);
  if (!t.description.empty()) it.putValueBase64(t.description, kElemDescription);
  if (t.name.empty()) return 0;
  return it.putValue(t.name, kElemName);
}

// ---------------------------------------------------------------------------
// QRLRole

QRLRole::QRLRole() = default;
QRLRole::QRLRole(const QRLRole&) = default;
QRLRole& QRLRole::operator=(const QRLRole&) = default;
QRLRole::~QRLRole() = default;

int QRLRole::Reader::operator()(const QRLMessageIterator& it, QRLRole& r) const {
  readNames(it, r.roles, kRole);
  return QRLTask::Reader()(it, r);
}

int QRLRole::Writer::operator()(QRLMessageIterator& it, const QRLRole& r) const {
  writeNames(it, r.roles, kRole);
  return QRLTask::Writer()(it, r);
}

// ---------------------------------------------------------------------------
// QRLRoleAssignment

QRLRoleAssignment::QRLRoleAssignment() = default;
QRLRoleAssignment::QRLRoleAssignment(const QRLRoleAssignment&) = default;
QRLRoleAssignment& QRLRoleAssignment::operator=(const QRLRoleAssignment&) = default;
QRLRoleAssignment::~QRLRoleAssignment() = default;

int QRLRoleAssignment::Reader::operator()(const QRLMessageIterator& it,
                                          QRLRoleAssignment& a) const {
  if (it.getValue(a.role, kRole) != 0) return -1;
  if (it.getObject(a.sid, kSid) != 0) return -1;
  if (it.getObject(a.guid1935, kGuid) != 0) return -1;
  return 0;
}

int QRLRoleAssignment::Writer::operator()(QRLMessageIterator& it,
                                          const QRLRoleAssignment& a) const {
  if (it.putValue(a.role, kRole) != 0) return -1;
  if (it.putObject(a.sid, kSid) != 0) return -1;
  if (it.putObject(a.guid1935, kGuid) != 0) return -1;
  return 0;
}

// ---------------------------------------------------------------------------
// QRLCheck, QRLAce

QRLCheck::QRLCheck() = default;
QRLCheck::QRLCheck(const QRLCheck&) = default;
QRLCheck& QRLCheck::operator=(const QRLCheck&) = default;
QRLCheck::~QRLCheck() = default;

int QRLCheck::Reader::operator()(const QRLMessageIterator& it, QRLCheck& c) const {
  return readCheckShape(it, c);
}

int QRLCheck::Writer::operator()(QRLMessageIterator& it, const QRLCheck& c) const {
  return writeCheckShape(it, c);
}

QRLAce::QRLAce() = default;
QRLAce::QRLAce(const QRLAce&) = default;
QRLAce& QRLAce::operator=(const QRLAce&) = default;
QRLAce::~QRLAce() = default;

int QRLAce::Reader::operator()(const QRLMessageIterator& it, QRLAce& a) const {
  return readCheckShape(it, a);
}

int QRLAce::Writer::operator()(QRLMessageIterator& it, const QRLAce& a) const {
  return writeCheckShape(it, a);
}

}  // namespace QRL
