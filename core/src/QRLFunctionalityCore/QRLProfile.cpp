#include <QRLFunctionalityCore/QRLProfile.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLMessage/QRLMessageContainers.h>

#include <set>
#include <utility>

namespace QRL {

namespace {

// Element ids.
constexpr int kPersonal = 2187;   // a profile's personal settings
constexpr int kInterface = 2184;  // a profile's interface settings
constexpr int kBrowse = 2185;     // a profile's browse settings
constexpr int kDesktop = 2186;    // a profile's desktop settings
constexpr int kScreen = 2188;     // a profile's screen settings

// Which kinds of settings a read takes.
enum class Selection { All, Held, Lacking };

int readOwner(const QRLMessageIterator& it, QRLProfile& p) {
  if (it.seekPresence(kElemSid) == 0) {
    QRLSID sid;
    if (it.getObject(sid, kElemSid) != 0) return -1;
    p.sid.set(sid);
  } else if (it.seekPresence(kElemLogin) == 0) {
    QRLAuthName name;
    if (it.getObject(name, kElemLogin) != 0) return -1;
    p.authName.set(name);
  }
  return 0;
}

int writeOwner(QRLMessageIterator& it, const QRLProfile& p) {
  if (p.sid.isSet()) return it.putObject(p.sid.get(), kElemSid) == 0 ? 0 : -1;
  if (p.authName.isSet()) return it.putObject(p.authName.get(), kElemLogin) == 0 ? 0 : -1;
  return 0;
}

// Reads one kind into the member's value when its element is present; the
// flag is set only once the read succeeded.
template <class T, class R>
int readKind(const QRLMessageIterator& it, QRLOptionalProperty<T>& member, const R& reader,
             int id) {
  if (it.seekPresence(id) != 0) return 0;
  if (it.getObject(member.value(), reader, id) != 0) return -1;
  member.setIsSet(true);
  return 0;
}

template <class T>
int writeKind(QRLMessageIterator& it, const QRLOptionalProperty<T>& member, int id) {
  if (!member.isSet()) return 0;
  return it.putObject(member.get(), id) == 0 ? 0 : -1;
}

// Whether a read with this selection takes the kind that member names.
template <class T>
bool wanted(Selection selection, const QRLProfile* reference,
            QRLOptionalProperty<T> QRLProfile::*member) {
  if (selection == Selection::All || reference == nullptr) return true;
  return (reference->*member).isSet() == (selection == Selection::Held);
}

// The settings kinds, in message order. With a reference, only the kinds
// the selection wants.
int readSettings(const QRLMessageIterator& it, QRLProfile& p, const QRLProfile* reference,
                 Selection selection) {
  if (wanted(selection, reference, &QRLProfile::personalSettings) &&
      readKind(it, p.personalSettings, QRLPersonalSettings::Reader(), kPersonal) != 0) {
    return -1;
  }
  if (wanted(selection, reference, &QRLProfile::interfaceSettings) &&
      readKind(it, p.interfaceSettings, QRLInterfaceSettings::Reader(), kInterface) != 0) {
    return -1;
  }
  if (wanted(selection, reference, &QRLProfile::browseSettings)) {
    int code = 0;
    if (selection == Selection::Held && reference != nullptr) {
      // The key reader shares its reference; the member lives inside the
      // reference profile, so it gets a copy of its own.
      const boost::shared_ptr<QRLBrowseSettings> held(
          new QRLBrowseSettings(reference->browseSettings.get()));
      code = readKind(it, p.browseSettings, QRLBrowseSettings::intersectionReader(held), kBrowse);
    } else {
      // The reference has no browse settings here (or there is none): every
      // entry is taken, whatever entries its unset member may still hold.
      code = readKind(it, p.browseSettings, QRLBrowseSettings::Reader(), kBrowse);
    }
    if (code != 0) return -1;
  }
  if (wanted(selection, reference, &QRLProfile::desktopSettings) &&
      readKind(it, p.desktopSettings, QRLDesktopSettings::Reader(), kDesktop) != 0) {
    return -1;
  }
  if (wanted(selection, reference, &QRLProfile::screenSettings) &&
      readKind(it, p.screenSettings, QRLScreenSettings::Reader(), kScreen) != 0) {
    return -1;
  }
  return 0;
}

int readSelected(const QRLMessageIterator& it, QRLProfile& out,
                 const boost::shared_ptr<QRLProfile>& reference, Selection selection) {
  if (!reference || !reference->hasSettings()) return QRLProfile::Reader()(it, out);
  return readSettings(it, out, reference.get(), selection);
}

// The ids of a filter's browse or screen entries. Filters carry them inside
// the kind's element; older writers put them directly under the profile
// element, which is still read when the kind's element holds none.
template <class Settings, class EntryReader>
int readFilterIds(const QRLMessageIterator& it, QRLOptionalProperty<Settings>& member, int id,
                  int itemId) {
  member.set(Settings());
  const QRLReaderListT<int, QRLReaderSetDataT<EntryReader> > items(itemId, false);
  if (it.seek(id) != 0) return -1;
  if (it.seekPresence(itemId) == 0) {
    const int code = items(it, member.value().entries);
    it.seekUp();
    return code == 0 ? 0 : -1;
  }
  it.seekUp();
  return items(it, member.value().entries) == 0 ? 0 : -1;
}

// A kind's element holding only the ids of its entries.
template <class Settings, class EntryWriter>
int writeFilterIds(QRLMessageIterator& it, const Settings& settings, int id, int itemId) {
  if (it.newChild(id) != 0) return -1;
  const int code = makeListWriter(EntryWriter(), itemId)(it, settings.entries);
  it.seekUp();
  return code == 0 ? 0 : -1;
}

int writeMarker(QRLMessageIterator& it, bool set, int id) {
  if (!set) return 0;
  return it.putValue("", 0, id) == 0 ? 0 : -1;
}

// Entries of both, by id; where both hold an id, other's entry wins. An
// unset member starts empty: what it still holds is no longer part of the
// profile.
template <class Settings>
void mergeEntries(QRLOptionalProperty<Settings>& mine, const QRLOptionalProperty<Settings>& other) {
  if (!other.isSet()) return;
  auto merged = other.get().entries;
  if (mine.isSet()) merged.insert(mine.get().entries.begin(), mine.get().entries.end());
  mine.value().entries = std::move(merged);
  mine.setIsSet(true);
}

template <class T>
void replaceIfSet(QRLOptionalProperty<T>& mine, const QRLOptionalProperty<T>& other) {
  if (other.isSet()) mine = other;
}

template <class T>
void fillIfMissing(QRLOptionalProperty<T>& mine, const QRLOptionalProperty<T>& other) {
  if (!mine.isSet() && other.isSet()) mine = other;
}

}  // namespace

QRLProfile::QRLProfile()
    : reserved(-1),
      sid(),
      authName(),
      interfaceSettings(),
      personalSettings(),
      desktopSettings(),
      browseSettings(),
      screenSettings() {}

QRLProfile::QRLProfile(const QRLSID& owner) : QRLProfile() { sid.set(owner); }

QRLProfile::QRLProfile(const QRLAuthName& owner) : QRLProfile() { authName.set(owner); }

QRLProfile::QRLProfile(const QRLProfile&) = default;
QRLProfile& QRLProfile::operator=(const QRLProfile&) = default;
QRLProfile::~QRLProfile() = default;

QRLProfile* QRLProfile::getDefaultProfile(const QRLSID& owner) { return new QRLProfile(owner); }

QRLProfile* QRLProfile::getDefaultProfile(const QRLAuthName& owner) {
  return new QRLProfile(owner);
}

bool QRLProfile::hasSettings() const {
  return interfaceSettings.isSet() || personalSettings.isSet() || browseSettings.isSet() ||
         desktopSettings.isSet() || screenSettings.isSet();
}

int QRLProfile::merge(const QRLProfile& other) {
  fillIfMissing(sid, other.sid);
  fillIfMissing(authName, other.authName);
  replaceIfSet(personalSettings, other.personalSettings);
  replaceIfSet(interfaceSettings, other.interfaceSettings);
  mergeEntries(browseSettings, other.browseSettings);
  replaceIfSet(desktopSettings, other.desktopSettings);
  mergeEntries(screenSettings, other.screenSettings);
  return 0;
}

int QRLProfile::Reader::operator()(const QRLMessageIterator& it, QRLProfile& p) const {
  if (readOwner(it, p) != 0) return -1;
  return readSettings(it, p, nullptr, Selection::All);
}

int QRLProfile::Writer::operator()(QRLMessageIterator& it, const QRLProfile& p) const {
  if (writeOwner(it, p) != 0) return -1;
  if (writeKind(it, p.personalSettings, kPersonal) != 0) return -1;
  if (writeKind(it, p.interfaceSettings, kInterface) != 0) return -1;
  if (writeKind(it, p.browseSettings, kBrowse) != 0) return -1;
  if (writeKind(it, p.desktopSettings, kDesktop) != 0) return -1;
  if (writeKind(it, p.screenSettings, kScreen) != 0) return -1;
  return 0;
}

int QRLProfile::filterReader::operator()(const QRLMessageIterator& it, QRLProfile& p) const {
  if (readOwner(it, p) != 0) return -1;
  if (it.seekPresence(kPersonal) == 0) p.personalSettings.set(QRLPersonalSettings());
  if (it.seekPresence(kInterface) == 0) p.interfaceSettings.set(QRLInterfaceSettings());
  if (it.seekPresence(kBrowse) == 0 &&
      readFilterIds<QRLBrowseSettings, QRLBrowseInfo::filterReader>(it, p.browseSettings, kBrowse,
                                                                    kElemBrowse) != 0) {
    return -1;
  }
  if (it.seekPresence(kDesktop) == 0) p.desktopSettings.set(QRLDesktopSettings());
  if (it.seekPresence(kScreen) == 0 &&
      readFilterIds<QRLScreenSettings, QRLScreenInfo::filterReader>(it, p.screenSettings, kScreen,
                                                                    kElemScreen) != 0) {
    return -1;
  }
  return 0;
}

int QRLProfile::filterWriter::operator()(QRLMessageIterator& it, const QRLProfile& p) const {
  if (writeOwner(it, p) != 0) return -1;
  if (writeMarker(it, p.personalSettings.isSet(), kPersonal) != 0) return -1;
  if (writeMarker(it, p.interfaceSettings.isSet(), kInterface) != 0) return -1;
  if (p.browseSettings.isSet() && writeFilterIds<QRLBrowseSettings, QRLBrowseInfo::filterWriter>(
                                      it, p.browseSettings.get(), kBrowse, kElemBrowse) != 0) {
    return -1;
  }
  if (writeMarker(it, p.desktopSettings.isSet(), kDesktop) != 0) return -1;
  if (p.screenSettings.isSet() && writeFilterIds<QRLScreenSettings, QRLScreenInfo::filterWriter>(
                                      it, p.screenSettings.get(), kScreen, kElemScreen) != 0) {
    return -1;
  }
  return 0;
}

QRLProfile::intersectionReader::intersectionReader(boost::shared_ptr<QRLProfile> ref)
    : reference(std::move(ref)) {}

int QRLProfile::intersectionReader::operator()(const QRLMessageIterator& it,
                                               QRLProfile& out) const {
  return readSelected(it, out, reference, Selection::Held);
}

QRLProfile::differenceReader::differenceReader(boost::shared_ptr<QRLProfile> ref)
    : reference(std::move(ref)) {}

int QRLProfile::differenceReader::operator()(const QRLMessageIterator& it, QRLProfile& out) const {
  return readSelected(it, out, reference, Selection::Lacking);
}

}  // namespace QRL
