#pragma once
// A user's stored preferences: the user it belongs to (by SID or by
// authentication name) and up to five optional kinds of settings. Besides
// the plain mapping, profiles are read as filters, intersected with or
// differenced against a reference while they are read, and merged.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLProfileSettings.h>
#include <QRLFunctionalityCore/QRLProperty.h>
#include <QRLFunctionalityCore/QRLRealm.h>
#include <QRLFunctionalityCore/QRLSID.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <boost/shared_ptr.hpp>

namespace QRL {

class QRLFC_EXPORT QRLProfile {
 public:
  // Not carried in messages.
  int reserved;
  // The owner; both may be set, and then the SID is the one written.
  QRLOptionalProperty<QRLSID> sid;
  QRLOptionalProperty<QRLAuthName> authName;
  QRLOptionalProperty<QRLInterfaceSettings> interfaceSettings;
  QRLOptionalProperty<QRLPersonalSettings> personalSettings;
  QRLOptionalProperty<QRLDesktopSettings> desktopSettings;
  QRLOptionalProperty<QRLBrowseSettings> browseSettings;
  QRLOptionalProperty<QRLScreenSettings> screenSettings;

  QRLProfile();
  explicit QRLProfile(const QRLSID& owner);
  explicit QRLProfile(const QRLAuthName& owner);
  QRLProfile(const QRLProfile&);
  QRLProfile& operator=(const QRLProfile&);
  ~QRLProfile();

  // A new profile of that user with no settings; the caller deletes it.
  static QRLProfile* getDefaultProfile(const QRLSID& owner);
  static QRLProfile* getDefaultProfile(const QRLAuthName& owner);

  // True when any kind of settings is set, even to an empty set; the owner
  // does not count.
  bool hasSettings() const;

  // Overlays other onto this profile: an owner only where this one has
  // none; every kind of settings other has replaces this one's, except that
  // browse and screen entries are combined by id, other's winning.
  int merge(const QRLProfile& other);

  // The owner from 1911, or else from 1630; then each settings kind whose
  // element is present. Absent elements leave their members as they were; a
  // failing kind keeps its previous flag.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLProfile& p) const;
  };
  // Owner first, then the settings that are set: 2187, 2184, 2185, 2186,
  // 2188.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLProfile& p) const;
  };

  // A filter names the wanted kinds of settings and, for browse and screen
  // settings, the wanted entry ids. The wanted kinds are set in the profile
  // read, with default values and entries that hold only their ids.
  struct QRLFC_EXPORT filterReader {
    int operator()(const QRLMessageIterator& it, QRLProfile& p) const;
  };
  struct QRLFC_EXPORT filterWriter : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLProfile& p) const;
  };

  // Reads only the kinds of settings the reference has, and of the browse
  // entries only those it holds. Without a reference, or with one that has
  // no settings, the whole profile is read.
  struct QRLFC_EXPORT intersectionReader {
    explicit intersectionReader(
        boost::shared_ptr<QRLProfile> ref = boost::shared_ptr<QRLProfile>());
    intersectionReader(const intersectionReader&) = default;
    intersectionReader& operator=(const intersectionReader&) = default;
    ~intersectionReader() = default;
    int operator()(const QRLMessageIterator& it, QRLProfile& out) const;

    boost::shared_ptr<QRLProfile> reference;
  };
  // Reads only the kinds of settings the reference lacks. Without a
  // reference, or with one that has no settings, the whole profile is read.
  struct QRLFC_EXPORT differenceReader {
    explicit differenceReader(boost::shared_ptr<QRLProfile> ref = boost::shared_ptr<QRLProfile>());
    differenceReader(const differenceReader&) = default;
    differenceReader& operator=(const differenceReader&) = default;
    ~differenceReader() = default;
    int operator()(const QRLMessageIterator& it, QRLProfile& out) const;

    boost::shared_ptr<QRLProfile> reference;
  };
};

}  // namespace QRL
