#pragma once
// Records of the directory service: the directory realm (a realm whose
// accounts live in a directory server), the change of one attribute, and a
// directory entry with its attributes. The library checks the realm and maps
// the records; it does not interpret directory contents.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLProperty.h>
#include <QRLFunctionalityCore/QRLRealm.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <string>
#include <vector>

namespace QRL {

// A realm of type 1 served by a directory server: host and port, a base DN
// and an entry DN that must lie under it, and the login to use.
struct QRLFC_EXPORT QRLDirRealm : public QRLRealm {
  struct QRLFC_EXPORT LoginType {
    QRLOptionalProperty<std::string> name;
    QRLOptionalProperty<std::string> domain;
    QRLOptionalProperty<QRLGUID> realm;

    // Marks each part read as set; an absent part keeps its flag. Never
    // fails.
    struct QRLFC_EXPORT Reader {
      int operator()(const QRLMessageIterator& it, LoginType& l) const;
    };
    // Writes the parts that are set (nothing when none is).
    struct QRLFC_EXPORT Writer : QRLWriterBase {
      int operator()(QRLMessageIterator& it, const LoginType& l) const;
    };
  };

  QRLDirRealm();
  QRLDirRealm(const QRLDirRealm& o);
  QRLDirRealm& operator=(const QRLDirRealm& o);
  ~QRLDirRealm() override;

  // Changes this realm to another directory realm: fails with "Invalid
  // realm type" for any other realm, with "Invalid realm parameters" when
  // the other is not valid, and as QRLRealm::set does when kind, id or a
  // read-only flag forbid it. Every check comes before any change, so a
  // failure leaves this realm as it was. A login without a realm id gets the
  // realm's own.
  int set(const QRLRealm& other) override;

  // Host set, port not 0, and entryDN ending with baseDN, ignoring case.
  bool isValid() const;

  std::string host;
  int port;
  std::string baseDN;
  std::string entryDN;
  LoginType login;

  // Requires realm type 1, a host, a port other than 0, both DNs, and a
  // valid result; what was read before a failure stays.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLDirRealm& r) const;
  };
  // Writes nothing for an invalid realm.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 270; }
    static constexpr int getTypeID() noexcept { return 182; }
    int operator()(QRLMessageIterator& it, const QRLDirRealm& r) const;
  };
};

// The change of one attribute of a directory entry: values, operation code
// and attribute name, mapped with the functors of its base.
class QRLFC_EXPORT QRLDirMod : public QRLNamedOpStrListProperty {
 public:
  QRLDirMod();
  QRLDirMod(const QRLNamedOpStrListProperty& p);
  QRLDirMod(const QRLDirMod& o);
  QRLDirMod& operator=(const QRLDirMod& o);
  virtual ~QRLDirMod();
};

// One attribute of a directory entry: a name and its values, which travel
// as Base64 so any bytes survive.
struct QRLFC_EXPORT QRLDirAttribute : public QRLProperty<std::vector<std::string> > {
  explicit QRLDirAttribute(const std::string& name = std::string());

  std::string name;
};

// Name at 1026 (required), then one item 1018 per value; read values are
// appended to those already held.
struct QRLFC_EXPORT QRLDirAttributeReader {
  int operator()(const QRLMessageIterator& it, QRLDirAttribute& a) const;
};
struct QRLFC_EXPORT QRLDirAttributeWriter : QRLWriterBase {
  int operator()(QRLMessageIterator& it, const QRLDirAttribute& a) const;
};

// A directory entry: its distinguished name and its attributes.
struct QRLFC_EXPORT QRLDirEntry {
  std::string dn;
  // One child 1918 per attribute, directly on the entry's node.
  std::vector<QRLDirAttribute> attributes;

  // Appends the attributes read; an attribute that fails is not kept, the
  // ones before it are.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLDirEntry& e) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLDirEntry& e) const;
  };
};

}  // namespace QRL
