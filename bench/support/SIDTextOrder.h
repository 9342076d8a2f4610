#pragma once
// The text order of SIDs (that of QRLSID::operator<) worked out on the
// binary layout, without rendering either SID: the reference that shows what
// a comparison without text conversions would cost.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QRL {
namespace bench {

// Negative, zero or positive as the text of a sorts before, with or after
// that of b. A layout that does not render (empty, wrong revision, too
// short) counts as the empty text.
int compareSIDText(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b);

template <class SID>
struct SIDTextLess {
  bool operator()(const SID& a, const SID& b) const {
    return compareSIDText(a.toBinary(), b.toBinary()) < 0;
  }
};

}  // namespace bench
}  // namespace QRL
