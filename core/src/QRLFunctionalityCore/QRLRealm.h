#pragma once
// How a principal is named and how a peer is reached: authentication names,
// realms (polymorphic, with a registry of their own), connection records and
// security principals.

#include <QRLCore/QRLConnectivityInfo.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLProperty.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <boost/shared_ptr.hpp>
#include <set>
#include <string>

namespace QRL {

// The name a principal logs in with, an optional domain and the realm that
// authenticates it. Name and domain travel as Base64, so any bytes survive.
struct QRLFC_EXPORT QRLAuthName {
  QRLOptionalProperty<std::string> name;
  QRLOptionalProperty<std::string> domain;
  // The null id names the system realm.
  QRLGUID realm;

  QRLAuthName();
  // The name is set even when empty; the domain only when not empty.
  QRLAuthName(const std::string& name, const std::string& domain);
  QRLAuthName(const QRLAuthName&) = default;
  QRLAuthName& operator=(const QRLAuthName&) = default;
  ~QRLAuthName() = default;

  // Name and domain as optional values; the realm is not compared.
  bool operator==(const QRLAuthName& o) const;
  bool operator!=(const QRLAuthName& o) const { return !(*this == o); }
  // By domain text, then the domain's flag (unset first), then name text,
  // then the name's flag: a strict weak order, so sets of names keep every
  // entry once. The realm plays no part.
  bool operator<(const QRLAuthName& o) const;

  // Fails (-1) without element 1957, after name and domain were stored; an
  // absent name or domain keeps its flag.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLAuthName& n) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 148; }
    int operator()(QRLMessageIterator& it, const QRLAuthName& n) const;
  };
};

// An authentication realm; the base of the realm records, read and written
// polymorphically through its registry.
struct QRLFC_EXPORT QRLRealm {
  // Well-known realm ids.
  static const QRLGUID systemRealmID;
  static const QRLGUID sessionRealmID;
  static const QRLGUID foreignSecurityPrincipalRealmID;
  static const QRLGUID externalSystemRealmID;
  static const QRLGUID sqlRealmID;
  static const QRLGUID internalRealmID;
  static const QRLGUID autoRealmID;

  QRLRealm();
  QRLRealm(const QRLRealm& o);
  QRLRealm& operator=(const QRLRealm& o);
  virtual ~QRLRealm();

  // Takes the other realm's name when kind and id are the same and neither
  // realm is read-only; otherwise reports "Couldn't change read-only
  // parameters", returns -1 and changes nothing.
  virtual int set(const QRLRealm& other);

  QRLGUID id;
  // 0 plain, 1 directory; other kinds are carried as they come.
  int type;
  std::string name;
  bool readOnly;

  // Fails without 1026 or 1007; the id is never a reason to fail. An absent
  // 2116 clears readOnly.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLRealm& r) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 159; }
    int operator()(QRLMessageIterator& it, const QRLRealm& r) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLRealm);

// Where and how to reach a peer: the connectivity part plus the credentials
// to present and their secret. The secret travels as Base64.
struct QRLFC_EXPORT QRLConnectionInfo : public QRLConnectivityInfo {
  QRLConnectionInfo();
  // Protocol "SSL", port 4434, credentials named by user (no domain).
  QRLConnectionInfo(const std::string& address, const std::string& user, const std::string& secret);
  // The same, with the credentials in the given realm.
  QRLConnectionInfo(const std::string& address, const std::string& user, const std::string& secret,
                    const QRLGUID& realm);
  QRLConnectionInfo(const QRLConnectionInfo& o);
  QRLConnectionInfo& operator=(const QRLConnectionInfo& o);
  ~QRLConnectionInfo() override;

  bool operator==(const QRLConnectionInfo& o) const;
  // Lexicographic over the connectivity part, the credentials, the secret.
  bool operator<(const QRLConnectionInfo& o) const;

  QRLAuthName credentials;
  std::string secret;

  // Only a missing or unreadable address (1687) fails; other absent
  // elements leave their fields as they were.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLConnectionInfo& c) const;
  };
  // Refuses a record without an address before writing anything; leaves
  // out an empty protocol, port 0 and an empty secret.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 149; }
    int operator()(QRLMessageIterator& it, const QRLConnectionInfo& c) const;
  };
};

// The connection to the agent of one environment.
struct QRLFC_EXPORT QRLAgentConnectionInfo : public QRLConnectionInfo {
  // "agent"
  static const std::string protocolAgent;

  // Protocol "agent", the id's text as address, port 0.
  explicit QRLAgentConnectionInfo(const QRLEID& eid);
  QRLAgentConnectionInfo(const QRLAgentConnectionInfo& o);
  QRLAgentConnectionInfo& operator=(const QRLAgentConnectionInfo& o);
  ~QRLAgentConnectionInfo() override;

  // The agent of the master and of the local environment: protocol "agent"
  // with address "master" or "local". Made once, on the first call from
  // any thread, and never changed afterwards.
  static const QRLConnectionInfo& masterConnectionInfo();
  static const QRLConnectionInfo& localConnectionInfo();
};

typedef std::set<boost::shared_ptr<QRLNamedOpStrListProperty>, QRLLessNamedOpStrListPropertyPtr>
    QRLNamedOpStrListPropertySet;

// An authentication name with the names related to it and a set of
// directory attributes.
struct QRLFC_EXPORT QRLSecurityPrincipal : public QRLAuthName {
  // Items 1029, 1737 and 2121 directly under the principal's node.
  std::set<QRLAuthName> groups;
  std::set<QRLAuthName> names1737;
  std::set<QRLAuthName> names2121;
  // Under a child 1307, each attribute an item 1918 (or 1930, see the
  // functors' flag).
  QRLNamedOpStrListPropertySet attributes;

  // The flag picks the attribute item id: false 1918, true 1930. Reading
  // adds to what the principal already holds.
  struct QRLFC_EXPORT Reader {
    Reader();
    explicit Reader(bool alternateItems);
    int operator()(const QRLMessageIterator& it, QRLSecurityPrincipal& p) const;

    bool alternateItems;
  };
  // Stamps no type of its own: the authentication-name part, written last
  // in place, stamps its own on the principal's node.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    Writer();
    explicit Writer(bool alternateItems);
    int operator()(QRLMessageIterator& it, const QRLSecurityPrincipal& p) const;

    bool alternateItems;
  };
};

}  // namespace QRL
