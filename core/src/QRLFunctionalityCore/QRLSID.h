#pragma once
// Security identifiers in the binary Windows layout, and the agent's local
// SIDs, which name principal n of one kind inside one environment.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace QRL {

class QRLFC_EXPORT QRLSID {
 public:
  // Common prefix of the agent's own fixed SIDs (identifier authority 1000).
  static const std::string SID_PREFIX;

  // The principals that createWellKnownSID builds; the numbers travel in
  // messages and are fixed. Callers may pass any int (a value outside the
  // table, a negative one included, means "S-1-1000-0"), so the type is
  // fixed to int: such values are then valid enum values, not undefined.
  enum WellKnownSIDs : int {
    AgentFixed1 = 0,          // "S-1-1000-1"
    AgentFixed2 = 1,          // "S-1-1000-2"
    LocalAdministrators = 2,  // administrators of the local environment
    AnonymousLogon = 3,       // "S-1-5-7"
    LocalAgent = 4,           // the agent's principal in the local environment
    AnyAgent = 5,             // builds "S-1-1000-0"; matches the agent of any environment
    AgentFixed4 = 6,          // "S-1-1000-4"
    MasterAgent = 7,          // the agent's principal in the master's environment
    NullSID = 8,              // "S-1-0-0"
    AgentFixed1001 = 9,       // "S-1-1000-1001"
    AgentFixed1002 = 10       // "S-1-1000-1002"
  };

  // The null SID "S-1-0-0".
  QRLSID();
  // A text that is no SID (an empty one included) gives "S-1-5-7".
  explicit QRLSID(const std::string& text);
  QRLSID(const QRLSID&) = default;
  QRLSID& operator=(const QRLSID&) = default;
  QRLSID(QRLSID&&) noexcept = default;
  QRLSID& operator=(QRLSID&&) noexcept = default;
  ~QRLSID() = default;

  // A null pointer empties the SID. A length of 0 means "unknown": the
  // SID's own length is used. Any other length must match it exactly, and
  // no byte beyond it is read. -1 and no change on failure.
  int fromBinary(const void* data, std::uint64_t length);
  // 0, or -1 and no change when the text is not a SID.
  int fromString(const std::string& text);
  // The text form; "" for an empty SID.
  std::string toString() const;
  const std::vector<unsigned char>& toBinary() const { return m_sid; }

  bool operator==(const QRLSID& o) const { return m_sid == o.m_sid; }
  bool operator!=(const QRLSID& o) const { return m_sid != o.m_sid; }
  // Text order ("S-1-1000-1001" before "S-1-1000-2").
  bool operator<(const QRLSID& o) const;

  bool isWellKnownSID(WellKnownSIDs which) const;
  static QRLSID createWellKnownSID(WellKnownSIDs which);

  // The binary layout as a Base64 value of the current node.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLSID& sid) const;
    // Reads the same way and adds the SID to sids, built from its bytes
    // and moved in; a SID already held is not added twice. Readers of SID
    // sets use it.
    int insertInto(const QRLMessageIterator& it, std::set<QRLSID>& sids) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLSID& sid) const;
  };

 private:
  struct FromText {};
  // Parses text into an empty SID, for the process-wide constants below,
  // which must not depend on each other.
  QRLSID(const char* text, FromText);
  struct FromBytes {};
  // Exactly these bytes, which the caller has checked to be one whole SID.
  QRLSID(const unsigned char* bytes, std::size_t length, FromBytes);
  // The length of the SID at data when it is one whole valid SID of the
  // given length (0: its own length), else 0.
  static std::size_t checkedLength(const void* data, std::uint64_t length);

  // Made on first use, so that statics of other units may build SIDs
  // while the library loads.
  static const QRLSID& nullSID();
  static const QRLSID& fixedSID(unsigned int index);
  // The SID of which into out; false when it is a local SID that could
  // not be built (out is then the null SID).
  static bool wellKnownSID(unsigned int which, QRLSID& out);

  std::vector<unsigned char> m_sid;
};

// True when an element of sids passes isWellKnownSID(which).
QRLFC_EXPORT bool containsWellKnownSID(const std::set<QRLSID>& sids, QRLSID::WellKnownSIDs which);

struct QRLFC_EXPORT QRLLocalSID {
  // Each kind has its own identifier authority (8193, 8192, 8194, 8195).
  enum PrincipalType { LocalType1 = 1, LocalAdministrators = 2, LocalType3 = 3, LocalAgent = 4 };

  // Principal number of a SID that is not a local SID.
  static constexpr std::uint32_t NOT_LOCAL = 0xFFFFFFFFu;

  // In the local environment; the SID stays null while the local id is
  // not configured.
  QRLLocalSID(unsigned int principalId, PrincipalType type);
  // In the given environment, whatever its id.
  QRLLocalSID(unsigned int principalId, PrincipalType type, const QRLEID& eid);
  // Unpacks sid; a SID of another shape gives the not-local state (null
  // id, number NOT_LOCAL, type 0).
  explicit QRLLocalSID(const QRLSID& sid);

  QRLEID getEID() const { return m_eid; }
  unsigned int getPrincipalId() const { return m_principalId; }
  unsigned int getPrincipalType() const { return m_principalType; }
  const QRLSID& getSID() const { return m_sid; }

  QRLEID m_eid;
  std::uint32_t m_principalId;
  std::uint32_t m_principalType;
  QRLSID m_sid;
};

}  // namespace QRL
