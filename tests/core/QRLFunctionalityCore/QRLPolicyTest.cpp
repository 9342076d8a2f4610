#include <QRLFunctionalityCore/QRLPolicy.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "QRLRecordTestSupport.h"
#include "QRLTestMessage.h"

using QRL::QRLEffectivePolicyAssignment;
using QRL::QRLGUID;
using QRL::QRLMessageIterator;
using QRL::QRLObjectToPolicyAssignment;
using QRL::QRLPolicy;
using QRL::QRLPolicyRuleMapReader;
using QRL::QRLPolicyRuleMapWriter;
using qrltest::childIds;
using qrltest::FailingIterator;
using qrltest::TestMessage;

namespace {

typedef std::map<std::string, std::string> Rules;

// One rule entry as a peer may send it; a null key or value leaves that
// element out.
struct Entry {
  const char* key;
  const char* value;
};

void putEntries(QRLMessageIterator& it, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    ASSERT_EQ(0, it.newChild(2273));
    if (e.key) {
      ASSERT_EQ(0, it.putValue(std::string(e.key), 1010));
    }
    if (e.value) {
      ASSERT_EQ(0, it.putValueBase64(std::string(e.value), 1018));
    }
    it.seekUp();
  }
}

// The keys of the entries under the current node, in document order.
std::vector<std::string> writtenKeys(const QRLMessageIterator& it) {
  std::vector<std::string> keys;
  if (it.firstChild(2273) != 0) return keys;
  do {
    std::string k;
    it.getValue(k, 1010);
    keys.push_back(k);
  } while (it.nextSibling(2273) == 0);
  it.seekUp();
  return keys;
}

QRLPolicy fullPolicy() {
  QRLPolicy p;
  p.id = QRLGUID(1, 1);
  p.name = std::string("policy");
  p.description = std::string("about");
  p.assignments = std::map<QRLGUID, int>{{QRLGUID(2, 2), 7}, {QRLGUID(0, 3), -1}};
  p.rules = Rules{{"k", "v"}};
  return p;
}

TEST(QRLPolicyRuleMap, WriterPutsEntriesInByteOrderUnderItsNamespace) {
  Rules rules;
  rules["c"] = "3";
  rules["a"] = "1";
  rules["b"] = "2";
  rules["B"] = "upper";  // 'B' sorts before 'a' byte-wise
  TestMessage m;
  FailingIterator it(m.get(), 0);
  ASSERT_EQ(0, QRLPolicyRuleMapWriter()(it, rules));
  EXPECT_EQ(std::vector<int>({292, 0}), it.namespaces);
  EXPECT_EQ(std::vector<std::string>({"B", "a", "b", "c"}), writtenKeys(it));
  ASSERT_EQ(0, it.firstChild(2273));
  std::string value;
  ASSERT_EQ(0, it.getValueBase64(value, 1018));
  EXPECT_EQ("upper", value);
  it.seekRoot();

  Rules back;
  ASSERT_EQ(0, QRLPolicyRuleMapReader()(it, back));
  EXPECT_EQ(rules, back);

  // A failed entry: 1, the namespace restored, the cursor on the node.
  TestMessage mf;
  FailingIterator failing(mf.get(), 1018);
  ASSERT_EQ(0, failing.newChild(9));
  EXPECT_EQ(1, QRLPolicyRuleMapWriter()(failing, rules));
  EXPECT_EQ(std::vector<int>({292, 0}), failing.namespaces);
  EXPECT_EQ(0, failing.seekUp());
  EXPECT_NE(0, failing.seekUp());
}

TEST(QRLPolicyRuleMap, ReaderTable) {
  const struct {
    const char* name;
    std::vector<Entry> entries;
    Rules held;
    int result;
    Rules after;
  } cases[] = {
      {"no entries", {}, {{"x", "1"}}, 0, {{"x", "1"}}},
      {"no value reads empty", {{"k", nullptr}}, {}, 0, {{"k", ""}}},
      {"no key fails, earlier entries stay",
       {{"a", "1"}, {nullptr, "2"}, {"c", "3"}},
       {},
       -1,
       {{"a", "1"}}},
      {"first of a key wins", {{"k", "first"}, {"k", "second"}}, {}, 0, {{"k", "first"}}},
      {"held key keeps its value",
       {{"k", "new"}, {"j", "1"}},
       {{"k", "old"}},
       0,
       {{"j", "1"}, {"k", "old"}}},
  };
  for (const auto& c : cases) {
    TestMessage m;
    putEntries(m.it(), c.entries);
    Rules rules = c.held;
    EXPECT_EQ(c.result, QRLPolicyRuleMapReader()(m.it(), rules)) << c.name;
    EXPECT_EQ(c.after, rules) << c.name;
    EXPECT_NE(0, m.it().seekUp()) << c.name << ": the cursor is back on the node";
  }
  // A value that is no Base64 fails as well.
  TestMessage m;
  ASSERT_EQ(0, m.it().newChild(2273));
  ASSERT_EQ(0, m.it().putValue(std::string("k"), 1010));
  ASSERT_EQ(0, m.it().putValue(std::string("%%%"), 1018));
  m.it().seekUp();
  Rules rules;
  EXPECT_EQ(-1, QRLPolicyRuleMapReader()(m.it(), rules));
  EXPECT_TRUE(rules.empty());
}

TEST(QRLPolicy, RoundTripAndEmptyMaps) {
  TestMessage m;
  ASSERT_EQ(0, QRLPolicy::Writer()(m.it(), fullPolicy()));
  EXPECT_EQ(std::vector<int>({1010, 1026, 1496, 2275, 2276}), childIds(m.it()));
  // Name and description travel as Base64.
  std::string text;
  ASSERT_EQ(0, m.it().getValue(text, 1026));
  EXPECT_NE("policy", text);
  QRLPolicy back;
  ASSERT_EQ(0, QRLPolicy::Reader()(m.it(), back));
  const QRLPolicy p = fullPolicy();
  EXPECT_TRUE(back.id == p.id && back.name == p.name && back.description == p.description);
  EXPECT_TRUE(back.assignments == p.assignments);
  EXPECT_TRUE(back.rules == p.rules);

  // Set, empty maps are empty elements and come back set and empty.
  QRLPolicy empty;
  empty.assignments = std::map<QRLGUID, int>();
  empty.rules = Rules();
  QRLEffectivePolicyAssignment effective;
  effective.objectId = QRLGUID(4, 4);
  effective.rules = Rules();
  TestMessage me;
  ASSERT_EQ(0, QRLPolicy::Writer()(me.it(), empty));
  ASSERT_EQ(0, me.it().newChild(60));
  ASSERT_EQ(0, QRLEffectivePolicyAssignment::Writer()(me.it(), effective));
  EXPECT_EQ(std::vector<int>({2285, 2276}), childIds(me.it()));
  me.it().seekUp();
  EXPECT_EQ(std::vector<int>({2275, 2276, 60}), childIds(me.it()));
  ASSERT_EQ(0, me.it().seek(2276));
  EXPECT_TRUE(childIds(me.it()).empty());
  me.it().seekUp();

  QRLPolicy emptyBack;
  ASSERT_EQ(0, QRLPolicy::Reader()(me.it(), emptyBack));
  EXPECT_TRUE(emptyBack.rules.isSet() && emptyBack.rules.get().empty());
  EXPECT_TRUE(emptyBack.assignments.isSet() && emptyBack.assignments.get().empty());
  EXPECT_FALSE(emptyBack.id.isSet() || emptyBack.name.isSet() || emptyBack.description.isSet());
  ASSERT_EQ(0, me.it().seek(60));
  QRLEffectivePolicyAssignment effectiveBack;
  ASSERT_EQ(0, QRLEffectivePolicyAssignment::Reader()(me.it(), effectiveBack));
  EXPECT_TRUE(effectiveBack.objectId == QRLGUID(4, 4));
  EXPECT_TRUE(effectiveBack.rules.isSet() && effectiveBack.rules.get().empty());
}

TEST(QRLPolicy, AbsentElementsLeaveFieldsAndEntriesNeedTheirObject) {
  // An empty message changes nothing, set or unset.
  {
    TestMessage m;
    QRLPolicy unset;
    ASSERT_EQ(0, QRLPolicy::Reader()(m.it(), unset));
    EXPECT_FALSE(unset.id.isSet() || unset.name.isSet() || unset.description.isSet() ||
                 unset.assignments.isSet() || unset.rules.isSet());
    QRLPolicy set = fullPolicy();
    ASSERT_EQ(0, QRLPolicy::Reader()(m.it(), set));
    const QRLPolicy p = fullPolicy();
    EXPECT_TRUE(set.id == p.id && set.name == p.name && set.description == p.description &&
                set.assignments == p.assignments && set.rules == p.rules);
  }
  // An assignment without its int maps to 0; one without its object fails
  // and keeps the entries before it, the flag as it was.
  {
    TestMessage m;
    ASSERT_EQ(0, m.it().newChild(2275));
    ASSERT_EQ(0, m.it().newChild(2277));
    ASSERT_EQ(0, m.it().putObject(QRLGUID(5, 5), 2285));
    m.it().seekUp();
    m.it().seekRoot();
    QRLPolicy p;
    ASSERT_EQ(0, QRLPolicy::Reader()(m.it(), p));
    ASSERT_TRUE(p.assignments.isSet());
    EXPECT_EQ((std::map<QRLGUID, int>{{QRLGUID(5, 5), 0}}), p.assignments.get());

    ASSERT_EQ(0, m.it().seek(2275));
    ASSERT_EQ(0, m.it().newChild(2277));
    ASSERT_EQ(0, m.it().putValue(9, 2286));
    m.it().seekRoot();
    QRLPolicy q;
    EXPECT_EQ(-1, QRLPolicy::Reader()(m.it(), q));
    EXPECT_FALSE(q.assignments.isSet());
    EXPECT_EQ(1u, q.assignments.get().size());
  }
}

TEST(QRLPolicy, FailedRuleMapReadMarksOnlyTheEffectiveAssignment) {
  TestMessage m;
  ASSERT_EQ(0, m.it().putObject(QRLGUID(6, 6), 2285));
  ASSERT_EQ(0, m.it().newChild(2276));
  putEntries(m.it(), {{"a", "1"}, {nullptr, "2"}});
  m.it().seekUp();

  QRLEffectivePolicyAssignment effective;
  EXPECT_EQ(-1, QRLEffectivePolicyAssignment::Reader()(m.it(), effective));
  EXPECT_TRUE(effective.rules.isSet());
  EXPECT_EQ((Rules{{"a", "1"}}), effective.rules.get());

  QRLPolicy policy;
  EXPECT_EQ(-1, QRLPolicy::Reader()(m.it(), policy));
  EXPECT_FALSE(policy.rules.isSet());
  EXPECT_EQ((Rules{{"a", "1"}}), policy.rules.get());

  // Without 2276 the effective assignment's rules stay as they were.
  TestMessage bare;
  ASSERT_EQ(0, bare.it().putObject(QRLGUID(6, 6), 2285));
  QRLEffectivePolicyAssignment kept;
  ASSERT_EQ(0, QRLEffectivePolicyAssignment::Reader()(bare.it(), kept));
  EXPECT_FALSE(kept.rules.isSet());
  TestMessage none;
  EXPECT_EQ(-1, QRLEffectivePolicyAssignment::Reader()(none.it(), kept));
}

TEST(QRLObjectToPolicyAssignment, IdRequiredValueOptional) {
  QRLObjectToPolicyAssignment a;
  EXPECT_EQ(0, a.value2286);
  a.id = QRLGUID(7, 7);
  a.value2286 = 42;
  TestMessage m;
  ASSERT_EQ(0, QRLObjectToPolicyAssignment::Writer()(m.it(), a));
  EXPECT_EQ(std::vector<int>({1010, 2286}), childIds(m.it()));
  QRLObjectToPolicyAssignment back;
  ASSERT_EQ(0, QRLObjectToPolicyAssignment::Reader()(m.it(), back));
  EXPECT_TRUE(back.id == QRLGUID(7, 7));
  EXPECT_EQ(42, back.value2286);

  TestMessage idOnly;
  ASSERT_EQ(0, idOnly.it().putObject(QRLGUID(8, 8), 1010));
  back.value2286 = 5;
  ASSERT_EQ(0, QRLObjectToPolicyAssignment::Reader()(idOnly.it(), back));
  EXPECT_EQ(5, back.value2286);

  TestMessage noId;
  ASSERT_EQ(0, noId.it().putValue(1, 2286));
  EXPECT_EQ(-1, QRLObjectToPolicyAssignment::Reader()(noId.it(), back));
  EXPECT_EQ(5, back.value2286);
}

TEST(QRLPolicy, WritersReportAFailedElement) {
  for (int id : {1010, 1026, 1496, 2275, 2277, 2276, 2273}) {
    TestMessage m;
    FailingIterator it(m.get(), id);
    EXPECT_EQ(-1, QRLPolicy::Writer()(it, fullPolicy())) << id;
  }
  QRLEffectivePolicyAssignment effective;
  effective.rules = Rules{{"k", "v"}};
  for (int id : {2285, 2276, 1018}) {
    TestMessage m;
    FailingIterator it(m.get(), id);
    EXPECT_EQ(-1, QRLEffectivePolicyAssignment::Writer()(it, effective)) << id;
  }
  for (int id : {1010, 2286}) {
    TestMessage m;
    FailingIterator it(m.get(), id);
    EXPECT_EQ(-1, QRLObjectToPolicyAssignment::Writer()(it, QRLObjectToPolicyAssignment())) << id;
  }
}

}  // namespace
