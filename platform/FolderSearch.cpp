// Our own wildcard matcher (Win32 find rules) and find-first/next over a folder
// listing, identical on both builds; used by the disk scans of the file layer.
#include <algorithm>

#include "platform/PlatformInternal.h"

namespace qlp {
namespace {

using internal::FoldAscii;

// "*" any run, "?" exactly one character, ASCII case folded. Greedy with one
// backtrack point: on a mismatch the last "*" swallows one more character.
bool MatchPlain(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool WildcardMatch(const char* pattern, const char* name) {
  if (!pattern || !name || !*name) return false;
  std::string_view pat(pattern), nm(name);
  const bool nameHasDot = nm.find('.') != std::string_view::npos;
  // "x.*": the extension may also be absent ("*.*" thus matches every name).
  if (pat.size() >= 2 && pat.substr(pat.size() - 2) == ".*") {
    if (MatchPlain(pat, nm)) return true;
    return !nameHasDot && MatchPlain(pat.substr(0, pat.size() - 2), nm);
  }
  // "x.": names without a dot only ("*." lists names without an extension).
  if (!pat.empty() && pat.back() == '.') return !nameHasDot && MatchPlain(pat.substr(0, pat.size() - 1), nm);
  return MatchPlain(pat, nm);
}

bool FindEntries(const char* pattern, std::vector<FolderEntry>* out) {
  if (!out) return false;
  out->clear();
  if (!pattern) return false;
  const std::string_view whole(pattern);
  const size_t cut = whole.find_last_of("/\\");
  const std::string folder = cut == std::string_view::npos ? std::string(".") : std::string(whole.substr(0, cut + 1));
  const char* namePattern = cut == std::string_view::npos ? pattern : pattern + cut + 1;
  std::vector<FolderEntry> all;
  if (!ListFolder(folder.c_str(), &all)) return false;
  for (auto& entry : all)
    if (WildcardMatch(namePattern, entry.name.c_str())) out->push_back(std::move(entry));
  std::sort(out->begin(), out->end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return !out->empty();
}

}  // namespace qlp
