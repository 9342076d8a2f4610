#pragma once
// Operating-system accounts: users, groups and the limits of their ids.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <set>
#include <string>
#include <vector>

namespace QRL {

// A name with a numeric id, either of which may be missing (an empty name,
// an id of nullValue) but not both. The name is child 1026, the id child
// idElement.
template <class T, T nullValue, int idElement>
struct QRLNameIDTmpl {
  std::string name;
  T id;

  QRLNameIDTmpl() : name(), id(nullValue) {}
  explicit QRLNameIDTmpl(const std::string& n, T i = nullValue) : name(n), id(i) {}

  bool hasID() const { return id != nullValue; }
  bool hasName() const { return !name.empty(); }
  bool isValid() const { return hasID() || hasName(); }

  bool operator==(const QRLNameIDTmpl& o) const { return name == o.name && id == o.id; }
  bool operator!=(const QRLNameIDTmpl& o) const { return !(*this == o); }

  // An absent id element leaves no id, whatever was held before; an absent
  // name keeps the name. Fails (-1) when neither is there afterwards.
  struct Reader {
    int operator()(const QRLMessageIterator& it, QRLNameIDTmpl& v) const {
      it.getValue(v.name, 1026);
      v.id = nullValue;
      int raw = 0;
      // Ids travel as int; their bits are kept.
      if (it.getValue(raw, idElement) == 0) v.id = static_cast<T>(raw);
      return v.isValid() ? 0 : -1;
    }
  };
  // Writes only the parts that are there; an invalid value writes nothing.
  struct Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLNameIDTmpl& v) const {
      if (v.hasID()) it.putValue(static_cast<int>(v.id), idElement);
      if (v.hasName()) it.putValue(v.name, 1026);
      return 0;
    }
  };
};

struct QRLFC_EXPORT QRLGroup : public QRLNameIDTmpl<unsigned int, 4294967295u, 1027> {
  // Member user names (items 1025) and further names (items 1737), each
  // item holding its text in a child 1026.
  std::set<std::string> users;
  std::set<std::string> names1737;

  QRLGroup();
  QRLGroup(const QRLGroup&);
  QRLGroup& operator=(const QRLGroup&);
  ~QRLGroup();

  // Fails without a name and an id; an item without 1026 adds "".
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLGroup& g) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 154; }
    int operator()(QRLMessageIterator& it, const QRLGroup& g) const;
  };
};

struct QRLFC_EXPORT QRLUser : public QRLNameIDTmpl<unsigned int, 4294967295u, 1030> {
  typedef QRLNameIDTmpl<unsigned int, 4294967295u, 1027> GroupNameID;

  std::string text1031;
  // Travels as Base64, so any bytes survive.
  std::string password;
  std::string text1033;
  std::string text1034;
  // The primary group (child 1028); may be empty.
  GroupNameID group;
  // The groups the user belongs to (items 1029).
  std::vector<GroupNameID> groups;

  QRLUser();
  QRLUser(const QRLUser&);
  QRLUser& operator=(const QRLUser&);
  ~QRLUser();

  // Fails without a name and an id, or on a groups item with neither; an
  // unreadable primary group is ignored.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLUser& u) const;
  };
  // Empty texts are left out; the primary group is always written.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 153; }
    int operator()(QRLMessageIterator& it, const QRLUser& u) const;
  };
};

// The ranges of user and group ids; the values travel as int with their
// bits kept.
struct QRLFC_EXPORT QRLUGIDLimits {
  unsigned int limit1539;
  unsigned int limit1540;
  unsigned int limit1541;
  unsigned int limit1542;

  QRLUGIDLimits();

  // All four are required.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLUGIDLimits& l) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLUGIDLimits& l) const;
  };
};

}  // namespace QRL
