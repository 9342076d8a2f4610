// Decode, encode, decode again and compare: the first byte picks the input
// form (binary, message text, element text); every accepted tree must come
// back unchanged through both forms, and printing must be deterministic.

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"

namespace {

using QRL::QRLBinary;
using QRL::QRLMessage;
using QRL::QRLMsgFactory;

// exactKind for the binary form, which keeps bytes as bytes; the text form
// keeps what readers see of them, their Base64 text.
void compare(QRLMessage* a, QRLMessage* b, bool header, bool exactKind, const char* what) {
  fuzz::check(fuzz::sameTree(fuzz::binary(a)->tree().root, fuzz::binary(b)->tree().root, exactKind),
              what);
  if (header)
    fuzz::check(fuzz::sameHeader(fuzz::binary(a)->tree().header, fuzz::binary(b)->tree().header),
                what);
}

QRLMessage* decode(unsigned mode, const std::string& in) {
  if (mode == 0) return QRLMsgFactory::createNew(in.data(), static_cast<int>(in.size()));
  QRLMessage* m = QRLMsgFactory::createNew();
  if (mode == 1) {
    if (m->fromText(in.c_str(), nullptr) == 0) return m;
    m->destroy();
    return nullptr;
  }
  // An element text: its node becomes the root, as the subtree binary form.
  QRL::QRLMessageIterator* it = m->newIterator();
  const int rc = it->fromTextToChild(in.c_str());
  delete it;
  QRLMessage* result = nullptr;
  if (rc == 0) {
    char* buf = nullptr;
    int n = 0;
    it = m->newIterator();
    it->firstChild();
    fuzz::check(it->serializeFromChild(&buf, &n) == 0, "element does not encode");
    delete it;
    result = QRLMsgFactory::createNew(buf, n);
    fuzz::check(result != nullptr, "subtree form does not decode");
    std::free(buf);
  }
  m->destroy();
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > INT_MAX) return 0;
  const unsigned mode = data[0] % 3;
  const std::string in(reinterpret_cast<const char*>(data + 1), size - 1);
  QRLMessage* m = decode(mode, in);
  if (!m) return 0;

  // Binary, whole message: the same bytes twice, the same tree back.
  const std::string bytes = fuzz::wholeBytes(m);
  fuzz::check(fuzz::wholeBytes(m) == bytes, "binary encoding is not deterministic");
  QRLMessage* b = QRLMsgFactory::createNew(bytes.data(), static_cast<int>(bytes.size()));
  fuzz::check(b != nullptr, "binary encoding does not decode");
  compare(m, b, true, true, "binary round trip changed the message");
  fuzz::check(fuzz::wholeBytes(b) == bytes, "re-encoding gives other bytes");
  b->destroy();

  // Text, compact and indented.
  for (const char* indent : {"", "  "}) {
    const std::string t = fuzz::text(m, indent);
    QRLMessage* c = QRLMsgFactory::createNew();
    fuzz::check(c->fromText(t.c_str(), nullptr) == 0, "printed text does not parse");
    compare(m, c, true, false, "text round trip changed the message");
    fuzz::check(fuzz::text(c, indent) == t, "printing again gives another text");
    c->destroy();
  }

  // Element text of the root, appended under a fresh root.
  QRL::QRLMessageIterator* it = m->newIterator();
  char* element = it->toTextFromChild();
  fuzz::check(element != nullptr, "root does not print as an element");
  delete it;
  QRLMessage* d = QRLMsgFactory::createNew();
  it = d->newIterator();
  // Refused only where the fresh root makes the tree too deep.
  const bool fits = fuzz::height(fuzz::binary(m)->tree().root) < QRL::detail::kMaxDepth;
  const int appended = it->fromTextToChild(element);
  fuzz::check((appended == 0) == fits, "element text does not parse");
  if (appended == 0)
    fuzz::check(fuzz::sameTree(fuzz::binary(m)->tree().root,
                               fuzz::binary(d)->tree().root->firstChild, false),
                "element round trip changed the tree");
  std::free(element);
  delete it;
  d->destroy();

  m->destroy();
  return 0;
}
