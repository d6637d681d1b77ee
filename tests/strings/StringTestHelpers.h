// Helpers for the string tests: wide strings from UTF-16 literals and the
// codes of a string as a vector, whatever its width.
#pragma once

#include <string>
#include <vector>

#include "core/TextString.h"

namespace stringtest {

inline ql::CTextString Wide(const char16_t* units) {
  int n = 0;
  while (units[n])
    ++n;
  return ql::CTextString(units, n);
}

inline std::vector<int> Codes(const ql::CTextString& s) {
  std::vector<int> codes;
  for (int i = 0; i < s.GetLength(); ++i)
    codes.push_back(s.GetAtUnchecked(i));
  return codes;
}

inline std::vector<int> Codes(const char16_t* units) {
  std::vector<int> codes;
  for (; *units; ++units)
    codes.push_back(*units);
  return codes;
}

// The text of a narrow string (or of the low bytes of a wide one).
inline std::string Narrow(const ql::CTextString& s) {
  std::string text;
  for (int i = 0; i < s.GetLength(); ++i)
    text += char(s.GetAtUnchecked(i));
  return text;
}

}  // namespace stringtest
