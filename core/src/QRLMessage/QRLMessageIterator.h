#pragma once
// Mapping of records to and from message nodes.
//
// Every record has a nested Reader (a const operator() taking a const
// iterator and the record) and a nested Writer (a const operator() taking an
// iterator and a const record), both returning 0 on success. The templates
// here bind such functors to element ids, read or write a single node value,
// and stamp a record's namespace and type on its node. Functors are small
// values copied into the wrappers: nothing here allocates or dispatches
// virtually beyond the iterator itself.

#include <QRLCommon/QRLLog.h>
#include <QRLMessage/QRLMsg.h>

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

namespace QRL {

// Every assertion of the mapping templates is written as a test of this
// function's result, so that a debugger can stop on one place.
inline bool assertCondition(bool condition) noexcept { return condition; }

// Stable report codes of the mapping templates (the line given to abort):
// callers and handlers match them, so they never change.
constexpr int kReaderNullIdLine = 752;  // an element reader built with the null id
constexpr int kWriterNullIdLine = 671;  // an element writer built with the null id
constexpr int kNullNSNameLine = 853;    // a writer's namespace name is null
constexpr int kNullTypeNameLine = 854;  // a writer's type name is null

// The abort report of a mapping template: the function's qualified name,
// without the compiler's return type, parameters and template arguments.
inline void abortMapping(int line, const char* pretty) {
  const QRLFunctionName function(pretty);
  QRL::abort("QRLFunctionalityCore", __FILE__, line, function, function);
}

// The namespace and type a writer stamps on its node unless it declares its
// own. Type ids up to 100 are simple types and are never stamped.
struct QRLWriterBase {
  static constexpr int getNSID() noexcept { return 0; }
  static constexpr const char* getNSName() noexcept { return ""; }
  static constexpr int getTypeID() noexcept { return 50; }
  static constexpr const char* getTypeName() noexcept { return ""; }
};

// Pointer readers and writers live with the polymorphic-record templates;
// they are named here only so that shared pointers get a default mapping.
template <class R>
struct QRLReaderPointerT;
template <class W>
struct QRLWriterPointerT;

// The functors a type is mapped with when the caller names none: its nested
// Reader and Writer, and for a shared pointer those of the pointee behind a
// pointer reader or writer.
template <class T>
struct QRLDefaultReaderT {
  typedef typename T::Reader type;
};
template <class T>
struct QRLDefaultWriterT {
  typedef typename T::Writer type;
};
template <class T>
struct QRLDefaultReaderT<boost::shared_ptr<T> > {
  typedef QRLReaderPointerT<typename QRLDefaultReaderT<T>::type> type;
};
template <class T>
struct QRLDefaultWriterT<boost::shared_ptr<T> > {
  typedef QRLWriterPointerT<typename QRLDefaultWriterT<T>::type> type;
};

// Reads one child element, found by id, with the wrapped reader. A missing
// child is a failure unless the wrapper was built as optional.
template <class ID, class R>
struct QRLReaderIDT {
  R reader;
  ID id;
  bool optional;

  QRLReaderIDT(const R& r, const ID& elementId, bool required)
      : reader(r), id(elementId), optional(!required) {}

  static bool isNullID(const ID& value) { return value == ID(); }

  template <class T>
  int operator()(const QRLMessageIterator& it, T& obj) const {
    if (!assertCondition(!isNullID(id))) {
      abortMapping(kReaderNullIdLine, __PRETTY_FUNCTION__);
      return -1;
    }
    if (it.seek(id) != 0) return optional ? 0 : -1;
    const int result = reader(it, obj);
    it.seekUp();
    return result;
  }
};

// Writes the record as a new child element with the given id. It does not
// remove an older child with that id; putObject does.
template <class ID, class W, class NS = int>
struct QRLWriterIDT : QRLWriterBase {
  W writer;
  ID id;
  NS nsId;

  QRLWriterIDT(const W& w, const ID& elementId) : writer(w), id(elementId), nsId() {}

  static bool isNullID(const ID& value) { return value == ID(); }

  template <class T>
  int operator()(QRLMessageIterator& it, const T& obj) const {
    if (!assertCondition(!isNullID(id))) {
      abortMapping(kWriterNullIdLine, __PRETTY_FUNCTION__);
      return -1;
    }
    // Without the new child the fields would land on the parent and the
    // final seekUp would leave the caller one level too high.
    if (it.newChild(id) != 0) return -1;
    const int result = it.putObjectInternal(obj, writer);
    if (!(nsId == NS())) it.setNamespace(nsId);
    it.seekUp();
    return result;
  }
};

// One value of the current node through one iterator operation, e.g.
//   QRLReaderSimple<std::string, &QRLMessageIterator::getValue>
//   QRLWriterSimple<const std::string&, &QRLMessageIterator::putValue>
//   QRLReaderSimple<std::int64_t, &QRLMessageIterator::getValueLongLong>
template <class V, int (QRLMessageIterator::*Get)(V&, int) const>
struct QRLReaderSimple {
  int operator()(const QRLMessageIterator& it, V& value) const { return (it.*Get)(value, 0); }
};

template <class V, int (QRLMessageIterator::*Put)(V, int)>
struct QRLWriterSimple : QRLWriterBase {
  int operator()(QRLMessageIterator& it, V value) const { return (it.*Put)(value, 0); }
};

// ---------------------------------------------------------------------------
// Member templates of QRLMessageIterator. Inline, so that each library that
// maps records keeps its own instances instead of exporting them.

template <class T>
inline int QRLMessageIterator::getObject(T& obj, int id) const {
  return getObject(obj, typename QRLDefaultReaderT<T>::type(), id);
}

template <class T, class R>
inline int QRLMessageIterator::getObject(T& obj, const R& reader, int id) const {
  if (id == 0) return reader(*this, obj);
  return QRLReaderIDT<int, R>(reader, id, true)(*this, obj);
}

template <class T>
inline int QRLMessageIterator::putObject(const T& obj, int id) {
  return putObject(obj, typename QRLDefaultWriterT<T>::type(), id);
}

template <class T, class W>
inline int QRLMessageIterator::putObject(const T& obj, const W& writer, int id) {
  if (id == 0) return putObjectInternal(obj, writer);
  // Replaces the first child with this id only; further ones stay.
  if (seek(id) == 0 && deleteFromChild() != 0) {
    // Still on the old child: writing now would nest the record inside it.
    seekUp();
    return -1;
  }
  return QRLWriterIDT<int, W, int>(writer, id)(*this, obj);
}

template <class T, class W>
inline int QRLMessageIterator::putObjectInternal(const T& obj, const W& writer) {
  const char* const nsName = writer.getNSName();
  const char* const typeName = writer.getTypeName();
  if (!assertCondition(nsName != nullptr)) {
    abortMapping(kNullNSNameLine, __PRETTY_FUNCTION__);
    return -1;
  }
  if (!assertCondition(typeName != nullptr)) {
    abortMapping(kNullTypeNameLine, __PRETTY_FUNCTION__);
    return -1;
  }
  const int nsId = writer.getNSID();
  const int typeId = writer.getTypeID();
  const bool nsSaved = nsId != 0 || nsName[0] != '\0';
  if (nsId != 0) {
    saveNamespace(nsId);
  } else if (nsName[0] != '\0') {
    saveNamespace(std::string(nsName));
  }
  if (typeId > 100) {
    setComplexType(nsId, typeId);
  } else if (typeName[0] != '\0') {
    setComplexType(std::string(nsName), std::string(typeName));
  }
  const int result = writer(*this, obj);
  // The saved namespace covers this record's fields only.
  if (nsSaved) saveNamespace(0);
  return result;
}

}  // namespace QRL

// The container templates belong to the mapping vocabulary that every
// record header gets with this one include, and they need the complete
// iterator and its member templates above, so they come last. Included
// first, QRLMessageContainers.h brings this header in before its own body,
// and #pragma once ends the loop either way.
#include <QRLMessage/QRLMessageContainers.h>
