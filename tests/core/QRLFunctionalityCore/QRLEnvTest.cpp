// The environment object: its record and views, when the record is rebuilt,
// the alert types, the title, reading and writing, and the reader that makes
// the environment of its type.

#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLEnv.h>
#include <QRLFunctionalityCore/QRLEnvFactory.h>
#include <QRLFunctionalityCore/internal/QRLEnvAccess.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "QRLTestMessage.h"

using QRL::QRLAlertData;
using QRL::QRLEID;
using QRL::QRLEnv;
using QRL::QRLEnvAccess;
using QRL::QRLEnvConfig;
using QRL::QRLEnvCoreBasic;
using QRL::QRLEnvFactory;
using QRL::QRLEnvStatus;
using QRL::QRLGUID;
using QRL::QRLIPAddress;
using QRL::QRLMessageIterator;
using QRL::QRLOptionalProperty;
using QRL::QRLVEnvConfig;
using qrltest::childIds;
using qrltest::TestMessage;

namespace {

typedef QRL::limited_length_string<16, char> EnvType;
typedef QRLOptionalProperty<std::string> Text;
typedef QRLOptionalProperty<std::vector<QRLIPAddress> > Addresses;
typedef boost::shared_ptr<QRLEnvConfig> ConfigPtr;
typedef boost::shared_ptr<QRLVEnvConfig> VConfigPtr;

const QRLEID kEid(QRLGUID(0x1111, 0x2222));
const QRLEID kParent(QRLGUID(0x3333, 0x4444));

// The run-time type of an object, through a named reference: typeid of a
// call or dereference would count as an expression with side effects.
template <class T>
const std::type_info& typeOf(const T& object) {
  return typeid(object);
}

// Asking for the buffer is also what rebuilds a record marked for rebuilding, so this call can
// change the very address it reports. Comparing two results tells whether a rebuild happened in
// between.
const void* addressOf(const QRLEnv& env) {
  const void* buffer = nullptr;
  std::uint64_t length = 0;
  EXPECT_EQ(0, QRLEnvAccess::getBuffer(env, &buffer, &length));
  return buffer;
}

std::uint64_t lengthOf(const QRLEnv& env) {
  std::uint64_t length = 0;
  // The buffer argument may be null when just the length is wanted. As in addressOf, the request
  // brings a dirty record up to date first.
  EXPECT_EQ(0, QRLEnvAccess::getBuffer(env, nullptr, &length));
  return length;
}

std::string nameOf(const QRLEnvConfig& config) {
  Text name;
  // A failed call and an unset name give the same text, so a test sees "<unset>" in both cases.
  if (config.getName(name) != 0 || !name.isSet()) return "<unset>";
  return name.get();
}

// A null envType leaves the type unset, which matters where the types of two configurations
// compete.
ConfigPtr configNamed(const char* name, const char* envType = nullptr) {
  const ConfigPtr config(new QRLEnvConfig());
  config->setName(Text(name));
  if (envType != nullptr) config->setType(EnvType(envType));
  return config;
}

// Differs from configNamed in the class and in the pointer type returned; the latter selects the
// QRLEnv constructor for a virtual configuration.
VConfigPtr virtualNamed(const char* name, const char* envType = nullptr) {
  const VConfigPtr config(new QRLVEnvConfig());
  config->setName(Text(name));
  if (envType != nullptr) config->setType(EnvType(envType));
  return config;
}

std::string textOf(const TestMessage& m) {
  char* const text = m.get()->toText(nullptr, "", 40500);
  const std::string result = text != nullptr ? text : "<none>";
  std::free(text);
  return result;
}

// An environment over a given record, through the protected constructor.
struct SharedEnv : QRLEnv {
  explicit SharedEnv(const boost::shared_ptr<QRLEnvCoreBasic>& record) : QRLEnv(record) {}
};

// A node that reads as an environment: both ids, and whatever the case adds.
struct EnvNode {
  TestMessage m;
  explicit EnvNode(bool withParent = true, bool withEid = true) {
    // The parent id goes in before the own id, the same order in which the environment writer puts
    // them.
    if (withParent) m.it().putObject(kParent, 1870);
    if (withEid) m.it().putObject(kEid, 1866);
  }
  QRLMessageIterator& it() const { return m.it(); }
};

TEST(QRLEnv, ADefaultEnvironmentAndWhenItsRecordIsRebuilt) {
  QRLEnv env;
  EXPECT_EQ(QRLEnvStatus(1, 0), env.getStatus());
  EXPECT_FALSE(env.getType().isSet());
  EXPECT_EQ(QRLAlertData::GREEN, env.getMaxAlertType());
  // With no configurations in it the record has its smallest size here, 112 bytes. Later tests use
  // the number to tell an empty record from one that holds configurations.
  EXPECT_EQ(112u, lengthOf(env));

  // Read only: the record stays the same block.
  const void* const first = addressOf(env);
  // The const reference selects the const getters, which do not mark the record. The same calls on
  // env itself would hand the views out for editing and cause a rebuild.
  const QRLEnv& reader = env;
  EXPECT_EQ("<unset>", nameOf(reader.getConfig()));
  EXPECT_EQ("<unset>", nameOf(reader.getVirtualConfig()));
  EXPECT_EQ(first, addressOf(env));

  // A fixed field goes into the record at once.
  env.setStatus(QRLEnvStatus(6, 2));
  int state = 0;
  // Reads the state at byte 40 through the address taken earlier, without asking for the buffer
  // again, so it proves that setStatus wrote into the existing block. memcpy avoids reading an int
  // through a pointer of another type.
  std::memcpy(&state, static_cast<const char*>(first) + 40, sizeof(state));
  EXPECT_EQ(6, state);
  EXPECT_EQ(first, addressOf(env));

  // Handed out for editing: rebuilt at the next request, even unchanged,
  // with the fixed fields kept.
  env.setAlertType(QRLAlertData::REASON_4, QRLAlertData::RED);
  // The result is dropped on purpose: the non-const call alone marks the record as dirty.
  env.getConfig();
  EXPECT_TRUE(QRLEnvAccess::configDirty(env));
  // This request does the rebuild. The status and the alert type set before it have to be carried
  // over into the new block.
  const void* const second = addressOf(env);
  EXPECT_NE(first, second);
  EXPECT_FALSE(QRLEnvAccess::configDirty(env));
  EXPECT_EQ(QRLEnvStatus(6, 2), env.getStatus());
  EXPECT_EQ(QRLAlertData::RED, env.getAlertType(QRLAlertData::REASON_4));
  // With the mark cleared, a further request returns the same block again.
  EXPECT_EQ(second, addressOf(env));
  // Handing out the virtual view has the same effect as handing out the own one.
  env.getVirtualConfig();
  EXPECT_NE(second, addressOf(env));
}

TEST(QRLEnv, SynchronisingTakesTheEditsAndTheVirtualTypeWins) {
  struct Case {
    const char* own;
    const char* virtualType;
    const char* expected;
  };
  // When both views have a type, the virtual one is taken: "own" and "virt" give "virt". With one
  // type that one is used, and with none the environment stays untyped.
  const Case cases[] = {
      {"own", nullptr, "own"},
      {nullptr, "virt", "virt"},
      {"own", "virt", "virt"},
      {nullptr, nullptr, "<unset>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.own ? c.own : "-") + "/" + (c.virtualType ? c.virtualType : "-"));
    // Views assigned from other configurations hold records of their own,
    // so the types meet only when the record is rebuilt.
    QRLEnv env;
    env.getConfig() = *configNamed("web", c.own);
    env.getVirtualConfig() = *virtualNamed("vweb", c.virtualType);
    // The assigned views hold the new types already, but the environment answers from its record,
    // which has not been rebuilt yet.
    EXPECT_FALSE(env.getType().isSet());
    env.setParentEID(kParent);
    env.syncBuffer();
    EXPECT_EQ(c.expected, std::string(env.getType().isSet() ? env.getType().c_str() : "<unset>"));
    EXPECT_GT(lengthOf(env), 112u);

    // The record holds both configurations: a copy's views come from it.
    const QRLEnv copy(env);
    EXPECT_EQ("web", nameOf(copy.getConfig()));
    EXPECT_EQ("vweb", nameOf(copy.getVirtualConfig()));
    EXPECT_EQ(kParent, copy.getParentEID());
    // Both views are over the new record.
    EXPECT_EQ(&env.getType(), &static_cast<const QRLEnv&>(env).getConfig().getType());
    EXPECT_EQ(&env.getType(), &static_cast<const QRLEnv&>(env).getVirtualConfig().getType());
  }
}

TEST(QRLEnv, ConstructorsFromConfigurations) {
  // The environments are made by functions, so each is constructed inside its own trace. A null
  // type in virtualNamed lets the type of the own configuration stand.
  struct Case {
    const char* what;
    std::function<QRLEnv()> make;
    const char* own;
    const char* virtualName;
    const char* type;
  };
  const Case cases[] = {
      {"own", [] { return QRLEnv(kEid, configNamed("web", "vz")); }, "web", "<unset>", "vz"},
      {"virtual", [] { return QRLEnv(kEid, virtualNamed("vweb", "ct")); }, "<unset>", "vweb", "ct"},
      {"both, the virtual type",
       [] { return QRLEnv(kEid, configNamed("web", "vz"), virtualNamed("vweb", "ct")); }, "web",
       "vweb", "ct"},
      {"both, the own type when the virtual has none",
       [] { return QRLEnv(kEid, configNamed("web", "vz"), virtualNamed("vweb")); }, "web", "vweb",
       "vz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QRLEnv env = c.make();
    EXPECT_EQ(kEid, env.getEID());
    // The constructors take no parent, so it stays the default id until setParentEID is called.
    EXPECT_EQ(QRLEID(), env.getParentEID());
    EXPECT_EQ(QRLEnvStatus(1, 0), env.getStatus());
    EXPECT_STREQ(c.type, env.getType().c_str());
    EXPECT_EQ(c.own, nameOf(env.getConfig()));
    EXPECT_EQ(c.virtualName, nameOf(env.getVirtualConfig()));
    // The record already holds the configurations.
    const QRLEnv copy(env);
    EXPECT_EQ(c.own, nameOf(copy.getConfig()));
    EXPECT_EQ(c.virtualName, nameOf(copy.getVirtualConfig()));
  }
}

TEST(QRLEnv, BrokenPreconditionsBuildTheDefaultEnvironment) {
  // A virtual configuration behind a pointer to the base class, so the compiler accepts it as an
  // own one and the check has to happen at run time.
  const ConfigPtr virtualAsPlain(new QRLVEnvConfig());
  // The opposite case: the class is QRLVEnvConfig, but it is built from a plain configuration, so
  // the pointer type alone does not make it a virtual one.
  const VConfigPtr plainAsVirtual(new QRLVEnvConfig(QRLEnvConfig()));
  struct Case {
    const char* what;
    std::function<QRLEnv()> make;
  };
  const Case cases[] = {
      {"empty configuration", [] { return QRLEnv(kEid, ConfigPtr()); }},
      {"virtual configuration as the own", [&] { return QRLEnv(kEid, virtualAsPlain); }},
      {"empty virtual configuration", [] { return QRLEnv(kEid, VConfigPtr()); }},
      {"own configuration as the virtual", [&] { return QRLEnv(kEid, plainAsVirtual); }},
      {"both, the own empty", [] { return QRLEnv(kEid, ConfigPtr(), virtualNamed("v")); }},
      {"both, the virtual empty", [] { return QRLEnv(kEid, configNamed("c"), VConfigPtr()); }},
      {"empty record", [] { return SharedEnv(boost::shared_ptr<QRLEnvCoreBasic>()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Has to be in place before make() runs, because the constructor does the reporting. As this
    // handler returns, construction goes on and must end in a usable object.
    const QRL::ScopedAbortHandler handler(QRL::returningAbortHandler);
    const QRLEnv env = c.make();
    const std::vector<QRL::AbortCall> calls = QRL::recordedAborts();
    // One report per construction, and from the same function for every case, whichever
    // constructor was called.
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("QRL::QRLEnvCoreBasicMaintainer::QRLEnvCoreBasicMaintainer", calls[0].function);
    // The id passed in is dropped together with the bad configuration: the result equals a default
    // environment, not a half-filled one.
    EXPECT_EQ(QRLEID(), env.getEID());
    EXPECT_EQ(112u, lengthOf(env));
    EXPECT_EQ("<unset>", nameOf(env.getConfig()));
  }
}

TEST(QRLEnv, AlertTypesOnlyForAReasonAndATypeInRange) {
  QRLEnv env(kEid, configNamed("web"));
  // Brings the record up to date, so that the lengths below are those of stored configurations and
  // have to stay the same through the loop.
  env.syncBuffer();
  const std::uint64_t configLength = QRLEnvAccess::getCoreBasic(env)->getConfigLength();
  const std::uint64_t virtualLength = QRLEnvAccess::getCoreBasic(env)->getVirtualConfigLength();
  ASSERT_GT(configLength, 0u);
  // Pairs both edges and the values just outside them. Of the 24 combinations four are valid:
  // reasons 0 and 4 with types 0 and 3.
  for (const int reason : {-1, 0, 4, 5, 6, 7}) {
    for (const int alertType : {-1, 0, 3, 4}) {
      SCOPED_TRACE("reason " + std::to_string(reason) + ", type " + std::to_string(alertType));
      // Resets the five reasons before each attempt, so that a change in the wrong place stands
      // out against yellow.
      for (int r = 0; r < 5; ++r) {
        env.setAlertType(static_cast<QRLAlertData::AlertReason>(r), QRLAlertData::YELLOW);
      }
      const bool valid = reason >= 0 && reason <= 4 && alertType >= 0 && alertType <= 3;
      EXPECT_EQ(valid ? 0 : -1, env.setAlertType(static_cast<QRLAlertData::AlertReason>(reason),
                                                 static_cast<QRLAlertData::AlertType>(alertType)));
      for (int r = 0; r < 5; ++r) {
        // For reason 4 with type 3 the last entry is expected to be 3 and the other four yellow;
        // for reason 5 all five stay yellow.
        const int expected = valid && r == reason ? alertType : QRLAlertData::YELLOW;
        EXPECT_EQ(expected, env.getAlertType(static_cast<QRLAlertData::AlertReason>(r))) << r;
      }
      // A reason outside the five must not reach other parts of the record. The two lengths and
      // the stored name would show such a write.
      EXPECT_EQ(configLength, QRLEnvAccess::getCoreBasic(env)->getConfigLength());
      EXPECT_EQ(virtualLength, QRLEnvAccess::getCoreBasic(env)->getVirtualConfigLength());
      EXPECT_EQ("web", nameOf(QRLEnv(env).getConfig()));
    }
  }
  // Outside the five reasons: green, whatever the five hold.
  EXPECT_EQ(QRLAlertData::GREEN, env.getAlertType(static_cast<QRLAlertData::AlertReason>(-1)));
  EXPECT_EQ(QRLAlertData::GREEN, env.getAlertType(static_cast<QRLAlertData::AlertReason>(5)));
  for (int r = 0; r < 5; ++r) {
    env.setAlertType(static_cast<QRLAlertData::AlertReason>(r), QRLAlertData::GREEN);
  }
  // The highest level wins, whatever its position: red on one reason outranks yellow on another.
  env.setAlertType(QRLAlertData::REASON_3, QRLAlertData::RED);
  env.setAlertType(QRLAlertData::REASON_1, QRLAlertData::YELLOW);
  EXPECT_EQ(QRLAlertData::RED, env.getMaxAlertType());
}

TEST(QRLEnv, AlertTypesUnderTheirElement) {
  // Written one reason per level and read back.
  QRLEnv written(kEid, configNamed("web"));
  written.setParentEID(kParent);
  // Neighbouring reasons get different levels, so a shift by one place shows.
  const int levels[] = {3, 0, 2, 1, 3};
  for (int r = 0; r < 5; ++r) {
    written.setAlertType(static_cast<QRLAlertData::AlertReason>(r),
                         static_cast<QRLAlertData::AlertType>(levels[r]));
  }
  TestMessage m;
  ASSERT_EQ(0, QRLEnv::Writer()(m.it(), written));
  ASSERT_EQ(0, m.it().seek(1003));
  EXPECT_EQ(std::vector<int>(5, 1007), childIds(m.it()));
  ASSERT_EQ(0, m.it().firstChild(1007));
  for (int r = 0; r < 5; ++r) {
    int value = -1;
    // With id 0 the value of the current node itself is read, as the iterator already stands on
    // the 1007 child.
    EXPECT_EQ(0, m.it().getValue(value, 0));
    EXPECT_EQ(levels[r], value);
    m.it().nextSibling(1007);
  }
  // The reader needs the node that holds the ids, and the iterator is still down in the alert
  // list.
  m.it().seekRoot();
  QRLEnv read;
  ASSERT_EQ(0, QRLEnv::Reader()(m.it(), read));
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(levels[r], read.getAlertType(static_cast<QRLAlertData::AlertReason>(r)));
  }

  // Damaged lists: each reason takes its child's place; what cannot be
  // read keeps the reason's type (yellow here).
  struct Case {
    const char* what;
    std::vector<const char*> values;  // ints as text; "text:" marks a text value
    std::vector<int> expected;
  };
  // Position decides, not success. In the second row 7 and -1 are refused and leave yellow, which
  // is 1, but 3 and 0 still go to the fourth and fifth reason. In the third row "red" uses up the
  // first place, so 2 lands on the second. A sixth child has no reason and is ignored.
  const Case cases[] = {
      {"six children", {"2", "3", "0", "2", "3", "1"}, {2, 3, 0, 2, 3}},
      {"a value out of range", {"2", "7", "-1", "3", "0"}, {2, 1, 1, 3, 0}},
      {"a text value", {"text:red", "2"}, {1, 2, 1, 1, 1}},
      {"none", {}, {1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnvNode node;
    node.it().newChild(1003);
    for (const char* value : c.values) {
      // The marker is cut off after five characters and the rest is written as text; other values
      // become integers.
      if (std::strncmp(value, "text:", 5) == 0) {
        node.it().putValue(value + 5, 1007);
      } else {
        node.it().putValue(std::atoi(value), 1007);
      }
    }
    // Leaves the alert list, so that the reader starts where the ids are.
    node.it().seekUp();
    QRLEnv env;
    // Yellow first, because a new environment is green and a kept type could not be told from one
    // reset to green.
    for (int r = 0; r < 5; ++r) {
      env.setAlertType(static_cast<QRLAlertData::AlertReason>(r), QRLAlertData::YELLOW);
    }
    ASSERT_EQ(0, QRLEnv::Reader()(node.it(), env));
    for (int r = 0; r < 5; ++r) {
      EXPECT_EQ(c.expected[r], env.getAlertType(static_cast<QRLAlertData::AlertReason>(r))) << r;
    }
    // A damaged alert list does not stop the read: the return value is 0 and the id has been taken
    // over.
    EXPECT_EQ(kEid, env.getEID());
  }
}

TEST(QRLEnv, TitleIsTheFirstNonEmptyNameHostOrAddress) {
  struct Side {
    const char* name;
    const char* host;
    std::vector<const char*> addresses;
  };
  struct Case {
    const char* what;
    Side virtualSide;
    Side own;
    const char* expected;  // null: the id's text
  };
  const Case cases[] = {
      {"virtual name", {"vname", "vhost", {"10.0.0.1"}}, {"name", "host", {}}, "vname"},
      {"own name", {nullptr, "vhost", {}}, {"name", "host", {}}, "name"},
      {"virtual host name", {nullptr, "vhost", {"10.0.0.1"}}, {nullptr, "host", {}}, "vhost"},
      {"own host name", {nullptr, nullptr, {"10.0.0.1"}}, {nullptr, "host", {}}, "host"},
      {"IPv4 after IPv6", {nullptr, nullptr, {"fe80::1", "10.0.0.1"}}, {}, "10.0.0.1"},
      {"own addresses", {}, {nullptr, nullptr, {"fe80::2", "10.0.0.2"}}, "10.0.0.2"},
      {"IPv6 alone", {}, {nullptr, nullptr, {"fe80::3"}}, "fe80::3"},
      {"empty texts count as none",
       {"", "", {"", ""}},
       {nullptr, nullptr, {"", "fe80::4"}},
       "fe80::4"},
      {"nothing", {}, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ConfigPtr own(new QRLEnvConfig());
    const VConfigPtr virtualConfig(new QRLVEnvConfig());
    // Pairs each configuration with its row data, so one loop fills both sides in the same way.
    const std::pair<QRLEnvConfig*, const Side*> sides[] = {{own.get(), &c.own},
                                                           {virtualConfig.get(), &c.virtualSide}};
    for (const auto& side : sides) {
      // A null entry leaves the property unset, while a given text is set as it stands; the title
      // has to cope with both.
      if (side.second->name != nullptr) side.first->setName(Text(side.second->name));
      if (side.second->host != nullptr) side.first->setHostname(Text(side.second->host));
      std::vector<QRLIPAddress> list;
      for (const char* text : side.second->addresses) list.push_back(QRLIPAddress(text));
      // An empty list is not set, so the side has no addresses property rather than an empty one.
      if (!list.empty()) side.first->setAddresses(Addresses(list));
    }
    const QRLEnv env(kEid, own, virtualConfig);
    // With nothing to show, the title falls back to the text of the id and is not left blank.
    EXPECT_EQ(c.expected != nullptr ? std::string(c.expected) : kEid.toString(), env.getTitle());
  }
}

TEST(QRLEnv, ReaderNeedsBothIds) {
  for (const bool withParent : {false, true}) {
    for (const bool withEid : {false, true}) {
      SCOPED_TRACE(std::to_string(withParent) + std::to_string(withEid));
      EnvNode node(withParent, withEid);
      QRLEnv env;
      EXPECT_EQ(withParent && withEid ? 0 : -1, QRLEnv::Reader()(node.it(), env));
      // The views count as edited after a successful read alone. A failed one leaves the record
      // unmarked, so no rebuild follows from it.
      EXPECT_EQ(withParent && withEid, QRLEnvAccess::configDirty(env));
    }
  }
}

TEST(QRLEnv, ReaderTakesTheTypeFromTheConfigurations) {
  struct Case {
    const char* what;
    const char* ownType;
    const char* virtualType;
    const char* expected;
  };
  // The message says nothing about the type outside the configurations. With no type in either the
  // reader settles on "generic", where an environment built in code would stay unset.
  const Case cases[] = {
      {"no type anywhere", nullptr, nullptr, "generic"},
      {"the own type", "vz", nullptr, "vz"},
      {"the virtual type wins", "vz", "ct", "ct"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QRLEnv source(kEid, configNamed("web", c.ownType), virtualNamed("vweb", c.virtualType));
    source.setParentEID(kParent);
    TestMessage m;
    ASSERT_EQ(0, QRLEnv::Writer()(m.it(), source));
    QRLEnv env;
    ASSERT_EQ(0, QRLEnv::Reader()(m.it(), env));
    EXPECT_STREQ(c.expected, env.getType().c_str());
    EXPECT_EQ("web", nameOf(env.getConfig()));
    EXPECT_EQ("vweb", nameOf(env.getVirtualConfig()));
    // Read views count as edited: the record is rebuilt from them.
    const QRLEnv copy(env);
    // Copying env does not synchronise it, so the copy gets the old record without the names just
    // read. After syncBuffer below, a copy has them.
    EXPECT_EQ("<unset>", nameOf(copy.getConfig()));
    env.syncBuffer();
    const QRLEnv synced(env);
    EXPECT_EQ("web", nameOf(synced.getConfig()));
    EXPECT_EQ("vweb", nameOf(synced.getVirtualConfig()));
    EXPECT_STREQ(c.expected, synced.getType().c_str());
    EXPECT_EQ(kParent, synced.getParentEID());
  }
}

TEST(QRLEnv, ReaderKeepsAnUnstampedConfigurationButOnlyAVirtualOne) {
  EnvNode node;
  // No stamp is set on this node. The own configuration is read in spite of that, as a plain
  // QRLEnvConfig.
  node.it().newChild(1185);
  node.it().putValue("web", 1026);
  node.it().seekUp();
  // A plain configuration where the virtual one belongs is not taken.
  node.it().newChild(1872);
  // The stamp 292, 120 is that of an own configuration, while a virtual one has 121. The name
  // "wrong" must not appear in either view afterwards.
  node.it().setComplexType(292, 120);
  node.it().putValue("wrong", 1026);
  node.it().seekUp();
  QRLEnv env;
  // A configuration of the wrong kind is passed over without failing the read.
  ASSERT_EQ(0, QRLEnv::Reader()(node.it(), env));
  const QRLEnv& read = env;
  EXPECT_EQ(typeid(QRLEnvConfig), typeOf(read.getConfig()));
  EXPECT_EQ("web", nameOf(read.getConfig()));
  EXPECT_EQ("<unset>", nameOf(read.getVirtualConfig()));

  // A missing node leaves the view as it was.
  EnvNode bare;
  QRLEnv kept(kEid, configNamed("kept"));
  // The ids are taken from the message, but neither configuration node is there, so the view set
  // up by the constructor stays.
  ASSERT_EQ(0, QRLEnv::Reader()(bare.it(), kept));
  EXPECT_EQ("kept", nameOf(static_cast<const QRLEnv&>(kept).getConfig()));
}

TEST(QRLEnv, WriteReadWriteGivesTheSameMessage) {
  QRLEnv env(kEid, configNamed("web", "vz"), virtualNamed("vweb"));
  env.setParentEID(kParent);
  env.setStatus(QRLEnvStatus(6, 3));
  env.setAlertType(QRLAlertData::REASON_2, QRLAlertData::BLACK);
  TestMessage first;
  ASSERT_EQ(0, QRLEnv::Writer()(first.it(), env));
  // The writer uses a fixed order: parent id, own id, status, alert types, own configuration,
  // virtual configuration.
  EXPECT_EQ(std::vector<int>({1870, 1866, 1192, 1003, 1185, 1872}), childIds(first.it()));
  ASSERT_EQ(0, first.it().seek(1872));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 121), first.it().curType());
  first.it().seekUp();
  ASSERT_EQ(0, first.it().seek(1185));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 120), first.it().curType());
  // Back at the node of the environment, where the reader below has to start.
  first.it().seekUp();

  QRLEnv read;
  ASSERT_EQ(0, QRLEnv::Reader()(first.it(), read));
  TestMessage second;
  ASSERT_EQ(0, QRLEnv::Writer()(second.it(), read));
  // Compares the whole messages as text, so values and order count as well as the ids checked
  // above. This holds only if the reader loses nothing the writer puts in.
  EXPECT_EQ(textOf(first), textOf(second));
}

TEST(QRLEnv, CopiesTakeTheRecordAsLastSynchronised) {
  QRLEnv env(kEid, configNamed("old"));
  env.syncBuffer();
  // Edited after the synchronisation, so the new name is in the view but not yet in the record;
  // copy and assignment both take the record.
  env.getConfig().setName(Text("new"));
  const QRLEnv copy(env);
  EXPECT_EQ("old", nameOf(copy.getConfig()));
  QRLEnv assigned;
  assigned = env;
  EXPECT_EQ("old", nameOf(static_cast<const QRLEnv&>(assigned).getConfig()));
  EXPECT_EQ(kEid, assigned.getEID());
  // Never the same record.
  EXPECT_NE(QRLEnvAccess::getCoreBasic(env), QRLEnvAccess::getCoreBasic(copy));
  EXPECT_NE(QRLEnvAccess::getCoreBasic(env), QRLEnvAccess::getCoreBasic(assigned));

  env.syncBuffer();
  EXPECT_EQ("new", nameOf(QRLEnv(env).getConfig()));
  // Self-assignment through a second name. The environment must not give up its record before
  // having copied from it, or the name would be lost.
  const QRLEnv& same = assigned;
  assigned = same;
  EXPECT_EQ("old", nameOf(static_cast<const QRLEnv&>(assigned).getConfig()));
}

TEST(QRLEnv, AnEnvironmentOverASharedRecordNeverRebuildsItWhenOnlyRead) {
  QRLEnv source(kEid, configNamed("web"));
  source.syncBuffer();
  const boost::shared_ptr<QRLEnvCoreBasic> record = QRLEnvAccess::getCoreBasic(source);
  // A second owner over the same block whose deleter does nothing, since the block belongs to
  // record. With an ordinary deleter it would be freed twice. record is declared first and so
  // outlives view and env.
  const boost::shared_ptr<QRLEnvCoreBasic> view(record.get(), QRL::QRLCachedItem::deleter_fake());
  // Const, so the getters below are the reading ones; the non-const ones would mark the record and
  // the next request would move to another block.
  const SharedEnv env(view);
  EXPECT_EQ(record.get(), addressOf(env));
  EXPECT_EQ("web", nameOf(env.getConfig()));
  // getTitle reads the name through the views as well, and the unchanged address below shows that
  // it does not mark the record either.
  EXPECT_EQ("web", env.getTitle());
  EXPECT_EQ(record.get(), addressOf(env));
}

// A child factory whose environments say what they are.
struct TypedEnv : QRLEnv {
  TypedEnv() = default;
  // A fixed value that proves the call reaches the override through the base pointer.
  std::uint64_t getSortKey() const override { return 42; }
};

struct TypedFactory : QRL::QRLEnvChildFactory {
  // The record is ignored and a default environment returned, so ids found in the result later
  // must have come from the message.
  boost::shared_ptr<QRLEnv> createEnv(const boost::shared_ptr<QRLEnvCoreBasic>&) override {
    return boost::shared_ptr<QRLEnv>(new TypedEnv());
  }
  boost::shared_ptr<QRLEnv> createEnv() override {
    return boost::shared_ptr<QRLEnv>(new TypedEnv());
  }
  boost::shared_ptr<QRLVEnvConfig> createVEnvConfig(
      const boost::shared_ptr<QRLEnvCoreBasic>&) override {
    // No view of its own: the environment has to use the plain virtual view instead.
    return VConfigPtr();
  }
};

TEST(QRLEnv, EnvSPReaderMakesTheEnvironmentOfItsType) {
  QRLEnvFactory& factory = QRLEnvFactory::getInstance();
  // The factory is shared by the whole process, so entries are cleared here and again at the end
  // of the test.
  factory.clear();
  QRLEnv source(kEid, configNamed("web", "vz"));
  source.setParentEID(kParent);
  TestMessage m;
  ASSERT_EQ(0, QRLEnv::Writer()(m.it(), source));

  boost::shared_ptr<QRLEnv> env;
  ASSERT_EQ(0, QRLEnv::EnvSPReader()(m.it(), env));
  ASSERT_TRUE(env);
  // Nothing is registered for "vz" yet, so the reader makes a plain environment and still keeps
  // the type from the message.
  EXPECT_EQ(typeid(QRLEnv), typeOf(*env));
  EXPECT_STREQ("vz", env->getType().c_str());

  factory.registerEnv(EnvType("vz"),
                      boost::shared_ptr<QRL::QRLEnvChildFactory>(new TypedFactory()));
  // The pointer already holds the plain environment. The reader replaces the object and does not
  // fill the old one, as its class could not change.
  ASSERT_EQ(0, QRLEnv::EnvSPReader()(m.it(), env));
  ASSERT_TRUE(env);
  EXPECT_EQ(typeid(TypedEnv), typeOf(*env));
  EXPECT_EQ(42u, env->getSortKey());
  // The environment made by the factory is filled from the message after its creation: ids and
  // configuration are those of source.
  EXPECT_EQ(kEid, env->getEID());
  EXPECT_EQ(kParent, env->getParentEID());
  EXPECT_EQ("web", nameOf(static_cast<const QRLEnv&>(*env).getConfig()));

  // A failed read leaves the pointer as it was.
  EnvNode withoutIds(false, false);
  // A second owner of the same object, so that the comparison shows the pointer was neither reset
  // nor exchanged by the failed read.
  const boost::shared_ptr<QRLEnv> before = env;
  EXPECT_EQ(-1, QRLEnv::EnvSPReader()(withoutIds.it(), env));
  EXPECT_EQ(before, env);
  factory.clear();
}

}  // namespace
