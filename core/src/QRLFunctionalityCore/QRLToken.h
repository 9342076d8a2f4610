#pragma once
// On whose behalf the agent acts: the security token, the current token of
// each thread, and the library entry point that gives threads their token.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLProperty.h>
#include <QRLFunctionalityCore/QRLRealm.h>
#include <QRLFunctionalityCore/QRLSID.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <win32/QRLWinTypes.h>

#include <set>
#include <string>

namespace QRL {

// The library entry point, in the shape of the Windows loader's: reasons
// DLL_PROCESS_ATTACH and DLL_THREAD_ATTACH give the calling thread a copy of
// the agent token, DLL_THREAD_DETACH and DLL_PROCESS_DETACH free the calling
// thread's token. Returns TRUE for every reason. The library calls it itself
// at load and unload; threads are attached on their first use of the token.
QRLFC_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

struct QRLFC_EXPORT QRLToken {
  QRLSID user;
  std::set<QRLSID> groups;
  // Groups a restriction has set aside; they grant nothing.
  std::set<QRLSID> restrictedGroups;
  std::set<std::string> strings;
  QRLOptionalProperty<QRLAuthName> authName;

  QRLToken();
  QRLToken(const QRLToken&);
  QRLToken& operator=(const QRLToken&);
  ~QRLToken();

  // The user or a group is an administrator of the local environment, a
  // built-in administrator or a domain administrator. An empty SID and
  // the null SID never are.
  bool isLocalAdministrators() const;
  // The same for the administrators of eid; the null id names no
  // environment, so then only the built-in and domain administrators
  // count.
  bool isEnvAdministrators(const QRLEID& eid) const;

  // Narrows this token to what both tokens grant: groups and strings
  // become the intersections, and every group only one of the two had, as
  // well as the other's restricted groups, joins the restricted groups.
  // The user and the authentication name stay.
  void restrict(const QRLToken& by);

  // The calling thread's current token. The reference stays valid on
  // this thread until the thread detaches (a DLL_THREAD_DETACH through
  // DllMain, or the thread's end), and shows what later setCurrent calls
  // put there. Do not hand it to another thread.
  static const QRLToken& getCurrent();
  // Makes a copy of token current on this thread; returns the previous.
  static QRLToken setCurrent(const QRLToken& token);
  // The agent's own principal with the local administrators group once a
  // local environment id is configured; before that a token of the null
  // SID, which is no administrator.
  static const QRLToken getAgentToken();

  // Only the user SID must be readable; an absent or unreadable list
  // leaves fewer entries, an absent 1026 leaves authName as it was.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLToken& token) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 147; }
    int operator()(QRLMessageIterator& it, const QRLToken& token) const;
  };

 private:
  friend BOOL DllMain(HINSTANCE, DWORD, LPVOID);

  static QRLToken& getCurrentInternal();
  // Entry point actions for the calling thread.
  static void attachThread();
  static void detachThread();
};

// Makes a token current on this thread for the holder's lifetime.
class QRLFC_EXPORT QRLTokenHolder {
 public:
  explicit QRLTokenHolder(const QRLToken& token);
  // A copy restores the same previous token when it goes.
  QRLTokenHolder(const QRLTokenHolder& other);
  QRLTokenHolder& operator=(const QRLTokenHolder& other);
  ~QRLTokenHolder();

 private:
  QRLToken m_previous;
};

}  // namespace QRL
