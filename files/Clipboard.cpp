// CClipboard over the platform's clipboard calls (text and registered formats,
// the "HTML Format" description); the last text read is kept here until the
// next read. Used by the toolkit's edit boxes.
#include "files/Clipboard.h"

#include <cstdio>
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

uint32_t GetClipboardFormatId(const char* name) {
  return IsTextName(name) ? kTextFormat : qlp::ClipboardRegisterFormat(name);
}

namespace {

// A heap copy of bytes with a 0 after them.
char* TerminatedCopy(const std::string& bytes, uint32_t* size) {
  char* copy = static_cast<char*>(std::malloc(bytes.size() + 1));
  if (!copy)
    return nullptr;
  std::memcpy(copy, bytes.data(), bytes.size());
  copy[bytes.size()] = 0;  // even when the system's block carried none
  if (size)
    *size = uint32_t(bytes.size());
  return copy;
}

// ------------------------------------------------------------ the HTML description

constexpr char kFragmentStart[] = "<!--StartFragment-->";
constexpr char kFragmentEnd[] = "<!--EndFragment-->";
constexpr char kDocumentStart[] = "<html><body>\r\n";
constexpr char kDocumentEnd[] = "\r\n</body></html>";

// The header with its four offsets (ten digits each, so its length is fixed).
std::string HtmlHeader(size_t startHtml, size_t endHtml, size_t startFragment, size_t endFragment) {
  char header[160];
  std::snprintf(header, sizeof header,
                "Version:0.9\r\nStartHTML:%010u\r\nEndHTML:%010u\r\nStartFragment:%010u\r\nEndFragment:%010u\r\n",
                unsigned(startHtml), unsigned(endHtml), unsigned(startFragment), unsigned(endFragment));
  return header;
}

// The number after "Name:" at a line's start in the header (the text before
// the document), or -1 when it is missing or not a number that fits.
long long HeaderNumber(const std::string& block, size_t headerEnd, const char* name) {
  const std::string key = std::string(name) + ":";
  for (size_t line = 0; line < headerEnd;) {
    if (block.compare(line, key.size(), key) == 0) {
      size_t at = line + key.size();
      long long value = 0;
      size_t digits = 0;
      for (; at < headerEnd && block[at] >= '0' && block[at] <= '9' && digits < 12; ++at, ++digits)
        value = value * 10 + (block[at] - '0');
      return digits ? value : -1;
    }
    const size_t next = block.find('\n', line);
    if (next == std::string::npos)
      break;
    line = next + 1;
  }
  return -1;
}

}  // namespace

void CClipboard::SetHtml(const char* fragment, int length) {
  if (!fragment || length < 0)
    return;
  const size_t headerLength = HtmlHeader(0, 0, 0, 0).size();
  const size_t startHtml = headerLength;
  const size_t startFragment = startHtml + std::strlen(kDocumentStart) + std::strlen(kFragmentStart);
  const size_t endFragment = startFragment + size_t(length);
  const size_t endHtml = endFragment + std::strlen(kFragmentEnd) + std::strlen(kDocumentEnd);
  std::string block = HtmlHeader(startHtml, endHtml, startFragment, endFragment);
  block += kDocumentStart;
  block += kFragmentStart;
  block.append(fragment, size_t(length));
  block += kFragmentEnd;
  block += kDocumentEnd;
  WriteClipboardData(kHtmlClipboardFormat, block.c_str(), uint32_t(block.size() + 1));
}

const char* CClipboard::GetHtml() {
  std::free(m_LastText);
  m_LastText = nullptr;
  std::string block;
  if (!qlp::ClipboardGetData(GetClipboardFormatId(kHtmlClipboardFormat), &block))
    return nullptr;
  // Offsets count from the block's start; the header ends where the document starts.
  const long long startHtml = HeaderNumber(block, block.size(), "StartHTML");
  const size_t headerEnd = startHtml > 0 && size_t(startHtml) <= block.size() ? size_t(startHtml) : block.size();
  const long long start = HeaderNumber(block, headerEnd, "StartFragment");
  const long long end = HeaderNumber(block, headerEnd, "EndFragment");
  if (start < 0 || end < start || size_t(end) > block.size())
    return nullptr;
  m_LastText = TerminatedCopy(block.substr(size_t(start), size_t(end - start)), nullptr);
  return m_LastText;
}

bool WriteClipboardData(const char* formatName, const void* bytes, uint32_t count) {
  const uint32_t format = GetClipboardFormatId(formatName);
  if (format == 0 || (!bytes && count))
    return false;
  if (format != kTextFormat)
    return qlp::ClipboardSetData(format, bytes, count);
  // The text format ends at its first 0.
  const char* text = static_cast<const char*>(bytes);
  size_t length = 0;
  while (length < count && text[length])
    ++length;
  return qlp::ClipboardSetText(text ? text : "", length);
}

char* ReadClipboardData(const char* formatName, uint32_t* size) {
  const uint32_t format = GetClipboardFormatId(formatName);
  if (format == 0)
    return nullptr;
  std::string bytes;
  if (!(format == kTextFormat ? qlp::ClipboardGetText(&bytes) : qlp::ClipboardGetData(format, &bytes)))
    return nullptr;
  return TerminatedCopy(bytes, size);
}

}  // namespace ql
