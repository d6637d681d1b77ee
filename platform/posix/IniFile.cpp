// Linux INI files with GetPrivateProfileIntA / WritePrivateProfileStringA rules:
// sections and keys ignore case, lines the call does not touch stay byte for byte.
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/PosixCommon.h"

namespace qlp {
namespace {

using internal::EqualsNoCase;

// One physical line: the raw text and break that Serialize writes back, plus the parsed view that
// the searches use. A line with neither section nor hasKey set is blank, a comment or plain text;
// it matches no lookup and is carried along as it is.
struct IniLine {
  std::string text;  // without its line break
  std::string end;   // "\r\n", "\n" or "" (last line)
  bool section = false;
  std::string name;  // section name or key, blanks trimmed
  std::string value;
  bool hasKey = false;
};

// Returns a view into the caller's storage, so the result must not outlive the string it came
// from.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Fills only the parsed fields and leaves text alone. Blank lines, comments and lines without '='
// return early with the flags at their defaults.
void Classify(IniLine* line) {
  std::string_view text = Trim(line->text);
  if (text.empty() || text[0] == ';') return;
  if (text[0] == '[') {
    line->section = true;
    // The last ']' closes the name, so "[a]b]" gives "a]b" and anything after that bracket is
    // ignored. For "[Net]" close is 4 and substr(1, 3) yields "Net"; without a bracket the rest of
    // the line is the name.
    const size_t close = text.rfind(']');
    line->name = std::string(Trim(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
    return;
  }
  // The first '=' splits the line, so "url=a=b" has the key "url" and the value "a=b".
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) return;
  line->hasKey = true;
  line->name = std::string(Trim(text.substr(0, equals)));
  std::string_view value = Trim(text.substr(equals + 1));
  // A value in matching quotes reads without them.
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    value = value.substr(1, value.size() - 2);
  line->value = std::string(value);
}

struct IniText {
  std::vector<IniLine> lines;
  std::string lineEnd = "\r\n";  // the file's own, for lines we add

  // Lossless split: text plus end of each line, joined in order, gives the input bytes again. A
  // file that ends in a break gets no extra empty line, because the loop stops once start reaches
  // the size.
  void Parse(const std::string& bytes) {
    bool endSeen = false;
    for (size_t start = 0; start < bytes.size();) {
      size_t end = bytes.find('\n', start);
      IniLine line;
      if (end == std::string::npos) {
        line.text = bytes.substr(start);
        start = bytes.size();
      } else {
        // The end > start test keeps an empty line from looking at the byte before its own start.
        // For "a\r\n" end is 2, so text is "a" and the break is "\r\n".
        const bool crlf = end > start && bytes[end - 1] == '\r';
        line.text = bytes.substr(start, end - start - (crlf ? 1 : 0));
        line.end = crlf ? "\r\n" : "\n";
        // The first break in the file decides what added lines get, even when later lines differ.
        if (!endSeen) lineEnd = line.end;
        endSeen = true;
        start = end + 1;
      }
      Classify(&line);
      lines.push_back(std::move(line));
    }
  }

  std::string Serialize() const {
    std::string out;
    for (const auto& line : lines) out += line.text + line.end;
    return out;
  }

  // The first section of that name: index of its header, npos when missing.
  size_t FindSection(const char* section) const {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].section && EqualsNoCase(lines[i].name, section)) return i;
    return std::string::npos;
  }
  // Index one past the section's last line: the next header or the end of the file. Blank lines
  // and comments before the next header count as part of this section.
  size_t SectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < lines.size() && !lines[i].section) ++i;
    return i;
  }
  // With duplicate keys the first one in the section wins, for reads, changes and removals alike.
  size_t FindKey(size_t header, const char* key) const {
    for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
      if (lines[i].hasKey && EqualsNoCase(lines[i].name, key)) return i;
    return std::string::npos;
  }
  // Puts a line before index at; indexes from there on shift by one, so callers must not reuse
  // them.
  void Insert(size_t at, std::string text) {
    // A last line without a break gets one first, otherwise "a=1" and a new "b=2" would run
    // together as "a=1b=2".
    if (at > 0 && lines[at - 1].end.empty()) lines[at - 1].end = lineEnd;
    IniLine line;
    line.text = std::move(text);
    line.end = lineEnd;
    Classify(&line);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  }
};

// RtlUnicodeStringToInteger with base 0: blanks, one sign, a base prefix,
// digits while they last; the total wraps at 32 bits.
uint32_t ParseProfileInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  bool negative = false;
  // Only one sign is taken; in "--5" the second '-' is no digit, so the total stays 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned base = 10;
  // A prefix needs a character after the zero, so a lone "0" is read as decimal. Prefix letters
  // match in lower case only: "0X10" stays in base 10, stops at the X and gives 0.
  if (i + 1 < text.size() && text[i] == '0') {
    static const struct {
      char letter;
      unsigned base;
    } kPrefixes[] = {{'x', 16}, {'o', 8}, {'b', 2}};
    for (const auto& prefix : kPrefixes)
      if (text[i + 1] == prefix.letter) {
        base = prefix.base;
        i += 2;
      }
  }
  uint32_t total = 0;
  for (; i < text.size(); ++i) {
    const char c = internal::FoldAscii(text[i]);
    const unsigned digit = c >= '0' && c <= '9' ? static_cast<unsigned>(c - '0') : c >= 'a' && c <= 'z' ? static_cast<unsigned>(c - 'a' + 10) : 99;
    // The first character that is no digit in this base ends the number: "12ab" gives 12, and text
    // without leading digits gives 0.
    if (digit >= base) break;
    total = total * base + digit;
  }
  // Unsigned subtraction, so "-1" becomes 4294967295, the same bits as the signed value.
  return negative ? 0u - total : total;
}

// A file that is not there counts as success with *exists false and ini left empty, which lets a
// write create it. False means something is there but could not be read, so callers must not go on
// and overwrite it.
bool LoadIni(const std::string& path, IniText* ini, bool* exists, mode_t* mode) {
  struct stat st;
  *exists = stat(path.c_str(), &st) == 0;
  if (mode) *mode = *exists ? st.st_mode : 0644;
  if (!*exists) return true;
  std::string bytes;
  if (!S_ISREG(st.st_mode) || !posix::ReadFileContents(path, &bytes)) return false;
  ini->Parse(bytes);
  return true;
}

}  // namespace

uint32_t IniReadInt(const char* section, const char* key, int32_t defaultValue, const char* file) {
  const uint32_t fallback = static_cast<uint32_t>(defaultValue);
  if (!section || !key || !file || !*file) return fallback;
  IniText ini;
  bool exists;
  if (!LoadIni(ResolvePath(file), &ini, &exists, nullptr) || !exists) return fallback;
  const size_t header = ini.FindSection(section);
  if (header == std::string::npos) return fallback;
  const size_t line = ini.FindKey(header, key);
  // An empty value counts as missing and gives the default, while a value such as "abc" is parsed
  // and gives 0.
  if (line == std::string::npos || ini.lines[line].value.empty()) return fallback;
  return ParseProfileInteger(ini.lines[line].value);
}

// A null key removes the section and a null value removes the key. Removing something that is not
// there succeeds without rewriting the file.
bool IniWriteString(const char* section, const char* key, const char* value, const char* file) {
  if (!file || !*file || !internal::IsSafeIniWrite(section, key, value)) return false;
  const std::string path = ResolvePath(file);
  IniText ini;
  bool exists;
  mode_t mode;
  if (!LoadIni(path, &ini, &exists, &mode)) return false;
  if (exists && posix::HasNoWriteBits(mode)) return false;  // read-only, even for root
  const size_t header = ini.FindSection(section);
  if (!key) {  // remove the whole section
    if (header == std::string::npos) return true;
    // Takes the header and everything up to the next header, comments included; a later section
    // with the same name stays.
    ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(header),
                    ini.lines.begin() + static_cast<std::ptrdiff_t>(ini.SectionEnd(header)));
  } else if (header == std::string::npos) {
    if (!value) return true;
    // The second call asks for the size again after the header went in, so the key lands below it.
    ini.Insert(ini.lines.size(), std::string("[") + section + "]");
    ini.Insert(ini.lines.size(), std::string(key) + "=" + value);
  } else if (const size_t line = ini.FindKey(header, key); line != std::string::npos) {
    if (!value) {
      ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(line));
    } else {
      IniLine& target = ini.lines[line];
      // Name is trimmed, so "  Key = 1" becomes "Key=2"; the line keeps its own break because end
      // is not touched.
      target.text = target.name + "=" + value;  // the key keeps its spelling
      Classify(&target);
    }
  } else {
    if (!value) return true;
    // After the section's last non-blank line, so blank lines before the next section stay there.
    size_t at = ini.SectionEnd(header);
    while (at > header + 1 && Trim(ini.lines[at - 1].text).empty()) --at;
    // With "[A]", "x=1", a blank line and "[B]", at starts at 3 and drops to 2, right below "x=1".
    ini.Insert(at, std::string(key) + "=" + value);
  }
  return posix::ReplaceFileContents(path, ini.Serialize(), mode);
}

}  // namespace qlp
