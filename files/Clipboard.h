// 8-bit text and the "HTML Format" through the system clipboard (an in-process
// clipboard on Linux), and blocks of any registered format. The window
// toolkit's edit boxes use it.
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

  // An HTML fragment (its first length bytes) in the "HTML Format": the
  // description header with the byte offsets of the document and of the
  // fragment, then a document around the fragment between its markers.
  void SetHtml(const char* fragment, int length);
  // The fragment of the "HTML Format" on the clipboard (NUL-terminated), or
  // null when there is none or its description does not hold together. Owned
  // here like the text, valid until the next read.
  const char* GetHtml();

 private:
  char* m_LastText = nullptr;
};

inline constexpr char kHtmlClipboardFormat[] = "HTML Format";

CClipboard& GetClipboard();  // built on first use, destroyed at exit

// 1 (the text format) for "Text" in any letter case; otherwise the number the
// system registers the name under (the same for the same name in any case),
// 0 for a null or empty name.
uint32_t GetClipboardFormatId(const char* name);
// Replaces the clipboard with count bytes in the named format (text ends at
// its first 0); false (the clipboard unchanged) when the name is empty or the
// system refuses.
bool WriteClipboardData(const char* formatName, const void* bytes, uint32_t count);
// A heap copy (std::free) of the clipboard's data in the named format with a
// terminating 0 added, and its size without that 0 (text: up to its first 0;
// other formats: the whole block as the system keeps it); null when there is none.
char* ReadClipboardData(const char* formatName, uint32_t* size);

}  // namespace ql
