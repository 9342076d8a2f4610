#pragma once
// Polymorphic records.
//
// A field that holds a polymorphic record holds its base by pointer. Each
// derived type is written with its own Writer, which stamps its namespace
// and type on the record's node; reading picks the derived type back by that
// stamp. Both choices go through one registry per base,
// QRLDerivedParserFactory<Base, Base>, filled at load by one static
// registration object per derived type (QRLDerivedParserFactoryT).
//
// One registry per base for the whole process: a base's header declares its
// registry with QRL_DECLARE_DERIVED_REGISTRY(Base) and the base's unit
// instantiates it with QRL_DEFINE_DERIVED_REGISTRY(Base). Other units, other
// shared libraries and programs then use that single exported instance, so
// a record registered in one module is found by readers in every other.
// A unit registers a derived type with
//   QRL_REGISTER_DERIVED_PARSER(netNICRegistration, false, QRLNetNIC, QRLNetDevice);
// beside the record's functors.
//
// Threads. Registration and removal may run at any time and in any thread,
// also while other threads look up, read and write records of the same base
// (a module loaded or unloaded while the program works):
// - a lookup (findReader, findWriter, defaultFactory, and so the readers and
//   writers below) sees a registration either whole, with all its entries,
//   or not at all;
// - a registration is not destroyed while another thread is inside its
//   readNew or writeDerived: its destructor first takes its entries out, so
//   that no new call finds it, then waits until the calls in progress
//   through it are done;
// - a call may look up, read and write further records of any base,
//   including its own (a record holding derived children), and may create
//   or destroy registrations; no lock is held while a call runs. Two
//   threads that each destroy, from inside a call, the registration the
//   other is inside wait for each other for ever;
// - a thread that destroys a registration while it is itself inside a call
//   through that registration does not wait for its own call (that would
//   never end). The destructor returns once the other threads are out, and
//   the call in progress returns into an object that is gone, so it must not
//   use the registration any more; the registrations of this header keep no
//   state of their own and do not (but the code of a module unloaded from
//   inside one of its own calls is gone too). The bookkeeping of the call
//   stays valid until the call has returned.
// Lookups are cheap: a lookup flag of the thread's own (one fenced store),
// and the registration found noted in the thread's own record while its
// call runs (a plain store), which removal scans; a call nested deeper than
// that record holds takes a count on the registration instead. The readers
// and writers look up by the node's stamp ids and by a view of the class
// name, in a private index kept beside the two maps (filled and emptied
// with them, under the same change), so no key string is built. Only
// registration and removal wait, for the lookups (never for a call) and then
// for the calls through the removed registration.
// The map references that factories(), factoriesByType() and factoryData()
// hand out are the live indexes: they are for code that knows no
// registration of the base can run meanwhile (at start-up, in tests).

#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <QRLMessage/QRLMsg.h>
#include <QRLMessage/QRLPointerParsers.h>

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace QRL {

// Stable report codes of registration failures (the line given to abort):
// callers and handlers match them, so they never change.
constexpr int kDerivedNullNSNameLine = 237;     // the writer's namespace name is null
constexpr int kDerivedNullTypeNameLine = 238;   // the writer's type name is null
constexpr int kDerivedTakenKeyLine = 269;       // the type key is registered already
constexpr int kDerivedTakenClassLine = 271;     // the class name is registered already
constexpr int kDerivedSecondDefaultLine = 274;  // the base has a default already

namespace detail {

// The counted calls in progress through one registration, plus one for
// the registration itself while it is registered. Held apart from the
// registration, so that the count a call gives back stays valid when its
// own thread destroyed the registration meanwhile; the last one out frees
// it. Its address names the registration in the threads' records.
struct QRLDerivedEntry {
  std::atomic<long> holds{1};
};

inline void releaseDerivedEntry(QRLDerivedEntry* entry) noexcept {
  if (entry->holds.fetch_sub(1, std::memory_order_acq_rel) == 1) delete entry;
}

// One counted call through a registration in progress on this thread.
struct QRLDerivedCall {
  QRLDerivedEntry* entry;
  QRLDerivedCall* outer;
};

// The calls in progress a thread's record holds; deeper ones are counted.
// Small, as the record lies in the thread's static storage.
constexpr unsigned kRegistryCallsInSlot = 6;

// A thread's record: its "inside a lookup" flag, which writers wait on
// until every flag is down, and the registrations its calls in progress
// are inside, which removal scans. Only its thread writes it. 64 bytes.
struct QRLRegistrySlot {
  std::atomic<bool> inLookup{false};
  // inUse holds no call from here up; for the thread alone.
  unsigned depth = 0;
  QRLRegistrySlot* next = nullptr;
  // The entry of each call's registration, null where free.
  std::atomic<const QRLDerivedEntry*> inUse[kRegistryCallsInSlot] = {};
};

// Ends the call noted at index of the thread's own record: after this
// store (a release, so that the call's work comes before it) removal no
// longer waits for it. The record's top comes down over the free places
// once no later call is open (calls end in any order).
inline void leaveDerivedCall(QRLRegistrySlot& slot, unsigned index) noexcept {
  slot.inUse[index].store(nullptr, std::memory_order_release);
  if (index + 1 != slot.depth) return;
  unsigned depth = index;
  while (depth > 0 && slot.inUse[depth - 1].load(std::memory_order_relaxed) == nullptr) --depth;
  slot.depth = depth;
}

// What the registries keep per thread.
struct QRLRegistryThread {
  // The thread's slot, entered in the writers' list by its first lookup;
  // null once the thread is ending (or when the list cannot take it), and
  // then lookups take the writers' mutex instead.
  QRLRegistrySlot* slot;
  // Set while a registration or removal of any base is under way.
  const std::atomic<bool>* writing;
  // The calls through registrations in progress on this thread, innermost
  // first.
  QRLDerivedCall* calls;
};

// The calling thread's state, with its slot entered on first use. In the
// thread's static storage (initial-exec): no call into the loader.
QRLFC_EXPORT QRLRegistryThread& registryThread() noexcept;
// Returns once no registration or removal is under way.
QRLFC_EXPORT void registryAwaitWriter() noexcept;
// Held by registration and removal for their whole change.
QRLFC_EXPORT std::mutex& registryWriterMutex() noexcept;
// Returns once the only calls in progress through the entry are those of
// the calling thread: its count and the other threads' records (scanned
// without holding the writers' mutex while it waits) are clear of it. Call
// it after the entry's registration is out of every index.
QRLFC_EXPORT void registryAwaitCalls(const QRLDerivedEntry& entry) noexcept;

// One lookup in the indexes of any base: while it lives, no registration or
// removal changes them. It only waits while one is under way, which never
// waits for a call.
class QRLRegistryLookup {
 public:
  QRLRegistryLookup() noexcept : thread_(registryThread()) {
    QRLRegistrySlot* const slot = thread_.slot;
    if (slot == nullptr) {
      registryWriterMutex().lock();
      return;
    }
    for (;;) {
      // The flag goes up before the writer's flag is read, and a writer
      // raises its flag before it reads ours (both sequentially
      // consistent): of the two, at least one sees the other.
      slot->inLookup.store(true, std::memory_order_seq_cst);
      if (!thread_.writing->load(std::memory_order_seq_cst)) return;
      slot->inLookup.store(false, std::memory_order_release);
      registryAwaitWriter();
    }
  }
  ~QRLRegistryLookup() {
    if (thread_.slot != nullptr) {
      thread_.slot->inLookup.store(false, std::memory_order_release);
    } else {
      registryWriterMutex().unlock();
    }
  }
  QRLRegistryLookup(const QRLRegistryLookup&) = delete;
  QRLRegistryLookup& operator=(const QRLRegistryLookup&) = delete;

  QRLRegistryThread& thread() const noexcept { return thread_; }

 private:
  QRLRegistryThread& thread_;
};

// A registration or removal in the indexes of any base: waits until no
// lookup is in progress and keeps new ones out while it lives.
class QRLFC_EXPORT QRLRegistryChange {
 public:
  QRLRegistryChange() noexcept;
  ~QRLRegistryChange();
  QRLRegistryChange(const QRLRegistryChange&) = delete;
  QRLRegistryChange& operator=(const QRLRegistryChange&) = delete;
};

}  // namespace detail

// The registry key of the records a writer stamps: its namespace and type
// names when it names its type, else the vocabulary's names of its ids.
// curType() of a stamped node comes from the same vocabulary function, so
// the two cannot drift apart. A null name counts as empty.
template <class W>
std::string derivedTypeKey() {
  const char* const nsName = W::getNSName();
  const char* const typeName = W::getTypeName();
  if (typeName != nullptr && typeName[0] != '\0') {
    return QRLDefaultMap::typeKey(std::string(nsName != nullptr ? nsName : ""),
                                  std::string(typeName));
  }
  return QRLDefaultMap::typeKey(W::getNSID(), W::getTypeID());
}

namespace detail {

// The index key of a stamp by ids.
inline std::uint64_t derivedStampIdsKey(int nsId, int typeId) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(nsId)) << 32 |
         static_cast<std::uint32_t>(typeId);
}

// The ids of the stamp a writer puts on its nodes, when that stamp is by
// ids (a type id past the simple types, or names that both resolve, as
// stamping by name resolves them) and its key is the registry key: only
// then does a node stamped with these ids have this key.
template <class W>
bool derivedStampIds(const std::string& key, std::uint64_t& ids) {
  const char* const nsName = W::getNSName();
  const char* const typeName = W::getTypeName();
  int nsId = W::getNSID();
  int typeId = W::getTypeID();
  if (typeName != nullptr && typeName[0] != '\0') {
    const std::string ns = nsName != nullptr ? nsName : "";
    nsId = ns.empty() ? 0 : QRLDefaultMap::findNSName(ns);
    typeId = QRLDefaultMap::findTypeName(typeName);
    if (!ns.empty() && nsId <= 0) return false;
  }
  if (nsId < 0 || typeId <= 100 || QRLDefaultMap::typeKey(nsId, typeId) != key) return false;
  ids = derivedStampIdsKey(nsId, typeId);
  return true;
}

}  // namespace detail

// The registry of one polymorphic base, and the interface of its factories.
// Every member that touches the registry data is defined out of line, so
// that a unit seeing the registry's extern declaration uses the one
// instance of the base's unit instead of making its own.
template <class Base, class Base2 = Base>
struct QRLFC_EXPORT QRLDerivedParserFactory {
  typedef std::map<std::string, QRLDerivedParserFactory*> FactoryMap;

  struct FactoryData {
    // Reading index: type key of the node to factory.
    FactoryMap factories;
    // Writing index: run-time type name of the object's class to factory.
    FactoryMap factoriesByType;
    QRLDerivedParserFactory* defaultFactory = nullptr;

   private:
    friend struct QRLDerivedParserFactory;
    // The lookups' own index, entry for entry beside the maps: the
    // registrations whose key is that of a stamp by ids, by those ids, and
    // the writing index again, searchable by a view of the class name.
    std::map<std::uint64_t, QRLDerivedParserFactory*> byStampIds;
    std::map<std::string, QRLDerivedParserFactory*, std::less<> > byClassName;
  };

  // A factory picked by a lookup, kept from being destroyed while this
  // object lives. Made only by the lookups, on the stack of the thread that
  // uses it; empty when the lookup found nothing.
  class Use {
   public:
    ~Use() {
      if (factory_ == nullptr) return;
      if (slot_ != nullptr) {
        detail::leaveDerivedCall(*slot_, index_);
        return;
      }
      detail::QRLDerivedCall** link = &thread_->calls;
      while (*link != nullptr && *link != &call_) link = &(*link)->outer;
      if (*link != nullptr) *link = call_.outer;
      detail::releaseDerivedEntry(call_.entry);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    const QRLDerivedParserFactory* get() const noexcept { return factory_; }
    const QRLDerivedParserFactory* operator->() const noexcept { return factory_; }
    explicit operator bool() const noexcept { return factory_ != nullptr; }

   private:
    friend struct QRLDerivedParserFactory;

    // Inside the lookup that found factory, so that it is still registered
    // and removal, which waits for the lookup to end, sees the note (no
    // ordering of its own needed). Counted when the record is full or the
    // thread has none.
    Use(detail::QRLRegistryThread& thread, const QRLDerivedParserFactory* factory) noexcept
        : thread_(&thread), factory_(factory), slot_(nullptr), index_(0), call_{nullptr, nullptr} {
      if (factory_ == nullptr) return;
      detail::QRLRegistrySlot* const slot = thread.slot;
      if (slot != nullptr && slot->depth < detail::kRegistryCallsInSlot) {
        index_ = slot->depth++;
        slot->inUse[index_].store(factory_->m_entry, std::memory_order_relaxed);
        slot_ = slot;
        return;
      }
      call_.entry = factory_->m_entry;
      call_.entry->holds.fetch_add(1, std::memory_order_relaxed);
      call_.outer = thread_->calls;
      thread_->calls = &call_;
    }

    detail::QRLRegistryThread* thread_;
    const QRLDerivedParserFactory* factory_;
    // The record that notes the call, or null when the call is counted.
    detail::QRLRegistrySlot* slot_;
    unsigned index_;
    detail::QRLDerivedCall call_;
  };

  // Not registered anywhere; only addFactory of a registration fills the
  // handle.
  QRLDerivedParserFactory();
  // Shares the registry handle; the copy is not registered.
  QRLDerivedParserFactory(const QRLDerivedParserFactory& other);
  QRLDerivedParserFactory& operator=(const QRLDerivedParserFactory& other);
  // Takes the object out of its registry.
  virtual ~QRLDerivedParserFactory();

  // Makes a new object of the factory's type and reads it from the current
  // node; on 0 the caller owns it, otherwise result is untouched.
  virtual int readNew(const QRLMessageIterator& it, Base*& result) const = 0;
  // Writes the object on the current node with the factory's writer.
  virtual int writeDerived(QRLMessageIterator& it, const Base* object) const = 0;
  // A new default-constructed object of the factory's type.
  virtual boost::shared_ptr<Base> createShared() const = 0;

  // The lookups of the polymorphic readers and writers, safe while
  // registrations come and go. The factory that reads a node of this type
  // key: its registration, else the default when useDefault is set.
  static Use findReader(const std::string& typeKey, bool useDefault);
  // The factory that writes an object whose class has this run-time type
  // name: its registration, else the default.
  static Use findWriter(const std::string& className);
  // The same lookups without a key string: by the stamp of the node it
  // stands on (its ids, else curType()), and by the object's run-time type.
  static Use findReaderAt(const QRLMessageIterator& it, bool useDefault);
  static Use findWriterFor(const std::type_info& type);

  // The registry data is made on the first call of any of these and of the
  // lookups above. The live indexes: a caller may rely on the reference
  // itself for the life of the registry data, but may read the maps, and
  // use the factories they point to, only while no registration or removal
  // of this base can run (at start-up, in tests, or under its own exclusion
  // of module loading); otherwise it uses findReader and findWriter.
  static const FactoryMap& factories();
  static const FactoryMap& factoriesByType();
  // The default at the time of the call; using it has the same condition
  // as reading the maps.
  static QRLDerivedParserFactory* defaultFactory();
  // The base's data, with the same condition as the maps.
  static const FactoryData& factoryData();

 protected:
  // The one handle of the base's data, a function-local static: made once
  // even when several threads make the first call together.
  static boost::shared_ptr<FactoryData>& factoryInternalData();

  // Takes this object out of its registry, then waits until the calls other
  // threads have in progress through it are done. A registration calls it
  // from its own destructor, while it can still serve those calls; it does
  // nothing the second time.
  void removeFactory() noexcept;

  // Enters a registration in the lookups' index, inside the change that
  // enters it in the maps: by its stamp ids when hasIds, by its class name
  // when it got the class entry. Throws std::bad_alloc.
  static void indexFactory(FactoryData& data, QRLDerivedParserFactory* factory, bool hasIds,
                           std::uint64_t ids, bool byClass, const std::string& className);

  // This object's share of its base's registry data; empty until registered.
  boost::shared_ptr<FactoryData> m_registry;
  // The count of calls through this object, whose address names it in the
  // threads' records; made by addFactory, before the object is entered
  // anywhere.
  detail::QRLDerivedEntry* m_entry;

 private:
  template <class Map>
  static void eraseFactory(Map& map, const QRLDerivedParserFactory* factory);
};

template <class Base, class Base2>
QRLDerivedParserFactory<Base, Base2>::QRLDerivedParserFactory() : m_registry(), m_entry(nullptr) {}

template <class Base, class Base2>
QRLDerivedParserFactory<Base, Base2>::QRLDerivedParserFactory(const QRLDerivedParserFactory& other)
    : m_registry(other.m_registry), m_entry(nullptr) {}

template <class Base, class Base2>
QRLDerivedParserFactory<Base, Base2>& QRLDerivedParserFactory<Base, Base2>::operator=(
    const QRLDerivedParserFactory& other) {
  m_registry = other.m_registry;
  return *this;
}

template <class Base, class Base2>
QRLDerivedParserFactory<Base, Base2>::~QRLDerivedParserFactory() {
  removeFactory();
}

template <class Base, class Base2>
void QRLDerivedParserFactory<Base, Base2>::removeFactory() noexcept {
  // Copies and unregistered objects have no entry and are in no index.
  // Works on the object's own share: the function-local handle may already
  // be gone when the last registrations are destroyed at exit.
  if (!m_registry || m_entry == nullptr) return;
  FactoryData& data = *m_registry;
  {
    const detail::QRLRegistryChange change;
    if (data.defaultFactory == this) data.defaultFactory = nullptr;
    eraseFactory(data.factories, this);
    eraseFactory(data.factoriesByType, this);
    eraseFactory(data.byStampIds, this);
    eraseFactory(data.byClassName, this);
  }
  // No lookup finds this object any more; only the calls already made
  // through it are left.
  detail::registryAwaitCalls(*m_entry);
  detail::releaseDerivedEntry(m_entry);
  m_entry = nullptr;
}

template <class Base, class Base2>
void QRLDerivedParserFactory<Base, Base2>::indexFactory(FactoryData& data,
                                                        QRLDerivedParserFactory* factory,
                                                        bool hasIds, std::uint64_t ids,
                                                        bool byClass,
                                                        const std::string& className) {
  if (hasIds) data.byStampIds.insert(std::make_pair(ids, factory));
  if (byClass) data.byClassName.insert(std::make_pair(className, factory));
}

template <class Base, class Base2>
template <class Map>
void QRLDerivedParserFactory<Base, Base2>::eraseFactory(Map& map,
                                                        const QRLDerivedParserFactory* factory) {
  // Registries are small; an object is the value of at most one entry.
  for (typename Map::iterator i = map.begin(); i != map.end(); ++i) {
    if (i->second == factory) {
      map.erase(i);
      return;
    }
  }
}

template <class Base, class Base2>
boost::shared_ptr<typename QRLDerivedParserFactory<Base, Base2>::FactoryData>&
QRLDerivedParserFactory<Base, Base2>::factoryInternalData() {
  static boost::shared_ptr<FactoryData> data(new FactoryData());
  return data;
}

template <class Base, class Base2>
const typename QRLDerivedParserFactory<Base, Base2>::FactoryData&
QRLDerivedParserFactory<Base, Base2>::factoryData() {
  return *factoryInternalData();
}

template <class Base, class Base2>
const typename QRLDerivedParserFactory<Base, Base2>::FactoryMap&
QRLDerivedParserFactory<Base, Base2>::factories() {
  return factoryData().factories;
}

template <class Base, class Base2>
const typename QRLDerivedParserFactory<Base, Base2>::FactoryMap&
QRLDerivedParserFactory<Base, Base2>::factoriesByType() {
  return factoryData().factoriesByType;
}

template <class Base, class Base2>
QRLDerivedParserFactory<Base, Base2>* QRLDerivedParserFactory<Base, Base2>::defaultFactory() {
  const FactoryData& data = factoryData();
  const detail::QRLRegistryLookup lookup;
  return data.defaultFactory;
}

template <class Base, class Base2>
typename QRLDerivedParserFactory<Base, Base2>::Use QRLDerivedParserFactory<Base, Base2>::findReader(
    const std::string& typeKey, bool useDefault) {
  const FactoryData& data = factoryData();
  const detail::QRLRegistryLookup lookup;
  const typename FactoryMap::const_iterator found = data.factories.find(typeKey);
  if (found != data.factories.end() && found->second != nullptr) {
    return Use(lookup.thread(), found->second);
  }
  return Use(lookup.thread(), useDefault ? data.defaultFactory : nullptr);
}

template <class Base, class Base2>
typename QRLDerivedParserFactory<Base, Base2>::Use QRLDerivedParserFactory<Base, Base2>::findWriter(
    const std::string& className) {
  const FactoryData& data = factoryData();
  const detail::QRLRegistryLookup lookup;
  const typename FactoryMap::const_iterator found = data.factoriesByType.find(className);
  if (found != data.factoriesByType.end() && found->second != nullptr) {
    return Use(lookup.thread(), found->second);
  }
  return Use(lookup.thread(), data.defaultFactory);
}

template <class Base, class Base2>
typename QRLDerivedParserFactory<Base, Base2>::Use
QRLDerivedParserFactory<Base, Base2>::findReaderAt(const QRLMessageIterator& it, bool useDefault) {
  int nsId = 0;
  int typeId = 0;
  if (it.curStampIds(nsId, typeId) == 0) {
    const FactoryData& data = factoryData();
    const detail::QRLRegistryLookup lookup;
    const auto found = data.byStampIds.find(detail::derivedStampIdsKey(nsId, typeId));
    if (found != data.byStampIds.end() && found->second != nullptr) {
      return Use(lookup.thread(), found->second);
    }
  }
  // Not registered by ids (or no stamp by ids): the key decides, as ever.
  return findReader(it.curType(), useDefault);
}

template <class Base, class Base2>
typename QRLDerivedParserFactory<Base, Base2>::Use
QRLDerivedParserFactory<Base, Base2>::findWriterFor(const std::type_info& type) {
  const FactoryData& data = factoryData();
  const detail::QRLRegistryLookup lookup;
  const auto found = data.byClassName.find(std::string_view(type.name()));
  if (found != data.byClassName.end() && found->second != nullptr) {
    return Use(lookup.thread(), found->second);
  }
  return Use(lookup.thread(), data.defaultFactory);
}

// The registration of one derived type with the registry of its base, and
// its factory. Reader may be the reader of an ancestor of Derived when
// Derived adds no fields to read; Writer is Derived's own.
template <class Derived, class Base, class Base2, class Reader, class Writer>
struct QRLDerivedParserFactoryT : QRLDerivedParserFactory<Base, Base2> {
  typedef QRLDerivedParserFactory<Base, Base2> Registry;

  QRLReaderPointerDataT<Derived, Reader> reader;
  QRLWriterPointerDataT<Derived, Writer> writer;

  explicit QRLDerivedParserFactoryT(bool isDefault) : Registry(), reader(), writer() {
    addFactory(isDefault, typeid(Derived).name());
  }
  // Leaves the registry while this object can still serve the calls it
  // waits for; past this body they would reach the pure base.
  ~QRLDerivedParserFactoryT() override { this->removeFactory(); }
  QRLDerivedParserFactoryT(const QRLDerivedParserFactoryT&) = default;
  QRLDerivedParserFactoryT& operator=(const QRLDerivedParserFactoryT&) = default;

  int readNew(const QRLMessageIterator& it, Base*& result) const override {
    return reader(it, result) == 0 ? 0 : -1;
  }

  // The caller stands on the node made for the record: the stamp and the
  // fields go there, no child is made.
  int writeDerived(QRLMessageIterator& it, const Base* object) const override {
    return it.putObject(object, writer, 0);
  }

  boost::shared_ptr<Base> createShared() const override {
    return boost::shared_ptr<Base>(new Derived());
  }

  // Enters this object in both indexes of its base and, when asked, makes it
  // the default. A taken key, a taken class name or a second default is
  // refused: the earlier registration keeps its entries.
  void addFactory(bool isDefault, const char* typeName);
};

template <class Derived, class Base, class Base2, class Reader, class Writer>
void QRLDerivedParserFactoryT<Derived, Base, Base2, Reader, Writer>::addFactory(
    bool isDefault, const char* typeName) {
  // The qualified name is worked out only for a report.
  const char* const pretty = __PRETTY_FUNCTION__;
  const auto fail = [pretty](int line) {
    const QRLFunctionName function(pretty);
    QRL::abort("QRLFunctionalityCore", __FILE__, line, function, function);
  };
  if (!assertCondition(Writer::getNSName() != nullptr)) fail(kDerivedNullNSNameLine);
  if (!assertCondition(Writer::getTypeName() != nullptr)) fail(kDerivedNullTypeNameLine);

  this->m_registry = Registry::factoryInternalData();
  typename Registry::FactoryData& data = *this->m_registry;
  Registry* const self = this;
  const std::string key = derivedTypeKey<Writer>();
  const std::string className = typeName != nullptr ? typeName : "";
  std::uint64_t ids = 0;
  const bool hasIds = detail::derivedStampIds<Writer>(key, ids);

  // All entries go in under one change, so that a lookup sees all of them
  // or none; the object is complete by now. Failures are reported after
  // it: a handler must be free to use the registries.
  bool keyAdded = false;
  bool typeAdded = false;
  bool defaultTaken = false;
  this->m_entry = new detail::QRLDerivedEntry();
  try {
    {
      const detail::QRLRegistryChange change;
      keyAdded = data.factories.insert(std::make_pair(key, self)).second;
      typeAdded = typeName != nullptr &&
                  data.factoriesByType.insert(std::make_pair(className, self)).second;
      Registry::indexFactory(data, self, keyAdded && hasIds, ids, typeAdded, className);
      // The first default stays: overwriting it would silently change how
      // every unregistered object of the base is written.
      if (isDefault) {
        if (data.defaultFactory == nullptr) {
          data.defaultFactory = self;
        } else {
          defaultTaken = true;
        }
      }
    }
    if (!assertCondition(keyAdded)) fail(kDerivedTakenKeyLine);
    if (!assertCondition(typeAdded)) fail(kDerivedTakenClassLine);
    if (isDefault && !assertCondition(!defaultTaken)) fail(kDerivedSecondDefaultLine);
  } catch (...) {
    // A handler that throws (or a full heap) ends the construction: the
    // entries go while the object can still serve the calls made through
    // them.
    this->removeFactory();
    throw;
  }
}

// The registration of Derived with the registry of Base, reading with
// Reader (Derived's own unless given) and writing with Derived's Writer.
template <class Derived, class Base = Derived, class Reader = typename Derived::Reader>
using QRLDerivedRegistration =
    QRLDerivedParserFactoryT<Derived, Base, Base, Reader, typename Derived::Writer>;

// ---------------------------------------------------------------------------
// Polymorphic children

// Reads the record on the current node as the type its stamp names. A node
// whose type is not registered is read by the base's default registration
// only when useDefault is set. On success the shared pointer owns the new
// object; on failure it keeps what it held.
template <class Base, class Base2 = Base>
struct QRLReaderDerived {
  bool useDefault;

  explicit QRLReaderDerived(bool allowDefault) : useDefault(allowDefault) {}

  int operator()(const QRLMessageIterator& it, boost::shared_ptr<Base>& result) const {
    typedef QRLDerivedParserFactory<Base, Base2> Registry;
    const typename Registry::Use factory = Registry::findReaderAt(it, useDefault);
    if (!factory) return -1;

    Base* object = nullptr;
    const int r = factory->readNew(it, object);
    if (r != 0) return r;
    // A factory that claims success without an object must not empty the
    // caller's pointer.
    if (object == nullptr) return -1;
    result.reset(object);
    return 0;
  }
};

// The write step of QRLWriterDerived: the registration of the object's own
// class, else the base's default registration, else -1.
struct QRLDerivedWrite {
  template <class Base, class Base2>
  static int write(QRLMessageIterator& it, const Base* object) {
    // typeid of a null object would throw.
    if (object == nullptr) return -1;
    typedef QRLDerivedParserFactory<Base, Base2> Registry;
    const typename Registry::Use factory = Registry::findWriterFor(typeid(*object));
    if (!factory) return -1;
    return factory->writeDerived(it, object);
  }
};

// Writes a polymorphic record on the current node. It stamps nothing itself:
// the registration it picks stamps the record's own namespace and type. An
// empty pointer gives -1 and writes nothing.
template <class Base, class Base2 = Base, class Write = QRLDerivedWrite>
struct QRLWriterDerived : QRLWriterBase {
  int operator()(QRLMessageIterator& it, boost::shared_ptr<Base> object) const {
    return Write::template write<Base, Base2>(it, object.get());
  }
};

// A list of polymorphic children, each item read as the type its stamp
// names. An item that fails ends the list with -1 and is not kept; items
// read before it stay.
template <class ID, class Base, class Base2 = Base,
          template <class> class Data = QRLReaderListDataT>
struct QRLReaderDerivedList {
  QRLReaderDerived<Base, Base2> reader;
  ID id;
  bool optional;

  QRLReaderDerivedList(const ID& itemId, bool required, bool useDefault)
      : reader(useDefault), id(itemId), optional(!required) {}

  template <class C>
  int operator()(const QRLMessageIterator& it, C& list) const {
    typedef Data<QRLReaderDerived<Base, Base2> > Adder;
    return QRLReaderListT<ID, Adder>(Adder(reader), id, !optional)(it, list);
  }
};

// Each entry as one item child with the item id; the first entry that fails
// stops the list with 1. An empty entry fails without adding an item.
template <class ID, class Base, class Base2 = Base, class Write = QRLDerivedWrite>
struct QRLWriterDerivedList : QRLWriterBase {
  QRLWriterIDT<ID, QRLWriterDerived<Base, Base2, Write>, int> writer;

  explicit QRLWriterDerivedList(const ID& itemId)
      : writer(QRLWriterDerived<Base, Base2, Write>(), itemId) {}

  template <class C>
  int operator()(QRLMessageIterator& it, const C& list) const {
    for (typename C::const_iterator i = list.begin(); i != list.end(); ++i) {
      if (!*i || writer(it, *i) != 0) return 1;
    }
    return 0;
  }
};

}  // namespace QRL

// In the base's header, after the base (at global scope or in namespace
// QRL): the registry of Base is instantiated elsewhere, in the base's unit.
#define QRL_DECLARE_DERIVED_REGISTRY(Base) \
  extern template struct ::QRL::QRLDerivedParserFactory<Base, Base>

// In the base's unit: the one exported instance of the registry of Base.
#define QRL_DEFINE_DERIVED_REGISTRY(Base) template struct ::QRL::QRLDerivedParserFactory<Base, Base>

// In a record's unit: the static registration object `name` of Derived with
// the registry of Base, e.g.
//   QRL_REGISTER_DERIVED_PARSER(envRegistration, true, QRLEnv);
//   QRL_REGISTER_DERIVED_PARSER(bridgeRegistration, false, QRLNetBridge, QRLNetDevice,
//                               QRLNetDevice::Reader);
// The arguments after isDefault are those of QRLDerivedRegistration, so
// template arguments with commas need no extra brackets.
#define QRL_REGISTER_DERIVED_PARSER(name, isDefault, ...) \
  static ::QRL::QRLDerivedRegistration<__VA_ARGS__> name(isDefault)
