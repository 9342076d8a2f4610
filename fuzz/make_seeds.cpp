// Writes the seed corpus of the fuzz targets: valid encodings of a few
// messages, made by the library itself, so the seeds follow the forms.
//   make_seeds DIR   (creates DIR/binary, DIR/text, DIR/roundtrip)

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace {

using QRL::QRLMessage;
using QRL::QRLMessageIterator;

// Binary mode and the explicit size keep NUL bytes and line ends exactly as they are in data.
void writeFile(const std::string& path, const std::string& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  fuzz::check(f != nullptr, "cannot write a seed file");
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

QRLMessage* small() {
  QRLMessage* m = QRL::QRLMsgFactory::createNew();
  QRLMessageIterator* it = m->newIterator();
  it->putValue("v", 1026);
  delete it;
  return m;
}

// Puts many features into one message: header fields, numeric and named nodes, types, several
// value kinds and nested children. newChild moves the iterator into the new node, so the order of
// the calls decides the nesting.
QRLMessage* rich() {
  QRLMessage* m = QRL::QRLMsgFactory::createNew();
  m->setTime(1700000000);
  m->setID("id-1", false);
  m->setOrigin("{00000000-0000-0000-0000-000000000001}");
  m->setSession("s");
  m->addTarget("a,b");
  m->addTarget("c");
  QRLMessageIterator* it = m->newIterator();
  it->newChild(1307);
  it->saveNamespace(292);
  it->newChild(1185);
  it->setComplexType(292, 120);
  it->putValue(40500, 1223);
  it->putValueLongLong(-5, 1010);
  it->putValueDouble(0.5, 1018);
  // The length is given because the literal starts with a NUL and would otherwise make an empty
  // string.
  it->putValueBase64(std::string("\0\xff", 2), 1224);
  it->putChild(1912);
  // Every byte value once, NUL and markup characters included, so both forms have to carry them
  // all.
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  it->putValue(all, 1026);
  it->newChild("system");
  it->setComplexType("foo", "Bar");
  it->newChild("log_level");
  it->putValue("4", 0);
  // One step leaves "log_level" and the next leaves "system", so node 1862 becomes a sibling of
  // "system".
  it->seekUp();
  it->seekUp();
  it->newChild(1862);
  // A value of blanks alone, which a text form could easily lose.
  it->putValue("  ", 0);
  it->putChild(1017);
  delete it;
  return m;
}

// Each newChild descends, giving a chain of 40 nested nodes with the value at the innermost.
QRLMessage* deep() {
  QRLMessage* m = QRL::QRLMsgFactory::createNew();
  QRLMessageIterator* it = m->newIterator();
  for (int i = 0; i < 40; ++i) it->newChild(1017);
  it->putValue("leaf", 0);
  delete it;
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // The empty entry comes first because mkdir makes one level only. Results are ignored so that
  // existing folders are accepted; a folder that is really missing shows up when writeFile cannot
  // open its file.
  for (const char* sub : {"", "/binary", "/text", "/roundtrip"}) ::mkdir((dir + sub).c_str(), 0755);

  std::vector<QRLMessage*> messages = {small(), rich(), deep()};
  int n = 0;
  for (QRLMessage* m : messages) {
    const std::string id = std::to_string(n++);
    const std::string whole = fuzz::wholeBytes(m);
    QRLMessageIterator* it = m->newIterator();
    // Moves off the root's position, so that the subtree and element forms below hold the first
    // child and not the whole tree.
    it->firstChild();
    char* buf = nullptr;
    int len = 0;
    fuzz::check(it->serializeFromChild(&buf, &len) == 0, "subtree does not encode");
    // Copied by length, since the encoding may hold NUL bytes, and before the buffer is freed.
    const std::string subtree(buf, static_cast<std::size_t>(len));
    std::free(buf);
    char* el = it->toTextFromChild();
    fuzz::check(el != nullptr, "element does not print");
    const std::string element(el);
    std::free(el);
    delete it;
    const std::string compact = fuzz::text(m, "");
    const std::string pretty = fuzz::text(m, "  ");

    writeFile(dir + "/binary/whole" + id, whole);
    writeFile(dir + "/binary/subtree" + id, subtree);
    writeFile(dir + "/text/compact" + id, compact);
    writeFile(dir + "/text/pretty" + id, pretty);
    writeFile(dir + "/text/element" + id, element);
    // The round trip target takes its first byte modulo 3 as the input form: 0 binary, 1 message
    // text, 2 element text. Subtrees share 0 with whole messages because the same decoder reads
    // both. The count constructor is needed, as a "\0" literal would add nothing.
    writeFile(dir + "/roundtrip/binary" + id, std::string(1, '\0') + whole);
    writeFile(dir + "/roundtrip/subtree" + id, std::string(1, '\0') + subtree);
    writeFile(dir + "/roundtrip/text" + id, std::string(1, '\1') + pretty);
    writeFile(dir + "/roundtrip/element" + id, std::string(1, '\2') + element);
    m->destroy();
  }
  return 0;
}
