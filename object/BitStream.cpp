// The network message bit stream: bit packing, list indexes whose names travel
// once per stream, and the reports of messages that cannot be read.
#include "object/BitStream.h"

#include <cstring>

#include "core/DataSourceName.h"
#include "core/MathTables.h"
#include "core/NamedList.h"
#include "platform/Platform.h"

namespace ql {

namespace {

// The branch for 32 is needed because shifting a 32-bit value by its full width is undefined in
// C++. LowMask(3) is 7 and LowMask(0) is 0.
uint32_t LowMask(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }

const char* const kNetworkErrorIntro =
    "Encountered fatal error while trying to process a message from a networked computer.  ";
const char* const kNetworkErrorTrailer =
    "\r\n\r\nThis error could also be caused by a disruption in the network link."
    "\r\nOr this error could also be caused by a computer that does not respond for a long period of time which "
    "can happen when running an \"editor\" version of the game with data that has not been compiled yet. (the "
    "first time you load a level)";

}  // namespace

// ------------------------------------------------------------ name cache and index code

std::vector<int32_t>* CNetworkNameCache::Find(int32_t listId) {
  // The pointer handed back leads into an element of m_Lists, so the next Create, which may move
  // those elements, makes it stale.
  for (ListEntries& list : m_Lists)
    if (list.listId == listId) return &list.entries;
  return nullptr;
}

// There is no check for a list id already present, so call Find first, as both ListIndex methods
// do. A second entry for the same id would never be found.
std::vector<int32_t>& CNetworkNameCache::Create(int32_t listId, uint32_t count) {
  m_Lists.push_back({listId, std::vector<int32_t>(count, -1)});
  return m_Lists.back().entries;
}

// Writer and reader both derive the coding from the exchanged count alone, so a change here must
// suit both sides. A count of 8 gives largest 7, bits 3, exact. A count of 5 gives largest 4, bits
// 3, not exact. Counts 0 and 1 keep the defaults and need no bits.
CListIndexCode GetListIndexCode(uint32_t count) {
  CListIndexCode code;
  if (count < 2) return code;
  code.largest = count - 1;
  code.bits = BitLength(code.largest);
  // The shift is done in 64 bits because bits reaches 32 for counts above 2^31.
  code.exact = uint64_t(code.largest) == (uint64_t(1) << code.bits) - 1;
  return code;
}

// Bytes are compared as unsigned, so those from 128 up count as printable instead of turning
// negative and failing the test against 32.
bool IsPrintableName(const char* text) {
  if (!text || std::strlen(text) <= 1) return false;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
    if (*c < 32 || *c == 127) return false;
  return true;
}

// ------------------------------------------------------------ writer

void CBitStreamWriter::Reserve(uint32_t count) {
  // The sums use 64 bits so that they cannot wrap before the comparison. m_Capacity is this
  // class's own figure, not the vector's: appending single bytes to an empty stream takes it
  // through 1, 2, 4 and 8.
  const uint64_t needed = uint64_t(m_Bytes.size()) + count;
  if (needed <= m_Capacity) return;
  const uint64_t grown = uint64_t(m_Capacity) + count;
  const uint64_t doubled = uint64_t(m_Capacity) * 2;
  m_Capacity = uint32_t(grown > doubled ? grown : doubled);
  m_Bytes.reserve(m_Capacity);
}

void CBitStreamWriter::AppendByte(uint8_t value) {
  Reserve(1);
  m_Bytes.push_back(value);
}

// On an empty stream, WriteBits(5, 3) appends 0x05 and leaves 5 free bits. WriteBits(0x1AB, 9)
// then puts its low five bits, 0x0B, above them, making that byte 0x5D, and appends the remaining
// four as 0x0D with 4 bits free. ReadBits undoes exactly this layout.
void CBitStreamWriter::WriteBits(uint32_t value, int count) {
  if (count <= 0) return;
  if (count > 32) count = 32;
  uint64_t bits = value & LowMask(count);
  // The low bits of the value go to the lowest free bit of the last byte.
  if (m_FreeBits > 0) {
    const int taken = count < int(m_FreeBits) ? count : int(m_FreeBits);
    // 8 - m_FreeBits is the number of bits already used in the last byte, and so the place where
    // the new ones start.
    m_Bytes.back() = uint8_t(m_Bytes.back() | ((bits & LowMask(taken)) << (8 - m_FreeBits)));
    bits >>= taken;
    count -= taken;
    m_FreeBits -= uint32_t(taken);
  }
  for (; count >= 8; count -= 8, bits >>= 8) {
    AppendByte(uint8_t(bits));
    m_FreeBits = 0;
  }
  if (count > 0) {
    AppendByte(uint8_t(bits & LowMask(count)));
    m_FreeBits = uint32_t(8 - count);
  }
}

// Clearing m_FreeBits gives up the rest of a partly filled byte, whose unused bits stay 0. This
// happens for a count of 0 too, so even an empty write moves the next bits to a new byte, matching
// ReadBytes.
void CBitStreamWriter::WriteBytes(const void* bytes, uint32_t count) {
  m_FreeBits = 0;
  if (count == 0) return;
  Reserve(count);
  const uint8_t* source = static_cast<const uint8_t*>(bytes);
  m_Bytes.insert(m_Bytes.end(), source, source + count);
}

// The length taken beforehand is the byte's offset, because WriteBytes always begins a new byte.
uint32_t CBitStreamWriter::WriteByte(uint32_t value) {
  const uint32_t offset = GetLength();
  const uint8_t byte = uint8_t(value);
  WriteBytes(&byte, 1);
  return offset;
}

// Bytes are split off by shifting, so the layout does not depend on the host's byte order:
// 0x01020304 goes out as 04 03 02 01.
uint32_t CBitStreamWriter::WriteInt(uint32_t value) {
  const uint32_t offset = GetLength();
  const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  WriteBytes(bytes, 4);
  return offset;
}

void CBitStreamWriter::WriteString(const char* text) {
  if (!text) text = "";
  WriteBytes(text, uint32_t(std::strlen(text)) + 1);
}

// What is sent, in order: the count if the list is new to this stream, the index bits, and the
// name if that index is new. ReadListIndex consumes the same order, so the two must change
// together.
void CBitStreamWriter::WriteListIndex(int32_t index, CNamedList* list) {
  std::vector<int32_t>* entries = m_NameCache.Find(list->GetListId());
  if (!entries) {
    const int count = list->GetCount();
    // A negative count is sent as 0, which leaves an empty entry table, and later calls for this
    // list then write nothing.
    const uint32_t sent = count > 0 ? uint32_t(count) : 0;
    WriteInt(sent);
    entries = &m_NameCache.Create(list->GetListId(), sent);
    m_NamesWritten = 1;
  }
  // The count exchanged first fixes the coding for both sides, even when the
  // list has changed since.
  if (entries->empty()) return;
  const CListIndexCode code = GetListIndexCode(uint32_t(entries->size()));
  // The clamp uses the count first exchanged, not the current one. With 5 items, index 7 goes out
  // as 4 and index -1 as 0.
  const uint32_t v = index < 0 ? 0 : (uint32_t(index) > code.largest ? code.largest : uint32_t(index));
  if (code.bits > 0) {
    if (code.exact) {
      WriteBits(v, code.bits);
    } else {
      // For 5 items h is 3 and two low bits are sent. Values 1 to 3 are complete with those, while
      // 0 and 4 share the low bits 00 and need the extra bit: 0 for the value 0, 1 for the value
      // 4.
      const uint32_t h = (1u << (code.bits - 1)) - 1;
      WriteBits(v & h, code.bits - 1);
      if (!(code.largest - h <= v && v <= h)) WriteBool(v > h);
    }
  }
  // Any value but -1 marks the name as sent, so later uses of this index cost only the index bits.
  // The name itself starts at a new byte, after the index bits.
  int32_t& entry = (*entries)[v];
  if (entry == -1) {
    WriteString(list->GetName(int(v)));
    entry = 0;
    m_NamesWritten = 1;
  }
}

// ------------------------------------------------------------ reader

const char* GetBitStreamResultText(EBitStreamResult result) {
  // The texts are picked by the enum's numeric value, so their order must follow EBitStreamResult.
  // A new result needs its text at the same place.
  static const char* const kTexts[] = {
      "ok",
      "read past the end of the message",
      "list count above the limit",
      "unknown list item name",
      "no handler for the message type",
      "improperly formatted message",
      "value out of range",
      "unexpected class",
      "objects nested too deeply",
  };
  const unsigned index = unsigned(result);
  return index < sizeof(kTexts) / sizeof(kTexts[0]) ? kTexts[index] : "unknown";
}

// A null buffer is treated as length 0, so a read of one or more bits fails as past the end
// instead of touching the pointer.
CBitStreamReader::CBitStreamReader(const void* bytes, uint32_t length)
    : m_Bytes(static_cast<const uint8_t*>(bytes)), m_End(bytes ? length : 0) {}

void CBitStreamReader::Fail(EBitStreamResult result) {
  if (m_Result == EBitStreamResult::Ok) m_Result = result;
}

// Pair LeaveNested only with a call that returned true. A refused call leaves m_Depth as it was,
// and an extra decrement would upset the count.
bool CBitStreamReader::EnterNested() {
  if (!IsOk()) return false;
  if (m_Depth >= kMaxNesting) {
    Fail(EBitStreamResult::TooDeep);
    return false;
  }
  ++m_Depth;
  return true;
}

const char* CBitStreamReader::GetSourceText() const {
  return m_SourceName.IsEmpty() ? "(NULL)" : m_SourceName.GetText();
}

// Reading back the bytes 5D 0D: ReadBits(3) gives 5 and leaves 5 unread bits. ReadBits(9) takes
// those as 0x0B, then four bits of 0x0D shifted up by 5, which together make 0x1AB.
uint32_t CBitStreamReader::ReadBits(int count) {
  if (count <= 0) return 0;
  if (count > 32) count = 32;
  uint64_t value = 0;
  int filled = 0;
  if (m_UnreadBits > 0) {
    const int taken = count < int(m_UnreadBits) ? count : int(m_UnreadBits);
    // m_Position has already moved past the partly read byte, hence the - 1.
    value = (uint32_t(m_Bytes[m_Position - 1]) >> (8 - m_UnreadBits)) & LowMask(taken);
    m_UnreadBits -= uint32_t(taken);
    filled = taken;
  }
  while (filled < count) {
    // The bits gathered so far are returned with zeros above them, so a caller cannot tell a short
    // read from the value and has to ask IsOk.
    if (m_Position >= m_End) {
      Fail(EBitStreamResult::ReadPastEnd);
      m_UnreadBits = 0;
      return uint32_t(value);
    }
    const int taken = count - filled < 8 ? count - filled : 8;
    value |= uint64_t(m_Bytes[m_Position++] & LowMask(taken)) << filled;
    filled += taken;
    m_UnreadBits = uint32_t(8 - taken);
  }
  return uint32_t(value);
}

// Unread bits are dropped even when the read fails, but the position then stays where it was.
bool CBitStreamReader::ReadBytes(void* buffer, uint32_t count) {
  m_UnreadBits = 0;
  if (!HasBytes(count)) {
    Fail(EBitStreamResult::ReadPastEnd);
    return false;
  }
  if (count > 0) std::memcpy(buffer, m_Bytes + m_Position, count);
  m_Position += count;
  return true;
}

uint32_t CBitStreamReader::ReadByte() {
  uint8_t byte = 0;
  ReadBytes(&byte, 1);
  return byte;
}

uint32_t CBitStreamReader::ReadInt() {
  uint8_t bytes[4] = {};
  if (!ReadBytes(bytes, 4)) return 0;
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// The search for the 0 stops at m_End, so an unterminated text fails without reading beyond the
// message. For "abc" the length is 3 and the position moves by 4.
bool CBitStreamReader::ReadText(CTextString* text) {
  const uint8_t* start = m_Bytes + m_Position;
  const void* terminator = m_Position < m_End ? std::memchr(start, 0, m_End - m_Position) : nullptr;
  if (!terminator) {
    Fail(EBitStreamResult::ReadPastEnd);
    text->Empty();
    return false;
  }
  const uint32_t length = uint32_t(static_cast<const uint8_t*>(terminator) - start);
  m_UnreadBits = 0;
  m_Position += length + 1;
  text->AssignBytes(reinterpret_cast<const char*>(start), int(length));
  return true;
}

CTextString CBitStreamReader::ReadString() {
  CTextString text;
  ReadText(&text);
  return text;
}

bool CBitStreamReader::ReadStringInto(CTextString* text) { return ReadText(text); }

// The result is an index into the receiver's own list, found by name, so both sides may keep their
// items in different orders.
int32_t CBitStreamReader::ReadListIndex(CNamedList* list) {
  if (!IsOk()) return -1;
  std::vector<int32_t>* entries = m_NameCache.Find(list->GetListId());
  if (!entries) {
    const uint32_t count = ReadInt();
    if (!IsOk()) return -1;
    // The count comes from the message and sizes the table made below, so it is limited before
    // anything is allocated.
    if (count > kMaxListCount) {
      ReportNetworkError(list, nullptr);
      return -1;
    }
    entries = &m_NameCache.Create(list->GetListId(), count);
  }
  if (entries->empty()) return -1;  // an empty list carries no index
  const CListIndexCode code = GetListIndexCode(uint32_t(entries->size()));
  uint32_t v = 0;
  if (code.bits > 0) {
    if (code.exact) {
      v = ReadBits(code.bits);
    } else {
      // This mirrors the writer's short code. For 5 items half is 4: low bits 0 are followed by
      // one more bit that selects 0 or 4, while 1 to 3 are complete. The result cannot exceed
      // code.largest, so it always fits the table.
      const uint32_t half = 1u << (code.bits - 1);
      v = ReadBits(code.bits - 1);
      if (v < code.largest - half + 1 && ReadBool()) v += half;
    }
  }
  // A failed read yields a partial or zero value, which must not be used to look up an entry.
  if (!IsOk()) return -1;
  // If sender index 3 arrives with a name the receiver holds at 9, entry 3 becomes 9, and later 3s
  // return 9 with no name read. An unknown name leaves the entry at -1.
  int32_t& entry = (*entries)[v];
  if (entry == -1) {
    CTextString name = ReadString();
    if (!IsOk()) return -1;
    const int found = list->FindNameText(name.GetText(), -1);
    if (found < 0) {
      ReportNetworkError(list, name.GetText());
      return -1;
    }
    entry = found;
  }
  return entry;
}

// Only the first failure is reported, as later ones usually follow from it. Failures that go
// straight to Fail, such as a read past the end, leave caption and text empty.
void CBitStreamReader::ReportNetworkError(CNamedList* list, const char* text) {
  if (!IsOk()) return;
  const char* source = GetSourceText();
  CTextString caption, report;
  EBitStreamResult result;
  if (list == m_MessageTypes && text && IsPrintableName(text)) {
    result = EBitStreamResult::MissingMessageHandler;
    caption = "Missing network message handler";
    report = kNetworkErrorIntro;
    report += "A message of type \"";
    report += text;
    report += "\" was received but no handler for such a message could be found.  ";
    report += "This usually means you do not have the same version of the game as the other networked computer.  ";
    report += "But this could also mean there is an error in the \"";
    report += source;
    report += "\" message handler code.";
    report += kNetworkErrorTrailer;
  } else if (list == m_MessageTypes || !text) {
    // Null text stands for a bad list count, whichever list it was. Text gets here only for the
    // message type list, when the name is not printable.
    result = text ? EBitStreamResult::BadMessage : EBitStreamResult::BadListCount;
    caption = "Improperly formatted network message";
    report = kNetworkErrorIntro;
    report += "Received an improperly formatted message of type \"";
    report += source;
    report += "\"  This usually means there is a bug in the code that generates and/or handles message of that type.";
    report += kNetworkErrorTrailer;
  } else {
    result = EBitStreamResult::UnknownName;
    caption = "Fatal Not Found Error";
    CDataSourceNameScope scope(CTextString("Networked Computer ") + source);
    report = list->BuildNotFoundReport(text);
  }
  Fail(result);
  m_ErrorCaption = caption;
  m_ErrorText = report;
  qlp::DebugOutput((caption + ": " + report + "\r\n").GetText());
}

}  // namespace ql
