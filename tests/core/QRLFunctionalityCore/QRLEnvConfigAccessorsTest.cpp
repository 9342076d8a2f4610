// The typed accessors of the environment configuration and its comparison.

#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLEnvConfig.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QRLTestMessage.h"

using QRL::QRLEnvConfig;
using QRL::QRLGUID;
using QRL::QRLIPAddress;
using QRL::QRLMessageIterator;
using QRL::QRLOptionalProperty;
using QRL::QRLOS;
using QRL::QRLQoS;
using QRL::QRLVEnvConfig;
using qrltest::childIds;
using qrltest::countChildren;

namespace {

// Holds the configuration type. It is no QRLOptionalProperty, yet it tells unset from empty as
// well: EnvType() is unset, while EnvType("") is set.
typedef QRL::limited_length_string<16, char> EnvType;
typedef QRLOptionalProperty<std::string> Text;
typedef QRLOptionalProperty<std::vector<std::string> > TextList;
typedef QRLOptionalProperty<std::set<std::string> > TextSet;
typedef QRLOptionalProperty<std::vector<QRLIPAddress> > Addresses;
typedef QRLOptionalProperty<std::set<QRLQoS> > QoSes;

// Must stay in the form QRLGUID::toString() gives, because the cases compare the text of the id
// read back with this very string.
const char kGuid[] = "01234567-89ab-cdef-0123-456789abcdef";

// What a getter gave: its result and the value as text, "<unset>" for an
// unset optional, list entries joined by ",".
struct Outcome {
  int result;
  std::string value;
};

// EXPECT_EQ on two outcomes needs this operator. Result and text must both match, so a right value
// returned with a wrong code still fails.
bool operator==(const Outcome& a, const Outcome& b) {
  return a.result == b.result && a.value == b.value;
}
// Used by gtest to print the two outcomes when they differ.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "{" << o.result << ", \"" << o.value << "\"}";
}

// The show function runs only for a set property, so an unset one never has its content read. A
// set but empty value gives "", which stays distinct from "<unset>".
template <class T, class Show>
std::string shown(const QRLOptionalProperty<T>& p, Show show) {
  return p.isSet() ? show(p.get()) : "<unset>";
}

// The show function must return a std::string, since the separator it is added to is a plain
// literal. An empty list and a list of one empty text both come out as "", so the text alone can't
// tell these two apart.
template <class C, class Show>
std::string joined(const C& list, Show show) {
  std::string text;
  for (const auto& entry : list) text += (text.empty() ? "" : ",") + show(entry);
  return text;
}

// Passes entries that already are text through shown and joined unchanged.
std::string self(const std::string& s) { return s; }

// Hides the output type of a getter, so that one table can hold getters for texts, lists, ids and
// flags. It takes the base class; the getters that need the virtual configuration cast down
// themselves.
typedef std::function<Outcome(const QRLEnvConfig&)> Getter;

// Wraps a member function with a Text output. The local starts unset, so "<unset>" means that the
// getter either left it alone or unset it.
Getter textGetter(int (QRLEnvConfig::*get)(Text&) const) {
  return [get](const QRLEnvConfig& c) {
    Text v;
    const int r = (c.*get)(v);
    return Outcome{r, shown(v, self)};
  };
}

// P is deduced from the member pointer, so this serves vector and set outputs alike. A vector
// shows stored order and repeats, a set shows its entries sorted and merged.
template <class P>
Getter listGetter(int (QRLEnvConfig::*get)(P&) const) {
  return [get](const QRLEnvConfig& c) {
    P v;
    const int r = (c.*get)(v);
    return Outcome{r, shown(v, [](const auto& l) { return joined(l, self); })};
  };
}

const Getter getAddresses = [](const QRLEnvConfig& c) {
  Addresses v;
  const int r = c.getAddresses(v);
  return Outcome{r, shown(v, [](const std::vector<QRLIPAddress>& l) {
                   return joined(l, [](const QRLIPAddress& a) { return a.toStringWithNetwork(); });
                 })};
};
// The output is a plain QRLOS and not an optional one, so the set flag of its name stands for the
// whole record here.
const Getter getOS = [](const QRLEnvConfig& c) {
  QRLOS v;
  const int r = c.getOS(v);
  return Outcome{r, shown(v.name, self)};
};
const Getter getBaseSampleId = [](const QRLEnvConfig& c) {
  QRLOptionalProperty<QRLGUID> v;
  const int r = c.getBaseSampleId(v);
  return Outcome{r, shown(v, [](const QRLGUID& g) { return g.toString(); })};
};
// The output has no unset state. A missing or unreadable id therefore shows as result -1 together
// with the text of a default QRLGUID.
const Getter getBaseSnapshotId = [](const QRLEnvConfig& c) {
  QRLGUID v;
  const int r = c.getBaseSnapshotId(v);
  return Outcome{r, v.toString()};
};
// Starts as false, so a failed read that leaves the output alone is shown as "false".
const Getter getConfigCustomized = [](const QRLEnvConfig& c) {
  bool v = false;
  const int r = c.getConfigCustomized(v);
  return Outcome{r, v ? "true" : "false"};
};
// This accessor returns the version itself and has no separate result, so the result is fixed at 0
// and a failure appears as the value "-1".
const Getter getAgentVersion = [](const QRLEnvConfig& c) {
  return Outcome{0, std::to_string(c.getAgentVersion())};
};
// Needs a QRLVEnvConfig: the cast is to a reference, so a plain QRLEnvConfig would make it throw
// std::bad_cast.
const Getter getQoSes = [](const QRLEnvConfig& c) {
  QoSes v;
  const int r = dynamic_cast<const QRLVEnvConfig&>(c).getQoSes(v);
  return Outcome{r, shown(v, [](const std::set<QRLQoS>& l) {
                   // The text of an entry holds its numbers but not its id, hence the prefix: id
                   // cpu with barrier 5 and limit 10 becomes "cpu=5:10".
                   return joined(l, [](const QRLQoS& q) { return q.id + "=" + q.toString(); });
                 })};
};
// Starts as true, the opposite of what an absent element should give, so "false" proves that the
// getter wrote its output. Like the QoS getter it throws for a plain QRLEnvConfig.
const Getter getDisabled = [](const QRLEnvConfig& c) {
  bool v = true;
  const int r = dynamic_cast<const QRLVEnvConfig&>(c).getDisabled(v);
  return Outcome{r, v ? "true" : "false"};
};

// Children put under the configuration node.
typedef std::function<void(QRLMessageIterator&)> Stored;

// Puts one child per text, all with the same id, in the given order. The texts are captured by
// copy because the function runs long after this call has returned.
Stored values(int id, std::vector<std::string> texts) {
  return [id, texts](QRLMessageIterator& it) {
    for (const std::string& text : texts) it.putValue(text, id);
  };
}
// A child without a value. Under a list id it marks a list that is set but empty; under a text id
// it reads as an empty text.
Stored emptyChild(int id) {
  return [id](QRLMessageIterator& it) { it.putChild(id); };
}
// A child with id holding (element, text) pairs.
Stored record(int id, std::vector<std::pair<int, std::string> > fields) {
  return [id, fields](QRLMessageIterator& it) {
    // Moves the cursor into the new child, so the fields land inside it.
    it.newChild(id);
    for (const auto& field : fields) it.putValue(field.second, field.first);
    // Without this step up, a second record joined by both() would be nested in the first instead
    // of standing beside it.
    it.seekUp();
  };
}
// Runs a before b, which fixes the order of the children. List cases depend on it, as do those
// where a readable entry must precede an unreadable one.
Stored both(Stored a, Stored b) {
  return [a, b](QRLMessageIterator& it) {
    a(it);
    b(it);
  };
}
// Adds no child, so the getter meets a message that exists but lacks its element.
const Stored nothing = [](QRLMessageIterator&) {};

// One row of the table: stored writes children under the configuration node, get then reads them
// through the configuration, and expected is compared with the outcome.
struct AccessorCase {
  const char* what;
  Getter get;
  Stored stored;
  Outcome expected;
};

// A virtual configuration (so the QoS and disabled getters apply) whose
// node holds what the case stores; the version is stored by hand.
TEST(QRLEnvConfigAccessors, GettersReportAbsentPresentUnreadableAndEmpty) {
  // An absent optional element gives 0 and unset, while an absent OS, snapshot id or customized
  // flag gives -1. Unreadable content gives -1, except for the disabled flag, which falls back to
  // false with result 0. A lone empty child means an empty list, but an empty address element
  // beside another one is a broken record: one filled and one empty 1687 give -1, and so do two
  // empty ones.
  const AccessorCase cases[] = {
      {"text absent", textGetter(&QRLEnvConfig::getName), nothing, {0, "<unset>"}},
      {"text present", textGetter(&QRLEnvConfig::getName), values(1026, {"web"}), {0, "web"}},
      {"text empty", textGetter(&QRLEnvConfig::getName), emptyChild(1026), {0, ""}},
      {"Base64 absent", textGetter(&QRLEnvConfig::getDescription), nothing, {0, "<unset>"}},
      {"Base64 present",
       textGetter(&QRLEnvConfig::getDescription),
       values(1496, {"aGVsbG8="}),
       {0, "hello"}},
      {"Base64 unreadable",
       textGetter(&QRLEnvConfig::getDescription),
       values(1496, {"!!"}),
       {-1, "<unset>"}},
      {"Base64 empty", textGetter(&QRLEnvConfig::getDescription), emptyChild(1496), {0, ""}},
      {"text list absent", listGetter(&QRLEnvConfig::getNameservers), nothing, {0, "<unset>"}},
      {"text list present in stored order",
       listGetter(&QRLEnvConfig::getNameservers),
       values(1281, {"b", "a", "b"}),
       {0, "b,a,b"}},
      {"text list empty marker",
       listGetter(&QRLEnvConfig::getNameservers),
       emptyChild(1281),
       {0, ""}},
      {"text list of one empty text",
       listGetter(&QRLEnvConfig::getNameservers),
       values(1281, {""}),
       {0, ""}},
      {"text set sorted and merged",
       listGetter(&QRLEnvConfig::getSearchDomains),
       values(1558, {"b", "a", "b"}),
       {0, "a,b"}},
      {"text set empty marker",
       listGetter(&QRLEnvConfig::getChildTypes),
       emptyChild(2153),
       {0, ""}},
      {"text set absent", listGetter(&QRLEnvConfig::getChildTypes), nothing, {0, "<unset>"}},
      {"addresses absent", getAddresses, nothing, {0, "<unset>"}},
      {"addresses present",
       getAddresses,
       both(record(1687, {{1262, "10.0.0.1"}, {1784, "255.255.255.0"}}),
            record(1687, {{1262, "fe80::1"}})),
       {0, "10.0.0.1/24,fe80::1"}},
      {"addresses empty marker", getAddresses, emptyChild(1687), {0, ""}},
      {"addresses unreadable", getAddresses, record(1687, {{1784, "24"}}), {-1, "<unset>"}},
      {"addresses empty element beside another",
       getAddresses,
       both(record(1687, {{1262, "10.0.0.1"}}), emptyChild(1687)),
       {-1, "<unset>"}},
      {"addresses two empty elements",
       getAddresses,
       both(emptyChild(1687), emptyChild(1687)),
       {-1, "<unset>"}},
      {"OS absent", getOS, nothing, {-1, "<unset>"}},
      {"OS present", getOS, record(1277, {{1026, "Linux"}}), {0, "Linux"}},
      {"OS unreadable", getOS, record(1277, {{1846, "x86"}}), {-1, "<unset>"}},
      {"sample id absent", getBaseSampleId, nothing, {0, "<unset>"}},
      {"sample id present", getBaseSampleId, values(1895, {kGuid}), {0, kGuid}},
      {"sample id unreadable", getBaseSampleId, values(1895, {"xyz"}), {-1, "<unset>"}},
      {"snapshot id absent", getBaseSnapshotId, nothing, {-1, QRLGUID().toString()}},
      {"snapshot id present", getBaseSnapshotId, values(1896, {kGuid}), {0, kGuid}},
      {"snapshot id unreadable",
       getBaseSnapshotId,
       values(1896, {"xyz"}),
       {-1, QRLGUID().toString()}},
      {"customized absent", getConfigCustomized, nothing, {-1, "false"}},
      {"customized present", getConfigCustomized, values(1766, {"1"}), {0, "true"}},
      {"version of a virtual configuration", getAgentVersion, values(1223, {"41000"}), {0, "-1"}},
      {"QoS absent", getQoSes, nothing, {0, "<unset>"}},
      {"QoS present",
       getQoSes,
       both(record(1476, {{1010, "mem"}, {1067, "1"}}),
            record(1476, {{1010, "cpu"}, {1067, "10"}, {1066, "5"}})),
       {0, "cpu=5:10,mem=1"}},
      {"QoS empty marker", getQoSes, emptyChild(1476), {0, ""}},
      // The entries before an unreadable one stay, and the set counts as
      // read.
      {"QoS unreadable",
       getQoSes,
       both(record(1476, {{1010, "cpu"}, {1067, "10"}}), record(1476, {{1067, "1"}})),
       {-1, "cpu=10"}},
      {"disabled absent", getDisabled, nothing, {0, "false"}},
      {"disabled present", getDisabled, values(1705, {"1"}), {0, "true"}},
      {"disabled unreadable", getDisabled, values(1705, {"maybe"}), {0, "false"}},
  };
  for (const AccessorCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new configuration per case, so children stored by one case can't reach the next.
    QRLVEnvConfig config;
    ASSERT_EQ(0, config.setName(Text()));  // makes the message
    // Taken only after the setter above, which creates the message. Children put through this
    // iterator are what the getter finds.
    const boost::shared_ptr<QRLMessageIterator> node = config.getMessageIterator();
    c.stored(*node);
    EXPECT_EQ(c.expected, c.get(config));
    // Checked for failing reads as well, since a getter that returns early could leave the cursor
    // on a child, and later reads and writes would then start from the wrong node.
    EXPECT_EQ(QRL::QRLDefaultMap::findElemID(1185), node->curName()) << "the cursor came back";
  }
}

TEST(QRLEnvConfigAccessors, WithoutMessageGettersFailAndLeaveTheirOutput) {
  // No setter is called, so there is no message at all. That differs from a missing element, for
  // which several of these getters return 0.
  const QRLVEnvConfig config;
  // The outputs are filled beforehand so that any write by a failing getter would show.
  Text name(std::string("kept"));
  EXPECT_EQ(-1, config.getName(name));
  EXPECT_EQ("kept", name.get());
  EXPECT_TRUE(name.isSet());
  TextList servers(std::vector<std::string>{"kept"});
  EXPECT_EQ(-1, config.getNameservers(servers));
  EXPECT_EQ(1u, servers.get().size());
  EXPECT_TRUE(servers.isSet());
  // Must stay true here. With a message but no element the same getter returns 0 and writes false.
  bool flag = true;
  EXPECT_EQ(-1, config.getDisabled(flag));
  EXPECT_TRUE(flag);
  QRLOptionalProperty<QRLQoS> qos(QRLQoS("cpu"));
  EXPECT_EQ(-1, config.getQoS(qos));
  EXPECT_TRUE(qos.isSet());
  // These wrappers have locals of their own, so only the result can be checked. The version getter
  // is left out because its wrapper reports 0 as the result in any case.
  for (const Getter& get :
       {getAddresses, getOS, getBaseSampleId, getBaseSnapshotId, getConfigCustomized, getQoSes}) {
    EXPECT_EQ(-1, get(config).result);
  }
  EXPECT_EQ(-1, config.getAgentVersion());
  // For the plain class the -1 comes from the lack of a message; the next test shows that it has a
  // version as soon as a setter has run.
  EXPECT_EQ(-1, QRLEnvConfig().getAgentVersion());
}

TEST(QRLEnvConfigAccessors, VersionOfAPlainConfiguration) {
  QRLEnvConfig config;
  // Even an unset name creates the message, and the version element comes with it, as the seek
  // below finds one.
  config.setName(Text());
  EXPECT_EQ(40500, config.getAgentVersion());
  const boost::shared_ptr<QRLMessageIterator> node = config.getMessageIterator();
  ASSERT_EQ(0, node->seek(1223));
  // With id 0 the text goes to the element under the cursor, so the version itself becomes "abc".
  node->putValue("abc", 0);
  // Puts the cursor back on the configuration node before the version is read again.
  node->seekUp();
  // An unreadable version falls back to 40000, which is neither the 40500 of a new message nor the
  // -1 of a missing one.
  EXPECT_EQ(40000, config.getAgentVersion()) << "an unreadable version";
}

TEST(QRLEnvConfigAccessors, SettersReplaceTheirElementAndWriteOnlySetValues) {
  QRLVEnvConfig config;
  // The name is set before the iterator is asked for, because the message exists only after a
  // first setter. It also gives the unset name below an element to remove.
  const boost::shared_ptr<QRLMessageIterator> node = [&config] {
    config.setName(Text("web"));
    return config.getMessageIterator();
  }();

  // An unset text removes the element; an empty one is written.
  ASSERT_EQ(0, config.setName(Text()));
  EXPECT_EQ(0, countChildren(*node, 1026));
  EXPECT_EQ((Outcome{0, "<unset>"}), textGetter(&QRLEnvConfig::getName)(config));
  ASSERT_EQ(0, config.setName(Text(std::string())));
  EXPECT_EQ((Outcome{0, ""}), textGetter(&QRLEnvConfig::getName)(config));
  ASSERT_EQ(0, config.setDescription(Text("hello")));
  // Read straight from the element, past the getter, to show that the description is stored as
  // Base64 and not as plain text.
  std::string raw;
  node->getValue(raw, 1496);
  EXPECT_EQ("aGVsbG8=", raw);

  // Lists lose every old element first; an empty set list is one element.
  values(1558, {"x", "y", "z"})(*node);
  ASSERT_EQ(0, config.setSearchDomains(TextSet(std::set<std::string>{"b", "a"})));
  EXPECT_EQ(2, countChildren(*node, 1558));
  EXPECT_EQ((Outcome{0, "a,b"}), listGetter(&QRLEnvConfig::getSearchDomains)(config));
  ASSERT_EQ(0, config.setSearchDomains(TextSet(std::set<std::string>())));
  // The single element keeps an empty list apart from an unset one, which leaves no element and
  // reads back as unset.
  EXPECT_EQ(1, countChildren(*node, 1558));
  EXPECT_EQ((Outcome{0, ""}), listGetter(&QRLEnvConfig::getSearchDomains)(config));
  ASSERT_EQ(0, config.setSearchDomains(TextSet()));
  EXPECT_EQ(0, countChildren(*node, 1558));

  // Given in descending order, and with only the first entry masked, to show that addresses keep
  // their order and that a mask stays with its own entry.
  ASSERT_EQ(0, config.setAddresses(Addresses(std::vector<QRLIPAddress>{QRLIPAddress("10.0.0.2/8"),
                                                                       QRLIPAddress("10.0.0.1")})));
  EXPECT_EQ((Outcome{0, "10.0.0.2/8,10.0.0.1"}), getAddresses(config));
  ASSERT_EQ(0, config.setAddresses(Addresses(std::vector<QRLIPAddress>())));
  EXPECT_EQ((Outcome{0, ""}), getAddresses(config));

  ASSERT_EQ(0, config.setOS(QRLOS(nullptr, "Linux", nullptr, nullptr)));
  // The second call must replace the first record, hence one element 1277 holding "BSD".
  ASSERT_EQ(0, config.setOS(QRLOS(nullptr, "BSD", nullptr, nullptr)));
  EXPECT_EQ(1, countChildren(*node, 1277));
  EXPECT_EQ((Outcome{0, "BSD"}), getOS(config));
  // The type is read from the element under the cursor, so the cursor has to enter the OS record
  // first and leave it again afterwards.
  ASSERT_EQ(0, node->seek(1277));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 117), node->curType());
  node->seekUp();

  QRLGUID guid;
  ASSERT_EQ(0, guid.fromString(kGuid));
  ASSERT_EQ(0, config.setBaseSampleId(QRLOptionalProperty<QRLGUID>(guid)));
  EXPECT_EQ((Outcome{0, kGuid}), getBaseSampleId(config));
  // An unset sample id removes the element. The snapshot id setter takes a plain QRLGUID and so
  // has no such form.
  ASSERT_EQ(0, config.setBaseSampleId(QRLOptionalProperty<QRLGUID>()));
  EXPECT_EQ((Outcome{0, "<unset>"}), getBaseSampleId(config));
  ASSERT_EQ(0, config.setBaseSnapshotId(guid));
  EXPECT_EQ((Outcome{0, kGuid}), getBaseSnapshotId(config));
}

TEST(QRLEnvConfigAccessors, SetNameserversDropsDuplicateAddressesOnly) {
  // Both lists are in order: given goes through the setter, and written is what the getter must
  // return.
  struct {
    std::vector<std::string> given;
    std::vector<std::string> written;
  } const cases[] = {
      {{"10.0.0.1", "10.0.0.1", "10.0.0.2"}, {"10.0.0.1", "10.0.0.2"}},
      {{"ns1.example", "ns2.example", "10.0.0.1"}, {"ns1.example", "ns2.example", "10.0.0.1"}},
      {{"ns1.example", "ns1.example"}, {"ns1.example"}},
      {{"FE80::1", "fe80::1", "fe80:0::1"}, {"FE80::1"}},
      {{"10.0.0.1", "::ffff:10.0.0.1"}, {"10.0.0.1"}},
      {{"", "10.0.0.1", ""}, {"", "10.0.0.1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.given, self));
    QRLEnvConfig config;
    ASSERT_EQ(0, config.setNameservers(TextList(c.given)));
    TextList back;
    ASSERT_EQ(0, config.getNameservers(back));
    EXPECT_EQ(c.written, back.get());
  }
}

TEST(QRLEnvConfigAccessors, SetTypeWritesTheRecordEvenWhenUnset) {
  QRLEnvConfig config;
  ASSERT_EQ(0, config.setType(EnvType("vz")));
  std::string stored;
  EXPECT_EQ(0, config.getMessageIterator()->getValue(stored, 1007));
  EXPECT_EQ("vz", stored);
  EXPECT_STREQ("vz", config.getType().c_str());

  // An unset type is accepted with result 0 and leaves no element 1007 behind.
  ASSERT_EQ(0, config.setType(EnvType()));
  EXPECT_EQ(0, countChildren(*config.getMessageIterator(), 1007));
  EXPECT_FALSE(config.getType().isSet());

  // A set but empty type is not the same as an unset one: it is written as one element and reads
  // back as set.
  EnvType empty("");
  ASSERT_TRUE(empty.isSet());
  ASSERT_EQ(0, config.setType(empty));
  EXPECT_EQ(1, countChildren(*config.getMessageIterator(), 1007));
  EXPECT_TRUE(config.getType().isSet());
}

TEST(QRLEnvConfigAccessors, SetHostnameTracesItsNameButNotTheValue) {
  // Has to exist before the setter runs, or the records made by the call would not be captured.
  const QRL::ScopedLogCapture capture;
  QRLEnvConfig config;
  ASSERT_EQ(0, config.setHostname(Text("secret-host")));
  bool traced = false;
  for (const QRL::LogRecord& r : capture.records()) {
    // Looks at each captured record whatever its level, so the value may not appear in any message
    // of the call.
    EXPECT_EQ(std::string::npos, r.text.find("secret-host"));
    if (r.level == 4 && r.text == "Calling [QRL::QRLEnvConfig::setHostname]") traced = true;
  }
  EXPECT_TRUE(traced);
  // The value is kept out of the log but must still reach the message.
  EXPECT_EQ((Outcome{0, "secret-host"}), textGetter(&QRLEnvConfig::getHostname)(config));
}

TEST(QRLEnvConfigAccessors, DisabledFlagIsStoredAsAnInt) {
  QRLVEnvConfig config;
  // Starts as true, so the false found below was written by the getter for the absent element.
  bool disabled = true;
  ASSERT_EQ(0, config.setName(Text()));
  EXPECT_EQ(0, config.getDisabled(disabled));
  EXPECT_FALSE(disabled);
  // Goes there and back, so both changes of the flag are covered. False is stored as 0 and does
  // not remove the element, and the count of 1 shows that the old element is replaced.
  for (const bool value : {true, false, true}) {
    ASSERT_EQ(0, config.setDisabled(value));
    const boost::shared_ptr<QRLMessageIterator> node = config.getMessageIterator();
    EXPECT_EQ(1, countChildren(*node, 1705));
    // Neither 0 nor 1, so a read that wrote nothing can't pass for a stored flag.
    int stored = -1;
    EXPECT_EQ(0, node->getValue(stored, 1705));
    EXPECT_EQ(value ? 1 : 0, stored);
    EXPECT_EQ(0, config.getDisabled(disabled));
    EXPECT_EQ(value, disabled);
  }
}

// The barrier stays unset, so such an entry is shown by its limit alone, as in "cpu=20".
QRLQoS qosOf(const char* id, std::int64_t limit) {
  QRLQoS q(id);
  q.limit = limit;
  return q;
}

TEST(QRLEnvConfigAccessors, QoSEntriesAreFoundAndReplacedById) {
  QRLVEnvConfig config;
  ASSERT_EQ(0, config.setQoSes(QoSes(std::set<QRLQoS>{qosOf("cpu", 10), qosOf("mem", 1)})));

  // The flag of the given value is not consulted.
  QRLOptionalProperty<QRLQoS> update(qosOf("cpu", 20));
  // Clears only the flag; the value stays in the property and is what the setter writes.
  update.setIsSet(false);
  ASSERT_EQ(0, config.setQoS(update));
  EXPECT_EQ((Outcome{0, "cpu=20,mem=1"}), getQoSes(config));
  // An id not stored yet is added. It shows up between cpu and mem because the entries are read
  // into a set ordered by id.
  ASSERT_EQ(0, config.setQoS(QRLOptionalProperty<QRLQoS>(qosOf("disk", 3))));
  EXPECT_EQ((Outcome{0, "cpu=20,disk=3,mem=1"}), getQoSes(config));

  // The value passed in is the search key: its id selects the entry, and the getter fills in the
  // rest.
  QRLOptionalProperty<QRLQoS> wanted(QRLQoS("mem"));
  ASSERT_EQ(0, config.getQoS(wanted));
  EXPECT_TRUE(wanted.isSet());
  EXPECT_EQ(1, wanted.get().limit);
  QRLOptionalProperty<QRLQoS> missing(QRLQoS("net"));
  EXPECT_EQ(-1, config.getQoS(missing));
  // A failed search clears the flag, although the property came in set.
  EXPECT_FALSE(missing.isSet());

  // The caller's entry of a stored id stays.
  QoSes mine(std::set<QRLQoS>{qosOf("cpu", 99)});
  ASSERT_EQ(0, config.getQoSes(mine));
  EXPECT_EQ(3u, mine.get().size());
  EXPECT_EQ(99, mine.get().begin()->limit);
}

// The two functions prepare one fresh configuration each. The expected value is for a.compare(b);
// the swapped call must give its negative.
struct CompareCase {
  const char* what;
  std::function<void(QRLVEnvConfig&)> a;
  std::function<void(QRLVEnvConfig&)> b;
  int expected;
};

TEST(QRLEnvConfigAccessors, CompareGoesFieldByFieldAndIgnoresTheRest) {
  // The helpers ignore the setter's result. What matters to the comparison is only the state they
  // leave.
  const auto name = [](const char* n) { return [n](QRLVEnvConfig& c) { c.setName(Text(n)); }; };
  const auto hostname = [](const char* n) {
    return [n](QRLVEnvConfig& c) { c.setHostname(Text(n)); };
  };
  const auto os = [](const char* n) {
    return [n](QRLVEnvConfig& c) { c.setOS(QRLOS(nullptr, n, nullptr, nullptr)); };
  };
  const auto servers = [](std::vector<std::string> list) {
    return [list](QRLVEnvConfig& c) { c.setNameservers(TextList(list)); };
  };
  const auto addresses = [](std::vector<std::string> list) {
    return [list](QRLVEnvConfig& c) {
      std::vector<QRLIPAddress> ips;
      for (const std::string& text : list) ips.emplace_back(text);
      c.setAddresses(Addresses(ips));
    };
  };
  // Calls no setter, so this side has no message at all and must compare like one whose fields are
  // absent.
  const auto none = [](QRLVEnvConfig&) {};
  const CompareCase cases[] = {
      {"two configurations without message", none, none, 0},
      {"an absent name equals an empty one", none, name(""), 0},
      {"names", name("a"), name("b"), -1},
      {"the name before the domain",
       [](QRLVEnvConfig& c) {
         c.setName(Text("b"));
         c.setDomain(Text("a"));
       },
       [](QRLVEnvConfig& c) {
         c.setName(Text("a"));
         c.setDomain(Text("b"));
       },
       1},
      {"an unset type before a set one", none, [](QRLVEnvConfig& c) { c.setType(EnvType("vz")); },
       -1},
      {"host names compare byte-wise", hostname("Alpha"), hostname("alpha"), -1},
      {"OS names ignore case", os("Linux"), os("LINUX"), 0},
      {"OS names", os("a"), os("B"), -1},
      {"a shorter address list first", addresses({"10.0.0.1"}), addresses({"10.0.0.1", "10.0.0.2"}),
       -1},
      {"addresses by number", addresses({"10.0.0.1"}), addresses({"9.0.0.1"}), 1},
      {"a shorter name-server list first", servers({"x", "y"}), servers({"x"}), 1},
      {"snapshot ids take no part", [](QRLVEnvConfig& c) { c.setBaseSnapshotId(QRLGUID(1, 2)); },
       [](QRLVEnvConfig& c) { c.setBaseSnapshotId(QRLGUID(3, 4)); }, 0},
      {"QoS limits take no part",
       [](QRLVEnvConfig& c) { c.setQoS(QRLOptionalProperty<QRLQoS>(qosOf("cpu", 1))); }, none, 0},
      {"an unreadable description counts as absent",
       [](QRLVEnvConfig& c) {
         // Creates the message, without which there would be no node to put the unreadable text
         // under.
         c.setName(Text());
         c.getMessageIterator()->putValue("!!", 1496);
       },
       none, 0},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.what);
    QRLVEnvConfig a;
    QRLVEnvConfig b;
    c.a(a);
    c.b(b);
    EXPECT_EQ(c.expected, a.compare(b));
    // Swapping the sides must turn the sign, or sorting by this comparison would be inconsistent.
    EXPECT_EQ(-c.expected, b.compare(a));
  }
}

}  // namespace
