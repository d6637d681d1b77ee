// The fatal data error ends the process with exit code -1 after its box; the
// message box helper; the recursive mutex.
#include <cstdio>
#include <thread>

#include "core/FatalError.h"
#include "core/Mutex.h"
#include "core/PlatformHelpers.h"
#include "platform/Platform.h"
#include "tests/support/RecursiveMutexCheck.h"
#include "tests/support/TestSupport.h"

namespace {

// Exit code -1: 255 natively; 0xFFFFFFFF, read as -1, on Windows.
bool ExitedWithMinusOne(int status) {
  // A native exit status keeps only the low 8 bits of the code, and -1 & 0xFF is 255, so either
  // form is accepted.
  return ::testing::ExitedWithCode(255)(status) || ::testing::ExitedWithCode(-1)(status);
}

// Writes to stderr because the death tests match their pattern against the stderr of the child
// process.
void PrintBox(const char* caption, const char* text) {
  std::fprintf(stderr, "box[%s|%s]\n", caption, text);
  std::fflush(stderr);
}

TEST(FatalDataErrorDeathTest, ShowsTheBoxThenExitsWithMinusOne) {
  // The statement runs in a child process, so the hook set there never reaches the other tests.
  EXPECT_EXIT(
      {
        qlp::SetMessageBoxHook(PrintBox);
        ql::FatalDataError("Fatal Not Found Error", "Unable to find \"Logo\"");
      },
      ExitedWithMinusOne, "box\\[Fatal Not Found Error\\|Unable to find \"Logo\"\\]");
}

TEST(FatalDataErrorDeathTest, ExitsEvenWhenTheHandlerReturns) {
  // The handler simply returns, and FatalDataError must still end the process.
  EXPECT_EXIT(
      {
        ql::SetFatalHandler([](const char* caption, const char*) { std::fprintf(stderr, "handled %s\n", caption); });
        ql::FatalDataError("Fatal Error", "bad item");
      },
      ExitedWithMinusOne, "handled Fatal Error");
}

TEST(FatalDataError, CaptureTurnsItIntoAnException) {
  // Boxes captured by earlier tests may still be in the list, so only the change in its size is
  // compared.
  const size_t boxes = qltest::CapturedBoxes().size();
  EXPECT_FATAL(ql::FatalDataError("FATAL ERROR!", "Item \"Width\" of \"a.txt\""), "FATAL ERROR!", "\"Width\"");
  EXPECT_EQ(boxes, qltest::CapturedBoxes().size());  // the handler replaces the box
}

TEST(ShowMessageBox, ReachesTheBoxHook) {
  const size_t before = qltest::CapturedBoxes().size();
  ql::ShowMessageBox("JPEG Error", "warning text");
  // Stops here on failure, since back() on an empty list is undefined.
  ASSERT_EQ(before + 1, qltest::CapturedBoxes().size());
  EXPECT_EQ("JPEG Error", qltest::CapturedBoxes().back().caption);
  EXPECT_EQ("warning text", qltest::CapturedBoxes().back().text);
}

TEST(Mutex, HeldUntilEveryLockIsUnlocked) {
  ql::CMutex* mutex = ql::CreateMutexObject();
  ASSERT_NE(nullptr, mutex);
  // The check gets locking and unlocking as callables, and its result decides whether the mutex
  // may be destroyed.
  if (qltest::ExpectRecursiveMutexHolds([mutex] { mutex->Lock(); }, [mutex] { mutex->Unlock(); }))
    delete mutex;  // else a thread may still wait on it
}

TEST(Mutex, RecursiveAndExclusive) {
  ql::CMutexHolder holder;
  ql::CMutex* mutex = holder.GetMutex();
  ASSERT_NE(nullptr, mutex);

  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      // The holder and the mutex it returned are locked one inside the other, so a mutex that is
      // not recursive would block its own thread here.
      holder.Lock();
      mutex->Lock();
      // Reading and writing in separate steps lets a lost update show if both threads ever get in
      // together.
      long value = counter;
      counter = value + 1;
      mutex->Unlock();
      holder.Unlock();
    }
  };
  std::thread a(work), b(work);
  // Both threads must have ended before counter is read without the lock; 2 * 20000 steps give
  // 40000.
  a.join();
  b.join();
  EXPECT_EQ(40000, counter);

  ql::CMutex* made = ql::CreateMutexObject();
  made->Lock();
  made->Unlock();
  delete made;
  EXPECT_NE(nullptr, ql::GetStatusQueueMutexHolder().GetMutex());
}

}  // namespace
