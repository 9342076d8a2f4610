#pragma once
// Records held through a pointer: a record of one fixed type behind a
// boost::shared_ptr, or behind a plain pointer to it or to one of its bases.
// The plain-pointer forms are what the derived-record registrations are
// built on.

#include <QRLMessage/QRLMessageIterator.h>

#include <boost/shared_ptr.hpp>
#include <memory>

namespace QRL {

// Reads a new default-constructed record into the shared pointer. The object
// held before is released even when the read fails; a failed read leaves
// the pointer empty rather than holding a half-read record.
template <class R>
struct QRLReaderPointerT {
  template <class T>
  int operator()(const QRLMessageIterator& it, boost::shared_ptr<T>& ptr) const {
    ptr.reset(new T());
    if (R()(it, *ptr) != 0) {
      ptr.reset();
      return -1;
    }
    return 0;
  }
};

// Writes the record behind the shared pointer as W does, with W's stamp.
template <class W>
struct QRLWriterPointerT {
  static int getNSID() { return W::getNSID(); }
  static const char* getNSName() { return W::getNSName(); }
  static int getTypeID() { return W::getTypeID(); }
  static const char* getTypeName() { return W::getTypeName(); }

  template <class T>
  int operator()(QRLMessageIterator& it, boost::shared_ptr<T> ptr) const {
    if (!ptr) return -1;
    return W()(it, *ptr);
  }
};

// Reads a new T and hands it out through a pointer to T or to a base of T.
// On failure the new object is freed and the caller's pointer keeps its
// value. R may be the reader of an ancestor of T.
template <class T, class R>
struct QRLReaderPointerDataT {
  template <class P>
  int operator()(const QRLMessageIterator& it, P*& result) const {
    std::unique_ptr<T> object(new T());
    if (R()(it, *object) != 0) return -1;
    result = object.release();
    return 0;
  }
};

// Writes an object given through a pointer to T or to a base of T, with W's
// stamp. An object that is not a T is refused, so a registration never
// writes a record with the wrong writer.
template <class T, class W>
struct QRLWriterPointerDataT {
  static int getNSID() { return W::getNSID(); }
  static const char* getNSName() { return W::getNSName(); }
  static int getTypeID() { return W::getTypeID(); }
  static const char* getTypeName() { return W::getTypeName(); }

  template <class P>
  int operator()(QRLMessageIterator& it, const P* object) const {
    if (object == nullptr) return -1;
    const T* derived = dynamic_cast<const T*>(object);
    if (derived == nullptr) return -1;
    return W()(it, *derived);
  }
};

}  // namespace QRL
