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

#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <QRLMessage/QRLMsg.h>
#include <QRLMessage/QRLPointerParsers.h>

#include <boost/shared_ptr.hpp>
#include <map>
#include <string>
#include <typeinfo>
#include <utility>

namespace QRL {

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

  // The registry data is made on the first call of any of these.
  static const FactoryMap& factories();
  static const FactoryMap& factoriesByType();
  static QRLDerivedParserFactory* defaultFactory();
  static const FactoryData& factoryData();

 protected:
  // The one handle of the base's data, a function-local static: made once
  // even when several threads make the first call together.
  static boost::shared_ptr<FactoryData>& factoryInternalData();

  // This object's share of its base's registry data; empty until registered.
  boost::shared_ptr<FactoryData> m_registry;

 private:
  static void eraseFactory(FactoryMap& map, const QRLDerivedParserFactory* factory);
};

template <class Base, class Base2>
QRLDerivedParserFactory<Base, Base2>::QRLDerivedParserFactory() : m_registry() {}

template <class Base, class Base2>
QRLDerivedParserFactory<Base, Base2>::QRLDerivedParserFactory(const QRLDerivedParserFactory& other)
    : m_registry(other.m_registry) {}

template <class Base, class Base2>
QRLDerivedParserFactory<Base, Base2>& QRLDerivedParserFactory<Base, Base2>::operator=(
    const QRLDerivedParserFactory& other) {
  m_registry = other.m_registry;
  return *this;
}

template <class Base, class Base2>
QRLDerivedParserFactory<Base, Base2>::~QRLDerivedParserFactory() {
  // Works on the object's own share: the function-local handle may already
  // be gone when the last registrations are destroyed at exit.
  if (!m_registry) return;
  FactoryData& data = *m_registry;
  if (data.defaultFactory == this) data.defaultFactory = nullptr;
  eraseFactory(data.factories, this);
  eraseFactory(data.factoriesByType, this);
}

template <class Base, class Base2>
void QRLDerivedParserFactory<Base, Base2>::eraseFactory(FactoryMap& map,
                                                        const QRLDerivedParserFactory* factory) {
  // Registries are small; an object is the value of at most one entry.
  for (typename FactoryMap::iterator i = map.begin(); i != map.end(); ++i) {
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
  return factoryData().defaultFactory;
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
  if (!assertCondition(Writer::getNSName() != nullptr)) fail(237);
  if (!assertCondition(Writer::getTypeName() != nullptr)) fail(238);

  this->m_registry = Registry::factoryInternalData();
  typename Registry::FactoryData& data = *this->m_registry;
  Registry* const self = this;

  if (!assertCondition(
          data.factories.insert(std::make_pair(derivedTypeKey<Writer>(), self)).second)) {
    fail(269);
  }
  const bool typeAdded =
      typeName != nullptr &&
      data.factoriesByType.insert(std::make_pair(std::string(typeName), self)).second;
  if (!assertCondition(typeAdded)) fail(271);
  if (isDefault) {
    // The first default stays: overwriting it would silently change how
    // every unregistered object of the base is written.
    if (assertCondition(data.defaultFactory == nullptr)) {
      data.defaultFactory = self;
    } else {
      fail(274);
    }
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
    const typename Registry::FactoryMap& factories = Registry::factories();
    const typename Registry::FactoryMap::const_iterator found = factories.find(it.curType());
    const Registry* factory = nullptr;
    if (found != factories.end() && found->second != nullptr) {
      factory = found->second;
    } else if (useDefault) {
      factory = Registry::defaultFactory();
    }
    if (factory == nullptr) return -1;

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
    const typename Registry::FactoryMap& byType = Registry::factoriesByType();
    const typename Registry::FactoryMap::const_iterator found = byType.find(typeid(*object).name());
    if (found != byType.end() && found->second != nullptr)
      return found->second->writeDerived(it, object);
    if (const Registry* fallback = Registry::defaultFactory())
      return fallback->writeDerived(it, object);
    return -1;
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
