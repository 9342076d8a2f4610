#pragma once
// Character classes of the value texts and of the text form, and the one
// grammar of names that the vocabulary, the tree and both forms share.
// Internal to the message library.

#include <string_view>

// hexValue and the blanks (isBlankOrNewline) live with the other libraries'
// character helpers.
#include "QRLCharClasses.h"

namespace QRL {
namespace detail {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline bool isNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

inline bool isNameChar(char c) { return isNameStart(c) || isDigit(c) || c == '.' || c == '-'; }

// What a name is under the grammar of names.
enum class NameForm {
  kInvalid,    // no name: empty, a bad character, or "_<digits>" that is no id
  kPlain,      // [A-Za-z_][A-Za-z0-9_.-]*, not of the generated shape
  kGenerated,  // "_<id>": "_" and the canonical decimal form of a positive int
};

// Reads name under the grammar; for kGenerated, id receives the id (else 0).
// A name that starts with "_" and a digit has the generated shape, and one
// of that shape that names no id ("_0", "_01", "_2147483648") is no name at
// all, so that a generated name and a plain one can never be mistaken for
// each other.
NameForm readName(std::string_view name, int& id);

// Any name the grammar accepts, plain or generated.
inline bool isValidName(std::string_view name) {
  int id;
  return readName(name, id) != NameForm::kInvalid;
}

}  // namespace detail
}  // namespace QRL
