#include <QRLFunctionalityCore/QRLToken.h>

namespace QRL {

BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
    case DLL_THREAD_ATTACH:
      QRLToken::attachThread();
      break;
    case DLL_THREAD_DETACH:
    case DLL_PROCESS_DETACH:
      QRLToken::detachThread();
      break;
    default:
      break;
  }
  return TRUE;
}

namespace {

// Linux has no loader call into the library. This object stands in for it:
// built at load, it attaches the loading thread; destroyed at unload or
// exit, it frees that thread's token. Exit-time destructors run in reverse
// order of construction, so this one runs before any static built earlier
// is gone, the token slot among them: the slot is a function-local static
// that the attach itself builds. This unit is linked last, so that the
// attach runs once every other static of the library exists; what it
// touches is built on first use or constant-initialised anyway.
//
// The same holds for every unit that adds static objects (constants,
// locks, registration objects): they are built before the attach, and
// destroyed after the detach, in reverse. A registration object holds a
// share of its base's registry data, so that data goes only with the last
// registration of the base. The first-use objects the attach needs (the
// token slot, the null SID of a default token) are built by the attach
// itself before it stores anything, so they too outlive the detach.
//
// There is no thread-attach notification either: a thread is attached on
// its first use of the current token, and the storage cleanup at thread
// exit stands in for the thread detach.
struct LoadHooks {
  LoadHooks() { DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr); }
  ~LoadHooks() { DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); }
  LoadHooks(const LoadHooks&) = delete;
  LoadHooks& operator=(const LoadHooks&) = delete;
};

const LoadHooks loadHooks;

}  // namespace

}  // namespace QRL
