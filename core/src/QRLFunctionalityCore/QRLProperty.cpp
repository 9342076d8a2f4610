#include <QRLCommon/QRLLog.h>
#include <QRLCommon/QRLStrings.h>
#include <QRLFunctionalityCore/QRLProperty.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLFunctionalityCore/internal/QRLFieldHelpers.h>
#include <QRLMessage/QRLMessageContainers.h>

#include <string>
#include <vector>

namespace QRL {

namespace {

// The place under which the agent's logs have always filed this report;
// fixed so that filters on the log keep matching it whatever the compiler
// makes of function names.
const int kNullPropertyLine = 30;
const char kNullPropertyFunction[] = "QRL::QRLLessNamedOpStrListPropertyPtr::operator ()";

}  // namespace

int QRLNamedOpStrListProperty::Reader::operator()(const QRLMessageIterator& it,
                                                  QRLNamedOpStrListProperty& p) const {
  // A missing code is no error: the property keeps its own.
  it.getValue(p.operation, kElemOperation);
  if (it.getValue(p.name, kElemName) != 0) return -1;
  const QRLReaderListT<int, QRLReaderListDataT<Base64Reader> > values(kElemValue, false);
  return values(it, p.get()) == 0 ? 0 : -1;
}

// A put that fails is passed on rather than reported as success, so that a
// list of properties stops at a property it could not write.
int QRLNamedOpStrListProperty::Writer::operator()(QRLMessageIterator& it,
                                                  const QRLNamedOpStrListProperty& p) const {
  if (p.operation != -1) {
    const int result = it.putValue(p.operation, kElemOperation);
    if (result != 0) return result;
  }
  const int result = it.putValue(p.name, kElemName);
  if (result != 0) return result;
  return makeListWriter(Base64Writer(), kElemValue)(it, p.get());
}

bool QRLLessNamedOpStrListPropertyPtr::operator()(
    boost::shared_ptr<QRLNamedOpStrListProperty> a,
    boost::shared_ptr<QRLNamedOpStrListProperty> b) const {
  if (!a || !b) {
    QRL::abort("QRLFunctionalityCore", __FILE__, kNullPropertyLine, kNullPropertyFunction,
               kNullPropertyFunction);
    // The report may return: keep a strict weak order without touching the
    // null.
    return !a && b;
  }
  return compareNoCase(a->name, b->name, -1) < 0;
}

}  // namespace QRL
