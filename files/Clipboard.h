// Plain 8-bit text copy and paste through the system clipboard (an in-process
// clipboard on Linux). The window toolkit's edit boxes use it.
#pragma once

#include <cstdint>

namespace ql {

class CClipboard {
 public:
  CClipboard() = default;
  CClipboard(const CClipboard&) = delete;
  CClipboard& operator=(const CClipboard&) = delete;
  ~CClipboard();  // frees the last text read

  // Puts the first length bytes of text on the clipboard in the text format.
  void SetText(const char* text, int length);
  void PutText(const char* text);  // the whole NUL-terminated text
  // The text on the clipboard (always NUL-terminated), or null when there is
  // none. The block stays owned here and is valid until the next read.
  const char* GetText();
  const char* GetData(const char* formatName);

 private:
  char* m_LastText = nullptr;
};

CClipboard& GetClipboard();  // built on first use, destroyed at exit

// 1 (the text format) for "Text" in any letter case; 0 for any other name:
// only the text format is carried by the platform layer.
uint32_t GetClipboardFormatId(const char* name);
// Replaces the clipboard with count bytes in the named format; false (the
// clipboard unchanged) when the format is not the text one or the system refuses.
bool WriteClipboardData(const char* formatName, const void* bytes, uint32_t count);
// A heap copy (std::free) of the clipboard's data in the named format with a
// terminating 0 added, and its size without that 0; null when there is none.
char* ReadClipboardData(const char* formatName, uint32_t* size);

}  // namespace ql
