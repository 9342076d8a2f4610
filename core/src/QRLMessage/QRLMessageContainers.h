#pragma once
// Containers on the message tree: a list, set or map is a run of repeated
// item elements, all with one item id, under the container's element (or
// directly under the record's node when written in place).
//
// Readers append to what the container already holds; the first item that
// fails stops the run and is not kept. Writers stop at the first element that
// fails and then return 1.

// Includes this header back at its end (see there): the iterator is
// complete before the templates below are read.
#include <QRLMessage/QRLMessageIterator.h>

#include <map>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

namespace QRL {

// ---------------------------------------------------------------------------
// Plain functions as functors (what std::ptr_fun used to do).

template <class Result, class Arg>
struct QRLPointerToUnaryFunctionT {
  typedef Result (*function_type)(Arg);
  function_type function;

  explicit QRLPointerToUnaryFunctionT(function_type f = nullptr) : function(f) {}
  Result operator()(Arg a) const { return function(static_cast<Arg>(a)); }
};

template <class Result, class Arg1, class Arg2>
struct QRLPointerToBinaryFunctionT {
  typedef Result (*function_type)(Arg1, Arg2);
  function_type function;

  explicit QRLPointerToBinaryFunctionT(function_type f = nullptr) : function(f) {}
  Result operator()(Arg1 a, Arg2 b) const {
    return function(static_cast<Arg1>(a), static_cast<Arg2>(b));
  }
};

template <class Result, class Arg>
QRLPointerToUnaryFunctionT<Result, Arg> ptrFun(Result (*f)(Arg)) {
  return QRLPointerToUnaryFunctionT<Result, Arg>(f);
}

template <class Result, class Arg1, class Arg2>
QRLPointerToBinaryFunctionT<Result, Arg1, Arg2> ptrFun(Result (*f)(Arg1, Arg2)) {
  return QRLPointerToBinaryFunctionT<Result, Arg1, Arg2>(f);
}

// ---------------------------------------------------------------------------
// Per-item adders: called on an item node with the container; 0 when the
// item was read and added.

// Sequences: the item is read in place at the end and dropped again when it
// fails, so no half-read element is left behind.
template <class R>
struct QRLReaderListDataT {
  R reader;

  QRLReaderListDataT() : reader() {}
  explicit QRLReaderListDataT(const R& r) : reader(r) {}

  template <class C>
  int operator()(const QRLMessageIterator& it, C& container) const {
    container.push_back(typename C::value_type());
    if (reader(it, container.back()) != 0) {
      container.pop_back();
      return -1;
    }
    return 0;
  }
};

// A reader that can build an item straight into a set, instead of reading
// over a default element, says so with a const member
// insertInto(it, container), which follows the adder's contract below.
template <class R, class C, class = void>
struct QRLReaderInsertsIntoT : std::false_type {};
template <class R, class C>
struct QRLReaderInsertsIntoT<R, C,
                             std::void_t<decltype(std::declval<const R&>().insertInto(
                                 std::declval<const QRLMessageIterator&>(), std::declval<C&>()))> >
    : std::true_type {};

// Sets: a value already held is not added twice.
template <class R>
struct QRLReaderSetDataT {
  R reader;

  QRLReaderSetDataT() : reader() {}
  explicit QRLReaderSetDataT(const R& r) : reader(r) {}

  template <class C>
  int operator()(const QRLMessageIterator& it, C& container) const {
    if constexpr (QRLReaderInsertsIntoT<R, C>::value) {
      return reader.insertInto(it, container) == 0 ? 0 : -1;
    }
    typename C::value_type value = typename C::value_type();
    if (reader(it, value) != 0) return -1;
    // Moved in, so an element that owns memory is not copied once more.
    // Written sets come back in order: the end hint makes each insert one
    // comparison instead of a walk down the tree.
    container.insert(container.end(), std::move(value));
    return 0;
  }
};

// Maps: key, then value, both read on the item node; a key already held
// keeps its earlier value.
template <class KR, class VR>
struct QRLReaderMapDataT {
  KR key;
  VR value;

  QRLReaderMapDataT() : key(), value() {}
  QRLReaderMapDataT(const KR& k, const VR& v) : key(k), value(v) {}

  template <class C>
  int operator()(const QRLMessageIterator& it, C& container) const {
    std::pair<typename C::key_type, typename C::mapped_type> item =
        std::pair<typename C::key_type, typename C::mapped_type>();
    if (key(it, item.first) != 0) return -1;
    if (value(it, item.second) != 0) return -1;
    container.insert(container.end(), std::move(item));
    return 0;
  }
};

// ---------------------------------------------------------------------------
// List readers

// The items with one element id under the current node. "required" means at
// least one item must be present.
template <class ID, class Data>
struct QRLReaderListT {
  Data data;
  ID id;
  bool optional;

  QRLReaderListT(const Data& adder, const ID& itemId, bool required)
      : data(adder), id(itemId), optional(!required) {}
  QRLReaderListT(const ID& itemId, bool required) : data(), id(itemId), optional(!required) {}

  template <class C>
  int operator()(const QRLMessageIterator& it, C& container) const {
    if (it.firstChild(id) != 0) return optional ? 0 : -1;
    int result = 0;
    do {
      result = data(it, container);
    } while (result == 0 && it.nextSibling(id) == 0);
    it.seekUp();
    return result;
  }
};

// Every child of the current node, whatever its id, is an item.
template <class Data>
struct QRLReaderListAllT {
  Data data;
  bool optional;

  QRLReaderListAllT(const Data& adder, bool required) : data(adder), optional(!required) {}
  explicit QRLReaderListAllT(bool required) : data(), optional(!required) {}

  template <class C>
  int operator()(const QRLMessageIterator& it, C& container) const {
    if (it.firstChild() != 0) return optional ? 0 : -1;
    int result = 0;
    do {
      result = data(it, container);
    } while (result == 0 && it.nextSibling() == 0);
    it.seekUp();
    return result;
  }
};

// One pair record: first with key, then second with value.
template <class KR, class VR>
struct QRLReaderPairItemT {
  KR key;
  VR value;

  QRLReaderPairItemT() : key(), value() {}
  QRLReaderPairItemT(const KR& k, const VR& v) : key(k), value(v) {}

  template <class P>
  int operator()(const QRLMessageIterator& it, P& pair) const {
    if (key(it, pair.first) != 0) return -1;
    if (value(it, pair.second) != 0) return -1;
    return 0;
  }
};

// ---------------------------------------------------------------------------
// Writers

// Each element through the item writer (an id-bound writer, so each element
// becomes one new item child), in the container's iteration order.
template <class W>
struct QRLWriterListT : QRLWriterBase {
  W writer;

  QRLWriterListT() : writer() {}
  explicit QRLWriterListT(const W& w) : writer(w) {}

  template <class C>
  int operator()(QRLMessageIterator& it, const C& container) const {
    for (typename C::const_iterator i = container.begin(); i != container.end(); ++i) {
      if (writer(it, *i) != 0) return 1;
    }
    return 0;
  }
};

template <class KW, class VW>
struct QRLWriterPairItemT : QRLWriterBase {
  KW key;
  VW value;

  QRLWriterPairItemT() : key(), value() {}
  QRLWriterPairItemT(const KW& k, const VW& v) : key(k), value(v) {}

  template <class P>
  int operator()(QRLMessageIterator& it, const P& pair) const {
    if (key(it, pair.first) != 0) return -1;
    if (value(it, pair.second) != 0) return -1;
    return 0;
  }
};

// Writes nothing: the key writer of maps whose value's own writer writes the
// key.
struct QRLWriterEmpty : QRLWriterBase {
  template <class T>
  int operator()(QRLMessageIterator&, const T&) const {
    return 0;
  }
};

// Writes with W only when Pred holds for the value.
template <class W, class Pred>
struct QRLWriterIFT : QRLWriterBase {
  W writer;
  Pred pred;

  QRLWriterIFT() : writer(), pred() {}
  explicit QRLWriterIFT(const W& w, const Pred& p = Pred()) : writer(w), pred(p) {}

  template <class T>
  int operator()(QRLMessageIterator& it, const T& value) const {
    if (!pred(value)) return 0;
    return writer(it, value);
  }
};

// ---------------------------------------------------------------------------
// Makers. The container argument only selects the types.

template <class T, class A>
QRLReaderListT<int, QRLReaderListDataT<typename QRLDefaultReaderT<T>::type> > makeListReader(
    const std::vector<T, A>&, int itemId, bool required) {
  return QRLReaderListT<int, QRLReaderListDataT<typename QRLDefaultReaderT<T>::type> >(itemId,
                                                                                       required);
}

template <class T, class Cmp, class A>
QRLReaderListT<int, QRLReaderSetDataT<typename QRLDefaultReaderT<T>::type> > makeListReader(
    const std::set<T, Cmp, A>&, int itemId, bool required) {
  return QRLReaderListT<int, QRLReaderSetDataT<typename QRLDefaultReaderT<T>::type> >(itemId,
                                                                                      required);
}

template <class W>
QRLWriterListT<QRLWriterIDT<int, W, int> > makeListWriter(const W& itemWriter, int itemId) {
  return QRLWriterListT<QRLWriterIDT<int, W, int> >(QRLWriterIDT<int, W, int>(itemWriter, itemId));
}

template <class T, class A>
QRLWriterListT<QRLWriterIDT<int, typename QRLDefaultWriterT<T>::type, int> > makeListWriter(
    const std::vector<T, A>&, int itemId) {
  return makeListWriter(typename QRLDefaultWriterT<T>::type(), itemId);
}

template <class T, class Cmp, class A>
QRLWriterListT<QRLWriterIDT<int, typename QRLDefaultWriterT<T>::type, int> > makeListWriter(
    const std::set<T, Cmp, A>&, int itemId) {
  return makeListWriter(typename QRLDefaultWriterT<T>::type(), itemId);
}

// Each pair is one item holding a key child and a value child. The key is
// always required; the value as asked.
template <class KR, class VR>
QRLReaderListT<int, QRLReaderMapDataT<QRLReaderIDT<int, KR>, QRLReaderIDT<int, VR> > >
makeMapReader(int itemId, bool required, const KR& keyReader, int keyId, const VR& valueReader,
              int valueId, bool valueRequired) {
  typedef QRLReaderMapDataT<QRLReaderIDT<int, KR>, QRLReaderIDT<int, VR> > Adder;
  return QRLReaderListT<int, Adder>(
      Adder(QRLReaderIDT<int, KR>(keyReader, keyId, true),
            QRLReaderIDT<int, VR>(valueReader, valueId, valueRequired)),
      itemId, required);
}

template <class KW, class VW>
QRLWriterListT<QRLWriterIDT<
    int, QRLWriterPairItemT<QRLWriterIDT<int, KW, int>, QRLWriterIDT<int, VW, int> >, int> >
makeMapWriter(int itemId, const KW& keyWriter, int keyId, const VW& valueWriter, int valueId) {
  typedef QRLWriterPairItemT<QRLWriterIDT<int, KW, int>, QRLWriterIDT<int, VW, int> > Pair;
  return makeListWriter(Pair(QRLWriterIDT<int, KW, int>(keyWriter, keyId),
                             QRLWriterIDT<int, VW, int>(valueWriter, valueId)),
                        itemId);
}

}  // namespace QRL
