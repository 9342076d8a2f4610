// The text forms: exact output, round trips of every sample, what the
// parser accepts, and refusal of malformed text with the target unchanged.

#include <algorithm>
#include <string>
#include <vector>

#include "QRLCodecTestSupport.h"

namespace {

using namespace codectest;
using QRL::QRL_MESSAGE_VERSION;
using QRL::QRLDefaultMap;

// The returned text is owned by the unique_ptr and released through FreeDeleter. A null result is
// recorded as a failure and turned into an empty string, so the caller's comparison fails too
// instead of a std::string being built from null.
std::string elementText(const QRL::QRLMessageIterator& it) {
  std::unique_ptr<char, FreeDeleter> t(it.toTextFromChild());
  EXPECT_TRUE(t);
  return t ? std::string(t.get()) : std::string();
}

// The reference form of dynamic_cast throws std::bad_cast for another iterator type, so a caller
// gets no null from the cast itself. The node lets the tests dump a subtree directly instead of
// walking it with the cursor.
const QRL::detail::Node* nodeOf(const QRL::QRLMessageIterator& it) {
  return dynamic_cast<const QRL::QRLBinaryIterator&>(it).node();
}

// A small message whose text shows every feature of the form once.
Msg showcase() {
  // The order of calls matters here: newChild moves the cursor, putChild and putValue leave it
  // where it is. So both values and the empty 1912 land in node 1307, and the last value lands in
  // log_level.
  Msg m = newMessage();
  m->setTime(5);
  m->setID("m1", false);
  // This target contains the separator of the target list. Its own comma has to come out as &#x2C;
  // while the comma between the two targets stays bare, giving a&#x2C;b,c; otherwise the text
  // would read back as three targets.
  m->addTarget("a,b");
  m->addTarget("c");
  Iter it = root(m);
  it->newChild(1307);
  it->setNamespace(292);
  it->setComplexType(292, 120);
  // Id 0 addresses the node's own value. As this node also gets children, the value is written as
  // the attribute v and not as text between the tags.
  it->putValue(std::string("v"), 0);
  // One value mixes the characters with named entities, two control bytes that need numeric ones
  // (tab and 0x7F), and a two-byte UTF-8 character that passes through unescaped.
  it->putValue(std::string("a<b&c>\"\t\x7f\xc3\xa9"), 1862);
  it->putChild(1912);
  it->newChild("log_level");
  it->putValue(std::string(" 3 "), 0);
  return m;
}

TEST(TextWrite, ExactCompactAndIndentedForms) {
  Msg m = showcase();
  // The names come from the same map the writer's ids belong to, so the expected text follows the
  // map if a name in it changes.
  const std::string type = QRLDefaultMap::findNSID(292) + ":" + QRLDefaultMap::findTypeID(120);
  const std::string data =
      "<data ns=\"" + QRLDefaultMap::findNSID(292) + "\" type=\"" + type + "\" v=\"v\">";
  const std::string leaf = "<_1862>a&lt;b&amp;c&gt;&quot;&#x09;&#x7F;\xc3\xa9</_1862>";
  // With an empty indent the whole message is one line without a final line break. A leaf without
  // a value closes itself, as <_1912/> shows.
  EXPECT_EQ("<?qrl 40500?><message time=\"5\" id=\"m1\" targets=\"a&#x2C;b,c\"><_>" + data + leaf +
                "<_1912/><log_level> 3 </log_level></data></_></message>",
            text(*m, ""));
  // With an indent, elements that have children spread over several lines, but a leaf with text
  // stays on one line: any blank added inside it would become part of its value. The blanks around
  // the 3 must therefore come out exactly as stored.
  EXPECT_EQ(
      "<?qrl 40500?>\n"
      "<message time=\"5\" id=\"m1\" targets=\"a&#x2C;b,c\">\n"
      "  <_>\n"
      "    " +
          data +
          "\n"
          "      " +
          leaf +
          "\n"
          "      <_1912/>\n"
          "      <log_level> 3 </log_level>\n"
          "    </data>\n"
          "  </_>\n"
          "</message>\n",
      text(*m, "  "));
  // The element text starts at the cursor's node. It has neither the version line nor the
  // envelope, and it uses the compact layout.
  Iter it = root(m);
  ASSERT_EQ(0, it->seek(1307));
  EXPECT_EQ(data + leaf + "<_1912/><log_level> 3 </log_level></data>", elementText(*it));
}

// A chain of 20 levels below the envelope, indented by two blanks for
// every level (as texts were written before) or for the first 16 only.
std::string chainText(int indentLevels) {
  constexpr int kLevels = 20;
  // The indent is two blanks per level up to the cap. Level 18 gets 32 blanks when indentLevels is
  // 16, and 36 when it is 20.
  auto pad = [&](int level) { return std::string(2 * std::min(level, indentLevels), ' '); };
  std::string t = "<?qrl 40500?>\n<message>\n" + pad(1) + "<_>\n";
  // Levels 2 to 19 only open here. Level 20 is the leaf and goes on one line with its value, and
  // the loop after it closes 19 down to 2 in reverse order.
  for (int level = 2; level < kLevels; ++level) t += pad(level) + "<_1862>\n";
  t += pad(kLevels) + "<_1862>x</_1862>\n";
  for (int level = kLevels - 1; level >= 2; --level) t += pad(level) + "</_1862>\n";
  return t + pad(1) + "</_>\n</message>\n";
}

TEST(TextWrite, IndentationStopsGrowingPast16LevelsAndEveryLayoutReads) {
  Msg m = newMessage();
  Iter it = root(m);
  // The root counts as level 1, so these nineteen calls leave the cursor on level 20, the same
  // depth that chainText writes.
  for (int level = 2; level <= 20; ++level) ASSERT_EQ(0, it->newChild(1862));
  ASSERT_EQ(0, it->putValue(std::string("x"), 0));
  EXPECT_EQ(chainText(16), text(*m, "  "));

  // The full indentation of older texts reads as the same message, and is
  // written anew in the capped layout.
  Msg old = host();
  ASSERT_EQ(0, old->fromText(chainText(20).c_str(), nullptr));
  EXPECT_EQ(dump(m.get()), dump(old.get()));
  EXPECT_EQ(chainText(16), text(*old, "  "));
}

TEST(TextRoundTrip, EverySampleAsMessageAndAsElement) {
  for (const Sample& s : samples()) {
    SCOPED_TRACE(s.name);
    Msg m = build(s);
    const std::string expected = dump(m.get());
    // Each layout is checked in both directions: the parsed tree must dump like the original, and
    // writing it again must give the same text. The first catches lost data, the second catches
    // layout that was taken for data.
    for (const char* indent : {"", "  ", "\t"}) {
      const std::string t = text(*m, indent);
      Msg target = host();
      ASSERT_EQ(0, target->fromText(t.c_str(), nullptr)) << t.substr(0, 200);
      EXPECT_EQ(expected, dump(target.get()));
      EXPECT_EQ(t, text(*target, indent));
    }

    // The root's element text, appended under another message's node.
    Iter it = root(m);
    const std::string element = elementText(*it);
    // toText with a cursor and toTextFromChild are two ways to the same element text, so their
    // results must match byte for byte.
    std::unique_ptr<char, FreeDeleter> viaToText(m->toText(it.get(), "", QRL_MESSAGE_VERSION));
    ASSERT_TRUE(viaToText);
    EXPECT_EQ(element, viaToText.get());
    Msg target = host();
    Iter at = root(target);
    ASSERT_EQ(0, at->seek(1307));
    ASSERT_EQ(0, at->fromTextToChild(element.c_str()));
    EXPECT_EQ("data", at->curName());
    // Appending leaves the cursor on its node, so the new element is found as that node's last
    // child. Its dump must equal that of the source's root, including everything below it.
    EXPECT_EQ(dumpNode(treeOf(m.get()).root), dumpNode(nodeOf(*at)->lastChild()));
  }
}

TEST(TextParse, AcceptedElementTexts) {
  struct Case {
    const char* text;
    std::string expected;  // dump of the appended node
  };
  // Blank text is a value in a leaf, so three blanks stay three blanks, but it is dropped as
  // layout between child elements. A known name, its _number form and the name attribute all lead
  // to the same id. In a type, an unknown namespace keeps both halves as text: nons:_5 does not
  // turn _5 into an id.
  const std::vector<Case> cases = {
      {"<_1026>   </_1026>", "id=1026 value=\"   \"\n"},
      {"  <data/>\n", "id=1307 value=\"\"\n"},
      {"<data></data>", "id=1307 value=\"\"\n"},
      {"<data>\n  <_1026>x</_1026>\n\t</data>", "id=1307 value=\"\"\n  id=1026 value=\"x\"\n"},
      {"<_1026>&#65;&#x42;&#x0a;&#xA;&lt;&gt;&amp;&quot;&#0;&#255;</_1026>",
       "id=1026 value=\"AB\\x0a\\x0a<>&\\x22\\x00\\xff\"\n"},
      {"<_1026>a\tb\nc\xc3\xa9</_1026>", "id=1026 value=\"a\\x09b\\x0ac\\xc3\\xa9\"\n"},
      {"<data v=\"a&#x20;b\">\n <_1026/>\n</data>",
       "id=1307 value=\"a b\"\n  id=1026 value=\"\"\n"},
      {"<data v=\"x\"></data>", "id=1307 value=\"x\"\n"},
      {"<no-such.tag_/>", "name=\"no-such.tag_\" value=\"\"\n"},
      {"<_ name=\"data\"/>", "id=1307 value=\"\"\n"},
      {"<_ name=\"_\"/>", "name=\"_\" value=\"\"\n"},
      {"<_/>", "id=0 value=\"\"\n"},
      {"<_1307/>", "id=1307 value=\"\"\n"},
      {"<data ns=\"qrl\" type=\"qrl:EnvConfig\"/>", "id=1307 ns=292 stamp=292:120 value=\"\"\n"},
      {"<data  ns = \"_77\"\ttype=\"EnvConfig\" />", "id=1307 ns=77 stamp=0:120 value=\"\"\n"},
      {"<data type=\":_5\"/>", "id=1307 stamp=0:5 value=\"\"\n"},
      {"<data type=\"foo:Bar\"/>", "id=1307 stamp=\"foo\":\"Bar\" value=\"\"\n"},
      {"<data type=\"nons:_5\"/>", "id=1307 stamp=\"nons\":\"_5\" value=\"\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Msg m = newMessage();
    Iter it = root(m);
    ASSERT_EQ(0, it->fromTextToChild(c.text));
    ASSERT_TRUE(nodeOf(*it)->lastChild());
    EXPECT_EQ(c.expected, dumpNode(nodeOf(*it)->lastChild()));
  }
}

// Builds a chain, not a row: nested(2) gives <data><data></data></data>.
std::string nested(int levels) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += "<data>";
  for (int i = 0; i < levels; ++i) s += "</data>";
  return s;
}

// Both ways in refuse the text and leave the target as it was.
void expectElementRejected(const std::string& t) {
  // The trace is cut to 120 characters because a case can be huge: nested(100000) is 1,300,000
  // characters long.
  SCOPED_TRACE(t.substr(0, 120));
  Msg target = host();
  const std::string before = dump(target.get());
  Iter it = root(target);
  // The cursor is moved off the root first, so that the last check can tell a cursor that stayed
  // on data from one that was reset.
  ASSERT_EQ(0, it->seek(1307));
  EXPECT_EQ(-1, it->fromTextToChild(t.c_str()));
  EXPECT_EQ(-1, target->fromText(t.c_str(), it.get()));
  EXPECT_EQ(before, dump(target.get()));
  EXPECT_EQ("data", it->curName());
}

// A null cursor makes fromText read a whole message, which would replace the target's tree and
// header. The dump taken before shows that a refused text replaced neither.
void expectMessageRejected(const std::string& t) {
  SCOPED_TRACE(t.substr(0, 120));
  Msg target = host();
  const std::string before = dump(target.get());
  EXPECT_EQ(-1, target->fromText(t.c_str(), nullptr));
  EXPECT_EQ(before, dump(target.get()));
}

TEST(TextParse, RejectsMalformedElementTexts) {
  // Most entries break one rule each. The long hexadecimal entity has the value 0x41, which fits a
  // byte, so it is refused for its length and not for its value. The name attribute is taken on
  // the _ tag but not on data, whose tag already gives a name.
  const std::vector<std::string> cases = {
      "",
      "   ",
      "text",
      // unterminated
      "<data>",
      "<data",
      "<data ns=\"qrl",
      "<data></data",
      "<data><_1026>x</data>",
      // text outside elements, and among child elements
      "x<data/>",
      "<data/>x",
      "<data/><data/>",
      "<data>x<_1026/></data>",
      "<data><_1026/>x</data>",
      "<data><_1026/>&#x20;</data>",
      "<data v=\"a\">b</data>",
      // entities
      "<data>&apos;</data>",
      "<data>&foo;</data>",
      "<data>&#x100;</data>",
      "<data>&#256;</data>",
      "<data>&#;</data>",
      "<data>&#x;</data>",
      "<data>&amp</data>",
      "<data>&#12a;</data>",
      "<data>&</data>",
      "<data>&#x0000000000041;</data>",
      // tags and attributes
      "<data></dat>",
      "<data><_1026></data></_1026>",
      "<1data/>",
      "< data/>",
      "<data/ >",
      "<data unknown=\"1\"/>",
      "<data ns=\"qrl\" ns=\"qrl\"/>",
      "<data ns=\"qrl\"type=\":EnvConfig\"/>",
      "<data ns=\"nosuchns\"/>",
      "<data ns=\"\"/>",
      "<data name=\"x\"/>",
      "<_ name=\"\"/>",
      "<_ name=\"a b\"/>",
      "<_0/>",
      "<_12x/>",
      "<data type=\"qrl:\"/>",
      "<data type=\"a b:c\"/>",
      "<data ns=qrl/>",
      "<data ns='qrl'/>",
      "<data ns=\"a<b\"/>",
      "<data a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\" f=\"6\" g=\"7\" h=\"8\" i=\"9\"/>",
      // what the form does not have
      "<data><!-- c --></data>",
      "<data><![CDATA[x]]></data>",
      "<?xml version=\"1.0\"?><data/>",
      "<!DOCTYPE data><data/>",
      "<data><?pi x?></data>",
      // a whole message is not an element text
      "<?qrl 40500?><message><_/></message>",
      // nesting past the limit
      nested(1025),
      nested(100000),
  };
  for (const std::string& c : cases) expectElementRejected(c);

  Msg m = newMessage();
  Iter it = root(m);
  // Below the root, 1023 levels are the most a child may bring.
  EXPECT_EQ(0, it->fromTextToChild(nested(1023).c_str()));
  // The limit is on depth, not on the number of nodes: the 1023 levels added just before do not
  // count against this call. With the root as level 1, 1023 more make 1024, and one more is
  // refused.
  EXPECT_EQ(-1, it->fromTextToChild(nested(1024).c_str()));
}

TEST(TextParse, RejectsMalformedMessageTexts) {
  // The tail is well formed, so in the cases that use it only the envelope's attributes can be the
  // cause of the refusal.
  const std::string body = "<_/></message>";
  // The envelope must hold exactly one element, so none and two are both refused. In the last case
  // the bracket put in front replaces the one that substr(1) drops, which gives the plain
  // 1025-level chain inside the envelope.
  const std::vector<std::string> cases = {
      "",
      "<message><_/></message>",
      "<data/>",
      "<?qrl 40499?><message><_/></message>",
      "<?qrl  40500?><message><_/></message>",
      "<?qrl 40500?>",
      "<?qrl 40500?><message/>",
      "<?qrl 40500?><message></message>",
      "<?qrl 40500?><message><_/><_/></message>",
      "<?qrl 40500?><message>x<_/></message>",
      "<?qrl 40500?><envelope><_/></envelope>",
      "<?qrl 40500?><message><_/></messagex>",
      "<?qrl 40500?><message><_/></message>trailing",
      "<?qrl 40500?><message><_/></message><_/>",
      "x<?qrl 40500?><message><_/></message>",
      "<?qrl 40500?><message time=\"x\">" + body,
      "<?qrl 40500?><message time=\"\">" + body,
      "<?qrl 40500?><message time=\"+5\">" + body,
      "<?qrl 40500?><message time=\"99999999999999999999\">" + body,
      "<?qrl 40500?><message time=\" 5\">" + body,
      "<?qrl 40500?><message sender=\"x\">" + body,
      "<?qrl 40500?><message id=\"a\" id=\"b\">" + body,
      "<?qrl 40500?><message targets=\"\">" + body,
      "<?qrl 40500?><message targets=\"a,,b\">" + body,
      "<?qrl 40500?><message targets=\"a,a\">" + body,
      "<?qrl 40500?><message targets=\"a,\">" + body,
      "<?qrl 40500?><message id=\"&bad;\">" + body,
      "<?qrl 40500?><message><" + nested(1025).substr(1) + "</message>",
  };
  for (const std::string& c : cases) expectMessageRejected(c);
}

TEST(TextParse, EveryPrefixIsRefused) {
  for (const char* name : {"stamps and namespaces", "every byte", "header"}) {
    Msg m = build(sample(name));
    const std::string whole = text(*m, "");
    Iter it = root(m);
    const std::string element = elementText(*it);
    // The loop runs from the empty text to one byte short of the whole. The compact form is used
    // because it has no final line break, whose loss would still leave a complete text.
    for (std::size_t n = 0; n < whole.size(); ++n) expectMessageRejected(whole.substr(0, n));
    for (std::size_t n = 0; n < element.size(); ++n) expectElementRejected(element.substr(0, n));
  }
}

TEST(TextApi, ArgumentContract) {
  Msg m = showcase();
  Iter it = root(m);
  Msg other = newMessage();
  Iter foreign = root(other);
  // The version has to match: one below the current number already gives null instead of text.
  EXPECT_EQ(nullptr, m->toText(nullptr, "", QRL_MESSAGE_VERSION - 1));
  EXPECT_EQ(nullptr, m->toText(nullptr, "x", QRL_MESSAGE_VERSION));  // would not read back
  // A cursor that belongs to another message is refused, here for writing and below for reading,
  // and that other message must stay empty as well.
  EXPECT_EQ(nullptr, m->toText(foreign.get(), "", QRL_MESSAGE_VERSION));

  const std::string before = dump(m.get());
  EXPECT_EQ(-1, m->fromText(nullptr, nullptr));
  EXPECT_EQ(-1, m->fromText("<data/>", foreign.get()));
  EXPECT_EQ(-1, it->fromTextToChild(nullptr));
  EXPECT_EQ(before, dump(m.get()));
  EXPECT_EQ("id=0 value=\"\"\n", dumpNode(treeOf(other.get()).root));

  // With a cursor, fromText appends the element under it.
  ASSERT_EQ(0, m->fromText("<_1026>x</_1026>", it.get()));
  EXPECT_EQ("id=1026 value=\"x\"\n", dumpNode(nodeOf(*it)->lastChild()));
  // The cursor is still on the anonymous root, whose name is empty. Had it moved to the new
  // element, the name would not be.
  EXPECT_EQ("", it->curName());
}

}  // namespace
