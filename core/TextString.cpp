// CTextString core: blocks, construction, assignment, appending, buffers,
// comparison, width conversion, the "UNICODE-HEX<" file form, Format and numbers.
#include "core/TextString.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/SmallBlockAllocator.h"
#include "core/TextStringInternal.h"

namespace ql {

using namespace textrep;

namespace {

// The static empty representation: count 1 at start, capacity 0, narrow, "".
struct EmptyRepBlock {
  // Starts at 1 and each string that uses the block adds one, so balanced releases never bring it
  // to 0 and the static block is not handed to the pool. A string holding it sees at least 2,
  // hence counts as shared and copies before writing.
  uint32_t refCount;
  uint32_t capacityField;
  uint8_t wide;
  char text[3];
};
// Two 32-bit fields and one byte put the text at offset 9; the cast to TextStringRep works only
// while both layouts agree.
static_assert(offsetof(EmptyRepBlock, text) == kHeaderBytes);
// constinit has the block ready before any dynamic initializer runs, so strings built during
// start-up in other source files can already attach to it.
constinit EmptyRepBlock g_EmptyRep = {1, 0, 0, {0, 0, 0}};

// Goes through unsigned char, so that byte 0xE9 gives 233 and not -23; a negative code would break
// ordering and widening.
inline int CodeOf(char c) { return static_cast<unsigned char>(c); }
inline int CodeOf(WideChar c) { return c; }

// Copies count codes between any two widths; a code that does not fit 8 bits
// becomes "*" in a narrow destination.
template <typename D, typename S>
void CopyCodesAs(D* dst, const S* src, int count) {
  for (int i = 0; i < count; ++i) {
    int code = CodeOf(src[i]);
    // Narrowing is lossy: code 0x20AC is stored as an asterisk, while 0xE9 keeps its value.
    dst[i] = (sizeof(D) == 1 && code > 255) ? D('*') : D(code);
  }
}

// Positions and counts are in codes, not bytes, and no terminator is written; the caller must have
// made room and must add it. Equal widths use memmove because source and destination may overlap.
void CopyCodes(TextStringRep* rep, int at, const void* src, bool srcWide, int count) {
  if (count <= 0)
    return;
  if (rep->wide) {
    WideChar* dst = WideChars(rep) + at;
    if (srcWide)
      std::memmove(dst, src, size_t(count) * 2);
    else
      CopyCodesAs(dst, static_cast<const char*>(src), count);
  } else {
    char* dst = NarrowChars(rep) + at;
    if (srcWide)
      CopyCodesAs(dst, static_cast<const WideChar*>(src), count);
    else
      std::memmove(dst, src, size_t(count));
  }
}

inline const void* CharsOfConst(const TextStringRep* rep) {
  return rep->wide ? static_cast<const void*>(WideChars(rep)) : static_cast<const void*>(NarrowChars(rep));
}

// Ordering shared by every comparison: codes compared after folding, up to limit.
template <typename A, typename B, typename Fold>
int CompareCodes(const A* a, const B* b, Fold fold, int limit) {
  // The terminator ends the loop: either it differs from the other side's code, which makes the
  // shorter text smaller, or both sides reach it and the texts are equal.
  for (int i = 0; i < limit; ++i) {
    int ca = fold(CodeOf(a[i]));
    int cb = fold(CodeOf(b[i]));
    if (ca != cb)
      return ca - cb;
    if (ca == 0)
      return 0;
  }
  return 0;
}

template <typename Fold>
int CompareReps(const TextStringRep* a, const void* bChars, bool bWide, Fold fold, int limit) {
  if (a->wide)
    return bWide ? CompareCodes(WideChars(a), static_cast<const WideChar*>(bChars), fold, limit)
                 : CompareCodes(WideChars(a), static_cast<const char*>(bChars), fold, limit);
  return bWide ? CompareCodes(NarrowChars(a), static_cast<const WideChar*>(bChars), fold, limit)
               : CompareCodes(NarrowChars(a), static_cast<const char*>(bChars), fold, limit);
}

inline int NoFold(int code) { return code; }

// Empty rules common to every comparison; 2 when both are non-empty.
inline int CompareEmptiness(bool thisEmpty, bool otherEmpty) {
  // 2 cannot be confused with a result, as the other answers are -1, 0 and 1; callers go on to the
  // codes only when they see it.
  if (thisEmpty)
    return otherEmpty ? 0 : -1;
  return otherEmpty ? 1 : 2;
}

int CompareWith(const TextStringRep* a, const void* bChars, bool bWide, bool noCase, int limit) {
  // Narrow folding applies just when both sides are narrow; with one wide side the wide folding
  // serves for both, so the two texts are folded by the same rule.
  bool bothNarrow = !a->wide && !bWide;
  if (!noCase)
    return CompareReps(a, bChars, bWide, NoFold, limit);
  return bothNarrow ? CompareReps(a, bChars, bWide, FoldNarrow, limit) : CompareReps(a, bChars, bWide, FoldWide, limit);
}

// --------------------------------------------------------------------- formatting
// Our own printf: floating conversions go through std::to_chars so that no C
// locale and no C runtime decides the text; the rest is plain snprintf per item.

enum class LengthMod { None, Char, Short, Long, LongLong, Size, PtrDiff, IntMax, LongDouble };

// Reads the length modifier at p (advancing p).
LengthMod ReadLengthMod(const char*& p) {
  // Two-letter forms are tried before their one-letter prefixes, or ll would be read as l with a
  // stray l as the conversion.
  switch (*p) {
    case 'h':
      if (p[1] == 'h') {
        p += 2;
        return LengthMod::Char;
      }
      ++p;
      return LengthMod::Short;
    case 'l':
      if (p[1] == 'l') {
        p += 2;
        return LengthMod::LongLong;
      }
      ++p;
      return LengthMod::Long;
    case 'q':
      ++p;
      return LengthMod::LongLong;
    case 'L':
      ++p;
      return LengthMod::LongDouble;
    case 'j':
      ++p;
      return LengthMod::IntMax;
    case 'z':
      ++p;
      return LengthMod::Size;
    case 't':
      ++p;
      return LengthMod::PtrDiff;
    case 'I':
      if (p[1] == '6' && p[2] == '4') {
        p += 3;
        return LengthMod::LongLong;
      }
      if (p[1] == '3' && p[2] == '2') {
        p += 3;
        return LengthMod::None;
      }
      ++p;
      return LengthMod::Size;
    default:
      return LengthMod::None;
  }
}

// va_arg must name the type that was passed, or this argument and the following ones are misread.
// Types narrower than int arrive promoted to int and are cut back here: 300 with hh gives 44.
long long FetchSigned(va_list& args, LengthMod mod) {
  switch (mod) {
    case LengthMod::Char: return static_cast<signed char>(va_arg(args, int));
    case LengthMod::Short: return static_cast<short>(va_arg(args, int));
    case LengthMod::Long: return va_arg(args, long);
    case LengthMod::LongLong: return va_arg(args, long long);
    case LengthMod::Size: return static_cast<long long>(va_arg(args, size_t));
    case LengthMod::PtrDiff: return va_arg(args, ptrdiff_t);
    case LengthMod::IntMax: return va_arg(args, intmax_t);
    default: return va_arg(args, int);
  }
}

unsigned long long FetchUnsigned(va_list& args, LengthMod mod) {
  switch (mod) {
    case LengthMod::Char: return static_cast<unsigned char>(va_arg(args, unsigned));
    case LengthMod::Short: return static_cast<unsigned short>(va_arg(args, unsigned));
    case LengthMod::Long: return va_arg(args, unsigned long);
    case LengthMod::LongLong: return va_arg(args, unsigned long long);
    case LengthMod::Size: return va_arg(args, size_t);
    case LengthMod::PtrDiff: return static_cast<unsigned long long>(va_arg(args, ptrdiff_t));
    case LengthMod::IntMax: return va_arg(args, uintmax_t);
    default: return va_arg(args, unsigned);
  }
}

double FetchDouble(va_list& args, LengthMod mod) {
  if (mod == LengthMod::LongDouble)
    return static_cast<double>(va_arg(args, long double));
  return va_arg(args, double);
}

struct ConversionSpec {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  int width = 0;
  // -1 means not given, which differs from an explicit 0: %f writes six decimals, %.0f none.
  int precision = -1;
};

void Pad(std::string& out, char c, int count) {
  if (count > 0)
    out.append(size_t(count), c);
}

// Sign/prefix, zero padding and field width around a converted body.
void EmitField(std::string& out, const ConversionSpec& spec, const std::string& prefix, const std::string& body,
               bool zeroPadAllowed) {
  // Width 8 with the zero flag turns prefix - and body 3.50 into -0003.50: the zeros go between
  // the two. Left alignment overrides zero, and a field longer than the width is written uncut
  // because Pad ignores a negative fill.
  int total = int(prefix.size() + body.size());
  int fill = spec.width - total;
  if (spec.left) {
    out += prefix;
    out += body;
    Pad(out, ' ', fill);
  } else if (spec.zero && zeroPadAllowed) {
    out += prefix;
    Pad(out, '0', fill);
    out += body;
  } else {
    Pad(out, ' ', fill);
    out += prefix;
    out += body;
  }
}

// The digits of value; precision -1 asks for the shortest exact form. The buffer
// is sized from the precision: the largest double has 309 integer digits.
std::string ToChars(double value, std::chars_format format, int precision) {
  std::string buffer(size_t(precision > 0 ? precision : 0) + 400, '\0');
  char* first = buffer.data();
  char* last = first + buffer.size();
  auto result = precision < 0 ? std::to_chars(first, last, value, format)
                              : std::to_chars(first, last, value, format, precision);
  if (result.ec != std::errc())
    return std::string();
  buffer.resize(size_t(result.ptr - first));
  return buffer;
}

// The body of %f, %e, %g (value not negative, finite), as C99 printf writes it.
std::string FloatBody(double value, char conversion, int precision, bool alt) {
  char lower = char(conversion | 0x20);
  // Kept because %a without a precision wants the shortest exact digits, while the other styles
  // fall back to 6.
  const int given = precision;
  if (precision < 0)
    precision = 6;
  std::string body;
  if (lower == 'f') {
    body = ToChars(value, std::chars_format::fixed, precision);
    if (alt && precision == 0)
      body += '.';
  } else if (lower == 'e') {
    body = ToChars(value, std::chars_format::scientific, precision);
    if (alt && precision == 0)
      body.insert(body.find('e'), 1, '.');
  } else if (lower == 'a') {
    body = "0x" + ToChars(value, std::chars_format::hex, given);
  } else {
    // %g: the exponent X of the %e form with P - 1 digits picks the style.
    int p = precision == 0 ? 1 : precision;
    // The exponent is taken from the text already rounded to P digits, since rounding can raise
    // it: 999999.9 becomes 1.00000e+06, so x is 6 and not 5.
    std::string sci = ToChars(value, std::chars_format::scientific, p - 1);
    int x = std::atoi(sci.c_str() + sci.find('e') + 1);
    // With P = 6, 0.0001 has x = -4 and is written fixed with 9 decimals, then trimmed to 0.0001;
    // 1234567 has x = 6 and stays 1.23457e+06.
    if (p > x && x >= -4)
      body = ToChars(value, std::chars_format::fixed, p - 1 - x);
    else
      body = sci;
    if (!alt) {
      size_t e = body.find('e');
      std::string mantissa = body.substr(0, e);
      std::string exponent = e == std::string::npos ? std::string() : body.substr(e);
      // Without a point the zeros are significant: 100000 must not be cut to 1.
      if (mantissa.find('.') != std::string::npos) {
        while (!mantissa.empty() && mantissa.back() == '0')
          mantissa.pop_back();
        if (!mantissa.empty() && mantissa.back() == '.')
          mantissa.pop_back();
      }
      body = mantissa + exponent;
    } else if (body.find('.') == std::string::npos) {
      size_t e = body.find('e');
      body.insert(e == std::string::npos ? body.size() : e, 1, '.');
    }
  }
  // Upper-case conversions are produced in lower case and raised at the end, which covers the
  // exponent letter, hexadecimal digits and the x of 0x.
  if (conversion != lower)
    for (char& c : body)
      if (c >= 'a' && c <= 'z')
        c = char(c - 32);
  return body;
}

void EmitFloat(std::string& out, const ConversionSpec& spec, char conversion, double value) {
  // signbit sees the sign of -0.0, which a comparison with zero would miss; from here on only the
  // magnitude is converted.
  bool negative = std::signbit(value);
  double magnitude = negative ? -value : value;
  std::string prefix = negative ? "-" : spec.plus ? "+" : spec.space ? " " : "";
  bool upper = conversion >= 'A' && conversion <= 'Z';
  // NaN differs from itself, and just infinity exceeds the largest finite double. Both skip
  // FloatBody and take no zero padding, so %05f of infinity gives two spaces and inf.
  if (magnitude != magnitude || magnitude > 1.7976931348623157e308) {
    std::string body = magnitude != magnitude ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
    EmitField(out, spec, prefix, body, false);
    return;
  }
  std::string body = FloatBody(magnitude, conversion, spec.precision, spec.alt);
  if ((conversion | 0x20) == 'a') {  // zero padding goes after "0x"
    prefix += body.substr(0, 2);
    body.erase(0, 2);
  }
  EmitField(out, spec, prefix, body, true);
}

// One integer conversion through snprintf with the resolved width and precision.
void EmitInteger(std::string& out, const ConversionSpec& spec, char conversion, bool isSigned, long long s,
                 unsigned long long u) {
  char format[32];
  char* f = format;
  *f++ = '%';
  if (spec.left) *f++ = '-';
  if (spec.plus) *f++ = '+';
  if (spec.space) *f++ = ' ';
  if (spec.zero) *f++ = '0';
  if (spec.alt) *f++ = '#';
  *f = 0;
  std::string fmt = format;
  // Stars were resolved earlier, so the rebuilt format holds plain numbers and snprintf reads
  // exactly one argument, which callers have widened to 64 bits to match ll.
  if (spec.width > 0)
    fmt += std::to_string(spec.width);
  if (spec.precision >= 0) {
    fmt += '.';
    fmt += std::to_string(spec.precision);
  }
  fmt += "ll";
  fmt += conversion;
  // Sized from the width and precision: nothing is cut.
  const size_t room = size_t(spec.width) + size_t(spec.precision > 0 ? spec.precision : 0) + 32;
  std::string buffer(room, '\0');
  int n = isSigned ? std::snprintf(buffer.data(), room, fmt.c_str(), s)
                   : std::snprintf(buffer.data(), room, fmt.c_str(), u);
  if (n > 0)
    out.append(buffer.data(), size_t(n) < room ? size_t(n) : room - 1);
}

void EmitText(std::string& out, const ConversionSpec& spec, const char* text, int length) {
  // Precision cuts text before padding: %5.2s of abcd gives three spaces and ab.
  if (spec.precision >= 0 && length > spec.precision)
    length = spec.precision;
  EmitField(out, spec, std::string(), std::string(text, size_t(length)), false);
}

void FormatInto(std::string& out, const char* format, va_list argsIn) {
  va_list args;  // a local copy, so the readers can take it by reference
  va_copy(args, argsIn);
  // Literal runs are copied whole; each percent sign is parsed as flags, width, precision, length
  // and conversion, in that order. start remembers the percent sign so that an unfinished or
  // unknown item can be copied unchanged.
  for (const char* p = format; *p;) {
    if (*p != '%') {
      const char* run = p;
      while (*p && *p != '%')
        ++p;
      out.append(run, size_t(p - run));
      continue;
    }
    const char* start = p++;
    ConversionSpec spec;
    for (;; ++p) {
      if (*p == '-') spec.left = true;
      else if (*p == '+') spec.plus = true;
      else if (*p == ' ') spec.space = true;
      else if (*p == '0') spec.zero = true;
      else if (*p == '#') spec.alt = true;
      else if (*p == '\'') {}
      else break;
    }
    if (*p == '*') {
      spec.width = va_arg(args, int);
      // A negative star width means left alignment: -5 acts as the flag - with width 5.
      if (spec.width < 0) {
        spec.left = true;
        spec.width = -spec.width;
      }
      ++p;
    } else {
      while (*p >= '0' && *p <= '9')
        spec.width = spec.width * 10 + (*p++ - '0');
    }
    if (*p == '.') {
      ++p;
      // A point without digits means precision 0; a negative star value leaves the precision below
      // 0, which later counts as not given.
      spec.precision = 0;
      if (*p == '*') {
        spec.precision = va_arg(args, int);
        ++p;
      } else {
        while (*p >= '0' && *p <= '9')
          spec.precision = spec.precision * 10 + (*p++ - '0');
      }
    }
    LengthMod mod = ReadLengthMod(p);
    char conversion = *p;
    // The format ended inside an item, as in 50%: the piece is written as text, and p must not
    // step past the terminator.
    if (!conversion) {
      out.append(start, size_t(p - start));
      break;
    }
    ++p;
    switch (conversion) {
      case '%':
        out += '%';
        break;
      case 'd':
      case 'i':
        EmitInteger(out, spec, 'd', true, FetchSigned(args, mod), 0);
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        EmitInteger(out, spec, conversion, false, 0, FetchUnsigned(args, mod));
        break;
      case 'c':
      case 'C': {
        char c = char(va_arg(args, int));
        EmitField(out, spec, std::string(), std::string(1, c), false);
        break;
      }
      case 's':
      case 'S': {
        if (conversion == 'S' || mod == LengthMod::Long) {
          const wchar_t* wide = va_arg(args, const wchar_t*);
          std::string narrow;
          for (; wide && *wide; ++wide)
            narrow += *wide > 255 ? '*' : char(*wide);
          if (!wide)
            narrow = "(null)";
          EmitText(out, spec, narrow.c_str(), int(narrow.size()));
        } else {
          const char* text = va_arg(args, const char*);
          if (!text)
            text = "(null)";
          int length = 0;
          // Stops at the precision without looking for the terminator, so %.3s can print from an
          // array that has none.
          while (text[length] && (spec.precision < 0 || length < spec.precision))
            ++length;
          EmitText(out, spec, text, length);
        }
        break;
      }
      case 'p': {
        void* pointer = va_arg(args, void*);
        char buffer[64];
        int n = std::snprintf(buffer, sizeof(buffer), "%p", pointer);
        EmitField(out, spec, std::string(), std::string(buffer, size_t(n > 0 ? n : 0)), false);
        break;
      }
      // The argument must still be taken, or the conversions after it would read the wrong ones.
      case 'n':
        (void)va_arg(args, void*);  // never written through
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        EmitFloat(out, spec, conversion, FetchDouble(args, mod));
        break;
      default:  // unknown conversion: written as it stands
        out.append(start, size_t(p - start));
        break;
    }
  }
  va_end(args);
}

// Reads the argument of a conversion the estimate does not size itself.
void SkipArgument(va_list& args, char conversion, LengthMod mod) {
  switch (conversion) {
    case 'o':
    case 'x':
    case 'X':
      (void)FetchUnsigned(args, mod);
      break;
    case 'a':
    case 'A':
    case 'F':
      (void)FetchDouble(args, mod);
      break;
    default:
      (void)va_arg(args, void*);
      break;
  }
}

}  // namespace

TextStringRep* GetEmptyTextStringRep() { return reinterpret_cast<TextStringRep*>(&g_EmptyRep); }

// --------------------------------------------------------------------- representation

TextStringRep* CTextString::AllocRep(int capacity, bool wide) {
  if (capacity < 0)
    capacity = 0;
  // Wide capacity 10 is stored as 21, the byte count of the units plus one; the field, together
  // with the wide flag, gives the block size again when it is freed.
  uint32_t field = wide ? uint32_t(capacity) * 2 + 1 : uint32_t(capacity);
  auto* rep = static_cast<TextStringRep*>(PoolAlloc(BlockSizeOf(field, wide)));
  // A new block belongs to nobody until AttachRep counts its first string; one that is not
  // attached stays allocated.
  rep->refCount = 0;
  rep->capacityField = field;
  rep->wide = wide ? 1 : 0;
  StoreCode(rep, 0, 0);
  return rep;
}

// Overwrites m_Rep without releasing what it held, so ReleaseRep must have run before unless the
// string is new or has just given its block away in a move.
void CTextString::AttachRep(TextStringRep* rep) {
  m_Rep = rep;
  ++rep->refCount;
}

void CTextString::ReleaseRep() {
  TextStringRep* rep = m_Rep;
  if (!rep)
    return;
  // The size is worked out from the same two fields that AllocRep stored, because the pool finds
  // the free list by size. m_Rep still holds the old address afterwards, so callers must set it
  // next.
  if (--rep->refCount == 0)
    PoolFree(rep, BlockSizeOf(rep->capacityField, rep->wide));
}

void CTextString::MakeUnique(int capacity) {
  // A shared block is copied even when it is large enough, or the write would show in the other
  // strings that use it. When a copy is made, a capacity below the length cuts the text.
  if (CapacityOf(m_Rep) >= capacity && m_Rep->refCount <= 1)
    return;
  TextStringRep* rep = AllocRep(capacity, IsWideRep(m_Rep));
  int length = LengthOf(m_Rep);
  if (length > capacity)
    length = capacity;
  CopyCodes(rep, 0, CharsOf(m_Rep), IsWideRep(m_Rep), length);
  StoreCode(rep, length, 0);
  // Only now, after the copy: this may free the block the text was read from.
  ReleaseRep();
  AttachRep(rep);
}

void CTextString::PrepareBuffer(int capacity) { SetRepKeepingNothing(capacity, IsWideRep(m_Rep)); }

// Unshared block of at least capacity and the given width; the text may be lost.
void CTextString::SetRepKeepingNothing(int capacity, bool wide) {
  if (CapacityOf(m_Rep) >= capacity && m_Rep->refCount <= 1 && IsWideRep(m_Rep) == wide)
    return;
  TextStringRep* rep = AllocRep(capacity, wide);
  // Allocation precedes the release, so if it throws the string still holds its old block.
  ReleaseRep();
  AttachRep(rep);
}

// Narrow to wide with the text kept, into a block of the given capacity.
void CTextString::WidenInPlace(int capacity) {
  int length = LengthOf(m_Rep);
  // Lets callers pass 0 for just as much as the text needs, as MakeWide does.
  if (capacity < length)
    capacity = length;
  TextStringRep* rep = AllocRep(capacity, true);
  CopyCodes(rep, 0, NarrowChars(m_Rep), false, length);
  StoreCode(rep, length, 0);
  ReleaseRep();
  AttachRep(rep);
}

// Appends count codes from 8-bit or 16-bit storage; the source may lie inside
// this string's own block (the block is kept alive until the copy is done).
void CTextString::AppendCodes(const void* source, bool sourceWide, int count) {
  if (count <= 0)
    return;
  RepHold hold(m_Rep, PointsInto(m_Rep, source));
  int length = LengthOf(m_Rep);
  int newLength = length + count;
  // Widening only happens for a wide source on a narrow string; a narrow source is stretched into
  // a wide string by CopyCodes. Both routes leave a block with room for newLength codes.
  if (sourceWide && !IsWideRep(m_Rep))
    WidenInPlace(newLength);
  else
    MakeUnique(newLength);
  CopyCodes(m_Rep, length, source, sourceWide, count);
  StoreCode(m_Rep, newLength, 0);
}

// --------------------------------------------------------------------- construction

CTextString::CTextString() { AttachRep(GetEmptyTextStringRep()); }

CTextString::CTextString(const CTextString& other) { AttachRep(other.m_Rep); }

CTextString::CTextString(CTextString&& other) noexcept {
  m_Rep = other.m_Rep;
  // The source becomes a valid empty string without an allocation, which lets the move be
  // noexcept.
  other.AttachRep(GetEmptyTextStringRep());
}

CTextString::CTextString(const char* text) : CTextString(text, text ? int(std::strlen(text)) : 0) {}

CTextString::CTextString(const char* bytes, int length) {
  if (!bytes || length <= 0) {
    AttachRep(GetEmptyTextStringRep());
    return;
  }
  AttachRep(AllocRep(length, false));
  std::memcpy(NarrowChars(m_Rep), bytes, size_t(length));
  NarrowChars(m_Rep)[length] = 0;
}

CTextString::CTextString(const WideChar* units, int length) {
  if (!units || length <= 0) {
    AttachRep(GetEmptyTextStringRep());
    return;
  }
  AttachRep(AllocRep(length, true));
  std::memcpy(WideChars(m_Rep), units, size_t(length) * 2);
  WideChars(m_Rep)[length] = 0;
}

CTextString::CTextString(int code, int count) {
  code &= 0xFFFF;
  if (count <= 0) {
    AttachRep(GetEmptyTextStringRep());
    return;
  }
  AttachRep(AllocRep(count, code > 255));
  for (int i = 0; i < count; ++i)
    StoreCode(m_Rep, i, code);
  StoreCode(m_Rep, count, 0);
}

CTextString::~CTextString() {
  ReleaseRep();
  // A volatile store: the compiler would otherwise drop a store into an object
  // whose life ends, and Reset on destroyed storage relies on seeing null.
  static_cast<TextStringRep* volatile&>(m_Rep) = nullptr;
}

// Meant for raw storage: whatever the bytes held before is overwritten without a release.
void CTextString::InitEmpty(void* storage) { new (storage) CTextString(); }

void CTextString::Reset() {
  // A destroyed string holds null and is left that way; the static block needs no change.
  if (!m_Rep || m_Rep == GetEmptyTextStringRep())
    return;
  ReleaseRep();
  AttachRep(GetEmptyTextStringRep());
}

// --------------------------------------------------------------------- assignment

void CTextString::AssignText(const char* text) {
  if (!text) {
    Empty();
    return;
  }
  AssignBytes(text, int(std::strlen(text)));
}

CTextString& CTextString::operator=(const char* text) {
  AssignText(text);
  return *this;
}

void CTextString::AssignBytes(const char* bytes, int count) {
  if (!bytes || count <= 0) {
    Empty();
    return;
  }
  if (!m_Rep->wide && m_Rep->refCount <= 1 && CapacityOf(m_Rep) >= count) {
    // memmove, because the bytes may be part of this string's own text, as when a string is set to
    // its own tail.
    std::memmove(NarrowChars(m_Rep), bytes, size_t(count));
    NarrowChars(m_Rep)[count] = 0;
    return;
  }
  // The new block is filled before the old one goes, again because bytes may point into it.
  TextStringRep* rep = AllocRep(count, false);
  std::memcpy(NarrowChars(rep), bytes, size_t(count));
  NarrowChars(rep)[count] = 0;
  ReleaseRep();
  AttachRep(rep);
}

void CTextString::AssignString(const CTextString& other) {
  if (other.m_Rep == m_Rep)
    return;
  TextStringRep* rep = other.m_Rep;
  // Assignment shares the block and copies no text; a later writer separates the two through
  // MakeUnique.
  ++rep->refCount;
  ReleaseRep();
  m_Rep = rep;
}

CTextString& CTextString::operator=(const CTextString& other) {
  AssignString(other);
  return *this;
}

CTextString& CTextString::operator=(CTextString&& other) noexcept {
  // Without this check a self-move would release the block and then go on using it.
  if (this != &other) {
    ReleaseRep();
    m_Rep = other.m_Rep;
    other.AttachRep(GetEmptyTextStringRep());
  }
  return *this;
}

void CTextString::AssignLeft(const CTextString& other, int count) {
  int length = other.GetLength();
  // A count past the end is cut to the length; the text taken from another string is copied rather
  // than shared, even when it is the whole of it.
  if (count > length)
    count = length;
  if (count <= 0) {
    Empty();
    return;
  }
  bool wide = other.IsWide();
  if (IsWideRep(m_Rep) == wide && m_Rep->refCount <= 1 && CapacityOf(m_Rep) >= count) {
    CopyCodes(m_Rep, 0, CharsOfConst(other.m_Rep), wide, count);  // also right when other is this
    StoreCode(m_Rep, count, 0);
    return;
  }
  TextStringRep* rep = AllocRep(count, wide);
  CopyCodes(rep, 0, CharsOfConst(other.m_Rep), wide, count);
  StoreCode(rep, count, 0);
  ReleaseRep();
  AttachRep(rep);
}

void CTextString::Empty() {
  ReleaseRep();
  AttachRep(GetEmptyTextStringRep());
}

void CTextString::Clear() {
  // An unshared block is kept for reuse, which is the difference from Empty. The static block
  // counts as shared here, so it is not written.
  if (m_Rep->refCount <= 1)
    StoreCode(m_Rep, 0, 0);
  else
    Empty();
}

// --------------------------------------------------------------------- appending

void CTextString::AppendBytes(const char* bytes, int count) {
  if (!bytes || count <= 0)
    return;
  // An empty string takes the bytes by assignment, so it comes out narrow even if it was wide.
  if (IsEmpty()) {
    AssignBytes(bytes, count);
    return;
  }
  AppendCodes(bytes, false, count);
}

void CTextString::AppendText(const char* text) {
  if (text)
    AppendBytes(text, int(std::strlen(text)));
}

CTextString& CTextString::operator+=(const char* text) {
  AppendText(text);
  return *this;
}

CTextString& CTextString::operator+=(char c) {
  AppendBytes(&c, 1);
  return *this;
}

void CTextString::AppendString(const CTextString& other) {
  // Appending to an empty string just shares other's block, width included.
  if (IsEmpty()) {
    AssignString(other);
    return;
  }
  // For s += s the length is read before anything moves, and AppendCodes keeps the old block alive
  // while it copies.
  AppendCodes(CharsOfConst(other.m_Rep), other.IsWide(), other.GetLength());
}

CTextString& CTextString::operator+=(const CTextString& other) {
  AppendString(other);
  return *this;
}

void CTextString::AppendLeft(const CTextString& other, int count) {
  if (count <= 0)
    return;
  if (IsEmpty()) {
    AssignLeft(other, count);
    return;
  }
  AppendCodes(CharsOfConst(other.m_Rep), other.IsWide(), count);
}

void CTextString::AppendRepeated(int code, int count) {
  if (count <= 0)
    return;
  code &= 0xFFFF;
  int length = LengthOf(m_Rep);
  int newLength = length + count;
  // A code above 255 cannot be held by a narrow block, so the whole text is widened; smaller codes
  // keep the present width.
  if (code > 255 && !IsWideRep(m_Rep))
    WidenInPlace(newLength);
  else
    MakeUnique(newLength);
  for (int i = length; i < newLength; ++i)
    StoreCode(m_Rep, i, code);
  StoreCode(m_Rep, newLength, 0);
}

CTextString operator+(const CTextString& a, const CTextString& b) {
  // result shares a's block at first; appending codes then moves it to a block of its own, which
  // leaves a unchanged.
  CTextString result(a);
  result.AppendString(b);
  return result;
}

CTextString operator+(const CTextString& a, const char* b) {
  CTextString result(a);
  result.AppendText(b);
  return result;
}

CTextString operator+(const char* a, const CTextString& b) {
  CTextString result(a);
  result.AppendString(b);
  return result;
}

// --------------------------------------------------------------------- characters and buffers

const char* CTextString::GetText() const { return static_cast<const char*>(CharsOfConst(m_Rep)); }

const WideChar* CTextString::GetWideText() const { return WideChars(m_Rep); }

int CTextString::GetLength() const { return LengthOf(m_Rep); }

int CTextString::GetByteLength() const { return LengthOf(m_Rep) * (IsWideRep(m_Rep) ? 2 : 1); }

// Looks at the first code alone, so a buffer with large capacity is empty once its first code is
// 0.
bool CTextString::IsEmpty() const { return CodeAt(m_Rep, 0) == 0; }

bool CTextString::IsWide() const { return m_Rep && IsWideRep(m_Rep); }

// Only the empty string is answered without a read; for other strings the index must not pass the
// terminator.
int CTextString::GetAt(int index) const { return IsEmpty() ? 0 : CodeAt(m_Rep, index); }

int CTextString::GetAtUnchecked(int index) const { return CodeAt(m_Rep, index); }

uint8_t CTextString::GetByteAt(int index) const {
  return static_cast<const uint8_t*>(CharsOfConst(m_Rep))[index];
}

void CTextString::SetAt(int index, int code) {
  code &= 0xFFFF;
  int capacity = CapacityOf(m_Rep);
  if (code > 255 && !IsWideRep(m_Rep))
    WidenInPlace(capacity);
  // A character stored at or past the end keeps a terminator behind it; the
  // block grows when the index reaches the capacity.
  int length = LengthOf(m_Rep);
  // Writing index 5 of a text of length 5 in a block of capacity 5 needs 6, so the block grows and
  // a terminator goes to position 6. Storing 0 does not extend.
  bool extends = code != 0 && index >= length;
  int needed = extends && index + 1 > capacity ? index + 1 : capacity;
  MakeUnique(needed < length ? length : needed);
  StoreCode(m_Rep, index, code);
  if (extends)
    StoreCode(m_Rep, index + 1, 0);
}

int CTextString::GetCapacity() const { return CapacityOf(m_Rep); }

uint32_t CTextString::GetRefCount() const { return m_Rep->refCount; }

char* CTextString::GetBuffer(int minCapacity) {
  // Asks for at least the present capacity, so the text survives and the buffer does not shrink;
  // after writing, the caller sets the new end with ReleaseBuffer.
  int capacity = CapacityOf(m_Rep);
  MakeUnique(minCapacity > capacity ? minCapacity : capacity);
  return static_cast<char*>(CharsOf(m_Rep));
}

char* CTextString::GetBufferDiscard(int minCapacity) {
  int capacity = CapacityOf(m_Rep);
  // With nothing asked for and nothing held, the present block is returned as it is; it may be the
  // static one, which must not be written.
  if (minCapacity <= 0 && capacity == 0)
    return static_cast<char*>(CharsOf(m_Rep));
  PrepareBuffer(minCapacity > capacity ? minCapacity : capacity);
  return static_cast<char*>(CharsOf(m_Rep));
}

void CTextString::ReleaseBuffer(int length) {
  // The static block is shared by the empty strings and must stay as it is.
  if (m_Rep == GetEmptyTextStringRep())
    return;
  if (length < 0)
    length = LengthOf(m_Rep);
  // A length beyond the capacity is cut, so the terminator stays inside the block.
  if (length > CapacityOf(m_Rep))
    length = CapacityOf(m_Rep);
  StoreCode(m_Rep, length, 0);
}

void CTextString::Reserve(int capacity) {
  if (CapacityOf(m_Rep) < capacity)
    MakeUnique(capacity);
}

// --------------------------------------------------------------------- comparison

int CTextString::Compare(const CTextString& other) const {
  int empties = CompareEmptiness(IsEmpty(), other.IsEmpty());
  if (empties != 2)
    return empties;
  return CompareWith(m_Rep, CharsOfConst(other.m_Rep), other.IsWide(), false, INT_MAX);
}

int CTextString::CompareText(const char* text) const {
  int empties = CompareEmptiness(IsEmpty(), !text || !*text);
  if (empties != 2)
    return empties;
  return CompareWith(m_Rep, text, false, false, INT_MAX);
}

int CTextString::CompareNoCase(const CTextString& other) const {
  int empties = CompareEmptiness(IsEmpty(), other.IsEmpty());
  if (empties != 2)
    return empties;
  return CompareWith(m_Rep, CharsOfConst(other.m_Rep), other.IsWide(), true, INT_MAX);
}

int CTextString::CompareNoCaseText(const char* text) const {
  // Null and the empty text count as equal, so the codes are read only when text points at
  // something.
  int empties = CompareEmptiness(IsEmpty(), !text || !*text);
  if (empties != 2)
    return empties;
  return CompareWith(m_Rep, text, false, true, INT_MAX);
}

int CTextString::CompareNoCaseN(const CTextString& other, int count) const {
  if (count <= 0)
    return 0;
  int empties = CompareEmptiness(IsEmpty(), other.IsEmpty());
  if (empties != 2)
    return empties;
  // Two texts of different lengths part at the shorter one's terminator, and equal ones stop at
  // the break, so GetAt is not asked for a position behind either end. Wide folding is used
  // whatever the widths are.
  for (int i = 0; i < count; ++i) {
    int a = FoldWide(GetAt(i));
    int b = FoldWide(other.GetAt(i));
    if (a != b)
      return a - b;
    if (a == 0)
      break;
  }
  return 0;
}

// --------------------------------------------------------------------- widths

void CTextString::MakeWide() {
  if (IsWideRep(m_Rep))
    return;
  WidenInPlace(0);
}

void CTextString::MakeNarrow() {
  if (!IsWideRep(m_Rep))
    return;
  int length = LengthOf(m_Rep);
  TextStringRep* rep = AllocRep(length, false);
  // Units above 255 turn into asterisks for good; IsNarrowable tells beforehand whether that would
  // happen.
  CopyCodes(rep, 0, WideChars(m_Rep), true, length);
  NarrowChars(rep)[length] = 0;
  ReleaseRep();
  AttachRep(rep);
}

bool CTextString::IsNarrowable() const {
  if (!IsWideRep(m_Rep))
    return true;
  for (const WideChar* p = WideChars(m_Rep); *p; ++p)
    if (*p > 255)
      return false;
  return true;
}

static const char kUnicodeHexOpen[] = "UNICODE-HEX<";

CTextString CTextString::ToStorageText() const {
  CTextString result(*this);
  if (!IsWideRep(m_Rep))
    return result;
  // The hexadecimal form is reserved for text that really needs 16 bits; wide text with codes up
  // to 255 is stored as plain bytes.
  if (IsNarrowable()) {
    result.MakeNarrow();
    return result;
  }
  int length = LengthOf(m_Rep);
  const WideChar* units = WideChars(m_Rep);
  std::string text = kUnicodeHexOpen;
  text.reserve(text.size() + size_t(length) * 4 + 1);
  for (int i = 0; i < length; ++i) {
    // Low byte first: unit 0x20AC is written as the bytes AC and 20, four digits in all, and
    // DecodeUnicodeHex puts them together in the same order.
    uint8_t bytes[2] = {uint8_t(units[i] & 0xFF), uint8_t(units[i] >> 8)};
    char hex[5];
    EncodeHex(hex, bytes, 2);
    text += hex;
  }
  text += '>';
  result.AssignBytes(text.data(), int(text.size()));
  return result;
}

void CTextString::DecodeUnicodeHex() {
  if (IsWideRep(m_Rep))
    return;
  const char* text = NarrowChars(m_Rep);
  const size_t openLength = sizeof(kUnicodeHexOpen) - 1;
  std::vector<WideChar> result;
  bool changed = false, decodedAny = false;
  const char* p = text;
  // Handles several encoded runs with plain text between them. An opening without a closing
  // bracket ends the search, and after an earlier complete run it is kept as ordinary text by the
  // tail copy below.
  for (;;) {
    const char* open = std::strstr(p, kUnicodeHexOpen);
    if (!open)
      break;
    const char* digits = open + openLength;
    const char* close = std::strchr(digits, '>');
    if (!close)
      break;
    for (const char* q = p; q < open; ++q)
      result.push_back(WideChar(static_cast<unsigned char>(*q)));
    // Whole units only: d / 4 units from the first 4 * (d / 4) digits.
    int units = int(close - digits) / 4;
    for (int u = 0; u < units; ++u) {
      uint8_t bytes[2];
      DecodeHex(bytes, digits + u * 4, 2);
      result.push_back(WideChar(bytes[0] | (bytes[1] << 8)));
    }
    // A run with fewer than four digits decodes to nothing; if no run gave a unit, the other codes
    // are single bytes and the result can stay narrow.
    decodedAny = decodedAny || units > 0;
    changed = true;
    p = close + 1;
  }
  if (!changed)
    return;
  for (; *p; ++p)
    result.push_back(WideChar(static_cast<unsigned char>(*p)));
  CTextString decoded;
  if (!result.empty()) {
    decoded.ReleaseRep();
    decoded.AttachRep(AllocRep(int(result.size()), decodedAny));
    for (size_t i = 0; i < result.size(); ++i)
      StoreCode(decoded.m_Rep, int(i), result[i]);
    StoreCode(decoded.m_Rep, int(result.size()), 0);
  }
  *this = std::move(decoded);
}

// --------------------------------------------------------------------- formatting

int CTextString::EstimateFormatLength(const char* format, va_list argsIn) {
  // The result is a guess that sets spare capacity: callers compare it with the real length and
  // use the larger, so a low value cuts nothing. %d counts as 32 and %f as 64, whatever the value.
  va_list args;
  va_copy(args, argsIn);
  int total = 0;
  const char* p = format;
  while (*p) {
    if (*p != '%') {
      ++total;
      ++p;
      continue;
    }
    ++p;
    int size = 0, width = 0, precision = -1;
    bool afterDot = false, done = false;
    LengthMod mod = LengthMod::None;
    while (*p && !done) {
      char c = *p;
      if (c == ' ' || c == '+' || c == '-' || c == '0') {
        ++p;
      } else if (c == '#') {
        size += 2;
        ++p;
      } else if (c == '.') {
        afterDot = true;
        ++p;
      } else if ((c >= '1' && c <= '9') || c == '*') {
        int value = 0;
        if (c == '*') {
          value = va_arg(args, int);
          ++p;
        } else {
          while (*p >= '0' && *p <= '9')
            value = value * 10 + (*p++ - '0');
        }
        if (afterDot)
          precision = value;
        else
          width = value;
      } else {
        // Length modifiers are read so that each argument is taken at its size.
        const char* q = p;
        LengthMod read = ReadLengthMod(q);
        if (q != p) {
          mod = read;
          p = q;
          continue;
        }
        ++p;
        done = true;
        switch (c) {
          case '%': size += 1; break;
          case 'c': case 'C': (void)va_arg(args, int); size += 1; break;
          case 'd': case 'i': case 'u': (void)FetchSigned(args, mod); size += 32; break;
          case 'p': (void)va_arg(args, void*); size += 10; break;
          case 'e': case 'E': case 'f': case 'g': case 'G': (void)FetchDouble(args, mod); size += 64; break;
          case 's': {
            const char* text = va_arg(args, const char*);
            size += text ? int(std::strlen(text)) : 0;
            if (precision >= 0 && size > precision)
              size = precision;
            break;
          }
          case 'S': (void)va_arg(args, void*); break;
          // Conversions printf knows but the estimate does not size: their
          // argument is taken so the ones after stay in step.
          case 'o': case 'x': case 'X': SkipArgument(args, c, mod); size += 32; break;
          case 'a': case 'A': case 'F': SkipArgument(args, c, mod); size += 64; break;
          case 'n': (void)va_arg(args, void*); break;
          default: done = false; break;  // any other character: skipped
        }
      }
    }
    // The width is a minimum: %40d counts 40 instead of 32.
    if (size < width)
      size = width;
    total += size;
  }
  va_end(args);
  return total;
}

void CTextString::AppendFormattedV(int estimate, const char* format, va_list args) {
  // Written to a side buffer first: the arguments may point into this string.
  std::string text;
  FormatInto(text, format, args);
  int length = LengthOf(m_Rep);
  int added = int(text.size());
  // The estimate can leave room behind the text, which later appends fill without a new block.
  // Formatted text is narrow, and CopyCodes stretches it when this string is wide.
  int capacity = length + (estimate > added ? estimate : added);
  MakeUnique(capacity);
  CopyCodes(m_Rep, length, text.data(), false, added);
  StoreCode(m_Rep, length + added, 0);
}

void CTextString::FormatV(const char* format, va_list args) {
  // The arguments are walked twice, once to estimate and once to write, so each walk needs a list
  // of its own.
  va_list copy;
  va_copy(copy, args);
  int estimate = EstimateFormatLength(format, args);
  std::string text;
  FormatInto(text, format, copy);
  va_end(copy);
  int length = int(text.size());
  int capacity = estimate > length ? estimate : length;
  if (capacity == 0) {
    if (m_Rep->refCount <= 1)
      StoreCode(m_Rep, 0, 0);
    else
      Empty();
    return;
  }
  // The old text may go only now: the arguments, possibly pointers into this string, have been
  // read into text. The result is narrow even if the string was wide.
  SetRepKeepingNothing(capacity, false);
  std::memcpy(NarrowChars(m_Rep), text.data(), size_t(length));
  NarrowChars(m_Rep)[length] = 0;
}

void CTextString::AppendFormatV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int estimate = EstimateFormatLength(format, args);
  AppendFormattedV(estimate, format, copy);
  va_end(copy);
}

void CTextString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CTextString::AppendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}

// --------------------------------------------------------------------- numbers

namespace {

// atoi's reading on any code sequence: C-locale white space, sign, digits.
template <typename T>
int ReadInt(const T* p) {
  auto isSpace = [](int c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (isSpace(CodeOf(*p)))
    ++p;
  bool negative = false;
  if (*p == '-' || *p == '+')
    negative = *p++ == '-';
  long long value = 0;
  for (; CodeOf(*p) >= '0' && CodeOf(*p) <= '9'; ++p) {
    value = value * 10 + (CodeOf(*p) - '0');
    // Held at 2147483648 so that long digit runs cannot overflow; that value negated is exactly
    // the smallest int, and the positive case is brought down to 2147483647 below.
    if (value > 0x80000000LL)
      value = 0x80000000LL;  // out of range: clamped
  }
  if (negative)
    value = -value;
  if (value > INT_MAX)
    value = INT_MAX;
  return int(value);
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool StartsWithNoCase(const char* p, const char* word) {
  // word must be in lower-case letters, as only p is folded; a text that ends early fails on its
  // terminator, since 0 | 0x20 is a space.
  for (; *word; ++p, ++word)
    if ((*p | 0x20) != *word)
      return false;
  return true;
}

// For a number text that from_chars found out of range: whether its leading
// digit lies above the units place (too large: infinity) rather than below
// (too small: zero). Digits count in the base (10, or 16 with a binary
// exponent); the exponent is read with a cap, far beyond any double.
bool IsTooLarge(const char* p, const char* end, bool hex) {
  const int digitWeight = hex ? 4 : 1;
  long long magnitude = 0;  // position of the leading non-zero digit, in exponent units
  bool found = false;
  for (; p < end && (hex ? IsHexDigit(*p) : IsDecimalDigit(*p)); ++p) {
    if (*p != '0')
      found = true;
    if (found)
      magnitude += digitWeight;
  }
  if (p < end && *p == '.')
    for (++p; p < end && (hex ? IsHexDigit(*p) : IsDecimalDigit(*p)); ++p) {
      if (found)
        continue;
      magnitude -= digitWeight;
      if (*p != '0')
        found = true;
    }
  long long exponent = 0;
  if (p < end && (*p | 0x20) == (hex ? 'p' : 'e')) {
    ++p;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
      ++p;
    for (; p < end && IsDecimalDigit(*p); ++p)
      if (exponent < 100000000)
        exponent = exponent * 10 + (*p - '0');
    if (negative)
      exponent = -exponent;
  }
  // 1e400 gives 1 + 400 = 401, too large; 0.001e-400 gives -3 - 400 = -403, too small.
  return magnitude + exponent > 0;
}

// atof's reading without any locale: white space, at most one sign, then a
// decimal or "0x" hexadecimal number, "inf", "infinity" or "nan"; 0 when
// none. Out of range gives the infinity or zero of the sign, as strtod does.
double ReadDouble(const char* p) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
    ++p;
  bool negative = false;
  if (*p == '-' || *p == '+')
    negative = *p++ == '-';
  const char* end = p + std::strlen(p);
  double value = 0;
  // Covers infinity too, since the rest of the text is not looked at.
  if (StartsWithNoCase(p, "inf")) {
    value = HUGE_VAL;
  } else if (StartsWithNoCase(p, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
  } else {
    // from_chars takes a sign of its own: the text must start with the number.
    const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
                     (IsHexDigit(p[2]) || (p[2] == '.' && IsHexDigit(p[3])));
    // from_chars expects hexadecimal digits without the 0x.
    const char* digits = hex ? p + 2 : p;
    // .5 passes, while a lone point or --5 gives 0.
    if (!hex && !IsDecimalDigit(*p) && !(*p == '.' && IsDecimalDigit(p[1])))
      return 0.0;  // no number: a sign alone gives 0, not -0
    const auto result =
        std::from_chars(digits, end, value, hex ? std::chars_format::hex : std::chars_format::general);
    // from_chars leaves value untouched when out of range, so the size has to be judged from the
    // text; result.ptr marks where the number ended.
    if (result.ec == std::errc::result_out_of_range)
      value = IsTooLarge(digits, result.ptr, hex) ? HUGE_VAL : 0.0;
    else if (result.ec != std::errc())
      value = 0;
  }
  return negative ? -value : value;
}

}  // namespace

int CTextString::ToInt() const {
  return IsWideRep(m_Rep) ? ReadInt(WideChars(m_Rep)) : ReadInt(NarrowChars(m_Rep));
}

float CTextString::ToFloat() const {
  if (!IsWideRep(m_Rep))
    return float(ReadDouble(NarrowChars(m_Rep)));
  // Wide text is read through a fixed narrow buffer: the first 255 units take part, leading spaces
  // included, and one place is kept for the terminator.
  char buffer[256];
  const WideChar* units = WideChars(m_Rep);
  int i = 0;
  for (; i < 255 && units[i]; ++i)
    buffer[i] = char(units[i] & 0xFF);
  buffer[i] = 0;
  return float(ReadDouble(buffer));
}

void CTextString::SetInt(int value, int radix) {
  // itoa: lower-case digits; a minus sign only in radix 10, other radixes write
  // the value's 32 bits unsigned. A radix outside 2 to 36 gives "".
  char buffer[40];
  int length = 0;
  if (radix >= 2 && radix <= 36) {
    char digits[40];
    int n = 0;
    bool negative = radix == 10 && value < 0;
    // Negating as unsigned also works for -2147483648, whose magnitude 2147483648 does not fit an
    // int.
    uint32_t magnitude = negative ? 0u - uint32_t(value) : uint32_t(value);
    // The test comes last so that 0 still yields one digit. Digits come out lowest first and are
    // turned round below: 26 in radix 16 gives a, then 1, and ends as 1a. Radix 2 needs at most 32
    // of the 40 places.
    do {
      uint32_t d = magnitude % uint32_t(radix);
      digits[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
      magnitude /= uint32_t(radix);
    } while (magnitude);
    if (negative)
      buffer[length++] = '-';
    while (n)
      buffer[length++] = digits[--n];
  }
  if (length == 0) {
    Empty();
    return;
  }
  AssignBytes(buffer, length);
}

}  // namespace ql
