#pragma once
// Value holders that records embed: an optional field (a value with a set
// flag), and the property family that builds a named, operation-coded list
// of strings.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

namespace QRL {

// An optional record field. The holder neither reads nor writes itself:
// record readers read into value() and mark it set, record writers write the
// field only when isSet().
template <class T>
class QRLOptionalProperty {
 public:
  QRLOptionalProperty() : m_value(), m_isSet(false) {}
  QRLOptionalProperty(const T& v) : m_value(v), m_isSet(true) {}
  QRLOptionalProperty(const QRLOptionalProperty&) = default;
  QRLOptionalProperty& operator=(const QRLOptionalProperty&) = default;
  ~QRLOptionalProperty() = default;

  QRLOptionalProperty& operator=(const T& v) {
    set(v);
    return *this;
  }
  void set(const T& v) {
    m_value = v;
    m_isSet = true;
  }

  bool isSet() const { return m_isSet; }
  // Changes the flag alone; the value stays.
  void setIsSet(bool flag) { m_isSet = flag; }

  T& value() { return m_value; }
  const T& get() const { return m_value; }

  // Unset values are equal whatever they hold; a set value never equals an
  // unset one, even when both hold the same value.
  bool operator==(const QRLOptionalProperty& o) const {
    return m_isSet == o.m_isSet && (!m_isSet || m_value == o.m_value);
  }
  bool operator!=(const QRLOptionalProperty& o) const { return !(*this == o); }

  // Compares the held value only; the flag is not consulted.
  bool operator<(const T& v) const { return m_value < v; }

 private:
  T m_value;
  bool m_isSet;
};

// A value, for now only ever a list of strings.
template <class T>
class QRLProperty {
 public:
  QRLProperty() : m_value() {}
  QRLProperty(const T& v) : m_value(v) {}
  QRLProperty(const QRLProperty&) = default;
  QRLProperty& operator=(const QRLProperty&) = default;
  ~QRLProperty() = default;

  QRLProperty& operator=(const T& v) {
    set(v);
    return *this;
  }
  void set(const T& v) { m_value = v; }

  T& get() { return m_value; }
  const T& get() const { return m_value; }
  T* operator->() { return &m_value; }
  const T* operator->() const { return &m_value; }
  operator const T&() const { return m_value; }

  // Lexicographic for lists: a proper prefix sorts first.
  bool operator<(const T& v) const { return m_value < v; }
  bool operator>(const T& v) const { return !(m_value < v) && !(m_value == v); }

 private:
  T m_value;
};

// A property with an operation code. The codes mean nothing here; they
// pass through to the message. -1 is "no operation".
template <class T>
class QRLOperationProperty : public QRLProperty<T> {
 public:
  QRLOperationProperty() : QRLProperty<T>(), operation(-1) {}
  QRLOperationProperty(const T& v) : QRLProperty<T>(v), operation(-1) {}
  QRLOperationProperty(const QRLOperationProperty&) = default;
  QRLOperationProperty& operator=(const QRLOperationProperty&) = default;
  ~QRLOperationProperty() = default;

  int operation;
};

template <class T, template <class> class P>
class QRLNamedProperty : public P<T> {
 public:
  explicit QRLNamedProperty(const std::string& n = std::string()) : P<T>(), name(n) {}
  QRLNamedProperty(const T& v) : P<T>(v), name() {}
  QRLNamedProperty(const QRLNamedProperty&) = default;
  QRLNamedProperty& operator=(const QRLNamedProperty&) = default;
  ~QRLNamedProperty() = default;

  std::string name;
};

// A named list of strings with an operation code. In a message: the code as
// 1638 (left out when -1), the name as 1026, each value as an item 1018
// holding its bytes in Base64.
struct QRLFC_EXPORT QRLNamedOpStrListProperty
    : public QRLNamedProperty<std::vector<std::string>, QRLOperationProperty> {
  explicit QRLNamedOpStrListProperty(const std::string& n = std::string())
      : QRLNamedProperty<std::vector<std::string>, QRLOperationProperty>(n) {}
  QRLNamedOpStrListProperty(const std::vector<std::string>& values)
      : QRLNamedProperty<std::vector<std::string>, QRLOperationProperty>(values) {}
  QRLNamedOpStrListProperty(const QRLNamedOpStrListProperty&) = default;
  QRLNamedOpStrListProperty& operator=(const QRLNamedOpStrListProperty&) = default;
  ~QRLNamedOpStrListProperty() = default;

  // A missing code keeps the object's own; a missing name or an unreadable
  // value fails with -1. Read values are appended to those already held.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLNamedOpStrListProperty& p) const;
  };
  // Stamps nothing on the property's node.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLNamedOpStrListProperty& p) const;
  };
};

// Orders shared pointers to properties by name, ignoring case. A null
// pointer is a broken invariant; should the report return, nulls sort first
// and are equivalent to each other.
struct QRLFC_EXPORT QRLLessNamedOpStrListPropertyPtr {
  bool operator()(boost::shared_ptr<QRLNamedOpStrListProperty> a,
                  boost::shared_ptr<QRLNamedOpStrListProperty> b) const;
};

}  // namespace QRL
