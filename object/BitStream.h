// The network message bit stream: CBitStreamWriter and CBitStreamReader pack
// bits, bytes, integers, texts and named-list indexes for the object model's network forms.
#pragma once

#include <cstdint>
#include <vector>

#include "core/TextString.h"

namespace ql {

class CNamedList;

// Per named list (keyed by its list id), one entry per index of the list as its
// count was when first exchanged: -1 until the name has been exchanged; then 0
// on the writing side, the receiver's own index on the reading side.
class CNetworkNameCache {
 public:
  // The list's entries, or null when the list has not been exchanged yet.
  std::vector<int32_t>* Find(int32_t listId);
  std::vector<int32_t>& Create(int32_t listId, uint32_t count);
  void Clear() { m_Lists.clear(); }

 private:
  struct ListEntries {
    int32_t listId;
    std::vector<int32_t> entries;
  };
  std::vector<ListEntries> m_Lists;
};

// How an index of a list of count items is coded: d = BitLength (count - 1)
// bits when count - 1 is 2^d - 1; otherwise d - 1 bits, plus one more bit for
// the values whose low bits alone are ambiguous. Nothing for fewer than two items.
struct CListIndexCode {
  uint32_t largest = 0;  // count - 1
  int bits = 0;          // d
  bool exact = true;     // count is a power of two
};
CListIndexCode GetListIndexCode(uint32_t count);

// Bits go least significant first; a byte's free high bits are filled before a
// new byte is begun. Whole-byte writes start at a new byte.
class CBitStreamWriter {
 public:
  CBitStreamWriter() = default;

  void WriteBits(uint32_t value, int count);  // count 0 to 32
  void WriteBool(bool flag) { WriteBits(flag ? 1u : 0u, 1); }
  void WriteBytes(const void* bytes, uint32_t count);
  uint32_t WriteByte(uint32_t value);  // the byte's offset
  uint32_t WriteInt(uint32_t value);   // 4 bytes little-endian; the offset
  void WriteString(const char* text);  // its bytes and a 0; null writes ""
  // Item index of list: the list's count on its first use in this stream, the
  // index clamped to the list, then the item's name the first time that index
  // is sent. An empty list sends no index.
  void WriteListIndex(int32_t index, CNamedList* list);
  // Room for count more bytes: the capacity becomes the larger of capacity +
  // count and twice the capacity when it is short.
  void Reserve(uint32_t count);

  const uint8_t* GetData() const { return m_Bytes.data(); }
  uint32_t GetLength() const { return uint32_t(m_Bytes.size()); }
  // Bits written so far (the free bits of the last byte not counted).
  uint64_t GetBitCount() const { return uint64_t(m_Bytes.size()) * 8 - m_FreeBits; }
  uint32_t GetCapacity() const { return m_Capacity; }
  uint32_t GetFreeBits() const { return m_FreeBits; }
  bool HasWrittenNames() const { return m_NamesWritten != 0; }
  void ClearNamesWritten() { m_NamesWritten = 0; }

 private:
  void AppendByte(uint8_t value);

  std::vector<uint8_t> m_Bytes;
  uint32_t m_Capacity = 0;
  uint32_t m_FreeBits = 0;
  uint8_t m_NamesWritten = 0;
  CNetworkNameCache m_NameCache;
};

// Why a message read was given up (Ok while nothing went wrong). A reader that
// is not Ok has dropped its message: nothing it answers afterwards is meaningful.
enum class EBitStreamResult : uint8_t {
  Ok,
  ReadPastEnd,          // the message is shorter than what was read from it
  BadListCount,         // a list count above the limit
  UnknownName,          // a list item name the receiver does not have
  MissingMessageHandler,  // a message type name the receiver has no handler for
  BadMessage,           // a message type name that is not a printable name
  BadValue,             // a value, count or item index outside what its property allows
  UnexpectedClass,      // a class that is not the one expected there, nor derived from it, or cannot be made
  TooDeep,              // objects nested deeper than kMaxNesting
};
const char* GetBitStreamResultText(EBitStreamResult result);

// Reads a message of bytes the caller keeps alive for the reader's lifetime.
// Errors never end the process: the first one is kept as the result and as a
// report (caption and text, also sent to the debugger output).
class CBitStreamReader {
 public:
  // More list items than this in one list make the message badly formed.
  static constexpr uint32_t kMaxListCount = 50000;
  // Objects nested deeper than this make the message badly formed.
  static constexpr uint32_t kMaxNesting = 64;

  CBitStreamReader(const void* bytes, uint32_t length);

  // The receiving side's list of message handlers, and the name of the object
  // the message is for (used in reports; "(NULL)" when none is set).
  void SetMessageTypeList(CNamedList* list) { m_MessageTypes = list; }
  void SetSourceName(const char* name) { m_SourceName = name; }

  uint32_t ReadBits(int count);  // count 0 to 32; missing bits read as 0 (and fail the message)
  bool ReadBool() { return ReadBits(1) != 0; }
  // False (nothing read) when fewer than count bytes remain.
  bool ReadBytes(void* buffer, uint32_t count);
  uint32_t ReadByte();  // 0 past the end
  uint32_t ReadInt();   // 0 past the end
  // The text at the read position; "" without moving when its 0 would lie past the end.
  CTextString ReadString();
  bool ReadStringInto(CTextString* text);  // false (text empty) when ReadString fails
  // The receiver's index for the item sent; -1 for an empty list and when the
  // message is bad (see GetResult).
  int32_t ReadListIndex(CNamedList* list);
  bool HasBytes(uint32_t count) const { return m_End - m_Position >= count; }
  // Bits not read yet (the unread high bits of the last byte read included).
  uint64_t GetBitsLeft() const { return uint64_t(m_End - m_Position) * 8 + m_UnreadBits; }

  EBitStreamResult GetResult() const { return m_Result; }
  bool IsOk() const { return m_Result == EBitStreamResult::Ok; }
  const CTextString& GetErrorCaption() const { return m_ErrorCaption; }
  const CTextString& GetErrorText() const { return m_ErrorText; }
  uint32_t GetPosition() const { return m_Position; }

  // Records the report of a name t that list has not got (or a bad count when t
  // is null) and fails the message.
  void ReportNetworkError(CNamedList* list, const char* text);
  // Drops the message for result unless it has failed already (the first result stays).
  void Fail(EBitStreamResult result);

  // Nesting of objects read from the message: false (and the message failed)
  // beyond kMaxNesting or once the message has failed.
  bool EnterNested();
  void LeaveNested() { --m_Depth; }

 private:
  bool ReadText(CTextString* text);
  const char* GetSourceText() const;

  const uint8_t* m_Bytes;
  uint32_t m_Position = 0;
  uint32_t m_End;
  uint32_t m_UnreadBits = 0;
  uint32_t m_Depth = 0;
  CNamedList* m_MessageTypes = nullptr;
  CTextString m_SourceName;
  CNetworkNameCache m_NameCache;
  EBitStreamResult m_Result = EBitStreamResult::Ok;
  CTextString m_ErrorCaption;
  CTextString m_ErrorText;
};

// More than one character, none below 32 and none equal to 127.
bool IsPrintableName(const char* text);

}  // namespace ql
