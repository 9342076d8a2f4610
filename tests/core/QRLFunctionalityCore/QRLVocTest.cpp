// One vocabulary: the iterator's membership tests, seeks and walks, the
// prototype's queries, version, files, Reader and Writer, the local
// agent's vocabulary, and prototypes shared between threads.

#include <QRLFunctionalityCore/QRLVoc.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QRLVocTestSupport.h"

using QRL::QRLMessage;
using QRL::QRLMessageIterator;
using QRL::QRLVocIterator;
using QRL::QRLVocPrototype;
using qrltest::category;
using qrltest::childIds;
using qrltest::MessagePtr;
using qrltest::parameter;
using qrltest::ScratchRoot;
using qrltest::TestMessage;
using qrltest::version;
using qrltest::VocItem;
using qrltest::walk;

typedef boost::intrusive_ptr<QRLVocPrototype> VocPtr;
typedef std::set<std::string> Names;
typedef std::vector<std::string> Ids;

namespace {

std::unique_ptr<QRLVocIterator> own(QRLVocIterator* it) {
  return std::unique_ptr<QRLVocIterator>(it);
}

// ---------------------------------------------------------------------------
// Iterator

TEST(VocIterator, BelongsToNeedsEveryNameOfTheSetAndStaysOnTheItem) {
  const VocPtr voc = qrltest::prototype({
      parameter("many", {"x", "b", "y", "a"}),
      parameter("none"),
  });
  const struct {
    const char* item;
    Names set;
    bool belongs;
  } cases[] = {
      {"many", {}, true},
      {"many", {"a"}, true},
      {"many", {"z"}, false},
      {"many", {"a", "b"}, true},  // listed as b, then a, among others
      {"many", {"b", "y", "x", "a"}, true},
      {"many", {"a", "z"}, false},
      {"none", {}, true},
      {"none", {"a"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " in " + std::to_string(c.set.size()) + " names");
    const auto it = own(voc->readParameter(c.item));
    ASSERT_TRUE(it);
    EXPECT_EQ(c.belongs, it->belongsTo(c.set));
    if (c.set.size() == 1) {
      EXPECT_EQ(c.belongs, it->belongsTo(*c.set.begin()));
    }
    std::string id;
    ASSERT_EQ(0, it->getID(id));
    EXPECT_EQ(c.item, id);
  }
}

TEST(VocIterator, SeeksStopAtTheFirstItemOfTheNameAndCheckOnlyIt) {
  const VocPtr voc = qrltest::prototype({
      category("c", {"net"}),
      parameter("p", {"disk"}),
      parameter("p", {"net"}),
      parameter("q", {"net"}),
  });
  const Names net = {"net"};
  const struct {
    const Names* restrict;
    bool isCategory;
    const char* name;
    int rc;
  } cases[] = {
      {nullptr, false, "p", 0}, {nullptr, false, "missing", -1}, {nullptr, false, "c", -1},
      {nullptr, true, "c", 0},  {nullptr, true, "p", -1},        {&net, false, "q", 0},
      {&net, false, "p", -1},  // the first "p" is outside; the second is not looked at
      {&net, true, "c", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.restrict ? " within net" : ""));
    QRLVocIterator it(voc->getMessage(), c.restrict);
    EXPECT_EQ(c.rc, c.isCategory ? it.seekCategory(c.name) : it.seekParameter(c.name));
  }
}

TEST(VocIterator, WalksVisitTheItemsOfTheirCategoriesAndStayAtTheEnd) {
  const VocPtr voc = qrltest::prototype({
      category("c1"),
      parameter("p1", {"grp"}),
      category("c2", {"grp"}),
      parameter("p2"),
      parameter("p3", {"net", "grp"}),
      parameter("p4", {"net"}),
  });
  QRLMessage* msg = voc->getMessage();
  const Names grpNet = {"grp", "net"};
  const Names net = {"net"};
  const struct {
    const char* what;
    std::function<Ids()> run;
    Ids expected;
  } cases[] = {
      {"parameters, no restriction",
       [&] {
         QRLVocIterator it(msg);
         return walk(
             it, [&] { return it.firstParameter(); }, [&] { return it.nextParameter(); });
       },
       {"p1", "p2", "p3", "p4"}},
      {"categories, no restriction",
       [&] {
         QRLVocIterator it(msg);
         return walk(
             it, [&] { return it.firstCategory(); }, [&] { return it.nextCategory(); });
       },
       {"c1", "c2"}},
      {"parameters of the restriction set",
       [&] {
         QRLVocIterator it(msg, &net);
         return walk(
             it, [&] { return it.firstParameter(); }, [&] { return it.nextParameter(); });
       },
       {"p3", "p4"}},
      {"parameters of one category",
       [&] {
         QRLVocIterator it(msg, &net);  // the argument replaces the restriction
         return walk(
             it, [&] { return it.firstParameter("grp"); }, [&] { return it.nextParameter("grp"); });
       },
       {"p1", "p3"}},
      {"categories of one category",
       [&] {
         QRLVocIterator it(msg);
         return walk(
             it, [&] { return it.firstCategory("grp"); }, [&] { return it.nextCategory("grp"); });
       },
       {"c2"}},
      {"parameters of a set",
       [&] {
         QRLVocIterator it(msg);
         return walk(
             it, [&] { return it.firstParameter(grpNet); },
             [&] { return it.nextParameter(grpNet); });
       },
       {"p3"}},
      {"a set no item matches",
       [&] {
         QRLVocIterator it(msg);
         return walk(
             it, [&] { return it.firstCategory(net); }, [&] { return it.nextCategory(net); });
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, c.run());
  }
}

TEST(VocIterator, WalksOfAVocabularyWithoutItemsOrNodeFail) {
  const VocPtr noCategories = qrltest::prototype({parameter("p", {"grp"})});
  QRLVocIterator it(noCategories->getMessage());
  EXPECT_EQ(-1, it.firstCategory(Names{"grp"}));
  EXPECT_EQ(-1, it.firstCategory());
  EXPECT_EQ(-1, it.nextCategory());

  // A message without 1307/1044 has no vocabulary node.
  TestMessage bare;
  ASSERT_EQ(0, bare.it().newChild(1307));
  QRLVocIterator none(bare.get());
  EXPECT_EQ(-1, none.seekRoot());
  EXPECT_EQ(-1, none.firstParameter());
  EXPECT_EQ(-1, none.seekParameter("p"));
}

TEST(VocIterator, CopiesWalkOnTheirOwn) {
  const VocPtr voc = qrltest::prototype({parameter("p1"), parameter("p2"), parameter("p3")});
  const Names restrict = {"r"};
  QRLVocIterator it(voc->getMessage());
  ASSERT_EQ(0, it.firstParameter());
  const auto copy = own(it.newIterator());
  QRLVocIterator byPointer(&it);
  ASSERT_EQ(0, it.nextParameter());

  std::string id;
  ASSERT_EQ(0, copy->getID(id));
  EXPECT_EQ("p1", id);
  ASSERT_EQ(0, byPointer.nextParameter());
  ASSERT_EQ(0, byPointer.nextParameter());
  ASSERT_EQ(0, byPointer.getID(id));
  EXPECT_EQ("p3", id);

  QRLVocIterator restricted(voc->getMessage(), & restrict);
  EXPECT_EQ(-1, restricted.firstParameter());
  restricted = it;  // the restriction is copied with the position
  EXPECT_EQ(0, restricted.firstParameter());
  QRLVocIterator none(static_cast<const QRLVocIterator*>(nullptr));
  EXPECT_EQ(-1, none.seekRoot());
}

// ---------------------------------------------------------------------------
// Prototype

TEST(VocPrototype, QueriesAnswerFromTheVocabularyOrNothing) {
  VocItem zero = parameter("zero");
  zero.value = "0";
  VocItem empty = parameter("empty");
  empty.value = "";
  const VocPtr voc = qrltest::prototype({zero, empty, category("cat"), parameter("p", {"cat"})});
  const VocPtr none(new QRLVocPrototype());
  const QRLVocPrototype& constVoc = *voc;

  EXPECT_TRUE(voc->isFeatureEnabled("zero"));  // only existence counts
  EXPECT_TRUE(voc->isFeatureEnabled("empty"));
  EXPECT_FALSE(voc->isFeatureEnabled("cat"));  // a category is no feature
  EXPECT_FALSE(voc->isFeatureEnabled("missing"));
  EXPECT_FALSE(none->isFeatureEnabled("zero"));

  EXPECT_TRUE(own(voc->readParameter("p")));
  EXPECT_TRUE(own(constVoc.readParameter("p")));
  EXPECT_FALSE(own(voc->readParameter("missing")));
  EXPECT_FALSE(own(none->readParameter("p")));
  EXPECT_FALSE(own(none->read()));
  EXPECT_FALSE(own(none->readCategory("cat")));

  const auto inCat = own(voc->readCategory("cat"));
  ASSERT_TRUE(inCat);
  EXPECT_EQ(Ids{"p"}, walk(
                          *inCat, [&] { return inCat->firstParameter(); },
                          [&] { return inCat->nextParameter(); }));
  const auto inSet = own(constVoc.readCategory(Names{"cat", "other"}));
  ASSERT_TRUE(inSet);
  EXPECT_EQ(-1, inSet->firstParameter());
}

TEST(VocPrototype, VersionIsCachedOnceFoundAndKeptForThePrototypesLife) {
  ScratchRoot root;
  const std::string v2 = root.file("v2.voc");
  ScratchRoot::save(v2, {version("2"), parameter("p")});

  // While none is found, every call looks again, also in a new vocabulary.
  const VocPtr voc = qrltest::prototype({parameter("p")});
  EXPECT_EQ("", voc->getVersion());
  EXPECT_EQ("", voc->readVersion());
  {
    std::unique_ptr<QRLMessageIterator> it(voc->getMessage()->newIterator());
    ASSERT_EQ(0, it->seek(1307));
    ASSERT_EQ(0, it->seek(1044));
    qrltest::writeItems(*it, {version("1")});
  }
  EXPECT_EQ("", voc->getVersion()) << "getVersion reads nothing";
  const std::string& cached = voc->readVersion();
  EXPECT_EQ("1", cached);
  EXPECT_EQ("1", voc->getVersion());

  // Found once: kept, whatever replaces the vocabulary, file or Reader.
  ASSERT_EQ(0, voc->readFromFile(v2));
  EXPECT_TRUE(voc->isFeatureEnabled("p")) << "the vocabulary itself is replaced";
  EXPECT_EQ("1", voc->getVersion());
  EXPECT_EQ("1", voc->readVersion());
  MessagePtr source(QRL::QRLMsgFactory::createNew());
  std::unique_ptr<QRLMessageIterator> at(source->newIterator());
  qrltest::writeItems(*at, {version("4")});
  ASSERT_EQ(0, QRLVocPrototype::Reader()(*at, *voc));
  EXPECT_EQ(&cached, &voc->readVersion()) << "the reference stays valid";
  EXPECT_EQ("1", cached);

  // Not found before the first replacement: the new vocabulary's is read.
  const VocPtr late = qrltest::prototype({parameter("p")});
  EXPECT_EQ("", late->readVersion());
  ASSERT_EQ(0, late->readFromFile(v2));
  EXPECT_EQ("2", late->readVersion());
  ScratchRoot::save(v2, {version("9")});
  ASSERT_EQ(0, late->readFromFile(v2));
  EXPECT_EQ("2", late->readVersion());

  // A version parameter without text: empty.
  const VocPtr noText = qrltest::prototype({parameter("vocversion")});
  EXPECT_EQ("", noText->readVersion());
}

TEST(VocPrototype, FilesLoadAndSaveAndABadFileKeepsTheVocabulary) {
  ScratchRoot root;
  const std::string good = root.file("good.voc");
  const std::string garbage = root.file("garbage.voc");
  const std::string saved = root.file("saved.voc");
  ScratchRoot::save(good, {version("7"), parameter("fromFile")});
  {
    std::FILE* f = std::fopen(garbage.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fputs("<?qrl 40500?><message><_><data>", f);
    std::fclose(f);
  }

  const VocPtr voc = qrltest::prototype({parameter("old")});
  QRLMessage* before = voc->getMessage();
  for (const std::string& bad : {garbage, root.file("missing.voc"), std::string()}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(-1, voc->readFromFile(bad));
    EXPECT_EQ(before, voc->getMessage());
    EXPECT_TRUE(voc->isFeatureEnabled("old"));
  }

  ASSERT_EQ(0, voc->readFromFile(good));
  EXPECT_TRUE(voc->isFeatureEnabled("fromFile"));
  EXPECT_FALSE(voc->isFeatureEnabled("old"));
  ASSERT_EQ(0, voc->saveToFile(saved));

  const VocPtr again(new QRLVocPrototype());
  EXPECT_EQ(-1, again->saveToFile(root.file("nothing.voc")));
  ASSERT_EQ(0, again->readFromFile(saved));
  EXPECT_TRUE(again->isFeatureEnabled("fromFile"));
  EXPECT_EQ("7", again->readVersion());
}

TEST(VocPrototype, IteratorsKeepTheVocabularyTheyWalkAfterItIsReplaced) {
  ScratchRoot root;
  const std::string next = root.file("next.voc");
  ScratchRoot::save(next, {parameter("new")});
  const VocPtr voc = qrltest::prototype({parameter("a"), parameter("b")});

  const auto it = own(voc->read());
  ASSERT_TRUE(it);
  ASSERT_EQ(0, it->firstParameter());
  ASSERT_EQ(0, voc->readFromFile(next));
  EXPECT_NE(it->getMessage(), voc->getMessage());
  ASSERT_EQ(0, it->nextParameter());
  std::string id;
  ASSERT_EQ(0, it->getID(id));
  EXPECT_EQ("b", id);

  // Even the prototype may go first.
  const auto last = own(voc->readParameter("new"));
  ASSERT_TRUE(last);
  const_cast<VocPtr&>(voc).reset();
  ASSERT_EQ(0, last->getID(id));
  EXPECT_EQ("new", id);
}

TEST(VocPrototype, ReaderTakesTheChildrenOfTheNodeAsItems) {
  // Without children: the bare 1307/1044 skeleton.
  TestMessage empty;
  const VocPtr voc(new QRLVocPrototype());
  ASSERT_EQ(0, QRLVocPrototype::Reader()(empty.it(), *voc));
  ASSERT_NE(nullptr, voc->getMessage());
  {
    std::unique_ptr<QRLMessageIterator> it(voc->getMessage()->newIterator());
    EXPECT_EQ(std::vector<int>{1307}, childIds(*it));
    ASSERT_EQ(0, it->seek(1307));
    EXPECT_EQ(std::vector<int>{1044}, childIds(*it));
    ASSERT_EQ(0, it->seek(1044));
    EXPECT_TRUE(childIds(*it).empty());
  }

  // The source may walk the vocabulary that it replaces; its cursor ends
  // where it started.
  const VocPtr own1 = qrltest::prototype({parameter("p", {"c"}), category("c")});
  const auto source = own(own1->read());
  ASSERT_EQ(0, source->seekRoot());
  ASSERT_EQ(0, QRLVocPrototype::Reader()(*source, *own1));
  EXPECT_EQ("_1044", source->curName());
  EXPECT_TRUE(own1->isFeatureEnabled("p"));
  const auto cat = own(own1->readCategory("c"));
  ASSERT_TRUE(cat);
  EXPECT_EQ(0, cat->firstParameter());
}

TEST(VocPrototype, ReaderLeavesNoVocabularyWhenACopyFails) {
  // A subtree deeper than a message may hold cannot be copied under
  // 1307/1044.
  TestMessage source;
  ASSERT_EQ(0, source.it().newChild(1017));
  ASSERT_EQ(0, source.it().seekUp());
  ASSERT_EQ(0, source.it().newChild(1017));
  for (int level = 0; level < 1021; ++level) {
    ASSERT_EQ(0, source.it().newChild(5));
  }
  ASSERT_EQ(0, source.it().seekRoot());

  const VocPtr voc = qrltest::prototype({parameter("old")});
  EXPECT_EQ(-1, QRLVocPrototype::Reader()(source.it(), *voc));
  EXPECT_EQ(nullptr, voc->getMessage());
  EXPECT_FALSE(voc->isFeatureEnabled("old"));
  EXPECT_EQ(0, source.it().seekRoot());
}

TEST(VocPrototype, WriterCopiesTheItemsStampedStraightUnderTheNode) {
  const VocPtr voc = qrltest::prototype({category("c"), parameter("p", {"c"}, 1)});
  TestMessage target;
  ASSERT_EQ(0, target.it().newChild(1871));
  ASSERT_EQ(0, QRLVocPrototype::Writer()(target.it(), *voc));
  EXPECT_EQ((std::vector<int>{1264, 1017}), childIds(target.it()));
  ASSERT_EQ(0, target.it().seek(1017));
  char* text = target.it().toTextFromChild();
  ASSERT_NE(nullptr, text);
  EXPECT_NE(std::string::npos, std::string(text).find("ns=\"qrl\"")) << text;
  std::free(text);
  int valueType = 0;
  EXPECT_EQ(0, target.it().getValue(valueType, "value_type"));
  EXPECT_EQ(1, valueType);

  // An empty vocabulary writes nothing; no vocabulary fails.
  TestMessage skeleton;
  const VocPtr empty(new QRLVocPrototype());
  ASSERT_EQ(0, QRLVocPrototype::Reader()(skeleton.it(), *empty));
  TestMessage untouched;
  EXPECT_EQ(0, QRLVocPrototype::Writer()(untouched.it(), *empty));
  EXPECT_TRUE(childIds(untouched.it()).empty());
  const VocPtr none(new QRLVocPrototype());
  EXPECT_EQ(-1, QRLVocPrototype::Writer()(untouched.it(), *none));
}

// ---------------------------------------------------------------------------
// The local agent's vocabulary. getVoc makes one prototype per process, so
// each of these tests runs in a process of its own.

class LocalVocabulary : public ::testing::Test {
 protected:
  void SetUp() override { ::testing::FLAGS_gtest_death_test_style = "threadsafe"; }
};

TEST_F(LocalVocabulary, WithoutAFileThereIsAPrototypeThatLoadsTheFileOnceItAppears) {
  EXPECT_EXIT(
      {
        ScratchRoot root;
        const VocPtr voc = QRLVocPrototype::getVoc();
        if (!voc || voc->getMessage() != nullptr || voc->read() != nullptr) std::_Exit(1);
        ScratchRoot::save(root.vocabularyFile(), {version("5"), parameter("p")});
        const QRLVocPrototype& constVoc = *voc;
        if (constVoc.isFeatureEnabled("p")) std::_Exit(2);  // const reads do not load
        const std::unique_ptr<QRLVocIterator> it(voc->readParameter("p"));
        if (!it || QRLVocPrototype::getVoc() != voc || voc->readVersion() != "5") std::_Exit(3);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------
// Threads

class VocabularyThreads : public LocalVocabulary {};

TEST_F(VocabularyThreads, EightFirstReadsMakeOnePrototypeAndOneLoad) {
  EXPECT_EXIT(
      {
        ScratchRoot root;
        ScratchRoot::save(root.vocabularyFile(), {parameter("p")});
        constexpr int kThreads = 8;
        std::atomic<int> waiting(kThreads);
        std::vector<VocPtr> vocs(kThreads);
        std::vector<QRLMessage*> walked(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
          threads.emplace_back([&, i] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            vocs[i] = QRLVocPrototype::getVoc();
            const std::unique_ptr<QRLVocIterator> it(vocs[i]->read());
            walked[i] = it ? it->getMessage() : nullptr;
          });
        }
        for (std::thread& t : threads) t.join();
        for (int i = 0; i < kThreads; ++i) {
          // A second load would have replaced the message some thread got.
          if (vocs[i] != vocs[0] || walked[i] == nullptr || walked[i] != vocs[0]->getMessage())
            std::_Exit(10 + i);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(VocabularyThreads, WalksSeeOneWholeVocabularyWhileAnotherThreadReloads) {
  constexpr int kItems = 50;
  ScratchRoot root;
  std::vector<std::string> files;
  for (const char* tag : {"a", "b"}) {
    std::vector<VocItem> items;
    for (int i = 0; i < kItems; ++i) items.push_back(parameter(tag + std::to_string(i), {tag}));
    files.push_back(root.file(std::string(tag) + ".voc"));
    ScratchRoot::save(files.back(), items);
  }
  const VocPtr voc(new QRLVocPrototype());
  ASSERT_EQ(0, voc->readFromFile(files[0]));

  std::atomic<bool> done(false);
  std::atomic<int> failures(0);
  std::vector<std::thread> walkers;
  for (int w = 0; w < 3; ++w) {
    walkers.emplace_back([&] {
      while (!done.load()) {
        const std::unique_ptr<QRLVocIterator> it(voc->read());
        if (!it) {
          failures.fetch_add(1);
          continue;
        }
        int seen = 0;
        std::string tag;
        for (int rc = it->firstParameter(); rc == 0; rc = it->nextParameter()) {
          std::string id;
          it->getID(id);
          if (tag.empty()) tag = id.substr(0, 1);
          if (id.compare(0, 1, tag) != 0 || !it->belongsTo(tag)) failures.fetch_add(1);
          ++seen;
        }
        if (seen != kItems) failures.fetch_add(1);
      }
    });
  }
  for (int round = 0; round < 40; ++round) {
    ASSERT_EQ(0, voc->readFromFile(files[round % 2]));
    voc->readVersion();
  }
  done.store(true);
  for (std::thread& t : walkers) t.join();
  EXPECT_EQ(0, failures.load());
}

TEST_F(VocabularyThreads, MapReadersShareTheIndexAndSeeAChangeMadeBetweenRounds) {
  constexpr int kItems = 200;
  QRLMessage* raw = QRL::QRLMsgFactory::createNew();
  std::vector<VocItem> items;
  for (int i = 0; i < kItems; ++i) items.push_back(parameter("c" + std::to_string(i), {}, i));
  qrltest::addMapItem(raw, "A", "1", items);
  const QRL::QRLVocMap map(raw);

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::atomic<int> waiting(8);
    std::atomic<int> failures(0);
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
      readers.emplace_back([&, t] {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
        for (int i = t; i < kItems; i += 3) {
          const std::unique_ptr<QRL::QRLVocMapIterator> it(
              map.readParameter("c" + std::to_string(i)));
          int valueType = -1;
          if (!it || it->getValue(valueType, "value_type") != 0 || valueType != i)
            failures.fetch_add(1);
        }
        if (map.isFeatureEnabled("late" + std::to_string(round)) != (round > 0))
          failures.fetch_add(1);
      });
    }
    for (std::thread& r : readers) r.join();
    EXPECT_EQ(0, failures.load());
    // Between rounds, with no reader running.
    std::unique_ptr<QRLMessageIterator> it(raw->newIterator());
    ASSERT_EQ(0, it->seek(1871));
    qrltest::writeItems(*it, {parameter("late" + std::to_string(round + 1))});
  }
}

}  // namespace
