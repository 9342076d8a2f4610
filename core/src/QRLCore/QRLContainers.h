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

#include <QRLCommon/QRLLog.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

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

// ---------------------------------------------------------------------------
// Sets of unsigned integers as ranges
//
// Unlike the types above, these own heap memory and are not shared between
// processes.

namespace QRL {

// The closed interval [first, last]: both ends belong to it, and a single
// value v is (v, v).
template <class T>
struct range {
  T first;
  T last;

  range() : first(), last() {}
  range(const T& lowest, const T& highest) : first(lowest), last(highest) {}
};

namespace detail {

// Sorts ranges by their first values. Thousands of ranges, as a pool read
// from a message brings, go through a radix sort by bytes (stable, O(n) per
// byte of T), which takes a fraction of a comparison sort's time; a few go
// through std::sort.
template <class T>
void sortRangesByFirst(std::vector<range<T> >& ranges) {
  constexpr std::size_t kRadix = 256;  // values of one byte
  constexpr std::size_t kSmall = 256;  // up to here a comparison sort is as fast
  const std::size_t n = ranges.size();
  if (n <= kSmall) {
    std::sort(ranges.begin(), ranges.end(),
              [](const range<T>& a, const range<T>& b) { return a.first < b.first; });
    return;
  }
  const auto digit = [](const range<T>& r, std::size_t byte) {
    return static_cast<std::size_t>((r.first >> (8 * byte)) & 0xff);
  };
  std::vector<std::size_t> counts(sizeof(T) * kRadix, 0);
  for (const range<T>& r : ranges) {
    for (std::size_t byte = 0; byte < sizeof(T); ++byte) ++counts[byte * kRadix + digit(r, byte)];
  }
  std::vector<range<T> > buffer(n);
  range<T>* from = ranges.data();
  range<T>* to = buffer.data();
  for (std::size_t byte = 0; byte < sizeof(T); ++byte) {
    std::size_t* const count = &counts[byte * kRadix];
    if (count[digit(from[0], byte)] == n) continue;  // one value of this byte: no move
    std::size_t next = 0;
    for (std::size_t d = 0; d < kRadix; ++d) {
      const std::size_t here = count[d];
      count[d] = next;
      next += here;
    }
    for (std::size_t i = 0; i < n; ++i) to[count[digit(from[i], byte)]++] = from[i];
    std::swap(from, to);
  }
  if (from != ranges.data()) std::copy(from, from + n, ranges.data());
}

}  // namespace detail

// A set of unsigned integers kept as ascending, disjoint, non-touching
// closed ranges: between two neighbours a and b lies at least one
// non-member (a.last + 1 < b.first), so a block of consecutive values, such
// as a run of IPv4 addresses, costs one entry and every set has exactly one
// representation. 0 and the largest value are never members.
//
// The ranges lie in one sequence (Seq<range<T>, Alloc>, a std::vector in
// the library). Values are only ever added; there is no removal. Not
// thread-safe: a set shared between threads needs the caller's lock for
// every insert.
template <class T, template <class, class> class Seq = std::vector,
          class Alloc = std::allocator<range<T> > >
class compressed_set {
  static_assert(std::is_unsigned<T>::value, "members are unsigned integers");

 public:
  typedef range<T> value_type;
  typedef Seq<range<T>, Alloc> sequence_type;
  typedef typename sequence_type::const_iterator const_iterator;

  compressed_set() : m_ranges() {}
  compressed_set(const compressed_set&) = default;
  compressed_set& operator=(const compressed_set&) = default;
  ~compressed_set() = default;

  // Adds every value of r. r must satisfy 0 < r.first <= r.last < the
  // largest value; any other range is a caller's fault, reported through
  // abort() (by default the process ends; under a handler that returns, the
  // set is left unchanged). Values read from outside must be checked first.
  //
  // Growth at the back (a range wholly after the last with a gap, as a
  // written set reads back, or one that extends the last range) takes no
  // search and moves no range. Otherwise two binary searches, one erase of
  // the swallowed span and at most one insertion: O(log n + moved tail). A
  // range before the first moves every range, so ranges arriving in
  // descending order cost O(n) moves each, O(n^2) in all.
  void insert(const range<T>& r) {
    const T kMax = std::numeric_limits<T>::max();
    // Refuses what could not be widened by one on either side, and an
    // inverted range, which would be stored as it came and break the order
    // every later insert relies on.
    if (r.first == T() || r.last == kMax || r.first > r.last) {
      QRL::abort("QRLFunctionalityCore", __FILE__, kInsertPreconditionLine, kInsertFunction,
                 kInsertFunction);
      return;
    }
    const T below = r.first - 1;  // the neighbour that would touch from the left
    const T above = r.last + 1;   // the neighbour that would touch from the right

    if (m_ranges.empty()) {
      m_ranges.push_back(r);
      return;
    }
    // Front: wholly before the first range with a gap, or the first range
    // grows downwards and the general steps finish the merge.
    range<T>& front = m_ranges.front();
    if (front.first > r.first) {
      if (front.first > above) {
        m_ranges.insert(m_ranges.begin(), r);
        return;
      }
      front.first = r.first;
      // Grown over all of r: the general steps would change nothing more.
      if (front.last >= r.last) return;
    }
    // Back: wholly after the last range with a gap, or the last range grows
    // upwards.
    range<T>& back = m_ranges.back();
    if (back.last < r.last) {
      if (back.last < below) {
        m_ranges.push_back(r);
        return;
      }
      back.last = r.last;
      if (back.first <= r.first) return;  // likewise
    }

    // lo: the first range that does not lie before r with a gap (one exists
    // after the shortcuts); hi: the first range that ends after r.
    typedef typename sequence_type::iterator iterator;
    iterator lo = std::lower_bound(m_ranges.begin(), m_ranges.end(), below,
                                   [](const range<T>& e, const T& v) { return e.last < v; });
    iterator hi = std::upper_bound(m_ranges.begin(), m_ranges.end(), r.last,
                                   [](const T& v, const range<T>& e) { return v < e.last; });
    if (lo == hi && lo->first <= r.first && lo->last >= r.last) return;  // already covered

    bool needInsert = true;
    bool mergedLeft = false;
    // lo overlaps or touches r from the left: lo stands for the new range.
    if (lo->first <= below && below <= lo->last) {
      lo->last = r.last;
      needInsert = false;
      mergedLeft = true;
    }
    // hi overlaps or touches r from the right.
    if (hi != m_ranges.end() && hi->first <= above && above <= hi->last) {
      if (needInsert) {
        hi->first = r.first;  // hi grows downwards and stands for r
        needInsert = false;
      } else {
        lo->last = hi->last;  // hi is absorbed into lo
        ++hi;
      }
    }
    if (mergedLeft) ++lo;
    // What lies between now lies wholly inside the new range.
    const iterator pos = m_ranges.erase(lo, hi);
    if (needInsert) m_ranges.insert(pos, r);
  }

  // Adds every value of every range in [begin, end), given in any order,
  // overlapping or touching: the set that inserting them one by one gives,
  // built at once. The ranges are copied, sorted and merged, then merged
  // with the set in one pass: O(m + n) for m ranges and a set of n ranges
  // (O(m log m) below a few hundred), where inserting them one by one in
  // random order moves the tail each time. Each range must satisfy the precondition of the single
  // insert; a refused one is reported as it reports it, before anything
  // changes, and left out (by default the process ends at the first).
  template <class InputIt>
  void insert(InputIt begin, InputIt end) {
    const T kMax = std::numeric_limits<T>::max();
    std::vector<range<T> > added;
    for (; begin != end; ++begin) {
      const range<T>& r = *begin;
      if (r.first == T() || r.last == kMax || r.first > r.last) {
        QRL::abort("QRLFunctionalityCore", __FILE__, kInsertPreconditionLine, kInsertFunction,
                   kInsertFunction);
        continue;
      }
      added.push_back(r);
    }
    if (added.empty()) return;
    detail::sortRangesByFirst(added);
    // Merged in place into ascending, non-touching ranges; last + 1 cannot
    // wrap, as no range reaches the largest value.
    std::size_t kept = 0;
    for (std::size_t i = 1; i < added.size(); ++i) {
      range<T>& into = added[kept];
      if (added[i].first <= into.last + 1) {
        if (added[i].last > into.last) into.last = added[i].last;
      } else {
        added[++kept] = added[i];
      }
    }
    added.resize(kept + 1);

    // Wholly after the set with a gap (always so for an empty set): the
    // ranges are appended as they are.
    if (m_ranges.empty() || m_ranges.back().last + 1 < added.front().first) {
      m_ranges.insert(m_ranges.end(), added.begin(), added.end());
      return;
    }
    // Otherwise both canonical sequences are merged by their first values.
    sequence_type merged(m_ranges.get_allocator());
    const_iterator a = m_ranges.begin();
    typename std::vector<range<T> >::const_iterator b = added.begin();
    while (a != m_ranges.end() || b != added.end()) {
      const bool fromSet = b == added.end() || (a != m_ranges.end() && a->first < b->first);
      const range<T>& next = fromSet ? *a++ : *b++;
      if (!merged.empty() && next.first <= merged.back().last + 1) {
        if (next.last > merged.back().last) merged.back().last = next.last;
      } else {
        merged.push_back(next);
      }
    }
    m_ranges.swap(merged);
  }

  // True when v is a member: one binary search, no allocation. Never for 0
  // or the largest value.
  bool contains(const T& v) const {
    std::size_t n = m_ranges.size();
    if (n == 0) return false;
    // The first range that ends at or after v. Written without a branch
    // on the comparison, which random probes could not predict: the step
    // becomes a conditional move.
    const_iterator base = m_ranges.begin();
    while (n > 1) {
      const std::size_t half = n / 2;
      base = base[half].last < v ? base + half : base;
      n -= half;
    }
    if (base->last < v) ++base;
    return base != m_ranges.end() && base->first <= v;
  }

  // The ranges in ascending order; read only.
  const_iterator begin() const { return m_ranges.begin(); }
  const_iterator end() const { return m_ranges.end(); }
  // The number of ranges, not of values.
  std::size_t size() const { return m_ranges.size(); }
  bool empty() const { return m_ranges.empty(); }

 private:
  // The place under which the agent's logs have always filed a refused
  // range; fixed so that filters on the log keep matching it whatever the
  // compiler makes of line numbers and function names.
  static constexpr int kInsertPreconditionLine = 570;  // stable report code
  static constexpr const char* kInsertFunction =
      "QRL::compressed_set<unsigned int,class std::vector,class std::allocator<struct "
      "QRL::range<unsigned int> > >::insert";

  sequence_type m_ranges;
};

}  // namespace QRL
