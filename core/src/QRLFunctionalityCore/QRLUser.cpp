#include <QRLFunctionalityCore/QRLUser.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLFunctionalityCore/internal/QRLFieldHelpers.h>
#include <QRLMessage/QRLMessageContainers.h>

#include <string>

namespace QRL {

namespace {

// Element ids.
constexpr int kGroup = 1028;      // a user's primary group: name and group id
constexpr int kText1031 = 1031;   // a text of a user
constexpr int kText1033 = 1033;   // a text of a user
constexpr int kLimit1539 = 1539;  // first of the four user and group id limits
constexpr int kLimit1540 = 1540;  // second id limit
constexpr int kLimit1541 = 1541;  // third id limit
constexpr int kLimit1542 = 1542;  // fourth id limit

// Items of a name set each hold their text in an optional child 1026.
int readNameSet(const QRLMessageIterator& it, std::set<std::string>& names, int itemId) {
  typedef QRLReaderSetDataT<QRLReaderIDT<int, TextReader> > Adder;
  const QRLReaderListT<int, Adder> reader(
      Adder(QRLReaderIDT<int, TextReader>(TextReader(), kElemName, false)), itemId, false);
  return it.getObject(names, reader, 0);
}

int writeNameSet(QRLMessageIterator& it, const std::set<std::string>& names, int itemId) {
  return it.putObject(
      names, makeListWriter(QRLWriterIDT<int, TextWriter, int>(TextWriter(), kElemName), itemId),
      0);
}

int readBits(const QRLMessageIterator& it, unsigned int& value, int id) {
  int raw = 0;
  if (it.getValue(raw, id) != 0) return -1;
  value = static_cast<unsigned int>(raw);
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// QRLGroup

QRLGroup::QRLGroup() = default;
QRLGroup::QRLGroup(const QRLGroup&) = default;
QRLGroup& QRLGroup::operator=(const QRLGroup&) = default;
QRLGroup::~QRLGroup() = default;

int QRLGroup::Reader::operator()(const QRLMessageIterator& it, QRLGroup& g) const {
  if (QRLNameIDTmpl::Reader()(it, g) != 0) return -1;
  if (readNameSet(it, g.users, kElemUser) != 0) return -1;
  if (readNameSet(it, g.names1737, kElemNames1737) != 0) return -1;
  return 0;
}

int QRLGroup::Writer::operator()(QRLMessageIterator& it, const QRLGroup& g) const {
  QRLNameIDTmpl::Writer()(it, g);
  writeNameSet(it, g.users, kElemUser);
  writeNameSet(it, g.names1737, kElemNames1737);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLUser

QRLUser::QRLUser() = default;
QRLUser::QRLUser(const QRLUser&) = default;
QRLUser& QRLUser::operator=(const QRLUser&) = default;
QRLUser::~QRLUser() = default;

int QRLUser::Reader::operator()(const QRLMessageIterator& it, QRLUser& u) const {
  if (QRLNameIDTmpl::Reader()(it, u) != 0) return -1;
  // An unreadable primary group is no reason to refuse the user.
  it.getObject(u.group, kGroup);
  if (it.getObject(u.groups, makeListReader(u.groups, kElemGroup, false), 0) != 0) return -1;
  it.getValue(u.text1031, kText1031);
  it.getValue(u.text1033, kText1033);
  it.getValue(u.text1034, kElemText1034);
  it.getValueBase64(u.password, kElemSecret);
  return 0;
}

int QRLUser::Writer::operator()(QRLMessageIterator& it, const QRLUser& u) const {
  QRLNameIDTmpl::Writer()(it, u);
  it.putObject(u.group, kGroup);
  it.putObject(u.groups, makeListWriter(u.groups, kElemGroup), 0);
  if (!u.text1031.empty()) it.putValue(u.text1031, kText1031);
  if (!u.password.empty()) it.putValueBase64(u.password, kElemSecret);
  if (!u.text1033.empty()) it.putValue(u.text1033, kText1033);
  if (!u.text1034.empty()) it.putValue(u.text1034, kElemText1034);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLUGIDLimits

QRLUGIDLimits::QRLUGIDLimits() : limit1539(0), limit1540(0), limit1541(0), limit1542(0) {}

int QRLUGIDLimits::Reader::operator()(const QRLMessageIterator& it, QRLUGIDLimits& l) const {
  if (readBits(it, l.limit1539, kLimit1539) != 0) return -1;
  if (readBits(it, l.limit1540, kLimit1540) != 0) return -1;
  if (readBits(it, l.limit1541, kLimit1541) != 0) return -1;
  if (readBits(it, l.limit1542, kLimit1542) != 0) return -1;
  return 0;
}

int QRLUGIDLimits::Writer::operator()(QRLMessageIterator& it, const QRLUGIDLimits& l) const {
  it.putValue(static_cast<int>(l.limit1539), kLimit1539);
  it.putValue(static_cast<int>(l.limit1540), kLimit1540);
  it.putValue(static_cast<int>(l.limit1541), kLimit1541);
  it.putValue(static_cast<int>(l.limit1542), kLimit1542);
  return 0;
}

}  // namespace QRL
