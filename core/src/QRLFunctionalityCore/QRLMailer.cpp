#include <QRLFunctionalityCore/QRLMailer.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>

namespace QRL {

namespace {

constexpr int kElemTemplateFlag = 1607;  // the flag of a mail template
constexpr int kElemAccountValue = 1099;  // an account's value; may be a secret
constexpr int kElemMailerFlag = 2150;    // the flag of the mailer settings
constexpr int kElemAccounts = 2151;      // the child holding the mailer accounts
constexpr int kElemFirstAccount = 2152;  // the first mailer account

// Reads an account at id when present: 0 when absent or read (and marked
// set), -1 when present but unreadable.
int readAccount(const QRLMessageIterator& it, QRLOptionalProperty<QRLMailerAccount>& account,
                int id) {
  if (it.seekPresence(id) != 0) return 0;
  QRLMailerAccount value = account.get();
  if (it.getObject(value, QRLMailerAccount::Reader(), id) != 0) return -1;
  account.set(value);
  return 0;
}

}  // namespace

int QRLMailTemplate::Reader::operator()(const QRLMessageIterator& it, QRLMailTemplate& tmpl) const {
  if (it.getValue(tmpl.name, kElemName) != 0) return -1;
  if (it.getValueBase64(tmpl.body, kElemBytes1328) != 0) return -1;
  if (it.seekPresence(kElemTemplateFlag) == 0) tmpl.flag = true;
  return 0;
}

int QRLMailTemplate::Writer::operator()(QRLMessageIterator& it, const QRLMailTemplate& tmpl) const {
  if (it.putValue(tmpl.name, kElemName) != 0) return -1;
  if (it.putValueBase64(tmpl.body, kElemBytes1328) != 0) return -1;
  if (tmpl.flag) it.putChild(kElemTemplateFlag);
  return 0;
}

int QRLMailerAccount::Reader::operator()(const QRLMessageIterator& it,
                                         QRLMailerAccount& account) const {
  if (it.seekPresence(kElemName) == 0 && it.getValue(account.name, kElemName) != 0) return -1;
  if (it.seekPresence(kElemAccountValue) != 0) return 0;
  return it.getValue(account.value, kElemAccountValue) == 0 ? 0 : -1;
}

int QRLMailerAccount::Writer::operator()(QRLMessageIterator& it,
                                         const QRLMailerAccount& account) const {
  if (it.putValue(account.name, kElemName) != 0) return -1;
  if (it.putValue(account.value, kElemAccountValue) != 0) return -1;
  return 0;
}

QRLMailerConfig::QRLMailerConfig() : flag(false), firstAccount(), secondAccount() {}
QRLMailerConfig::QRLMailerConfig(const QRLMailerConfig& other) = default;
QRLMailerConfig& QRLMailerConfig::operator=(const QRLMailerConfig& other) = default;
QRLMailerConfig::~QRLMailerConfig() = default;

int QRLMailerConfig::merge(const QRLMailerConfig& other) {
  flag = other.flag;
  if (other.firstAccount.isSet()) firstAccount.set(other.firstAccount.get());
  if (other.secondAccount.isSet()) secondAccount.set(other.secondAccount.get());
  return 0;
}

int QRLMailerConfig::Reader::operator()(const QRLMessageIterator& it,
                                        QRLMailerConfig& config) const {
  if (it.getValue(config.flag, kElemMailerFlag) != 0) return -1;
  if (it.seek(kElemAccounts) != 0) return 0;
  // Both accounts are read inside 2151; the iterator steps back up on every
  // path so that callers go on from the record's own node.
  int result = readAccount(it, config.firstAccount, kElemFirstAccount);
  if (result == 0) result = readAccount(it, config.secondAccount, kElemSection);
  it.seekUp();
  return result;
}

int QRLMailerConfig::Writer::operator()(QRLMessageIterator& it,
                                        const QRLMailerConfig& config) const {
  if (it.putValue(config.flag ? 1 : 0, kElemMailerFlag) != 0) return -1;
  if (it.newChild(kElemAccounts) != 0) return -1;
  int result = 0;
  if (config.firstAccount.isSet() &&
      it.putObject(config.firstAccount.get(), QRLMailerAccount::Writer(), kElemFirstAccount) != 0)
    result = -1;
  if (result == 0 && config.secondAccount.isSet() &&
      it.putObject(config.secondAccount.get(), QRLMailerAccount::Writer(), kElemSection) != 0)
    result = -1;
  it.seekUp();
  return result;
}

// Out of line: the virtual table and type information live in this library.
QRLMailerBase::~QRLMailerBase() = default;

}  // namespace QRL
