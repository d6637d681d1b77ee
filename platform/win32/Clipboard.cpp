// The Windows clipboard in the standard text format (CF_TEXT) and in formats
// registered by name, without an owner window; the edit boxes of the window
// toolkit copy and paste through it.
#include "platform/win32/Win32.h"

namespace qlp {

// The block is filled before the clipboard is opened: when it cannot be made,
// the clipboard keeps what it held.
bool ClipboardSetText(const char* text, size_t length) {
  if (!text) return false;
  const void* zero = std::memchr(text, 0, length);
  const size_t kept = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : length;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, kept + 1);
  if (!block) return false;
  char* bytes = static_cast<char*>(GlobalLock(block));
  if (!bytes) {
    GlobalFree(block);
    return false;
  }
  std::memcpy(bytes, text, kept);
  bytes[kept] = '\0';
  GlobalUnlock(block);
  if (!OpenClipboard(nullptr)) {
    GlobalFree(block);
    return false;
  }
  EmptyClipboard();
  const bool placed = SetClipboardData(CF_TEXT, block) != nullptr;  // the clipboard owns it now
  CloseClipboard();
  if (!placed) GlobalFree(block);
  return placed;
}

// The text ends at its first zero or at the block's size, whichever comes first.
bool ClipboardGetText(std::string* out) {
  if (!OpenClipboard(nullptr)) return false;
  bool found = false;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
      out->assign(bytes, strnlen(bytes, GlobalSize(data)));
      GlobalUnlock(data);
      found = true;
    }
  }
  CloseClipboard();
  return found;
}

uint32_t ClipboardRegisterFormat(const char* name) {
  if (!name || !*name) return 0;
  return RegisterClipboardFormatA(name);
}

// As with text, the block is filled before the clipboard is opened.
bool ClipboardSetData(uint32_t format, const void* bytes, size_t count) {
  if (format == 0 || (!bytes && count)) return false;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, count ? count : 1);
  if (!block) return false;
  char* data = static_cast<char*>(GlobalLock(block));
  if (!data) {
    GlobalFree(block);
    return false;
  }
  if (count) std::memcpy(data, bytes, count);
  GlobalUnlock(block);
  if (!OpenClipboard(nullptr)) {
    GlobalFree(block);
    return false;
  }
  EmptyClipboard();
  const bool placed = SetClipboardData(format, block) != nullptr;
  CloseClipboard();
  if (!placed) GlobalFree(block);
  return placed;
}

bool ClipboardGetData(uint32_t format, std::string* out) {
  if (format == 0 || !OpenClipboard(nullptr)) return false;
  bool found = false;
  if (HANDLE data = GetClipboardData(format)) {
    if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
      out->assign(bytes, GlobalSize(data));
      GlobalUnlock(data);
      found = true;
    }
  }
  CloseClipboard();
  return found;
}

bool ClipboardClear() {
  if (!OpenClipboard(nullptr)) return false;
  const bool ok = EmptyClipboard() != 0;
  CloseClipboard();
  return ok;
}

}  // namespace qlp
