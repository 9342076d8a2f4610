// The text form of messages and elements, and text files.
//
// A small XML-like form of our own: "<?qrl 40500?>", an envelope element
// "message" carrying the header as attributes, and the root element. Values
// escape every control byte, so layout can never change a value, and bytes
// from 0x80 pass through, so any value round-trips.

#include <QRLMessage/QRLMsg.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QRLBase64.h"
#include "QRLCodec.h"
#include "QRLNode.h"

namespace QRL {
namespace detail {
namespace {

const char kProlog[] = "<?qrl 40500?>";
const char kEnvelope[] = "message";

const char kHex[] = "0123456789ABCDEF";

// Escapes a value or an attribute; `sep` (when not 0) is a list separator
// that must not appear raw inside an entry.
void escape(std::string& out, std::string_view s, char sep = 0) {
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '"':
        out += "&quot;";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F || (sep && ch == sep)) {
      out += "&#x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      out += ';';
    } else {
      out += ch;
    }
  }
}

std::string generated(int id) { return "_" + std::to_string(id); }

bool isGenerated(std::string_view s, int& id) { return readName(s, id) == NameForm::kGenerated; }

std::string nsName(int id) {
  std::string s = QRLDefaultMap::findNSID(id);
  return s.empty() ? generated(id) : s;
}

std::string typeName(int id) {
  std::string s = QRLDefaultMap::findTypeID(id);
  return s.empty() ? generated(id) : s;
}

struct Writer {
  std::string& out;
  const std::string& indent;

  void line(int level) {
    if (indent.empty()) return;
    const int levels = level < kMaxIndentLevels ? level : kMaxIndentLevels;
    for (int i = 0; i < levels; ++i) out += indent;
  }
  void endLine() {
    if (!indent.empty()) out += '\n';
  }
  void attr(const char* name, std::string_view value, char sep = 0) {
    out += ' ';
    out += name;
    out += "=\"";
    escape(out, value, sep);
    out += '"';
  }
  // A node's value as text: the Base64 of a binary value (which needs no
  // escaping), else the value escaped. False, writing nothing, for a value
  // that cannot fit: no value is shorter as text.
  bool valueText(const Node* n) {
    if (out.size() > kMaxTextSize || n->value.size() > kMaxTextSize - out.size()) return false;
    if (!n->hasBinaryValue()) {
      escape(out, n->value.view());
      return true;
    }
    const std::size_t at = out.size();
    out.resize(at + base64Length(n->value.size()));
    encodeBase64Into(reinterpret_cast<const unsigned char*>(n->value.data()), n->value.size(),
                     &out[at]);
    return true;
  }

  // Writes the start tag of n (without its closing '>' or "/>") and
  // returns its tag, or false for a node the form cannot carry.
  bool open(const Node* n, std::string& tag) {
    const std::string* nameAttr = nullptr;
    if (n->hasName()) {
      if (!n->extra() || n->extra()->name.empty() || n->id != 0) return false;
      const std::string& name = n->extra()->name;
      if (isValidName(name) && name != "_") {
        tag = name;
      } else {
        tag = "_";
        nameAttr = &name;
      }
    } else if (n->id > 0) {
      tag = QRLDefaultMap::findElemID(n->id);
      if (!isValidName(tag)) tag = generated(n->id);
    } else if (n->id == 0) {
      tag = "_";
    } else {
      return false;
    }
    out += '<';
    out += tag;
    if (nameAttr) attr("name", *nameAttr);
    if (n->elemNs < 0) return false;
    if (n->elemNs > 0) attr("ns", nsName(n->elemNs));
    if (n->hasStamp()) {
      std::string ns, type;
      if (n->flags & kStampByName) {
        if (!n->extra() || n->extra()->stampType.empty()) return false;
        escape(ns, n->extra()->stampNs, ':');
        // A raw "_<id>" type names a type id (one without a name of its
        // own); a stamp name of that form is written escaped.
        int id;
        const bool looksLikeId = isGenerated(n->extra()->stampType, id);
        if (looksLikeId) type = "&#x5F;";
        escape(type, n->extra()->stampType.substr(looksLikeId ? 1 : 0), ':');
      } else {
        if (n->typeNs() < 0 || n->typeId() <= 0) return false;
        if (n->typeNs() > 0) escape(ns, nsName(n->typeNs()), ':');
        escape(type, typeName(n->typeId()), ':');
      }
      out += " type=\"";
      out += ns;
      out += ':';
      out += type;
      out += '"';
    }
    if (n->firstChild && !n->value.empty()) {
      out += " v=\"";
      if (!valueText(n)) return false;
      out += '"';
    }
    return true;
  }

  // The element of root with its subtree, walked over the links.
  bool element(const Node* root, int level) {
    std::vector<std::string> tags;
    const Node* n = root;
    for (;;) {
      if (out.size() > kMaxTextSize) return false;
      std::string tag;
      line(level);
      if (!open(n, tag)) return false;
      if (n->firstChild) {
        out += '>';
        endLine();
        if (static_cast<int>(tags.size()) + 2 > kMaxDepth) return false;
        tags.push_back(std::move(tag));
        ++level;
        n = n->firstChild;
        continue;
      }
      if (n->value.empty()) {
        out += "/>";
      } else {
        out += '>';
        if (!valueText(n)) return false;
        out += "</";
        out += tag;
        out += '>';
      }
      endLine();
      for (;;) {
        if (n == root) return out.size() <= kMaxTextSize;
        if (n->next) {
          n = n->next;
          break;
        }
        n = n->parent;
        --level;
        line(level);
        out += "</";
        out += tags.back();
        out += '>';
        endLine();
        tags.pop_back();
      }
    }
  }

  bool message(const Node* root, const Header& h) {
    out += kProlog;
    endLine();
    out += '<';
    out += kEnvelope;
    if (h.hasTime) attr("time", std::to_string(h.time));
    if (h.hasId) attr("id", h.id);
    if (h.hasOrigin) attr("origin", h.origin);
    if (h.hasSession) attr("session", h.session);
    if (!h.targets.empty()) {
      out += " targets=\"";
      for (std::size_t i = 0; i < h.targets.size(); ++i) {
        if (h.targets[i].empty()) return false;
        if (i) out += ',';
        escape(out, h.targets[i], ',');
      }
      out += '"';
    }
    out += '>';
    endLine();
    if (!element(root, 1)) return false;
    out += "</";
    out += kEnvelope;
    out += '>';
    endLine();
    return out.size() <= kMaxTextSize;
  }
};

// Writes the decoded form of raw text [b, e) into out, which holds e - b
// bytes (no reference is shorter than the byte it stands for), and sets its
// length: the five escapes of the writer and character references of byte
// values, nothing else.
bool unescapeTo(const char* b, const char* e, char* const out, std::size_t& length) {
  char* o = out;
  while (b < e) {
    const char* amp =
        static_cast<const char*>(std::memchr(b, '&', static_cast<std::size_t>(e - b)));
    const char* stop = amp ? amp : e;
    for (const char* q = b; q < stop; ++q)
      if (*q == '<') return false;
    std::memcpy(o, b, static_cast<std::size_t>(stop - b));
    o += stop - b;
    if (!amp) break;
    const char* semi = amp + 1;
    while (semi < e && semi - amp <= 12 && *semi != ';') ++semi;
    if (semi >= e || *semi != ';') return false;
    const std::string_view ent(amp + 1, static_cast<std::size_t>(semi - amp - 1));
    if (ent == "amp") {
      *o++ = '&';
    } else if (ent == "lt") {
      *o++ = '<';
    } else if (ent == "gt") {
      *o++ = '>';
    } else if (ent == "quot") {
      *o++ = '"';
    } else if (ent.size() >= 2 && ent[0] == '#') {
      const bool hex = ent[1] == 'x';
      const std::size_t start = hex ? 2 : 1;
      if (start >= ent.size()) return false;
      unsigned v = 0;
      for (std::size_t i = start; i < ent.size(); ++i) {
        const char c = ent[i];
        unsigned d;
        if (c >= '0' && c <= '9') {
          d = static_cast<unsigned>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
          d = static_cast<unsigned>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
          d = static_cast<unsigned>(c - 'A' + 10);
        } else {
          return false;
        }
        v = v * (hex ? 16 : 10) + d;
        if (v > 255) return false;
      }
      *o++ = static_cast<char>(v);
    } else {
      return false;
    }
    b = semi + 1;
  }
  length = static_cast<std::size_t>(o - out);
  return true;
}

bool decoded(std::string_view raw, std::string& out) {
  out.resize(raw.size());
  std::size_t n = 0;
  if (!unescapeTo(raw.data(), raw.data() + raw.size(), &out[0], n)) return false;
  out.resize(n);
  return true;
}

// Decodes straight into a node's value; a failure leaves it empty.
bool decodedValue(const char* b, const char* e, Value& v, ByteStore& bytes) {
  std::size_t n = 0;
  const bool ok = unescapeTo(b, e, v.prepare(bytes, static_cast<std::size_t>(e - b)), n);
  v.commit(bytes, ok ? n : 0);
  return ok;
}

bool allBlank(const char* b, const char* e) {
  for (; b < e; ++b)
    if (!isBlankOrNewline(*b)) return false;
  return true;
}

struct Attr {
  std::string_view name;
  std::string_view raw;  // the value as written, before unescaping
};

constexpr std::size_t kMaxAttrs = 8;

struct StartTag {
  std::string_view tag;
  Attr attrs[kMaxAttrs];
  std::size_t count = 0;
  bool selfClosed = false;

  // The raw value of an attribute, refusing duplicates: a second
  // occurrence of a name fails the whole tag.
  bool find(std::string_view name, const std::string_view*& raw) const {
    raw = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
      if (attrs[i].name != name) continue;
      if (raw) return false;
      raw = &attrs[i].raw;
    }
    return true;
  }
  bool onlyKnown(std::initializer_list<std::string_view> known) const {
    for (std::size_t i = 0; i < count; ++i) {
      bool ok = false;
      for (std::string_view k : known) ok = ok || attrs[i].name == k;
      if (!ok) return false;
    }
    return true;
  }
};

struct Frame {
  Node* node;
  std::string_view tag;
  bool hasChild;
  bool hasV;       // the value came from the "v" attribute
  bool nonLayout;  // text so far is more than blanks
};

class Parser {
 public:
  Parser(const char* text, std::size_t size, Tree& tree)
      : p_(text), end_(text + size), tree_(tree) {}

  bool message() {
    skipBlanks();
    if (!accept(kProlog)) return false;
    skipBlanks();
    StartTag env;
    if (!startTag(env) || env.tag != kEnvelope || env.selfClosed) return false;
    if (!envelope(env)) return false;
    skipBlanks();
    if (!element(tree_.root)) return false;
    skipBlanks();
    if (!accept("</") || !accept(kEnvelope)) return false;
    skipBlanks();
    if (!accept(">")) return false;
    skipBlanks();
    return p_ == end_;
  }

  bool elementOnly() {
    skipBlanks();
    if (!element(tree_.root)) return false;
    skipBlanks();
    return p_ == end_;
  }

 private:
  bool accept(std::string_view s) {
    if (static_cast<std::size_t>(end_ - p_) < s.size() || std::memcmp(p_, s.data(), s.size()) != 0)
      return false;
    p_ += s.size();
    return true;
  }

  bool skipBlanks() {
    const char* b = p_;
    while (p_ < end_ && isBlankOrNewline(*p_)) ++p_;
    return p_ != b;
  }

  bool name(std::string_view& out) {
    const char* b = p_;
    if (p_ == end_ || !isNameStart(*p_)) return false;
    while (p_ < end_ && isNameChar(*p_)) ++p_;
    out = std::string_view(b, static_cast<std::size_t>(p_ - b));
    return true;
  }

  // At '<': the tag name, its attributes and '>' or "/>".
  bool startTag(StartTag& t) {
    if (!accept("<") || !name(t.tag)) return false;
    for (;;) {
      const bool blank = skipBlanks();
      if (p_ == end_) return false;
      if (*p_ == '>') {
        ++p_;
        return true;
      }
      if (*p_ == '/') {
        ++p_;
        t.selfClosed = true;
        return accept(">");
      }
      if (!blank || t.count == kMaxAttrs) return false;
      Attr& a = t.attrs[t.count++];
      if (!name(a.name)) return false;
      skipBlanks();
      if (!accept("=")) return false;
      skipBlanks();
      if (!accept("\"")) return false;
      const char* b = p_;
      while (p_ < end_ && *p_ != '"' && *p_ != '<') ++p_;
      if (p_ == end_ || *p_ != '"') return false;
      a.raw = std::string_view(b, static_cast<std::size_t>(p_ - b));
      ++p_;
    }
  }

  bool envelope(const StartTag& t) {
    if (!t.onlyKnown({"time", "id", "origin", "session", "targets"})) return false;
    Header& h = tree_.header;
    const std::string_view* raw;
    std::string s;
    if (!t.find("time", raw)) return false;
    if (raw) {
      if (!decoded(*raw, s) || s.empty()) return false;
      const char* e = s.data() + s.size();
      const auto r = std::from_chars(s.data(), e, h.time);
      if (r.ec != std::errc() || r.ptr != e) return false;
      h.hasTime = true;
    }
    const std::pair<const char*, std::pair<bool*, std::string*>> texts[] = {
        {"id", {&h.hasId, &h.id}},
        {"origin", {&h.hasOrigin, &h.origin}},
        {"session", {&h.hasSession, &h.session}}};
    for (const auto& x : texts) {
      if (!t.find(x.first, raw)) return false;
      if (raw) {
        if (!decoded(*raw, *x.second.second)) return false;
        *x.second.first = true;
      }
    }
    if (!t.find("targets", raw)) return false;
    if (raw) {
      // Split before unescaping: a ',' inside an entry is escaped.
      std::string_view rest = *raw;
      for (;;) {
        const std::size_t comma = rest.find(',');
        if (!decoded(rest.substr(0, comma), s)) return false;
        h.targets.push_back(s);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
      if (!targetsValid(h.targets)) return false;
    }
    return true;
  }

  // Identity, namespace, stamp and "v" of a node element.
  bool apply(const StartTag& t, Node* n, bool& hasV) {
    if (!t.onlyKnown({"name", "ns", "type", "v"})) return false;
    const std::string_view* raw;
    std::string s;
    if (!t.find("name", raw)) return false;
    if (t.tag == "_") {
      if (raw && (!decoded(*raw, s) || !setNodeName(*n, s))) return false;
    } else {
      if (raw || !setNodeName(*n, t.tag)) return false;
    }
    if (!t.find("ns", raw)) return false;
    if (raw) {
      if (!decoded(*raw, s)) return false;
      const int ns = QRLDefaultMap::findNSName(s);
      if (ns <= 0) return false;
      n->elemNs = ns;
    }
    if (!t.find("type", raw)) return false;
    if (raw) {
      // Split at the first raw ':'; one inside a name is escaped.
      const std::size_t colon = raw->find(':');
      const std::string_view rawType =
          colon == std::string_view::npos ? *raw : raw->substr(colon + 1);
      std::string ns, type;
      if (colon != std::string_view::npos && !decoded(raw->substr(0, colon), ns)) return false;
      int nsId = ns.empty() ? 0 : QRLDefaultMap::findNSName(ns);
      int typeId;
      if (isGenerated(rawType, typeId) && (ns.empty() || nsId > 0)) {
        // A type id without a name of its own.
        n->setStampIds(nsId, typeId);
        n->flags |= kHasStamp;
      } else if (!decoded(rawType, type) || !setNodeStamp(n, std::move(ns), std::move(type))) {
        return false;
      }
    }
    if (!t.find("v", raw)) return false;
    hasV = raw != nullptr;
    if (raw && !decodedValue(raw->data(), raw->data() + raw->size(), n->value, tree_.pool.bytes()))
      return false;
    return true;
  }

  // One element with its content, filled into n; explicit stack, no
  // recursion.
  bool element(Node* top) {
    const std::size_t budget = decodeNodeBudget();
    std::size_t nodes = 1;
    StartTag t;
    bool hasV = false;
    if (!startTag(t) || !apply(t, top, hasV)) return false;
    if (t.selfClosed) return true;
    std::vector<Frame> stack;
    stack.push_back({top, t.tag, false, hasV, false});
    while (!stack.empty()) {
      Frame& f = stack.back();
      const char* b = p_;
      while (p_ < end_ && *p_ != '<') ++p_;
      if (p_ != b) {
        const bool blank = allBlank(b, p_);
        if (f.hasChild || f.hasV) {
          // Only layout may stand between child elements.
          if (!blank) return false;
        } else {
          f.nonLayout = f.nonLayout || !blank;
          if (!decodedValue(b, p_, f.node->value, tree_.pool.bytes())) return false;
        }
      }
      if (end_ - p_ < 2) return false;
      if (p_[1] == '/') {
        p_ += 2;
        std::string_view closing;
        if (!name(closing) || closing != f.tag) return false;
        skipBlanks();
        if (!accept(">")) return false;
        stack.pop_back();
        continue;
      }
      if (p_[1] == '!' || p_[1] == '?') return false;
      if (!f.hasChild) {
        if (f.nonLayout) return false;
        if (!f.hasV) f.node->value.clear(tree_.pool.bytes());
        f.hasChild = true;
      }
      if (stack.size() >= static_cast<std::size_t>(kMaxDepth) || ++nodes > budget) return false;
      Node* c = tree_.pool.alloc();
      appendChild(f.node, c);
      StartTag ct;
      bool childV = false;
      if (!startTag(ct) || !apply(ct, c, childV)) return false;
      if (!ct.selfClosed) stack.push_back({c, ct.tag, false, childV, false});
    }
    return true;
  }

  const char* p_;
  const char* end_;
  Tree& tree_;
};

bool parsable(const char* text, std::size_t size) {
  return text && size <= kMaxTextSize && !std::memchr(text, 0, size);
}

// Whether the text holds more elements than the node budget allows, told
// before anything is built. In a text that parses, every '<' before a name
// starts an element (values and attributes hold no raw '<'), so the count
// is exact there; the envelope of the whole-message form is no node. An
// element takes at least four bytes ("<a/>"), so only a text long enough
// to exceed the budget is counted.
bool overBudget(const char* text, std::size_t size, bool envelope) {
  const std::size_t budget = decodeNodeBudget() + (envelope ? 1 : 0);
  if (size / 4 <= budget) return false;
  std::size_t elements = 0;
  const char* const end = text + size;
  for (const char* p = text;; ++p) {
    p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
    if (!p) return false;
    if (p + 1 < end && isNameStart(p[1]) && ++elements > budget) return true;
  }
}

}  // namespace

bool textWrite(const Node* node, const Header* header, const std::string& indent,
               std::string& out) {
  if (!node) return false;
  for (char c : indent)
    if (c != ' ' && c != '\t') return false;  // anything else would not read back
  Writer w{out, indent};
  return header ? w.message(node, *header) : w.element(node, 0);
}

bool textParseMessage(const char* text, std::size_t size, Tree& out) {
  if (!parsable(text, size) || overBudget(text, size, true)) return false;
  Parser parser(text, size, out);
  return parser.message();
}

bool textParseElement(const char* text, std::size_t size, Tree& out) {
  if (!parsable(text, size) || overBudget(text, size, false)) return false;
  Parser parser(text, size, out);
  return parser.elementOnly();
}

}  // namespace detail

namespace {

char* toMalloc(const std::string& s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (!p) return nullptr;
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

std::size_t textLength(const char* text) { return strnlen(text, detail::kMaxTextSize + 1); }

bool writeAll(int fd, const std::string& data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// The temporary beside path: ".<name>.tmp.XXXXXX" in the same folder, so
// that one left by a process killed mid-write is hidden and recognisable.
std::vector<char> temporaryTemplate(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::string t = path.substr(0, base) + "." + path.substr(base) + ".tmp.XXXXXX";
  return std::vector<char>(t.c_str(), t.c_str() + t.size() + 1);
}

// Replaces path by data through a temporary file in the same folder, so a
// crash leaves either the old file or the new one. An existing file keeps
// its permission bits and nothing more (no setuid, setgid or sticky bit);
// a new one is readable and writable by its owner only, since
// configuration files hold credentials.
int writeFileAtomic(const std::string& path, const std::string& data) {
  if (path.empty() || path.back() == '/') return -1;
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return -1;
  std::vector<char> tmp = temporaryTemplate(path);
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  bool ok = ::fchmod(fd, exists ? (st.st_mode & 0777) : (S_IRUSR | S_IWUSR)) == 0;
  ok = ok && writeAll(fd, data) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tmp.data(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.data());
    return -1;
  }
  // Make the rename itself durable; a failure here no longer loses data.
  std::string dir = path;
  const std::size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
  return 0;
}

// Reads a regular file of at most the text limit. Anything else (a folder,
// a pipe that would block) fails at once.
bool readFile(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<std::uint64_t>(st.st_size) <= detail::kMaxTextSize;
  if (ok) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else if (n == 0) {
      break;
    } else if (out.size() + static_cast<std::size_t>(n) > detail::kMaxTextSize) {
      ok = false;
    } else {
      out.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

char* QRLBinary::toText(const QRLMessageIterator* it, const std::string& indent,
                        int version) const {
  if (version != QRL_MESSAGE_VERSION) return nullptr;
  try {
    std::string s;
    if (!it) {
      if (!detail::textWrite(tree().root, &tree().header, indent, s)) return nullptr;
    } else {
      const detail::Node* node = detail::ownNode(this, it);
      if (!node || !detail::textWrite(node, nullptr, indent, s)) return nullptr;
    }
    return toMalloc(s);
  } catch (const std::exception&) {
    return nullptr;
  }
}

int QRLBinary::fromText(const char* text, QRLMessageIterator* it) {
  if (!text) return -1;
  if (it) {
    if (it->getMessage() != this) return -1;
    return it->fromTextToChild(text);
  }
  try {
    std::unique_ptr<detail::Tree> t(new detail::Tree);
    if (!detail::textParseMessage(text, textLength(text), *t)) return -1;
    replaceTree(std::move(t));
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

int QRLBinary::toTextFile(const std::string& path) const {
  try {
    std::string s;
    if (!detail::textWrite(tree().root, &tree().header, "  ", s)) return -1;
    return writeFileAtomic(path, s);
  } catch (const std::exception&) {
    return -1;
  }
}

int QRLBinary::fromTextFile(const std::string& path) {
  try {
    std::string s;
    if (!readFile(path, s)) return -1;
    std::unique_ptr<detail::Tree> t(new detail::Tree);
    if (!detail::textParseMessage(s.data(), s.size(), *t)) return -1;
    replaceTree(std::move(t));
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

char* QRLBinaryIterator::toTextFromChild() const {
  if (!msg_ || !cur_) return nullptr;
  try {
    std::string s;
    if (!detail::textWrite(cur_, nullptr, "", s)) return nullptr;
    return toMalloc(s);
  } catch (const std::exception&) {
    return nullptr;
  }
}

int QRLBinaryIterator::fromTextToChild(const char* text) {
  if (!msg_ || !cur_ || !text) return -1;
  try {
    detail::Tree t;
    if (!detail::textParseElement(text, textLength(text), t) ||
        !detail::fitsBelow(cur_, detail::heightOf(t.root)))
      return -1;
    detail::appendChild(cur_, detail::copySubtree(t.root, msg_->tree()));
    msg_->touch();
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace QRL
