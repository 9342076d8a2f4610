#include <QRLCommon/QRLLock.h>

namespace QRL {

// Errors are not reported: a recursive mutex fails only on a recursion
// count overflow or an unlock by a thread that does not hold it, and then
// the lock state is left as it was.
void QRLLock::lock() noexcept { pthread_mutex_lock(&mutex_); }

void QRLLock::unlock() noexcept { pthread_mutex_unlock(&mutex_); }

}  // namespace QRL
