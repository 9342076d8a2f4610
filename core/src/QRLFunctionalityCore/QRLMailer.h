#pragma once
// Mail notification records: named templates, mailer accounts and the
// mailer settings with their partial update. Plain values; copy them freely.
// No locks, no log lines. The mailer service QRLMailerBase comes last.
//
// An account's value may hold a password: it travels in the message as it
// is, but is never logged nor put into a text or an exception message.

#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLProperty.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <string>
#include <vector>

namespace QRL {

// A named template (1026) whose text travels Base64-encoded (1328), and a
// presence flag (1607).
struct QRLFC_EXPORT QRLMailTemplate {
  std::string name;
  std::string body;
  bool flag = false;

  // -1 without a readable 1026 or 1328. The flag is only ever set: a node
  // without 1607 leaves it as it was.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLMailTemplate& tmpl) const;
  };
  // 1026, 1328, then 1607 when the flag is set; -1 when either value fails.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLMailTemplate& tmpl) const;
  };
};

// An account: its name (1026) and its value (1099), which may be a secret.
struct QRLFC_EXPORT QRLMailerAccount {
  std::string name;
  std::string value;

  // Each element only when present; -1 when a present one does not read.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLMailerAccount& account) const;
  };
  // Both elements, also when empty; -1 when either fails.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLMailerAccount& account) const;
  };
};

// The mailer settings: a flag (2150, the integer 0 or 1) and up to two
// accounts, 2152 and 1044 inside a child 2151.
class QRLFC_EXPORT QRLMailerConfig {
 public:
  bool flag;
  QRLOptionalProperty<QRLMailerAccount> firstAccount;
  QRLOptionalProperty<QRLMailerAccount> secondAccount;

  // flag false, both accounts unset.
  QRLMailerConfig();
  QRLMailerConfig(const QRLMailerConfig& other);
  QRLMailerConfig& operator=(const QRLMailerConfig& other);
  ~QRLMailerConfig();

  // Takes the other record's flag, and each of its accounts that is set;
  // an account unset there stays as it is here. Always 0.
  int merge(const QRLMailerConfig& other);

  // -1 without a readable 2150 or when a present account does not read; an
  // account absent from the node keeps its value and set-flag. The iterator
  // ends on the node it was given.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLMailerConfig& config) const;
  };
  // 2150, a new child 2151 (empty when no account is set) with the set
  // accounts; -1 at the first failed write, what was written staying. The
  // iterator ends on the node it was given.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLMailerConfig& config) const;
  };
};

// The mailer service: the mail templates, the accounts and the settings of
// the agent's mail notifications. Implemented by the agent's mailer module.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Templates and accounts are named by
// their name. Account values may be secrets: implementations never log them.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLMailerBase : public QRLFunctional {
 public:
  QRLMailerBase() = default;
  QRLMailerBase(const QRLMailerBase&) = default;
  QRLMailerBase& operator=(const QRLMailerBase&) = default;
  virtual ~QRLMailerBase();

  // Every stored template.
  virtual int getTemplates(std::vector<QRLMailTemplate>& templates) = 0;
  // The template of that name.
  virtual int getTemplate(const std::string& name, QRLMailTemplate& tmpl) = 0;
  // Stores the template, replacing one of the same name.
  virtual int setTemplate(const QRLMailTemplate& tmpl) = 0;
  // Drops the template of that name.
  virtual int removeTemplate(const std::string& name) = 0;
  // Every stored account.
  virtual int getAccounts(std::vector<QRLMailerAccount>& accounts) = 0;
  // Stores the account, replacing one of the same name.
  virtual int setAccount(const QRLMailerAccount& account) = 0;
  // Drops the account of that name.
  virtual int removeAccount(const std::string& name) = 0;
  // The mailer settings.
  virtual int getConfig(QRLMailerConfig& config) = 0;
  // Merges config into the settings (QRLMailerConfig::merge: unset accounts stay).
  virtual int setConfig(const QRLMailerConfig& config) = 0;
};

}  // namespace QRL
