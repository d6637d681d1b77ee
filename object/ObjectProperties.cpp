// Object, array, embedded-array and dynamic-value properties: their text blocks,
// storage rules and binary forms. Forms, catalogues and sequences nest with them.
#include "object/ObjectProperties.h"

#include <cstring>

#include "object/ClassRegistry.h"
#include "core/DataSourceName.h"
#include "core/FatalError.h"
#include "core/NamedList.h"
#include "core/SmallBlockAllocator.h"

namespace ql {

namespace {

constexpr const char* kInvalidClassCaption = "Invalid class type";

// Folds ASCII letters alone, so the result does not depend on the locale. When text is shorter
// than prefix, its terminator differs from the prefix character and the loop ends there: "Arr"
// against "Array Count=" fails at index 3. An empty prefix matches.
bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    char a = *text, b = *prefix;
    if (a >= 'A' && a <= 'Z') a = char(a + 32);
    if (b >= 'A' && b <= 'Z') b = char(b + 32);
    if (a != b) return false;
  }
  return true;
}

// Both spellings are accepted because the two array descriptors write different ones: "Item Count"
// comes from CObjectArrayPropertyDescriptor and "Array Count" from
// CEmbeddedObjectArrayPropertyDescriptor.
bool IsCountName(const CTextString& name) {
  return name.CompareNoCaseText("Item Count") == 0 || name.CompareNoCaseText("Array Count") == 0;
}

// A u32 length and a name of at most maxLength characters.
bool ReadName(CObjectStream* stream, CTextString* name, uint32_t maxLength) {
  uint32_t length = 0;
  if (!stream->ReadU32(&length)) return false;
  const int64_t position = stream->Tell();
  // The length is checked before any of the name is read. At position 10 in a 15-byte stream a
  // length of 5 still fits and 6 is refused. Subtracting in 64 bits keeps a huge length from
  // wrapping round the test.
  if (length > maxLength || position < 0 || int64_t(length) > int64_t(stream->GetLength()) - position) return false;
  return ReadTextBytes(stream, name, length);
}

// Counterpart of ReadName: the length goes first and no terminator is written. An empty name is
// just a zero length, which CObjectPropertyDescriptor uses to stand for a null object.
void WritePrefixedName(CObjectStream* stream, const char* name) {
  const uint32_t length = uint32_t(std::strlen(name));
  stream->WriteU32(length);
  if (length) stream->Write(name, length);
}

// Bytes left in the stream, for bounding counts read from binary data.
uint32_t BytesLeft(CObjectStream* stream) {
  const int64_t position = stream->Tell();
  const int64_t length = int64_t(stream->GetLength());
  // A negative position, or one at or past the end, gives 0, so the count checks in the ReadBinary
  // methods then let nothing but a count of 0 through.
  return position < 0 || position >= length ? 0 : uint32_t(length - position);
}

// Puts value in an owned-object slot, deleting the object held before (unless
// it is the same one).
void ReplaceObject(CObject*& slot, CObject* value) {
  if (slot != value) {
    delete slot;
    slot = value;
  }
}

// The count an array's value line declares, clamped to 0 .. kMaxDeclaredArrayCount.
uint32_t DeclaredCountOf(const CTextString& text) {
  const int64_t value = ParseLeadingInteger(text.GetText());
  // The limits are applied to the 64-bit value before it is narrowed: -3 becomes 0, and a value
  // above the maximum becomes the maximum instead of wrapping to an unrelated count.
  return value < 0 ? 0 : (value > kMaxDeclaredArrayCount ? kMaxDeclaredArrayCount : uint32_t(value));
}

// An "Array" block: its count line, then writeItem(i) for every item.
template <class WriteItem>
void WriteArrayBlock(CObjectStream* stream, const CTextString& countLine, uint32_t count, WriteItem writeItem) {
  stream->WriteLine("Array");
  stream->WriteLine("{");
  stream->Indent();
  stream->WriteStringLine(countLine);
  for (uint32_t i = 0; i < count; ++i) writeItem(i);
  stream->Outdent();
  stream->WriteLine("}");
}

// Consumes the line that starts at lineStart (an item that read nothing of it).
void SkipLineAt(CObjectStream* stream, int64_t lineStart) {
  CTextString line;
  stream->Seek(lineStart);
  stream->ReadNonBlankLine(&line);
}

}  // namespace

// ------------------------------------------------------------ array storage

void* CArrayStorage::AllocItems(uint32_t capacity, uint32_t stride) {
  // Zero capacity gives null, which FreeItems accepts, so an empty array needs no pool block.
  return capacity ? PoolAlloc(size_t(capacity) * stride) : nullptr;
}

// PoolFree is told the size of the block, so capacity and stride must be the values it was
// allocated with. Callers have to free before they overwrite their stored capacity.
void CArrayStorage::FreeItems(void* items, uint32_t capacity, uint32_t stride) {
  if (items) PoolFree(items, size_t(capacity) * stride);
}

// Doubles the capacity with a floor of 4, or goes straight to needed when that is larger: 0 with
// needed 1 gives 4, 4 with needed 5 gives 8, 8 with needed 30 gives 30. The count stays as it is.
// Growth changes the block, so pointers into items must be fetched again afterwards.
void CArrayStorage::Reserve(uint32_t needed, uint32_t stride) {
  if (needed <= capacity) return;
  uint32_t grown = capacity * 2 > 4 ? capacity * 2 : 4;
  if (grown < needed) grown = needed;
  void* fresh = AllocItems(grown, stride);
  // Items move as raw bytes and no constructor or destructor runs, so the element type must
  // tolerate being relocated that way.
  if (count) std::memcpy(fresh, items, size_t(count) * stride);
  // The old capacity still describes the old block here, which is why the member is updated after
  // this call.
  FreeItems(items, capacity, stride);
  items = fresh;
  capacity = grown;
}

// ------------------------------------------------------------ one owned object

CObjectPropertyDescriptor::CObjectPropertyDescriptor(const char* name, CMemberLocation member,
                                                     CClassInfo* expectedClass, uint32_t flags,
                                                     CClassInfo* defaultClass, PropertySetter setter)
    : CPropertyDescriptor(name, nullptr, member.offset, member.size, flags),
      m_ExpectedClass(expectedClass),
      m_DefaultClass(defaultClass),
      m_Setter(setter) {}

// Without a setter the old object is deleted and the slot takes ownership of value. With a setter
// nothing is deleted here, so the setter has to deal with both the old object and the new one.
void CObjectPropertyDescriptor::Store(void* object, CObject* value) const {
  if (m_Setter)
    m_Setter(object, &value);
  else
    ReplaceObject(Slot(object), value);
}

// Works on the slot directly and bypasses the setter. The slot is null afterwards, so a second
// call has nothing left to delete.
void CObjectPropertyDescriptor::DestroyValue(void* object) const { ReplaceObject(Slot(object), nullptr); }

void CObjectPropertyDescriptor::SetDefault(void* object) const {
  CObject* value = m_DefaultClass ? m_DefaultClass->CreateInstance() : nullptr;
  // The object is stored first and reset afterwards through the local pointer, so a setter must
  // not delete the object it is given. Without a default class this stores null.
  Store(object, value);
  if (value) value->ResetProperties();
}

// The source value is located through sourceDescriptor, so the two objects may keep the member at
// different offsets. The copy is a clone owned by the destination, and it goes into the slot
// without calling the setter.
void CObjectPropertyDescriptor::CopyValue(void* destination, const void* source,
                                          const CPropertyDescriptor* sourceDescriptor) const {
  CObject*& slot = Slot(destination);
  ReplaceObject(slot, nullptr);
  if (const CObject* from = MemberAt<CObject*>(source, sourceDescriptor)) slot = from->Clone();
}

bool CObjectPropertyDescriptor::ValuesEqual(const void* object, const void* other,
                                            const CPropertyDescriptor* otherDescriptor) const {
  const CObject* a = Slot(object);
  const CObject* b = MemberAt<CObject*>(other, otherDescriptor);
  // Two null slots are equal; a null slot and a filled one are not. Past this line both pointers
  // can be dereferenced.
  if (!a || !b) return a == b;
  // Objects of different classes are never equal (their tables differ).
  return a->GetClassInfo() == b->GetClassInfo() && a->IsEqual(b);
}

void CObjectPropertyDescriptor::AfterLoad(void* object, bool plainStream) const {
  CObject*& slot = Slot(object);
  if (!slot) return;
  if (plainStream) {
    // The resolver is given the address of the slot, not just the object, together with the class
    // the slot expects. The other branch passes no resolver at all.
    CTypedPointerResolver resolver(&slot, m_ExpectedClass);
    slot->AfterLoad(&resolver);
  } else {
    slot->AfterLoad(nullptr);
  }
}

// The text of an owned object is its class name. Null gives the empty string, which ReadLine turns
// back into a null slot.
void CObjectPropertyDescriptor::GetText(const void* object, CTextString* text) const {
  const CObject* value = Slot(object);
  *text = value ? value->GetClassInfo()->GetTypeName() : "";
}

// With a default class this is false whatever the slot holds: SetDefault would create an object,
// so even an empty slot differs from the default and counts as a value of its own. Without one, an
// empty slot is the default.
bool CObjectPropertyDescriptor::IsDefault(const void* object) const { return !m_DefaultClass && !Slot(object); }

void CObjectPropertyDescriptor::WriteValue(const void* object, CObjectStream* stream) const {
  const CObject* value = Slot(object);
  if (value)
    value->WriteText(stream, true);
  else
    stream->WriteLine(nullptr);
}

// Turns a class name into a class that may be created in this slot. It checks in order that the
// name is known, that the class derives from the expected one and that it can be instantiated. On
// an untrusted stream a refusal marks the stream failed and returns null; otherwise it ends in
// FatalDataError with a message naming the property and the data source.
CClassInfo* CObjectPropertyDescriptor::LookUpClass(const CTextString& value, CObjectStream* stream) const {
  const bool untrusted = stream && stream->IsUntrusted();
  CClassInfo* found = GetClassRegistry().FindClass(value.GetText());
  const char* expectedName = m_ExpectedClass ? m_ExpectedClass->GetTypeName() : "";
  const char* source = CurrentDataSourceName().GetText();
  CTextString message;
  if (!found) {
    if (untrusted) return stream->Fail(EReadResult::UnknownClass), nullptr;
    message.Format("Tried to use an unknown class \"%s\" for a \"%s\" (%s). Last file opened = \"%s\"", value.GetText(),
                   GetName().GetText(), expectedName, source);
    // The next check dereferences found, so this method relies on FatalDataError not returning.
    FatalDataError(kInvalidClassCaption, message.GetText());
  }
  if (!found->IsDerivedFrom(m_ExpectedClass)) {
    if (untrusted) return stream->Fail(EReadResult::UnexpectedClass), nullptr;
    message.Format("Tried to use a %s for a %s when a %s is expected. Last file opened = \"%s\"", value.GetText(),
                   GetName().GetText(), expectedName, source);
    FatalDataError(kInvalidClassCaption, message.GetText());
  }
  if (found->IsAbstract() || !found->CanCreateInstance()) {
    if (untrusted) return stream->Fail(EReadResult::AbstractClass), nullptr;
    message.Format("Tried to use the abstract class \"%s\" for a \"%s\" (%s). Last file opened = \"%s\"",
                   value.GetText(), GetName().GetText(), expectedName, source);
    FatalDataError(kInvalidClassCaption, message.GetText());
  }
  // The extra test for untrusted streams comes last: a class that fits the slot and can be created
  // may still be refused by the stream.
  if (untrusted && !stream->AcceptsClass(found, m_ExpectedClass))
    return stream->Fail(EReadResult::UnexpectedClass), nullptr;
  return found;
}

// A null written name tells ReadLine that value belongs to this property itself, so item mode is
// ruled out. The current position serves as lineStart, which ReadLine needs in item mode alone.
void CObjectPropertyDescriptor::SetFromText(void* object, const CTextString& value, CObjectStream* stream) const {
  ReadLine(object, nullptr, value, stream, stream ? stream->Tell() : 0);
}

// Reads the value in one of two forms. Normally value is a class name, or empty for null, and the
// object's block follows in the stream. In item mode the line already belongs to the object
// itself, so an object of the expected class is made if the slot is empty and reading goes back to
// lineStart.
void CObjectPropertyDescriptor::ReadLine(void* object, const CTextString* writtenName, const CTextString& value,
                                         CObjectStream* stream, int64_t lineStart) const {
  // Item mode: the line is the first property line of an object written inline
  // (found through AcceptsItemName), without a class line and braces.
  const bool itemMode = writtenName && !MatchesName(*writtenName);
  CObject*& slot = Slot(object);
  if (!itemMode) {
    if (value.IsEmpty()) {
      ReplaceObject(slot, nullptr);
      return;
    }
    // An object of the same class is kept and read again in place; ReadObject resets it first, so
    // old values do not linger. A different class means the old object is deleted.
    if (!slot || CompareNameText(slot->GetClassInfo()->GetTypeName(), value.GetText()) != 0) {
      // The old object goes before the new class is looked up, so a refused class or an exhausted
      // object allowance leaves the slot null.
      ReplaceObject(slot, nullptr);
      CClassInfo* info = LookUpClass(value, stream);
      // The object is charged against the stream's allowance before it is created, so a refusal
      // costs no allocation.
      if (!info || (stream && !stream->ReserveObjects(1))) return;
      slot = info->CreateInstance();
      if (!slot) return;
    }
  } else if (!slot) {
    CObject* fresh = nullptr;
    // Item mode has no class name to go by, so the expected class itself must be one that can be
    // created.
    if (m_ExpectedClass && m_ExpectedClass->CanCreateInstance() && !m_ExpectedClass->IsAbstract() &&
        (!stream || stream->ReserveObjects(1)))
      fresh = m_ExpectedClass->CreateInstance();
    if (!fresh) {
      // Nothing can hold the item: its first line is dropped.
      if (stream) {
        if (stream->IsUntrusted()) stream->Fail(EReadResult::AbstractClass);
        SkipLineAt(stream, lineStart);
      }
      return;
    }
    slot = fresh;
    slot->ResetProperties();
  }
  ReadObject(slot, stream, itemMode, lineStart);
  // This runs even when the block was read badly, as ReadObject returns no result. Without a
  // stream there was no load, so the step is left out.
  if (stream) AfterLoad(object, stream->IsPlain());
}

// Without a stream the target is still prepared and reset, so setting the property from a bare
// class name gives an object with default values. The class and the slot have been settled by
// ReadLine before this call.
void CObjectPropertyDescriptor::ReadObject(CObject* target, CObjectStream* stream, bool itemMode,
                                           int64_t lineStart) const {
  target->BeforeLoad();
  target->ResetProperties();
  if (!stream) return;
  bool read;
  {
    CDataSourceNameScope source;
    // The property's name becomes part of the data source name while the nested block is read.
    // LookUpClass quotes the current data source name in its messages, so errors deeper down can
    // show where they arose.
    source.AppendPart(GetName().GetText());
    if (itemMode) {
      // The caller has already consumed this line to find the property. Going back lets the object
      // read it as the first line of its own block.
      stream->Seek(lineStart);
      read = target->ReadPropertyBlock(stream, true);
      if (stream->Tell() == lineStart) SkipLineAt(stream, lineStart);  // never read the same line again
    } else {
      read = target->ReadPropertyBlock(stream, false);
    }
  }
  // Product data goes on after a bad nested block; outside input fails.
  if (!read && stream->IsUntrusted()) stream->Fail(EReadResult::BadBlock);
}

// Item mode is recognised by the expected class's property at index 1, hence the minimum of two
// properties. Without an expected class no item name is accepted.
bool CObjectPropertyDescriptor::AcceptsItemName(const CTextString& name) const {
  if (!m_ExpectedClass || m_ExpectedClass->GetPropertyCount() < 2) return false;
  return m_ExpectedClass->GetProperty(1)->GetName().CompareNoCase(name) == 0;
}

// The layout is the class name with its length, followed by the object's own binary form. A null
// object is the empty name alone, which ReadBinary takes as a complete value.
bool CObjectPropertyDescriptor::WriteBinary(const void* object, CObjectStream* stream) const {
  const CObject* value = Slot(object);
  WritePrefixedName(stream, value ? value->GetClassInfo()->GetTypeName() : "");
  return !value || value->WriteBinary(stream);
}

bool CObjectPropertyDescriptor::ReadBinary(void* object, CObjectStream* stream) const {
  // The slot is emptied first, so the early returns below leave null behind and not the previous
  // object.
  DestroyValue(object);
  CTextString name;
  if (!ReadName(stream, &name, 99)) return false;
  if (name.IsEmpty()) return true;
  // Binary data (compiled caches) is rebuilt when it fails: a class that is
  // unknown, cannot be made or does not fit the slot fails the read.
  CClassInfo* info = GetClassRegistry().FindClass(name.GetText());
  EReadResult refusal = EReadResult::Ok;
  if (!info)
    refusal = EReadResult::UnknownClass;
  else if (!info->IsDerivedFrom(m_ExpectedClass))
    refusal = EReadResult::UnexpectedClass;
  else if (info->IsAbstract() || !info->CanCreateInstance())
    refusal = EReadResult::AbstractClass;
  else if (stream->IsUntrusted() && m_ExpectedClass && !stream->AcceptsClass(info, m_ExpectedClass))
    refusal = EReadResult::UnexpectedClass;
  if (refusal != EReadResult::Ok) {
    stream->Fail(refusal);
    return false;
  }
  if (!stream->ReserveObjects(1)) return false;
  CObject* value = info->CreateInstance();
  if (!value) return false;
  // The object enters the slot before it is read. If reading fails half way, the slot still owns
  // it and the next DestroyValue deletes it.
  Slot(object) = value;
  return value->ReadBinary(stream);
}

void CObjectPropertyDescriptor::VisitOwned(void* object) const {
  if (CObject* value = Slot(object)) value->VisitOwnedObjects();
}

void CObjectPropertyDescriptor::AcceptVisitor(void* object, CObjectVisitor* visitor) const {
  if (CObject* value = Slot(object)) value->AcceptVisitor(visitor);
}

// Returns null both when the object has no value block for this descriptor and when the block
// holds a null pointer. Asking does not add a block.
CObject* CObjectPropertyDescriptor::GetDynamicObject(const CObject* object) const {
  const void* block = object->GetDynamicValue(this);
  return block ? MemberOf<CObject*>(block) : nullptr;
}

void CObjectPropertyDescriptor::SetDynamicObject(CObject* object, CObject* value) const {
  void* block = object->GetOrAddDynamicValue(this);
  if (m_Setter)
    m_Setter(object, &value);
  else
    ReplaceObject(MemberOf<CObject*>(block), value);
}

// ------------------------------------------------------------ arrays by pointer or by value

CObjectArrayPropertyDescriptor::CObjectArrayPropertyDescriptor(const char* name, uint32_t countOffset,
                                                               uint32_t capacityOffset, uint32_t itemsOffset,
                                                               CMemberLocation wholeMember, const char* memberName,
                                                               bool poolStorage, CPropertyDescriptor* itemDescriptor,
                                                               uint32_t flags, CNamedList* names)
    : CPropertyDescriptor(name, nullptr, countOffset, sizeof(uint32_t), flags),
      m_CapacityOffset(capacityOffset),
      m_ItemsOffset(itemsOffset),
      m_ItemDescriptor(itemDescriptor),
      m_ItemStride(itemDescriptor->GetWholeSize()),
      m_Names(names),
      m_PoolStorage(poolStorage ? 1 : 0) {
  SetWholeMember(wholeMember.offset, wholeMember.size);
  if (memberName) SetDisplayName(memberName);
  m_ItemDescriptor->SetItemFlag(false);
}

// The item descriptor is cloned because each array descriptor deletes its own; sharing it would
// delete it twice. The names list is shared by pointer.
CObjectArrayPropertyDescriptor::CObjectArrayPropertyDescriptor(const CObjectArrayPropertyDescriptor& other)
    : CPropertyDescriptor(other),
      m_CapacityOffset(other.m_CapacityOffset),
      m_ItemsOffset(other.m_ItemsOffset),
      m_ItemDescriptor(other.m_ItemDescriptor->Clone()),
      m_ItemStride(other.m_ItemStride),
      m_Names(other.m_Names),
      m_PoolStorage(other.m_PoolStorage),
      m_CountLineFlag(other.m_CountLineFlag),
      m_HeaderFlag(other.m_HeaderFlag) {}

CObjectArrayPropertyDescriptor::~CObjectArrayPropertyDescriptor() { delete m_ItemDescriptor; }

CPropertyDescriptor* CObjectArrayPropertyDescriptor::Clone() const { return new CObjectArrayPropertyDescriptor(*this); }

void*& CObjectArrayPropertyDescriptor::Items(void* object) const {
  return *reinterpret_cast<void**>(static_cast<char*>(object) + m_ItemsOffset);
}
void* CObjectArrayPropertyDescriptor::Items(const void* object) const {
  return *reinterpret_cast<void* const*>(static_cast<const char*>(object) + m_ItemsOffset);
}
uint32_t* CObjectArrayPropertyDescriptor::Capacity(void* object) const {
  // Offset 0 means the array has no capacity word, so a capacity member cannot sit at offset 0 of
  // its object. Without the word the storage is kept exactly as large as the count, which is what
  // CapacityOf falls back on.
  return m_CapacityOffset ? reinterpret_cast<uint32_t*>(static_cast<char*>(object) + m_CapacityOffset) : nullptr;
}
uint32_t CObjectArrayPropertyDescriptor::CapacityOf(const void* object) const {
  return m_CapacityOffset ? *reinterpret_cast<const uint32_t*>(static_cast<const char*>(object) + m_CapacityOffset)
                          : Count(object);
}
// The address is a plain offset from the current storage with no range check. SetCount may replace
// that storage, so slots have to be fetched again after it.
void* CObjectArrayPropertyDescriptor::GetItemSlot(void* object, uint32_t index) const {
  return static_cast<char*>(Items(object)) + size_t(index) * m_ItemStride;
}
const void* CObjectArrayPropertyDescriptor::ItemSlot(const void* object, uint32_t index) const {
  return static_cast<const char*>(Items(object)) + size_t(index) * m_ItemStride;
}

// Changes the number of items by adding or removing a run at position; a negative position, or one
// too far along, means the end. Added items are constructed and set to their default, removed ones
// are destroyed, and the rest keep their order. With exact set, the capacity becomes the count.
void CObjectArrayPropertyDescriptor::SetCount(void* object, uint32_t count, int position, bool exact) const {
  const uint32_t current = Count(object);
  if (count == current) return;
  uint32_t* capacityWord = Capacity(object);
  const uint32_t capacity = capacityWord ? *capacityWord : current;
  uint32_t newCapacity = count;
  if (capacityWord && !exact) {
    // Keeps the capacity unless it is above 20 and the count falls below a sixteenth of it.
    // Capacity 640 with count 32 shrinks to 32 + 2 = 34, since 640 / 16 is 40. Growing past the
    // capacity doubles the new count: capacity 4 with count 5 gives 10.
    newCapacity = (capacity > 20 && count < capacity / 16) ? count + count / 16 : capacity;
    if (newCapacity < count) newCapacity = 2 * count;
  }
  const bool removing = count < current;
  const uint32_t amount = removing ? current - count : count - current;
  uint32_t at = removing ? count : current;
  // With 5 items, count 3 and position 1, amount is 2 and items 1 and 2 go. With 3 items, count 5
  // and position 1, the new items become 1 and 2, and the old items 1 and 2 move to 3 and 4.
  if (position >= 0 && uint32_t(position) < at) at = uint32_t(position);

  const CPropertyDescriptor* item = m_ItemDescriptor;
  const size_t stride = m_ItemStride;
  char* items = static_cast<char*>(Items(object));
  auto slot = [stride](char* base, uint32_t index) { return base + size_t(index) * stride; };
  auto addItems = [item](char* first, uint32_t n, size_t step) {
    for (uint32_t i = 0; i < n; ++i) {
      // A new slot is raw memory or one whose item has been moved away, so the value must be
      // constructed before SetDefault can work on it.
      item->ConstructValue(first + i * step);
      item->SetDefault(first + i * step);
    }
  };

  // Same capacity means the items can be shifted inside the existing storage. The test on items
  // sends an array that has no storage yet to the allocating branch.
  if (newCapacity == capacity && (items || newCapacity == 0)) {
    if (removing) {
      for (uint32_t i = at; i < at + amount; ++i) item->DestroyValue(slot(items, i));
      for (uint32_t i = at + amount; i < current; ++i) item->MoveValue(slot(items, i - amount), slot(items, i));
    } else {
      // Runs from the last item down, because a forward pass would overwrite items that have not
      // been moved yet. Removal shifts the other way and therefore runs forward.
      for (uint32_t i = current; i-- > at;) item->MoveValue(slot(items, i + amount), slot(items, i));
      addItems(slot(items, at), amount, stride);
    }
  } else {
    char* fresh = static_cast<char*>(m_PoolStorage ? CArrayStorage::AllocItems(newCapacity, uint32_t(stride))
                                                   : item->AllocArray(newCapacity));
    for (uint32_t i = 0; i < at; ++i) item->MoveValue(slot(fresh, i), slot(items, i));
    if (removing) {
      for (uint32_t i = at; i < at + amount; ++i) item->DestroyValue(slot(items, i));
      for (uint32_t i = at + amount; i < current; ++i) item->MoveValue(slot(fresh, i - amount), slot(items, i));
    } else {
      for (uint32_t i = at; i < current; ++i) item->MoveValue(slot(fresh, i + amount), slot(items, i));
      addItems(slot(fresh, at), amount, stride);
    }
    // Storage goes back the way it was obtained: pool blocks by size, using the old capacity, and
    // others through the item descriptor. By now the old items have been moved out or destroyed.
    if (m_PoolStorage)
      CArrayStorage::FreeItems(items, capacity, uint32_t(stride));
    else if (items)
      item->FreeArray(items);
    Items(object) = fresh;
  }
  // Count and capacity are written last, since the steps above still need the old values to walk
  // and free the old storage.
  Count(object) = count;
  if (capacityWord) *capacityWord = newCapacity;
}

void CObjectArrayPropertyDescriptor::SetCountFromText(void* object, const CTextString& text) const {
  SetCount(object, DeclaredCountOf(text), -1, false);
}

void CObjectArrayPropertyDescriptor::ConstructValue(void* object) const {
  Items(object) = nullptr;
  Count(object) = 0;
  if (uint32_t* capacity = Capacity(object)) *capacity = 0;
}

// Items are destroyed from last to first, then the storage is freed. ConstructValue must come
// last: it clears the count and capacity that give the size of the pool block.
void CObjectArrayPropertyDescriptor::DestroyValue(void* object) const {
  const uint32_t count = Count(object);
  for (uint32_t i = count; i-- > 0;) m_ItemDescriptor->DestroyValue(GetItemSlot(object, i));
  void* items = Items(object);
  if (m_PoolStorage)
    CArrayStorage::FreeItems(items, CapacityOf(object), m_ItemStride);
  else if (items)
    m_ItemDescriptor->FreeArray(items);
  ConstructValue(object);
}

void CObjectArrayPropertyDescriptor::SetDefault(void* object) const {
  SetCount(object, 0, -1, false);
  // With a names list the default array has one default item per name; otherwise it is empty.
  // Going through 0 first discards old items, so none of their values survive.
  if (m_Names) SetCount(object, uint32_t(m_Names->GetCount()), -1, false);
}

void CObjectArrayPropertyDescriptor::GetText(const void* object, CTextString* text) const {
  text->Format("%u", unsigned(Count(object)));
}

void CObjectArrayPropertyDescriptor::WriteValue(const void* object, CObjectStream* stream) const {
  CTextString line;
  line.Format("Item Count=%d", int(Count(object)));
  WriteArrayBlock(stream, line, Count(object), [&](uint32_t i) {
    const void* itemSlot = ItemSlot(object, i);
    m_ItemDescriptor->WriteName(itemSlot, stream);
    m_ItemDescriptor->WriteValue(itemSlot, stream);
  });
}

void CObjectArrayPropertyDescriptor::SetFromText(void* object, const CTextString& value, CObjectStream* stream) const {
  ReadLine(object, nullptr, value, stream, stream ? stream->Tell() : 0);
}

// Chooses between three forms. Without a stream, value is just a count. The property's own name
// with the value "Array" starts a block that replaces the contents. Anything else is a single item
// that is appended, so repeated lines build the array up.
void CObjectArrayPropertyDescriptor::ReadLine(void* object, const CTextString* writtenName, const CTextString& value,
                                              CObjectStream* stream, int64_t lineStart) const {
  if (!stream) {
    SetCountFromText(object, value);
    return;
  }
  const bool ownName = !writtenName || MatchesName(*writtenName);
  if (ownName && value.CompareNoCaseText("Array") == 0)
    ReadArrayBlock(object, stream);
  else
    ReadOneItem(object, writtenName, value, stream, lineStart);
}

void CObjectArrayPropertyDescriptor::ReadOneItem(void* object, const CTextString* writtenName, const CTextString& value,
                                                 CObjectStream* stream, int64_t lineStart) const {
  // The allowance is asked before the array grows, so a refusal leaves no empty item behind.
  if (!stream->ReserveObjects(1)) return;
  const uint32_t index = Count(object);
  SetCount(object, index + 1, -1, false);
  // The written name and line start are handed on, because an item descriptor for objects may have
  // to go back and read this line as the object's first property.
  m_ItemDescriptor->ReadLine(GetItemSlot(object, index), writtenName, value, stream, lineStart);
}

void CObjectArrayPropertyDescriptor::ReadArrayBlock(void* object, CObjectStream* stream) const {
  // A block replaces the array, so the count starts at 0 and next stays equal to the number of
  // items read so far.
  SetCount(object, 0, -1, false);
  CTextString line;
  stream->ReadLine(&line);  // the "{"
  // Counts braces of blocks that no item consumed, so their closing brace is not taken for the end
  // of the array. An item's own block is consumed by its SetFromText and does not reach this loop.
  int depth = 0;
  uint32_t next = 0;
  while (!stream->HasFailed() && stream->ReadLine(&line)) {
    if (line.GetLength() == 0) break;
    const char* text = SkipWhitespace(line.GetText());
    if (*text == '{') {
      ++depth;
      continue;
    }
    if (*text == '}') {
      if (depth == 0) break;
      --depth;
      continue;
    }
    const char* equals = std::strchr(text, '=');
    // Lines without "=" are passed over, and so are names that match neither a count nor the item.
    // An empty line, on the other hand, ends the block above.
    if (!equals) continue;
    const CTextString name(text, int(equals - text));
    const CTextString value(equals + 1);
    if (IsCountName(name)) {
      // The array holds the items that are there, whatever the file declares
      // (an untrusted stream still refuses a declaration past its limit).
      stream->ReadDeclaredCount(value.GetText());
      if (stream->HasFailed()) return;
    } else if (m_ItemDescriptor->MatchesName(name)) {
      if (!stream->ReserveObjects(1)) return;
      // The array grows by one before the slot address is taken, since growing can move the
      // storage. The capacity rule in SetCount keeps this from reallocating for every item.
      SetCount(object, next + 1, -1, false);
      m_ItemDescriptor->SetFromText(GetItemSlot(object, next), value, stream);
      ++next;
    }
  }
}

void CObjectArrayPropertyDescriptor::CopyValue(void* destination, const void* source,
                                               const CPropertyDescriptor* sourceDescriptor) const {
  // A source descriptor of another kind is ignored and this one's layout is used for both sides,
  // so the source must then have the same layout. Otherwise the source's own offsets, stride and
  // item descriptor apply.
  const auto* from = dynamic_cast<const CObjectArrayPropertyDescriptor*>(sourceDescriptor);
  if (!from) from = this;
  // Dropping to 0 first destroys the old items, so those made by the next SetCount start from
  // their defaults before being copied over.
  SetCount(destination, 0, -1, false);
  const uint32_t count = from->Count(source);
  SetCount(destination, count, -1, false);
  for (uint32_t i = 0; i < count; ++i)
    m_ItemDescriptor->CopyValue(GetItemSlot(destination, i), from->ItemSlot(source, i), from->m_ItemDescriptor);
}

bool CObjectArrayPropertyDescriptor::ValuesEqual(const void* object, const void* other,
                                                 const CPropertyDescriptor* otherDescriptor) const {
  const auto* that = dynamic_cast<const CObjectArrayPropertyDescriptor*>(otherDescriptor);
  if (!that) that = this;
  const uint32_t count = Count(object);
  // The counts are compared first, so the loop can index both arrays with one variable. Capacities
  // play no part in equality.
  if (count != that->Count(other)) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (!m_ItemDescriptor->ValuesEqual(ItemSlot(object, i), that->ItemSlot(other, i), that->m_ItemDescriptor))
      return false;
  return true;
}

void CObjectArrayPropertyDescriptor::AfterLoad(void* object, bool plainStream) const {
  for (uint32_t i = 0; i < Count(object); ++i) m_ItemDescriptor->AfterLoad(GetItemSlot(object, i), plainStream);
}

void CObjectArrayPropertyDescriptor::VisitOwned(void* object) const {
  for (uint32_t i = 0; i < Count(object); ++i) m_ItemDescriptor->VisitOwned(GetItemSlot(object, i));
}

void CObjectArrayPropertyDescriptor::AcceptVisitor(void* object, CObjectVisitor* visitor) const {
  for (uint32_t i = 0; i < Count(object); ++i) m_ItemDescriptor->AcceptVisitor(GetItemSlot(object, i), visitor);
}

bool CObjectArrayPropertyDescriptor::WriteBinary(const void* object, CObjectStream* stream) const {
  stream->WriteU32(Count(object));
  for (uint32_t i = 0; i < Count(object); ++i)
    if (!m_ItemDescriptor->WriteBinary(ItemSlot(object, i), stream)) return false;
  return true;
}

// The old items are dropped before the count is read, so damaged data leaves the array empty. A
// failure in a later item leaves the full count, with the remaining items at their defaults.
bool CObjectArrayPropertyDescriptor::ReadBinary(void* object, CObjectStream* stream) const {
  SetCount(object, 0, -1, false);
  uint32_t count = 0;
  // Every item takes at least one byte: a larger count is damaged data.
  if (!stream->ReadU32(&count) || count > BytesLeft(stream)) return false;
  // The final size is known here, so the exact form is used and no spare room is allocated.
  SetCount(object, count, -1, true);
  for (uint32_t i = 0; i < count; ++i)
    if (!m_ItemDescriptor->ReadBinary(GetItemSlot(object, i), stream)) return false;
  return true;
}

// Compares descriptor addresses, so a clone of the item descriptor in the class's table does not
// count as the same one. A null class is reported as independent.
bool CObjectArrayPropertyDescriptor::IsIndependentOfClass(const CClassInfo* info) const {
  for (uint32_t i = 0; info && i < info->GetPropertyCount(); ++i)
    if (info->GetProperty(i) == m_ItemDescriptor) return false;
  return true;
}

// Lets a line that carries the item's name and not the array's reach this property, where ReadLine
// appends it as one item.
bool CObjectArrayPropertyDescriptor::AcceptsItemName(const CTextString& name) const {
  return m_ItemDescriptor->GetName().CompareNoCase(name) == 0;
}

// ------------------------------------------------------------ arrays of objects by value

CEmbeddedObjectArrayPropertyDescriptor::CEmbeddedObjectArrayPropertyDescriptor(
    const char* name, uint32_t countOffset, uint32_t capacityOffset, uint32_t itemsOffset, CMemberLocation wholeMember,
    const char* memberName, CClassInfo* itemClass, uint32_t flags, CNamedList* names)
    : CPropertyDescriptor(name, nullptr, countOffset, sizeof(uint32_t), flags),
      m_CapacityOffset(capacityOffset),
      m_ItemsOffset(itemsOffset),
      m_ItemClass(itemClass),
      m_ItemStride(itemClass->GetInstanceSize()),
      m_Names(names) {
  SetWholeMember(wholeMember.offset, wholeMember.size);
  if (memberName) SetDisplayName(memberName);
}

// The member keeps the array as a void* to the first object (see TEmbeddedArray).
void*& CEmbeddedObjectArrayPropertyDescriptor::RawItems(void* object) const {
  return *reinterpret_cast<void**>(static_cast<char*>(object) + m_ItemsOffset);
}
CObject* CEmbeddedObjectArrayPropertyDescriptor::Items(const void* object) const {
  return static_cast<CObject*>(*reinterpret_cast<void* const*>(static_cast<const char*>(object) + m_ItemsOffset));
}
void CEmbeddedObjectArrayPropertyDescriptor::SetItems(void* object, CObject* items) const { RawItems(object) = items; }
uint32_t* CEmbeddedObjectArrayPropertyDescriptor::Capacity(void* object) const {
  return m_CapacityOffset ? reinterpret_cast<uint32_t*>(static_cast<char*>(object) + m_CapacityOffset) : nullptr;
}
CObject* CEmbeddedObjectArrayPropertyDescriptor::GetItem(void* object, uint32_t index) const {
  // Steps in bytes by the real object size. Plain CObject* arithmetic would step by
  // sizeof(CObject) and land inside an object of a larger derived class: with a stride of 48, item
  // 2 starts at byte 96.
  return reinterpret_cast<CObject*>(reinterpret_cast<char*>(Items(object)) + size_t(index) * m_ItemStride);
}
const CObject* CEmbeddedObjectArrayPropertyDescriptor::ItemAt(const void* object, uint32_t index) const {
  return reinterpret_cast<const CObject*>(reinterpret_cast<const char*>(Items(object)) + size_t(index) * m_ItemStride);
}

void CEmbeddedObjectArrayPropertyDescriptor::ConstructValue(void* object) const {
  SetItems(object, nullptr);
  Count(object) = 0;
  if (uint32_t* capacity = Capacity(object)) *capacity = 0;
}

// Destroys the whole block, including objects kept beyond the count, and then clears the members
// so they no longer refer to it.
void CEmbeddedObjectArrayPropertyDescriptor::Release(void* object) const {
  m_ItemClass->DestroyArray(Items(object));
  ConstructValue(object);
}

// Replaces the array with count fresh objects and copies nothing over. If CreateArray gives null,
// the array stays empty with count 0, so loops over Count(object) have nothing to touch.
void CEmbeddedObjectArrayPropertyDescriptor::Recreate(void* object, uint32_t count) const {
  Release(object);
  if (count == 0) return;
  SetItems(object, m_ItemClass->CreateArray(count));
  if (!Items(object)) return;
  Count(object) = count;
  if (uint32_t* capacity = Capacity(object)) *capacity = count;
}

// Unlike the slots in CObjectArrayPropertyDescriptor, those up to the capacity here hold live
// objects. Items are therefore shifted with CopyFrom, and new places are cleared with
// ResetProperties instead of being constructed.
void CEmbeddedObjectArrayPropertyDescriptor::SetCount(void* object, uint32_t count, int position) const {
  const uint32_t current = Count(object);
  if (count == current) return;
  uint32_t* capacityWord = Capacity(object);
  const uint32_t capacity = capacityWord ? *capacityWord : current;
  uint32_t newCapacity = count;
  // With a capacity word the storage does not shrink: a smaller count keeps the block, and
  // capacity 4 with count 5 gives 10. Without one the block matches the count, so a change of
  // count builds a new block.
  if (capacityWord) newCapacity = capacity < count ? 2 * count : capacity;
  const bool removing = count < current;
  const uint32_t amount = removing ? current - count : count - current;
  uint32_t at = removing ? count : current;
  if (position >= 0 && uint32_t(position) < at) at = uint32_t(position);

  if (newCapacity == capacity && Items(object)) {
    if (removing) {
      // Objects left past the new count stay alive with their old contents. Growing again resets
      // them before they come into use.
      for (uint32_t i = at + amount; i < current; ++i) GetItem(object, i - amount)->CopyFrom(GetItem(object, i));
    } else {
      // Copies from the end downwards, so no object is overwritten before it has been copied on.
      for (uint32_t i = current; i-- > at;) GetItem(object, i + amount)->CopyFrom(GetItem(object, i));
      for (uint32_t i = at; i < at + amount; ++i) GetItem(object, i)->ResetProperties();
    }
  } else {
    CObject* fresh = newCapacity ? m_ItemClass->CreateArray(newCapacity) : nullptr;
    // When the new block cannot be made the array is left as it was. Callers that go on to index
    // new items have to look at the count again.
    if (newCapacity && !fresh) return;
    auto freshItem = [this, fresh](uint32_t i) {
      return reinterpret_cast<CObject*>(reinterpret_cast<char*>(fresh) + size_t(i) * m_ItemStride);
    };
    for (uint32_t i = 0; i < at; ++i) freshItem(i)->CopyFrom(GetItem(object, i));
    if (removing) {
      for (uint32_t i = at + amount; i < current; ++i) freshItem(i - amount)->CopyFrom(GetItem(object, i));
    } else {
      for (uint32_t i = at; i < current; ++i) freshItem(i + amount)->CopyFrom(GetItem(object, i));
      for (uint32_t i = at; i < at + amount; ++i) freshItem(i)->ResetProperties();
    }
    // The old objects are the source of the copies above, so they are destroyed after those are
    // done.
    m_ItemClass->DestroyArray(Items(object));
    SetItems(object, fresh);
  }
  Count(object) = count;
  if (capacityWord) *capacityWord = newCapacity;
}

void CEmbeddedObjectArrayPropertyDescriptor::SetCountFromText(void* object, const CTextString& text) const {
  SetCount(object, DeclaredCountOf(text), -1);
}

void CEmbeddedObjectArrayPropertyDescriptor::GetText(const void* object, CTextString* text) const {
  text->Format("%u", unsigned(Count(object)));
}

// The items are written under the name "Array Item", but SetFromText does not check that name:
// inside the block a line with "=" that is not a count starts an item.
void CEmbeddedObjectArrayPropertyDescriptor::WriteValue(const void* object, CObjectStream* stream) const {
  CTextString line;
  line.Format("Array Count=%u", unsigned(Count(object)));
  WriteArrayBlock(stream, line, Count(object), [&](uint32_t i) {
    stream->WriteText("Array Item=");
    ItemAt(object, i)->WriteText(stream, true);
  });
}

void CEmbeddedObjectArrayPropertyDescriptor::SetFromText(void* object, const CTextString& value,
                                                         CObjectStream* stream) const {
  // Without a stream there is no block to read, and value is taken as the new count.
  if (!stream) {
    SetCountFromText(object, value);
    return;
  }
  Release(object);
  CTextString line;
  stream->ReadLine(&line);  // the "{"
  bool declared = false;
  uint32_t index = 0;
  while (!stream->HasFailed() && stream->ReadLine(&line)) {
    if (line.GetLength() == 0) break;
    const char* text = SkipWhitespace(line.GetText());
    if (*text == '}') break;
    const char* equals = std::strchr(text, '=');
    if (StartsWithNoCase(text, "Array Count=") || StartsWithNoCase(text, "Item Count=")) {
      // A declaration starts the items again from the first; the array holds
      // the items that follow, whatever it declares (an untrusted stream still
      // refuses a declaration past its limit).
      stream->ReadDeclaredCount(equals + 1);
      if (stream->HasFailed()) return;
      declared = true;
      index = 0;
      continue;
    }
    if (!equals) continue;
    // Items fill the array in order, growing it by one when they pass its end.
    const uint32_t target = declared ? index++ : Count(object);
    if (target >= Count(object)) {
      if (!stream->ReserveObjects(1)) return;
      SetCount(object, target + 1, -1);
      // SetCount leaves the count unchanged when it cannot get storage, so the item may not exist
      // even after the call.
      if (target >= Count(object)) return;
    }
    // The object reads its own lines from the stream, including its closing brace, so a "}" seen
    // by this loop ends the array.
    const bool read = GetItem(object, target)->ReadProperties(stream);
    if (!read && stream->IsUntrusted()) stream->Fail(EReadResult::BadBlock);
  }
}

void CEmbeddedObjectArrayPropertyDescriptor::CopyValue(void* destination, const void* source,
                                                       const CPropertyDescriptor* sourceDescriptor) const {
  const auto* from = dynamic_cast<const CEmbeddedObjectArrayPropertyDescriptor*>(sourceDescriptor);
  if (!from) from = this;
  SetCount(destination, 0, -1);
  const uint32_t count = from->Count(source);
  SetCount(destination, count, -1);
  // The second bound matters when SetCount could not provide the objects: the loop then stops at
  // what the destination really has.
  for (uint32_t i = 0; i < count && i < Count(destination); ++i)
    GetItem(destination, i)->CopyFrom(from->ItemAt(source, i));
}

void CEmbeddedObjectArrayPropertyDescriptor::AfterLoad(void* object, bool plainStream) const {
  for (uint32_t i = 0; i < Count(object); ++i)
    GetItem(object, i)->AfterLoad(plainStream ? GetNullPointerResolver() : nullptr);
}

void CEmbeddedObjectArrayPropertyDescriptor::VisitOwned(void* object) const {
  for (uint32_t i = 0; i < Count(object); ++i) GetItem(object, i)->VisitOwnedObjects();
}

void CEmbeddedObjectArrayPropertyDescriptor::AcceptVisitor(void* object, CObjectVisitor* visitor) const {
  for (uint32_t i = 0; i < Count(object); ++i) GetItem(object, i)->AcceptVisitor(visitor);
}

bool CEmbeddedObjectArrayPropertyDescriptor::WriteBinary(const void* object, CObjectStream* stream) const {
  stream->WriteU32(Count(object));
  for (uint32_t i = 0; i < Count(object); ++i)
    if (!ItemAt(object, i)->WriteBinary(stream)) return false;
  return true;
}

bool CEmbeddedObjectArrayPropertyDescriptor::ReadBinary(void* object, CObjectStream* stream) const {
  // The count is checked before the array is touched, so a damaged count leaves the old contents
  // in place. With 80 bytes left, at most 10 objects are accepted.
  uint32_t count = 0;
  // Every object takes at least its tag and version: a larger count is damaged data.
  if (!stream->ReadU32(&count) || count > BytesLeft(stream) / 8) return false;
  Recreate(object, count);
  for (uint32_t i = 0; i < Count(object); ++i)
    if (!GetItem(object, i)->ReadBinary(stream)) return false;
  return true;
}

// ------------------------------------------------------------ dynamic values

CDynamicValueList::~CDynamicValueList() {
  for (uint32_t i = m_Count; i-- > 0;) {
    m_Entries[i].descriptor->DestroyValue(m_Entries[i].block);
    m_Entries[i].descriptor->FreeValueStorage(m_Entries[i].block);
  }
  if (m_Entries) PoolFree(m_Entries, sizeof(Entry) * m_Capacity);
}

// Searches by descriptor address, not by name, so a clone of a descriptor does not find the
// original's value.
void* CDynamicValueList::Find(const CPropertyDescriptor* descriptor) const {
  for (uint32_t i = 0; i < m_Count; ++i)
    if (m_Entries[i].descriptor == descriptor) return m_Entries[i].block;
  return nullptr;
}

// Keeps at most one entry per descriptor. A new value is constructed but not set to its default.
// The entries hold pointers to separately allocated blocks, so a returned block stays where it is
// when the entry table grows.
void* CDynamicValueList::FindOrAdd(const CPropertyDescriptor* descriptor) {
  if (void* block = Find(descriptor)) return block;
  if (m_Count + 1 > m_Capacity)
    m_Entries = static_cast<Entry*>(GrowPoolEntries(m_Entries, m_Count, &m_Capacity, sizeof(Entry)));
  void* block = descriptor->AllocValueStorage();
  descriptor->ConstructValue(block);
  m_Entries[m_Count++] = Entry{descriptor, block};
  return block;
}

bool CDynamicValueList::Remove(const CPropertyDescriptor* descriptor) {
  for (uint32_t i = 0; i < m_Count; ++i) {
    if (m_Entries[i].descriptor != descriptor) continue;
    descriptor->DestroyValue(m_Entries[i].block);
    descriptor->FreeValueStorage(m_Entries[i].block);
    // The later entries move down one place instead of the last one filling the gap. This keeps
    // the order, which WriteValue writes out and ValuesEqual compares.
    for (uint32_t j = i + 1; j < m_Count; ++j) m_Entries[j - 1] = m_Entries[j];
    --m_Count;
    return true;
  }
  return false;
}

CDynamicPropertiesDescriptor::CDynamicPropertiesDescriptor(const char* name, CMemberLocation member, uint32_t flags)
    : CPropertyDescriptor(name, nullptr, member.offset, member.size, flags) {}

// The list is created when first needed, so null is the normal empty state and is restored here.
void CDynamicPropertiesDescriptor::DestroyValue(void* object) const {
  CDynamicValueList*& list = List(object);
  delete list;
  list = nullptr;
}

bool CDynamicPropertiesDescriptor::ShouldSave(const void* object) const {
  const CDynamicValueList* list = List(object);
  return list && list->GetCount() > 0;
}

void CDynamicPropertiesDescriptor::GetText(const void* object, CTextString* text) const {
  const CDynamicValueList* list = List(object);
  if (list && list->GetCount())
    text->Format("%d", int(list->GetCount()));
  else
    text->Empty();
}

// Writes the count, then one "name=value" entry per dynamic value, with each descriptor writing
// its own value. With no values the line is just "0" and no block follows, which SetFromText
// relies on when it returns early.
void CDynamicPropertiesDescriptor::WriteValue(const void* object, CObjectStream* stream) const {
  const CDynamicValueList* list = List(object);
  if (!list || list->GetCount() == 0) {
    stream->WriteLine("0");
    return;
  }
  CTextString line;
  line.Format("%d", int(list->GetCount()));
  stream->WriteStringLine(line);
  stream->WriteLine("{");
  stream->Indent();
  for (uint32_t i = 0; i < list->GetCount(); ++i) {
    const CDynamicValueList::Entry& entry = list->GetEntry(i);
    line.Format("%s=", entry.descriptor->GetName().GetText());
    stream->WriteText(line.GetText());
    entry.descriptor->WriteValue(entry.block, stream);
  }
  stream->Outdent();
  stream->WriteLine("}");
}

// Replaces the dynamic values with those in the block. The count is tested for 0 but sets no
// limit: a line of "3" followed by five entries reads all five. Object must point to the owning
// CObject itself, because the owner supplies the extra descriptors and the value blocks.
void CDynamicPropertiesDescriptor::SetFromText(void* object, const CTextString& value, CObjectStream* stream) const {
  DestroyValue(object);
  if (ParseLeadingInteger(value.GetText()) == 0 || !stream) return;
  CObject* owner = static_cast<CObject*>(object);
  CPropertyDescriptorList* extras = owner->GetExtraProperties();
  CTextString line;
  stream->ReadLine(&line);  // the "{"
  while (!stream->HasFailed() && stream->ReadLine(&line)) {
    const char* text = SkipWhitespace(line.GetText());
    if (*text == '}') break;
    const char* equals = std::strchr(text, '=');
    // Blank lines are skipped here, whereas the array readers stop at them.
    if (!*text || !equals) continue;
    const CTextString name(text, int(equals - text));
    const CTextString entryValue(equals + 1);
    CPropertyDescriptor* descriptor = extras ? extras->Find(name) : nullptr;
    if (descriptor)
      descriptor->SetFromText(owner->GetOrAddDynamicValue(descriptor), entryValue, stream);
    else
      owner->ReadCustomProperties(name, entryValue, stream);
  }
}

bool CDynamicPropertiesDescriptor::ValuesEqual(const void* object, const void* other,
                                               const CPropertyDescriptor* otherDescriptor) const {
  const CDynamicValueList* a = List(object);
  const CDynamicValueList* b = MemberAt<CDynamicValueList*>(other, otherDescriptor);
  if (!a || !b) return a == b;
  if (a->GetCount() != b->GetCount()) return false;
  for (uint32_t i = 0; i < a->GetCount(); ++i) {
    const CDynamicValueList::Entry& x = a->GetEntry(i);
    const CDynamicValueList::Entry& y = b->GetEntry(i);
    // Entries are compared position by position, so the same values added in another order are not
    // equal.
    if (x.descriptor != y.descriptor || !x.descriptor->ValuesEqual(x.block, y.block, y.descriptor)) return false;
  }
  return true;
}

void CDynamicPropertiesDescriptor::CopyValue(void* destination, const void* source,
                                             const CPropertyDescriptor* sourceDescriptor) const {
  DestroyValue(destination);
  const CDynamicValueList* from = MemberAt<CDynamicValueList*>(source, sourceDescriptor);
  if (!from) return;
  CDynamicValueList* list = new CDynamicValueList();
  List(destination) = list;
  for (uint32_t i = 0; i < from->GetCount(); ++i) {
    const CDynamicValueList::Entry& entry = from->GetEntry(i);
    // FindOrAdd supplies a constructed block in the new list and the descriptor copies into it.
    // Both lists then refer to the same descriptor, but each has its own value.
    entry.descriptor->CopyValue(list->FindOrAdd(entry.descriptor), entry.block, entry.descriptor);
  }
}

void CDynamicPropertiesDescriptor::AfterLoad(void* object, bool plainStream) const {
  if (CDynamicValueList* list = List(object))
    for (uint32_t i = 0; i < list->GetCount(); ++i)
      list->GetEntry(i).descriptor->AfterLoad(list->GetEntry(i).block, plainStream);
}

void CDynamicPropertiesDescriptor::VisitOwned(void* object) const {
  if (CDynamicValueList* list = List(object))
    for (uint32_t i = 0; i < list->GetCount(); ++i) list->GetEntry(i).descriptor->VisitOwned(list->GetEntry(i).block);
}

void CDynamicPropertiesDescriptor::AcceptVisitor(void* object, CObjectVisitor* visitor) const {
  if (CDynamicValueList* list = List(object))
    for (uint32_t i = 0; i < list->GetCount(); ++i)
      list->GetEntry(i).descriptor->AcceptVisitor(list->GetEntry(i).block, visitor);
}

bool CDynamicPropertiesDescriptor::WriteBinary(const void* object, CObjectStream* stream) const {
  const CDynamicValueList* list = List(object);
  const uint32_t count = list ? list->GetCount() : 0;
  stream->WriteU32(count);
  for (uint32_t i = 0; i < count; ++i) {
    const CDynamicValueList::Entry& entry = list->GetEntry(i);
    // The name is written with each value because the reader has to find the descriptor again by
    // name before it can read what follows.
    WritePrefixedName(stream, entry.descriptor->GetName().GetText());
    if (!entry.descriptor->WriteBinary(entry.block, stream)) return false;
  }
  return true;
}

bool CDynamicPropertiesDescriptor::ReadBinary(void* object, CObjectStream* stream) const {
  DestroyValue(object);
  uint32_t count = 0;
  if (!stream->ReadU32(&count)) return false;
  CObject* owner = static_cast<CObject*>(object);
  CPropertyDescriptorList* extras = owner->GetExtraProperties();
  CTextString name;
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadName(stream, &name, 255)) return false;
    CPropertyDescriptor* descriptor = extras ? extras->Find(name) : nullptr;
    // An unknown name fails the whole read. The values carry no length of their own, so without
    // the descriptor there is no way to find where the next entry begins.
    if (!descriptor || !descriptor->ReadBinary(owner->GetOrAddDynamicValue(descriptor), stream)) return false;
  }
  return true;
}

}  // namespace ql
