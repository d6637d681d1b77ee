// The recursive mutex over the platform layer and the load-time holder of the
// internet client's status queue.
#include "core/Mutex.h"

#include "platform/Platform.h"

namespace ql {

CWin32Mutex::CWin32Mutex() : m_Handle(qlp::MutexCreate()) {}
CWin32Mutex::~CWin32Mutex() { qlp::MutexDestroy(m_Handle); }
void CWin32Mutex::Lock() { qlp::MutexLock(m_Handle); }
void CWin32Mutex::Unlock() { qlp::MutexUnlock(m_Handle); }

CMutex* CreateMutexObject() { return new CWin32Mutex(); }

CMutexHolder::CMutexHolder() : m_Mutex(CreateMutexObject()) {}
CMutexHolder::~CMutexHolder() { delete m_Mutex; }

CMutexHolder& GetStatusQueueMutexHolder() {
  static CMutexHolder holder;
  return holder;
}

namespace {
// Built at load, as the status queue expects it to exist before any transfer.
[[maybe_unused]] const bool g_statusQueueMutexBuilt = (GetStatusQueueMutexHolder(), true);
}  // namespace

}  // namespace ql
