// CTextString: the reference-counted, copy-on-write string of the whole library,
// narrow (8-bit codes) or wide (UTF-16 units); plus helpers on plain 8-bit text.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Format checks against the C99 printf that Format implements on every build.
#if defined(__clang__)
#define QL_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define QL_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#endif

namespace ql {

using WideChar = char16_t;

// The shared block behind a string: count, capacity field (n narrow, 2n + 1 wide),
// wide flag, then the characters (wide units start on an even offset).
struct TextStringRep {
  uint32_t refCount;
  uint32_t capacityField;
  uint8_t wide;
};

// The static empty representation shared by every empty string.
TextStringRep* GetEmptyTextStringRep();

class CTextString {
 public:
  // ------------------------------------------------------------ construction
  CTextString();
  CTextString(const CTextString& other);
  CTextString(CTextString&& other) noexcept;     // other is left empty
  CTextString(const char* text);                 // null gives ""
  CTextString(const char* bytes, int length);
  CTextString(const WideChar* units, int length);
  CTextString(int code, int count);               // code repeated; wide when code >= 256
  ~CTextString();

  // Attaches the empty representation to raw, unconstructed string storage.
  static void InitEmpty(void* storage);
  void Reset();  // back to empty; a destroyed (null) string is left alone

  void AssignText(const char* text);
  CTextString& operator=(const char* text);
  void AssignBytes(const char* bytes, int count);
  void AssignString(const CTextString& other);
  CTextString& operator=(const CTextString& other);
  CTextString& operator=(CTextString&& other) noexcept;
  void AssignLeft(const CTextString& other, int count);
  void Empty();  // attaches the static empty representation
  // The two strings trade representations (nothing is copied or allocated).
  void Swap(CTextString& other) noexcept {
    TextStringRep* rep = m_Rep;
    m_Rep = other.m_Rep;
    other.m_Rep = rep;
  }
  void Clear();  // unshared: keeps block and width; shared: Empty

  // ------------------------------------------------------------ appending (exact capacity growth)
  void AppendBytes(const char* bytes, int count);
  void AppendText(const char* text);
  CTextString& operator+=(const char* text);
  CTextString& operator+=(char c);
  void AppendString(const CTextString& other);
  CTextString& operator+=(const CTextString& other);
  void AppendLeft(const CTextString& other, int count);
  void AppendRepeated(int code, int count);

  // ------------------------------------------------------------ characters and buffers
  // The characters: 8-bit text, or the raw bytes of the 16-bit units when wide.
  const char* GetText() const;
  const WideChar* GetWideText() const;  // meaningful only when IsWide()
  int GetLength() const;
  int GetByteLength() const;
  bool IsEmpty() const;
  bool IsNotEmpty() const { return !IsEmpty(); }
  bool IsWide() const;
  int GetAt(int index) const;           // 0 for an empty string
  int GetAtUnchecked(int index) const;
  uint8_t GetByteAt(int index) const;   // byte of the character storage
  void SetAt(int index, int code);      // code >= 256 makes the string wide
  int GetCapacity() const;              // in characters
  char* GetBuffer(int minCapacity);     // unshared, text kept
  char* GetBufferDiscard(int minCapacity);
  WideChar* GetWideBuffer(int minCapacity) { return reinterpret_cast<WideChar*>(GetBuffer(minCapacity)); }
  void ReleaseBuffer(int length = -1);
  void Reserve(int capacity);

  // Sharing, for tests and diagnostics.
  uint32_t GetRefCount() const;
  bool SharesRepWith(const CTextString& other) const { return m_Rep == other.m_Rep; }

  // ------------------------------------------------------------ comparison (negative, 0, positive)
  int Compare(const CTextString& other) const;
  int CompareText(const char* text) const;
  int CompareNoCase(const CTextString& other) const;
  int CompareNoCaseText(const char* text) const;
  int CompareNoCaseN(const CTextString& other, int count) const;

  // ------------------------------------------------------------ widths and the file form of wide text
  void MakeWide();
  void MakeNarrow();  // codes >= 256 become "*"
  bool IsNarrowable() const;
  CTextString ToStorageText() const;  // narrow, or "UNICODE-HEX<...>"
  void DecodeUnicodeHex();

  // ------------------------------------------------------------ formatting and numbers
  void Format(const char* format, ...) QL_PRINTF_FORMAT(2, 3);
  void AppendFormat(const char* format, ...) QL_PRINTF_FORMAT(2, 3);
  void FormatV(const char* format, va_list args);
  void AppendFormatV(const char* format, va_list args);
  // The capacity Format makes ready for a format and its arguments.
  static int EstimateFormatLength(const char* format, va_list args);
  int ToInt() const;
  float ToFloat() const;
  void SetInt(int value, int radix = 10);

  // ------------------------------------------------------------ substrings
  CTextString Left(int count) const;
  CTextString Mid(int index, int count) const;
  CTextString Tail(int index) const;

  // ------------------------------------------------------------ searching and counting (-1: none)
  int FindChar(int code, int start = 0, bool forward = true) const;
  int CountChar(int code, int start = 0) const;
  int CountLines(int start = 0) const;
  int Find(const CTextString& other, int start = 0) const;
  int FindText(const char* text, int start = 0) const;
  int FindNoCase(const CTextString& other, int start = 0) const;
  bool IsSpaceAt(int index) const;
  int CountLeadingSpace() const;
  int GetFreeCapacity() const;

  // ------------------------------------------------------------ changing in place
  void Replace(int index, int count, const CTextString& other);
  void Delete(int index, int count);
  bool ReplaceFirst(const CTextString& find, const CTextString& replacement, int start = 0);
  bool ReplaceFirstText(const char* find, const char* replacement, int start = 0);
  bool ReplaceFirstTextBy(const char* find, const CTextString& replacement, int start = 0);
  // Every occurrence at or after start, found left to right in the text as it
  // was (inserted text is not searched), the result built in one pass; the
  // number replaced. Occurrences whose replacement would make the text longer
  // than maxLength characters are left as they are.
  int ReplaceAll(const CTextString& find, const CTextString& replacement, int start = 0,
                 int maxLength = kNoLengthBound);
  int ReplaceAllText(const char* find, const CTextString& replacement, int start = 0);
  static constexpr int kNoLengthBound = 0x7fffffff;
  void ReplaceChar(char from, char to);  // to == 0 cuts at the first occurrence
  void KeepOnlyChars(const char* set);
  void TrimRight();
  void TrimLeft();
  bool StripPrefix(const CTextString& prefix);  // case-insensitive; true when removed
  bool StripSuffix(const CTextString& suffix);
  bool StripSuffixText(const char* suffix);
  void AppendWithSeparator(const char* separator, const CTextString& other);
  int DecodeHexTo(void* buffer, int maxBytes) const;  // bytes decoded

  // ------------------------------------------------------------ paths ("/" written, "\" recognised)
  int AppendPathPart(const char* text, int count);
  int AppendPathText(const char* text);
  int AppendPathString(const CTextString& other);
  int SetPath(const char* folder, const char* name);
  int SetFilePath(const char* folder, const char* name, const char* suffix);
  // root + path's folder + "/-" + path's file + extension: Frames, Buttons/OK, ".frm24"
  // gives "Frames/Buttons/-OK.frm24".
  int SetCacheFilePath(const char* root, const char* path, const char* extension);
  int SetCacheItemFilePath(const char* root, const char* path, const char* file, const char* extension);
  void SplitPath(CTextString* folder, CTextString* file) const;

  // ------------------------------------------------------------ numbers into placeholders
  void UnescapeFirstPercent();
  bool ReplaceIntPlaceholder(int value, int zeroPad = 0, int width = 0);
  bool AppendInt(int value, int zeroPad = 0, int width = 0);
  bool ReplaceFloatPlaceholder(float value, int zeroPad = 0, int width = 0, int precision = 0);

  // ------------------------------------------------------------ convenience
  friend bool operator==(const CTextString& a, const CTextString& b) { return a.Compare(b) == 0; }
  friend bool operator!=(const CTextString& a, const CTextString& b) { return a.Compare(b) != 0; }
  friend bool operator<(const CTextString& a, const CTextString& b) { return a.Compare(b) < 0; }
  friend bool operator==(const CTextString& a, const char* b) { return a.CompareText(b) == 0; }
  friend bool operator!=(const CTextString& a, const char* b) { return a.CompareText(b) != 0; }
  friend bool operator<(const CTextString& a, const char* b) { return a.CompareText(b) < 0; }
  friend bool operator==(const char* a, const CTextString& b) { return b.CompareText(a) == 0; }
  friend bool operator!=(const char* a, const CTextString& b) { return b.CompareText(a) != 0; }
  friend CTextString operator+(const CTextString& a, const CTextString& b);
  friend CTextString operator+(const CTextString& a, const char* b);
  friend CTextString operator+(const char* a, const CTextString& b);

  // ------------------------------------------------------------ representation
 private:
  static TextStringRep* AllocRep(int capacity, bool wide);
  void AttachRep(TextStringRep* rep);
  void ReleaseRep();
  void MakeUnique(int capacity);
  void PrepareBuffer(int capacity);
  void SetRepKeepingNothing(int capacity, bool wide);
  void WidenInPlace(int capacity);
  void AppendCodes(const void* source, bool sourceWide, int count);
  void AppendFormattedV(int estimate, const char* format, va_list args);

  TextStringRep* m_Rep;
};

// The white-space set "\t \r\n" and the percent text "%".
const CTextString& GetWhitespaceText();
const CTextString& GetPercentText();

// Splits at the last "/" or "\": folder before it (or empty), file after it.
void SplitPath(const char* path, CTextString* folder, CTextString* file);

// ------------------------------------------------------------ plain 8-bit text
bool StripPrefixNoCase(char* text, const char* prefix);
bool StripSuffixNoCase(char* text, const char* suffix);
bool IsWhitespaceChar(int c);
bool IsAllWhitespace(const char* text);
const char* SkipWhitespace(const char* text);
inline char* SkipWhitespace(char* text) { return const_cast<char*>(SkipWhitespace(static_cast<const char*>(text))); }
void KeepCharsInSet(char* text, const char* set);
void ReplaceCharInText(char* text, char from, char to);
const char* FindNoCase(const char* text, const char* part);
char* DuplicateText(const char* text);  // malloc'd copy (release with std::free); null for null
void EncodeHex(char* output, const void* bytes, int count);
int HexDigitValue(int c);
int DecodeHex(void* output, const char* text, int maxBytes);  // bytes decoded

}  // namespace ql
