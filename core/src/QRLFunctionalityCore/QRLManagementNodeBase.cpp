#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLIPFunctors.h>
#include <QRLFunctionalityCore/QRLManagementNodeBase.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>

#include <string>

namespace QRL {

namespace {

// Element ids.

// The failure is reported under this unit's name and the Reader's name,
// whatever the build makes of paths and function names, so that filters on
// the log keep matching.
constexpr char kModule[] = "QRLFunctionalityCore";
constexpr char kSource[] = "QRLManagementNodeBase.cpp";
constexpr char kLookupReaderFunction[] = "QRL::QRLHNLookupInfoType::Reader::operator ()";

}  // namespace

int QRLHNLookupInfoType::Reader::operator()(const QRLMessageIterator& it,
                                            QRLHNLookupInfoType& info) const {
  if (it.getObject(info.address, QRLIPReader(), kElemAddress1072) == 0 &&
      it.getValue(info.hostname, kElemHostname) == 0 && it.getObject(info.os, kElemOS) == 0) {
    return 0;
  }
  // One fixed line for any missing element; no value is ever logged.
  Log2(kModule, kSource, __LINE__, kLookupReaderFunction, kLookupReaderFunction)
      .put("Required configuration parameters are not set");
  return -1;
}

int QRLHNLookupInfoType::Writer::operator()(QRLMessageIterator& it,
                                            const QRLHNLookupInfoType& info) const {
  it.putValue(info.hostname, kElemHostname);
  it.putObject(info.address, QRLIPWriter(), kElemAddress1072);
  it.putObject(info.os, kElemOS);
  return 0;
}

// Out of line: the virtual table and type information live in this library.
QRLManagementNodeBase::~QRLManagementNodeBase() = default;

}  // namespace QRL
