// CClipboard over the platform's text clipboard calls; the last text read is
// kept here until the next read. Used by the toolkit's edit boxes.
#include "files/Clipboard.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Platform.h"

namespace ql {

namespace {

constexpr uint32_t kTextFormat = 1;

bool IsTextName(const char* name) {
  static const char kText[] = "text";
  if (!name || std::strlen(name) != 4)
    return false;
  for (int i = 0; i < 4; ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z')
      c = char(c + 32);
    if (c != kText[i])
      return false;
  }
  return true;
}

}  // namespace

CClipboard::~CClipboard() { std::free(m_LastText); }

void CClipboard::SetText(const char* text, int length) {
  if (!text || length < 0)
    return;
  char* block = static_cast<char*>(std::malloc(size_t(length) + 1));
  if (!block)
    return;
  std::memcpy(block, text, size_t(length));
  block[length] = 0;
  PutText(block);
  std::free(block);
}

void CClipboard::PutText(const char* text) {
  if (text)
    WriteClipboardData("Text", text, uint32_t(std::strlen(text)) + 1);
}

const char* CClipboard::GetText() { return GetData("Text"); }

const char* CClipboard::GetData(const char* formatName) {
  char* data = ReadClipboardData(formatName, nullptr);
  std::free(m_LastText);
  m_LastText = data;
  return m_LastText;
}

CClipboard& GetClipboard() {
  static CClipboard clipboard;
  return clipboard;
}

uint32_t GetClipboardFormatId(const char* name) { return IsTextName(name) ? kTextFormat : 0; }

bool WriteClipboardData(const char* formatName, const void* bytes, uint32_t count) {
  if (GetClipboardFormatId(formatName) != kTextFormat || (!bytes && count))
    return false;
  // The text format ends at its first 0.
  const char* text = static_cast<const char*>(bytes);
  size_t length = 0;
  while (length < count && text[length])
    ++length;
  return qlp::ClipboardSetText(text ? text : "", length);
}

char* ReadClipboardData(const char* formatName, uint32_t* size) {
  if (GetClipboardFormatId(formatName) != kTextFormat)
    return nullptr;
  std::string text;
  if (!qlp::ClipboardGetText(&text))
    return nullptr;
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (!copy)
    return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;  // even when the system's block carried none
  if (size)
    *size = uint32_t(text.size());
  return copy;
}

}  // namespace ql
