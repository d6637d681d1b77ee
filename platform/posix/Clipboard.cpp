// The Linux clipboard: one text held inside the process (no display needed);
// the edit boxes of the window toolkit copy and paste through it.
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Platform.h"

namespace qlp {
namespace {
std::mutex g_clipboardLock;
std::optional<std::string> g_clipboardText;
}  // namespace

bool ClipboardSetText(const char* text, size_t length) {
  if (!text) return false;
  const void* zero = std::memchr(text, 0, length);
  const size_t kept = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : length;
  std::lock_guard<std::mutex> lock(g_clipboardLock);
  g_clipboardText.emplace(text, kept);
  return true;
}

bool ClipboardGetText(std::string* out) {
  std::lock_guard<std::mutex> lock(g_clipboardLock);
  if (!g_clipboardText) return false;
  *out = *g_clipboardText;
  return true;
}

bool ClipboardClear() {
  std::lock_guard<std::mutex> lock(g_clipboardLock);
  g_clipboardText.reset();
  return true;
}

}  // namespace qlp
