#include <QRLFunctionalityCore/QRLProfileSettings.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLMessage/QRLMessageContainers.h>

#include <cstring>
#include <string>
#include <utility>

namespace QRL {

namespace {

// Element ids of this unit only; flags travel as boolean texts.
constexpr int kInterfaceNumber = 2197;  // the number of interface settings
constexpr int kInterfaceFlag1 = 2195;   // first flag of interface settings
constexpr int kInterfaceFlag2 = 2299;   // second flag of interface settings
constexpr int kInterfaceFlag3 = 2199;   // third flag of interface settings
constexpr int kInterfaceText1 = 2192;   // first text of interface settings
constexpr int kInterfaceText2 = 2193;   // second text of interface settings
constexpr int kInterfaceText4 = 2194;   // fourth text of interface settings (the third is 2007)
constexpr int kInterfaceText5 = 2198;   // fifth text of interface settings

constexpr int kPersonalText1 = 2191;  // first text of personal settings (the second is 1788)

constexpr int kFlag2206 = 2206;    // flag of a desktop action or of a browse column
constexpr int kActionText = 2205;  // text of a desktop action

constexpr int kDesktopFlag1 = 2207;       // first flag of desktop settings
constexpr int kDesktopFlag2 = 2203;       // second flag of desktop settings
constexpr int kDesktopFlag3 = 2202;       // third flag of desktop settings
constexpr int kDesktopFlag4 = 2201;       // fourth flag of desktop settings
constexpr int kDesktopText = 2208;        // text of desktop settings
constexpr int kDesktopActions = 1503;     // the desktop action list
constexpr int kDesktopActionItem = 2204;  // item of the desktop action list

constexpr int kId2217 = 2217;             // id of a screen (its key) or of a dashboard section
constexpr int kSectionText = 2220;        // text of a dashboard section
constexpr int kColumn2212 = 2212;         // column of a dashboard section; item of a column list
constexpr int kScreenSections = 2218;     // a screen's dashboard section list
constexpr int kScreenSectionItem = 1207;  // item of the dashboard section list

constexpr int kColumnText = 2213;    // text of a browse column, required
constexpr int kColumnNumber = 2214;  // number of a browse column

constexpr int kBrowseId = 2209;        // id of a browse view, its key
constexpr int kBrowseNumber = 2210;    // number of a browse view
constexpr int kBrowseColumns1 = 2216;  // first column list of a browse view
constexpr int kBrowseColumns2 = 2215;  // second column list of a browse view
constexpr int kBrowseColumns3 = 2211;  // third column list of a browse view

bool startsWith(const std::string& text, const char* word) {
  return text.compare(0, std::strlen(word), word) == 0;
}

// Any failure of the iterator becomes -1.
int result(int code) { return code == 0 ? 0 : -1; }

// A list element that must be present; it may hold no items.
template <class T>
int readList(const QRLMessageIterator& it, std::vector<T>& list, int listId, int itemId) {
  return result(it.getObject(list, makeListReader(list, itemId, false), listId));
}

template <class T>
int writeList(QRLMessageIterator& it, const std::vector<T>& list, int listId, int itemId) {
  return result(it.putObject(list, makeListWriter(list, itemId), listId));
}

// Items of a set directly under the current element.
template <class T>
int readItems(const QRLMessageIterator& it, std::set<T>& entries, int itemId) {
  return result(makeListReader(entries, itemId, false)(it, entries));
}

template <class T>
int writeItems(QRLMessageIterator& it, const std::set<T>& entries, int itemId) {
  return result(makeListWriter(entries, itemId)(it, entries));
}

// The key-based readers of browse and screen settings. An item is taken
// when the reference holding its id is what the reader wants (intersection)
// or does not hold it (difference). The cursor ends on the settings element
// whatever happens, so that the caller's next seek starts from there.
template <class Settings, class Entry>
int readSelected(const QRLMessageIterator& it, const boost::shared_ptr<Settings>& reference,
                 Settings& out, bool takeHeld, int itemId, int idId) {
  if (!reference || reference->entries.empty()) return typename Settings::Reader()(it, out);
  if (it.seek(itemId) != 0) return 0;
  int code = 0;
  do {
    std::string id;
    if (it.getValue(id, idId) != 0 || id.empty()) {
      code = -1;
      break;
    }
    Entry entry(id);
    const bool held = reference->entries.count(entry) == 1;
    if (held != takeHeld) continue;
    if (typename Entry::Reader()(it, entry) != 0) {
      code = -1;
      break;
    }
    out.entries.insert(std::move(entry));
  } while (it.nextSibling(itemId) == 0);
  it.seekUp();
  return code;
}

}  // namespace

// ---------------------------------------------------------------------------
// Boolean text codec

int readBooleanText(const QRLMessageIterator& it, int& flag, int id) {
  std::string text;
  if (it.getValue(text, id) != 0) return -1;
  if (startsWith(text, "true") || startsWith(text, "1")) {
    flag = 1;
  } else if (startsWith(text, "false") || startsWith(text, "0")) {
    flag = 0;
  } else {
    return -1;
  }
  return 0;
}

int writeBooleanText(QRLMessageIterator& it, int flag, int id) {
  return result(it.putValue(std::string(flag != 0 ? "true" : "false"), id));
}

// ---------------------------------------------------------------------------
// QRLInterfaceSettings

int QRLInterfaceSettings::Reader::operator()(const QRLMessageIterator& it,
                                             QRLInterfaceSettings& s) const {
  if (it.getValue(s.number, kInterfaceNumber) != 0) return -1;
  if (readBooleanText(it, s.flag1, kInterfaceFlag1) != 0) return -1;
  if (readBooleanText(it, s.flag2, kInterfaceFlag2) != 0) return -1;
  if (readBooleanText(it, s.flag3, kInterfaceFlag3) != 0) return -1;
  if (it.getValue(s.text1, kInterfaceText1) != 0) return -1;
  if (it.getValue(s.text2, kInterfaceText2) != 0) return -1;
  if (it.getValue(s.text3, kElemText2007) != 0) return -1;
  if (it.getValue(s.text4, kInterfaceText4) != 0) return -1;
  if (it.getValue(s.text5, kInterfaceText5) != 0) return -1;
  return 0;
}

int QRLInterfaceSettings::Writer::operator()(QRLMessageIterator& it,
                                             const QRLInterfaceSettings& s) const {
  if (it.putValue(s.number, kInterfaceNumber) != 0) return -1;
  if (writeBooleanText(it, s.flag1, kInterfaceFlag1) != 0) return -1;
  if (writeBooleanText(it, s.flag2, kInterfaceFlag2) != 0) return -1;
  if (writeBooleanText(it, s.flag3, kInterfaceFlag3) != 0) return -1;
  if (it.putValue(s.text1, kInterfaceText1) != 0) return -1;
  if (it.putValue(s.text2, kInterfaceText2) != 0) return -1;
  if (it.putValue(s.text3, kElemText2007) != 0) return -1;
  if (it.putValue(s.text4, kInterfaceText4) != 0) return -1;
  if (it.putValue(s.text5, kInterfaceText5) != 0) return -1;
  return 0;
}

// ---------------------------------------------------------------------------
// QRLPersonalSettings

int QRLPersonalSettings::Reader::operator()(const QRLMessageIterator& it,
                                            QRLPersonalSettings& s) const {
  if (it.getValue(s.text1, kPersonalText1) != 0) return -1;
  if (it.getValue(s.text2, kElemText1788) != 0) return -1;
  return 0;
}

int QRLPersonalSettings::Writer::operator()(QRLMessageIterator& it,
                                            const QRLPersonalSettings& s) const {
  if (it.putValue(s.text1, kPersonalText1) != 0) return -1;
  if (it.putValue(s.text2, kElemText1788) != 0) return -1;
  return 0;
}

// ---------------------------------------------------------------------------
// QRLDesktopAction, QRLDesktopSettings

int QRLDesktopAction::Reader::operator()(const QRLMessageIterator& it, QRLDesktopAction& a) const {
  if (it.getValue(a.text, kActionText) != 0) return -1;
  if (readBooleanText(it, a.flag, kFlag2206) != 0) return -1;
  return 0;
}

int QRLDesktopAction::Writer::operator()(QRLMessageIterator& it, const QRLDesktopAction& a) const {
  if (it.putValue(a.text, kActionText) != 0) return -1;
  if (writeBooleanText(it, a.flag, kFlag2206) != 0) return -1;
  return 0;
}

int QRLDesktopSettings::Reader::operator()(const QRLMessageIterator& it,
                                           QRLDesktopSettings& s) const {
  if (readBooleanText(it, s.flag1, kDesktopFlag1) != 0) return -1;
  if (readBooleanText(it, s.flag2, kDesktopFlag2) != 0) return -1;
  if (readBooleanText(it, s.flag3, kDesktopFlag3) != 0) return -1;
  if (readBooleanText(it, s.flag4, kDesktopFlag4) != 0) return -1;
  if (it.getValue(s.text, kDesktopText) != 0) return -1;
  return readList(it, s.actions, kDesktopActions, kDesktopActionItem);
}

int QRLDesktopSettings::Writer::operator()(QRLMessageIterator& it,
                                           const QRLDesktopSettings& s) const {
  if (writeBooleanText(it, s.flag1, kDesktopFlag1) != 0) return -1;
  if (writeBooleanText(it, s.flag2, kDesktopFlag2) != 0) return -1;
  if (writeBooleanText(it, s.flag3, kDesktopFlag3) != 0) return -1;
  if (writeBooleanText(it, s.flag4, kDesktopFlag4) != 0) return -1;
  if (it.putValue(s.text, kDesktopText) != 0) return -1;
  return writeList(it, s.actions, kDesktopActions, kDesktopActionItem);
}

// ---------------------------------------------------------------------------
// QRLDashboardSection, QRLScreenInfo, QRLScreenSettings

int QRLDashboardSection::Reader::operator()(const QRLMessageIterator& it,
                                            QRLDashboardSection& s) const {
  if (it.getValue(s.id, kId2217) != 0) return -1;
  if (it.getValue(s.text, kSectionText) != 0) return -1;
  if (it.getValue(s.row, kElemRow) != 0) return -1;
  if (it.getValue(s.column, kColumn2212) != 0) return -1;
  return 0;
}

int QRLDashboardSection::Writer::operator()(QRLMessageIterator& it,
                                            const QRLDashboardSection& s) const {
  if (it.putValue(s.id, kId2217) != 0) return -1;
  if (it.putValue(s.text, kSectionText) != 0) return -1;
  if (it.putValue(s.row, kElemRow) != 0) return -1;
  if (it.putValue(s.column, kColumn2212) != 0) return -1;
  return 0;
}

QRLScreenInfo::QRLScreenInfo(const std::string& key) : id(key) {}

bool operator<(const QRLScreenInfo& a, const QRLScreenInfo& b) { return a.id < b.id; }

int QRLScreenInfo::Reader::operator()(const QRLMessageIterator& it, QRLScreenInfo& s) const {
  if (it.getValue(s.id, kId2217) != 0) return -1;
  return readList(it, s.sections, kScreenSections, kScreenSectionItem);
}

int QRLScreenInfo::Writer::operator()(QRLMessageIterator& it, const QRLScreenInfo& s) const {
  if (it.putValue(s.id, kId2217) != 0) return -1;
  return writeList(it, s.sections, kScreenSections, kScreenSectionItem);
}

int QRLScreenInfo::filterReader::operator()(const QRLMessageIterator& it, QRLScreenInfo& s) const {
  return result(it.getValue(s.id, kId2217));
}

int QRLScreenInfo::filterWriter::operator()(QRLMessageIterator& it, const QRLScreenInfo& s) const {
  return result(it.putValue(s.id, kId2217));
}

int QRLScreenSettings::Reader::operator()(const QRLMessageIterator& it,
                                          QRLScreenSettings& s) const {
  return readItems(it, s.entries, kElemScreen);
}

int QRLScreenSettings::Writer::operator()(QRLMessageIterator& it,
                                          const QRLScreenSettings& s) const {
  return writeItems(it, s.entries, kElemScreen);
}

QRLScreenSettings::intersectionReader::intersectionReader(boost::shared_ptr<QRLScreenSettings> ref)
    : reference(std::move(ref)) {}

int QRLScreenSettings::intersectionReader::operator()(const QRLMessageIterator& it,
                                                      QRLScreenSettings& out) const {
  return readSelected<QRLScreenSettings, QRLScreenInfo>(it, reference, out, true, kElemScreen,
                                                        kId2217);
}

QRLScreenSettings::differenceReader::differenceReader(boost::shared_ptr<QRLScreenSettings> ref)
    : reference(std::move(ref)) {}

int QRLScreenSettings::differenceReader::operator()(const QRLMessageIterator& it,
                                                    QRLScreenSettings& out) const {
  return readSelected<QRLScreenSettings, QRLScreenInfo>(it, reference, out, false, kElemScreen,
                                                        kId2217);
}

// ---------------------------------------------------------------------------
// QRLBrowseColumn, QRLBrowseInfo, QRLBrowseSettings

int QRLBrowseColumn::Reader::operator()(const QRLMessageIterator& it, QRLBrowseColumn& c) const {
  if (it.getValue(c.text, kColumnText) != 0) return -1;
  if (it.seekPresence(kFlag2206) == 0 && readBooleanText(it, c.flag, kFlag2206) != 0) {
    return -1;
  }
  if (it.seekPresence(kColumnNumber) == 0 && it.getValue(c.number, kColumnNumber) != 0) {
    return -1;
  }
  return 0;
}

int QRLBrowseColumn::Writer::operator()(QRLMessageIterator& it, const QRLBrowseColumn& c) const {
  if (it.putValue(c.text, kColumnText) != 0) return -1;
  if (writeBooleanText(it, c.flag, kFlag2206) != 0) return -1;
  if (it.putValue(c.number, kColumnNumber) != 0) return -1;
  return 0;
}

QRLBrowseInfo::QRLBrowseInfo(std::string key) : id(std::move(key)) {}

bool operator<(const QRLBrowseInfo& a, const QRLBrowseInfo& b) { return a.id < b.id; }

int QRLBrowseInfo::Reader::operator()(const QRLMessageIterator& it, QRLBrowseInfo& b) const {
  if (it.getValue(b.id, kBrowseId) != 0) return -1;
  if (it.getValue(b.number, kBrowseNumber) != 0) return -1;
  if (readList(it, b.columns1, kBrowseColumns1, kColumn2212) != 0) return -1;
  if (readList(it, b.columns2, kBrowseColumns2, kColumn2212) != 0) return -1;
  return readList(it, b.columns3, kBrowseColumns3, kColumn2212);
}

int QRLBrowseInfo::Writer::operator()(QRLMessageIterator& it, const QRLBrowseInfo& b) const {
  if (it.putValue(b.id, kBrowseId) != 0) return -1;
  if (it.putValue(b.number, kBrowseNumber) != 0) return -1;
  if (writeList(it, b.columns1, kBrowseColumns1, kColumn2212) != 0) return -1;
  if (writeList(it, b.columns2, kBrowseColumns2, kColumn2212) != 0) return -1;
  return writeList(it, b.columns3, kBrowseColumns3, kColumn2212);
}

int QRLBrowseInfo::filterReader::operator()(const QRLMessageIterator& it, QRLBrowseInfo& b) const {
  return result(it.getValue(b.id, kBrowseId));
}

int QRLBrowseInfo::filterWriter::operator()(QRLMessageIterator& it, const QRLBrowseInfo& b) const {
  return result(it.putValue(b.id, kBrowseId));
}

int QRLBrowseSettings::Reader::operator()(const QRLMessageIterator& it,
                                          QRLBrowseSettings& s) const {
  return readItems(it, s.entries, kElemBrowse);
}

int QRLBrowseSettings::Writer::operator()(QRLMessageIterator& it,
                                          const QRLBrowseSettings& s) const {
  return writeItems(it, s.entries, kElemBrowse);
}

QRLBrowseSettings::intersectionReader::intersectionReader(boost::shared_ptr<QRLBrowseSettings> ref)
    : reference(std::move(ref)) {}

int QRLBrowseSettings::intersectionReader::operator()(const QRLMessageIterator& it,
                                                      QRLBrowseSettings& out) const {
  return readSelected<QRLBrowseSettings, QRLBrowseInfo>(it, reference, out, true, kElemBrowse,
                                                        kBrowseId);
}

QRLBrowseSettings::differenceReader::differenceReader(boost::shared_ptr<QRLBrowseSettings> ref)
    : reference(std::move(ref)) {}

int QRLBrowseSettings::differenceReader::operator()(const QRLMessageIterator& it,
                                                    QRLBrowseSettings& out) const {
  return readSelected<QRLBrowseSettings, QRLBrowseInfo>(it, reference, out, false, kElemBrowse,
                                                        kBrowseId);
}

}  // namespace QRL
