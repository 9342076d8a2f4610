#pragma once
// Element ids that records of several families write, one name each. An id
// only one unit uses stays a constant of that unit. The numbers are part of
// the message format that peers and stored files speak: never renumber.

namespace QRL {

inline constexpr int kElemType = 1007;       // kind of a record: realm type, control identifier, environment type, alert type
inline constexpr int kElemId = 1010;         // a record's own id (GUID or environment id)
inline constexpr int kElemParameter = 1017;  // a parameter: of an info text or a vocabulary
inline constexpr int kElemValue = 1018;      // one value, or an item of a value list
inline constexpr int kElemUser = 1025;       // the user: SID, or authentication name of a session
inline constexpr int kElemName = 1026;       // name of a record or entry, or an authentication name
inline constexpr int kElemGroupId = 1027;    // a numeric group id
inline constexpr int kElemGroup = 1029;      // a group: item of a principal's or user's group set
inline constexpr int kElemUserId = 1030;     // a numeric user id
inline constexpr int kElemSecret = 1032;     // a password or realm secret (never logged)
inline constexpr int kElemSection = 1044;    // own part: a configuration section, the vocabulary node, an exclude flag
inline constexpr int kElemOffset = 1087;     // offset in a listing or file; file-entry list item
inline constexpr int kElemInfo = 1134;       // an info text; a flag of the backup listing
inline constexpr int kElemPath = 1156;       // a path (Base64), or an item of a path list
inline constexpr int kElemEnvConfig = 1185;  // an environment's configuration node
inline constexpr int kElemEnvStatus = 1192;  // an environment's status, an item of a listing filter; an int of a file share
inline constexpr int kElemVersion = 1223;    // a version text or number
inline constexpr int kElemCount = 1259;      // a count of entries
inline constexpr int kElemIPAddress = 1262;  // an IP address: a client, a pool member or an allocation
inline constexpr int kElemData = 1307;       // data container: configuration data, attributes, values
inline constexpr int kElemDomain = 1374;     // domain name
inline constexpr int kElemDescription = 1496;  // description of a record (Base64 or plain, per record)
inline constexpr int kElemRangeFirst = 1597; // first value or address of a range
inline constexpr int kElemLogin = 1630;      // login: the user's authentication name or credentials
inline constexpr int kElemRange = 1662;      // a range of values or addresses
inline constexpr int kElemRangeLast = 1663;  // last value or address of a range
inline constexpr int kElemAddress = 1687;    // network address or host name
inline constexpr int kElemPort = 1704;       // port number
inline constexpr int kElemNames1737 = 1737;  // item of a principal's second name set
inline constexpr int kElemRow = 1739;        // a row: of a row set, or of a settings section
inline constexpr int kElemStorage = 1828;    // a data-storage location record
inline constexpr int kElemFlag1856 = 1856;   // a record's flag (empty element or int 0/1, per record)
inline constexpr int kElemEnvId = 1866;      // an environment id: of an environment, an alert, a backup
inline constexpr int kElemSid = 1911;        // a security identifier
inline constexpr int kElemAttribute = 1918;  // a directory attribute: item of an attribute list
inline constexpr int kElemRealm = 1957;      // a realm, by its GUID
inline constexpr int kElemStorageEid = 2028; // the environment id of a data storage
inline constexpr int kElemBrowse = 2200;     // item of a profile's browse settings
inline constexpr int kElemScreen = 2219;     // item of a profile's screen settings

}  // namespace QRL
