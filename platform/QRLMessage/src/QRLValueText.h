#pragma once
// Number and time texts of node values: what each value write produces and
// what each read accepts. Blanks around a value are allowed on reading. A
// failed parse leaves its output unchanged. Internal to the message library.

#include <cstdint>
#include <string>
#include <string_view>

namespace QRL {
namespace detail {

// Decimal in [INT_MIN, 4294967295], kept modulo 2^32: unsigned fields travel
// through the int operations with their bits unchanged.
bool parseInt(std::string_view s, int& out);
// Decimal in the range of int64, an optional sign.
bool parseInt64(std::string_view s, std::int64_t& out);
// An integer (non-zero is true), "true" or "false" in any case, or an empty
// value (a flag written as an empty element).
bool parseBool(std::string_view s, bool& out);

// The shortest text that reads back as the same double; "nan", "inf",
// "-inf" for the values without digits. Throws std::bad_alloc.
std::string formatDouble(double v);
bool parseDouble(std::string_view s, double& out);

// "YYYY-MM-DDThh:mm:ssZ" for times from year 1 to 9999, decimal seconds
// otherwise (the proleptic Gregorian calendar, the same on every platform).
// Throws std::bad_alloc.
std::string formatTime(std::int64_t t);
// Either form of formatTime.
bool parseTime(std::string_view s, std::int64_t& out);
// The time as formatTime without "Z", then the zone as a sign and at least
// four digits of its HHMM number. Throws std::bad_alloc.
std::string formatTimeZone(std::int64_t t, int zone);
// The civil form or decimal seconds, then "Z", an offset or nothing (zone
// 0); both outputs are assigned only on success.
bool parseTimeZone(std::string_view s, std::int64_t& t, int& zone);

}  // namespace detail
}  // namespace QRL
