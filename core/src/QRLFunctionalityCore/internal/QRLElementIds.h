#pragma once
// Element ids that records of several families write, one name each, and the
// namespace id several units stamp. An id only one unit uses stays a constant
// of that unit. The numbers are part of the message format that peers and
// stored files speak: never renumber.

namespace QRL {

// One line per id, in order, aligned by hand.
// clang-format off
inline constexpr int kElemTime = 1004;          // a point in time, or a 64-bit number of a pool
inline constexpr int kElemType = 1007;          // kind: realm type, control id, environment type
inline constexpr int kElemId = 1010;            // a record's own id (GUID or environment id)
inline constexpr int kElemFlag1014 = 1014;      // option flag of a backup or migration (empty)
inline constexpr int kElemParameter = 1017;     // a parameter: of an info text or a vocabulary
inline constexpr int kElemValue = 1018;         // one value, or an item of a value list
inline constexpr int kElemSize = 1024;          // size in bytes: file, storage, mounted device
inline constexpr int kElemUser = 1025;          // the user: SID, or a session's authentication name
inline constexpr int kElemName = 1026;          // name of a record or entry; an authentication name
inline constexpr int kElemGroupId = 1027;       // a numeric group id
inline constexpr int kElemGroup = 1029;         // a group: item of a principal's or user's groups
inline constexpr int kElemUserId = 1030;        // a numeric user id
inline constexpr int kElemSecret = 1032;        // a password or realm secret (never logged)
inline constexpr int kElemText1034 = 1034;      // a text: of a user, encoded data of a sample
inline constexpr int kElemNumber1040 = 1040;    // a number: of a row set, a process-table counter
inline constexpr int kElemSection = 1044;       // own part: config section, vocabulary, exclusion
inline constexpr int kElemCounter1046 = 1046;   // a counter of a process table; a processor-load value
inline constexpr int kElemInput1054 = 1054;     // input text of a program run; first transfer pair
inline constexpr int kElemOutput1057 = 1057;    // output text or flag of a run; 2nd transfer pair
inline constexpr int kElemNumber1059 = 1059;    // a 64-bit number: of a pool's use, a usage triple
inline constexpr int kElemStat1060 = 1060;      // first statistic of a three-value set
inline constexpr int kElemStat1061 = 1061;      // second statistic of a three-value set
inline constexpr int kElemStat1062 = 1062;      // third statistic of a three-value set
inline constexpr int kElemStartTime = 1063;     // start of a time span (a time, with a zone per record)
inline constexpr int kElemEndTime = 1064;       // end of a time span (a time, with a zone per record)
inline constexpr int kElemValue1065 = 1065;     // one value: a single statistic, a resource's current
inline constexpr int kElemSoftLimit = 1066;     // soft limit of a resource; barrier of a QoS limit
inline constexpr int kElemHardLimit = 1067;     // hard limit of a resource; limit of a QoS limit
inline constexpr int kElemAddressText = 1068;   // address text: of a rule address, a mapping item
inline constexpr int kElemAddress1072 = 1072;   // IPv4 address of a looked-up host; text-list item
inline constexpr int kElemItem1082 = 1082;      // an item: row-set column/cell/child; process value
inline constexpr int kElemOffset = 1087;        // offset in a listing or file; file-entry list item
inline constexpr int kElemClass1094 = 1094;     // a performance or log class, or its holder
inline constexpr int kElemItem1115 = 1115;      // item of a disk's partitions or of a device list
inline constexpr int kElemInfo = 1134;          // an info text; a flag of the backup listing
inline constexpr int kElemFromTime = 1146;      // start of a searched time range; a file-filter time
inline constexpr int kElemToTime = 1147;        // end of a searched time range; a file-filter time
inline constexpr int kElemOverwrite = 1152;     // flag: file overwrite, backup, package option
inline constexpr int kElemPath = 1156;          // a path (Base64), or an item of a path list
inline constexpr int kElemEnvConfig = 1185;     // an environment configuration node
inline constexpr int kElemStatusCode = 1192;    // status or result code (filter item, program)
inline constexpr int kElemProtocol = 1195;      // a protocol: realm connection, firewall rule
inline constexpr int kElemFlags1197 = 1197;     // backup or package-list flag set; a rule text
inline constexpr int kElemVersion = 1223;       // a version text or number
inline constexpr int kElemInfoText = 1224;      // text of an info (Base64); an info as a child
inline constexpr int kElemItem1250 = 1250;      // host interface item; mounted-device text
inline constexpr int kElemCount = 1259;         // a count of entries
inline constexpr int kElemHostname = 1261;      // a host name
inline constexpr int kElemIPAddress = 1262;     // an IP address: client, pool member, allocation
inline constexpr int kElemCategory = 1264;      // a category: of an event, task, vocabulary item
inline constexpr int kElemArchitecture = 1276;  // processor architecture
inline constexpr int kElemOS = 1277;            // operating system record
inline constexpr int kElemNameserver = 1281;    // a name server: item of a name-server list
inline constexpr int kElemText1282 = 1282;      // text of a network configuration or device
inline constexpr int kElemData = 1307;          // data: configuration data, attributes, values
inline constexpr int kElemBytes1328 = 1328;     // bytes: of a file piece, a mail template body
inline constexpr int kElemList1346 = 1346;      // a migration's path list; a top query's 2nd flag
inline constexpr int kElemDomain = 1374;        // domain name
inline constexpr int kElemFlag1378 = 1378;      // a sort flag: of a sort condition, a top query
inline constexpr int kElemOption = 1390;        // an options-file option; a program-run argument
inline constexpr int kElemStateCode = 1421;     // state code of an environment or a service
inline constexpr int kElemDescription = 1496;   // a description (Base64 or plain, per record)
inline constexpr int kElemRangeFirst = 1597;    // first value or address of a range
inline constexpr int kElemFlag1627 = 1627;      // bit 0x1 of a flag set 1197
inline constexpr int kElemLogin = 1630;         // login: authentication name or credentials
inline constexpr int kElemOperation = 1638;     // operation: int of a property, text of a progress
inline constexpr int kElemRange = 1662;         // a range of values or addresses
inline constexpr int kElemRangeLast = 1663;     // last value or address of a range
inline constexpr int kElemAddress = 1687;       // network address or host name
inline constexpr int kElemPort = 1704;          // port number
inline constexpr int kElemDisabled = 1705;      // disabled flag, int 0 or 1
inline constexpr int kElemFlags1712 = 1712;     // interface flags; a number of a share
inline constexpr int kElemNames1737 = 1737;     // item of a principal's second name set
inline constexpr int kElemRow = 1739;           // a row: of a row set, or of a settings section
inline constexpr int kElemNetmask = 1784;       // netmask: prefix length, dotted mask or its text
inline constexpr int kElemText1788 = 1788;      // a text: of profile settings, of a time zone
inline constexpr int kElemSource = 1803;        // source text of an event; one end of a forward
inline constexpr int kElemStorage = 1828;       // a data-storage location record
inline constexpr int kElemPlatform1846 = 1846;  // platform: of an OS, of a version key
inline constexpr int kElemFlag1856 = 1856;      // a flag (empty element or int 0/1, per record)
inline constexpr int kElemEnvId = 1866;         // the environment a record is about
inline constexpr int kElemConfig1872 = 1872;    // an environment's or a sample's configuration node
inline constexpr int kElemConfig1873 = 1873;    // a snapshot's or a sample's configuration node
inline constexpr int kElemEnvList = 1899;       // list of the environment ids concerned
inline constexpr int kElemInstance1905 = 1905;  // an instance of a performance or log class
inline constexpr int kElemCounter1906 = 1906;   // a counter of an instance
inline constexpr int kElemSid = 1911;           // a security identifier
inline constexpr int kElemAttribute = 1918;     // a directory attribute: item of an attribute list
inline constexpr int kElemRealm = 1957;         // a realm, by its GUID
inline constexpr int kElemText2007 = 2007;      // a text: of profile settings, of a date
inline constexpr int kElemStorageEid = 2028;    // environment id of a data storage
inline constexpr int kElemText2103 = 2103;      // a text: of a migration; third of a version key
inline constexpr int kElemBrowse = 2200;        // item of a profile's browse settings
inline constexpr int kElemScreen = 2219;        // item of a profile's screen settings
// clang-format on

// Namespace ids.
inline constexpr int kNsAgent = 292;  // the agent's own namespace, stamped by most record writers

}  // namespace QRL
