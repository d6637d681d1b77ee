// Linux stand-ins for the debugger output, message boxes, the cursor and the
// desktop window; used through the hooks in platform/Hooks.cpp.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/posix/PosixCommon.h"

namespace qlp {
namespace {
std::mutex g_outputLock;
}

namespace internal {

// Silent unless QL_DEBUG_OUTPUT is "stderr" or a file path (appended to); the
// setting is read on every call.
void NativeDebugOutput(const char* text) {
  const char* target = std::getenv("QL_DEBUG_OUTPUT");
  if (!target || !*target) return;
  std::lock_guard<std::mutex> lock(g_outputLock);
  if (std::strcmp(target, "stderr") == 0) {
    posix::WriteAll(STDERR_FILENO, text, std::strlen(text));
    return;
  }
  const int fd = open(target, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  posix::WriteAll(fd, text, std::strlen(text));
  close(fd);
}

void NativeMessageBox(const char* caption, const char* text) {
  const std::string report = std::string("[") + caption + "]\n" + text + "\n";
  std::lock_guard<std::mutex> lock(g_outputLock);
  posix::WriteAll(STDERR_FILENO, report.data(), report.size());
}

}  // namespace internal

// No pointer or desktop window to manage here.
void SetArrowCursor() {}
void HideCursor() {}
namespace internal {
void NativeBringDesktopToFront() {}
}  // namespace internal

void ExitProcessWithCode(int code) { std::exit(code); }

}  // namespace qlp
