/*
 * Builds the messages that the encoding tests work on and turns them into text that can be
 * compared. A sample's function is run by build() on a new message through a cursor at its root;
 * dump() then writes header and nodes into one string, so two messages match when their strings
 * do. wholeBytes() and text() instead go through the message's own encoders and release the
 * buffers these return. Failures are reported through gtest, so the helpers belong inside a
 * running test.
 */
#pragma once
// Sample messages and a structural dump for the encoding tests. The dump
// reads the tree's own fields, so a round trip is checked independently of
// the encoders under test.

#include <QRLMessage/QRLMsg.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../../../platform/QRLMessage/src/QRLBase64.h"
#include "../../../platform/QRLMessage/src/QRLNode.h"
#include "QRLTestMessage.h"

namespace codectest {

typedef qrltest::MessagePtr Msg;
// newIterator() hands its result to the caller, and this pointer deletes it.
typedef std::unique_ptr<QRL::QRLMessageIterator> Iter;

inline Msg newMessage() { return Msg(QRL::QRLMsgFactory::createNew()); }
inline Iter root(const Msg& m) { return Iter(m->newIterator()); }

inline const QRL::detail::Tree& treeOf(const QRL::QRLMessage* m) {
  // Casting to a reference makes a message of another class throw std::bad_cast instead of
  // yielding a null pointer.
  return dynamic_cast<const QRL::QRLBinary&>(*m).tree();
}

inline std::string quoted(const std::string& s) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  // The unsigned type matters: a byte above 0x7f in a signed char would be negative and index
  // outside the digits below.
  for (unsigned char c : s) {
    // Quote and backslash are escaped along with the unprintable bytes, so two different strings
    // cannot look alike in a dump. A newline becomes \x0a.
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out + "\"";
}

// A node's value as every reader sees it: the Base64 of bytes held as
// bytes, else the value itself.
inline std::string valueText(const QRL::detail::Node& n) {
  if (!n.hasBinaryValue()) return std::string(n.value.view());
  // The text is sized first because the encoder writes into memory it is given: 3 bytes need 4
  // characters.
  std::string text(QRL::detail::base64Length(n.value.size()), '\0');
  QRL::detail::encodeBase64Into(reinterpret_cast<const unsigned char*>(n.value.data()),
                                n.value.size(), &text[0]);
  return text;
}

// One line per node in document order, indented by depth.
inline std::string dumpNode(const QRL::detail::Node* top) {
  using QRL::detail::Node;
  // Walks with parent and sibling links instead of recursion, so the depth of the tree costs no
  // stack. top must not be null.
  std::string out;
  const Node* n = top;
  int depth = 0;
  for (;;) {
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ');
    // A name is shown in quotes and an id as a number, so a node that changed from one to the
    // other differs in the dump. The "?" stands in when a node claims a name but has no extra
    // record, which keeps a damaged node printable.
    if (n->hasName())
      out += "name=" + quoted(n->extra() ? n->extra()->name : "?");
    else
      out += "id=" + std::to_string(n->id);
    if (n->elemNs) out += " ns=" + std::to_string(n->elemNs);
    if (n->hasStamp()) {
      // The two stamp forms also print differently: 292:120 for ids, "foo":"Bar" for names.
      if (n->flags & QRL::detail::kStampByName)
        out += " stamp=" + quoted(n->extra() ? n->extra()->stampNs : "?") + ":" +
               quoted(n->extra() ? n->extra()->stampType : "?");
      else
        out += " stamp=" + std::to_string(n->typeNs()) + ":" + std::to_string(n->typeId());
    }
    out += " value=" + quoted(valueText(*n)) + "\n";
    if (n->firstChild) {
      n = n->firstChild;
      ++depth;
      continue;
    }
    // After a leaf, climbs until a node has a next sibling or top is reached. Climbing stops at
    // top even if top has siblings, so dumping one child of a larger tree prints that child's
    // subtree only.
    while (n != top && !n->next) {
      n = n->parent;
      --depth;
    }
    if (n == top) return out;
    n = n->next;
  }
}

inline std::string dumpHeader(const QRL::detail::Header& h) {
  std::string out = "header";
  // Presence is tested by flag, not by content: an id set to "" prints as id="" while an absent
  // one prints nothing.
  if (h.hasTime) out += " time=" + std::to_string(h.time);
  if (h.hasId) out += " id=" + quoted(h.id);
  if (h.hasOrigin) out += " origin=" + quoted(h.origin);
  if (h.hasSession) out += " session=" + quoted(h.session);
  for (const std::string& t : h.targets) out += " target=" + quoted(t);
  return out + "\n";
}

inline std::string dump(const QRL::QRLMessage* m) {
  return dumpHeader(treeOf(m).header) + dumpNode(treeOf(m).root);
}

inline std::string allBytes() {
  std::string s;
  // The counter is an int because a char could not reach 256 and end the loop.
  for (int c = 0; c < 256; ++c) s += static_cast<char>(c);
  return s;
}

struct Sample {
  const char* name;
  // Receives a new message and a cursor at its root, and fills them in.
  std::function<void(QRL::QRLMessage&, QRL::QRLMessageIterator&)> build;
};

// A failed ASSERT returns from the function it stands in, here this helper alone. The failure is
// recorded, and the sample goes on building.
inline void expectOk(int rc) { ASSERT_EQ(0, rc); }

// Messages covering what the forms must carry.
inline std::vector<Sample> samples() {
  using QRL::QRLMessage;
  using QRL::QRLMessageIterator;
  return {
      {"empty root", [](QRLMessage&, QRLMessageIterator&) {}},
      {"value kinds",
       [](QRLMessage&, QRLMessageIterator& it) {
         // newChild() moves the cursor into the new node, so the values that follow become its
         // children. putValue() with an id leaves the cursor where it is.
         expectOk(it.newChild(1307));
         expectOk(it.putValue(std::string("text"), 1026));
         expectOk(it.putValue(-7, 1010));
         expectOk(it.putValue(static_cast<int>(4294967295u), 1010));
         expectOk(it.putValueLongLong(INT64_MIN, 1018));
         expectOk(it.putValueDouble(0.1, 1018));
         expectOk(it.putValueDouble(-std::numeric_limits<double>::infinity(), 1018));
         expectOk(it.putValueTime(-62135596801LL, 1007));
         expectOk(it.putValueTimeZone(4600, 100, 1007));
         // The explicit length keeps the leading zero byte; a plain literal would give an empty
         // string.
         expectOk(it.putValueBase64(std::string("\0\x80\xff", 3), 1224));
       }},
      {"stamps and namespaces",
       [](QRLMessage&, QRLMessageIterator& it) {
         expectOk(it.saveNamespace(292));
         expectOk(it.newChild(1185));
         expectOk(it.setComplexType(292, 120));
         expectOk(it.putChild(1223));
         expectOk(it.newChild(1017));
         expectOk(it.setComplexType(0, 121));  // no namespace
         expectOk(it.setNamespace(296));
         expectOk(it.seekUp());
         expectOk(it.newChild(1017));
         expectOk(it.setComplexType("foo", "Bar"));  // by names
         expectOk(it.seekUp());
         expectOk(it.newChild(1017));
         expectOk(it.setComplexType("qrl", "Unknown"));  // known namespace, unknown type
         expectOk(it.seekUp());
         expectOk(it.newChild(1017));
         expectOk(it.setComplexType(292, 5));  // a simple type id has no name
         expectOk(it.seekUp());
         expectOk(it.newChild(1017));
         expectOk(it.setComplexType("qrl", "_5"));  // a name of the generated form
         expectOk(it.seekUp());
         expectOk(it.newChild(1017));
         expectOk(it.setComplexType(999999, 777777));  // ids without names
         expectOk(it.seekUp());
         expectOk(it.newChild(1017));
         expectOk(it.setComplexType(292, 101));  // the lowest stamped type id, no name
       }},
      {"name-only nodes",
       [](QRLMessage&, QRLMessageIterator& it) {
         // These three calls nest: there is no seekUp() between them, so "log_level" lies inside
         // 1862's kind of named parent, two levels below "system".
         expectOk(it.newChild("system"));
         expectOk(it.newChild("configuration"));  // a vocabulary name: an id
         expectOk(it.newChild("log_level"));
         expectOk(it.putValue(std::string("4"), 0));
         expectOk(it.seekUp());
         expectOk(it.newChild("_"));
         expectOk(it.putValue(std::string("u"), 0));
         expectOk(it.seekUp());
         // A name beside a stamp, which then moves out of the node with it.
         expectOk(it.newChild("stampedByIds"));
         expectOk(it.setComplexType(292, 120));
         expectOk(it.putValue(std::string("a value longer than a node holds"), 0));
         expectOk(it.seekUp());
         expectOk(it.newChild("stampedByNames"));
         expectOk(it.setComplexType("foo", "Bar"));
         expectOk(it.seekUp());
         expectOk(it.newChild("a.b-c"));
         expectOk(it.newChild(1862));  // an id without a curated name
       }},
      {"empty and blank values",
       [](QRLMessage&, QRLMessageIterator& it) {
         expectOk(it.putChild(1912));
         expectOk(it.putValue(std::string(), 1026));
         expectOk(it.putValue(std::string("   "), 1026));
         expectOk(it.putValue(std::string("\t\n\r "), 1026));
         expectOk(it.putValue(std::string(" x "), 1026));
       }},
      {"every byte",
       [](QRLMessage& m, QRLMessageIterator& it) {
         expectOk(it.putValue(allBytes(), 1026));
         // Characters with a meaning in markup, which the text form has to bring through
         // unchanged.
         expectOk(it.putValue(std::string("<a>&amp;\"'</a>"), 1026));
         expectOk(m.setID(allBytes(), false));
         expectOk(m.setOrigin(allBytes()));
         expectOk(m.setSession(allBytes()));
         expectOk(m.addTarget(allBytes()));
       }},
      {"value and children",
       [](QRLMessage&, QRLMessageIterator& it) {
         expectOk(it.putValue(std::string("root value"), 0));
         expectOk(it.newChild(1017));
         expectOk(it.putValue(std::string(" v "), 0));
         expectOk(it.putValue(std::string("c"), 1026));
       }},
      {"header",
       [](QRLMessage& m, QRLMessageIterator& it) {
         // A negative time is still a set time, since presence has its own flag. The empty id
         // after it likewise differs from no id.
         expectOk(m.setTime(-1));
         expectOk(m.setID("", false));
         expectOk(m.setOrigin("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
         expectOk(m.setSession("session 1"));
         // Targets that contain commas, or are one, would come apart if a form joined them with
         // bare commas.
         expectOk(m.addTarget("a,b"));
         expectOk(m.addTarget("c&d"));
         expectOk(m.addTarget(","));
         expectOk(it.putValue(std::string("x"), 1026));
       }},
      {"named root",
       [](QRLMessage& m, QRLMessageIterator&) {
         expectOk(m.create("data"));
         // Takes a cursor after create() instead of using the one passed in, which was made before
         // it.
         QRL::QRLMessageIterator* i = m.newIterator();
         expectOk(i->putValue(std::string("in data"), 1026));
         delete i;
       }},
      {"deep",
       [](QRLMessage&, QRLMessageIterator& it) {
         // 1000 nested children and the root make 1001 levels, below the limit of 1024.
         for (int i = 0; i < 1000; ++i) expectOk(it.newChild(1017 + i % 3));
         expectOk(it.putValue(std::string("bottom"), 0));
       }},
      {"wide",
       [](QRLMessage&, QRLMessageIterator& it) {
         // Ids run from 1 to 2000 and start again, so siblings with equal ids occur: i = 0 and i =
         // 2000 both use 1.
         for (int i = 0; i < 5000; ++i) expectOk(it.putValue(i, 1 + i % 2000));
       }},
  };
}

// Returns a copy because the list lives only during the call. An unknown name fails the test and
// falls back to the first sample, so the caller still gets something to build.
inline Sample sample(const std::string& name) {
  for (const Sample& s : samples())
    if (name == s.name) return s;
  ADD_FAILURE() << "no sample " << name;
  return samples().front();
}

inline Msg build(const Sample& s) {
  Msg m = newMessage();
  Iter it = root(m);
  s.build(*m, *it);
  return m;
}

struct FreeDeleter {
  // The message's encoders return memory from the C allocator, which must go back through free(),
  // not delete.
  void operator()(void* p) const { std::free(p); }
};

// The whole-message binary form.
inline std::string wholeBytes(const QRL::QRLMessage& m) {
  char* buf = nullptr;
  int n = 0;
  // EXPECT rather than ASSERT, since this function returns a value. After a failure the result is
  // an empty string.
  EXPECT_EQ(0, m.serialize(&buf, &n, nullptr, QRL::QRL_MESSAGE_VERSION));
  std::unique_ptr<char, FreeDeleter> hold(buf);
  return buf ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

inline std::string text(const QRL::QRLMessage& m, const std::string& indent) {
  std::unique_ptr<char, FreeDeleter> t(m.toText(nullptr, indent, QRL::QRL_MESSAGE_VERSION));
  EXPECT_TRUE(t);
  // Copies up to the terminating zero; a null result has already failed the test and becomes an
  // empty string.
  return t ? std::string(t.get()) : std::string();
}

// A message with content to decode into, so "unchanged" means something.
inline Msg host() {
  // Tests depend on these details: they seek 1307, expect 1026 as its first child, and compare the
  // header with time 42 and target "host".
  Msg m = newMessage();
  m->setTime(42);
  m->addTarget("host");
  Iter it = root(m);
  it->newChild(1307);
  it->putValue(std::string("host value"), 1026);
  return m;
}

}  // namespace codectest
