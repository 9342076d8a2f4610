#pragma once
// Event payloads: the abstract base that every payload of an event derives
// from, and the catch-all payload for a subtree no specific class describes.
// Payloads travel through the registry of QRLEventData.

#include <QRLFunctionalityCore/QRLAnyData.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLInfo.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <QRLMessage/QRLMsg.h>

namespace QRL {

// What an event carries. No data of its own; a payload knows how to describe
// itself in a readable text and under which subscriptions it is published.
// Held through boost::shared_ptr; copying an event shares its payload.
class QRLFC_EXPORT QRLEventData {
 public:
  // Element id of the node that carries the payload inside an event.
  static constexpr int eventTag = 1913;

  QRLEventData();
  QRLEventData(const QRLEventData&);
  QRLEventData& operator=(const QRLEventData&);

  // Fills info with what a readable text about the payload needs: the
  // text, its parameters, or both.
  virtual void toInfo(QRLInfo& info) const = 0;
  virtual ~QRLEventData();
  // Adds the payload's subscription names to msg; 0 on success.
  virtual int addSubscriptionName(QRLMessage* msg) = 0;
};

QRL_DECLARE_DERIVED_REGISTRY(QRLEventData);

// A payload held as an uninterpreted subtree (element 1307): the default of
// the QRLEventData registry, so a payload node of an unknown type can still
// be read when the reader allows the default.
struct QRLFC_EXPORT QRLAnyEventData : public QRLEventData {
  // Empty, or a private copy of one subtree.
  QRLAnyData data;

  QRLAnyEventData();
  QRLAnyEventData(const QRLAnyEventData&);
  QRLAnyEventData& operator=(const QRLAnyEventData&);
  ~QRLAnyEventData() override;

  // Leaves info unchanged.
  void toInfo(QRLInfo& info) const override;
  // Adds nothing; 0.
  int addSubscriptionName(QRLMessage* msg) override;
  static int addSubscription(const QRLAnyEventData& data, QRLMessage* msg);

  // A payload node without child 1307 fails with -1 and leaves the record
  // as it was; otherwise data holds a private copy of that child.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLAnyEventData& e) const;
  };
  // Copies the held subtree as a new child; an empty holder writes nothing
  // and gives 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 156; }
    int operator()(QRLMessageIterator& it, const QRLAnyEventData& e) const;
  };
};

}  // namespace QRL
