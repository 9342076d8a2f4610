#pragma once
// Packet-filter rules of a managed host, with the text forms of their
// addresses and port ranges that filter arguments are built from.
// The firewall service QRLFirewallMBase comes last.

#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <string>
#include <utility>
#include <vector>

namespace QRL {

// One rule: a name, three texts, a flag, two addresses, two port ranges and
// two further texts. The library does not validate any of the texts (an
// address or a mask is whatever the peer sent): whoever builds a filter
// command line from them validates them first and passes them as separate
// arguments, never through a shell. Plain value; copies are independent.
struct QRLFC_EXPORT QRLFirewallRule {
  // Protocol, chain and policy words.
  static const char* const PT_TCP;      // "tcp"
  static const char* const PT_UDP;      // "udp"
  static const char* const CT_INPUT;    // "INPUT"
  static const char* const CT_OUTPUT;   // "OUTPUT"
  static const char* const CT_FORWARD;  // "FORWARD"
  static const char* const PL_ACCEPT;   // "ACCEPT"
  static const char* const PL_DROP;     // "DROP"
  static const char* const PL_REJECT;   // "REJECT"

  // A network address (element 1068) with an optional mask (1069); an
  // empty address means none.
  struct QRLFC_EXPORT NetAddress {
    std::string address;
    std::string mask;

    NetAddress();
    NetAddress(const NetAddress&);
    NetAddress& operator=(const NetAddress&);
    ~NetAddress();

    // The address, then separator and mask when both are non-empty; else
    // the address alone (so "" without an address, whatever the mask).
    std::string toString(char separator) const;
    // Exact, case-sensitive comparison of both texts.
    bool operator==(const NetAddress& other) const;
    bool operator!=(const NetAddress& other) const { return !(*this == other); }

    // Fails without a readable 1068 (address and mask unchanged); a
    // missing 1069 leaves the mask as it was.
    struct QRLFC_EXPORT Reader {
      int operator()(const QRLMessageIterator& it, NetAddress& a) const;
    };
    // The address always, the mask when non-empty. Always 0.
    struct QRLFC_EXPORT Writer : QRLWriterBase {
      static constexpr int getNSID() noexcept { return 292; }
      static constexpr int getTypeID() noexcept { return 132; }
      int operator()(QRLMessageIterator& it, const NetAddress& a) const;
    };
  };

  // A first and a last port (1193, 1194); -1 means not set.
  struct QRLFC_EXPORT PortRange : std::pair<int, int> {
    PortRange();
    PortRange(int firstPort, int secondPort);
    PortRange(const PortRange&);
    PortRange& operator=(const PortRange&);
    ~PortRange();

    // "" without a first port; the first port alone without a second;
    // else first, separator, second (signed decimal).
    std::string toString(char separator) const;

    // A port that is set: anything but -1.
    struct QRLFC_EXPORT ValidPort {
      bool operator()(int port) const { return static_cast<unsigned int>(port) < 0xffffffffu; }
    };

    // Fails without a readable 1193 (the range unchanged); a missing 1194
    // leaves the second port as it was.
    struct QRLFC_EXPORT Reader {
      int operator()(const QRLMessageIterator& it, PortRange& r) const;
    };
    // 1193 always, 1194 only when the second port is set; the result of
    // the first failing write, else 0.
    struct QRLFC_EXPORT Writer : QRLWriterBase {
      int operator()(QRLMessageIterator& it, const PortRange& r) const;
    };
  };

  std::string name;
  std::string text1195;
  std::string text1196;
  std::string text1197;
  bool flag1198;
  NetAddress address1199;
  NetAddress address1200;
  PortRange ports1201;
  PortRange ports1202;
  std::string text1203;
  std::string text1204;

  QRLFirewallRule();
  QRLFirewallRule(const QRLFirewallRule&);
  QRLFirewallRule& operator=(const QRLFirewallRule&);
  ~QRLFirewallRule();

  // Every field equal, texts compared exactly.
  bool operator==(const QRLFirewallRule& other) const;
  bool operator!=(const QRLFirewallRule& other) const { return !(*this == other); }

  // Fails without 1026 or 1195, for an address element without 1068 and
  // for a port-range element without a readable 1193; fields read before
  // the failure keep their new values. Absent optional elements leave
  // their fields as they were.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLFirewallRule& rule) const;
  };
  // Always 0. 1195 is written also when empty, so that the Reader takes
  // back what was written; an address without its address text and a
  // range without its first port are left out.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLFirewallRule& rule) const;
  };
};

// The firewall service: the packet-filter rules of the host. Implemented by the
// agent's firewall module.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Rules are named by their name.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLFirewallMBase : public QRLFunctional {
 public:
  QRLFirewallMBase() = default;
  QRLFirewallMBase(const QRLFirewallMBase&) = default;
  QRLFirewallMBase& operator=(const QRLFirewallMBase&) = default;
  virtual ~QRLFirewallMBase();

  virtual int getRules(std::vector<QRLFirewallRule>& rules) = 0;
  virtual int getRule(const std::string& name, QRLFirewallRule& rule) = 0;
  virtual int addRule(const QRLFirewallRule& rule) = 0;
  virtual int updateRule(const QRLFirewallRule& rule) = 0;
  virtual int removeRule(const std::string& name) = 0;
  // Replaces every rule of the host by the given ones, in their order.
  virtual int setRules(const std::vector<QRLFirewallRule>& rules) = 0;
};

}  // namespace QRL
