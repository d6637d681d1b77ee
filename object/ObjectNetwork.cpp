// The network forms of objects and of every property type over the bit stream:
// object deltas against a previous state, and each type's value bits.
//
// Bits go least significant first (see BitStream.h); "n bits" below is one
// CBitStreamWriter::WriteBits, "a text" its bytes and a terminating 0 starting
// at a new byte, "a list index" CBitStreamWriter::WriteListIndex (the list's
// count and each item's name travel once per stream). Readers take outside
// input: every value, count and index is checked, the first bad one fails the
// reader (its result) and the member keeps a valid value.
#include <cstring>

#include "core/MathTables.h"
#include "core/NamedList.h"
#include "core/StringPairList.h"
#include "object/BitStream.h"
#include "object/ClassRegistry.h"
#include "object/Object.h"
#include "object/ObjectProperties.h"
#include "object/ScalarProperties.h"

namespace ql {

namespace {

uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float BitsFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Range form of the integer types: a value of [minimum, maximum] goes in the
// bits that (maximum - minimum) needs, offset by the minimum; a value outside
// the range is sent as the nearer bound (as reading its text would store it).
// Without a range (bounds equal, or minimum above maximum) its 32 bits go.
bool HasRange(int64_t minimum, int64_t maximum) { return minimum < maximum; }
uint32_t RangeSpan(int64_t minimum, int64_t maximum) { return uint32_t(maximum - minimum); }

void WriteRanged(CBitStreamWriter* writer, int64_t value, int64_t minimum, int64_t maximum) {
  if (!HasRange(minimum, maximum)) {
    writer->WriteBits(uint32_t(value), 32);
    return;
  }
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  writer->WriteBits(uint32_t(value - minimum), BitLength(RangeSpan(minimum, maximum)));
}

// What WriteRanged wrote: the 32 bits without a range, else minimum + offset;
// false (the reader failed) for an offset beyond the span or a short message.
bool ReadRanged(CBitStreamReader* reader, int64_t minimum, int64_t maximum, uint32_t* bitsOut) {
  if (!HasRange(minimum, maximum)) {
    *bitsOut = reader->ReadBits(32);
    return reader->IsOk();
  }
  const uint32_t span = RangeSpan(minimum, maximum);
  const uint32_t offset = reader->ReadBits(BitLength(span));
  if (!reader->IsOk()) return false;
  if (offset > span) {
    reader->Fail(EBitStreamResult::BadValue);
    return false;
  }
  *bitsOut = uint32_t(minimum + int64_t(offset));
  return true;
}

// Counts of arrays and dynamic values: 32 bits. Every item takes at least one
// bit, so a count beyond the bits left is a cut or forged message.
bool ReadCount(CBitStreamReader* reader, uint32_t* count) {
  *count = reader->ReadBits(32);
  if (!reader->IsOk()) return false;
  if (*count > reader->GetBitsLeft()) {
    reader->Fail(EBitStreamResult::ReadPastEnd);
    return false;
  }
  return true;
}

// Arrays keep at most as many items as their text form does; the items beyond
// are read and dropped so that the rest of the message stays in step.
uint32_t KeptCount(uint32_t count) { return count < kMaxDeclaredArrayCount ? count : kMaxDeclaredArrayCount; }

// A text read into value; false when the message has failed.
bool ReadText(CBitStreamReader* reader, CTextString* value) { return reader->ReadStringInto(value); }

// Puts value in an owned-object slot, deleting the object held before.
void ReplaceObject(CObject*& slot, CObject* value) {
  if (slot != value) {
    delete slot;
    slot = value;
  }
}

// The registry can name the class (so a receiver can make it).
bool IsNameable(const CClassInfo* info) { return GetClassRegistry().IndexOf(info) >= 0; }

}  // namespace

// ------------------------------------------------------------ objects
// Object delta: per property of the class's table that has a network form, in
// table order, 1 bit "equal to the previous object's", then, when 0, the value.

void CObject::WriteNetworkDelta(CBitStreamWriter* writer, const CObject* previous) const {
  CClassInfo* info = GetClassInfo();
  if (previous && previous->GetClassInfo() != info) previous = nullptr;
  for (uint32_t i = 0; i < info->GetPropertyCount(); ++i) {
    const CPropertyDescriptor* descriptor = info->GetProperty(i);
    if (!descriptor->HasNetworkForm()) continue;
    const bool same = previous && descriptor->NetworkValuesEqual(this, previous, descriptor);
    writer->WriteBool(same);
    if (!same) descriptor->WriteNetwork(this, writer, previous);
  }
}

bool CObject::ReadNetworkDelta(CBitStreamReader* reader) {
  if (!reader->EnterNested()) return false;
  CClassInfo* info = GetClassInfo();
  for (uint32_t i = 0; i < info->GetPropertyCount() && reader->IsOk(); ++i) {
    const CPropertyDescriptor* descriptor = info->GetProperty(i);
    if (!descriptor->HasNetworkForm()) continue;
    const bool same = reader->ReadBool();
    if (!same && reader->IsOk()) descriptor->ReadNetwork(this, reader);
  }
  reader->LeaveNested();
  return reader->IsOk();
}

bool CObject::IsNetworkEqual(const CObject* other) const {
  CClassInfo* info = GetClassInfo();
  if (!other || other->GetClassInfo() != info) return false;
  for (uint32_t i = 0; i < info->GetPropertyCount(); ++i) {
    const CPropertyDescriptor* descriptor = info->GetProperty(i);
    if (descriptor->HasNetworkForm() && !descriptor->NetworkValuesEqual(this, other, descriptor)) return false;
  }
  return true;
}

// ------------------------------------------------------------ strings
// String: 1 bit "wide" (codes above 255), then a text: the 8-bit text, or for
// wide text its "UNICODE-HEX<...>" form. Localisable strings send the source
// text and translate it when read.

void CStringPropertyDescriptor::WriteNetwork(const void* object, CBitStreamWriter* writer, const void* previous) const {
  const CTextString& text = TextOf(object);
  const bool wide = !text.IsNarrowable();
  writer->WriteBool(wide);
  writer->WriteString(text.ToStorageText().GetText());
}

void CStringPropertyDescriptor::ReadNetwork(void* object, CBitStreamReader* reader) const {
  const bool wide = reader->ReadBool();
  CTextString text;
  if (!reader->IsOk() || !ReadText(reader, &text)) return;
  if (wide) text.DecodeUnicodeHex();
  Store(object, text, false);
}

// Heap character string: a text (null is sent as the empty text and read back as null).

void CCharStringPropertyDescriptor::WriteNetwork(const void* object, CBitStreamWriter* writer,
                                                 const void* previous) const {
  writer->WriteString(MemberOf<CHeapText>(object).GetOrEmpty());
}

void CCharStringPropertyDescriptor::ReadNetwork(void* object, CBitStreamReader* reader) const {
  CTextString text;
  if (!ReadText(reader, &text)) return;
  MemberOf<CHeapText>(object).Set(text.IsEmpty() ? nullptr : text.GetText());
}

// ------------------------------------------------------------ numbers
// Signed and long integers: the range form (WriteRanged above).

void CIntPropertyDescriptor::WriteNetwork(const void* object, CBitStreamWriter* writer, const void* previous) const {
  WriteRanged(writer, MemberOf<int32_t>(object), m_Minimum, m_Maximum);
}

void CIntPropertyDescriptor::ReadNetwork(void* object, CBitStreamReader* reader) const {
  uint32_t bits = 0;
  if (ReadRanged(reader, m_Minimum, m_Maximum, &bits)) MemberOf<int32_t>(object) = int32_t(bits);
}

// Unsigned: with named values, 1 bit "named", and for a named value its
// position among them in BitLength (count - 1) bits; otherwise (and always
// without named values) the range form, 32 bits for the full range.

void CUnsignedPropertyDescriptor::WriteNetwork(const void* object, CBitStreamWriter* writer,
                                               const void* previous) const {
  const uint32_t value = MemberOf<uint32_t>(object);
  if (m_NamedValues && m_NamedValues->GetCount() > 0) {
    const int named = m_NamedValues->FindByData(intptr_t(value));
    writer->WriteBool(named >= 0);
    if (named >= 0) {
      writer->WriteBits(uint32_t(named), BitLength(uint32_t(m_NamedValues->GetCount() - 1)));
      return;
    }
  }
  WriteRanged(writer, value, m_Minimum, m_Maximum);
}

void CUnsignedPropertyDescriptor::ReadNetwork(void* object, CBitStreamReader* reader) const {
  if (m_NamedValues && m_NamedValues->GetCount() > 0) {
    const bool named = reader->ReadBool();
    if (!reader->IsOk()) return;
    if (named) {
      const uint32_t count = uint32_t(m_NamedValues->GetCount());
      const uint32_t index = reader->ReadBits(BitLength(count - 1));
      if (!reader->IsOk()) return;
      if (index >= count) return reader->Fail(EBitStreamResult::BadValue);
      MemberOf<uint32_t>(object) = uint32_t(m_NamedValues->GetItemData(int(index)));
      return;
    }
  }
  uint32_t bits = 0;
  if (ReadRanged(reader, m_Minimum, m_Maximum, &bits)) MemberOf<uint32_t>(object) = bits;
}

// Boolean: 1 bit.

void CBoolPropertyDescriptor::WriteNetwork(const void* object, CBitStreamWriter* writer, const void* previous) const {
  writer->WriteBool(MemberOf<uint8_t>(object) != 0);
}

void CBoolPropertyDescriptor::ReadNetwork(void* object, CBitStreamReader* reader) const {
  const bool on = reader->ReadBool();
  if (reader->IsOk()) MemberOf<uint8_t>(object) = on ? 1 : 0;  // the member may be a C++ bool
}

// Bit flag: 1 bit, whether any bit of the mask is set.

void CBitFlagPropertyDescriptor::WriteNetwork(const void* object, CBitStreamWriter* writer,
                                              const void* previous) const {
  writer->WriteBool(IsSet(object));
}

void CBitFlagPropertyDescriptor::ReadNetwork(void* object, CBitStreamReader* reader) const {
  const bool on = reader->ReadBool();
  if (reader->IsOk()) SetBits(object, on);
}

// Enumeration: 1 bit "the index names an item of the value list", then the
// list index. An index without an item is read back as -1 (no item), as the
// binary form stores an unknown name.

void CEnumPropertyDescriptor::WriteNetwork(const void* object, CBitStreamWriter* writer, const void* previous) const {
  CNamedList* list = GetValueList();
  int32_t index;
  std::memcpy(&index, &MemberOf<int32_t>(object), sizeof index);
  const bool named = list && index >= 0 && index < list->GetCount();
  writer->WriteBool(named);
  if (named) writer->WriteListIndex(index, list);
}

void CEnumPropertyDescriptor::ReadNetwork(void* object, CBitStreamReader* reader) const {
  const bool named = reader->ReadBool();
  if (!reader->IsOk()) return;
  int32_t index = -1;
  if (named) {
    CNamedList* list = GetValueList();
    if (!list) return reader->Fail(EBitStreamResult::BadValue);
    index = reader->ReadListIndex(list);
    if (!reader->IsOk()) return;
    if (index < 0 || index >= list->GetCount()) return reader->Fail(EBitStreamResult::BadValue);
  }
  std::memcpy(&MemberOf<int32_t>(object), &index, sizeof index);
}

// Float: its 32 bits. Equality for deltas is bit equality (so -0 and NaN travel).

void CFloatPropertyDescriptor::WriteNetwork(const void* object, CBitStreamWriter* writer, const void* previous) const {
  writer->WriteBits(FloatBits(MemberOf<float>(object)), 32);
}

void CFloatPropertyDescriptor::ReadNetwork(void* object, CBitStreamReader* reader) const {
  const uint32_t bits = reader->ReadBits(32);
  if (reader->IsOk()) MemberOf<float>(object) = BitsFloat(bits);
}

bool CFloatPropertyDescriptor::NetworkValuesEqual(const void* object, const void* other,
                                                  const CPropertyDescriptor* otherDescriptor) const {
  return FloatBits(MemberOf<float>(object)) == FloatBits(MemberAt<float>(other, otherDescriptor));
}

// Integer pair: the first, then the second, 32 bits each. Pairs take no part in
// object comparison, but a delta compares them so that a changed pair travels.

void CIntPairPropertyDescriptor::WriteNetwork(const void* object, CBitStreamWriter* writer,
                                              const void* previous) const {
  writer->WriteBits(uint32_t(Pair(object)[0]), 32);
  writer->WriteBits(uint32_t(Pair(object)[1]), 32);
}

void CIntPairPropertyDescriptor::ReadNetwork(void* object, CBitStreamReader* reader) const {
  const uint32_t first = reader->ReadBits(32);
  const uint32_t second = reader->ReadBits(32);
  if (!reader->IsOk()) return;
  Pair(object)[0] = int32_t(first);
  Pair(object)[1] = int32_t(second);
}

bool CIntPairPropertyDescriptor::NetworkValuesEqual(const void* object, const void* other,
                                                    const CPropertyDescriptor* otherDescriptor) const {
  const int32_t* pair = &MemberAt<int32_t>(other, otherDescriptor);
  return Pair(object)[0] == pair[0] && Pair(object)[1] == pair[1];
}

// ------------------------------------------------------------ one owned object
// Object: 1 bit "present" (0: null); then 1 bit "same class as the previous
// object's" (the delta goes against that object, which the receiver holds);
// otherwise 1 bit "exactly the expected class", else the class as a list index
// of the class registry; then the object's delta (against nothing for a new
// object). An object of a class that is neither the expected one nor
// registered cannot be made by a receiver and is sent as null.

void CObjectPropertyDescriptor::WriteNetwork(const void* object, CBitStreamWriter* writer,
                                             const void* previous) const {
  const CObject* value = Slot(object);
  const CObject* before = previous ? Slot(previous) : nullptr;
  CClassInfo* info = value ? value->GetClassInfo() : nullptr;
  const bool same = value && before && before->GetClassInfo() == info;
  if (value && !same && info != m_ExpectedClass && !IsNameable(info)) value = nullptr;
  writer->WriteBool(value != nullptr);
  if (!value) return;
  writer->WriteBool(same);
  if (!same) {
    const bool exact = info == m_ExpectedClass;
    writer->WriteBool(exact);
    if (!exact) writer->WriteListIndex(GetClassRegistry().IndexOf(info), &GetClassRegistry());
  }
  value->WriteNetworkDelta(writer, same ? before : nullptr);
}

void CObjectPropertyDescriptor::ReadNetwork(void* object, CBitStreamReader* reader) const {
  const bool present = reader->ReadBool();
  if (!reader->IsOk()) return;
  CObject*& slot = Slot(object);
  if (!present) {
    ReplaceObject(slot, nullptr);
    return;
  }
  const bool same = reader->ReadBool();
  if (!reader->IsOk()) return;
  if (same) {
    // A delta against an object this side does not hold.
    if (!slot) return reader->Fail(EBitStreamResult::BadValue);
    slot->ReadNetworkDelta(reader);
    return;
  }
  const bool exact = reader->ReadBool();
  if (!reader->IsOk()) return;
  CClassInfo* info = m_ExpectedClass;
  if (!exact) {
    const int index = reader->ReadListIndex(&GetClassRegistry());
    if (!reader->IsOk()) return;
    info = GetClassRegistry().GetAt(index);
  }
  if (!info || !info->IsDerivedFrom(m_ExpectedClass) || info->IsAbstract() || !info->CanCreateInstance())
    return reader->Fail(EBitStreamResult::UnexpectedClass);
  CObject* fresh = info->CreateInstance();
  if (!fresh) return reader->Fail(EBitStreamResult::UnexpectedClass);
  fresh->ResetProperties();
  ReplaceObject(slot, fresh);
  fresh->ReadNetworkDelta(reader);
}

bool CObjectPropertyDescriptor::NetworkValuesEqual(const void* object, const void* other,
                                                   const CPropertyDescriptor* otherDescriptor) const {
  const CObject* a = Slot(object);
  const CObject* b = MemberAt<CObject*>(other, otherDescriptor);
  if (!a || !b) return a == b;
  return a->GetClassInfo() == b->GetClassInfo() && a->IsNetworkEqual(b);
}

// ------------------------------------------------------------ arrays by pointer or by value
// Array: the count in 32 bits, then each item's form; item i goes against the
// previous array's item i when it has one (the receiver keeps its leading
// items). The receiver keeps at most kMaxDeclaredArrayCount items.

void CObjectArrayPropertyDescriptor::WriteNetwork(const void* object, CBitStreamWriter* writer,
                                                  const void* previous) const {
  const uint32_t count = Count(object);
  const uint32_t before = previous ? Count(previous) : 0;
  writer->WriteBits(count, 32);
  for (uint32_t i = 0; i < count; ++i)
    m_ItemDescriptor->WriteNetwork(ItemSlot(object, i), writer, i < before ? ItemSlot(previous, i) : nullptr);
}

void CObjectArrayPropertyDescriptor::ReadNetwork(void* object, CBitStreamReader* reader) const {
  uint32_t count = 0;
  if (!ReadCount(reader, &count)) return;
  const uint32_t kept = KeptCount(count);
  SetCount(object, kept, -1, false);
  for (uint32_t i = 0; i < kept && reader->IsOk(); ++i) m_ItemDescriptor->ReadNetwork(GetItemSlot(object, i), reader);
  for (uint32_t i = kept; i < count && reader->IsOk(); ++i) {
    void* dropped = m_ItemDescriptor->AllocValueStorage();
    m_ItemDescriptor->ConstructValue(dropped);
    m_ItemDescriptor->ReadNetwork(dropped, reader);
    m_ItemDescriptor->DestroyValue(dropped);
    m_ItemDescriptor->FreeValueStorage(dropped);
  }
}

bool CObjectArrayPropertyDescriptor::NetworkValuesEqual(const void* object, const void* other,
                                                        const CPropertyDescriptor* otherDescriptor) const {
  const auto* that = dynamic_cast<const CObjectArrayPropertyDescriptor*>(otherDescriptor);
  if (!that) that = this;
  const uint32_t count = Count(object);
  if (count != that->Count(other)) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (!m_ItemDescriptor->NetworkValuesEqual(ItemSlot(object, i), that->ItemSlot(other, i), that->m_ItemDescriptor))
      return false;
  return true;
}

// Embedded array: the count in 32 bits, then each item's delta (against the
// previous array's item i when it has one). Embedded arrays take no part in
// object comparison, but a delta compares them so that changed items travel.

void CEmbeddedObjectArrayPropertyDescriptor::WriteNetwork(const void* object, CBitStreamWriter* writer,
                                                          const void* previous) const {
  const uint32_t count = Count(object);
  const uint32_t before = previous ? Count(previous) : 0;
  writer->WriteBits(count, 32);
  for (uint32_t i = 0; i < count; ++i)
    ItemAt(object, i)->WriteNetworkDelta(writer, i < before ? ItemAt(previous, i) : nullptr);
}

void CEmbeddedObjectArrayPropertyDescriptor::ReadNetwork(void* object, CBitStreamReader* reader) const {
  uint32_t count = 0;
  if (!ReadCount(reader, &count)) return;
  const uint32_t kept = KeptCount(count);
  SetCount(object, kept, -1);
  if (Count(object) != kept) return reader->Fail(EBitStreamResult::BadValue);  // the class made no array
  for (uint32_t i = 0; i < kept && reader->IsOk(); ++i) GetItem(object, i)->ReadNetworkDelta(reader);
  for (uint32_t i = kept; i < count && reader->IsOk(); ++i) {
    CObject* dropped = m_ItemClass->CreateInstance();
    if (!dropped) return reader->Fail(EBitStreamResult::BadValue);
    dropped->ResetProperties();
    dropped->ReadNetworkDelta(reader);
    delete dropped;
  }
}

bool CEmbeddedObjectArrayPropertyDescriptor::NetworkValuesEqual(const void* object, const void* other,
                                                                const CPropertyDescriptor* otherDescriptor) const {
  const auto* that = dynamic_cast<const CEmbeddedObjectArrayPropertyDescriptor*>(otherDescriptor);
  if (!that) that = this;
  const uint32_t count = Count(object);
  if (count != that->Count(other)) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (!ItemAt(object, i)->IsNetworkEqual(that->ItemAt(other, i))) return false;
  return true;
}

// ------------------------------------------------------------ dynamic values
// Dynamic values: the count of entries in 32 bits, then per entry, in order,
// the descriptor as a list index of the class's extra properties and the
// descriptor's form of the value (against nothing: the receiver rebuilds its
// list). Entries whose descriptor has no network form are left out.

void CDynamicPropertiesDescriptor::WriteNetwork(const void* object, CBitStreamWriter* writer,
                                                const void* previous) const {
  const CDynamicValueList* list = List(object);
  CPropertyDescriptorList* extras = static_cast<const CObject*>(object)->GetExtraProperties();
  auto sent = [extras](const CDynamicValueList::Entry& entry) {
    return extras && entry.descriptor->HasNetworkForm() && extras->IndexOf(entry.descriptor) >= 0;
  };
  uint32_t count = 0;
  for (uint32_t i = 0; list && i < list->GetCount(); ++i) count += sent(list->GetEntry(i)) ? 1 : 0;
  writer->WriteBits(count, 32);
  for (uint32_t i = 0; list && i < list->GetCount(); ++i) {
    const CDynamicValueList::Entry& entry = list->GetEntry(i);
    if (!sent(entry)) continue;
    writer->WriteListIndex(extras->IndexOf(entry.descriptor), extras);
    entry.descriptor->WriteNetwork(entry.block, writer, nullptr);
  }
}

void CDynamicPropertiesDescriptor::ReadNetwork(void* object, CBitStreamReader* reader) const {
  uint32_t count = 0;
  if (!ReadCount(reader, &count)) return;
  DestroyValue(object);
  if (count == 0) return;
  CObject* owner = static_cast<CObject*>(object);
  CPropertyDescriptorList* extras = owner->GetExtraProperties();
  if (!extras) return reader->Fail(EBitStreamResult::BadValue);
  for (uint32_t i = 0; i < count && reader->IsOk(); ++i) {
    const int index = reader->ReadListIndex(extras);
    if (!reader->IsOk()) return;
    if (index < 0 || uint32_t(index) >= extras->GetEntryCount()) return reader->Fail(EBitStreamResult::BadValue);
    const CPropertyDescriptor* descriptor = extras->GetDescriptor(uint32_t(index));
    if (!descriptor->HasNetworkForm()) return reader->Fail(EBitStreamResult::BadValue);
    descriptor->ReadNetwork(owner->GetOrAddDynamicValue(descriptor), reader);
  }
}

bool CDynamicPropertiesDescriptor::NetworkValuesEqual(const void* object, const void* other,
                                                      const CPropertyDescriptor* otherDescriptor) const {
  const CDynamicValueList* a = List(object);
  const CDynamicValueList* b = MemberAt<CDynamicValueList*>(other, otherDescriptor);
  const uint32_t countA = a ? a->GetCount() : 0;
  const uint32_t countB = b ? b->GetCount() : 0;
  if (countA != countB) return false;
  for (uint32_t i = 0; i < countA; ++i) {
    const CDynamicValueList::Entry& x = a->GetEntry(i);
    const CDynamicValueList::Entry& y = b->GetEntry(i);
    if (x.descriptor != y.descriptor || !x.descriptor->NetworkValuesEqual(x.block, y.block, y.descriptor)) return false;
  }
  return true;
}

}  // namespace ql
