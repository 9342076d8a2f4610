#pragma once
// The alert payloads of events about one resource counter and about the
// server group.

#include <QRLFunctionalityCore/QRLAlertData.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLInfo.h>
#include <QRLFunctionalityCore/QRLProperty.h>
#include <QRLFunctionalityCore/QRLVoc.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <QRLMessage/QRLMsg.h>

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

namespace QRL {

// A resource counter of an environment crossed a limit. The three values
// are integers or doubles as the vocabulary says (isInteger).
struct QRLFC_EXPORT QRLResourceAlertData : public QRLAlertData {
  union Value {
    std::int64_t i;
    double d;
  };

  static const std::string subscriptionName;
  static const std::string category;
  static const std::string anyInstance;

  std::string className;
  QRLOptionalProperty<std::string> instance;
  std::string resourceId;
  bool isInteger;
  Value current;
  Value hardLimit;
  Value softLimit;
  bool softLimitSet;

  QRLResourceAlertData();
  QRLResourceAlertData(const QRLResourceAlertData&);
  QRLResourceAlertData& operator=(const QRLResourceAlertData&);
  ~QRLResourceAlertData() override;

  void toInfo(QRLInfo& info) const override;
  int addSubscriptionName(QRLMessage* msg) override;
  bool compareID(boost::shared_ptr<QRLAlertData> other) const override;
  // The alerted object; values and limits are not compared.
  bool operator==(const QRLResourceAlertData& o) const;

  static int addSubscription(const QRLResourceAlertData& alert, QRLMessage* msg);

  // Requires the base fields (1007, 1866), the class (1094), the counter
  // (1906), current (1065) and hard limit (1067): a missing or unreadable
  // one fails the read (non-zero), and the fields read before it keep their
  // new values. The soft limit (1066) and instance (1905) are optional.
  // Without a map the values are read as integers and, when one of them is
  // not, all as doubles.
  struct QRLFC_EXPORT Reader {
    explicit Reader(boost::shared_ptr<QRLVocMap> vocMap = {}) : map(vocMap) {}
    int operator()(const QRLMessageIterator& it, QRLResourceAlertData& a) const;
    boost::shared_ptr<QRLVocMap> map;
  };
  // Stops at the first failing base field or text with its result; the
  // three values are all attempted, and any failure among them gives -1.
  // What is written stays. The value form follows the map when it names
  // the counter, else isInteger.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    explicit Writer(boost::shared_ptr<QRLVocMap> vocMap = {}) : map(vocMap) {}
    static constexpr int getNSID() noexcept { return 285; }
    static constexpr int getTypeID() noexcept { return 102; }
    int operator()(QRLMessageIterator& it, const QRLResourceAlertData& a) const;
    boost::shared_ptr<QRLVocMap> map;
  };
};

// A subsystem of the server group failed.
struct QRLFC_EXPORT QRLServerGroupAlertData : public QRLAlertData {
  static const std::string subscriptionName;
  static const std::string category;

  std::string reason;
  int code;
  std::string subsystem;

  QRLServerGroupAlertData();
  QRLServerGroupAlertData(const QRLServerGroupAlertData&);
  QRLServerGroupAlertData& operator=(const QRLServerGroupAlertData&);
  ~QRLServerGroupAlertData() override;

  void toInfo(QRLInfo& info) const override;
  int addSubscriptionName(QRLMessage* msg) override;
  bool compareID(boost::shared_ptr<QRLAlertData> other) const override;
  // Code, reason and subsystem; the alert type is not compared.
  bool compareData(boost::shared_ptr<QRLAlertData> other) const override;
  bool operator==(const QRLServerGroupAlertData& o) const;

  static int addSubscription(const QRLServerGroupAlertData& alert, QRLMessage* msg);

  // Requires only the base fields (1007, 1866); code (1405), reason (1496)
  // and subsystem (1094) that are missing leave their fields as they were.
  // The map is kept for symmetry with the resource alert; never consulted.
  struct QRLFC_EXPORT Reader {
    explicit Reader(boost::shared_ptr<QRLVocMap> vocMap = {}) : map(vocMap) {}
    int operator()(const QRLMessageIterator& it, QRLServerGroupAlertData& a) const;
    boost::shared_ptr<QRLVocMap> map;
  };
  // Fails only with the base fields (their result; nothing more is
  // written); code, reason and subsystem always follow.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    explicit Writer(boost::shared_ptr<QRLVocMap> vocMap = {}) : map(vocMap) {}
    static constexpr int getNSID() noexcept { return 285; }
    static constexpr int getTypeID() noexcept { return 300; }
    int operator()(QRLMessageIterator& it, const QRLServerGroupAlertData& a) const;
    boost::shared_ptr<QRLVocMap> map;
  };
};

}  // namespace QRL
