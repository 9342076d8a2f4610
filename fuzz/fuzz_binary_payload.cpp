// The binary decoder past its checksum: the same checks as fuzz_binary, with
// a mutator that changes the payload of a container and then rewrites its
// length and CRC, so that most inputs reach the structural checks instead of
// stopping at the CRC.

#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "QRLCodec.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

constexpr std::size_t kHead = QRL::detail::kBinaryHeadSize;
constexpr std::size_t kTail = QRL::detail::kBinaryTailSize;
constexpr std::size_t kLengthAt = 12;  // offset of the payload length in the head
constexpr unsigned kWholeEvery = 16;   // one mutation in this many changes the head too

void putLE32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::decodeBinary(data, size);
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
  // Now and then the whole input, so the container checks stay explored.
  if (size < kHead + kTail || maxSize < kHead + kTail || seed % kWholeEvery == 0)
    return LLVMFuzzerMutate(data, size, maxSize);
  const std::size_t payload =
      LLVMFuzzerMutate(data + kHead, size - kHead - kTail, maxSize - kHead - kTail);
  putLE32(data + kLengthAt, static_cast<std::uint32_t>(payload));
  const uLong crc = crc32(0L, data, static_cast<uInt>(kHead + payload));
  putLE32(data + kHead + payload, static_cast<std::uint32_t>(crc));
  return kHead + payload + kTail;
}
