#include <QRLFunctionalityCore/QRLConfig.h>
#include <QRLFunctionalityCore/QRLSID.h>
#include <win32/QRLWinSecurity.h>

#include <cstring>
#include <utility>

namespace QRL {

const std::string QRLSID::SID_PREFIX = "S-1-1000-";

namespace {

// Identifier authorities of the local principal kinds 1 to 4, 48-bit
// big-endian. Kind 2 is 0x2000, not 0x2002: the values are fixed by SIDs
// already stored by the agent.
constexpr SID_IDENTIFIER_AUTHORITY kLocalAuthorities[4] = {
    {{0, 0, 0, 0, 0x20, 0x01}},
    {{0, 0, 0, 0, 0x20, 0x00}},
    {{0, 0, 0, 0, 0x20, 0x02}},
    {{0, 0, 0, 0, 0x20, 0x03}},
};

constexpr std::size_t kHeaderSize = 8;        // revision, count and 6-byte authority
constexpr unsigned kLocalSubAuthorities = 5;  // sub-authorities of a local SID
constexpr std::size_t kLocalSIDSize = kHeaderSize + 4 * kLocalSubAuthorities;  // bytes
// Five sub-authorities: the size of domain account and local SIDs.
constexpr std::size_t kCommonSIDSize = kHeaderSize + 4 * 5;
// The largest SID: 15 sub-authorities.
constexpr std::size_t kMaxSIDSize = kHeaderSize + 4 * 15;

// Indexes into QRLSID::fixedSID.
enum FixedIndex : unsigned {
  kAgent0,
  kAgent1,
  kAgent2,
  kAgent4,
  kAnonymous,
  kAgent1001,
  kAgent1002,
  kFixedCount
};

// The text form of a SID, straight from the security API and released with
// LocalFree; "" when it cannot be rendered.
class SIDText {
 public:
  explicit SIDText(const std::vector<unsigned char>& sid) {
    if (!sid.empty()) {
      ConvertSidToStringSidA(const_cast<unsigned char*>(sid.data()), &m_text);
    }
  }
  ~SIDText() {
    if (m_text != nullptr) {
      LocalFree(m_text);
    }
  }
  SIDText(const SIDText&) = delete;
  SIDText& operator=(const SIDText&) = delete;

  const char* c_str() const { return m_text != nullptr ? m_text : ""; }

 private:
  LPSTR m_text = nullptr;
};

std::uint32_t subAuthority(const std::vector<unsigned char>& sid, unsigned index) {
  const unsigned char* p = sid.data() + kHeaderSize + 4 * index;
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The local SID of principal number in eid; false, with out untouched, for
// a kind outside 1 to 4 or when the security API fails.
bool buildLocalSID(std::uint32_t number, std::uint32_t type, const QRLEID& eid, QRLSID& out) {
  if (type < 1 || type > 4) {
    return false;
  }
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  eid.getData(first, second);
  SID_IDENTIFIER_AUTHORITY authority = kLocalAuthorities[type - 1];
  PSID raw = nullptr;
  if (!AllocateAndInitializeSid(&authority, kLocalSubAuthorities, static_cast<DWORD>(first),
                                static_cast<DWORD>(first >> 32), static_cast<DWORD>(second),
                                static_cast<DWORD>(second >> 32), number, 0, 0, 0, &raw)) {
    return false;
  }
  QRLSID built;
  const int rc = built.fromBinary(raw, 0);
  FreeSid(raw);
  if (rc != 0) {
    return false;
  }
  out = built;
  return true;
}

}  // namespace

QRLSID::QRLSID(const char* text, FromText) { fromString(text); }

const QRLSID& QRLSID::nullSID() {
  static const QRLSID sid("S-1-0-0", FromText());
  return sid;
}

const QRLSID& QRLSID::fixedSID(unsigned int index) {
  struct Table {
    QRLSID sids[kFixedCount] = {
        QRLSID("S-1-1000-0", FromText()),    QRLSID("S-1-1000-1", FromText()),
        QRLSID("S-1-1000-2", FromText()),    QRLSID("S-1-1000-4", FromText()),
        QRLSID("S-1-5-7", FromText()),       QRLSID("S-1-1000-1001", FromText()),
        QRLSID("S-1-1000-1002", FromText()),
    };
  };
  static const Table table;
  return table.sids[index];
}

QRLSID::QRLSID() {
  // Room for the usual SIDs (domain accounts, local principals): a
  // default SID is mostly made to be read into, which then needs no
  // second allocation.
  m_sid.reserve(kCommonSIDSize);
  m_sid = nullSID().m_sid;
}

QRLSID::QRLSID(const std::string& text) {
  if (fromString(text) != 0) {
    *this = fixedSID(kAnonymous);
  }
}

QRLSID::QRLSID(const unsigned char* bytes, std::size_t length, FromBytes)
    : m_sid(bytes, bytes + length) {}

std::size_t QRLSID::checkedLength(const void* data, std::uint64_t length) {
  // IsValidSid reads the first two bytes and the length follows from the
  // second; a known length below the header cannot hold any SID.
  if (length != 0 && length < kHeaderSize) {
    return 0;
  }
  PSID sid = const_cast<void*>(data);
  if (!IsValidSid(sid)) {
    return 0;
  }
  const DWORD own = GetLengthSid(sid);
  if (own == 0 || (length != 0 && length != own)) {
    return 0;
  }
  return own;
}

int QRLSID::fromBinary(const void* data, std::uint64_t length) {
  if (data == nullptr) {
    m_sid.clear();
    return 0;
  }
  const std::size_t own = checkedLength(data, length);
  if (own == 0) {
    return -1;
  }
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  m_sid.assign(bytes, bytes + own);
  return 0;
}

int QRLSID::fromString(const std::string& text) {
  // The security API stops at the first NUL; a text with one inside is
  // not the SID it would parse as.
  if (text.find('\0') != std::string::npos) {
    return -1;
  }
  PSID raw = nullptr;
  if (!ConvertStringSidToSidA(text.c_str(), &raw)) {
    return -1;
  }
  const DWORD length = GetLengthSid(raw);
  const unsigned char* bytes = static_cast<const unsigned char*>(raw);
  m_sid.assign(bytes, bytes + length);
  LocalFree(raw);
  return 0;
}

std::string QRLSID::toString() const { return SIDText(m_sid).c_str(); }

bool QRLSID::operator<(const QRLSID& o) const {
  // Text order, decided by the security layer from the text forms; it
  // runs on every set and map comparison, so it renders only as far as
  // the first difference and never allocates.
  PSID mine = m_sid.empty() ? nullptr : const_cast<unsigned char*>(m_sid.data());
  PSID theirs = o.m_sid.empty() ? nullptr : const_cast<unsigned char*>(o.m_sid.data());
  return QRLCompareSidText(mine, theirs) < 0;
}

bool QRLSID::wellKnownSID(unsigned int which, QRLSID& out) {
  switch (which) {
    case AgentFixed1:
      out = fixedSID(kAgent1);
      return true;
    case AgentFixed2:
      out = fixedSID(kAgent2);
      return true;
    case LocalAdministrators:
    case LocalAgent: {
      out = nullSID();
      const QRLEID local = QRLConfiguration::getLocalEID();
      const std::uint32_t type =
          which == LocalAdministrators ? QRLLocalSID::LocalAdministrators : QRLLocalSID::LocalAgent;
      return local.isValid() && buildLocalSID(0, type, local, out);
    }
    case AnonymousLogon:
      out = fixedSID(kAnonymous);
      return true;
    case AgentFixed4:
      out = fixedSID(kAgent4);
      return true;
    case MasterAgent: {
      QRLEID master;
      QRLConfiguration::getLocalConfig().getMaster(master);
      if (!master.isValid()) {
        return wellKnownSID(LocalAgent, out);
      }
      out = nullSID();
      return buildLocalSID(0, QRLLocalSID::LocalAgent, master, out);
    }
    case NullSID:
      out = nullSID();
      return true;
    case AgentFixed1001:
      out = fixedSID(kAgent1001);
      return true;
    case AgentFixed1002:
      out = fixedSID(kAgent1002);
      return true;
    default:
      // AnyAgent and every value outside the table.
      out = fixedSID(kAgent0);
      return true;
  }
}

QRLSID QRLSID::createWellKnownSID(WellKnownSIDs which) {
  QRLSID sid;
  wellKnownSID(static_cast<unsigned int>(which), sid);
  return sid;
}

bool QRLSID::isWellKnownSID(WellKnownSIDs which) const {
  if (m_sid.empty()) {
    return false;
  }
  const unsigned int value = static_cast<unsigned int>(which);
  QRLSID reference;
  if (value == AnyAgent) {
    // The agent principal of any configured environment; the null id
    // names no environment.
    const QRLLocalSID parsed(*this);
    return parsed.m_eid.isValid() &&
           buildLocalSID(0, QRLLocalSID::LocalAgent, parsed.m_eid, reference) && reference == *this;
  }
  // A local SID that could not be built (no local id configured) is the
  // null SID, the user of every default token: it must match nothing.
  return wellKnownSID(value, reference) && reference == *this;
}

bool containsWellKnownSID(const std::set<QRLSID>& sids, QRLSID::WellKnownSIDs which) {
  for (const QRLSID& sid : sids) {
    if (sid.isWellKnownSID(which)) {
      return true;
    }
  }
  return false;
}

namespace {

// The current node's value into bytes, on the stack: a value too long for
// any SID fails here, and so does an empty one.
bool readSIDBytes(const QRLMessageIterator& it, char (&bytes)[kMaxSIDSize], int& length) {
  length = 0;
  return it.getValueBase64To(bytes, static_cast<int>(sizeof bytes), length, 0) == 0 && length > 0;
}

}  // namespace

int QRLSID::Reader::operator()(const QRLMessageIterator& it, QRLSID& sid) const {
  char bytes[kMaxSIDSize];
  int length = 0;
  if (!readSIDBytes(it, bytes, length)) {
    return -1;
  }
  // The exact length: a value with bytes after the SID is refused.
  return sid.fromBinary(bytes, static_cast<std::uint64_t>(length)) == 0 ? 0 : -1;
}

int QRLSID::Reader::insertInto(const QRLMessageIterator& it, std::set<QRLSID>& sids) const {
  char bytes[kMaxSIDSize];
  int length = 0;
  if (!readSIDBytes(it, bytes, length)) {
    return -1;
  }
  const std::size_t own = checkedLength(bytes, static_cast<std::uint64_t>(length));
  if (own == 0) {
    return -1;
  }
  // Written sets come back in order: the end hint makes each insert one
  // comparison instead of a walk down the tree.
  QRLSID sid(reinterpret_cast<const unsigned char*>(bytes), own, FromBytes());
  sids.insert(sids.end(), std::move(sid));
  return 0;
}

int QRLSID::Writer::operator()(QRLMessageIterator& it, const QRLSID& sid) const {
  const std::vector<unsigned char>& bytes = sid.toBinary();
  if (bytes.empty()) {
    return -1;
  }
  return it.putValueBase64(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<int>(bytes.size()), 0);
}

QRLLocalSID::QRLLocalSID(unsigned int principalId, PrincipalType type)
    : m_eid(QRLConfiguration::getLocalEID()),
      m_principalId(principalId),
      m_principalType(static_cast<std::uint32_t>(type)) {
  if (m_eid.isValid()) {
    buildLocalSID(m_principalId, m_principalType, m_eid, m_sid);
  }
}

QRLLocalSID::QRLLocalSID(unsigned int principalId, PrincipalType type, const QRLEID& eid)
    : m_eid(eid), m_principalId(principalId), m_principalType(static_cast<std::uint32_t>(type)) {
  buildLocalSID(m_principalId, m_principalType, m_eid, m_sid);
}

QRLLocalSID::QRLLocalSID(const QRLSID& sid)
    : m_eid(), m_principalId(NOT_LOCAL), m_principalType(0), m_sid(sid) {
  const std::vector<unsigned char>& bytes = sid.toBinary();
  if (bytes.size() != kLocalSIDSize || bytes[1] != kLocalSubAuthorities) {
    return;
  }
  std::uint32_t type = 0;
  for (std::uint32_t t = 1; t <= 4; ++t) {
    if (std::memcmp(bytes.data() + 2, kLocalAuthorities[t - 1].Value, 6) == 0) {
      type = t;
      break;
    }
  }
  if (type == 0) {
    return;
  }
  m_principalType = type;
  const std::uint64_t first =
      subAuthority(bytes, 0) | static_cast<std::uint64_t>(subAuthority(bytes, 1)) << 32;
  const std::uint64_t second =
      subAuthority(bytes, 2) | static_cast<std::uint64_t>(subAuthority(bytes, 3)) << 32;
  m_eid = QRLEID(QRLGUID(static_cast<std::int64_t>(first), static_cast<std::int64_t>(second)));
  m_principalId = subAuthority(bytes, 4);
}

}  // namespace QRL
