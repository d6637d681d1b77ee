// The recursive mutex of the library (CMutex, CWin32Mutex) and its holder; the
// internet client's status queue is the one user.
#pragma once

namespace qlp {
struct MutexHandle;
}

namespace ql {

class CMutex {
 public:
  virtual ~CMutex() = default;
  virtual void Lock() = 0;    // waits without limit; the owning thread may lock again
  virtual void Unlock() = 0;  // releases one level of ownership
};

// One unnamed system mutex, created unowned.
class CWin32Mutex : public CMutex {
 public:
  CWin32Mutex();
  ~CWin32Mutex() override;
  CWin32Mutex(const CWin32Mutex&) = delete;
  CWin32Mutex& operator=(const CWin32Mutex&) = delete;
  void Lock() override;
  void Unlock() override;

 private:
  qlp::MutexHandle* m_Handle;
};

// A new CWin32Mutex on the ordinary heap.
CMutex* CreateMutexObject();

// Owns one mutex made by CreateMutexObject.
class CMutexHolder {
 public:
  CMutexHolder();
  ~CMutexHolder();
  CMutexHolder(const CMutexHolder&) = delete;
  CMutexHolder& operator=(const CMutexHolder&) = delete;
  CMutex* GetMutex() const { return m_Mutex; }
  void Lock() { m_Mutex->Lock(); }
  void Unlock() { m_Mutex->Unlock(); }

 private:
  CMutex* m_Mutex;
};

// The holder that guards the internet client's status queue, built at load.
CMutexHolder& GetStatusQueueMutexHolder();

}  // namespace ql
