// The recursive mutex on Linux (a recursive pthread mutex); the internet
// client's status queue is its one user.
#include <pthread.h>

#include "platform/Platform.h"

namespace qlp {

struct MutexHandle {
  pthread_mutex_t mutex;
};

MutexHandle* MutexCreate() {
  auto* m = new MutexHandle;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  const int result = pthread_mutex_init(&m->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  if (result != 0) {
    delete m;
    return nullptr;
  }
  return m;
}

void MutexLock(MutexHandle* m) {
  if (m) pthread_mutex_lock(&m->mutex);
}

void MutexUnlock(MutexHandle* m) {
  if (m) pthread_mutex_unlock(&m->mutex);
}

void MutexDestroy(MutexHandle* m) {
  if (!m) return;
  pthread_mutex_destroy(&m->mutex);
  delete m;
}

}  // namespace qlp
