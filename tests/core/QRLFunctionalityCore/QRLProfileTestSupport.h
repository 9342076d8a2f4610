#pragma once
// Builders of browse and screen entries for the profile tests, and a look
// at which ids a set or a run of message items holds.

#include <QRLFunctionalityCore/QRLProfileSettings.h>
#include <QRLMessage/QRLMsg.h>

#include <set>
#include <string>
#include <vector>

namespace profiletest {

typedef std::vector<std::string> Strings;

inline QRL::QRLBrowseColumn column(const std::string& text, int flag, int number) {
  QRL::QRLBrowseColumn c;
  c.text = text;
  c.flag = flag;
  c.number = number;
  return c;
}

// One column in each list, all telling the entry's number.
inline QRL::QRLBrowseInfo browse(const std::string& id, int number) {
  QRL::QRLBrowseInfo b(id);
  b.number = number;
  b.columns1.push_back(column(id + "1", 1, number));
  b.columns2.push_back(column(id + "2", 0, number));
  b.columns3.push_back(column(id + "3", 1, number));
  return b;
}

inline QRL::QRLScreenInfo screen(const std::string& id, int row) {
  QRL::QRLScreenInfo s(id);
  QRL::QRLDashboardSection section;
  section.id = id + "-section";
  section.text = "text of " + id;
  section.row = row;
  section.column = row + 1;
  s.sections.push_back(section);
  return s;
}

inline QRL::QRLBrowseSettings browseSet(const std::vector<QRL::QRLBrowseInfo>& entries) {
  QRL::QRLBrowseSettings s;
  s.entries.insert(entries.begin(), entries.end());
  return s;
}

inline QRL::QRLScreenSettings screenSet(const std::vector<QRL::QRLScreenInfo>& entries) {
  QRL::QRLScreenSettings s;
  s.entries.insert(entries.begin(), entries.end());
  return s;
}

template <class Entry>
Strings ids(const std::set<Entry>& entries) {
  Strings out;
  for (const Entry& e : entries) out.push_back(e.id);
  return out;
}

// The number of the browse entry with this id, or -999 when there is none.
inline int numberOf(const QRL::QRLBrowseSettings& s, const std::string& id) {
  const auto found = s.entries.find(QRL::QRLBrowseInfo(id));
  return found == s.entries.end() ? -999 : found->number;
}

// The text values of the idId children of the itemId items under the
// current node, in message order.
inline Strings itemIds(const QRL::QRLMessageIterator& it, int itemId, int idId) {
  Strings out;
  if (it.firstChild(itemId) != 0) return out;
  do {
    std::string id;
    out.push_back(it.getValue(id, idId) == 0 ? id : "<none>");
  } while (it.nextSibling(itemId) == 0);
  it.seekUp();
  return out;
}

}  // namespace profiletest
