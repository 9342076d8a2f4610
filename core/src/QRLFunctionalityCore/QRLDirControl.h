#pragma once
// Request controls of directory operations: a generic control (object
// identifier, criticality, value) and the virtual-list-view and sort
// controls. The family travels polymorphically through the registry of
// QRLDirControl.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

namespace QRL {

// The derived controls share this part through virtual inheritance: reach
// them with dynamic_cast. The most-derived constructor sets the identifier.
class QRLFC_EXPORT QRLDirControl {
 public:
  QRLDirControl();
  explicit QRLDirControl(const std::string& oid);
  QRLDirControl(const QRLDirControl& o);
  QRLDirControl& operator=(const QRLDirControl& o);
  virtual ~QRLDirControl();

  // The control's object identifier.
  const std::string& getOid() const { return m_oid; }

  bool critical;
  // Carried as text, without interpretation.
  std::string value;

  // With requireOid, a node without 1007 fails; without it the identifier
  // keeps its value. 1921 and 1018 are optional.
  struct QRLFC_EXPORT Reader {
    explicit Reader(bool requireOid = true);
    int operator()(const QRLMessageIterator& it, QRLDirControl& c) const;

    bool requireOid;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 270; }
    static constexpr int getTypeID() noexcept { return 181; }
    int operator()(QRLMessageIterator& it, const QRLDirControl& c) const;
  };

 private:
  std::string m_oid;
};

QRL_DECLARE_DERIVED_REGISTRY(QRLDirControl);

// Virtual-list-view request control.
struct QRLFC_EXPORT QRLDirVlvControl : public virtual QRLDirControl {
  // "2.16.840.1.113730.3.4.9"
  static const std::string oid;

  QRLDirVlvControl();
  QRLDirVlvControl(const QRLDirVlvControl& o);
  QRLDirVlvControl& operator=(const QRLDirVlvControl& o);
  ~QRLDirVlvControl() override;

  int beforeCount;
  int afterCount;
  int offset;
  int contentCount;

  // The identifier is optional here (the standard one stays); the four
  // counts are required, read in order.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLDirVlvControl& c) const;
  };
  // Its own stamp first, then the base part's on the same node.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 270; }
    static constexpr int getTypeID() noexcept { return 183; }
    int operator()(QRLMessageIterator& it, const QRLDirVlvControl& c) const;
  };
};

// Server-side sort request control.
struct QRLFC_EXPORT QRLDirSortControl : public virtual QRLDirControl {
  // "1.2.840.113556.1.4.473"
  static const std::string oid;

  QRLDirSortControl();
  QRLDirSortControl(const QRLDirSortControl& o);
  QRLDirSortControl& operator=(const QRLDirSortControl& o);
  ~QRLDirSortControl() override;

  std::string sortKey;
  bool reverseOrder;

  // The identifier is optional here; 1926 and 1927 are required.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLDirSortControl& c) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 270; }
    static constexpr int getTypeID() noexcept { return 184; }
    int operator()(QRLMessageIterator& it, const QRLDirSortControl& c) const;
  };
};

// Controls of any kind, in order.
struct QRLFC_EXPORT QRLDirControlList : public std::vector<boost::shared_ptr<QRLDirControl> > {
  QRLDirControlList() = default;
  QRLDirControlList(const QRLDirControlList&) = default;
  QRLDirControlList& operator=(const QRLDirControlList&) = default;
  ~QRLDirControlList() = default;
};

}  // namespace QRL
