#pragma once
// The session service: the client sessions of the agent, the named values
// each carries, and the registered clients. Implemented by the agent's
// session module.

#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLRealm.h>
#include <QRLFunctionalityCore/QRLSession.h>

#include <string>
#include <vector>

namespace QRL {

// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Sessions and clients are named by
// their id.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLSessionMBase : public QRLFunctional {
 public:
  QRLSessionMBase() = default;
  QRLSessionMBase(const QRLSessionMBase&) = default;
  QRLSessionMBase& operator=(const QRLSessionMBase&) = default;
  virtual ~QRLSessionMBase();

  // Opens a session for the principal, token and address that session
  // holds; on 0 session holds the new session's id and times as well.
  virtual int openSession(QRLSession& session) = 0;
  virtual int getSession(const std::string& id, QRLSession& session) = 0;
  virtual int getSessions(std::vector<QRLSession>& sessions) = 0;
  virtual int updateSession(const QRLSession& session) = 0;
  // Keeps the session from expiring.
  virtual int touchSession(const std::string& id) = 0;
  virtual int closeSession(const std::string& id) = 0;
  // Closes every session of that principal.
  virtual int closeSessions(const QRLAuthName& principal) = 0;

  virtual int getSessionValue(const std::string& id, const std::string& name,
                              QRLSession::ValueData& value) = 0;
  virtual int setSessionValue(const std::string& id, const std::string& name,
                              const QRLSession::ValueData& value) = 0;
  virtual int removeSessionValue(const std::string& id, const std::string& name) = 0;

  virtual int getRegisteredClients(std::vector<QRLRegisteredClient>& clients) = 0;
  virtual int registerClient(const std::string& id) = 0;
  virtual int unregisterClient(const std::string& id) = 0;
};

}  // namespace QRL
