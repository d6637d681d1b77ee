// CPropertyDescriptor: the base of every property type (one per persistent member
// of a reflective class). Class-info records, the text and binary readers use it.
#pragma once

#include <cstdint>

#include "core/TextString.h"

namespace ql {

class CBitStreamReader;
class CBitStreamWriter;
class CClassInfo;
class CObject;
class CObjectStream;
class CObjectVisitor;

// A setter is a member function of the owning class reached through a thunk
// (see ReflectMacros.h): the object, then a pointer to the new value in the
// type's setter value form (CTextString for strings, int32_t for integers...).
using PropertySetter = void (*)(void* object, const void* value);

// Where a member lies in its object.
struct CMemberLocation {
  uint32_t offset = 0;
  uint32_t size = 0;
};

// Every operation takes the address the member offset is added to: an object,
// a dynamic-value block or an array item slot. Such addresses are "raw" storage
// for ConstructValue and DestroyValue; members of C++ classes whose type builds
// and releases itself (strings, owned objects, arrays) are left to C++, which is
// what ManagesMemberLifetime answers.
class CPropertyDescriptor {
 public:
  // registeredName may carry a category before the first "/" ("Render/Blit Type").
  CPropertyDescriptor(const char* registeredName, const char* units, uint32_t offset, uint32_t size, uint32_t flags);
  CPropertyDescriptor& operator=(const CPropertyDescriptor&) = delete;
  virtual ~CPropertyDescriptor();

  virtual CPropertyDescriptor* Clone() const = 0;
  // False for the array types and the dynamic-properties holder.
  virtual bool IsScalar() const { return true; }
  // Copies the member from source (read at sourceDescriptor's offset) into destination.
  virtual void CopyValue(void* destination, const void* source, const CPropertyDescriptor* sourceDescriptor) const = 0;
  virtual bool ValuesEqual(const void* object, const void* other, const CPropertyDescriptor* otherDescriptor) const {
    return true;
  }
  // Builds the member in raw storage in its empty state (zero, empty, null).
  virtual void ConstructValue(void* object) const {}
  // Releases what a member built by ConstructValue holds.
  virtual void DestroyValue(void* object) const {}
  virtual void SetDefault(void* object) const = 0;
  virtual void AfterLoad(void* object, bool plainStream) const {}
  virtual void GetText(const void* object, CTextString* text) const = 0;
  // stream is null when the value does not come from a file.
  virtual void SetFromText(void* object, const CTextString& value, CObjectStream* stream) const = 0;
  // One line of a property block; writtenName is the name as the file has it
  // (null when there is none). The base ignores name and position.
  virtual void ReadLine(void* object, const CTextString* writtenName, const CTextString& value, CObjectStream* stream,
                        int64_t lineStart) const;
  virtual bool ShouldSave(const void* object) const { return true; }
  virtual bool IsDefault(const void* object) const { return false; }
  // The name and "=", no line break.
  virtual void WriteName(const void* object, CObjectStream* stream) const;
  // GetText, then the text and a line break.
  virtual void WriteValue(const void* object, CObjectStream* stream) const;
  virtual bool WriteBinary(const void* object, CObjectStream* stream) const = 0;
  virtual bool ReadBinary(void* object, CObjectStream* stream) const = 0;
  // Network forms (ObjectNetwork.cpp): the value's bits. previous is the address
  // of the previous state's member (null for none); owned objects send only what
  // changed against it. The reader takes outside input: a bad message sets the
  // reader's result and leaves the member valid. The base sends nothing.
  virtual void WriteNetwork(const void* object, CBitStreamWriter* writer, const void* previous) const {}
  virtual void ReadNetwork(void* object, CBitStreamReader* reader) const {}
  // Whether the type has a network form; a property without one takes no delta bit.
  virtual bool HasNetworkForm() const { return false; }
  // Equality of everything the network form carries: ValuesEqual, except for
  // the types whose ValuesEqual ignores part of what they send.
  virtual bool NetworkValuesEqual(const void* object, const void* other,
                                  const CPropertyDescriptor* otherDescriptor) const {
    return ValuesEqual(object, other, otherDescriptor);
  }
  virtual uint32_t GetBitMask() const { return 0; }
  virtual bool IsIndependentOfClass(const CClassInfo* info) const { return true; }
  virtual bool AcceptsItemName(const CTextString& name) const { return false; }
  virtual void VisitOwned(void* object) const {}
  virtual void AcceptVisitor(void* object, CObjectVisitor* visitor) const {}
  // A pool block that holds the member at its offset (dynamic values).
  virtual void* AllocValueStorage() const;
  virtual void FreeValueStorage(void* block) const;
  virtual void* AllocArray(uint32_t count) const;  // heap block of count x size bytes
  virtual void FreeArray(void* array) const;
  // Moves the member bytes (the whole-member size) from source to destination.
  virtual void MoveValue(void* destination, void* source) const;
  // True when the member type is a C++ class that builds and releases itself.
  virtual bool ManagesMemberLifetime() const { return false; }

  // ------------------------------------------------------------ fields
  void SetHelpText(const char* text) { m_HelpText = text; }
  void SetAlias(const char* text) { m_Alias = text; }
  void SetUnits(const char* text) { m_Units = text; }
  void SetFlags(uint32_t flags) { m_Flags = flags; }
  void SetDisplayName(const char* text) { m_DisplayName = text; }
  void SetItemFlag(bool item) { m_ItemFlag = item ? 1 : 0; }
  void SetExtraFlag(bool extra) { m_ExtraFlag = extra ? 1 : 0; }
  void SetSaveFlag(uint32_t flag) { m_SaveFlag = flag; }

  const CTextString& GetName() const { return m_Name; }
  const CTextString& GetAlias() const { return m_Alias; }
  const CTextString& GetHelpText() const { return m_HelpText; }
  const CTextString& GetCategory() const { return m_Category; }
  const CTextString& GetDisplayName() const { return m_DisplayName; }
  const CTextString& GetUnits() const { return m_Units; }
  uint32_t GetFlags() const { return m_Flags; }
  uint32_t GetSaveFlag() const { return m_SaveFlag; }
  uint32_t GetOffset() const { return m_Offset; }
  uint32_t GetSize() const { return m_Size; }
  uint32_t GetWholeOffset() const { return m_WholeOffset; }
  uint32_t GetWholeSize() const { return m_WholeSize; }
  bool IsItem() const { return m_ItemFlag != 0; }
  bool IsExtra() const { return m_ExtraFlag != 0; }
  // The name equals text, else a non-empty alias does (ASCII case-insensitive).
  bool MatchesName(const CTextString& text) const;

  // Dynamic values of an object for this descriptor.
  bool HasDynamicValue(const CObject* object) const;
  bool RemoveDynamicValue(CObject* object) const;

 protected:
  CPropertyDescriptor(const CPropertyDescriptor& other) = default;  // ConstructCopy, for Clone
  void SetWholeMember(uint32_t offset, uint32_t size) {
    m_WholeOffset = offset;
    m_WholeSize = size;
  }

  template <class V>
  V& MemberOf(void* object) const {
    return *reinterpret_cast<V*>(static_cast<char*>(object) + m_Offset);
  }
  template <class V>
  const V& MemberOf(const void* object) const {
    return *reinterpret_cast<const V*>(static_cast<const char*>(object) + m_Offset);
  }
  // The member of another object read at another descriptor's offset.
  template <class V>
  static const V& MemberAt(const void* object, const CPropertyDescriptor* descriptor) {
    return *reinterpret_cast<const V*>(static_cast<const char*>(object) + descriptor->m_Offset);
  }

 private:
  uint32_t m_SaveFlag = 1;
  CTextString m_Name;
  CTextString m_HelpText;
  CTextString m_Category;
  uint32_t m_Offset;
  uint32_t m_Size;
  uint32_t m_WholeOffset;
  uint32_t m_WholeSize;
  CTextString m_DisplayName;
  uint8_t m_ItemFlag = 1;
  uint32_t m_Flags;
  CTextString m_Alias;
  CTextString m_Units;
  uint8_t m_ExtraFlag = 0;
};

// ------------------------------------------------------------ number text shared by the types
// The decimal integer at the start of text (leading blanks skipped, optional
// sign; 0 when there is none), saturated to the int64 range.
int64_t ParseLeadingInteger(const char* text);
// The same saturated to int32 (the integer types' reading).
int32_t ParseLeadingInt32(const char* text);
// The same taken as unsigned: values from INT32_MIN to UINT32_MAX wrap to 32
// bits ("-1" is 0xFFFFFFFF), values beyond saturate first.
uint32_t ParseLeadingUnsigned(const char* text);
// The decimal floating-point number at the start of text, 0 when there is none.
float ParseLeadingFloat(const char* text);

// ------------------------------------------------------------ binary text shared by the types
// The length bytes of a text whose u32 length was read and checked by the
// caller; false on a short read, which leaves text empty.
bool ReadTextBytes(CObjectStream* stream, CTextString* text, uint32_t length);

// ------------------------------------------------------------ entry lists keyed by descriptor
// Class tables and dynamic values keep their entries in a pool block. Makes room
// for one more after count entries of entrySize bytes: a new block grown by the
// 1.2 rule with the entries copied over, the old block freed; capacity follows.
void* GrowPoolEntries(void* entries, uint32_t count, uint32_t* capacity, size_t entrySize);

}  // namespace ql
