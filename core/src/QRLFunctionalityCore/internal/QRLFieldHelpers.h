#pragma once
// Field helpers the record units share: the value readers and writers their
// container templates take, and the puts and reads of optional fields. Not
// installed: modules see only the records.

#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLProperty.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <cstdint>
#include <string>

namespace QRL {

// Value readers and writers of one element, plain or Base64 text and int.
typedef QRLReaderSimple<std::string, &QRLMessageIterator::getValue> TextReader;
typedef QRLWriterSimple<const std::string&, &QRLMessageIterator::putValue> TextWriter;
typedef QRLReaderSimple<std::string, &QRLMessageIterator::getValueBase64> Base64Reader;
typedef QRLWriterSimple<const std::string&, &QRLMessageIterator::putValueBase64> Base64Writer;
typedef QRLReaderSimple<int, &QRLMessageIterator::getValue> IntReader;
typedef QRLWriterSimple<int, &QRLMessageIterator::putValue> IntWriter;

// Puts a text only when it is not empty; the put's result is not looked at.
inline void putText(QRLMessageIterator& it, const std::string& text, int id) {
  if (!text.empty()) it.putValue(text, id);
}

// How an optional text travels.
enum class FieldText { plain, base64 };

// Writing an optional field: an unset field puts nothing and succeeds;
// otherwise the put's result. A bool travels as int 1 or 0.

inline int putField(QRLMessageIterator& it, const QRLOptionalProperty<std::string>& f, int id,
                    FieldText form) {
  if (!f.isSet()) return 0;
  return form == FieldText::base64 ? it.putValueBase64(f.get(), id) : it.putValue(f.get(), id);
}

inline int putField(QRLMessageIterator& it, const QRLOptionalProperty<int>& f, int id) {
  return f.isSet() ? it.putValue(f.get(), id) : 0;
}

inline int putField(QRLMessageIterator& it, const QRLOptionalProperty<std::int64_t>& f, int id) {
  return f.isSet() ? it.putValueLongLong(f.get(), id) : 0;
}

inline int putField(QRLMessageIterator& it, const QRLOptionalProperty<bool>& f, int id) {
  return f.isSet() ? it.putValue(f.get() ? 1 : 0, id) : 0;
}

inline int putField(QRLMessageIterator& it, const QRLOptionalProperty<QRLGUID>& f, int id) {
  return f.isSet() ? it.putObject(f.get(), id) : 0;
}

// Reading an optional field: the flag tells whether the fetch succeeded; a
// failed fetch leaves the value as it was (the message library changes no
// output on failure, and 64-bit values go through a temporary).

inline void readField(const QRLMessageIterator& it, QRLOptionalProperty<std::string>& f, int id,
                      FieldText form) {
  const int result =
      form == FieldText::base64 ? it.getValueBase64(f.value(), id) : it.getValue(f.value(), id);
  f.setIsSet(result == 0);
}

inline void readField(const QRLMessageIterator& it, QRLOptionalProperty<int>& f, int id) {
  f.setIsSet(it.getValue(f.value(), id) == 0);
}

inline void readField(const QRLMessageIterator& it, QRLOptionalProperty<std::int64_t>& f, int id) {
  std::int64_t v = 0;
  const bool ok = it.getValueLongLong(v, id) == 0;
  if (ok) f.value() = v;
  f.setIsSet(ok);
}

inline void readField(const QRLMessageIterator& it, QRLOptionalProperty<bool>& f, int id) {
  f.setIsSet(it.getValue(f.value(), id) == 0);
}

inline void readField(const QRLMessageIterator& it, QRLOptionalProperty<QRLGUID>& f, int id) {
  f.setIsSet(it.getObject(f.value(), id) == 0);
}

}  // namespace QRL
