#include <QRLCommon/QRLLog.h>
#include <QRLCommon/internal/QRLTLS.h>
#include <QRLFunctionalityCore/QRLToken.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QRLConfigTestSupport.h"
#include "QRLTestMessage.h"

using QRL::QRLAuthName;
using QRL::QRLEID;
using QRL::QRLLocalSID;
using QRL::QRLSID;
using QRL::QRLToken;
using QRL::QRLTokenHolder;

namespace {

typedef std::vector<int> Ids;

QRLSID sidOf(const std::string& text) {
  QRLSID sid;
  EXPECT_EQ(0, sid.fromString(text)) << text;
  return sid;
}

QRLSID emptySID() {
  QRLSID sid;
  sid.fromBinary(nullptr, 0);
  return sid;
}

QRLSID envAdmins(const QRLEID& eid) {
  return QRLLocalSID(0, QRLLocalSID::LocalAdministrators, eid).getSID();
}

const QRLEID kLocal = qrltest::testEID(1);
const QRLEID kOther = qrltest::testEID(2);

// Runs f on a new thread and waits for it, so that whatever it does to its
// current token cannot leak into other tests.
template <class F>
void onNewThread(F f) {
  std::thread t(f);
  t.join();
}

bool sameToken(const QRLToken& a, const QRLToken& b) {
  return a.user == b.user && a.groups == b.groups && a.restrictedGroups == b.restrictedGroups &&
         a.strings == b.strings && a.authName == b.authName;
}

// A token that no default or agent token equals.
QRLToken tokenOf(const std::string& user, const std::string& str) {
  QRLToken t;
  t.user = sidOf(user);
  t.groups.insert(t.user);
  t.strings.insert(str);
  return t;
}

// ---------------------------------------------------------------------------
// Administrator questions

enum class Kind {
  LocalAdmins,
  OtherAdmins,
  NullEnvAdmins,
  Builtin,
  DomainAdmin,
  DomainUser,
  Empty,
  Null
};

QRLSID make(Kind k) {
  switch (k) {
    case Kind::LocalAdmins:
      return envAdmins(kLocal);
    case Kind::OtherAdmins:
      return envAdmins(kOther);
    case Kind::NullEnvAdmins:
      return envAdmins(QRLEID());
    case Kind::Builtin:
      return sidOf("S-1-5-32-544");
    case Kind::DomainAdmin:
      return sidOf("S-1-5-21-11-22-33-500");
    case Kind::DomainUser:
      return sidOf("S-1-5-21-11-22-33-501");
    case Kind::Empty:
      return emptySID();
    case Kind::Null:
      break;
  }
  return sidOf("S-1-0-0");
}

struct AdminCase {
  const char* name;
  Kind user;
  std::vector<Kind> groups;
  std::vector<Kind> restricted;
  bool localConfigured;    // isLocalAdministrators with kLocal configured
  bool localUnconfigured;  // ... with no local id
  bool envLocal;           // isEnvAdministrators(kLocal)
  bool envOther;           // isEnvAdministrators(kOther)
  bool envNull;            // isEnvAdministrators(null id)
};

void PrintTo(const AdminCase& c, std::ostream* os) { *os << c.name; }

const AdminCase kAdminCases[] = {
    {"UserIsLocalAdmins", Kind::LocalAdmins, {}, {}, true, false, true, false, false},
    {"GroupIsLocalAdmins",
     Kind::DomainUser,
     {Kind::DomainUser, Kind::LocalAdmins},
     {},
     true,
     false,
     true,
     false,
     false},
    {"GroupIsOtherEnvAdmins",
     Kind::DomainUser,
     {Kind::OtherAdmins},
     {},
     false,
     false,
     false,
     true,
     false},
    {"UserIsBuiltinAdmins", Kind::Builtin, {}, {}, true, true, true, true, true},
    {"GroupIsBuiltinAdmins", Kind::DomainUser, {Kind::Builtin}, {}, true, true, true, true, true},
    {"GroupIsDomainAdmin", Kind::DomainUser, {Kind::DomainAdmin}, {}, true, true, true, true, true},
    {"UserIsDomainAdmin", Kind::DomainAdmin, {}, {}, true, true, true, true, true},
    {"PlainDomainUser",
     Kind::DomainUser,
     {Kind::DomainUser},
     {},
     false,
     false,
     false,
     false,
     false},
    {"RestrictedGroupsGrantNothing",
     Kind::DomainUser,
     {},
     {Kind::LocalAdmins, Kind::Builtin, Kind::DomainAdmin},
     false,
     false,
     false,
     false,
     false},
    {"EmptySIDs", Kind::Empty, {Kind::Empty}, {}, false, false, false, false, false},
    {"NullSIDs", Kind::Null, {Kind::Null}, {}, false, false, false, false, false},
    // Built from the null id, which names no environment.
    {"NullEnvironmentAdmins",
     Kind::DomainUser,
     {Kind::NullEnvAdmins},
     {},
     false,
     false,
     false,
     false,
     false},
};

class TokenAdmin : public qrltest::LocalConfigTest,
                   public ::testing::WithParamInterface<AdminCase> {};

TEST_P(TokenAdmin, Answers) {
  const AdminCase& c = GetParam();
  QRLToken token;
  token.user = make(c.user);
  for (Kind k : c.groups) token.groups.insert(make(k));
  for (Kind k : c.restricted) token.restrictedGroups.insert(make(k));

  for (bool configured : {true, false}) {
    SCOPED_TRACE(configured ? "local id configured" : "no local id");
    if (configured) {
      setLocal(kLocal);
      ASSERT_EQ(kLocal, QRL::QRLConfiguration::getLocalEID());
    } else {
      QRL::QRLConfiguration::setLocalConfig(nullptr);
    }
    EXPECT_EQ(configured ? c.localConfigured : c.localUnconfigured, token.isLocalAdministrators());
    EXPECT_EQ(c.envLocal, token.isEnvAdministrators(kLocal));
    EXPECT_EQ(c.envOther, token.isEnvAdministrators(kOther));
    EXPECT_EQ(c.envNull, token.isEnvAdministrators(QRLEID()));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TokenAdmin, ::testing::ValuesIn(kAdminCases),
                         [](const ::testing::TestParamInfo<AdminCase>& row) {
                           return std::string(row.param.name);
                         });

class AgentToken : public qrltest::LocalConfigTest {};

TEST_F(AgentToken, WithoutLocalIdIsTheNullSIDAndNoAdministrator) {
  const QRLToken agent = QRLToken::getAgentToken();
  EXPECT_EQ(QRLSID(), agent.user);
  EXPECT_EQ(std::set<QRLSID>{QRLSID()}, agent.groups);
  EXPECT_TRUE(agent.restrictedGroups.empty());
  EXPECT_TRUE(agent.strings.empty());
  EXPECT_FALSE(agent.authName.isSet());
  EXPECT_FALSE(agent.isLocalAdministrators());
  EXPECT_FALSE(agent.isEnvAdministrators(kLocal));
}

TEST_F(AgentToken, WithLocalIdIsTheLocalAgentAndAdministrator) {
  setLocal(kLocal);
  const QRLToken agent = QRLToken::getAgentToken();
  const QRLSID self = QRLLocalSID(0, QRLLocalSID::LocalAgent, kLocal).getSID();
  EXPECT_EQ(self, agent.user);
  EXPECT_EQ((std::set<QRLSID>{self, envAdmins(kLocal)}), agent.groups);
  EXPECT_TRUE(agent.isLocalAdministrators());
  EXPECT_TRUE(agent.isEnvAdministrators(kLocal));
  EXPECT_FALSE(agent.isEnvAdministrators(kOther));
}

// ---------------------------------------------------------------------------
// restrict

// Letters name group SIDs, so that rows stay readable.
std::set<QRLSID> groupsOf(const std::string& letters) {
  std::set<QRLSID> sids;
  for (char c : letters) sids.insert(sidOf("S-1-5-21-1-2-3-" + std::to_string(1000 + c)));
  return sids;
}

std::set<std::string> stringsOf(const std::string& letters) {
  std::set<std::string> s;
  for (char c : letters) s.insert(std::string(1, c));
  return s;
}

struct RestrictCase {
  const char* name;
  const char* groups;
  const char* restricted;
  const char* strings;
  const char* byGroups;
  const char* byRestricted;
  const char* byStrings;
  const char* wantGroups;
  const char* wantRestricted;
  const char* wantStrings;
};

void PrintTo(const RestrictCase& c, std::ostream* os) { *os << c.name; }

const RestrictCase kRestrictCases[] = {
    {"Overlap", "PQ", "", "xy", "QR", "", "y", "Q", "PR", "y"},
    {"RestrictedGroupsAccumulate", "P", "A", "x", "P", "B", "x", "P", "AB", "x"},
    {"Disjoint", "P", "", "x", "R", "", "z", "", "PR", ""},
    {"ByEmptyToken", "PQ", "", "xy", "", "", "", "", "PQ", ""},
    {"ByEqualToken", "PQ", "A", "xy", "PQ", "A", "xy", "PQ", "A", "xy"},
};

class TokenRestrict : public ::testing::TestWithParam<RestrictCase> {};

TEST_P(TokenRestrict, Narrows) {
  const RestrictCase& c = GetParam();
  QRLToken token;
  token.user = sidOf("S-1-5-21-1-2-3-77");
  token.authName.set(QRLAuthName("me", "home"));
  token.groups = groupsOf(c.groups);
  token.restrictedGroups = groupsOf(c.restricted);
  token.strings = stringsOf(c.strings);
  QRLToken by;
  by.user = sidOf("S-1-5-21-1-2-3-88");
  by.groups = groupsOf(c.byGroups);
  by.restrictedGroups = groupsOf(c.byRestricted);
  by.strings = stringsOf(c.byStrings);

  token.restrict(by);
  EXPECT_EQ(groupsOf(c.wantGroups), token.groups);
  EXPECT_EQ(groupsOf(c.wantRestricted), token.restrictedGroups);
  EXPECT_EQ(stringsOf(c.wantStrings), token.strings);
  EXPECT_EQ(sidOf("S-1-5-21-1-2-3-77"), token.user);
  EXPECT_EQ(QRLAuthName("me", "home"), token.authName.get());
}

INSTANTIATE_TEST_SUITE_P(Table, TokenRestrict, ::testing::ValuesIn(kRestrictCases),
                         [](const ::testing::TestParamInfo<RestrictCase>& row) {
                           return std::string(row.param.name);
                         });

TEST(TokenRestrictSelf, LeavesTheTokenAsItWas) {
  QRLToken token;
  token.groups = groupsOf("PQ");
  token.restrictedGroups = groupsOf("A");
  token.strings = stringsOf("xy");
  const QRLToken before = token;
  token.restrict(token);
  EXPECT_TRUE(sameToken(before, token));
}

// ---------------------------------------------------------------------------
// Reader and writer

using qrltest::childIds;
using Msg = qrltest::TestMessage;

QRLToken fullToken() {
  QRLToken t;
  t.user = sidOf("S-1-5-21-4-5-6-1001");
  t.groups = {sidOf("S-1-5-32-544"), sidOf("S-1-5-21-4-5-6-513")};
  t.restrictedGroups = {sidOf("S-1-5-21-4-5-6-512")};
  t.strings = {"b", "a", " with spaces "};
  t.authName.set(QRLAuthName("user", "domain"));
  return t;
}

TEST(TokenMapping, RoundTrip) {
  Msg m;
  const QRLToken written = fullToken();
  ASSERT_EQ(0, m.it().putObject(written, 10));
  ASSERT_EQ(0, m.it().seek(10));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 147), m.it().curType());
  EXPECT_EQ((Ids{1025, 2011, 2012, 2013, 1026}), childIds(m.it()));
  ASSERT_EQ(0, m.it().seek(2011));
  EXPECT_EQ((Ids{1911, 1911}), childIds(m.it()));
  m.it().seekUp();
  ASSERT_EQ(0, m.it().seek(1026));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 148), m.it().curType());
  m.it().seekRoot();

  // Sets are emptied first, not added to.
  QRLToken read;
  read.groups = groupsOf("Z");
  read.restrictedGroups = groupsOf("Y");
  read.strings = {"old"};
  ASSERT_EQ(0, m.it().getObject(read, 10));
  EXPECT_TRUE(sameToken(written, read));
}

TEST(TokenMapping, EmptySetsAndUnsetNameRoundTrip) {
  Msg m;
  QRLToken written;
  written.user = sidOf("S-1-5-21-4-5-6-1001");
  ASSERT_EQ(0, m.it().putObject(written, QRLToken::Writer(), 0));
  EXPECT_EQ((Ids{1025, 2011, 2012, 2013}), childIds(m.it()));
  for (int list : {2011, 2012, 2013}) {
    ASSERT_EQ(0, m.it().seek(list));
    EXPECT_TRUE(childIds(m.it()).empty()) << list;
    m.it().seekUp();
  }

  // Without element 1026 a name already held stays, set.
  QRLToken read = fullToken();
  ASSERT_EQ(0, m.it().getObject(read, QRLToken::Reader(), 0));
  EXPECT_EQ(written.user, read.user);
  EXPECT_TRUE(read.groups.empty());
  EXPECT_TRUE(read.restrictedGroups.empty());
  EXPECT_TRUE(read.strings.empty());
  EXPECT_TRUE(read.authName.isSet());
  EXPECT_EQ(QRLAuthName("user", "domain"), read.authName.get());
}

TEST(TokenMapping, OnlyTheUserDecidesWhetherReadingWorks) {
  struct Case {
    const char* name;
    void (*build)(QRL::QRLMessageIterator&);
  };
  const Case cases[] = {
      {"no user",
       [](QRL::QRLMessageIterator& it) {
         it.newChild(2011);
         it.seekUp();
       }},
      {"empty user", [](QRL::QRLMessageIterator& it) { it.putValueBase64("", 1025); }},
      {"user not a SID",
       [](QRL::QRLMessageIterator& it) { it.putValueBase64("\x07garbage", 1025); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Msg m;
    c.build(m.it());
    QRLToken read = fullToken();
    EXPECT_EQ(-1, m.it().getObject(read, QRLToken::Reader(), 0));
    EXPECT_TRUE(sameToken(fullToken(), read));
  }
}

TEST(TokenMapping, UnreadableItemsOnlyShortenTheLists) {
  Msg m;
  QRL::QRLMessageIterator& it = m.it();
  ASSERT_EQ(0, it.putObject(sidOf("S-1-5-21-4-5-6-1001"), 1025));
  // Groups: a good item, a bad one, another good one. No string list.
  // (putObject would replace the item before; items are appended here.)
  it.newChild(2011);
  for (const char* item : {"S-1-5-21-4-5-6-1", "", "S-1-5-21-4-5-6-2"}) {
    it.newChild(1911);
    if (*item != '\0') {
      it.putObject(sidOf(item), QRLSID::Writer(), 0);
    } else {
      it.putValueBase64("not a SID", 0);
    }
    it.seekUp();
  }
  it.seekUp();
  // An authentication name without its realm does not read.
  it.newChild(1026);
  it.putValueBase64("user", 1026);
  it.seekUp();

  QRLToken read;
  read.strings = {"old"};
  ASSERT_EQ(0, it.getObject(read, QRLToken::Reader(), 0));
  EXPECT_EQ(std::set<QRLSID>{sidOf("S-1-5-21-4-5-6-1")}, read.groups);
  EXPECT_TRUE(read.strings.empty());
  EXPECT_FALSE(read.authName.isSet());
  EXPECT_EQ(QRLAuthName(), read.authName.get()) << "nothing of the name is left behind";

  // A name already held stays as it was.
  QRLToken held;
  held.authName.set(QRLAuthName("other", "home"));
  ASSERT_EQ(0, it.getObject(held, QRLToken::Reader(), 0));
  EXPECT_TRUE(held.authName.isSet());
  EXPECT_EQ(QRLAuthName("other", "home"), held.authName.get());
}

TEST(TokenMapping, WriterStopsAtTheFirstFailure) {
  struct Case {
    const char* name;
    void (*spoil)(QRLToken&);
    int result;
    Ids children;
  };
  const Case cases[] = {
      {"empty user", [](QRLToken& t) { t.user = emptySID(); }, -1, Ids{1025}},
      {"empty group", [](QRLToken& t) { t.groups.insert(emptySID()); }, 1, Ids{1025, 2011}},
      {"empty restricted group", [](QRLToken& t) { t.restrictedGroups.insert(emptySID()); }, 1,
       Ids{1025, 2011, 2012}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QRLToken token = fullToken();
    c.spoil(token);
    Msg m;
    EXPECT_EQ(c.result, m.it().putObject(token, QRLToken::Writer(), 0));
    EXPECT_EQ(c.children, childIds(m.it()));
  }
}

// ---------------------------------------------------------------------------
// The per-thread slot template

struct Counted {
  static std::atomic<int> live;
  int value = 0;
  Counted() { ++live; }
  Counted(const Counted& o) : value(o.value) { ++live; }
  Counted& operator=(const Counted&) = default;
  ~Counted() { --live; }
};
std::atomic<int> Counted::live{0};

class ThreadSlot : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, Counted::live.load()); }
  void TearDown() override { EXPECT_EQ(0, Counted::live.load()); }
};

TEST_F(ThreadSlot, ValueIsMadeOnFirstUseAndFreedWhenTheThreadEnds) {
  QRL::QRLTLS<Counted> slot;
  onNewThread([&] {
    EXPECT_EQ(0, slot.get().value);
    slot.get().value = 5;
    EXPECT_EQ(5, slot.get().value);
    EXPECT_EQ(1, Counted::live.load());
  });
  EXPECT_EQ(0, Counted::live.load());
}

TEST_F(ThreadSlot, SetAssignsInPlaceAndResetFrees) {
  QRL::QRLTLS<Counted> slot;
  Counted a;
  a.value = 1;
  onNewThread([&] {
    slot.set(a);
    Counted* const held = &slot.get();
    a.value = 2;
    slot.set(a);
    EXPECT_EQ(held, &slot.get());
    EXPECT_EQ(2, held->value);
    EXPECT_EQ(2, Counted::live.load());
    slot.reset();
    EXPECT_EQ(1, Counted::live.load());
    slot.reset();
    EXPECT_EQ(0, slot.get().value);
  });
}

TEST_F(ThreadSlot, DestroyingTheSlotFreesValuesOfRunningThreads) {
  auto slot = std::make_unique<QRL::QRLTLS<Counted> >();
  std::mutex lock;
  std::condition_variable cv;
  bool holds = false;
  bool release = false;
  std::thread worker([&] {
    slot->get().value = 3;
    std::unique_lock<std::mutex> guard(lock);
    holds = true;
    cv.notify_all();
    cv.wait(guard, [&] { return release; });
  });
  {
    std::unique_lock<std::mutex> guard(lock);
    cv.wait(guard, [&] { return holds; });
  }
  EXPECT_EQ(1, Counted::live.load());
  slot.reset();
  EXPECT_EQ(0, Counted::live.load());
  {
    std::lock_guard<std::mutex> guard(lock);
    release = true;
    cv.notify_all();
  }
  // The thread's exit must not touch the freed value again.
  worker.join();
}

TEST_F(ThreadSlot, WithoutAStorageKeyGetReportsAndStaysUsable) {
  std::vector<pthread_key_t> taken;
  pthread_key_t k;
  while (pthread_key_create(&k, nullptr) == 0) taken.push_back(k);
  {
    QRL::ScopedAbortHandler handler(QRL::returningAbortHandler);
    QRL::QRLTLS<Counted> slot;
    Counted& value = slot.get();
    value.value = 9;
    EXPECT_EQ(9, value.value);
    const std::vector<QRL::AbortCall> calls = QRL::recordedAborts();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("QRLFunctionalityCore", calls[0].module);
    EXPECT_NE(std::string::npos, calls[0].file.find("QRLTLS.h"));
    EXPECT_EQ(59, calls[0].line);
    // The compilers spell the template argument differently.
    EXPECT_EQ(0u, calls[0].function.rfind("QRL::QRLTLS<", 0)) << calls[0].function;
    EXPECT_NE(std::string::npos, calls[0].function.find(">::get")) << calls[0].function;
    EXPECT_EQ(calls[0].function, calls[0].message);

    // The token slot reports a fixed text, whatever the compiler.
    QRL::QRLTLS<QRLToken> tokens;
    tokens.get();
    const std::vector<QRL::AbortCall> tokenCalls = QRL::recordedAborts();
    ASSERT_EQ(2u, tokenCalls.size());
    EXPECT_EQ(59, tokenCalls[1].line);
    EXPECT_EQ("QRL::QRLTLS<struct QRL::QRLToken>::get", tokenCalls[1].function);
    EXPECT_EQ("QRL::QRLTLS<struct QRL::QRLToken>::get", tokenCalls[1].message);
  }
  for (pthread_key_t key : taken) pthread_key_delete(key);
}

// ---------------------------------------------------------------------------
// The current token of each thread

TEST(CurrentToken, LoadingThreadHoldsTheAgentToken) {
  // The library was loaded with no local configuration.
  EXPECT_TRUE(sameToken(QRLToken::getAgentToken(), QRLToken::getCurrent()));
  EXPECT_EQ(std::set<QRLSID>{QRLSID()}, QRLToken::getCurrent().groups);
}

class CurrentTokenConfigured : public qrltest::LocalConfigTest {};

TEST_F(CurrentTokenConfigured, NewThreadGetsTheAgentTokenOfThatMoment) {
  const QRLToken loadTime = QRLToken::getCurrent();
  setLocal(kLocal);
  onNewThread([] {
    const QRLToken& current = QRLToken::getCurrent();
    EXPECT_TRUE(sameToken(QRLToken::getAgentToken(), current));
    EXPECT_EQ(2u, current.groups.size());
    EXPECT_TRUE(current.isLocalAdministrators());
  });
  // A thread keeps the token it was attached with.
  EXPECT_TRUE(sameToken(loadTime, QRLToken::getCurrent()));
}

TEST(CurrentToken, EntryPointReasons) {
  onNewThread([] {
    const QRLToken agent = QRLToken::getAgentToken();
    const QRLToken& current = QRLToken::getCurrent();
    EXPECT_TRUE(sameToken(agent, current));

    // Detached, the thread counts as attached: a default token follows.
    EXPECT_EQ(TRUE, QRL::DllMain(nullptr, DLL_THREAD_DETACH, nullptr));
    const QRLToken& afterDetach = QRLToken::getCurrent();
    EXPECT_TRUE(sameToken(QRLToken(), afterDetach));
    EXPECT_TRUE(afterDetach.groups.empty());

    // Attach replaces the default in place, twice without a leak.
    QRLToken::setCurrent(tokenOf("S-1-5-21-9-9-9-1", "x"));
    EXPECT_EQ(TRUE, QRL::DllMain(nullptr, DLL_THREAD_ATTACH, nullptr));
    EXPECT_EQ(TRUE, QRL::DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(&afterDetach, &QRLToken::getCurrent());
    EXPECT_TRUE(sameToken(agent, afterDetach));

    EXPECT_EQ(TRUE, QRL::DllMain(nullptr, 99, nullptr));
    EXPECT_TRUE(sameToken(agent, QRLToken::getCurrent()));

    EXPECT_EQ(TRUE, QRL::DllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
    EXPECT_TRUE(sameToken(QRLToken(), QRLToken::getCurrent()));
  });
}

TEST(CurrentToken, SetCurrentReturnsThePreviousAndKeepsReferences) {
  onNewThread([] {
    const QRLToken& current = QRLToken::getCurrent();
    const QRLToken first = current;
    const QRLToken a = tokenOf("S-1-5-21-9-9-9-1", "a");

    const QRLToken previous = QRLToken::setCurrent(a);
    EXPECT_TRUE(sameToken(first, previous));
    EXPECT_EQ(&current, &QRLToken::getCurrent());
    EXPECT_TRUE(sameToken(a, current));

    // The current token itself as the argument.
    EXPECT_TRUE(sameToken(a, QRLToken::setCurrent(QRLToken::getCurrent())));
    EXPECT_TRUE(sameToken(a, current));

    EXPECT_TRUE(sameToken(a, QRLToken::setCurrent(previous)));
    EXPECT_TRUE(sameToken(first, current));
  });
}

TEST(CurrentToken, HoldersNestAndRestore) {
  onNewThread([] {
    const QRLToken& current = QRLToken::getCurrent();
    const QRLToken first = current;
    const QRLToken a = tokenOf("S-1-5-21-9-9-9-1", "a");
    const QRLToken b = tokenOf("S-1-5-21-9-9-9-2", "b");
    {
      QRLTokenHolder outer(a);
      EXPECT_TRUE(sameToken(a, current));
      {
        QRLTokenHolder inner(b);
        EXPECT_TRUE(sameToken(b, current));
      }
      EXPECT_TRUE(sameToken(a, current));
    }
    EXPECT_TRUE(sameToken(first, current));
  });
}

TEST(CurrentToken, EachThreadHasItsOwn) {
  constexpr int kThreads = 8;
  const QRLToken mainBefore = QRLToken::getCurrent();
  std::mutex lock;
  std::condition_variable cv;
  int ready = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      const QRLToken mine = tokenOf("S-1-5-21-9-9-9-" + std::to_string(100 + i), std::to_string(i));
      EXPECT_TRUE(sameToken(QRLToken::getAgentToken(), QRLToken::setCurrent(mine)));
      {
        // Every thread has set its token before any looks again.
        std::unique_lock<std::mutex> guard(lock);
        ++ready;
        cv.notify_all();
        cv.wait(guard, [&] { return ready == kThreads; });
      }
      EXPECT_TRUE(sameToken(mine, QRLToken::getCurrent()));
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(sameToken(mainBefore, QRLToken::getCurrent()));
}

}  // namespace
