#pragma once
// The five kinds of per-user settings a profile keeps: interface, personal,
// desktop, browse and screen settings, with the boolean text codec their
// flags travel in. Browse and screen settings are sets keyed by the entry's
// id; their key-based readers take only the entries a reference selects.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <boost/shared_ptr.hpp>
#include <set>
#include <string>
#include <vector>

namespace QRL {

// Flags travel as the texts "true" and "false". Only the leading word
// counts ("trueish" reads as 1); "1" and "0" from peers that send numbers
// read as 1 and 0. Any other text, or a missing child, fails with -1 and
// leaves the flag as it was.
QRLFC_EXPORT int readBooleanText(const QRLMessageIterator& it, int& flag, int id);
// "true" for any non-zero value, "false" for 0.
QRLFC_EXPORT int writeBooleanText(QRLMessageIterator& it, int flag, int id);

// Every record below starts with a reserved number that no reader or writer
// carries; it is copied along and otherwise left alone. Readers stop at the
// first failure and keep what they stored before it; lists and sets are
// appended to, never cleared.

struct QRLFC_EXPORT QRLInterfaceSettings {
  int reserved = -1;
  int number = 0;
  int flag1 = 0;
  int flag2 = 0;
  int flag3 = 0;
  std::string text1;
  std::string text2;
  std::string text3;
  std::string text4;
  std::string text5;

  QRLInterfaceSettings() = default;
  QRLInterfaceSettings(const QRLInterfaceSettings&) = default;
  QRLInterfaceSettings& operator=(const QRLInterfaceSettings&) = default;
  ~QRLInterfaceSettings() = default;

  // Every field is required.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLInterfaceSettings& s) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLInterfaceSettings& s) const;
  };
};

struct QRLFC_EXPORT QRLPersonalSettings {
  int reserved = -1;
  std::string text1;
  std::string text2;

  QRLPersonalSettings() = default;
  QRLPersonalSettings(const QRLPersonalSettings&) = default;
  QRLPersonalSettings& operator=(const QRLPersonalSettings&) = default;
  ~QRLPersonalSettings() = default;

  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLPersonalSettings& s) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLPersonalSettings& s) const;
  };
};

struct QRLFC_EXPORT QRLDesktopAction {
  int reserved = -1;
  int flag = 0;
  std::string text;

  QRLDesktopAction() = default;
  QRLDesktopAction(const QRLDesktopAction&) = default;
  QRLDesktopAction& operator=(const QRLDesktopAction&) = default;
  ~QRLDesktopAction() = default;

  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLDesktopAction& a) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLDesktopAction& a) const;
  };
};

struct QRLFC_EXPORT QRLDesktopSettings {
  int reserved = -1;
  int flag1 = 0;
  int flag2 = 0;
  int flag3 = 0;
  int flag4 = 0;
  std::string text;
  std::vector<QRLDesktopAction> actions;

  QRLDesktopSettings() = default;
  QRLDesktopSettings(const QRLDesktopSettings&) = default;
  QRLDesktopSettings& operator=(const QRLDesktopSettings&) = default;
  ~QRLDesktopSettings() = default;

  // The action list element must be present; it may hold no actions.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLDesktopSettings& s) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLDesktopSettings& s) const;
  };
};

struct QRLFC_EXPORT QRLDashboardSection {
  int reserved = -1;
  std::string id;
  std::string text;
  int row = 0;
  int column = 0;

  QRLDashboardSection() = default;
  QRLDashboardSection(const QRLDashboardSection&) = default;
  QRLDashboardSection& operator=(const QRLDashboardSection&) = default;
  ~QRLDashboardSection() = default;

  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLDashboardSection& s) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLDashboardSection& s) const;
  };
};

// One screen, keyed by its id.
struct QRLFC_EXPORT QRLScreenInfo {
  int reserved = -1;
  std::string id;
  std::vector<QRLDashboardSection> sections;

  QRLScreenInfo() = default;
  // A key entry: the id and no sections.
  explicit QRLScreenInfo(const std::string& key);
  QRLScreenInfo(const QRLScreenInfo&) = default;
  QRLScreenInfo& operator=(const QRLScreenInfo&) = default;
  ~QRLScreenInfo() = default;

  // The section list element must be present; it may hold no sections.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLScreenInfo& s) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLScreenInfo& s) const;
  };
  // The id alone, for profile filters; -1 when it is missing.
  struct QRLFC_EXPORT filterReader {
    int operator()(const QRLMessageIterator& it, QRLScreenInfo& s) const;
  };
  struct QRLFC_EXPORT filterWriter : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLScreenInfo& s) const;
  };
};

// By id alone, byte-wise; the sets hold one entry per id.
QRLFC_EXPORT bool operator<(const QRLScreenInfo& a, const QRLScreenInfo& b);

struct QRLFC_EXPORT QRLScreenSettings {
  int reserved = -1;
  std::set<QRLScreenInfo> entries;

  QRLScreenSettings() = default;
  QRLScreenSettings(const QRLScreenSettings&) = default;
  QRLScreenSettings& operator=(const QRLScreenSettings&) = default;
  ~QRLScreenSettings() = default;

  // The entries are items directly under the settings element. Of two
  // items with one id the first read stays.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLScreenSettings& s) const;
  };
  // Ascending id order.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLScreenSettings& s) const;
  };

  // Take only the items whose ids the reference holds; with no reference,
  // or an empty one, every item. The referenced object is only read.
  struct QRLFC_EXPORT intersectionReader {
    explicit intersectionReader(
        boost::shared_ptr<QRLScreenSettings> ref = boost::shared_ptr<QRLScreenSettings>());
    intersectionReader(const intersectionReader&) = default;
    intersectionReader& operator=(const intersectionReader&) = default;
    ~intersectionReader() = default;
    int operator()(const QRLMessageIterator& it, QRLScreenSettings& out) const;

    boost::shared_ptr<QRLScreenSettings> reference;
  };
  // Take only the items whose ids the reference lacks; with no reference,
  // or an empty one, every item.
  struct QRLFC_EXPORT differenceReader {
    explicit differenceReader(
        boost::shared_ptr<QRLScreenSettings> ref = boost::shared_ptr<QRLScreenSettings>());
    differenceReader(const differenceReader&) = default;
    differenceReader& operator=(const differenceReader&) = default;
    ~differenceReader() = default;
    int operator()(const QRLMessageIterator& it, QRLScreenSettings& out) const;

    boost::shared_ptr<QRLScreenSettings> reference;
  };
};

// One column of a browse view.
struct QRLFC_EXPORT QRLBrowseColumn {
  int reserved = -1;
  std::string reservedText;
  std::string text;
  int flag = 0;
  int number = 0;

  QRLBrowseColumn() = default;
  QRLBrowseColumn(const QRLBrowseColumn&) = default;
  QRLBrowseColumn& operator=(const QRLBrowseColumn&) = default;
  ~QRLBrowseColumn() = default;

  // The text is required; flag and number keep their values when absent,
  // and fail the read when present but unreadable.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLBrowseColumn& c) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLBrowseColumn& c) const;
  };
};

// One browse view, keyed by its id, with three column lists.
struct QRLFC_EXPORT QRLBrowseInfo {
  int reserved = -1;
  std::string id;
  int number = 0;
  std::vector<QRLBrowseColumn> columns1;
  std::vector<QRLBrowseColumn> columns2;
  std::vector<QRLBrowseColumn> columns3;

  QRLBrowseInfo() = default;
  // A key entry: the id and no columns.
  explicit QRLBrowseInfo(std::string key);
  QRLBrowseInfo(const QRLBrowseInfo&) = default;
  QRLBrowseInfo& operator=(const QRLBrowseInfo&) = default;
  ~QRLBrowseInfo() = default;

  // Each of the three column list elements must be present.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLBrowseInfo& b) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLBrowseInfo& b) const;
  };
  // The id alone, for profile filters; -1 when it is missing.
  struct QRLFC_EXPORT filterReader {
    int operator()(const QRLMessageIterator& it, QRLBrowseInfo& b) const;
  };
  struct QRLFC_EXPORT filterWriter : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLBrowseInfo& b) const;
  };
};

QRLFC_EXPORT bool operator<(const QRLBrowseInfo& a, const QRLBrowseInfo& b);

struct QRLFC_EXPORT QRLBrowseSettings {
  int reserved = -1;
  std::set<QRLBrowseInfo> entries;

  QRLBrowseSettings() = default;
  QRLBrowseSettings(const QRLBrowseSettings&) = default;
  QRLBrowseSettings& operator=(const QRLBrowseSettings&) = default;
  ~QRLBrowseSettings() = default;

  // The entries are items directly under the settings element. Of two
  // items with one id the first read stays.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLBrowseSettings& s) const;
  };
  // Ascending id order.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLBrowseSettings& s) const;
  };

  // As QRLScreenSettings::intersectionReader, over browse entries.
  struct QRLFC_EXPORT intersectionReader {
    explicit intersectionReader(
        boost::shared_ptr<QRLBrowseSettings> ref = boost::shared_ptr<QRLBrowseSettings>());
    intersectionReader(const intersectionReader&) = default;
    intersectionReader& operator=(const intersectionReader&) = default;
    ~intersectionReader() = default;
    int operator()(const QRLMessageIterator& it, QRLBrowseSettings& out) const;

    boost::shared_ptr<QRLBrowseSettings> reference;
  };
  // As QRLScreenSettings::differenceReader, over browse entries.
  struct QRLFC_EXPORT differenceReader {
    explicit differenceReader(
        boost::shared_ptr<QRLBrowseSettings> ref = boost::shared_ptr<QRLBrowseSettings>());
    differenceReader(const differenceReader&) = default;
    differenceReader& operator=(const differenceReader&) = default;
    ~differenceReader() = default;
    int operator()(const QRLMessageIterator& it, QRLBrowseSettings& out) const;

    boost::shared_ptr<QRLBrowseSettings> reference;
  };
};

}  // namespace QRL
