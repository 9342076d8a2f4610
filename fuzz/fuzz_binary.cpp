// The binary decoder: createNew, init and deserializeToChild over any bytes.

#include <cstdint>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::decodeBinary(data, size);
  return 0;
}
