#pragma once
// Value types made to live in memory shared between processes or copied
// byte for byte: no pointers into process memory.
//
// limited_length_string: a string stored in place in exactly N bytes, so
// that records holding one keep a fixed size and can be copied byte for
// byte, also between processes sharing a mapped file. It holds at most N-1
// characters; a longer text is cut. It tells an unset value (all bytes 0)
// from a value set to the empty text (byte 0 is 0, byte 1 is 1).
//
// Its own operations always leave byte N-1 at 0, and c_str and compare run
// to the first 0. Whoever takes one from bytes it did not write (a record
// image in a mapped file, a copied buffer) checks isTerminated() first and
// treats false as a damaged image.

#include <QRLMessage/QRLMessageIterator.h>

#include <cstddef>
#include <string>
#include <type_traits>

namespace QRL {

template <std::size_t N, class CharT = char>
class limited_length_string {
  static_assert(N >= 2, "the explicit-empty marker needs a second byte");

 public:
  typedef std::char_traits<CharT> traits_type;

  // Unset.
  limited_length_string() noexcept : buf_() {}
  // A null pointer gives an unset value.
  limited_length_string(const CharT* text) noexcept : buf_() { assign(text); }
  // A text of N characters or more keeps its first N-1.
  limited_length_string(const std::basic_string<CharT>& text) noexcept : buf_() { assign(text); }

  limited_length_string& operator=(const CharT* text) noexcept {
    assign(text);
    return *this;
  }
  limited_length_string& operator=(const std::basic_string<CharT>& text) noexcept {
    assign(text);
    return *this;
  }

  bool isSet() const noexcept { return buf_[0] != CharT() || buf_[1] == CharT(1); }

  // The last byte is 0, so the text ends inside the N bytes.
  bool isTerminated() const noexcept { return buf_[N - 1] == CharT(); }

  // Marks an empty value as set (or, with false, as unset); a non-empty text
  // is always set.
  void setIsSet(bool set) noexcept {
    if (buf_[0] == CharT()) buf_[1] = set ? CharT(1) : CharT();
  }

  // Empty for an unset value.
  const CharT* c_str() const noexcept { return buf_; }

  // An unset value sorts before every set one, the empty text included; set
  // values compare as their texts do.
  static int compare(const limited_length_string& a, const limited_length_string& b) noexcept {
    const bool aSet = a.isSet();
    const bool bSet = b.isSet();
    if (!aSet) return bSet ? -1 : 0;
    if (!bSet) return 1;
    const std::size_t aLen = traits_type::length(a.buf_);
    const std::size_t bLen = traits_type::length(b.buf_);
    const int c = traits_type::compare(a.buf_, b.buf_, aLen < bLen ? aLen : bLen);
    if (c != 0) return c < 0 ? -1 : 1;
    return aLen < bLen ? -1 : (aLen > bLen ? 1 : 0);
  }

  bool operator<(const limited_length_string& o) const noexcept { return compare(*this, o) < 0; }
  bool operator==(const limited_length_string& o) const noexcept { return compare(*this, o) == 0; }
  bool operator!=(const limited_length_string& o) const noexcept { return compare(*this, o) != 0; }

 private:
  void assign(const CharT* text) noexcept {
    if (text == nullptr) {
      for (std::size_t i = 0; i < N; ++i) buf_[i] = CharT();
      return;
    }
    // Look at no more than N characters of the source.
    std::size_t len = 0;
    while (len < N && text[len] != CharT()) ++len;
    store(text, len);
  }

  void assign(const std::basic_string<CharT>& text) noexcept { store(text.c_str(), text.size()); }

  // Writes min(len + 1, N) characters, the last byte and, for the empty
  // text, the marker; the bytes after the terminator keep what they held.
  // The source may lie inside this buffer.
  void store(const CharT* text, std::size_t len) noexcept {
    const std::size_t count = len + 1 < N ? len + 1 : N;
    traits_type::move(buf_, text, count);
    buf_[N - 1] = CharT();
    setIsSet(true);
  }

  CharT buf_[N];
};

static_assert(sizeof(limited_length_string<16, char>) == 16, "an environment type is 16 bytes");
static_assert(sizeof(limited_length_string<256, char>) == 256, "a vocabulary text is 256 bytes");
static_assert(std::is_trivially_copyable<limited_length_string<16, char> >::value,
              "record images are copied byte for byte");
static_assert(std::is_trivially_copyable<limited_length_string<256, char> >::value,
              "record images are copied byte for byte");
static_assert(std::is_standard_layout<limited_length_string<16, char> >::value,
              "record images are shared between processes");

// The text value of the current node held in a fixed-capacity string. A
// failed read leaves the string unchanged.
struct QRLReaderLimitedLengthString {
  template <std::size_t N>
  int operator()(const QRLMessageIterator& it, limited_length_string<N, char>& value) const {
    std::string text;
    if (it.getValue(text, 0) != 0) return -1;
    value = text;
    return 0;
  }
};

// An unset string writes nothing.
struct QRLWriterLimitedLengthString : QRLWriterBase {
  template <std::size_t N>
  int operator()(QRLMessageIterator& it, const limited_length_string<N, char>& value) const {
    if (!value.isSet()) return 0;
    const char* text = value.c_str();
    const int length = static_cast<int>(std::char_traits<char>::length(text));
    return it.putValue(text, length, 0) == 0 ? 0 : -1;
  }
};

}  // namespace QRL
