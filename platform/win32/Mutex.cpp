// The recursive mutex on Windows (an unnamed Win32 mutex: its owner may lock it
// again); the internet client's status queue is its one user.
#include "platform/win32/Win32.h"

namespace qlp {

struct MutexHandle {
  HANDLE handle;
};

MutexHandle* MutexCreate() {
  HANDLE handle = CreateMutexA(nullptr, FALSE, nullptr);
  return handle ? new MutexHandle{handle} : nullptr;
}

void MutexLock(MutexHandle* m) {
  if (m) WaitForSingleObject(m->handle, INFINITE);
}

void MutexUnlock(MutexHandle* m) {
  if (m) ReleaseMutex(m->handle);
}

void MutexDestroy(MutexHandle* m) {
  if (!m) return;
  CloseHandle(m->handle);
  delete m;
}

}  // namespace qlp
