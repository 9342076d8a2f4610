#pragma once
// The configuration of an environment and of its virtual environment, with
// the small records it carries: operating system, QoS limit, IP address.

#include <QRLCore/QRLContainers.h>
#include <QRLFunctionalityCore/QRLEnvCoreBasic.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLProperty.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace QRL {

// An operating system: platform (element 1846), name (1026), version
// (1223) and release (1279), each optional.
struct QRLFC_EXPORT QRLOS {
  // All four unset.
  QRLOS();
  // A null pointer leaves its field unset; any other sets it to a copy.
  QRLOS(const char* platform, const char* name, const char* version, const char* release);
  QRLOS(const QRLOS&);
  QRLOS& operator=(const QRLOS&);
  ~QRLOS();

  QRLOptionalProperty<std::string> platform;
  QRLOptionalProperty<std::string> name;
  QRLOptionalProperty<std::string> version;
  QRLOptionalProperty<std::string> release;

  // -1 without a name; the optional fields read before it keep what was
  // read. A field is set exactly when its element was read.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLOS& os) const;
  };
  // The set optional fields, then the name always (its text even when it
  // is unset); the result of the name's write.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 117; }
    int operator()(QRLMessageIterator& it, const QRLOS& os) const;
  };
};

// Compares the held texts of platform, name, version and release in this
// order, ignoring ASCII case (letters fold to lower case, so "_" sorts
// before every letter) and the set flags: -1, 0 or 1.
QRLFC_EXPORT int compareOS(const QRLOS& a, const QRLOS& b);

// One QoS limit of a virtual environment: the resource id (element 1010),
// an optional barrier (1066) and the limit (1067).
struct QRLFC_EXPORT QRLQoS {
  // The value a caller stores to mean "no limit"; the largest signed 64-bit
  // value, nothing here treats it specially.
  static const std::int64_t unlimited;

  // Empty id, limit 0, barrier unset.
  QRLQoS();
  explicit QRLQoS(const std::string& id);
  QRLQoS(const QRLQoS&);
  QRLQoS& operator=(const QRLQoS&);
  ~QRLQoS();

  std::string id;
  QRLOptionalProperty<std::int64_t> barrier;
  std::int64_t limit;

  // By id (byte-wise), then limit, then barrier when both are set: -1, 0
  // or 1.
  int compare(const QRLQoS& other) const;
  // compare gives 0.
  bool operator==(const QRLQoS& other) const { return compare(other) == 0; }
  // By id alone: a set holds one limit per resource.
  bool operator<(const QRLQoS& other) const { return id < other.id; }

  // "barrier:limit", or "limit" when the barrier is unset.
  std::string toString() const;
  // "A" sets barrier and limit to A, "A:B" the barrier to A and the limit
  // to B; blanks may come before each number, the colon must follow A at
  // once, and anything after the numbers is ignored. -1, and the record
  // unchanged, when there is no number or a number is out of range. The id
  // is never touched.
  int fromString(const std::string& text);

  // -1 without id or limit; the barrier is set exactly when it was read.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLQoS& qos) const;
  };
  // 1010, 1067, then 1066 when the barrier is set; stamps nothing. Always 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLQoS& qos) const;
  };
};

// An IP address (element 1262) with an optional network mask (1784). The
// mask of an IPv4 address given in dotted form is held as its prefix
// length; any other mask is held as given.
struct QRLFC_EXPORT QRLIPAddress {
  // Both empty.
  QRLIPAddress();
  // "address/mask" splits at the first "/"; without one the whole text is
  // the address.
  explicit QRLIPAddress(const std::string& text);
  // The prefix length is kept when it is at most 32 (at most 128 for IPv6
  // text), else the mask stays empty.
  QRLIPAddress(const std::string& address, std::uint32_t prefixLength);
  QRLIPAddress(const std::string& address, const std::string& mask);
  QRLIPAddress(const QRLIPAddress&);
  QRLIPAddress& operator=(const QRLIPAddress&);
  ~QRLIPAddress();

  std::string address;
  std::string netmask;

  // By address (as IPv4 numbers when neither text looks like IPv6, else as
  // IPv6 bytes), then by the mask texts byte-wise: -1, 0 or 1.
  int compare(const QRLIPAddress& other) const;
  bool operator<(const QRLIPAddress& other) const { return compare(other) < 0; }

  // "address", or "address/mask" when there is a mask.
  std::string toStringWithNetwork() const;

  // Fails with the result of the address read when there is no address; a
  // missing mask empties the held one.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLIPAddress& ip) const;
  };
  // The mask first, then the address; the result of the address write. An
  // IPv4 prefix length 0 to 32 goes out as a dotted mask, every other mask
  // as held. Stamps nothing.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLIPAddress& ip) const;
  };

 private:
  void setNetmask(const std::string& mask);
};

class QRLVEnvConfig;

// The configuration of one environment: a node of a message the object owns
// (element 1185, namespace 292), whose children are the configuration
// elements, and a share of the environment's record image, which holds the
// environment type. Reading copies the source node's children into a new
// message of the object's own; writing emits them in a fixed element order.
// Copies share the record image (a type change shows through every copy)
// but never the message.
//
// One thread at a time per object: even the const getters and the writer
// move the object's cursor and put it back.
class QRLFC_EXPORT QRLEnvConfig {
 public:
  // No message, type 0, a new empty record.
  QRLEnvConfig();
  // No message, the given type, a new empty record; then, when it is not
  // null, the node at it is read in (a failed read leaves an empty
  // configuration). Throws std::bad_alloc when no record can be made.
  explicit QRLEnvConfig(const QRLMessageIterator* it, EnvConfigType type = ENV_CONFIG);
  // A private copy of the message, the same record, the same type.
  QRLEnvConfig(const QRLEnvConfig& other);
  QRLEnvConfig& operator=(const QRLEnvConfig& other);
  virtual ~QRLEnvConfig();

  // A second cursor on the configuration node, through which reads and
  // changes act on this configuration; empty without a message. It stays
  // usable only while the configuration keeps that message (until a reset,
  // a read into the object, an assignment to it, or its end).
  boost::shared_ptr<QRLMessageIterator> getMessageIterator() const;
  // From the record image; answers without a message too.
  const limited_length_string<16, char>& getType() const;

  // Getters give -1, their output untouched, when there is no message.
  // Optional values come back unset when their element is absent, and set
  // when it was read; an element that is present but cannot be read gives
  // -1 and leaves the value unset (a list empty and unset). Setters make
  // the message first and write only a set value; an unset one just removes
  // the element. List setters remove every element of their id first,
  // write an empty set list as one empty element, and give 1 when an entry
  // fails.
  int getName(QRLOptionalProperty<std::string>& name) const;
  int setName(const QRLOptionalProperty<std::string>& name);
  // Held as Base64.
  int getDescription(QRLOptionalProperty<std::string>& description) const;
  int setDescription(const QRLOptionalProperty<std::string>& description);
  int getDomain(QRLOptionalProperty<std::string>& domain) const;
  int setDomain(const QRLOptionalProperty<std::string>& domain);
  int getHostname(QRLOptionalProperty<std::string>& hostname) const;
  int setHostname(const QRLOptionalProperty<std::string>& hostname);
  int getArchitecture(QRLOptionalProperty<std::string>& architecture) const;
  int setArchitecture(const QRLOptionalProperty<std::string>& architecture);
  // -1 without an OS element, else the OS reader's result.
  int getOS(QRLOS& os) const;
  int setOS(const QRLOS& os);
  // A lone empty address element is the empty list.
  int getAddresses(QRLOptionalProperty<std::vector<QRLIPAddress> >& addresses) const;
  int setAddresses(const QRLOptionalProperty<std::vector<QRLIPAddress> >& addresses);
  // Changes the record image too, so every configuration sharing it sees
  // the new type; an unset type is stored there and removes the element.
  // A record that is a view into the shared cache file is first replaced by
  // a private copy (-1, nothing changed, when that cannot be made), so the
  // file is never written here.
  int setType(const limited_length_string<16, char>& type);
  // In stored order; a list holding only the empty text reads as empty.
  int getNameservers(QRLOptionalProperty<std::vector<std::string> >& servers) const;
  // Drops later duplicates first: the same text, or two texts of one IP
  // address. The rest keep their texts and order.
  int setNameservers(const QRLOptionalProperty<std::vector<std::string> >& servers);
  int getSearchDomains(QRLOptionalProperty<std::set<std::string> >& domains) const;
  int setSearchDomains(const QRLOptionalProperty<std::set<std::string> >& domains);
  int getBaseSampleId(QRLOptionalProperty<QRLGUID>& id) const;
  int setBaseSampleId(const QRLOptionalProperty<QRLGUID>& id);
  // -1 without the element, else the identifier reader's result.
  int getBaseSnapshotId(QRLGUID& id) const;
  int setBaseSnapshotId(const QRLGUID& id);
  int getChildTypes(QRLOptionalProperty<std::set<std::string> >& types) const;
  int setChildTypes(const QRLOptionalProperty<std::set<std::string> >& types);
  // The message library's result of the read.
  int getConfigCustomized(bool& customized) const;
  // The version element, 40000 when it cannot be read; -1 without a
  // message and for a virtual configuration.
  int getAgentVersion() const;

  // Field by field: name, domain, type, host name, description,
  // architecture, OS (ignoring case), addresses, name servers, search
  // domains, child types; a shorter list that begins the other sorts first.
  // An absent or unreadable element counts as empty. The first difference
  // gives -1 or 1; equal in all of them gives 0.
  int compare(const QRLEnvConfig& other) const;

  // Copies the children of a configuration node; the record is rebuilt from
  // the source node, so its type is the source's element 1007. A child that
  // cannot be copied gives -1 and leaves the target without message and
  // with a new empty record; a record that cannot be made gives -1 with the
  // new message in place and the old record kept. The source may be a
  // cursor of the target itself.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLEnvConfig& config) const;
  };
  // The children in canonical order, unchanged; nothing without a message.
  // -1 when a child cannot be copied (the ones before it stay).
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 120; }
    int operator()(QRLMessageIterator& it, const QRLEnvConfig& config) const;
  };

  // A filter over the elements of a configuration: a mask of element
  // groups. In a message, a node whose empty children name the groups.
  static constexpr int FILTER_BASIC =
      1;  // name, domain, host name, type, architecture, OS, address
  static constexpr int FILTER_NAMESERVERS = 2;     // name servers
  static constexpr int FILTER_SEARCH_DOMAINS = 4;  // search domains
  static constexpr int FILTER_ADDRESSES = 8;       // addresses

  // Adds the bits of the groups whose elements the node holds (an address
  // adds both the basic and the address bit); clears none. Always 0.
  struct QRLFC_EXPORT FilterConfigReader {
    int operator()(const QRLMessageIterator& it, int& mask) const;
  };
  // One empty child per element of each group set in the mask (the
  // address once, also when both the basic and the address bit are set);
  // bits above 8 write nothing. Always 0, whatever the writes gave.
  struct QRLFC_EXPORT FilterConfigWriter : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const int& mask) const;
  };

 protected:
  // Drops the message; with newCore also the share of the record, for a new
  // empty one (std::bad_alloc, nothing changed, when none can be made).
  void reset(bool newCore);
  // Makes the message when there is none: a node 1185 in namespace 292,
  // holding version 40500 for type 0. -1 when it cannot be made.
  int initMsg() const;
  EnvConfigType getConfigType() const { return m_configType; }
  // The position of an element name in the canonical order (0 to 14), -1
  // for a name the order does not list.
  virtual int getPositionOfTheTag(const std::string& name) const;

 private:
  friend class QRLVEnvConfig;
  // Builds views over environment records and points them at new ones.
  friend class QRLEnvCoreBasicMaintainer;

  // A view of the part of record that type selects (a new empty record for
  // an empty pointer); no message when that part is empty.
  QRLEnvConfig(boost::shared_ptr<QRLEnvCoreBasic> record, EnvConfigType type);

  bool isVirtual() const { return m_configType == VENV_CONFIG; }
  // For type 0, version 40000 when the node holds no readable version.
  void applyVersionDefault() const;
  // Removes the first child with id, when there is one.
  void removeFirst(int id) const;
  // Removes every child with id.
  void removeAll(int id) const;
  void swap(QRLEnvConfig& other) noexcept;

  int getStringAttr(QRLOptionalProperty<std::string>& value, int id) const;
  int setStringAttr(const QRLOptionalProperty<std::string>& value, int id);
  int getStringBase64Attr(QRLOptionalProperty<std::string>& value, int id) const;
  int setStringBase64Attr(const QRLOptionalProperty<std::string>& value, int id);

  template <int (QRLMessageIterator::*Get)(std::string&, int) const>
  int getAttr(QRLOptionalProperty<std::string>& value, int id) const;
  template <int (QRLMessageIterator::*Put)(const std::string&, int)>
  int setAttr(const QRLOptionalProperty<std::string>& value, int id);
  // C is a vector or a set of strings.
  template <class C>
  int getOptionalList(QRLOptionalProperty<C>& list, int id) const;
  // With nsId not 0 the entries are written in that namespace.
  template <class C>
  int setOptionalList(const QRLOptionalProperty<C>& list, int id, int nsId = 0);
  // The list setter rules with an item writer of the caller's.
  template <class C, class W>
  int setList(const QRLOptionalProperty<C>& list, int id, const W& itemWriter, int nsId);

  // Stands on the configuration node; owns it and its message.
  mutable QRLMessageIterator* m_iter;
  EnvConfigType m_configType;
  boost::shared_ptr<QRLEnvCoreBasic> m_core;
};

QRL_DECLARE_DERIVED_REGISTRY(QRLEnvConfig);

// The configuration of an environment's virtual environment (type 1): the
// same node and rules, plus QoS limits (element 1476) and the disabled flag
// (1705). Registered in the registry of QRLEnvConfig under 292/121.
class QRLFC_EXPORT QRLVEnvConfig : public QRLEnvConfig {
 public:
  QRLVEnvConfig();
  // The base's reading constructor with type 1.
  explicit QRLVEnvConfig(const QRLMessageIterator* it);
  // A copy of the base; the type stays the source's, even when it is 0.
  explicit QRLVEnvConfig(const QRLEnvConfig& other);
  QRLVEnvConfig(const QRLVEnvConfig& other);
  QRLVEnvConfig& operator=(const QRLVEnvConfig& other);
  ~QRLVEnvConfig() override;

  // Adds to the caller's set, in which an entry of the same id stays. Set
  // when there is a QoS element; reading stops at one that cannot be read,
  // with 0 when it is the empty marker (no children), else -1.
  int getQoSes(QRLOptionalProperty<std::set<QRLQoS> >& qoses) const;
  int setQoSes(const QRLOptionalProperty<std::set<QRLQoS> >& qoses);
  // The stored entry whose id is the id of qos's value; -1, unset, when
  // there is none or the set cannot be read.
  int getQoS(QRLOptionalProperty<QRLQoS>& qos) const;
  // Replaces the stored entry of the same id, or adds it; the flag of qos
  // is not consulted.
  int setQoS(const QRLOptionalProperty<QRLQoS>& qos);
  // false when the element is absent or unreadable; 0 with a message.
  int getDisabled(bool& disabled) const;
  // Stored as 1 or 0. A broken invariant (abort) when no second cursor can
  // be made; -1 and nothing written should the report return.
  int setDisabled(bool disabled);

  // The base's writer with type 121; the node then reads back as a
  // QRLVEnvConfig.
  struct QRLFC_EXPORT Writer : QRLEnvConfig::Writer {
    static constexpr int getTypeID() noexcept { return 121; }
    int operator()(QRLMessageIterator& it, const QRLEnvConfig& config) const;
  };

 protected:
  // A view of the virtual part of record.
  explicit QRLVEnvConfig(boost::shared_ptr<QRLEnvCoreBasic> record);

 private:
  // Makes the plain view of a type that has no child factory.
  friend class QRLEnvFactory;
};

// Exists for the library's interface; nothing registers in it.
QRL_DECLARE_DERIVED_REGISTRY(QRLVEnvConfig);

}  // namespace QRL
