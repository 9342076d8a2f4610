#pragma once
// A URI of the form type "://" path, as the agent names storages and
// backups.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>

#include <string>

namespace QRL {

// A type and a path; valid when the type is not empty. Both empty at
// first; copies copy both.
class QRLFC_EXPORT QRLURI {
 public:
  QRLURI();
  QRLURI(const QRLURI&);
  QRLURI& operator=(const QRLURI&);
  virtual ~QRLURI();

  virtual bool isValid() const;
  // Splits text at its first "://": the type is what comes before (at
  // least two characters), the path all after it, further "://" included.
  // A text without a separator or with a shorter type leaves both empty.
  virtual void setUri(const std::string& text);
  // type "://" path when valid, else "".
  virtual std::string getUri() const;

  // Set as given, unchecked.
  void setUriType(const std::string& t);
  void setUriPath(const std::string& p);
  const std::string& getUriType() const;
  const std::string& getUriPath() const;

 private:
  std::string type;
  std::string path;
};

}  // namespace QRL
