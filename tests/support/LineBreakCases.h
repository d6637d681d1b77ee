// The CR/LF table the line reader tests share: each text with the lines the disk
// rule and the memory rule give. Used by tests/files and tests/zip.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "files/FileHandle.h"
#include "core/TextString.h"

namespace qltest {

using Lines = std::vector<std::string>;

struct LineCase {
  const char* name;
  std::string bytes;
  Lines disk;    // lines from a disk stream (and an archive member)
  Lines memory;  // lines from a memory stream
};

inline const std::vector<LineCase>& LineCases() {
  static const std::vector<LineCase> cases = {
      {"CrLfTwice", "a\r\n\r\nb", {"a", "", "b"}, {"a", "", "b"}},
      {"CrCrLf", "a\r\r\nb", {"a", "b"}, {"a", "", "b"}},
      {"LfCr", "a\n\rb", {"a", "b"}, {"a", "", "b"}},
      {"CrLfLf", "a\r\n\nb", {"a", "b"}, {"a", "", "b"}},
      {"CrCr", "a\r\rb", {"a", "", "b"}, {"a", "", "b"}},
      {"LfLf", "a\n\nb", {"a", "", "b"}, {"a", "", "b"}},
      {"LfCrLf", "a\n\r\nb", {"a", "", "b"}, {"a", "", "b"}},
      {"CrLfCr", "a\r\n\rb", {"a", "", "b"}, {"a", "", "b"}},
      {"LoneCr", "a\rb", {"a", "b"}, {"a", "b"}},
      {"LoneLf", "a\nb", {"a", "b"}, {"a", "b"}},
      {"LastLineWithoutBreak", "a\nb", {"a", "b"}, {"a", "b"}},
      {"TrailingCrLf", "a\r\n", {"a"}, {"a"}},
      {"TrailingLfCr", "a\n\r", {"a"}, {"a", ""}},
      {"OnlyBreak", "\n", {""}, {""}},
      {"Empty", "", {}, {}},
      {"NoBreakAtAll", "abc", {"abc"}, {"abc"}},
  };
  return cases;
}

// Lengths of a padding put before the first line: they move its break across the
// 80-byte first chunk (the chunk's last byte, the byte after it, or far beyond).
inline const std::vector<size_t>& LinePaddings() {
  static const std::vector<size_t> paddings = {0, 76, 77, 78, 79, 200};
  return paddings;
}

// The case's text and lines with padLength 'x' before the first line (the empty
// text stays empty).
inline std::string PaddedBytes(const LineCase& c, size_t padLength) {
  return c.bytes.empty() ? std::string() : std::string(padLength, 'x') + c.bytes;
}

inline Lines PaddedLines(Lines lines, size_t padLength) {
  if (!lines.empty())
    lines[0] = std::string(padLength, 'x') + lines[0];
  return lines;
}

// Lines far longer than the first chunk, with both common breaks.
struct LongLineText {
  std::string bytes;
  Lines lines;
};

inline LongLineText LongLines() {
  const std::string longLine(5000, 'q');
  const std::string medium(81, 'm');
  return {longLine + "\r\n" + medium + "\nend", {longLine, medium, "end"}};
}

// Every line the handle's reader gives (at most 1001, so a reader that never
// ends shows as a failed comparison rather than a hang).
inline Lines ReadAllLines(ql::CFileHandle* handle) {
  Lines lines;
  ql::CTextString line;
  while (handle->ReadLine(&line)) {
    lines.push_back(line.GetText());
    if (lines.size() > 1000) break;
  }
  return lines;
}

}  // namespace qltest
