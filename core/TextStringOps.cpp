// CTextString operations on parts of strings: substrings, search, replace,
// trimming, path building, number placeholders; helpers on plain 8-bit text.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/TextString.h"
#include "core/TextStringInternal.h"

namespace ql {

using namespace textrep;

namespace {

// IsWhitespaceChar tests the same four codes by itself, so a change to the set must be made in
// both places.
const char kWhitespace[] = "\t \r\n";

// Going through unsigned char keeps bytes 128 to 255 positive where char is signed, so they
// compare equal to the same codes in wide text.
inline int CodeOfChar(char c) { return static_cast<unsigned char>(c); }

// Codes of a string's block or of a plain 8-bit text, read alike.
struct CodeView {
  // Borrowed, with no reference taken: a view must not be read once its block has been released or
  // its text changed.
  const void* chars;
  bool wide;
  int length;
  int operator[](int i) const {
    return wide ? int(static_cast<const WideChar*>(chars)[i]) : CodeOfChar(static_cast<const char*>(chars)[i]);
  }
};

// The length is found by scanning to the terminator, so making a view costs time in proportion to
// the text.
CodeView ViewOf(const TextStringRep* rep) {
  return {rep->wide ? static_cast<const void*>(WideChars(rep)) : static_cast<const void*>(NarrowChars(rep)),
          rep->wide != 0, LengthOf(rep)};
}

CodeView ViewOfText(const char* text) { return {text ? text : "", false, text ? int(std::strlen(text)) : 0}; }

inline int FoldNone(int code) { return code; }

// First index at or after start where needle occurs in hay, codes compared
// after folding; a start at or past the end gives -1, an empty needle start.
template <typename Fold>
int SearchCodes(const CodeView& hay, const CodeView& needle, int start, Fold fold) {
  if (start < 0)
    start = 0;
  // Tested before the empty needle, so an empty needle in an empty text gives -1, not 0.
  if (start >= hay.length)
    return -1;
  if (needle.length == 0)
    return start;
  // The bound keeps hay[i + k] inside the text, and a needle longer than the text never enters the
  // loop. Finding "ba" in "abab" tries i = 0, then matches at 1.
  for (int i = start; i + needle.length <= hay.length; ++i) {
    int k = 0;
    while (k < needle.length && fold(hay[i + k]) == fold(needle[k]))
      ++k;
    if (k == needle.length)
      return i;
  }
  return -1;
}

int SearchExact(const CodeView& hay, const CodeView& needle, int start) {
  // The range test keeps text + start inside the text. Other starts fall through to SearchCodes,
  // which moves a negative start to 0 and rejects one past the end.
  if (!hay.wide && !needle.wide && start >= 0 && start < hay.length) {
    // Narrow in narrow: strstr.
    const char* text = static_cast<const char*>(hay.chars);
    const char* found = std::strstr(text + start, static_cast<const char*>(needle.chars));
    return found ? int(found - text) : -1;
  }
  return SearchCodes(hay, needle, start, FoldNone);
}

// Equality of count codes with the letters folded (the same pairs match under
// either folding direction).
bool EqualNoCase(const CodeView& a, int aStart, const CodeView& b, int bStart, int count) {
  for (int k = 0; k < count; ++k)
    if (FoldWide(a[aStart + k]) != FoldWide(b[bStart + k]))
      return false;
  return true;
}

// strncasecmp of the "C" locale.
int CompareNoCaseN(const char* a, const char* b, size_t n) {
  // A terminator ends the comparison either as a mismatch or as equality, so n may exceed either
  // length without a read past the end.
  for (size_t i = 0; i < n; ++i) {
    int ca = FoldNarrow(CodeOfChar(a[i]));
    int cb = FoldNarrow(CodeOfChar(b[i]));
    if (ca != cb)
      return ca - cb;
    if (!ca)
      return 0;
  }
  return 0;
}

// Code 0 is kept out because strchr would find the set's own terminator. Codes of 256 and up are
// kept out because strchr narrows to char: 0x120 would pass for a space (0x20).
bool InSet(int code, const char* set) { return code > 0 && code < 256 && set && std::strchr(set, code); }

int LastSeparator(const CodeView& view) {
  for (int i = view.length - 1; i >= 0; --i)
    if (view[i] == '/' || view[i] == '\\')
      return i;
  return -1;
}

// A new string of count codes of a view, of the view's width.
CTextString FromView(const CodeView& view, int index, int count) {
  // Only the count is checked here; callers must already have clamped index and count to the view.
  if (count <= 0)
    return CTextString();
  if (view.wide)
    return CTextString(static_cast<const WideChar*>(view.chars) + index, count);
  return CTextString(static_cast<const char*>(view.chars) + index, count);
}

}  // namespace

const CTextString& GetWhitespaceText() {
  // Built on the first call, so it can be used even while other static objects are being
  // constructed.
  static const CTextString text(kWhitespace);
  return text;
}

const CTextString& GetPercentText() {
  static const CTextString text("%");
  return text;
}

// --------------------------------------------------------------------- substrings

CTextString CTextString::Left(int count) const {
  CTextString result;
  result.AssignLeft(*this, count);
  return result;
}

CTextString CTextString::Mid(int index, int count) const {
  CodeView view = ViewOf(m_Rep);
  // A negative index moves to 0 without shortening count: Mid(-2, 3) of "abcdef" gives "abc".
  if (index < 0)
    index = 0;
  if (index >= view.length || count <= 0)
    return CTextString();
  // Compared by subtraction because index + count could overflow when a caller passes a huge count
  // to mean "the rest".
  if (count > view.length - index)
    count = view.length - index;
  return FromView(view, index, count);
}

CTextString CTextString::Tail(int index) const {
  CodeView view = ViewOf(m_Rep);
  if (index < 0)
    index = 0;
  if (index >= view.length)
    return CTextString();
  return FromView(view, index, view.length - index);
}

// --------------------------------------------------------------------- searching

int CTextString::FindChar(int code, int start, bool forward) const {
  CodeView view = ViewOf(m_Rep);
  // This holds for both directions: a backward search must start at length - 1 or lower. In
  // "a/b/c", a backward search for "/" from 4 gives 3, but from 5 gives -1. Code 0 is never found.
  if (start >= view.length || code <= 0 || (!view.wide && code > 255))
    return -1;
  if (forward) {
    for (int i = start < 0 ? 0 : start; i < view.length; ++i)
      if (view[i] == code)
        return i;
  } else {
    for (int i = start; i >= 0; --i)
      if (view[i] == code)
        return i;
  }
  return -1;
}

int CTextString::CountChar(int code, int start) const {
  CodeView view = ViewOf(m_Rep);
  int count = 0;
  for (int i = start < 0 ? 0 : start; i < view.length; ++i)
    if (view[i] == code)
      ++count;
  return count;
}

// Counts line feeds plus one, so an empty text has 1 line and "a\nb\n" has 3.
int CTextString::CountLines(int start) const { return CountChar('\n', start) + 1; }

int CTextString::Find(const CTextString& other, int start) const {
  return SearchExact(ViewOf(m_Rep), ViewOf(other.m_Rep), start);
}

int CTextString::FindText(const char* text, int start) const {
  return SearchExact(ViewOf(m_Rep), ViewOfText(text), start);
}

int CTextString::FindNoCase(const CTextString& other, int start) const {
  return SearchCodes(ViewOf(m_Rep), ViewOf(other.m_Rep), start, FoldWide);
}

bool CTextString::IsSpaceAt(int index) const {
  CodeView view = ViewOf(m_Rep);
  return index >= 0 && index < view.length && IsWhitespaceChar(view[index]);
}

int CTextString::CountLeadingSpace() const {
  CodeView view = ViewOf(m_Rep);
  int n = 0;
  while (n < view.length && IsWhitespaceChar(view[n]))
    ++n;
  return n;
}

// Counted in characters, not bytes; the terminator has its own room in the block and takes none of
// this.
int CTextString::GetFreeCapacity() const { return CapacityOf(m_Rep) - LengthOf(m_Rep); }

// --------------------------------------------------------------------- changing

void CTextString::Replace(int index, int count, const CTextString& other) {
  CodeView self = ViewOf(m_Rep);
  CodeView insert = ViewOf(other.m_Rep);
  // After the clamps any index and count are valid: index 10 with count 2 on "abc" becomes index 3
  // with count 0, which appends.
  if (index < 0)
    index = 0;
  if (index > self.length)
    index = self.length;
  if (count < 0)
    count = 0;
  if (count > self.length - index)
    count = self.length - index;
  int restIndex = index + count;
  int restLength = self.length - restIndex;
  if (index == 0 && restLength == 0) {
    AssignString(other);  // nothing of this string remains
    return;
  }
  int total = index + insert.length + restLength;
  // An empty insert does not widen the result, even when its block is wide. Narrow codes keep
  // their value when stored as wide units.
  bool wide = ((index > 0 || restLength > 0) && self.wide) || (insert.length > 0 && insert.wide);
  TextStringRep* rep = AllocRep(total, wide);
  auto copy = [&](int at, const CodeView& view, int from, int n) {
    for (int i = 0; i < n; ++i)
      StoreCode(rep, at + i, view[from + i]);
  };
  copy(0, self, 0, index);
  copy(index, insert, 0, insert.length);
  copy(index + insert.length, self, restIndex, restLength);
  StoreCode(rep, total, 0);
  // Released only after the copies, since self, and insert when other is this string, still read
  // the old block.
  ReleaseRep();
  AttachRep(rep);
}

void CTextString::Delete(int index, int count) {
  if (count <= 0)
    return;
  Replace(index, count, CTextString());
}

bool CTextString::ReplaceFirst(const CTextString& find, const CTextString& replacement, int start) {
  const CTextString findCopy(find), replacementCopy(replacement);  // either may be this string
  // An empty find text matches at start, so the replacement is inserted there: start 1 with "x"
  // turns "abc" into "axbc". ReplaceAll does nothing in that case.
  int at = Find(findCopy, start);
  if (at < 0)
    return false;
  Replace(at, findCopy.GetLength(), replacementCopy);
  return true;
}

bool CTextString::ReplaceFirstText(const char* find, const char* replacement, int start) {
  return ReplaceFirst(CTextString(find), CTextString(replacement), start);
}

bool CTextString::ReplaceFirstTextBy(const char* find, const CTextString& replacement, int start) {
  return ReplaceFirst(CTextString(find), replacement, start);
}

int CTextString::ReplaceAll(const CTextString& find, const CTextString& replacement, int start, int maxLength) {
  const CTextString findCopy(find), replacementCopy(replacement);  // either may be this string
  const CodeView self = ViewOf(m_Rep), needle = ViewOf(findCopy.m_Rep), insert = ViewOf(replacementCopy.m_Rep);
  // An empty needle would match again at the same place and the counting loop below would not
  // advance.
  if (needle.length == 0)
    return 0;
  // A growing replacement stops where the text would pass maxLength.
  const int64_t growth = int64_t(insert.length) - needle.length;
  int64_t allowed = INT64_MAX;
  // Division rounds down to whole replacements: length 10, limit 15 and growth 2 allow (15 - 10) /
  // 2 = 2. Equal or shrinking replacements have no limit.
  if (growth > 0)
    allowed = self.length >= maxLength ? 0 : (int64_t(maxLength) - self.length) / growth;
  int count = 0;
  // A first pass only counts, so that one block of the exact final size can be allocated.
  // Searching resumes after each match, so matches do not overlap: "aa" occurs once in "aaa".
  for (int at = SearchExact(self, needle, start); at >= 0 && count < allowed;
       at = SearchExact(self, needle, at + needle.length))
    ++count;
  if (count == 0)
    return 0;
  // Replacing "," by ", " in "a,b,c" gives 5 + 1 * 2 = 7. A growing total stays within maxLength,
  // so the conversion to int below cannot overflow.
  const int64_t total = self.length + growth * count;
  if (count == 1 && needle.length == self.length) {
    AssignString(replacementCopy);  // nothing of this string remains
    return 1;
  }
  // Reached when removals use up the whole text, such as "a" replaced by nothing in "aa": 2 - 1 *
  // 2 = 0.
  if (total == 0) {
    Empty();
    return count;
  }
  TextStringRep* rep = AllocRep(int(total), self.wide || (insert.wide && insert.length > 0));
  int out = 0, from = 0;
  auto copy = [&](const CodeView& view, int index, int n) {
    for (int i = 0; i < n; ++i)
      StoreCode(rep, out++, view[index + i]);
  };
  // The second pass must repeat the searches of the first, from the same start, or the copied
  // codes would not fill total exactly. As from begins at 0, the text before start goes out with
  // the first copy.
  for (int done = 0, at = SearchExact(self, needle, start); done < count; ++done) {
    copy(self, from, at - from);
    copy(insert, 0, insert.length);
    from = at + needle.length;
    // No search follows the last counted match; later occurrences left by the limit are copied
    // with the tail.
    if (done + 1 < count)
      at = SearchExact(self, needle, from);
  }
  copy(self, from, self.length - from);
  StoreCode(rep, out, 0);
  ReleaseRep();
  AttachRep(rep);
  return count;
}

int CTextString::ReplaceAllText(const char* find, const CTextString& replacement, int start) {
  return ReplaceAll(CTextString(find), replacement, start);
}

void CTextString::ReplaceChar(char from, char to) {
  int fromCode = CodeOfChar(from), toCode = CodeOfChar(to);
  // Looking first leaves a shared block shared when there is nothing to change. A from of 0 is
  // never found, so it changes nothing.
  int first = FindChar(fromCode, 0, true);
  if (first < 0)
    return;
  MakeUnique(CapacityOf(m_Rep));
  int length = LengthOf(m_Rep);
  for (int i = first; i < length; ++i) {
    if (CodeAt(m_Rep, i) != fromCode)
      continue;
    StoreCode(m_Rep, i, toCode);
    // The stored 0 now ends the text, so whatever follows is no longer part of it.
    if (toCode == 0)
      break;
  }
}

void CTextString::KeepOnlyChars(const char* set) {
  int length = LengthOf(m_Rep);
  int firstOut = 0;
  // A text made only of allowed codes is left untouched and still shared. A null set allows
  // nothing, and codes of 256 and up are never allowed.
  while (firstOut < length && InSet(CodeAt(m_Rep, firstOut), set))
    ++firstOut;
  if (firstOut == length)
    return;
  MakeUnique(CapacityOf(m_Rep));
  int kept = firstOut;
  for (int i = firstOut; i < length; ++i) {
    int code = CodeAt(m_Rep, i);
    // kept never passes i, so writing in place cannot overwrite a code not yet read. With the
    // digits as set, "a1b2" becomes "12".
    if (InSet(code, set))
      StoreCode(m_Rep, kept++, code);
  }
  StoreCode(m_Rep, kept, 0);
}

void CTextString::TrimRight() {
  int length = LengthOf(m_Rep);
  int end = length;
  while (end > 0 && IsWhitespaceChar(CodeAt(m_Rep, end - 1)))
    --end;
  if (end == length)
    return;
  MakeUnique(CapacityOf(m_Rep));
  // Each trimmed place is zeroed, not just the new end, so no white space stays in the block
  // behind the text.
  for (int i = length - 1; i >= end; --i)
    StoreCode(m_Rep, i, 0);
}

void CTextString::TrimLeft() {
  int n = CountLeadingSpace();
  // Assigns a new string instead of shifting the block, so a pointer taken earlier with GetText
  // must be fetched again.
  if (n > 0)
    *this = Tail(n);
}

bool CTextString::StripPrefix(const CTextString& prefix) {
  CodeView self = ViewOf(m_Rep);
  CodeView part = ViewOf(prefix.m_Rep);
  if (part.length == 0 || part.length > self.length || !EqualNoCase(self, 0, part, 0, part.length))
    return false;
  // The block may be replaced here, so from now on only the lengths of the views are used and
  // codes are read through m_Rep.
  MakeUnique(CapacityOf(m_Rep));
  int rest = self.length - part.length;
  // Moving left in ascending order reads each code before it is overwritten. Removing "file" from
  // "FileName" leaves rest = 4, and index 0 takes the code at 4.
  for (int i = 0; i < rest; ++i)
    StoreCode(m_Rep, i, CodeAt(m_Rep, i + part.length));
  StoreCode(m_Rep, rest, 0);
  return true;
}

bool CTextString::StripSuffix(const CTextString& suffix) {
  CodeView self = ViewOf(m_Rep);
  CodeView part = ViewOf(suffix.m_Rep);
  // Negative when the suffix is longer than the text, which must be ruled out before comparing.
  // For "a.TXT" and ".txt" it is 5 - 4 = 1, leaving "a".
  int at = self.length - part.length;
  if (part.length == 0 || at < 0 || !EqualNoCase(self, at, part, 0, part.length))
    return false;
  MakeUnique(CapacityOf(m_Rep));
  StoreCode(m_Rep, at, 0);
  return true;
}

bool CTextString::StripSuffixText(const char* suffix) { return StripSuffix(CTextString(suffix)); }

void CTextString::AppendWithSeparator(const char* separator, const CTextString& other) {
  // With the separator only between two non-empty texts, a list can be built by repeated calls
  // without a leading or doubled separator.
  if (IsNotEmpty() && other.IsNotEmpty())
    AppendText(separator);
  AppendString(other);
}

int CTextString::DecodeHexTo(void* buffer, int maxBytes) const {
  // DecodeHex reads 8-bit text, so only a wide string needs the temporary copy below.
  if (!IsWideRep(m_Rep))
    return DecodeHex(buffer, NarrowChars(m_Rep), maxBytes);
  std::string digits;
  for (const WideChar* p = WideChars(m_Rep); *p; ++p)
    digits += char(*p & 0xFF);
  return DecodeHex(buffer, digits.c_str(), maxBytes);
}

// --------------------------------------------------------------------- paths

int CTextString::AppendPathPart(const char* text, int count) {
  int length = LengthOf(m_Rep);
  // "Frames" and "Frames/" both give "Frames/OK" when "OK" is added, while an empty string gives
  // just "OK". A null or empty part still adds the separator.
  if (length > 0 && CodeAt(m_Rep, length - 1) != '/') {
    // The text may lie in this string's own block, which adding "/" can replace; the extra
    // reference keeps it readable for the second append.
    RepHold hold(m_Rep, PointsInto(m_Rep, text));
    AppendBytes("/", 1);
    if (text && count > 0)
      AppendBytes(text, count);
  } else if (text && count > 0) {
    AppendBytes(text, count);
  }
  return LengthOf(m_Rep);
}

int CTextString::AppendPathText(const char* text) {
  return AppendPathPart(text, text ? int(std::strlen(text)) : 0);
}

int CTextString::AppendPathString(const CTextString& other) {
  // The separator rule, then the other's characters (a wide other keeps its codes).
  const CTextString part(other);
  // Adds only the separator. The copy made before it still has the original characters if other is
  // this string.
  AppendPathPart(nullptr, 0);
  if (IsEmpty())
    AssignLeft(part, part.GetLength());  // keeps a block made ready by the path builders
  else
    AppendString(part);
  return LengthOf(m_Rep);
}

namespace {

inline int TextLength(const char* text) { return text ? int(std::strlen(text)) : 0; }

// Copies of texts that may point into the string being rebuilt.
struct PathTexts {
  // One slot for each argument of SetCacheItemFilePath. A slot must be taken only once, as
  // refilling it can invalidate the pointer handed out, and the object must outlive the appends.
  std::string parts[4];
  const char* Take(int i, const char* text) {
    // Null stays null, so callers can still tell a missing text from an empty one.
    if (!text)
      return nullptr;
    parts[i] = text;
    return parts[i].c_str();
  }
};

}  // namespace

int CTextString::SetPath(const char* folder, const char* name) { return SetFilePath(folder, name, nullptr); }

int CTextString::SetFilePath(const char* folder, const char* name, const char* suffix) {
  PathTexts copies;
  // Copied before the old block is dropped, since any argument may point into this string.
  folder = copies.Take(0, folder);
  name = copies.Take(1, name);
  suffix = copies.Take(2, suffix);
  // One block of the final size, so the appends below never reallocate.
  SetRepKeepingNothing(TextLength(folder) + TextLength(name) + 1 + TextLength(suffix), false);
  // Ends the text at 0, so that the appends start at the front of the new block. "Data", "a" and
  // ".txt" need 4 + 1 + 1 + 4 = 10 characters, exactly "Data/a.txt".
  StoreCode(m_Rep, 0, 0);
  AppendText(folder);
  AppendPathText(name);
  AppendText(suffix);
  return LengthOf(m_Rep);
}

int CTextString::SetCacheFilePath(const char* root, const char* path, const char* extension) {
  return SetCacheItemFilePath(root, path, nullptr, extension);
}

int CTextString::SetCacheItemFilePath(const char* root, const char* path, const char* file,
                                      const char* extension) {
  PathTexts copies;
  root = copies.Take(0, root);
  path = copies.Take(1, path);
  file = copies.Take(2, file);
  extension = copies.Take(3, extension);
  CTextString folderPart, filePart;
  ::ql::SplitPath(path, &folderPart, &filePart);
  // The 3 is the net number of added characters. A path with a folder gains three "/" and one "-"
  // but loses its own separator; one without a folder gains two "/" and the "-".
  SetRepKeepingNothing(TextLength(root) + TextLength(path) + 3 + TextLength(file) + TextLength(extension), false);
  StoreCode(m_Rep, 0, 0);
  AppendText(root);
  AppendPathString(folderPart);
  // Added as a path part to get "/" before it, while the file part is then appended plainly so
  // that it touches the "-".
  AppendPathText("-");
  AppendString(filePart);
  // With file "1" the result is "Frames/Buttons/-OK/1.frm24". An empty but non-null file still
  // adds the "/".
  if (file)
    AppendPathText(file);
  AppendText(extension);
  return LengthOf(m_Rep);
}

void CTextString::SplitPath(CTextString* folder, CTextString* file) const {
  CodeView view = ViewOf(m_Rep);
  int separator = LastSeparator(view);
  // A separator at index 0 gives an empty folder: "/OK" splits into "" and "OK". Both parts are
  // complete before either is assigned, so an output may be this very string.
  CTextString folderPart = separator > 0 ? FromView(view, 0, separator) : CTextString();
  // Without a separator, -1 + 1 starts at 0 and the whole text becomes the file; "a/b/" gives an
  // empty file.
  CTextString filePart = FromView(view, separator + 1, view.length - separator - 1);
  if (folder)
    *folder = std::move(folderPart);
  if (file)
    *file = std::move(filePart);
}

void SplitPath(const char* path, CTextString* folder, CTextString* file) {
  // Copied first, so path may point into either output string.
  const CTextString copy(path);
  copy.SplitPath(folder, file);
}

// --------------------------------------------------------------------- placeholders

void CTextString::UnescapeFirstPercent() { ReplaceFirstTextBy("%%", GetPercentText(), 0); }

bool CTextString::ReplaceIntPlaceholder(int value, int zeroPad, int width) {
  // Each call turns one "%%" into "%", even when no placeholder is found afterwards. "%d%%" with
  // 50 becomes "50%".
  UnescapeFirstPercent();
  std::string format = "%";
  if (zeroPad || width) {
    // Only the value 1 asks for zeros, and they show only with a width: value 7, zeroPad 1 and
    // width 3 make "%03d" and "007".
    if (zeroPad == 1)
      format += '0';
    if (width)
      format += std::to_string(width);
  }
  format += 'd';
  CTextString number;
  number.Format(format.c_str(), value);
  // Tried by kind, not by position: in "%u %d" the "%d" is filled first.
  static const char* const kPlaceholders[] = {"%d", "%u", "%i"};
  for (const char* placeholder : kPlaceholders)
    if (ReplaceFirstTextBy(placeholder, number, 0))
      return true;
  return false;
}

bool CTextString::AppendInt(int value, int zeroPad, int width) {
  // Filling a temporary placeholder reuses the padding rules. For the number to land at the end,
  // the text before it must have no "%d" of its own.
  AppendText("%d");
  return ReplaceIntPlaceholder(value, zeroPad, width);
}

bool CTextString::ReplaceFloatPlaceholder(float value, int zeroPad, int width, int precision) {
  UnescapeFirstPercent();
  std::string format = "%";
  if (zeroPad || width || precision) {
    if (zeroPad == 1)
      format += '0';
    if (width)
      format += std::to_string(width);
    if (precision)
      format += "." + std::to_string(precision);
  }
  // With this conversion precision counts significant digits, not decimals: 3.14159 with precision
  // 3 gives "3.14". Precision 0 leaves the default of six.
  format += 'g';
  CTextString number;
  number.Format(format.c_str(), double(value));
  static const char* const kPlaceholders[] = {"%f", "%g"};
  for (const char* placeholder : kPlaceholders)
    if (ReplaceFirstTextBy(placeholder, number, 0))
      return true;
  return false;
}

// --------------------------------------------------------------------- plain 8-bit text

bool StripPrefixNoCase(char* text, const char* prefix) {
  if (!text || !prefix)
    return false;
  size_t n = std::strlen(prefix);
  // A text shorter than the prefix mismatches at its terminator, so text + n below is in range. An
  // empty prefix counts as removed and returns true, unlike the empty suffix in StripSuffixNoCase.
  if (CompareNoCaseN(text, prefix, n) != 0)
    return false;
  // The ranges overlap, so memcpy would not do; the extra byte moves the terminator along.
  std::memmove(text, text + n, std::strlen(text + n) + 1);
  return true;
}

bool StripSuffixNoCase(char* text, const char* suffix) {
  if (!text || !suffix)
    return false;
  size_t n = std::strlen(suffix), length = std::strlen(text);
  if (n == 0 || n > length || CompareNoCaseN(text + length - n, suffix, n) != 0)
    return false;
  text[length - n] = 0;
  return true;
}

// A fixed set that does not depend on the locale; vertical tab and form feed are not included, as
// they would be with isspace.
bool IsWhitespaceChar(int c) { return c == '\t' || c == ' ' || c == '\r' || c == '\n'; }

// Null counts as all white space, because SkipWhitespace turns it into an empty text.
bool IsAllWhitespace(const char* text) { return *SkipWhitespace(text) == 0; }

const char* SkipWhitespace(const char* text) {
  // The non-const overload passes this literal on as char*, so the result for a null text must not
  // be written to.
  if (!text)
    return "";
  while (IsWhitespaceChar(CodeOfChar(*text)))
    ++text;
  return text;
}

void KeepCharsInSet(char* text, const char* set) {
  if (!text)
    return;
  char* out = text;
  for (const char* p = text; *p; ++p)
    if (InSet(CodeOfChar(*p), set))
      *out++ = *p;
  *out = 0;
}

void ReplaceCharInText(char* text, char from, char to) {
  // A from of 0 cannot occur before the terminator, where the loop stops.
  if (!text || !from)
    return;
  for (char* p = text; *p; ++p) {
    if (*p != from)
      continue;
    *p = to;
    if (!to)
      break;
  }
}

const char* FindNoCase(const char* text, const char* part) {
  if (!text || !part)
    return nullptr;
  size_t n = std::strlen(part);
  // An empty part matches at the first character, but an empty text gives null even then, which
  // differs from strstr.
  for (const char* p = text; *p; ++p)
    if (CompareNoCaseN(p, part, n) == 0)
      return p;
  return nullptr;
}

char* DuplicateText(const char* text) {
  if (!text)
    return nullptr;
  size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  // Throwing here means that a null result can only come from a null text.
  if (!copy)
    throw std::bad_alloc();
  std::memcpy(copy, text, size);
  return copy;
}

// The output needs room for 2 * count + 1 characters, the last for the terminator; byte 0x3F
// becomes "3F".
void EncodeHex(char* output, const void* bytes, int count) {
  static const char kDigits[] = "0123456789ABCDEF";
  const auto* in = static_cast<const uint8_t*>(bytes);
  for (int i = 0; i < count; ++i) {
    *output++ = kDigits[in[i] >> 4];
    *output++ = kDigits[in[i] & 15];
  }
  *output = 0;
}

// Nothing is validated, so callers must pass hex digits. Lower case starts at 97 - 87 = 10, upper
// case at 65 - 55 = 10, and "7" is 55 - 48 = 7.
int HexDigitValue(int c) {
  if (c > 96)
    return c - 87;
  if (c <= 64)
    return c - 48;
  return c - 55;
}

int DecodeHex(void* output, const char* text, int maxBytes) {
  if (!text || maxBytes <= 0)
    return 0;
  // Whole pairs only: "ABC" decodes to the single byte 0xAB and the odd last digit is ignored. No
  // terminator is written to the output.
  int count = int(std::strlen(text) / 2);
  if (count > maxBytes)
    count = maxBytes;
  auto* out = static_cast<uint8_t*>(output);
  for (int i = 0; i < count; ++i)
    out[i] = uint8_t((HexDigitValue(CodeOfChar(text[2 * i])) << 4) + HexDigitValue(CodeOfChar(text[2 * i + 1])));
  return count;
}

}  // namespace ql
