/*
 * Wraps pthread thread-specific storage behind unsigned long keys, turning pthread error codes
 * into -1. TSS_get returns null both for an unknown key and for a value not set in the calling
 * thread.
 */
#include <QRLCommon/QRLTSS.h>
#include <pthread.h>

#include <limits>

namespace QRL {

namespace {

// A key that cannot have come from pthread_key_create.
bool unknownKey(unsigned long key) noexcept {
  // Must come before the narrowing cast: with a 32-bit pthread_key_t, 4294967299 would turn into
  // key 3.
  return key > std::numeric_limits<pthread_key_t>::max();
}

}  // namespace

int TSS_key_create(unsigned long* key, void (*cleanup)(void*)) {
  if (!key) {
    return -1;
  }
  pthread_key_t k;
  if (pthread_key_create(&k, cleanup) != 0) {
    return -1;
  }
  *key = k;
  return 0;
}

void* TSS_get(unsigned long key) {
  if (unknownKey(key)) {
    return nullptr;
  }
  return pthread_getspecific(static_cast<pthread_key_t>(key));
}

int TSS_set(unsigned long key, void* value) {
  if (unknownKey(key)) {
    return -1;
  }
  return pthread_setspecific(static_cast<pthread_key_t>(key), value) == 0 ? 0 : -1;
}

int TSS_key_delete(unsigned long key) {
  if (unknownKey(key)) {
    return -1;
  }
  return pthread_key_delete(static_cast<pthread_key_t>(key)) == 0 ? 0 : -1;
}

}  // namespace QRL
