// Registry key paths as both builds take them: "\" separated, empty components
// ignored, no control characters; the registry calls of each build use it.
#include <algorithm>

#include "platform/PlatformInternal.h"

namespace qlp::internal {

bool NormalizeRegistryKey(const char* key, std::string* out) {
  out->clear();
  const std::string_view text(key ? key : "");
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\\', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) {
      if (!out->empty()) *out += '\\';
      out->append(text.substr(start, end - start));
    }
    start = end + 1;
  }
  return std::none_of(out->begin(), out->end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace qlp::internal
