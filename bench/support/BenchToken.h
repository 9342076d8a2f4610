#pragma once
// The record the round-trip cases measure, the plain form the peers are
// compared in, and the checks that every library carries the same values.

#include <QRLFunctionalityCore/QRLToken.h>
#include <QRLMessage/QRLMsg.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace QRL {
namespace bench {

// The element the token is written under in a message.
constexpr int kTokenElement = 2010;

// A caller with 20 groups, two restricted groups, three strings and an
// authentication name: the token every request carries.
const QRLToken& benchToken();

// The token's values in library-neutral form: SIDs as their binary bytes in
// the token's set order.
struct PlainAuthName {
  std::optional<std::string> name;
  std::optional<std::string> domain;
  std::uint64_t realmFirst = 0;
  std::uint64_t realmSecond = 0;
};

struct PlainToken {
  std::string user;
  std::vector<std::string> groups;
  std::vector<std::string> restrictedGroups;
  std::vector<std::string> strings;
  std::optional<PlainAuthName> authName;
};

PlainToken plainOf(const QRLToken& token);
// Empty when equal, else the first field that differs.
std::string differenceOf(const PlainToken& expected, const PlainToken& actual);

// Our road, each step on its own so that the phases can be timed apart.
// Every step returns 0 on success.
QRLMessage* writeTokenMessage(const QRLToken& token);
int serializeMessage(const QRLMessage& msg, std::string& bytes);
QRLMessage* parseMessage(const std::string& bytes);
int readTokenMessage(QRLMessage& msg, QRLToken& token);
int messageToText(const QRLMessage& msg, std::string& text);
QRLMessage* messageFromText(const std::string& text);

// Checks run by main() before any timing; each returns "" when the values
// it decoded are those of benchToken().
typedef std::function<std::string()> ValueCheck;
bool addValueCheck(const char* name, ValueCheck check);
// Runs every check; the number that failed (each is reported on stderr).
int runValueChecks();

}  // namespace bench
}  // namespace QRL
