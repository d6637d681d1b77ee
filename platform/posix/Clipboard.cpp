// The Linux clipboard: blocks by format held inside the process (no display
// needed), with formats registered by name as Windows numbers them; the edit
// boxes of the window toolkit copy and paste through it.
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/Platform.h"

namespace qlp {
namespace {
// Keeps one block of data at a time, although the store is a map by format: both setters empty it
// before they write. Text is simply the block under the text format, so the text calls and the raw
// data calls see each other's content. One mutex guards the blocks and the registered names, and
// clearing the blocks leaves the names registered.
constexpr uint32_t kTextFormat = 1;  // CF_TEXT
constexpr uint32_t kFirstRegisteredFormat = 0xC000;

std::mutex g_clipboardLock;
std::map<uint32_t, std::string> g_clipboardBlocks;
std::map<std::string, uint32_t> g_registeredFormats;  // by the name in lower case
}  // namespace

bool ClipboardSetText(const char* text, size_t length) {
  if (!text) return false;
  const void* zero = std::memchr(text, 0, length);
  // Text ends at the first zero byte within length; the stored block then gets exactly one
  // terminator.
  const size_t kept = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : length;
  std::lock_guard<std::mutex> lock(g_clipboardLock);
  g_clipboardBlocks.clear();
  g_clipboardBlocks[kTextFormat] = std::string(text, kept) + '\0';
  return true;
}

bool ClipboardGetText(std::string* out) {
  std::lock_guard<std::mutex> lock(g_clipboardLock);
  const auto found = g_clipboardBlocks.find(kTextFormat);
  if (found == g_clipboardBlocks.end()) return false;
  // The block may come from ClipboardSetData without a terminator, so the search stops at its
  // size.
  out->assign(found->second.c_str(), strnlen(found->second.data(), found->second.size()));
  return true;
}

bool ClipboardClear() {
  std::lock_guard<std::mutex> lock(g_clipboardLock);
  g_clipboardBlocks.clear();
  return true;
}

uint32_t ClipboardRegisterFormat(const char* name) {
  if (!name || !*name) return 0;
  std::string key(name);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  std::lock_guard<std::mutex> lock(g_clipboardLock);
  const auto found = g_registeredFormats.find(key);
  if (found != g_registeredFormats.end()) return found->second;
  // Names are never removed, so the map's size gives the next free number: 0xC000, then 0xC001.
  const uint32_t id = kFirstRegisteredFormat + uint32_t(g_registeredFormats.size());
  g_registeredFormats.emplace(key, id);
  return id;
}

bool ClipboardSetData(uint32_t format, const void* bytes, size_t count) {
  // A null pointer is fine with a count of 0 and stores an empty block, which ClipboardGetData
  // still finds.
  if (format == 0 || (!bytes && count)) return false;
  std::lock_guard<std::mutex> lock(g_clipboardLock);
  g_clipboardBlocks.clear();
  g_clipboardBlocks[format] = count ? std::string(static_cast<const char*>(bytes), count) : std::string();
  return true;
}

bool ClipboardGetData(uint32_t format, std::string* out) {
  std::lock_guard<std::mutex> lock(g_clipboardLock);
  const auto found = g_clipboardBlocks.find(format);
  if (found == g_clipboardBlocks.end()) return false;
  *out = found->second;
  return true;
}

}  // namespace qlp
