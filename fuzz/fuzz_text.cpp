// The text parser: fromText (whole message) and fromTextToChild (element).

#include <cstdint>
#include <string>

#include "FuzzSupport.h"

// Tries the same text on both parser entries, each against a fresh host message that already has
// content. Accepted text has to survive print and parse unchanged, and refused text has to leave
// the message as it was.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The parser gets no length, so it sees the input only up to its first NUL byte.
  const char* text = input.c_str();

  QRL::QRLMessage* m = fuzz::host();
  const std::string before = fuzz::text(m, "");
  if (m->fromText(text, nullptr) == 0) {
    // Whatever parses prints and parses again to the same message.
    const std::string printed = fuzz::text(m, "");
    QRL::QRLMessage* again = QRL::QRLMsgFactory::createNew();
    fuzz::check(again->fromText(printed.c_str(), nullptr) == 0, "printed text does not parse");
    // Kinds can be compared exactly because both trees came from text, where bytes have already
    // become their Base64 text.
    fuzz::check(
        fuzz::sameTree(fuzz::binary(m)->tree().root, fuzz::binary(again)->tree().root, true),
        "text round trip changed the tree");
    fuzz::check(
        fuzz::sameHeader(fuzz::binary(m)->tree().header, fuzz::binary(again)->tree().header),
        "text round trip changed the header");
    again->destroy();
    // The callback reports whether the same text still parses under a given node budget. The
    // budget outlives the message it was set for, so it goes back to 0 before returning, or later
    // parses would inherit it.
    fuzz::checkBudgetEdge(fuzz::nodesOf(fuzz::binary(m)->tree().root), [&](std::size_t budget) {
      QRL::QRLMessage* t = QRL::QRLMsgFactory::createNew();
      QRL::QRLBinary::setDecodeNodeBudget(budget);
      const bool ok = t->fromText(text, nullptr) == 0;
      QRL::QRLBinary::setDecodeNodeBudget(0);
      t->destroy();
      return ok;
    });
  } else {
    fuzz::check(fuzz::text(m, "") == before, "failed fromText changed the message");
  }
  m->destroy();

  QRL::QRLMessage* parent = fuzz::host();
  const std::string parentBefore = fuzz::text(parent, "");
  QRL::QRLMessageIterator* it = parent->newIterator();
  it->seek(1307);
  if (it->fromTextToChild(text) == 0) {
    fuzz::check(it->curName() == "data", "fromTextToChild moved the iterator");
    // The printed text is dropped; the call only makes the printer walk the tree with the appended
    // child.
    fuzz::text(parent, "  ");
  } else {
    fuzz::check(fuzz::text(parent, "") == parentBefore,
                "failed fromTextToChild changed the message");
  }
  delete it;
  parent->destroy();
  return 0;
}
