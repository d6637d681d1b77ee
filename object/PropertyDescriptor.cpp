// The property descriptor base: name and category, the default slot behaviour,
// value storage, and the number readers shared by the scalar types.
#include "object/PropertyDescriptor.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "object/Object.h"
#include "core/PtrArray.h"
#include "core/SmallBlockAllocator.h"

namespace ql {

// Holds what the property types share: splitting the registered name, default line reading and
// writing, value storage and number parsing. The base ReadLine and WriteValue rest on the type's
// own SetFromText and GetText, so a simple type needs only those two for text. Storage calls work
// in pairs, and the freeing side must arrive at the same size the allocating side used. The
// integer readers all narrow the result of ParseLeadingInteger.
CPropertyDescriptor::CPropertyDescriptor(const char* registeredName, const char* units, uint32_t offset, uint32_t size,
                                         uint32_t flags)
    : m_Offset(offset), m_Size(size), m_WholeOffset(offset), m_WholeSize(size), m_Flags(flags), m_Units(units) {
  const char* text = registeredName ? registeredName : "";
  // Only the first slash divides: "Render/Blit Type" gives category "Render" and name "Blit Type",
  // while "A/B/C" gives "A" and "B/C". Without a slash the category stays empty.
  const char* slash = std::strchr(text, '/');
  if (slash) {
    m_Category.AssignBytes(text, int(slash - text));
    m_Name = slash + 1;
  } else {
    m_Name = text;
  }
  m_DisplayName = m_Name;
}

CPropertyDescriptor::~CPropertyDescriptor() = default;

void CPropertyDescriptor::ReadLine(void* object, const CTextString* writtenName, const CTextString& value,
                                   CObjectStream* stream, int64_t lineStart) const {
  SetFromText(object, value, stream);
}

void CPropertyDescriptor::WriteName(const void* object, CObjectStream* stream) const {
  stream->WriteText(m_Name.GetText());
  stream->WriteText("=");
}

void CPropertyDescriptor::WriteValue(const void* object, CObjectStream* stream) const {
  CTextString text;
  GetText(object, &text);
  stream->WriteStringLine(text);
}

bool ReadTextBytes(CObjectStream* stream, CTextString* text, uint32_t length) {
  if (length == 0) {
    text->Empty();
    return true;
  }
  char* buffer = text->GetBufferDiscard(int(length));
  const bool complete = stream->Read(buffer, length) == length;
  // A short read sets the length to 0, so a partial text is never seen.
  text->ReleaseBuffer(complete ? int(length) : 0);
  return complete;
}

void* GrowPoolEntries(void* entries, uint32_t count, uint32_t* capacity, size_t entrySize) {
  const uint32_t grown = GrownCapacity(*capacity, count + 1);
  void* fresh = PoolAlloc(entrySize * grown);
  // Entries move as plain bytes with no constructor run, so their type must allow that. An empty
  // list may have no block yet.
  if (count) std::memcpy(fresh, entries, entrySize * count);
  // The pool is given the old block's size, so the old capacity must still be in place here and is
  // replaced only afterwards.
  if (entries) PoolFree(entries, entrySize * *capacity);
  *capacity = grown;
  return fresh;
}

void* CPropertyDescriptor::AllocValueStorage() const {
  // The block is addressed like an object, with the member at m_Offset: offset 64 and size 4 take
  // 68 bytes, the first 64 being only padding.
  const size_t size = size_t(m_Offset) + m_Size;
  void* block = PoolAlloc(size);
  std::memset(block, 0, size);
  return block;
}

void CPropertyDescriptor::FreeValueStorage(void* block) const {
  if (block) PoolFree(block, size_t(m_Offset) + m_Size);
}

void* CPropertyDescriptor::AllocArray(uint32_t count) const {
  const size_t bytes = size_t(count) * m_Size;
  // A count of 0 still asks for one byte, so an empty array gets a real block that FreeArray can
  // release.
  return std::calloc(bytes ? bytes : 1, 1);
}

void CPropertyDescriptor::FreeArray(void* array) const { std::free(array); }

void CPropertyDescriptor::MoveValue(void* destination, void* source) const {
  // Both addresses point at the member itself, no offset is added, and the two ranges may overlap.
  if (destination != source) std::memmove(destination, source, m_WholeSize);
}

bool CPropertyDescriptor::MatchesName(const CTextString& text) const {
  if (m_Name.CompareNoCase(text) == 0) return true;
  // Without the emptiness test, an empty text would match every descriptor that has no alias.
  return m_Alias.IsNotEmpty() && m_Alias.CompareNoCase(text) == 0;
}

bool CPropertyDescriptor::HasDynamicValue(const CObject* object) const { return object->HasDynamicValue(this); }

bool CPropertyDescriptor::RemoveDynamicValue(CObject* object) const { return object->RemoveDynamicValue(this); }

// ------------------------------------------------------------ numbers

namespace {

bool IsLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

int64_t ParseLeadingInteger(const char* text) {
  if (!text) return 0;
  while (IsLeadingBlank(*text)) ++text;
  bool negative = false;
  // One sign at most is taken; in "+-5" the second sign is no digit, so the result is 0.
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  uint64_t magnitude = 0;
  bool saturated = false;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const uint64_t digit = uint64_t(*text - '0');
    // Tested before multiplying, so magnitude never passes the int64 maximum. At
    // 922337203685477580 a next digit of 7 still fits, while 8 lowers the bound to
    // 922337203685477579 and saturates. With a minus sign that 8 gives the int64 minimum, which is
    // the exact value.
    if (magnitude > (uint64_t(std::numeric_limits<int64_t>::max()) - digit) / 10) {
      saturated = true;
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (saturated) return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  return negative ? -int64_t(magnitude) : int64_t(magnitude);
}

int32_t ParseLeadingInt32(const char* text) {
  const int64_t value = ParseLeadingInteger(text);
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

uint32_t ParseLeadingUnsigned(const char* text) {
  int64_t value = ParseLeadingInteger(text);
  if (value > int64_t(std::numeric_limits<uint32_t>::max())) value = std::numeric_limits<uint32_t>::max();
  // "-3000000000" is raised to -2147483648 and so returns 2147483648.
  if (value < int64_t(std::numeric_limits<int32_t>::min())) value = std::numeric_limits<int32_t>::min();
  return uint32_t(value);
}

float ParseLeadingFloat(const char* text) {
  if (!text) return 0.0f;
  while (IsLeadingBlank(*text)) ++text;
  // In "+-5" the plus stays, so from_chars finds no number and the result is 0 instead of -5.
  if (*text == '+' && text[1] != '-' && text[1] != '+') ++text;  // from_chars takes no "+"
  // from_chars reads the C locale's decimal form whatever the process locale is.
  float value = 0.0f;
  const char* end = text + std::strlen(text);
  const std::from_chars_result result = std::from_chars(text, end, value, std::chars_format::general);
  if (result.ec != std::errc::result_out_of_range) return result.ec == std::errc() ? value : 0.0f;
  // Out of a float's range: the infinity or zero of its sign, as strtof gives.
  const bool negative = *text == '-';
  // The range error does not tell too large from too small, so the number is read again as a
  // double: "1e39" lies above the float maximum and gives infinity, "1e-50" narrows to zero.
  double wide = 0.0;
  bool huge;
  if (std::from_chars(text, end, wide, std::chars_format::general).ec == std::errc()) {
    huge = wide > double(std::numeric_limits<float>::max()) || wide < -double(std::numeric_limits<float>::max());
    if (!huge) return float(wide);
  } else {
    // Beyond a double's range too, the exponent's sign decides: "1e-400" gives zero, "1e400"
    // infinity.
    const char* exponent = std::strpbrk(text, "eE");
    huge = !(exponent && exponent[1] == '-');
  }
  const float magnitude = huge ? std::numeric_limits<float>::infinity() : 0.0f;
  return negative ? -magnitude : magnitude;
}

}  // namespace ql
