#pragma once
// Translatable texts with named parameters. A text names a parameter
// between two percent signs ("Disk %d% full"); toString replaces such a
// placeholder by the texts of the parameters of that name. Parameters are
// infos themselves, so they nest.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <cstddef>
#include <map>
#include <string>

namespace QRL {

struct QRLEID;
class QRLEnv;

class QRLFC_EXPORT QRLInfo {
 public:
  typedef std::multimap<std::string, QRLInfo> Parameters;

  // A message may nest parameters this deep below the info it carries and
  // no deeper: reading recurses once per level.
  static constexpr int MAX_PARAMETER_DEPTH = 32;
  // toString stops expanding placeholders once its output is longer than
  // this and leaves the rest of the text as it is, so that a small message
  // whose placeholders repeat at every level cannot blow up the output.
  static constexpr std::size_t MAX_TEXT_SIZE = 1024 * 1024;

  QRLInfo();
  // The text comes first, the name second.
  QRLInfo(const std::string& text, const std::string& infoName, bool translateText);
  QRLInfo(const QRLInfo&);
  QRLInfo(QRLInfo&&) noexcept;
  QRLInfo& operator=(const QRLInfo&);
  QRLInfo& operator=(QRLInfo&&) noexcept;
  ~QRLInfo();

  // A new text without parameters; name and translate stay.
  QRLInfo& operator=(const std::string& text);

  void setName(const std::string& infoName) { name = infoName; }
  const std::string& getName() const { return name; }
  void addToMessage(const std::string& text) { message += text; }
  // Only the text counts.
  bool empty() const { return message.empty(); }
  // By name only.
  bool operator<(const QRLInfo& o) const { return name < o.name; }

  // Replaces every parameter named as p by a copy of p.
  QRLInfo& setParameter(const QRLInfo& p);
  // Adds a copy of p after the parameters of the same name.
  QRLInfo& addParameter(const QRLInfo& p);
  // The first parameter of that name, or null.
  QRLInfo* getParameter(const std::string& parameterName);
  const QRLInfo* getParameter(const std::string& parameterName) const;
  const Parameters& getParameters() const { return parameters; }

  // Walks parameter names separated by "/" (empty segments are skipped).
  // The last name gives the texts of all its parameters joined by ","; a
  // path ending in "/" gives the first one's text only; an empty path this
  // info's text; a name without parameter "".
  std::string getParameterByPath(const std::string& path) const;

  // The text with every placeholder replaced by the texts of the
  // parameters of that name (case-sensitive, joined by ","); a placeholder
  // naming no parameter vanishes, an unterminated one stays.
  std::string toString() const;

  void swap(QRLInfo& o) noexcept;

  // The info as the text of a whole message (child 1134 of the root).
  // 0, or -13 when no message could be made or written, -11 when it could
  // not be initialised.
  int serializeToString(std::string& out) const;
  // Reads what serializeToString wrote. -6 for null, -5 for a text that
  // does not parse or carries no readable info (this info then stays as it
  // was), -13 when no message could be made.
  int deserializeFromString(const char* text);

  // Text (Base64) 1224, name 1026, translate as the presence of 1912, each
  // parameter an item 1017.
  struct QRLFC_EXPORT Reader {
    Reader() : depth(0) {}
    int operator()(const QRLMessageIterator& it, QRLInfo& info) const;

   private:
    explicit Reader(int level) : depth(level) {}
    // Nesting level of the info being read below the one the reading
    // started with.
    int depth;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 161; }
    int operator()(QRLMessageIterator& it, const QRLInfo& info) const;
  };

  std::string name;
  std::string message;
  // Carried through messages; not consulted here.
  bool translate;
  Parameters parameters;

 private:
  // Appends the expanded text to out, stopping once out passes limit.
  void expandInto(std::string& out, std::size_t limit) const;
  static void appendJoined(Parameters::const_iterator first, Parameters::const_iterator last,
                           std::string& out, std::size_t limit);
};

// The readable text of one environment: named "env", text "%title%", with
// the parameters "eid", "title" and "type". An id the environment cache
// does not hold (or a process without a cache) renders as the id's text.
class QRLFC_EXPORT QRLEnvInfo : public QRLInfo {
 public:
  explicit QRLEnvInfo(const QRLEID& eid);
  explicit QRLEnvInfo(const QRLEnv& env);
  QRLEnvInfo(const QRLEnvInfo&);
  QRLEnvInfo& operator=(const QRLEnvInfo&);
  ~QRLEnvInfo();

 private:
  void fill(const QRLEnv& env);
};

}  // namespace QRL
