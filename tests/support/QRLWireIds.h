#pragma once
// Element ids that several test files name, written down here from the
// message format rather than taken from the library's own constants: a test
// that read the library's constant could not catch a wrong one. An id only
// one test file uses stays a constant of that file.

namespace qrltest {
namespace wire {

inline constexpr int kType = 1007;       // a kind: alert severity, resource kind, record type
inline constexpr int kId = 1010;         // a record's own id
inline constexpr int kParameter = 1017;  // a parameter: of a vocabulary item, of a top query
inline constexpr int kValue = 1018;      // one value, or a statistics node
inline constexpr int kName = 1026;       // a name
inline constexpr int kStart = 1063;      // start of a time span
inline constexpr int kEnd = 1064;        // end of a time span
inline constexpr int kClass = 1094;      // a performance or log class
inline constexpr int kCount = 1259;      // a count of entries
inline constexpr int kAddress = 1262;    // an IP address
inline constexpr int kData = 1307;       // a data holder: event payload, monitor data
inline constexpr int kFirst = 1597;      // first value or address of a range
inline constexpr int kRange = 1662;      // a range of values or addresses
inline constexpr int kLast = 1663;       // last value or address of a range
inline constexpr int kEid = 1866;        // the environment a record is about
inline constexpr int kInstance = 1905;   // an instance of a performance or log class
inline constexpr int kCounter = 1906;    // a counter of an instance

// Not a wire id of any record: the element the tests write records on.
inline constexpr int kRecord = 1500;

}  // namespace wire
}  // namespace qrltest
