#include <QRLFunctionalityCore/QRLResource.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLMessage/QRLMessageContainers.h>

#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace QRL {

namespace {

// Element ids.
constexpr int kPairPool = 1974;      // the pool of a pair
constexpr int kPairResource = 1665;  // the resource of a pair

// Kind names, as the message form spells them.
const std::pair<const char*, int> kKindRows[] = {{"resource_ip", 1}, {"", 0}};

template <class T>
bool isStorable(const T& v) {
  return v != T() && v != std::numeric_limits<T>::max();
}

// One child of a pool node: a single value or a range of them, added to
// the ranges read after the checks that keep it within the set's
// precondition; any other child is skipped.
template <class T, int Reserved, class ValueReader, class ValueWriter, int NSId, int TypeId>
struct ElementParser {
  struct Names {
    std::string single;
    std::string range;
  };

  // Looked up once; a first use from several threads at once is safe.
  static const Names& names() {
    static const Names n = {QRLDefaultMap::findElemID(kElemIPAddress),
                            QRLDefaultMap::findElemID(kElemRange)};
    return n;
  }

  int operator()(const QRLMessageIterator& it, std::vector<range<T> >& values) const {
    const std::string name = it.curName();
    const Names& known = names();
    if (name == known.single) {
      T v = T();
      if (ValueReader()(it, v) != 0 || !isStorable(v)) return -1;
      values.push_back(range<T>(v, v));
      return 0;
    }
    if (name == known.range) {
      T first = T();
      T last = T();
      if (it.getObject(first, ValueReader(), kElemRangeFirst) != 0) return -1;
      if (it.getObject(last, ValueReader(), kElemRangeLast) != 0) return -1;
      if (first > last || !isStorable(first) || !isStorable(last)) return -1;
      values.push_back(range<T>(first, last));
      return 0;
    }
    return 0;
  }
};

// The two ends of a range as the children of its element.
template <class ValueWriter>
struct RangeWriter : QRLWriterBase {
  template <class T>
  int operator()(QRLMessageIterator& it, const range<T>& r) const {
    const QRLWriterIDT<int, ValueWriter, int> first(ValueWriter(), kElemRangeFirst);
    const QRLWriterIDT<int, ValueWriter, int> last(ValueWriter(), kElemRangeLast);
    if (first(it, r.first) != 0) return -1;
    return last(it, r.last);
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Statics, in load order: the kind tables, then the registrations.

namespace {

std::map<std::string, int> buildKindsByName() {
  std::map<std::string, int> m;
  for (const auto& row : kKindRows) m.insert(std::make_pair(std::string(row.first), row.second));
  return m;
}

std::map<int, std::string> buildKindNames() {
  std::map<int, std::string> m;
  for (const auto& row : kKindRows) m.insert(std::make_pair(row.second, std::string(row.first)));
  return m;
}

// Built before any caller can enter and never changed: read without locks.
const std::map<std::string, int> g_kindsByName = buildKindsByName();
const std::map<int, std::string> g_kindNames = buildKindNames();

}  // namespace

typedef QRLRangedResource<unsigned int, 1, 0, 1262, 281, 251> IPResource;
typedef QRLRangedPool<unsigned int, 0, QRLIPReader, QRLIPWriter, 281, 250> IPPool;

QRL_DEFINE_DERIVED_REGISTRY(QRLResource);
QRL_DEFINE_DERIVED_REGISTRY(QRLResourcePool);
QRL_REGISTER_DERIVED_PARSER(g_resourceRegistration, true, QRLResource);
QRL_REGISTER_DERIVED_PARSER(g_rangedResourceRegistration, false, IPResource, QRLResource);
QRL_REGISTER_DERIVED_PARSER(g_poolRegistration, true, QRLResourcePool);
QRL_REGISTER_DERIVED_PARSER(g_rangedPoolRegistration, false, IPPool, QRLResourcePool);

// ---------------------------------------------------------------------------
// QRLResource

QRLResource::QRLResource(int k) : kind(k) {}

QRLResource::QRLResource(const QRLResource&) = default;

QRLResource& QRLResource::operator=(const QRLResource&) = default;

QRLResource::~QRLResource() = default;

int QRLResource::Reader::operator()(const QRLMessageIterator&, QRLResource&) const { return 0; }

int QRLResource::Writer::operator()(QRLMessageIterator&, const QRLResource&) const { return 0; }

// ---------------------------------------------------------------------------
// QRLRangedResource

template <class T, int Kind, int Reserved, int ValueId, int NSId, int TypeId>
int QRLRangedResource<T, Kind, Reserved, ValueId, NSId, TypeId>::Reader::operator()(
    const QRLMessageIterator& it, QRLRangedResource& r) const {
  if (it.getObject(static_cast<QRLResource&>(r), QRLResource::Reader(), 0) != 0) return -1;
  return it.getObject(r.value, QRLIPReader(), ValueId) == 0 ? 0 : -1;
}

template <class T, int Kind, int Reserved, int ValueId, int NSId, int TypeId>
int QRLRangedResource<T, Kind, Reserved, ValueId, NSId, TypeId>::Writer::operator()(
    QRLMessageIterator& it, const QRLRangedResource& r) const {
  if (it.putObject(static_cast<const QRLResource&>(r), QRLResource::Writer(), 0) != 0) return -1;
  return it.putObject(r.value, QRLIPWriter(), ValueId) == 0 ? 0 : -1;
}

template struct QRLRangedResource<unsigned int, 1, 0, 1262, 281, 251>;

// ---------------------------------------------------------------------------
// QRLResourcePool

QRLResourcePool::QRLResourcePool(int k) : kind(k) {}

QRLResourcePool::QRLResourcePool(const QRLResourcePool&) = default;

QRLResourcePool& QRLResourcePool::operator=(const QRLResourcePool&) = default;

QRLResourcePool::~QRLResourcePool() = default;

int QRLResourcePool::Reader::operator()(const QRLMessageIterator& it, QRLResourcePool& p) const {
  std::string name;
  it.getValue(name, kElemType);
  const std::map<std::string, int>::const_iterator found = g_kindsByName.find(name);
  if (found == g_kindsByName.end()) return -1;
  p.kind = found->second;
  return 0;
}

int QRLResourcePool::Writer::operator()(QRLMessageIterator& it, const QRLResourcePool& p) const {
  const std::map<int, std::string>::const_iterator found = g_kindNames.find(p.kind);
  if (found == g_kindNames.end()) return -1;
  it.putValue(found->second, kElemType);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLRangedPool

template <class T, int Reserved, class ValueReader, class ValueWriter, int NSId, int TypeId>
int QRLRangedPool<T, Reserved, ValueReader, ValueWriter, NSId, TypeId>::Reader::operator()(
    const QRLMessageIterator& it, QRLRangedPool& p) const {
  if (it.getObject(static_cast<QRLResourcePool&>(p), QRLResourcePool::Reader(), 0) != 0) {
    return -1;
  }
  typedef ElementParser<T, Reserved, ValueReader, ValueWriter, NSId, TypeId> Parser;
  // The set is built from all ranges at once, which costs a sort instead
  // of a move of the set's tail per range in random order. Also after a
  // failing child: the ranges read before it stay, as they would one by
  // one.
  std::vector<range<T> > read;
  const int result = QRLReaderListAllT<Parser>(Parser(), false)(it, read);
  p.values.insert(read.begin(), read.end());
  return result == 0 ? 0 : -1;
}

template <class T, int Reserved, class ValueReader, class ValueWriter, int NSId, int TypeId>
int QRLRangedPool<T, Reserved, ValueReader, ValueWriter, NSId, TypeId>::Writer::operator()(
    QRLMessageIterator& it, const QRLRangedPool& p) const {
  if (it.putObject(static_cast<const QRLResourcePool&>(p), QRLResourcePool::Writer(), 0) != 0) {
    return -1;
  }
  const QRLWriterIDT<int, ValueWriter, int> single(ValueWriter(), kElemIPAddress);
  const QRLWriterIDT<int, RangeWriter<ValueWriter>, int> several(RangeWriter<ValueWriter>(),
                                                                 kElemRange);
  for (const range<T>& r : p.values) {
    if (r.first == r.last) {
      single(it, r.first);
    } else {
      several(it, r);
    }
  }
  return 0;
}

template struct QRLRangedPool<unsigned int, 0, QRLIPReader, QRLIPWriter, 281, 250>;

// ---------------------------------------------------------------------------
// QRLPoolResourcePair

QRLPoolResourcePair::QRLPoolResourcePair() : pool(), resource() {}

QRLPoolResourcePair::QRLPoolResourcePair(const QRLPoolResourcePair&) = default;

QRLPoolResourcePair& QRLPoolResourcePair::operator=(const QRLPoolResourcePair&) = default;

QRLPoolResourcePair::~QRLPoolResourcePair() = default;

int QRLPoolResourcePair::Reader::operator()(const QRLMessageIterator& it,
                                            QRLPoolResourcePair& p) const {
  it.getObject(p.pool, QRLReaderDerived<QRLResourcePool>(false), kPairPool);
  it.getObject(p.resource, QRLReaderDerived<QRLResource>(false), kPairResource);
  return 0;
}

int QRLPoolResourcePair::Writer::operator()(QRLMessageIterator& it,
                                            const QRLPoolResourcePair& p) const {
  if (p.pool) it.putObject(p.pool, QRLWriterDerived<QRLResourcePool>(), kPairPool);
  if (p.resource) it.putObject(p.resource, QRLWriterDerived<QRLResource>(), kPairResource);
  return 0;
}

// Out of line: the virtual table and type information live in this library.
QRLResourceMBase::~QRLResourceMBase() = default;

}  // namespace QRL
