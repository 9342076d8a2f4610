// Mail templates, mailer accounts and mailer settings: where the iterator
// ends after a configuration, the merge, and partial account nodes.

#include <QRLFunctionalityCore/QRLMailer.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QRLTestMessage.h"
#include "QRLWireIds.h"

using QRL::QRLMailerAccount;
using QRL::QRLMailerConfig;
using QRL::QRLMailTemplate;
using qrltest::childIds;
using qrltest::TestMessage;

namespace {

using namespace qrltest::wire;
constexpr int kBody = 1328;
constexpr int kTemplateFlag = 1607;
constexpr int kAccountValue = 1099;
constexpr int kFlag = 2150;
constexpr int kAccounts = 2151;
constexpr int kFirst = 2152;
constexpr int kSecond = 1044;
constexpr int kSibling = qrltest::wire::kParameter;  // any other element beside the record

QRLMailerAccount account(const char* name, const char* value) {
  QRLMailerAccount a;
  a.name = name;
  a.value = value;
  return a;
}

bool same(const QRL::QRLOptionalProperty<QRLMailerAccount>& a,
          const QRL::QRLOptionalProperty<QRLMailerAccount>& b) {
  // get() is compared for unset properties too, so two of them are equal only if the accounts they
  // hold also match.
  return a.isSet() == b.isSet() && a.get().name == b.get().name && a.get().value == b.get().value;
}

TEST(MailerRecords, ConfigReaderAndWriterEndOnTheRecordsNode) {
  TestMessage m;
  QRLMailerConfig none;
  ASSERT_EQ(0, m.it().putObject(none, kRecord));
  // A sibling written next lands beside the record, not inside it.
  ASSERT_EQ(0, m.it().putValue(std::string("next"), kSibling));
  EXPECT_EQ((std::vector<int>{kRecord, kSibling}), childIds(m.it()));
  ASSERT_EQ(0, m.it().seek(kRecord));
  // Both children are written even for a default configuration: the flag although it is false, and
  // the accounts node although it is empty.
  EXPECT_EQ((std::vector<int>{kFlag, kAccounts}), childIds(m.it()));
  ASSERT_EQ(0, m.it().seek(kAccounts));
  EXPECT_TRUE(childIds(m.it()).empty());
  m.it().seekUp();

  // Directly on the node: after both functors the next write still lands
  // on the record's node.
  QRLMailerConfig full;
  full.flag = true;
  full.firstAccount = account("smtp", "s3cret");
  full.secondAccount = account("backup", "");
  TestMessage d;
  ASSERT_EQ(0, QRLMailerConfig::Writer()(d.it(), full));
  d.it().putValue(std::string("after write"), kSibling);
  QRLMailerConfig back;
  ASSERT_EQ(0, QRLMailerConfig::Reader()(d.it(), back));
  d.it().putValue(std::string("after read"), kName);
  // The order tells where each functor ended. Had the writer or the reader stayed inside
  // kAccounts, the sibling or the name would be missing here and would turn up among the accounts
  // below.
  EXPECT_EQ((std::vector<int>{kFlag, kAccounts, kSibling, kName}), childIds(d.it()));
  ASSERT_EQ(0, d.it().seek(kAccounts));
  EXPECT_EQ((std::vector<int>{kFirst, kSecond}), childIds(d.it()));
  d.it().seekUp();
  EXPECT_TRUE(back.flag);
  ASSERT_TRUE(back.firstAccount.isSet());
  EXPECT_EQ("s3cret", back.firstAccount.get().value);
  ASSERT_TRUE(back.secondAccount.isSet());
  EXPECT_EQ("backup", back.secondAccount.get().name);
}

TEST(MailerRecords, ConfigReadKeepsAbsentAccounts) {
  QRLMailerConfig held;
  held.firstAccount = account("old", "pw");
  // Without 2151, then with only the second account.
  TestMessage noAccounts;
  noAccounts.it().putValue(1, kFlag);
  // Each case works on its own copy of the held configuration, so the first read cannot influence
  // the second.
  QRLMailerConfig a = held;
  ASSERT_EQ(0, QRLMailerConfig::Reader()(noAccounts.it(), a));
  EXPECT_TRUE(a.flag);
  EXPECT_TRUE(same(held.firstAccount, a.firstAccount));
  EXPECT_FALSE(a.secondAccount.isSet());

  TestMessage onlySecond;
  onlySecond.it().putValue(0, kFlag);
  onlySecond.it().newChild(kAccounts);
  onlySecond.it().putObject(account("b", "v"), kSecond);
  // Leaves the accounts node, since the reader has to start on the record's node, where the flag
  // is.
  onlySecond.it().seekUp();
  QRLMailerConfig b = held;
  // Set to true beforehand so that the 0 in the message makes a visible change.
  b.flag = true;
  ASSERT_EQ(0, QRLMailerConfig::Reader()(onlySecond.it(), b));
  EXPECT_FALSE(b.flag);
  EXPECT_TRUE(same(held.firstAccount, b.firstAccount));
  ASSERT_TRUE(b.secondAccount.isSet());
  EXPECT_EQ("v", b.secondAccount.get().value);

  TestMessage noFlag;
  // The flag is the one required element; without it the read fails, whatever the accounts are.
  EXPECT_EQ(-1, QRLMailerConfig::Reader()(noFlag.it(), b));
}

TEST(MailerRecords, MergeTakesTheFlagAndOnlySetAccounts) {
  const struct {
    bool flag, first, second;
  } cases[] = {
      {false, false, false}, {true, false, false}, {false, true, false},
      {false, false, true},  {true, true, true},
  };
  for (const auto& c : cases) {
    QRLMailerConfig target;
    // The target starts with the opposite flag, so the merge has to change it in every case, to
    // false as well as to true.
    target.flag = !c.flag;
    // Only the first account is set in the target. The first can therefore show both keeping and
    // replacing, and the second is set afterwards only if the source had it. For {false, true,
    // false} the result is flag false, first account s1 with q1, and no second account.
    target.firstAccount = account("t1", "p1");
    QRLMailerConfig source;
    source.flag = c.flag;
    if (c.first) source.firstAccount = account("s1", "q1");
    if (c.second) source.secondAccount = account("s2", "q2");
    EXPECT_EQ(0, target.merge(source));
    EXPECT_EQ(c.flag, target.flag);
    EXPECT_TRUE(target.firstAccount.isSet());
    EXPECT_EQ(c.first ? "s1" : "t1", target.firstAccount.get().name);
    EXPECT_EQ(c.first ? "q1" : "p1", target.firstAccount.get().value);
    EXPECT_EQ(c.second, target.secondAccount.isSet());
    if (c.second) {
      EXPECT_EQ("q2", target.secondAccount.get().value);
    }
  }
}

TEST(MailerRecords, TemplateRoundTripKeepsASetFlagAndNeedsNameAndBody) {
  QRLMailTemplate t;
  t.name = "alert";
  // The length is given because the text contains a zero byte: 4 letters, the zero, the byte 0xff
  // and the 6 characters of " bytes" make 12. Without it the string would end after "line".
  t.body = std::string("line\0\xff bytes", 12);
  // A false flag is not written at all, so the reader cannot tell it from a missing one and keeps
  // what the target holds.
  t.flag = false;
  TestMessage m;
  ASSERT_EQ(0, QRLMailTemplate::Writer()(m.it(), t));
  EXPECT_EQ((std::vector<int>{kName, kBody}), childIds(m.it()));
  QRLMailTemplate back;
  back.flag = true;
  ASSERT_EQ(0, QRLMailTemplate::Reader()(m.it(), back));
  EXPECT_EQ(t.body, back.body);
  EXPECT_TRUE(back.flag) << "a node without 1607 leaves the flag";

  t.flag = true;
  TestMessage withFlag;
  ASSERT_EQ(0, QRLMailTemplate::Writer()(withFlag.it(), t));
  EXPECT_EQ((std::vector<int>{kName, kBody, kTemplateFlag}), childIds(withFlag.it()));
  // Now the other way round: the target is false, so the true afterwards can come only from the
  // message.
  back.flag = false;
  ASSERT_EQ(0, QRLMailTemplate::Reader()(withFlag.it(), back));
  EXPECT_TRUE(back.flag);

  for (int missing : {kName, kBody}) {
    TestMessage part;
    if (missing != kName) part.it().putValue(std::string("n"), kName);
    // The body is stored as Base64, unlike the name, which lets it carry zero bytes and bytes that
    // are not text.
    if (missing != kBody) part.it().putValueBase64(std::string("b"), kBody);
    EXPECT_EQ(-1, QRLMailTemplate::Reader()(part.it(), back)) << missing;
  }
}

TEST(MailerRecords, AccountElementsAreOptionalButMustReadWhenPresent) {
  TestMessage empty;
  // Both fields are filled beforehand, since reading an empty node succeeds and must leave them
  // alone.
  QRLMailerAccount a = account("keep", "keep");
  ASSERT_EQ(0, QRLMailerAccount::Reader()(empty.it(), a));
  EXPECT_EQ("keep", a.name);

  TestMessage written;
  // Unlike the flag of a template, the two account elements are written even when their texts are
  // empty.
  ASSERT_EQ(0, QRLMailerAccount::Writer()(written.it(), QRLMailerAccount()));
  EXPECT_EQ((std::vector<int>{kName, kAccountValue}), childIds(written.it()));

  // A present element whose text read fails.
  for (int id : {kName, kAccountValue}) {
    TestMessage m;
    m.it().putValue(std::string("x"), id);
    // The element is there, but reading its text fails. The second using declaration keeps the
    // other getValue overloads visible, which the override below would otherwise hide.
    struct FailingText : qrltest::CodedIterator {
      using qrltest::CodedIterator::CodedIterator;
      using qrltest::CodedIterator::getValue;
      int getValue(std::string&, int) const override { return kCode; }
    } failing(m.get());
    QRLMailerAccount b;
    // The reader answers with its own -1 and does not pass on the code that the iterator returned.
    EXPECT_EQ(-1, QRLMailerAccount::Reader()(failing, b)) << id;
  }
}

}  // namespace
