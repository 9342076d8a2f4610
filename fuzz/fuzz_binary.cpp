// The binary decoder: createNew, init and deserializeToChild over any bytes.

#include <climits>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > INT_MAX) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  const int length = static_cast<int>(size);

  QRL::QRLMessage* decoded = QRL::QRLMsgFactory::createNew(bytes, length);
  // Whatever decodes encodes again.
  if (decoded) fuzz::wholeBytes(decoded);

  QRL::QRLMessage* target = fuzz::host();
  const std::string before = fuzz::wholeBytes(target);
  const int rc = fuzz::binary(target)->init(bytes, length);
  fuzz::check((rc == 0) == (decoded != nullptr), "init and createNew disagree");
  if (rc != 0) fuzz::check(fuzz::wholeBytes(target) == before, "failed init changed the message");
  target->destroy();

  QRL::QRLMessage* parent = fuzz::host();
  const std::string parentBefore = fuzz::wholeBytes(parent);
  QRL::QRLMessageIterator* it = parent->newIterator();
  it->seek(1307);
  const int rc2 = it->deserializeToChild(bytes, length);
  fuzz::check((rc2 == 0) == (decoded != nullptr), "deserializeToChild and createNew disagree");
  if (rc2 != 0) {
    fuzz::check(fuzz::wholeBytes(parent) == parentBefore, "failed deserializeToChild changed the message");
  } else {
    fuzz::check(it->curName() == "data", "deserializeToChild moved the iterator");
  }
  delete it;
  parent->destroy();
  if (decoded) decoded->destroy();
  return 0;
}
