// Backup URI texts: the parser must never crash, hang or leak on any text,
// and a storage it decodes must encode back to the same text through a
// second decode. The first byte picks the form: the raw text, the text
// after "backup://", or the rest of the input as the storage's bytes in
// hexadecimal (so the message decoder sees arbitrary bytes).

#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLBackupMBase.h>

#include <climits>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"

namespace {

std::string hexOf(const std::uint8_t* data, std::size_t size, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    hex += digits[data[i] >> 4];
    hex += digits[data[i] & 0x0F];
  }
  return hex;
}

}  // namespace

// The decoding errors of bad inputs are expected by the million: they go
// nowhere instead of to the terminal.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QRL::setLogSink([](const QRL::LogRecord&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > INT_MAX / 2) return 0;
  const unsigned mode = data[0] % 4;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string text;
  if (mode == 0) {
    text = rest;
  } else if (mode == 1) {
    text = "backup://" + rest;
  } else {
    text = "backup://" + hexOf(data + 1, size - 1, mode == 3) + "&id/x/path";
  }

  const QRL::QRLBackupURI parsed(text);
  fuzz::check(parsed.isValid() || parsed.getStorage() == nullptr, "storage without id");
  const QRL::QRLDSLocation* storage = parsed.getStorage();
  if (storage != nullptr) {
    std::string first;
    fuzz::check(!QRL::encode(*storage, first), "a decoded location does not encode");
    QRL::QRLDSLocation again;
    fuzz::check(!QRL::decode(first, first.size(), again), "an encoded location does not decode");
    std::string second;
    fuzz::check(!QRL::encode(again, second), "a location does not encode twice");
    fuzz::check(first == second, "a location encodes differently after a round trip");
  }
  QRL::QRLURI target;
  if (!parsed.uri(target)) {
    const QRL::QRLBackupURI back(target.getUri());
    fuzz::check(back.isValid(), "a rendered URI does not parse");
    fuzz::check((back.getStorage() == nullptr) == (storage == nullptr), "the storage got lost");
  }
  return 0;
}
