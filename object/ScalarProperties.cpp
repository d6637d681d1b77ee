// The scalar property types: their text, binary and default behaviour. Every
// reflective class's strings, numbers, flags and enumerations go through them.
#include "object/ScalarProperties.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/DataSourceName.h"
#include "core/Localization.h"
#include "core/NamedList.h"
#include "object/Object.h"
#include "core/StringPairList.h"

namespace ql {

namespace {

// The owner's program default is named so in messages about a missing enumeration value.
constexpr const char* kBuiltInDefaultSource = "Program's built-in default value";

bool IsTrimChar(char c) { return c == '\t' || c == ' ' || c == '\r' || c == '\n'; }

// The line with leading and trailing tabs, blanks, CR and LF removed equals text.
bool TrimmedEquals(const CTextString& line, const char* text) {
  // Blanks inside the line count: "\t} \r" equals "}", but "} x" does not. A line of nothing but
  // blanks shrinks to length 0 and equals just the empty text.
  const char* begin = line.GetText();
  const char* end = begin + std::strlen(begin);
  while (begin < end && IsTrimChar(*begin)) ++begin;
  while (end > begin && IsTrimChar(end[-1])) --end;
  const size_t length = std::strlen(text);
  return size_t(end - begin) == length && std::memcmp(begin, text, length) == 0;
}

// A u32 length and then that many bytes; fails (errno ERANGE) when the length
// is beyond the bytes left in the stream.
bool ReadLengthPrefixed(CObjectStream* stream, CTextString* text, uint32_t maxLength) {
  // On failure the length word has already been consumed, so a caller cannot simply retry at the
  // same place.
  uint32_t length = 0;
  if (!stream->ReadU32(&length)) return false;
  // A stream that cannot tell its position counts as having nothing left, so just a zero length
  // passes. The comparison is made in 64 bits: a length such as 0xFFFFFFFF must stay a large
  // positive number and not turn negative. With 10 bytes left, a length of 12 fails before the
  // text is read.
  const int64_t position = stream->Tell();
  const int64_t left = position < 0 ? 0 : int64_t(stream->GetLength()) - position;
  if (int64_t(length) > left || length > maxLength) {
    errno = ERANGE;
    return false;
  }
  return ReadTextBytes(stream, text, length);
}

// The counterpart of ReadLengthPrefixed. The length comes first, so line feeds, CRs and braces
// need no special form here, unlike in text files. An empty value is just the zero length, and
// success then does not depend on Write.
bool WriteLengthPrefixed(CObjectStream* stream, const char* bytes, uint32_t length) {
  stream->WriteU32(length);
  return length == 0 || stream->Write(bytes, length) == length;
}

// The largest signed 32-bit value, for callers without a limit of their own. The bytes left in the
// stream still bound the length.
constexpr uint32_t kAnyLength = 0x7FFFFFFF;

// ------------------------------------------------------------ string values in text files
// A value is written as it is on its line, or, with line feeds or when it is
// "multi-line" itself, as a "multi-line" block, whenever the reader gives that
// exact text back. Any other value is written in the stored form of text that
// a line cannot hold, one whole "UNICODE-HEX<...>" run of its character codes:
// it reads back as that run, which the text's users decode (as they decode wide
// text) to exactly the value. Those are values with a CR (a line break to the
// reader) and texts whose first line is empty or with a line that trims to "}"
// (a block loses or ends at it). Files without such values are written as they
// always were; a run read from a file is written back as it is.
enum class EValueForm { Line, Block, HexRun };

// How the narrow stored text of a value is written; blocks only where the reader takes them.
EValueForm ChooseValueForm(const CTextString& text, bool blocksRead) {
  const char* value = text.GetText();
  // CR is tested first because neither a line nor a block can carry it, whatever else the text
  // holds.
  if (std::strchr(value, '\r')) return EValueForm::HexRun;
  if (!std::strchr(value, '\n'))
    return blocksRead && text.CompareNoCaseText("multi-line") == 0 ? EValueForm::Block : EValueForm::Line;
  // The block reader puts a line feed between lines only once it has some text, so "\na" would
  // come back as "a". That is why a leading line feed rules out a block.
  if (!blocksRead || value[0] == '\n') return EValueForm::HexRun;
  // Each line is tested as the reader will test it. "a\nb" passes both lines and becomes a block;
  // "a\n }" stops at its second line and becomes a hex run. For "a\n" the last line is empty,
  // which is fine: the reader adds the line feed back before it.
  for (const char* line = value;;) {
    const char* end = std::strchr(line, '\n');
    const int length = end ? int(end - line) : int(std::strlen(line));
    if (TrimmedEquals(CTextString(line, length), "}")) return EValueForm::HexRun;
    if (!end) return EValueForm::Block;
    line = end + 1;
  }
}

// The whole narrow text as one run: four upper-case hex digits per character code.
CTextString WholeHexRunOf(const CTextString& text) {
  // Codes are written as 16-bit units with the low byte first, so the high byte of a narrow
  // character is the "00" after its two digits. "A\r" gives UNICODE-HEX<41000D00>.
  static const char kDigits[] = "0123456789ABCDEF";
  std::string run = "UNICODE-HEX<";
  for (const char* p = text.GetText(); *p; ++p) {
    // The cast matters for characters above 127: where char is signed they would be negative and
    // index outside the digit table.
    const unsigned code = static_cast<unsigned char>(*p);
    run += kDigits[code >> 4];
    run += kDigits[code & 15];
    run += "00";
  }
  run += '>';
  return CTextString(run.data(), int(run.size()));
}

// ------------------------------------------------------------ steps the number types share
// Hands value to the setter when there is one, else stores it in the member.
template <class V>
void SetOrAssign(PropertySetter setter, void* object, V value, V& member) {
  // The setter receives the address of this call's own copy, typed as V, so it must read exactly
  // that type and must not keep the pointer. With a setter the member is not written here; storing
  // the value is then up to the setter.
  if (setter)
    setter(object, &value);
  else
    member = value;
}

// A value read from text held to [minimum, maximum]; equal bounds mean no range.
template <class V>
V ClampToRange(V value, V minimum, V maximum) {
  // With bounds 0 and 100, 150 becomes 100 and -5 becomes 0; with bounds 0 and 0, 150 stays 150. A
  // NaN would pass through, as both comparisons are false for it, so float callers replace it
  // first.
  if (minimum != maximum) {
    if (value < minimum) value = minimum;
    if (value > maximum) value = maximum;
  }
  return value;
}

// 32-bit members (int32_t, uint32_t, float) in binary streams: their bits as a u32.
template <class V>
void WriteBits32(CObjectStream* stream, const V& member) {
  // Copying the bits, not converting the number, keeps a float exact and lets one function serve
  // signed, unsigned and float members. The assertion stops a member of another size from being
  // copied short or overrun.
  static_assert(sizeof(V) == sizeof(uint32_t));
  uint32_t bits;
  std::memcpy(&bits, &member, sizeof bits);
  stream->WriteU32(bits);
}

// The member is left as it was when the stream has no four bytes left.
template <class V>
bool ReadBits32(CObjectStream* stream, V& member) {
  static_assert(sizeof(V) == sizeof(uint32_t));
  // The value goes into a local first, so the member changes only after a complete read. Neither a
  // setter nor a range is applied at this level.
  uint32_t bits = 0;
  if (!stream->ReadU32(&bits)) return false;
  std::memcpy(&member, &bits, sizeof bits);
  return true;
}

}  // namespace

// ------------------------------------------------------------ member types

void CLocalizedText::Translate() {
  // The translation starts from the source text each time, so calling this again does not
  // translate an earlier translation. Lookup works on the copy and the source stays as it was
  // stored.
  translated = source;
  GetLocalizationTable().Lookup(translated, nullptr);
}

// The text is released with free, so whatever is put into m_Text has to come from the malloc
// family. A null text is fine.
CHeapText::~CHeapText() { std::free(m_Text); }

// Takes a private copy; the caller keeps its own text. Passing the member's own pointer does
// nothing, which makes copying a value onto itself harmless.
void CHeapText::Set(const char* text) {
  if (text == m_Text) return;
  // The copy is made before the old text is freed, because text may point into the middle of the
  // old buffer.
  char* copy = DuplicateText(text);
  std::free(m_Text);
  m_Text = copy;
}

// ------------------------------------------------------------ strings

CStringPropertyDescriptor::CStringPropertyDescriptor(const char* name, CMemberLocation member, uint32_t flags,
                                                     const char* defaultText, PropertySetter setter, bool localizable)
    : CPropertyDescriptor(name, nullptr, member.offset, member.size, flags),
      m_Localizable(localizable ? 1 : 0),
      m_Default(defaultText),
      m_Setter(setter) {}

// CopyValue goes through the setter; defaults, text values and binary values are stored directly.
// A setter receives a pointer to the CTextString.
void CStringPropertyDescriptor::Store(void* object, const CTextString& text, bool throughSetter) const {
  // The same address is used as a CTextString here and as a CLocalizedText below, so a localizable
  // member must begin with its source text.
  if (throughSetter && m_Setter)
    m_Setter(object, &text);
  else
    MemberOf<CTextString>(object) = text;
  // This must follow the store, since the translation is derived from the source text just
  // written. It also runs after a setter, which therefore has to have updated the source text by
  // the time it returns.
  if (m_Localizable) MemberOf<CLocalizedText>(object).Translate();
}

// The source is read at the place its own descriptor gives, so the two objects may keep the
// property at different offsets. For localizable text the source text is copied and translated
// anew, not the finished translation.
void CStringPropertyDescriptor::CopyValue(void* destination, const void* source,
                                          const CPropertyDescriptor* sourceDescriptor) const {
  Store(destination, MemberAt<CTextString>(source, sourceDescriptor), true);
}

// Compares the stored source texts; a translation plays no part.
bool CStringPropertyDescriptor::ValuesEqual(const void* object, const void* other,
                                            const CPropertyDescriptor* otherDescriptor) const {
  return TextOf(object).Compare(MemberAt<CTextString>(other, otherDescriptor)) == 0;
}

// Begins the member's life in raw storage, so nothing may be stored through this descriptor before
// it. The type built here must be the one DestroyValue ends; both choose it by m_Localizable.
void CStringPropertyDescriptor::ConstructValue(void* object) const {
  if (m_Localizable) {
    new (&MemberOf<CLocalizedText>(object)) CLocalizedText();
  } else {
    // Gives an empty text, not the property's default, which SetDefault stores in a separate step.
    CTextString::InitEmpty(&MemberOf<CTextString>(object));
  }
}

// The wider type has to be destroyed as itself: ending just the CTextString part would leave the
// translated text behind.
void CStringPropertyDescriptor::DestroyValue(void* object) const {
  if (m_Localizable)
    MemberOf<CLocalizedText>(object).~CLocalizedText();
  else
    MemberOf<CTextString>(object).~CTextString();
}

// Bypasses the setter, but a localizable default is still translated by Store.
void CStringPropertyDescriptor::SetDefault(void* object) const { Store(object, m_Default, false); }

// Hands out the source text, so a localized property is written in its untranslated form and can
// be translated again when it is read.
void CStringPropertyDescriptor::GetText(const void* object, CTextString* text) const { *text = TextOf(object); }

// Without a stream there are no further lines to take, so "multi-line" is then an ordinary value.
// With a stream, this method consumes lines beyond the one that held the value, and the stream is
// left after the closing "}".
void CStringPropertyDescriptor::SetFromText(void* object, const CTextString& value, CObjectStream* stream) const {
  if (!stream || value.CompareNoCaseText("multi-line") != 0) {
    Store(object, value, false);
    return;
  }
  // A "multi-line" block: the "{" line, then the text's lines up to a "}" line.
  CTextString text, line;
  // The opening "{" line is consumed without being looked at.
  stream->ReadLine(&line);
  // The end of the stream ends the block too, and what was gathered so far is stored.
  while (stream->ReadLine(&line)) {
    if (TrimmedEquals(line, "}")) break;
    // The separator goes before a line, not after it, so the last line gains no extra line feed:
    // the lines "a" and "b" give "a\nb". An empty line at the very start leaves no trace, which
    // ChooseValueForm takes into account.
    if (text.IsNotEmpty()) text += '\n';
    text += line;
  }
  Store(object, text, false);
}

// Compares the untranslated text, so the current language does not affect whether a value counts
// as default.
bool CStringPropertyDescriptor::IsDefault(const void* object) const { return TextOf(object).Compare(m_Default) == 0; }

void CStringPropertyDescriptor::WriteValue(const void* object, CObjectStream* stream) const {
  // Wide text is written in its stored form ("UNICODE-HEX<...>", one line);
  // narrow text as the reader gives it back (see ChooseValueForm).
  const CTextString text = TextOf(object).ToStorageText();
  // This reader understands blocks, hence true. The choice is made on the stored text, because
  // that is what the reader will meet.
  const EValueForm form = ChooseValueForm(text, true);
  if (form != EValueForm::Block) {
    stream->WriteStringLine(form == EValueForm::HexRun ? WholeHexRunOf(text) : text);
    return;
  }
  stream->WriteLine("multi-line");
  // The indenting state is saved and put back, so the lines after the opening brace follow
  // whatever setting the caller had.
  const bool indenting = stream->IsIndenting();
  stream->SetIndenting(false);  // the text starts at column 0
  stream->WriteLine("{");
  stream->SetIndenting(indenting);
  stream->WriteStringLine(text);
  stream->WriteLine("}");
}

// Writes the stored form, so wide text travels as its narrow run and the length counts the bytes
// of that run.
bool CStringPropertyDescriptor::WriteBinary(const void* object, CObjectStream* stream) const {
  const CTextString text = TextOf(object).ToStorageText();
  return WriteLengthPrefixed(stream, text.GetText(), uint32_t(text.GetLength()));
}

// The text is read into a local first: a short or oversized value returns false and leaves the
// member untouched. A successful read skips the setter but still refreshes a translation.
bool CStringPropertyDescriptor::ReadBinary(void* object, CObjectStream* stream) const {
  CTextString text;
  if (!ReadLengthPrefixed(stream, &text, kAnyLength)) return false;
  Store(object, text, false);
  return true;
}

// ------------------------------------------------------------ heap character strings

CCharStringPropertyDescriptor::CCharStringPropertyDescriptor(const char* name, CMemberLocation member, uint32_t flags,
                                                             const char* defaultText, PropertySetter setter)
    : CPropertyDescriptor(name, nullptr, member.offset, member.size, flags), m_Default(defaultText), m_Setter(setter) {}

// The setter receives the address of the char pointer, not the pointer itself, so it has to
// dereference once more to reach the characters. Without a setter the member makes its own copy.
void CCharStringPropertyDescriptor::Store(void* object, const char* text) const {
  if (m_Setter)
    m_Setter(object, &text);
  else
    MemberOf<CHeapText>(object).Set(text);
}

// Passes the source's own pointer, which may be null. A setter that keeps the text has to copy it,
// as the source object still owns the buffer.
void CCharStringPropertyDescriptor::CopyValue(void* destination, const void* source,
                                              const CPropertyDescriptor* sourceDescriptor) const {
  Store(destination, MemberAt<CHeapText>(source, sourceDescriptor).Get());
}

// A null text and an empty one are equal here, since both are compared as "".
bool CCharStringPropertyDescriptor::ValuesEqual(const void* object, const void* other,
                                                const CPropertyDescriptor* otherDescriptor) const {
  return std::strcmp(MemberOf<CHeapText>(object).GetOrEmpty(),
                     MemberAt<CHeapText>(other, otherDescriptor).GetOrEmpty()) == 0;
}

// Builds the owner object in raw storage without calling the setter; DestroyValue later runs its
// destructor, which frees the text.
void CCharStringPropertyDescriptor::ConstructValue(void* object) const {
  new (&MemberOf<CHeapText>(object)) CHeapText();
}

void CCharStringPropertyDescriptor::DestroyValue(void* object) const { MemberOf<CHeapText>(object).~CHeapText(); }

// Unlike the CTextString property, this one sends its default through the setter when there is
// one.
void CCharStringPropertyDescriptor::SetDefault(void* object) const { Store(object, m_Default); }

void CCharStringPropertyDescriptor::GetText(const void* object, CTextString* text) const {
  *text = MemberOf<CHeapText>(object).GetOrEmpty();
}

// The stream is not used: the text "multi-line" is stored literally and no further lines are
// taken. This is why WriteValue asks for a form without blocks.
void CCharStringPropertyDescriptor::SetFromText(void* object, const CTextString& value, CObjectStream* stream) const {
  Store(object, value.GetText());
}

void CCharStringPropertyDescriptor::WriteValue(const void* object, CObjectStream* stream) const {
  // The reader takes the rest of the line only: no blocks (see ChooseValueForm).
  const CTextString text(MemberOf<CHeapText>(object).GetOrEmpty());
  // With blocks ruled out, any line feed or CR leads to the hex run: "a\nb" is written as
  // UNICODE-HEX<61000A006200>, while plain text stays as it is.
  stream->WriteStringLine(ChooseValueForm(text, false) == EValueForm::HexRun ? WholeHexRunOf(text) : text);
}

// Null and empty count as the same value on both sides.
bool CCharStringPropertyDescriptor::IsDefault(const void* object) const {
  const char* text = MemberOf<CHeapText>(object).Get();
  const bool textEmpty = !text || !*text;
  const bool defaultEmpty = !m_Default || !*m_Default;
  if (textEmpty && defaultEmpty) return true;
  // Here at least one side has characters, so a null on either side means they differ. Past this
  // line both pointers can be given to strcmp.
  if (!text || !m_Default) return false;
  return std::strcmp(text, m_Default) == 0;
}

// A null member and an empty one both write length 0, so the stream does not tell them apart. The
// characters are written raw, without the hex form used for text files.
bool CCharStringPropertyDescriptor::WriteBinary(const void* object, CObjectStream* stream) const {
  const char* text = MemberOf<CHeapText>(object).GetOrEmpty();
  return WriteLengthPrefixed(stream, text, uint32_t(std::strlen(text)));
}

// Stores straight into the member and so skips the setter, although text values and defaults go
// through it. A failed read leaves the old text.
bool CCharStringPropertyDescriptor::ReadBinary(void* object, CObjectStream* stream) const {
  CTextString text;
  if (!ReadLengthPrefixed(stream, &text, kAnyLength)) return false;
  MemberOf<CHeapText>(object).Set(text.GetText());
  return true;
}

// ------------------------------------------------------------ signed integers

CIntPropertyDescriptor::CIntPropertyDescriptor(const char* name, CMemberLocation member, uint32_t flags,
                                               int32_t defaultValue, PropertySetter setter, int32_t minimum,
                                               int32_t maximum, const char* units)
    : CPropertyDescriptor(name, units, member.offset, member.size, flags),
      m_Minimum(minimum),
      m_Maximum(maximum),
      m_Default(defaultValue),
      m_Setter(setter) {}

// Text values come through here, while copying and binary reading write the member directly. A
// setter with side effects therefore does not run for those two.
void CIntPropertyDescriptor::Store(void* object, int32_t value) const {
  SetOrAssign(m_Setter, object, value, MemberOf<int32_t>(object));
}

void CIntPropertyDescriptor::CopyValue(void* destination, const void* source,
                                       const CPropertyDescriptor* sourceDescriptor) const {
  MemberOf<int32_t>(destination) = MemberAt<int32_t>(source, sourceDescriptor);
}

bool CIntPropertyDescriptor::ValuesEqual(const void* object, const void* other,
                                         const CPropertyDescriptor* otherDescriptor) const {
  return MemberOf<int32_t>(object) == MemberAt<int32_t>(other, otherDescriptor);
}

void CIntPropertyDescriptor::GetText(const void* object, CTextString* text) const {
  text->Format("%d", int(MemberOf<int32_t>(object)));
}

// The range is applied before the setter sees the number. With a range of 1 to 10, "25" stores 10
// and "0" stores 1.
void CIntPropertyDescriptor::SetFromText(void* object, const CTextString& value, CObjectStream* stream) const {
  Store(object, ClampToRange(ParseLeadingInt32(value.GetText()), m_Minimum, m_Maximum));
}

// The same parsing without the range: with bounds of 1 and 10, "25" stores 25.
void CIntPropertyDescriptor::SetFromTextFiltered(void* object, const CTextString& value) const {
  Store(object, ParseLeadingInt32(value.GetText()));
}

bool CIntPropertyDescriptor::WriteBinary(const void* object, CObjectStream* stream) const {
  WriteBits32(stream, MemberOf<int32_t>(object));
  return true;
}

// The number is taken as it was written: a value outside the range is kept.
bool CIntPropertyDescriptor::ReadBinary(void* object, CObjectStream* stream) const {
  return ReadBits32(stream, MemberOf<int32_t>(object));
}

// ------------------------------------------------------------ unsigned integers

CUnsignedPropertyDescriptor::CUnsignedPropertyDescriptor(const char* name, CMemberLocation member, uint32_t flags,
                                                         uint32_t defaultValue, PropertySetter setter, uint32_t minimum,
                                                         uint32_t maximum)
    : CPropertyDescriptor(name, nullptr, member.offset, member.size, flags),
      m_Minimum(minimum == maximum ? 0 : minimum),
      m_Maximum(minimum == maximum ? 0xFFFFFFFFu : maximum),
      m_Default(defaultValue),
      m_Setter(setter) {}

// The named values are copied into a list of this descriptor's own. Each descriptor deletes its
// list, so sharing the pointer would free it twice.
CUnsignedPropertyDescriptor::CUnsignedPropertyDescriptor(const CUnsignedPropertyDescriptor& other)
    : CPropertyDescriptor(other),
      m_Minimum(other.m_Minimum),
      m_Maximum(other.m_Maximum),
      m_Step(other.m_Step),
      m_Default(other.m_Default),
      m_Setter(other.m_Setter) {
  if (other.m_NamedValues) {
    m_NamedValues = new CStringPairList();
    for (int i = 0; i < other.m_NamedValues->GetCount(); ++i)
      m_NamedValues->AddWithData(other.m_NamedValues->GetName(i), other.m_NamedValues->GetItemData(i));
  }
}

CUnsignedPropertyDescriptor::~CUnsignedPropertyDescriptor() { delete m_NamedValues; }

// The list is made with the first name, so a null list means the property has no named values;
// GetText and SetFromText test for that. A named value may lie outside the range.
void CUnsignedPropertyDescriptor::AddNamedValue(uint32_t value, const char* name) {
  if (!m_NamedValues) m_NamedValues = new CStringPairList();
  m_NamedValues->AddWithData(name, intptr_t(value));
}

void CUnsignedPropertyDescriptor::Store(void* object, uint32_t value) const {
  SetOrAssign(m_Setter, object, value, MemberOf<uint32_t>(object));
}

void CUnsignedPropertyDescriptor::CopyValue(void* destination, const void* source,
                                            const CPropertyDescriptor* sourceDescriptor) const {
  MemberOf<uint32_t>(destination) = MemberAt<uint32_t>(source, sourceDescriptor);
}

bool CUnsignedPropertyDescriptor::ValuesEqual(const void* object, const void* other,
                                              const CPropertyDescriptor* otherDescriptor) const {
  return MemberOf<uint32_t>(object) == MemberAt<uint32_t>(other, otherDescriptor);
}

// A value with a name is written as that name and any other as digits. If 3 is named "High", 3
// gives "High" and 4 gives "4".
void CUnsignedPropertyDescriptor::GetText(const void* object, CTextString* text) const {
  const uint32_t value = MemberOf<uint32_t>(object);
  if (m_NamedValues) {
    const int index = m_NamedValues->FindByData(intptr_t(value));
    if (index >= 0) {
      *text = m_NamedValues->GetName(index);
      return;
    }
  }
  text->Format("%u", unsigned(value));
}

// The range applies just to numbers without a name. With a range of 1 to 8 and 0 named "Auto", "0"
// stays 0, while "12" becomes 8.
void CUnsignedPropertyDescriptor::SetFromText(void* object, const CTextString& value, CObjectStream* stream) const {
  uint32_t number = ParseLeadingUnsigned(value.GetText());
  bool named = m_NamedValues && m_NamedValues->FindByData(intptr_t(number)) >= 0;
  if (!named && m_NamedValues) {
    for (int i = 0; i < m_NamedValues->GetCount(); ++i) {
      // Names are compared without regard to case and must match the whole value; the first match
      // in list order decides.
      if (value.CompareNoCaseText(m_NamedValues->GetName(i)) == 0) {
        number = uint32_t(m_NamedValues->GetItemData(i));
        named = true;
        break;
      }
    }
  }
  // The constructor widens equal bounds to the full range: they always differ here.
  if (!named) number = ClampToRange(number, m_Minimum, m_Maximum);
  Store(object, number);
}

// Takes the leading number as it is: neither the named values nor the range are consulted.
void CUnsignedPropertyDescriptor::SetFromTextFiltered(void* object, const CTextString& value) const {
  Store(object, ParseLeadingUnsigned(value.GetText()));
}

bool CUnsignedPropertyDescriptor::WriteBinary(const void* object, CObjectStream* stream) const {
  WriteBits32(stream, MemberOf<uint32_t>(object));
  return true;
}

// Restores the bits without range or setter, and leaves the member unchanged when the stream is
// short.
bool CUnsignedPropertyDescriptor::ReadBinary(void* object, CObjectStream* stream) const {
  return ReadBits32(stream, MemberOf<uint32_t>(object));
}

// ------------------------------------------------------------ booleans

CBoolPropertyDescriptor::CBoolPropertyDescriptor(const char* name, CMemberLocation member, uint32_t flags,
                                                 bool defaultValue, PropertySetter setter)
    : CPropertyDescriptor(name, nullptr, member.offset, member.size, flags),
      m_Setter(setter),
      m_Default(defaultValue ? 1 : 0) {}

void CBoolPropertyDescriptor::CopyValue(void* destination, const void* source,
                                        const CPropertyDescriptor* sourceDescriptor) const {
  MemberOf<uint8_t>(destination) = MemberAt<uint8_t>(source, sourceDescriptor);
}

bool CBoolPropertyDescriptor::ValuesEqual(const void* object, const void* other,
                                          const CPropertyDescriptor* otherDescriptor) const {
  return MemberOf<uint8_t>(object) == MemberAt<uint8_t>(other, otherDescriptor);
}

// The byte is widened to unsigned so that it prints as a number, not as a character.
void CBoolPropertyDescriptor::GetText(const void* object, CTextString* text) const {
  text->Format("%u", unsigned(MemberOf<uint8_t>(object)));
}

// Any nonzero number becomes 1, so "2" and "-1" both store 1. The setter receives the address of a
// uint8_t, not of a bool.
void CBoolPropertyDescriptor::SetFromText(void* object, const CTextString& value, CObjectStream* stream) const {
  const uint8_t flag = ParseLeadingInteger(value.GetText()) != 0 ? 1 : 0;
  SetOrAssign(m_Setter, object, flag, MemberOf<uint8_t>(object));
}

bool CBoolPropertyDescriptor::WriteBinary(const void* object, CObjectStream* stream) const {
  stream->WriteU8(MemberOf<uint8_t>(object));
  return true;
}

// One byte in the stream, read into a local so that a failed read keeps the old value. The setter
// is not called.
bool CBoolPropertyDescriptor::ReadBinary(void* object, CObjectStream* stream) const {
  uint8_t value = 0;
  if (!stream->ReadU8(&value)) return false;
  MemberOf<uint8_t>(object) = value != 0 ? 1 : 0;  // the member may be a C++ bool
  return true;
}

// ------------------------------------------------------------ bit flags

CBitFlagPropertyDescriptor::CBitFlagPropertyDescriptor(const char* name, CMemberLocation member, uint32_t mask,
                                                       uint32_t flags, bool defaultValue, PropertySetter setter)
    : CPropertyDescriptor(name, nullptr, member.offset, member.size, flags),
      m_Default(defaultValue ? 1 : 0),
      m_Mask(mask),
      m_Setter(setter) {}

// Changes just the bits of the mask, so other flags sharing the word keep their values. With mask
// 0x4, switching on turns 0x11 into 0x15 and switching off turns it back.
void CBitFlagPropertyDescriptor::SetBits(void* object, bool on) const {
  uint32_t& word = MemberOf<uint32_t>(object);
  word = on ? (word | m_Mask) : (word & ~m_Mask);
}

// Each side uses its own mask, so the flag may sit at different bits in the two objects: a source
// word 0x10 with mask 0x10 sets bit 0x4 under a destination mask of 0x4. The setter is not called.
void CBitFlagPropertyDescriptor::CopyValue(void* destination, const void* source,
                                           const CPropertyDescriptor* sourceDescriptor) const {
  SetBits(destination, (MemberAt<uint32_t>(source, sourceDescriptor) & sourceDescriptor->GetBitMask()) != 0);
}

bool CBitFlagPropertyDescriptor::ValuesEqual(const void* object, const void* other,
                                             const CPropertyDescriptor* otherDescriptor) const {
  return (MemberOf<uint32_t>(object) & m_Mask) ==
         (MemberAt<uint32_t>(other, otherDescriptor) & otherDescriptor->GetBitMask());
}

void CBitFlagPropertyDescriptor::GetText(const void* object, CTextString* text) const {
  *text = IsSet(object) ? "1" : "0";
}

// The setter receives the address of a bool and is responsible for the word; without one, SetBits
// changes it in place.
void CBitFlagPropertyDescriptor::SetFromText(void* object, const CTextString& value, CObjectStream* stream) const {
  bool on = ParseLeadingInteger(value.GetText()) != 0;
  if (m_Setter)
    m_Setter(object, &on);
  else
    SetBits(object, on);
}

// Writes the state of the flag, not its bit position, so the stream does not depend on the mask
// and the flag can move within its word.
bool CBitFlagPropertyDescriptor::WriteBinary(const void* object, CObjectStream* stream) const {
  stream->WriteU8(IsSet(object) ? 1 : 0);
  return true;
}

// Updates the bit directly, past the setter. The other flags in the word are left alone, and a
// failed read changes nothing.
bool CBitFlagPropertyDescriptor::ReadBinary(void* object, CObjectStream* stream) const {
  uint8_t value = 0;
  if (!stream->ReadU8(&value)) return false;
  SetBits(object, value != 0);
  return true;
}

// ------------------------------------------------------------ enumerations

CEnumPropertyDescriptor::CEnumPropertyDescriptor(const char* name, CMemberLocation member, CNamedList* valueList,
                                                 uint32_t flags, const char* defaultName, PropertySetter setter)
    : CPropertyDescriptor(name, nullptr, member.offset, member.size, flags),
      m_DefaultName(defaultName),
      m_Setter(setter),
      m_ValueList(valueList) {}

namespace {
// The member may be a 32-bit C++ enumeration: read and written bytewise.
int32_t LoadIndex(const void* member) {
  // Copying the bytes avoids reading an enumeration object through an int32_t, which the aliasing
  // rules do not allow. The member must be exactly four bytes wide.
  int32_t value;
  std::memcpy(&value, member, sizeof value);
  return value;
}
void StoreIndex(void* member, int32_t value) { std::memcpy(member, &value, sizeof value); }
}  // namespace

// The setter receives the address of the index in the value list, not the name.
void CEnumPropertyDescriptor::Store(void* object, int32_t index) const {
  if (m_Setter)
    m_Setter(object, &index);
  else
    StoreIndex(&MemberOf<int32_t>(object), index);
}

// Copies the index as a number, without a look at either list, so it keeps its meaning only where
// both properties use the same order of names. The setter is skipped.
void CEnumPropertyDescriptor::CopyValue(void* destination, const void* source,
                                        const CPropertyDescriptor* sourceDescriptor) const {
  StoreIndex(&MemberOf<int32_t>(destination), LoadIndex(&MemberAt<int32_t>(source, sourceDescriptor)));
}

bool CEnumPropertyDescriptor::ValuesEqual(const void* object, const void* other,
                                          const CPropertyDescriptor* otherDescriptor) const {
  return LoadIndex(&MemberOf<int32_t>(object)) == LoadIndex(&MemberAt<int32_t>(other, otherDescriptor));
}

// Without a default name the default is index 0, stored past the setter. A named default goes
// through SetFromText and so does reach the setter.
void CEnumPropertyDescriptor::SetDefault(void* object) const {
  if (!m_DefaultName) {
    StoreIndex(&MemberOf<int32_t>(object), 0);
    return;
  }
  // The scope must outlive the call below: it tells a not-found report where the name came from.
  // With no stream given, a default name missing from the list is fatal.
  CDataSourceNameScope source(kBuiltInDefaultSource);
  SetFromText(object, CTextString(m_DefaultName), nullptr);
}

void CEnumPropertyDescriptor::GetText(const void* object, CTextString* text) const {
  CNamedList* list = GetValueList();
  // The result is cleared first, so a missing list or an index such as -1 yields empty text and
  // not what the caller had in it before.
  text->Empty();
  const int32_t index = LoadIndex(&MemberOf<int32_t>(object));
  if (!list || index < 0 || index >= list->GetCount()) return;  // an index without an item writes ""
  *text = list->GetName(index);
}

// Blank text, or a property without a list, gives index 0. An unknown name is handled by where it
// came from: an untrusted stream is marked as failed, anything else ends in the fatal report.
void CEnumPropertyDescriptor::SetFromText(void* object, const CTextString& value, CObjectStream* stream) const {
  CNamedList* list = GetValueList();
  if (IsAllWhitespace(value.GetText()) || !list) {
    Store(object, 0);
    return;
  }
  int index;
  if (stream && stream->IsUntrusted()) {
    index = list->FindNameText(value.GetText(), -1);
    if (index < 0) {
      // Returns without storing, so the member keeps its earlier index; the caller learns of the
      // problem from the stream's state.
      stream->Fail(EReadResult::UnknownEnumName);
      return;
    }
  } else {
    // Adds the property's name to the source description, so the fatal report can say which
    // property held the unknown name. It has to be alive during the lookup.
    CDataSourceNameScope source;
    source.AppendPart(GetName().GetText());
    index = list->FindNameTextOrDie(value.GetText(), -1);
  }
  Store(object, index);
}

// Unlike SetDefault, this lookup is not fatal: a default name that the list does not hold gives
// the negative not-found index, which no listed item has.
int CEnumPropertyDescriptor::DefaultIndex() const {
  CNamedList* list = GetValueList();
  if (!m_DefaultName || !list) return 0;
  return list->FindNameText(m_DefaultName, -1);
}

bool CEnumPropertyDescriptor::IsDefault(const void* object) const {
  return LoadIndex(&MemberOf<int32_t>(object)) == DefaultIndex();
}

// Stores the name and not the index, so values survive a reordering of the list. An index without
// an item is written as an empty name.
bool CEnumPropertyDescriptor::WriteBinary(const void* object, CObjectStream* stream) const {
  CTextString name;
  GetText(object, &name);
  return WriteLengthPrefixed(stream, name.GetText(), uint32_t(name.GetLength()));
}

// Names longer than 255 bytes are refused before the member is touched. A name the list does not
// know is no error here: the negative not-found index is stored, and GetText later gives "" for
// it. The setter is not called.
bool CEnumPropertyDescriptor::ReadBinary(void* object, CObjectStream* stream) const {
  CTextString name;
  if (!ReadLengthPrefixed(stream, &name, 255)) return false;
  CNamedList* list = GetValueList();
  StoreIndex(&MemberOf<int32_t>(object), list ? list->FindNameText(name.GetText(), -1) : -1);
  return true;
}

// The object holds just an index, not the item, so it reports that index to the list as being in
// use. A property without a list has nothing to report.
void CEnumPropertyDescriptor::VisitOwned(void* object) const {
  if (CNamedList* list = GetValueList()) list->NoteItemUsed(LoadIndex(&MemberOf<int32_t>(object)));
}

// ------------------------------------------------------------ floats

CFloatPropertyDescriptor::CFloatPropertyDescriptor(const char* name, CMemberLocation member, uint32_t flags,
                                                   float defaultValue, PropertySetter setter, float minimum,
                                                   float maximum, float step, const char* units)
    : CPropertyDescriptor(name, units, member.offset, member.size, flags),
      m_Minimum(minimum),
      m_Maximum(maximum),
      m_Step(step),
      m_Default(defaultValue),
      m_Setter(setter) {}

// Serves the text paths; CopyValue and ReadBinary write the member without the setter.
void CFloatPropertyDescriptor::Store(void* object, float value) const {
  SetOrAssign(m_Setter, object, value, MemberOf<float>(object));
}

void CFloatPropertyDescriptor::CopyValue(void* destination, const void* source,
                                         const CPropertyDescriptor* sourceDescriptor) const {
  MemberOf<float>(destination) = MemberAt<float>(source, sourceDescriptor);
}

// Ordinary float comparison: 0 and -0 are equal, although their stored bits differ.
bool CFloatPropertyDescriptor::ValuesEqual(const void* object, const void* other,
                                           const CPropertyDescriptor* otherDescriptor) const {
  return MemberOf<float>(object) == MemberAt<float>(other, otherDescriptor);
}

// %g keeps six significant digits, so 0.1234567 is written as 0.123457. The binary form keeps the
// exact bits.
void CFloatPropertyDescriptor::GetText(const void* object, CTextString* text) const {
  text->Format("%g", double(MemberOf<float>(object)));
}

namespace {
// "nan" and "inf" read as numbers, but no comparison holds a NaN in a range
// and no float property means an infinity: both count as no number, 0.
float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }
}  // namespace

// The order matters: a NaN would slip through the range, so it becomes 0 first and is then
// clamped. With a range of 1 to 10, "nan" ends as 1, and so does "inf".
void CFloatPropertyDescriptor::SetFromText(void* object, const CTextString& value, CObjectStream* stream) const {
  Store(object, ClampToRange(FiniteOrZero(ParseLeadingFloat(value.GetText())), m_Minimum, m_Maximum));
}

// Has no range, but NaN and infinities still become 0.
void CFloatPropertyDescriptor::SetFromTextFiltered(void* object, const CTextString& value) const {
  Store(object, FiniteOrZero(ParseLeadingFloat(value.GetText())));
}

bool CFloatPropertyDescriptor::WriteBinary(const void* object, CObjectStream* stream) const {
  WriteBits32(stream, MemberOf<float>(object));
  return true;
}

// The bits land in the member first and are then corrected there, so a stream holding a NaN or an
// infinity leaves 0. The range is not applied and the setter is not called.
bool CFloatPropertyDescriptor::ReadBinary(void* object, CObjectStream* stream) const {
  float& member = MemberOf<float>(object);
  if (!ReadBits32(stream, member)) return false;
  member = FiniteOrZero(member);
  return true;
}

// Dynamic values live in a block that the object keeps per descriptor, not in the object itself,
// and the member's offset is applied to that block. An object without a block has the default, and
// asking does not create one.
float CFloatPropertyDescriptor::GetDynamicValue(const CObject* object) const {
  const void* block = object->GetDynamicValue(this);
  return block ? MemberOf<float>(block) : m_Default;
}

// The block is obtained even when a setter takes the value. The setter is given the object, not
// the block, while the direct store goes to the block.
void CFloatPropertyDescriptor::SetDynamicValue(CObject* object, float value) const {
  void* block = object->GetOrAddDynamicValue(this);
  SetOrAssign(m_Setter, object, value, MemberOf<float>(block));
}

// ------------------------------------------------------------ integer pairs

CIntPairPropertyDescriptor::CIntPairPropertyDescriptor(const char* name, CMemberLocation member, uint32_t flags,
                                                       const int32_t* defaultPair, PropertySetter setter)
    : CPropertyDescriptor(name, nullptr, member.offset, member.size, flags), m_Setter(setter) {
  // The two numbers are copied, so the caller's array need not outlive the constructor;
  // ConstructWithDefaults depends on this when it passes a local array.
  if (defaultPair) {
    m_DefaultFirst = defaultPair[0];
    m_DefaultSecond = defaultPair[1];
  }
}

// Returns a descriptor made with new, which the caller takes over.
CIntPairPropertyDescriptor* CIntPairPropertyDescriptor::ConstructWithDefaults(const char* name, CMemberLocation member,
                                                                              uint32_t flags, int32_t first,
                                                                              int32_t second, PropertySetter setter) {
  const int32_t pair[2] = {first, second};
  return new CIntPairPropertyDescriptor(name, member, flags, pair, setter);
}

void CIntPairPropertyDescriptor::CopyValue(void* destination, const void* source,
                                           const CPropertyDescriptor* sourceDescriptor) const {
  // The second number is read right after the first, so the member must be two adjacent int32_t.
  const int32_t* pair = &MemberAt<int32_t>(source, sourceDescriptor);
  if (m_Setter) {
    // The setter receives the address of the pointer to the pair, one level more than the setters
    // of single numbers, and the pair itself still belongs to the source object.
    m_Setter(destination, &pair);
  } else {
    Pair(destination)[0] = pair[0];
    Pair(destination)[1] = pair[1];
  }
}

// Zeroes the pair; the defaults are stored separately by SetDefault.
void CIntPairPropertyDescriptor::ConstructValue(void* object) const {
  Pair(object)[0] = 0;
  Pair(object)[1] = 0;
}

void CIntPairPropertyDescriptor::SetDefault(void* object) const {
  Pair(object)[0] = m_DefaultFirst;
  Pair(object)[1] = m_DefaultSecond;
}

void CIntPairPropertyDescriptor::GetText(const void* object, CTextString* text) const {
  text->Format("%d,%d", int(Pair(object)[0]), int(Pair(object)[1]));
}

namespace {
// One "%d" of a scan: blanks, an optional sign and at least one digit; false
// (nothing stored) when there is no number.
bool ScanInt(const char*& text, int32_t* value) {
  // Works on a copy of the position, so a failed scan leaves the caller's text where it was.
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') ++p;
  // One sign at most, with a digit directly after it: "-7" is a number, "- 7" and "+-7" are not.
  const char* digits = p + ((*p == '+' || *p == '-') ? 1 : 0);
  if (*digits < '0' || *digits > '9') return false;
  *value = ParseLeadingInt32(p);
  while (*digits >= '0' && *digits <= '9') ++digits;
  // Moves past every digit, however many there are, so the caller finds the separator even after a
  // number too long for 32 bits.
  text = digits;
  return true;
}
}  // namespace

// The setter is not called for text values. A value that does not parse replaces the old pair by
// zeros and does not keep it.
void CIntPairPropertyDescriptor::SetFromText(void* object, const CTextString& value, CObjectStream* stream) const {
  // "%d,%d": what the scan does not supply is 0.
  int32_t first = 0, second = 0;
  const char* text = value.GetText();
  // The comma must follow the first number at once, while blanks before the second are skipped:
  // "12, -3" gives 12 and -3, but "12 ,-3" gives 12 and 0. ",5" gives 0 and 0, as the scan stops
  // at the missing first number.
  if (ScanInt(text, &first) && *text == ',') {
    ++text;
    // The result can be ignored because a failed scan stores nothing and second keeps its 0.
    ScanInt(text, &second);
  }
  Pair(object)[0] = first;
  Pair(object)[1] = second;
}

// Both numbers must match; one that differs is enough for the pair to count as changed.
bool CIntPairPropertyDescriptor::IsDefault(const void* object) const {
  return Pair(object)[0] == m_DefaultFirst && Pair(object)[1] == m_DefaultSecond;
}

// Two 32-bit words, first number first, without a length or separator; ReadBinary relies on this
// order.
bool CIntPairPropertyDescriptor::WriteBinary(const void* object, CObjectStream* stream) const {
  stream->WriteU32(uint32_t(Pair(object)[0]));
  stream->WriteU32(uint32_t(Pair(object)[1]));
  return true;
}

bool CIntPairPropertyDescriptor::ReadBinary(void* object, CObjectStream* stream) const {
  uint32_t first = 0, second = 0;
  // Both words are read before either is stored, so a stream that ends after the first one leaves
  // the old pair whole and not half replaced.
  if (!stream->ReadU32(&first) || !stream->ReadU32(&second)) return false;
  Pair(object)[0] = int32_t(first);
  Pair(object)[1] = int32_t(second);
  return true;
}

}  // namespace ql
