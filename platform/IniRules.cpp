// The checks both builds make before an INI write, so that a name or value can
// never add lines or sections to the file (the window toolkit's settings).
#include <cstring>

#include "platform/PlatformInternal.h"

namespace qlp::internal {
namespace {
bool HasAny(const char* text, const char* characters) { return text && std::strpbrk(text, characters) != nullptr; }
}  // namespace

bool IsSafeIniWrite(const char* section, const char* key, const char* value) {
  if (!section || !*section || HasAny(section, "\r\n]")) return false;
  if (key && (!*key || HasAny(key, "\r\n=") || key[0] == '[' || key[0] == ';')) return false;
  return !HasAny(value, "\r\n");
}

}  // namespace qlp::internal
