#include <QRLFunctionalityCore/QRLURI.h>

namespace QRL {

namespace {

constexpr char kSeparator[] = "://";
constexpr std::string::size_type kSeparatorLength = sizeof kSeparator - 1;
// The shortest type setUri accepts.
constexpr std::string::size_type kMinTypeLength = 2;

}  // namespace

QRLURI::QRLURI() : type(), path() {}
QRLURI::QRLURI(const QRLURI&) = default;
QRLURI& QRLURI::operator=(const QRLURI&) = default;
QRLURI::~QRLURI() = default;

bool QRLURI::isValid() const { return !type.empty(); }

void QRLURI::setUri(const std::string& text) {
  type.clear();
  path.clear();
  const std::string::size_type at = text.find(kSeparator);
  if (at == std::string::npos || at < kMinTypeLength) return;
  type = text.substr(0, at);
  path = text.substr(at + kSeparatorLength);
}

std::string QRLURI::getUri() const { return isValid() ? type + kSeparator + path : std::string(); }

void QRLURI::setUriType(const std::string& t) { type = t; }
void QRLURI::setUriPath(const std::string& p) { path = p; }
const std::string& QRLURI::getUriType() const { return type; }
const std::string& QRLURI::getUriPath() const { return path; }

}  // namespace QRL
