// The derived-record registry, its registrations, and the polymorphic
// readers and writers, over a small hierarchy of test animals.

#include <QRLCommon/QRLLog.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLDefaultMap;
using QRL::QRLMessageIterator;

// The first four are the namespace and type ids stamped on nodes, and the last two are the child
// ids of the fields. A Dog puts its bark into the same node as its Animal part, so kLegs and kBark
// must differ or one field would replace the other.
constexpr int kNS = 910;
constexpr int kAnimalType = 911;
constexpr int kDogType = 912;
constexpr int kCatType = 913;
constexpr int kLegs = 11;
constexpr int kBark = 12;

// Counts live objects, so that a test sees every record it made freed.
struct Animal {
  // A plain int is enough because no test creates animals on more than one thread. The fixture's
  // TearDown expects 0, so each test must have released its records by then.
  static inline int live = 0;
  int legs = 0;

  Animal() { ++live; }
  // The copy has to count itself, because the destructor counts down for copies too; an uncounted
  // copy would drive the total below zero. Assignment creates no object and so leaves the total
  // alone.
  Animal(const Animal& other) : legs(other.legs) { ++live; }
  Animal& operator=(const Animal&) = default;
  virtual ~Animal() { --live; }
  virtual std::string kind() const { return "animal"; }

  struct Reader {
    int operator()(const QRLMessageIterator& it, Animal& a) const {
      // A missing legs child becomes -1. The failing cases below depend on this: a node without
      // legs cannot be read as any animal.
      return it.getValue(a.legs, kLegs) == 0 ? 0 : -1;
    }
  };
  struct Writer : QRL::QRLWriterBase {
    static int getNSID() { return kNS; }
    static int getTypeID() { return kAnimalType; }
    int operator()(QRLMessageIterator& it, const Animal& a) const {
      return it.putValue(a.legs, kLegs);
    }
  };
};

// Writes its base part in place after its own stamp: its node is stamped
// twice, and reading must still see a dog.
struct Dog : Animal {
  int bark = 0;
  std::string kind() const override { return "dog"; }

  struct Reader {
    int operator()(const QRLMessageIterator& it, Dog& d) const {
      // Id 0 reads the base part from the current node instead of a child. The cast yields a
      // reference to the same object, so legs lands in the record being filled, and a failed base
      // part ends the read before bark is tried.
      if (it.getObject(static_cast<Animal&>(d), Animal::Reader(), 0) != 0) return -1;
      return it.getValue(d.bark, kBark) == 0 ? 0 : -1;
    }
  };
  struct Writer : QRL::QRLWriterBase {
    static int getNSID() { return kNS; }
    static int getTypeID() { return kDogType; }
    int operator()(QRLMessageIterator& it, const Dog& d) const {
      if (it.putObject(static_cast<const Animal&>(d), Animal::Writer(), 0) != 0) return -1;
      return it.putValue(d.bark, kBark);
    }
  };
};

// Registered only by some tests.
struct Cat : Animal {
  std::string kind() const override { return "cat"; }
  // The reader takes an Animal&, which a Cat converts to, so the base reader is enough: a Cat adds
  // no field of its own.
  typedef Animal::Reader Reader;
  struct Writer : QRL::QRLWriterBase {
    static int getNSID() { return kNS; }
    static int getTypeID() { return kCatType; }
    int operator()(QRLMessageIterator& it, const Cat& c) const {
      return it.putValue(c.legs, kLegs);
    }
  };
};

// Never registered: a subclass of a registered type.
struct Puppy : Dog {
  // Reader and Writer are inherited from Dog, but typeid gives a different class name. A lookup by
  // class therefore does not find the Dog registration for a Puppy.
  std::string kind() const override { return "puppy"; }
};

typedef QRL::QRLDerivedParserFactory<Animal> AnimalRegistry;
typedef QRL::QRLDerivedRegistration<Animal> AnimalRegistration;
// The second argument names the base whose registry takes the entry, so dogs and cats land in the
// same registry as the animals.
typedef QRL::QRLDerivedRegistration<Dog, Animal> DogRegistration;
typedef QRL::QRLDerivedRegistration<Cat, Animal> CatRegistration;

std::string key(int nsId, int typeId) { return QRLDefaultMap::typeKey(nsId, typeId); }
// The text must be exactly what type_info::name() returns, since the index by class is searched
// with that string.
std::string className(const std::type_info& type) { return type.name(); }

using Msg = qrltest::TestMessage;

// The animal registry for one test: Dog always, the Animal default on request.
class AnimalRegistryTest : public ::testing::Test {
 protected:
  // The new registration is constructed before reset() destroys the old one. Calling this while
  // animal_ is still set would therefore register Animal twice, which is why the tests that loop
  // over cases reset animal_ at the end of each pass.
  void registerDefault() { animal_.reset(new AnimalRegistration(true)); }
  // The registry is reached through static functions and outlives the fixture, so a leftover entry
  // would show up in the next test. Both registrations are destroyed by hand because the members
  // would otherwise live on past these checks. The test body's own locals are already gone here,
  // so live counts only leaked records.
  void TearDown() override {
    dog_.reset();
    animal_.reset();
    EXPECT_TRUE(AnimalRegistry::factories().empty());
    EXPECT_TRUE(AnimalRegistry::factoriesByType().empty());
    EXPECT_EQ(AnimalRegistry::defaultFactory(), nullptr);
    EXPECT_EQ(Animal::live, 0) << "records leaked or freed twice";
  }

  std::unique_ptr<AnimalRegistration> animal_;
  // Made with the fixture object, so Dog is registered before the test body starts; false keeps it
  // from becoming the default.
  std::unique_ptr<DogRegistration> dog_{new DogRegistration(false)};
  Msg m_;
  // Bound to the iterator inside m_, so m_ must stay declared before it.
  QRLMessageIterator& it_ = m_.it();
};

// ---------------------------------------------------------------------------
// Key formation

struct NamedWriter : QRL::QRLWriterBase {
  static int getNSID() { return 292; }
  static const char* getNSName() { return "ns"; }
  static int getTypeID() { return 159; }
  static const char* getTypeName() { return "type"; }
};
struct TypeNameOnlyWriter : QRL::QRLWriterBase {
  static const char* getTypeName() { return "type"; }
};
struct NSNameOnlyWriter : QRL::QRLWriterBase {
  static int getNSID() { return 292; }
  static const char* getNSName() { return "ns"; }
  static int getTypeID() { return 159; }
};
template <int NS, int Type>
struct IdWriter : QRL::QRLWriterBase {
  static int getNSID() { return NS; }
  static int getTypeID() { return Type; }
  // Accepts an int and writes nothing. Passing 0 with this writer therefore leaves just the stamp
  // on a node, which is also how a dog without fields is made for the list test.
  int operator()(QRLMessageIterator&, int) const { return 0; }
};
struct NullNameWriter : IdWriter<292, 159> {
  // These hide the names inherited from the base writer, while the ids 292 and 159 stay available
  // as the source of the key.
  static const char* getNSName() { return nullptr; }
  static const char* getTypeName() { return nullptr; }
};

TEST(DerivedTypeKey, FromTheWritersNamesOrTheVocabularyNamesOfItsIds) {
  const std::string ns = QRLDefaultMap::findNSID(292);
  const std::string type = QRLDefaultMap::findTypeID(159);
  // The cases below need 292 and 159 to have names and 0 and 50 to have none. If the vocabulary
  // changed, the expected strings would collapse into each other and the cases would prove
  // nothing, so this is asserted first.
  ASSERT_FALSE(ns.empty());
  ASSERT_FALSE(type.empty());
  ASSERT_EQ(QRLDefaultMap::findNSID(0), "");
  ASSERT_EQ(QRLDefaultMap::findTypeID(50), "");

  // A key is the namespace, a colon and the type. The colon goes with the namespace: ids 0 and 159
  // give the type name alone, whereas 292 and 50 give the namespace name with a trailing colon. A
  // writer's own names are used only if it has a type name, so NSNameOnlyWriter still gets its key
  // from the ids.
  const struct {
    const char* what;
    std::string key;
    std::string expected;
  } cases[] = {
      {"names win over ids", QRL::derivedTypeKey<NamedWriter>(), "ns:type"},
      {"type name without namespace name", QRL::derivedTypeKey<TypeNameOnlyWriter>(), "type"},
      {"namespace name alone does not count", QRL::derivedTypeKey<NSNameOnlyWriter>(),
       ns + ":" + type},
      {"ids", QRL::derivedTypeKey<IdWriter<292, 159> >(), ns + ":" + type},
      {"unnamed namespace", QRL::derivedTypeKey<IdWriter<0, 159> >(), type},
      {"unnamed type", QRL::derivedTypeKey<IdWriter<292, 50> >(), ns + ":"},
      {"writer defaults", QRL::derivedTypeKey<QRL::QRLWriterBase>(), ""},
      {"null names count as empty", QRL::derivedTypeKey<NullNameWriter>(), ns + ":" + type},
  };
  for (const auto& c : cases) EXPECT_EQ(c.key, c.expected) << c.what;
}

// The type of a fresh node after the writer's stamp.
template <class W>
std::string stampedType() {
  Msg m;
  m.it().newChild(1);
  // The 0 is only a placeholder for the writer's int parameter. The stamp is made by this call and
  // not by the writer's body, so curType() returns what the ids alone produced.
  m.it().putObjectInternal(0, W());
  return m.it().curType();
}

// The registry finds a node by the key it formed at registration, so the
// message library must give the same text for a node stamped by the ids.
TEST(DerivedTypeKey, EqualsTheTypeOfANodeTheWriterStamped) {
  // The extra parentheses keep the commas of the template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ((stampedType<IdWriter<292, 159> >()), (QRL::derivedTypeKey<IdWriter<292, 159> >()));
  EXPECT_EQ((stampedType<IdWriter<0, 159> >()), (QRL::derivedTypeKey<IdWriter<0, 159> >()));
  EXPECT_EQ((stampedType<IdWriter<292, 101> >()), (QRL::derivedTypeKey<IdWriter<292, 101> >()));
  EXPECT_EQ((stampedType<IdWriter<kNS, kDogType> >()),
            (QRL::derivedTypeKey<IdWriter<kNS, kDogType> >()));
  // Writers that keep the defaults stamp nothing and register under "".
  EXPECT_EQ(stampedType<QRL::QRLWriterEmpty>(), QRL::derivedTypeKey<QRL::QRLWriterEmpty>());
}

// ---------------------------------------------------------------------------
// Registration

TEST_F(AnimalRegistryTest, RegistrationEntersBothIndexesAndTheDefault) {
  registerDefault();
  ASSERT_EQ(AnimalRegistry::factories().size(), 2u);
  EXPECT_EQ(AnimalRegistry::factories().at(key(kNS, kDogType)), dog_.get());
  EXPECT_EQ(AnimalRegistry::factories().at(key(kNS, kAnimalType)), animal_.get());
  EXPECT_EQ(AnimalRegistry::factoriesByType().at(className(typeid(Dog))), dog_.get());
  EXPECT_EQ(AnimalRegistry::factoriesByType().at(className(typeid(Animal))), animal_.get());
  EXPECT_EQ(AnimalRegistry::defaultFactory(), animal_.get());
}

// A second registration under a taken key, a taken class name or as a
// second default is refused; when the abort handler returns, the first one
// stays registered and stays the default, also after the refused one is
// destroyed.
TEST_F(AnimalRegistryTest, DuplicatesAreReportedAndTheFirstRegistrationStays) {
  // Cat read and written under the dog's key.
  struct CatAsDogWriter : Dog::Writer {
    int operator()(QRLMessageIterator& it, const Cat& c) const {
      return it.putValue(c.legs, kLegs);
    }
  };
  // Dog under a key of its own.
  struct DogAsCatWriter : Cat::Writer {
    int operator()(QRLMessageIterator& it, const Dog& d) const {
      return it.putValue(d.legs, kLegs);
    }
  };
  // Holds the duplicates through the registry's base type, so one table can make registrations of
  // different template types.
  typedef std::unique_ptr<AnimalRegistry> Made;
  // Each entry in lines tells which assertion in QRLDerivedParsers.h is expected: 269 for a taken
  // key, 271 for a taken class name, 274 for a second default. Registering Dog again trips 269 and
  // then 271. These are positions in that header, so moving the assertions there means updating
  // the values here.
  const struct {
    const char* what;
    std::function<Made()> make;
    std::vector<int> lines;
  } cases[] = {
      {"same type again", [] { return Made(new DogRegistration(false)); }, {269, 271}},
      {"taken key",
       [] {
         return Made(
             new QRL::QRLDerivedParserFactoryT<Cat, Animal, Animal, Cat::Reader, CatAsDogWriter>(
                 false));
       },
       {269}},
      {"taken class name",
       [] {
         return Made(
             new QRL::QRLDerivedParserFactoryT<Dog, Animal, Animal, Dog::Reader, DogAsCatWriter>(
                 false));
       },
       {271}},
      {"second default", [] { return Made(new CatRegistration(true)); }, {274}},
  };

  registerDefault();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // The returning handler lets the refused constructor run to its end, so a complete duplicate
      // object exists. It is declared first and so outlives the duplicate, whose destructor runs
      // while the handler is still in place.
      QRL::ScopedAbortHandler handler(QRL::returningAbortHandler);
      Made duplicate = c.make();
      const std::vector<QRL::AbortCall> aborts = QRL::recordedAborts();
      // Has to stop the test on a mismatch, since the loop indexes c.lines by the number of
      // recorded aborts.
      ASSERT_EQ(aborts.size(), c.lines.size());
      for (std::size_t i = 0; i < aborts.size(); ++i) {
        EXPECT_EQ(aborts[i].line, c.lines[i]);
        EXPECT_EQ(aborts[i].module, "QRLFunctionalityCore");
        EXPECT_NE(aborts[i].file.find("QRLDerivedParsers.h"), std::string::npos) << aborts[i].file;
        EXPECT_NE(aborts[i].function.find("addFactory"), std::string::npos) << aborts[i].function;
      }
      EXPECT_EQ(AnimalRegistry::factories().at(key(kNS, kDogType)), dog_.get());
      EXPECT_EQ(AnimalRegistry::factoriesByType().at(className(typeid(Dog))), dog_.get());
      EXPECT_EQ(AnimalRegistry::defaultFactory(), animal_.get());
    }
    // The same checks again, now that the duplicate has been destroyed: its destructor may remove
    // only entries that point to itself. The cat's key and class name must be gone as well,
    // because some cases use them for the part of the registration that did not clash.
    EXPECT_EQ(AnimalRegistry::factories().at(key(kNS, kDogType)), dog_.get());
    EXPECT_EQ(AnimalRegistry::factoriesByType().at(className(typeid(Dog))), dog_.get());
    EXPECT_EQ(AnimalRegistry::defaultFactory(), animal_.get());
    EXPECT_EQ(AnimalRegistry::factories().count(key(kNS, kCatType)), 0u);
    EXPECT_EQ(AnimalRegistry::factoriesByType().count(className(typeid(Cat))), 0u);
  }
}

// An abort handler that throws stops a registration half-way; the entries it
// made must go with the object, or the registry would point at freed memory.
TEST_F(AnimalRegistryTest, ARegistrationStoppedByAThrowingHandlerLeavesNoEntry) {
  // The cat's key is free but Dog's class name is taken. The key check passes and the class name
  // check throws, so the constructor is left after the first index has been dealt with.
  struct DogAsCatWriter : Cat::Writer {
    int operator()(QRLMessageIterator& it, const Dog& d) const {
      return it.putValue(d.legs, kLegs);
    }
  };
  QRL::ScopedAbortHandler handler(QRL::throwingAbortHandler);
  try {
    QRL::QRLDerivedParserFactoryT<Dog, Animal, Animal, Dog::Reader, DogAsCatWriter> second(false);
    ADD_FAILURE() << "no assertion";
  } catch (const QRL::AssertionFailure& failure) {
    EXPECT_EQ(failure.line(), 271);
  }
  // One entry remains, the fixture's Dog: this test does not register the default, and nothing may
  // stay behind under the cat's key.
  EXPECT_EQ(AnimalRegistry::factories().count(key(kNS, kCatType)), 0u);
  EXPECT_EQ(AnimalRegistry::factories().size(), 1u);
}

TEST(DerivedRegistration, NullWriterNamesAreReportedAndTheKeyComesFromTheIds) {
  // A base of its own gives this test its own registry, so the animal fixture is not needed and
  // its entries cannot interfere.
  struct Thing {
    virtual ~Thing() = default;
    struct Reader {
      int operator()(const QRLMessageIterator&, Thing&) const { return 0; }
    };
    struct Writer : NullNameWriter {
      int operator()(QRLMessageIterator&, const Thing&) const { return 0; }
    };
  };
  QRL::ScopedAbortHandler handler(QRL::returningAbortHandler);
  QRL::QRLDerivedRegistration<Thing> registration(false);
  const std::vector<QRL::AbortCall> aborts = QRL::recordedAborts();
  // One report for each of the two null names. Registration then goes on as if the names were
  // empty and forms the key from 292 and 159.
  ASSERT_EQ(aborts.size(), 2u);
  EXPECT_EQ(aborts[0].line, 237);
  EXPECT_EQ(aborts[1].line, 238);
  EXPECT_EQ(QRL::QRLDerivedParserFactory<Thing>::factories().count(key(292, 159)), 1u);
}

// ---------------------------------------------------------------------------
// Unregistration and first use

TEST_F(AnimalRegistryTest, DestroyingARegistrationRemovesItsEntriesAndTheDefault) {
  registerDefault();
  // Only the Animal entries and the default go; the Dog registration stays, which leaves one entry
  // in the index.
  animal_.reset();
  EXPECT_EQ(AnimalRegistry::factories().count(key(kNS, kAnimalType)), 0u);
  EXPECT_EQ(AnimalRegistry::factoriesByType().count(className(typeid(Animal))), 0u);
  EXPECT_EQ(AnimalRegistry::defaultFactory(), nullptr);
  EXPECT_EQ(AnimalRegistry::factories().size(), 1u);
}

TEST_F(AnimalRegistryTest, CopiesAndUnregisteredFactoriesRemoveNothing) {
  registerDefault();
  // An unregistered factory: nothing but the interface.
  struct Bare : AnimalRegistry {
    // The three overrides exist only to make the class concrete. Its constructor registers
    // nothing, so its destructor has nothing of its own to remove.
    int readNew(const QRLMessageIterator&, Animal*&) const override { return -1; }
    int writeDerived(QRLMessageIterator&, const Animal*) const override { return -1; }
    boost::shared_ptr<Animal> createShared() const override { return boost::shared_ptr<Animal>(); }
  };
  { AnimalRegistration copy(*animal_); }
  {
    Bare assigned;
    // The cast selects the registry's own assignment. If assignment carried over the fact of being
    // registered, the destruction of assigned at the closing brace could take out the entries of
    // *animal_.
    static_cast<AnimalRegistry&>(assigned) = *animal_;
  }
  { Bare bare; }
  EXPECT_EQ(AnimalRegistry::factories().size(), 2u);
  EXPECT_EQ(AnimalRegistry::factoriesByType().size(), 2u);
  EXPECT_EQ(AnimalRegistry::defaultFactory(), animal_.get());
}

TEST(DerivedRegistry, ABaseWithoutRegistrationsHasEmptyIndexesAndNoDefault) {
  // Local to the test, so no other code can have registered anything for this base.
  struct Lonely {
    virtual ~Lonely() = default;
  };
  EXPECT_TRUE(QRL::QRLDerivedParserFactory<Lonely>::factories().empty());
  EXPECT_TRUE(QRL::QRLDerivedParserFactory<Lonely>::factoriesByType().empty());
  EXPECT_EQ(QRL::QRLDerivedParserFactory<Lonely>::defaultFactory(), nullptr);
}

TEST(DerivedRegistry, ConcurrentFirstCallsOfThreadsShareOneRegistry) {
  struct Fresh {
    virtual ~Fresh() = default;
  };
  constexpr int kThreads = 8;
  // A start gate: each thread counts itself down and then spins until all eight have arrived. This
  // makes the first calls to factoryData() overlap as closely as possible, which is the case under
  // test.
  std::atomic<int> waiting{kThreads};
  // Sized in advance so that each thread writes to its own slot without a lock. The slots are
  // compared only after all threads have been joined.
  std::vector<const void*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      --waiting;
      while (waiting.load() > 0) std::this_thread::yield();
      seen[i] = &QRL::QRLDerivedParserFactory<Fresh>::factoryData();
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 1; i < kThreads; ++i) EXPECT_EQ(seen[i], seen[0]);
}

// ---------------------------------------------------------------------------
// The registration's own operations

TEST_F(AnimalRegistryTest, ReadNewFreesAFailedRecordAndKeepsTheCallersPointer) {
  it_.newChild(1);
  // Legs alone lets the base part succeed and bark fail, so the failure comes after a Dog has been
  // created. That Dog must be freed, which live shows, and the null in result must not be
  // replaced.
  it_.putValue(4, kLegs);  // no bark
  Animal* result = nullptr;
  EXPECT_EQ(dog_->readNew(it_, result), -1);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(Animal::live, 0);

  it_.putValue(2, kBark);
  ASSERT_EQ(dog_->readNew(it_, result), 0);
  // readNew hands over ownership with the pointer. Taking it here, before the next assertion,
  // frees the record even if that assertion ends the test.
  std::unique_ptr<Animal> owned(result);
  ASSERT_NE(dynamic_cast<Dog*>(result), nullptr);
  EXPECT_EQ(static_cast<Dog*>(result)->bark, 2);
}

// Without a record of its type the stamp is made but no field is written.
TEST_F(AnimalRegistryTest, WriteDerivedRefusesANullOrForeignObject) {
  const Cat cat;
  for (const Animal* object :
       {static_cast<const Animal*>(nullptr), static_cast<const Animal*>(&cat)}) {
    Msg m;
    m.it().newChild(1);
    // The order matters to callers: the node is already stamped as a dog when the object turns out
    // to be unusable, so a refused write does not leave the node as it was.
    EXPECT_EQ(dog_->writeDerived(m.it(), object), -1);
    EXPECT_EQ(m.it().curType(), key(kNS, kDogType));
    EXPECT_NE(m.it().firstChild(), 0) << "a field was written";
  }
}

TEST_F(AnimalRegistryTest, CreateSharedMakesADefaultRecordOfTheRegisteredType) {
  const boost::shared_ptr<Animal> made = dog_->createShared();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->kind(), "dog");
  EXPECT_EQ(static_cast<const Dog&>(*made).bark, 0);
}

// ---------------------------------------------------------------------------
// Reading lookup

enum class Node { Dog, Cat, DogWithoutBark };

// Writes a node of the kind under element 1 (legs 4, bark 7).
void writeNode(QRLMessageIterator& it, Node node) {
  if (node == Node::Cat) {
    Cat cat;
    cat.legs = 4;
    ASSERT_EQ(it.putObject(cat, 1), 0);
    return;
  }
  Dog dog;
  dog.legs = 4;
  dog.bark = 7;
  ASSERT_EQ(it.putObject(dog, 1), 0);
  if (node == Node::DogWithoutBark) {
    ASSERT_EQ(it.seek(1), 0);
    ASSERT_EQ(it.seek(kBark), 0);
    ASSERT_EQ(it.deleteFromChild(), 0);
    it.seekUp();
  }
}

TEST_F(AnimalRegistryTest, ReadingPicksTheRegisteredTypeAndFallsBackOnlyWhenAllowed) {
  // The cat is not registered. With useDefault and a default present it is read through Animal's
  // reader, so it comes back with legs 4 but of kind "animal". If either condition is missing, the
  // read fails with -1.
  const struct {
    Node node;
    bool useDefault;
    bool withDefault;
    int result;
    const char* kind;  // null: the caller's record is kept
  } cases[] = {
      {Node::Dog, false, false, 0, "dog"},
      {Node::Dog, true, true, 0, "dog"},
      {Node::Cat, true, true, 0, "animal"},
      {Node::Cat, false, true, -1, nullptr},
      {Node::Cat, true, false, -1, nullptr},
      {Node::Cat, false, false, -1, nullptr},
      // A registered type that fails is not retried with the default, which
      // would read the node.
      {Node::DogWithoutBark, true, true, -1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "node " << static_cast<int>(c.node) << " useDefault "
                                      << c.useDefault << " withDefault " << c.withDefault);
    if (c.withDefault) registerDefault();
    {
      Msg m;
      writeNode(m.it(), c.node);
      boost::shared_ptr<Animal> result(new Animal());
      // The 99 marks the caller's record: a successful read must show 4 from the node in a new
      // record, and a failed one must leave both this pointer and the 99 in place. Either way one
      // object is alive afterwards.
      result->legs = 99;
      Animal* const before = result.get();

      EXPECT_EQ(m.it().getObject(result, QRL::QRLReaderDerived<Animal>(c.useDefault), 1), c.result);
      ASSERT_TRUE(result);
      if (c.kind == nullptr) {
        EXPECT_EQ(result.get(), before);
        EXPECT_EQ(result->legs, 99);
        EXPECT_EQ(Animal::live, 1);
      } else {
        EXPECT_EQ(result->kind(), c.kind);
        EXPECT_EQ(result->legs, 4);
        EXPECT_EQ(Animal::live, 1) << "the record held before was not released";
      }
    }
    // Needed before the next pass, which may register the default again and would otherwise hit
    // the duplicate checks.
    animal_.reset();
    EXPECT_EQ(Animal::live, 0);
  }
}

// Stamped by names outside the vocabulary: its key is the names.
struct Ferret : Animal {
  std::string kind() const override { return "ferret"; }
  typedef Animal::Reader Reader;
  struct Writer : QRL::QRLWriterBase {
    static const char* getNSName() { return "zoo"; }
    static const char* getTypeName() { return "Ferret"; }
    int operator()(QRLMessageIterator& it, const Ferret& f) const {
      return it.putValue(f.legs, kLegs);
    }
  };
};

// The lookups of the readers and writers (by stamp ids, by the run-time
// type) pick what the lookups by key string pick, for every kind of node,
// and forget a registration once it is gone.
TEST_F(AnimalRegistryTest, LookupsWithoutAKeyStringPickWhatTheKeyPicks) {
  // With a default present, a lookup that allows it can fall back to animal_, so agreement between
  // both kinds of lookup is tested for hits, for fallbacks and for misses.
  registerDefault();
  std::unique_ptr<QRL::QRLDerivedRegistration<Ferret, Animal> > ferret(
      new QRL::QRLDerivedRegistration<Ferret, Animal>(false));
  Msg m;
  QRLMessageIterator& it = m.it();
  // Each under its own id: a write by id replaces the child with that id.
  ASSERT_EQ(it.putObject(Dog(), 1), 0);
  ASSERT_EQ(it.putObject(Cat(), 4), 0);
  ASSERT_EQ(it.putObject(Ferret(), 5), 0);
  // The children are visited below in the order they are written here, not by id: 1, 4, 5, 2, 3.
  // The expectSame calls have to follow the same order.
  ASSERT_EQ(it.putValue(4, 2), 0);  // no stamp
  ASSERT_EQ(it.newChild(3), 0);     // a stamp by ids of a simple type
  ASSERT_EQ(it.setComplexType(kNS, 50), 0);
  ASSERT_EQ(it.seekUp(), 0);
  // Compares the lookup by stamp with the lookup by key at the iterator's current node. The
  // expected registration is checked only without the default; with it, the two lookups just have
  // to agree.
  const auto expectSame = [&](const char* what, const AnimalRegistry* expected) {
    SCOPED_TRACE(what);
    for (const bool useDefault : {false, true}) {
      const AnimalRegistry::Use byStamp = AnimalRegistry::findReaderAt(it, useDefault);
      const AnimalRegistry::Use byKey = AnimalRegistry::findReader(it.curType(), useDefault);
      EXPECT_EQ(byStamp.get(), byKey.get()) << "useDefault " << useDefault;
      if (!useDefault) {
        EXPECT_EQ(byStamp.get(), expected);
      }
    }
  };
  ASSERT_EQ(it.firstChild(), 0);
  expectSame("dog", dog_.get());
  ASSERT_EQ(it.nextSibling(), 0);
  expectSame("cat", nullptr);
  ASSERT_EQ(it.nextSibling(), 0);
  EXPECT_EQ(it.curType(), "zoo:Ferret");
  expectSame("ferret", ferret.get());
  ASSERT_EQ(it.nextSibling(), 0);
  expectSame("no stamp", nullptr);
  ASSERT_EQ(it.nextSibling(), 0);
  expectSame("simple type", nullptr);

  for (const std::type_info* type : {&typeid(Dog), &typeid(Ferret), &typeid(Puppy)}) {
    EXPECT_EQ(AnimalRegistry::findWriterFor(*type).get(),
              AnimalRegistry::findWriter(type->name()).get())
        << type->name();
  }
  // The loop above would also pass if both lookups missed Ferret and fell back alike, so the exact
  // registration is pinned here.
  EXPECT_EQ(AnimalRegistry::findWriterFor(typeid(Ferret)).get(), ferret.get());

  // The same lookups have already succeeded for these types, so a remembered result would show up
  // now as a pointer to a destroyed registration. The default is kept: the writers must fall back
  // to animal_, while the reader that disallows the default must find nothing.
  dog_.reset();
  ferret.reset();
  ASSERT_EQ(it.seekRoot(), 0);
  ASSERT_EQ(it.firstChild(), 0);
  EXPECT_FALSE(AnimalRegistry::findReaderAt(it, false));
  EXPECT_EQ(AnimalRegistry::findWriterFor(typeid(Dog)).get(), animal_.get());
  EXPECT_EQ(AnimalRegistry::findWriterFor(typeid(Ferret)).get(), animal_.get());
}

TEST_F(AnimalRegistryTest, AnAbsentDerivedChildFailsOnlyWhenRequired) {
  boost::shared_ptr<Animal> result;
  typedef QRL::QRLReaderIDT<int, QRL::QRLReaderDerived<Animal> > ById;
  const QRL::QRLReaderDerived<Animal> reader(true);
  // The message has no element 1. The third constructor argument decides whether that is an error;
  // in both cases the pointer stays empty.
  EXPECT_EQ(ById(reader, 1, false)(it_, result), 0);
  EXPECT_EQ(ById(reader, 1, true)(it_, result), -1);
  EXPECT_FALSE(result);
}

// ---------------------------------------------------------------------------
// Writing lookup

TEST_F(AnimalRegistryTest, WritingPicksTheObjectsClassAndFallsBackToTheDefault) {
  // The object's exact run-time class decides. A Puppy is a Dog in C++ but is not registered, so
  // with a default it is written as a plain animal and loses its bark; without one nothing is
  // written, not even a stamp.
  const struct {
    const char* what;
    std::function<boost::shared_ptr<Animal>()> make;
    bool withDefault;
    int result;
    std::string type;  // of the written node; empty: nothing written
    bool bark;
  } cases[] = {
      {"registered", [] { return boost::shared_ptr<Animal>(new Dog()); }, false, 0,
       key(kNS, kDogType), true},
      {"registered, with default", [] { return boost::shared_ptr<Animal>(new Dog()); }, true, 0,
       key(kNS, kDogType), true},
      {"unregistered subclass", [] { return boost::shared_ptr<Animal>(new Puppy()); }, true, 0,
       key(kNS, kAnimalType), false},
      {"unregistered, no default", [] { return boost::shared_ptr<Animal>(new Puppy()); }, false, -1,
       "", false},
      {"empty pointer", [] { return boost::shared_ptr<Animal>(); }, true, -1, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.withDefault) registerDefault();
    {
      Msg m;
      boost::shared_ptr<Animal> object = c.make();
      if (object) object->legs = 3;
      m.it().newChild(1);
      EXPECT_EQ(QRL::QRLWriterDerived<Animal>()(m.it(), object), c.result);
      EXPECT_EQ(m.it().curType(), c.type);
      int value = 0;
      // The value itself is not of interest: getValue() returning 0 tells that the child exists.
      // Legs must be there exactly when a type was stamped, and bark only when Dog's writer ran.
      EXPECT_EQ(m.it().getValue(value, kLegs) == 0, !c.type.empty());
      EXPECT_EQ(m.it().getValue(value, kBark) == 0, c.bark);
    }
    animal_.reset();
  }
}

// The dog's writer stamps the dog, then its base part stamps the animal on
// the same node: the first stamp is what reading sees.
TEST_F(AnimalRegistryTest, TheFirstStampCountsWhenTheBasePartIsWrittenInPlace) {
  registerDefault();
  Dog dog;
  dog.legs = 4;
  dog.bark = 5;
  const boost::shared_ptr<Animal> written(new Dog(dog));
  ASSERT_EQ(it_.putObject(written, QRL::QRLWriterDerived<Animal>(), 1), 0);
  ASSERT_EQ(it_.seek(1), 0);
  EXPECT_EQ(it_.curType(), key(kNS, kDogType));
  it_.seekUp();

  boost::shared_ptr<Animal> read;
  ASSERT_EQ(it_.getObject(read, QRL::QRLReaderDerived<Animal>(true), 1), 0);
  ASSERT_EQ(read->kind(), "dog");
  // If the second stamp had won, Animal's reader would have accepted the node and returned a
  // record without bark. The 5 shows that Dog's reader was used.
  EXPECT_EQ(static_cast<const Dog&>(*read).bark, 5);
}

TEST_F(AnimalRegistryTest, WritingAChildByIdTwiceLeavesOneChildOfTheLastType) {
  registerDefault();
  ASSERT_EQ(it_.putObject(boost::shared_ptr<Animal>(new Dog()), QRL::QRLWriterDerived<Animal>(), 1),
            0);
  ASSERT_EQ(
      it_.putObject(boost::shared_ptr<Animal>(new Animal()), QRL::QRLWriterDerived<Animal>(), 1),
      0);
  // Checks that a write by id replaces the old child: the dog written first must be gone, so the
  // first match for id 1 is the animal and there is no second match.
  ASSERT_EQ(it_.firstChild(1), 0);
  EXPECT_EQ(it_.curType(), key(kNS, kAnimalType));
  EXPECT_NE(it_.nextSibling(1), 0) << "the first child is still there";
}

// ---------------------------------------------------------------------------
// Lists of polymorphic children

typedef std::vector<boost::shared_ptr<Animal> > Animals;

TEST_F(AnimalRegistryTest, AListStopsAtAFailingItemAndKeepsTheItemsBeforeIt) {
  registerDefault();
  // Items: animal, dog, dog without bark, animal.
  it_.newChild(1);
  // Each item is built by hand as child 2 of the list node. Every newChild moves into the new
  // node, so a seekUp must follow before the next item; the last seekUp leaves the list node
  // itself, so that element 1 can be found again.
  it_.newChild(2);
  it_.putObjectInternal(Animal(), Animal::Writer());
  it_.seekUp();
  it_.newChild(2);
  Dog dog;
  it_.putObjectInternal(dog, Dog::Writer());
  it_.seekUp();
  it_.newChild(2);
  it_.putObjectInternal(0, IdWriter<kNS, kDogType>());  // a dog without fields
  it_.seekUp();
  it_.newChild(2);
  it_.putObjectInternal(Animal(), Animal::Writer());
  it_.seekUp();
  it_.seekUp();

  Animals animals;
  EXPECT_EQ(it_.getObject(animals, QRL::QRLReaderDerivedList<int, Animal>(2, true, true), 1), -1);
  // The third item is stamped as a dog, so Dog's reader is chosen and fails on the missing legs.
  // The two records read before it stay in the vector, and the fourth item, though readable, is
  // not reached.
  ASSERT_EQ(animals.size(), 2u);
  EXPECT_EQ(animals[0]->kind(), "animal");
  EXPECT_EQ(animals[1]->kind(), "dog");
}

TEST_F(AnimalRegistryTest, ListsRoundTripEachItemAsItsOwnType) {
  registerDefault();
  Animals written{boost::shared_ptr<Animal>(new Dog()), boost::shared_ptr<Animal>(new Animal()),
                  boost::shared_ptr<Animal>(new Puppy())};
  ASSERT_EQ(it_.putObject(written, QRL::QRLWriterDerivedList<int, Animal>(2), 1), 0);

  Animals read;
  ASSERT_EQ(it_.getObject(read, QRL::QRLReaderDerivedList<int, Animal>(2, true, false), 1), 0);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0]->kind(), "dog");
  EXPECT_EQ(read[1]->kind(), "animal");
  EXPECT_EQ(read[2]->kind(), "animal");  // written by the default
}

TEST_F(AnimalRegistryTest, AnEmptyEntryStopsTheListWriterWithoutAnItem) {
  registerDefault();
  const Animals animals{boost::shared_ptr<Animal>(new Animal()), boost::shared_ptr<Animal>(),
                        boost::shared_ptr<Animal>(new Animal())};
  // The second entry is empty, so writing ends after one item and the valid third entry is not
  // written either. The list writer reports this as 1, unlike the -1 of a single derived write.
  EXPECT_EQ(it_.putObject(animals, QRL::QRLWriterDerivedList<int, Animal>(2), 1), 1);
  ASSERT_EQ(it_.seek(1), 0);
  ASSERT_EQ(it_.firstChild(2), 0);
  EXPECT_NE(it_.nextSibling(2), 0) << "more than the first item was written";
}

// ---------------------------------------------------------------------------
// Records held by pointer

TEST(PointerParsers, ASharedPointerReaderReplacesTheRecordOrLeavesThePointerEmpty) {
  {
    Msg m;
    m.it().newChild(1);
    boost::shared_ptr<Animal> held(new Animal());
    // Unlike the derived reader, which keeps the caller's record when it fails, this one drops it:
    // the node has no legs yet, and afterwards the pointer is empty and no animal is left alive.
    EXPECT_EQ(QRL::QRLReaderPointerT<Animal::Reader>()(m.it(), held), -1);
    EXPECT_FALSE(held);
    EXPECT_EQ(Animal::live, 0);

    m.it().putValue(6, kLegs);
    held.reset(new Animal());
    const Animal* const before = held.get();
    ASSERT_EQ(QRL::QRLReaderPointerT<Animal::Reader>()(m.it(), held), 0);
    ASSERT_TRUE(held);
    EXPECT_NE(held.get(), before);
    EXPECT_EQ(held->legs, 6);
    EXPECT_EQ(Animal::live, 1);
  }
  EXPECT_EQ(Animal::live, 0);
}

TEST(PointerParsers, ASharedPointerWriterRefusesAnEmptyPointerAndStampsAsItsWriter) {
  Msg m;
  EXPECT_EQ(QRL::QRLWriterPointerT<Animal::Writer>()(m.it(), boost::shared_ptr<Animal>()), -1);

  boost::shared_ptr<Animal> animal(new Animal());
  animal->legs = 2;
  ASSERT_EQ(m.it().putObject(animal, 1), 0);  // the default mapping of a shared pointer
  ASSERT_EQ(m.it().seek(1), 0);
  // The pointer writer supplies the ids of the writer it wraps, so a record written through a
  // pointer is stamped as a plain Animal would be.
  EXPECT_EQ(m.it().curType(), key(kNS, kAnimalType));
  m.it().seekUp();

  boost::shared_ptr<Animal> read;
  ASSERT_EQ(m.it().getObject(read, 1), 0);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->legs, 2);
}

TEST(PointerParsers, ListsOfSharedPointersUseThePointerFunctors) {
  {
    Msg m;
    std::vector<boost::shared_ptr<Animal> > written(2);
    written[0].reset(new Animal());
    written[0]->legs = 1;
    written[1].reset(new Animal());
    written[1]->legs = 2;
    ASSERT_EQ(m.it().putObject(written, QRL::makeListWriter(written, 2), 1), 0);

    std::vector<boost::shared_ptr<Animal> > read;
    ASSERT_EQ(m.it().getObject(read, QRL::makeListReader(read, 2, true), 1), 0);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1]->legs, 2);

    // With an empty third entry the list writer returns 1, the same result as the derived list
    // writer gives.
    written.push_back(boost::shared_ptr<Animal>());
    EXPECT_EQ(m.it().putObject(written, QRL::makeListWriter(written, 2), 1), 1);
  }
  EXPECT_EQ(Animal::live, 0);
}

TEST(PointerParsers, APlainPointerReaderHandsOutANewRecordOnlyOnSuccess) {
  Msg m;
  m.it().newChild(1);
  // A non-null marker that is never dereferenced. It tells a pointer left untouched apart from one
  // that was set to null on failure.
  Animal* const sentinel = reinterpret_cast<Animal*>(0x10);
  Animal* result = sentinel;
  EXPECT_EQ((QRL::QRLReaderPointerDataT<Dog, Dog::Reader>()(m.it(), result)), -1);
  EXPECT_EQ(result, sentinel);
  EXPECT_EQ(Animal::live, 0);

  // Legs alone is enough here because Animal's reader does not ask for bark. The object created is
  // still a Puppy; only its base part comes from the message.
  m.it().putValue(4, kLegs);
  // The reader of an ancestor fills the base part of the new record.
  ASSERT_EQ((QRL::QRLReaderPointerDataT<Puppy, Animal::Reader>()(m.it(), result)), 0);
  std::unique_ptr<Animal> owned(result);
  EXPECT_EQ(result->kind(), "puppy");
  EXPECT_EQ(result->legs, 4);
}

TEST(PointerParsers, APlainPointerWriterWritesOnlyRecordsOfItsType) {
  // This writer accepts a base pointer and tests the object's type itself. A Puppy passes because
  // it is derived from Dog, whereas the registry would look for its exact class. A null pointer
  // and a Cat are refused before a field is written.
  typedef QRL::QRLWriterPointerDataT<Dog, Dog::Writer> Writer;
  Msg m;
  const Cat cat;
  const Puppy puppy;
  EXPECT_EQ(Writer()(m.it(), static_cast<const Animal*>(nullptr)), -1);
  EXPECT_EQ(Writer()(m.it(), static_cast<const Animal*>(&cat)), -1);
  EXPECT_NE(m.it().firstChild(), 0) << "a field was written";
  EXPECT_EQ(Writer()(m.it(), static_cast<const Animal*>(&puppy)), 0);
  int bark = -1;
  EXPECT_EQ(m.it().getValue(bark, kBark), 0);
  EXPECT_EQ(Writer::getNSID(), kNS);
  EXPECT_EQ(Writer::getTypeID(), kDogType);
}

}  // namespace
