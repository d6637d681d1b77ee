// Property types that hold objects: one owned object, arrays of owned objects or
// of scalar values, arrays of objects stored by value, and the dynamic values.
#pragma once

#include <cstdint>
#include <new>

#include "object/ClassInfo.h"
#include "object/Object.h"
#include "object/PropertyDescriptor.h"

namespace ql {

class CNamedList;

// ------------------------------------------------------------ member types
// The storage of every array member: items, count and capacity. Storage comes
// from the small-block pool, capacity x item size bytes (object pointers, or
// values); embedded arrays use their class's array-create function instead.
struct CArrayStorage {
  void* items = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;

  // A pool block for capacity items of stride bytes (null for 0).
  static void* AllocItems(uint32_t capacity, uint32_t stride);
  static void FreeItems(void* items, uint32_t capacity, uint32_t stride);
  // Makes room for needed items (capacity doubles, at least 4), keeping the items.
  void Reserve(uint32_t needed, uint32_t stride);
};

// An owned object of class T (or derived), null for none; deleted with its holder.
template <class T>
class TOwnedObject {
 public:
  TOwnedObject() = default;
  TOwnedObject(const TOwnedObject&) = delete;
  TOwnedObject& operator=(const TOwnedObject&) = delete;
  ~TOwnedObject() { delete m_Object; }

  T* Get() const { return static_cast<T*>(m_Object); }
  T* operator->() const { return Get(); }
  operator T*() const { return Get(); }
  // Deletes the object held before (unless it is the same one).
  void Set(T* object) {
    if (object != m_Object) {
      delete m_Object;
      m_Object = object;
    }
  }
  T* Release() {
    T* object = Get();
    m_Object = nullptr;
    return object;
  }

 private:
  CObject* m_Object = nullptr;
};

// An array of owned objects of class T (items may be null); deleted with its holder.
template <class T>
class TObjectArray {
 public:
  TObjectArray() = default;
  TObjectArray(const TObjectArray&) = delete;
  TObjectArray& operator=(const TObjectArray&) = delete;
  ~TObjectArray() { RemoveAll(); }

  uint32_t GetCount() const { return m_Storage.count; }
  bool IsEmpty() const { return m_Storage.count == 0; }
  T* Get(uint32_t index) const { return static_cast<T*>(Slots()[index]); }
  T* operator[](uint32_t index) const { return Get(index); }
  // Takes ownership; returns the new index.
  uint32_t Add(T* object) {
    m_Storage.Reserve(m_Storage.count + 1, sizeof(CObject*));
    Slots()[m_Storage.count] = object;
    return m_Storage.count++;
  }
  // Deletes the item and closes the gap.
  void RemoveAt(uint32_t index) {
    if (index >= m_Storage.count) return;
    delete Slots()[index];
    for (uint32_t i = index + 1; i < m_Storage.count; ++i) Slots()[i - 1] = Slots()[i];
    --m_Storage.count;
  }
  void RemoveAll() {
    for (uint32_t i = m_Storage.count; i-- > 0;) delete Slots()[i];
    CArrayStorage::FreeItems(m_Storage.items, m_Storage.capacity, sizeof(CObject*));
    m_Storage = CArrayStorage();
  }

 private:
  CObject** Slots() const { return static_cast<CObject**>(m_Storage.items); }
  CArrayStorage m_Storage;
};

// An array of scalar values (uint32_t, int32_t, float, CTextString...) whose
// items are read from and written to item lines of their own.
template <class T>
class TValueArray {
 public:
  TValueArray() = default;
  TValueArray(const TValueArray&) = delete;
  TValueArray& operator=(const TValueArray&) = delete;
  ~TValueArray() { RemoveAll(); }

  uint32_t GetCount() const { return m_Storage.count; }
  bool IsEmpty() const { return m_Storage.count == 0; }
  const T& Get(uint32_t index) const { return Items()[index]; }
  T& Get(uint32_t index) { return Items()[index]; }
  const T& operator[](uint32_t index) const { return Items()[index]; }
  T& operator[](uint32_t index) { return Items()[index]; }
  const T* begin() const { return Items(); }
  const T* end() const { return Items() + m_Storage.count; }
  uint32_t Add(const T& value) {
    Reserve(m_Storage.count + 1);
    new (Items() + m_Storage.count) T(value);
    return m_Storage.count++;
  }
  void RemoveAll() {
    for (uint32_t i = m_Storage.count; i-- > 0;) Items()[i].~T();
    CArrayStorage::FreeItems(m_Storage.items, m_Storage.capacity, sizeof(T));
    m_Storage = CArrayStorage();
  }

 private:
  // Values move bitwise, as the array descriptor moves them.
  void Reserve(uint32_t needed) { m_Storage.Reserve(needed, sizeof(T)); }
  T* Items() const { return static_cast<T*>(m_Storage.items); }
  CArrayStorage m_Storage;
};

// An array of objects of class T stored one after the other, made by the class's
// array-create function; deleted with its holder.
template <class T>
class TEmbeddedArray {
 public:
  TEmbeddedArray() = default;
  TEmbeddedArray(const TEmbeddedArray&) = delete;
  TEmbeddedArray& operator=(const TEmbeddedArray&) = delete;
  ~TEmbeddedArray() { delete[] Items(); }  // made by new T[n] (QL_DEFINE_CLASS's array-create function)

  uint32_t GetCount() const { return m_Storage.count; }
  bool IsEmpty() const { return m_Storage.count == 0; }
  T& operator[](uint32_t index) const { return Items()[index]; }
  T* begin() const { return Items(); }
  T* end() const { return Items() + m_Storage.count; }

 private:
  T* Items() const { return static_cast<T*>(static_cast<CObject*>(m_Storage.items)); }
  CArrayStorage m_Storage;
};

// ------------------------------------------------------------ one owned object
// The member is a TOwnedObject; the value is written as the object's class name
// followed by its own brace block (an empty value for null).
class CObjectPropertyDescriptor : public CPropertyDescriptor {
 public:
  using SetterValue = CObject*;

  CObjectPropertyDescriptor(const char* name, CMemberLocation member, CClassInfo* expectedClass, uint32_t flags,
                            CClassInfo* defaultClass, PropertySetter setter);

  CPropertyDescriptor* Clone() const override { return new CObjectPropertyDescriptor(*this); }
  void CopyValue(void* destination, const void* source, const CPropertyDescriptor* sourceDescriptor) const override;
  bool ValuesEqual(const void* object, const void* other, const CPropertyDescriptor* otherDescriptor) const override;
  void ConstructValue(void* object) const override { Slot(object) = nullptr; }
  void DestroyValue(void* object) const override;
  void SetDefault(void* object) const override;
  void AfterLoad(void* object, bool plainStream) const override;
  void GetText(const void* object, CTextString* text) const override;
  void SetFromText(void* object, const CTextString& value, CObjectStream* stream) const override;
  void ReadLine(void* object, const CTextString* writtenName, const CTextString& value, CObjectStream* stream,
                int64_t lineStart) const override;
  bool IsDefault(const void* object) const override;
  void WriteValue(const void* object, CObjectStream* stream) const override;
  bool WriteBinary(const void* object, CObjectStream* stream) const override;
  bool ReadBinary(void* object, CObjectStream* stream) const override;
  void WriteNetwork(const void* object, CBitStreamWriter* writer, const void* previous) const override;
  void ReadNetwork(void* object, CBitStreamReader* reader) const override;
  bool HasNetworkForm() const override { return true; }
  bool NetworkValuesEqual(const void* object, const void* other,
                          const CPropertyDescriptor* otherDescriptor) const override;
  bool AcceptsItemName(const CTextString& name) const override;
  void VisitOwned(void* object) const override;
  void AcceptVisitor(void* object, CObjectVisitor* visitor) const override;
  bool ManagesMemberLifetime() const override { return true; }

  // The object held in the object's dynamic value for this descriptor, or null;
  // storing one replaces (destroys) the one held before, or goes to the setter.
  CObject* GetDynamicObject(const CObject* object) const;
  void SetDynamicObject(CObject* object, CObject* value) const;
  void SetOptionFlag(uint8_t flag) { m_OptionFlag = flag; }

  CClassInfo* GetExpectedClass() const { return m_ExpectedClass; }
  CClassInfo* GetDefaultClass() const { return m_DefaultClass; }
  void SetDefaultClass(CClassInfo* info) { m_DefaultClass = info; }
  void SetSetter(PropertySetter setter) { m_Setter = setter; }
  CObject* GetObject(const void* object) const { return Slot(object); }

 private:
  CObject*& Slot(void* object) const { return MemberOf<CObject*>(object); }
  CObject* Slot(const void* object) const { return MemberOf<CObject*>(object); }
  // Stores value (through the setter when there is one, else destroying the old object).
  void Store(void* object, CObject* value) const;
  // The class named by value for this property, or null after the error (fatal
  // for product data, a failed read for outside input).
  CClassInfo* LookUpClass(const CTextString& value, CObjectStream* stream) const;
  // Reads the held object's block (inline from lineStart in item mode).
  void ReadObject(CObject* target, CObjectStream* stream, bool itemMode, int64_t lineStart) const;

  CClassInfo* m_ExpectedClass;
  CClassInfo* m_DefaultClass;
  PropertySetter m_Setter;
  uint8_t m_OptionFlag = 0;
  uint8_t m_HeaderFlag = 1;
};

// ------------------------------------------------------------ arrays of items by pointer or by value
// The member is a TObjectArray or TValueArray: items pointer, count, capacity.
// The item descriptor (owned) describes one item slot at offset 0: an object
// property for object items, a scalar descriptor for value items.
class CObjectArrayPropertyDescriptor : public CPropertyDescriptor {
 public:
  // countOffset, capacityOffset (0: none) and itemsOffset lie inside the whole member.
  CObjectArrayPropertyDescriptor(const char* name, uint32_t countOffset, uint32_t capacityOffset, uint32_t itemsOffset,
                                 CMemberLocation wholeMember, const char* memberName, bool poolStorage,
                                 CPropertyDescriptor* itemDescriptor, uint32_t flags, CNamedList* names);
  ~CObjectArrayPropertyDescriptor() override;

  CPropertyDescriptor* Clone() const override;
  bool IsScalar() const override { return false; }
  void CopyValue(void* destination, const void* source, const CPropertyDescriptor* sourceDescriptor) const override;
  bool ValuesEqual(const void* object, const void* other, const CPropertyDescriptor* otherDescriptor) const override;
  void ConstructValue(void* object) const override;
  void DestroyValue(void* object) const override;
  void SetDefault(void* object) const override;
  void AfterLoad(void* object, bool plainStream) const override;
  void GetText(const void* object, CTextString* text) const override;
  void SetFromText(void* object, const CTextString& value, CObjectStream* stream) const override;
  void ReadLine(void* object, const CTextString* writtenName, const CTextString& value, CObjectStream* stream,
                int64_t lineStart) const override;
  bool IsDefault(const void* object) const override { return Count(object) == 0; }
  void WriteValue(const void* object, CObjectStream* stream) const override;
  bool WriteBinary(const void* object, CObjectStream* stream) const override;
  bool ReadBinary(void* object, CObjectStream* stream) const override;
  void WriteNetwork(const void* object, CBitStreamWriter* writer, const void* previous) const override;
  void ReadNetwork(void* object, CBitStreamReader* reader) const override;
  bool HasNetworkForm() const override { return m_ItemDescriptor->HasNetworkForm(); }
  bool NetworkValuesEqual(const void* object, const void* other,
                          const CPropertyDescriptor* otherDescriptor) const override;
  bool IsIndependentOfClass(const CClassInfo* info) const override;
  bool AcceptsItemName(const CTextString& name) const override;
  void VisitOwned(void* object) const override;
  void AcceptVisitor(void* object, CObjectVisitor* visitor) const override;
  bool ManagesMemberLifetime() const override { return true; }

  // Resizes to count items, removing from or inserting at position (-1: the end);
  // exact gives a capacity of exactly count.
  void SetCount(void* object, uint32_t count, int position, bool exact) const;
  virtual void SetCountFromText(void* object, const CTextString& text) const;

  uint32_t GetItemCount(const void* object) const { return Count(object); }
  // The address of item i's slot (the item descriptor's object address).
  void* GetItemSlot(void* object, uint32_t index) const;
  CPropertyDescriptor* GetItemDescriptor() const { return m_ItemDescriptor; }

 protected:
  CObjectArrayPropertyDescriptor(const CObjectArrayPropertyDescriptor& other);

 private:
  uint32_t& Count(void* object) const { return MemberOf<uint32_t>(object); }
  uint32_t Count(const void* object) const { return MemberOf<uint32_t>(object); }
  void*& Items(void* object) const;
  void* Items(const void* object) const;
  uint32_t* Capacity(void* object) const;
  uint32_t CapacityOf(const void* object) const;
  const void* ItemSlot(const void* object, uint32_t index) const;
  // Reads an "Array" block (after its value line).
  void ReadArrayBlock(void* object, CObjectStream* stream) const;
  // Appends one item and reads it from the line.
  void ReadOneItem(void* object, const CTextString* writtenName, const CTextString& value, CObjectStream* stream,
                   int64_t lineStart) const;

  uint32_t m_CapacityOffset;
  uint32_t m_ItemsOffset;
  CPropertyDescriptor* m_ItemDescriptor;
  uint32_t m_ItemStride;
  CNamedList* m_Names;
  uint8_t m_PoolStorage;
  uint8_t m_CountLineFlag = 1;
  uint8_t m_HeaderFlag = 1;
};

// ------------------------------------------------------------ arrays of objects by value
// The member is a TEmbeddedArray: objects of one class, one after the other.
class CEmbeddedObjectArrayPropertyDescriptor : public CPropertyDescriptor {
 public:
  CEmbeddedObjectArrayPropertyDescriptor(const char* name, uint32_t countOffset, uint32_t capacityOffset,
                                         uint32_t itemsOffset, CMemberLocation wholeMember, const char* memberName,
                                         CClassInfo* itemClass, uint32_t flags, CNamedList* names);

  CPropertyDescriptor* Clone() const override { return new CEmbeddedObjectArrayPropertyDescriptor(*this); }
  bool IsScalar() const override { return false; }
  void CopyValue(void* destination, const void* source, const CPropertyDescriptor* sourceDescriptor) const override;
  void ConstructValue(void* object) const override;
  void DestroyValue(void* object) const override { Release(object); }
  void SetDefault(void* object) const override { Release(object); }
  void AfterLoad(void* object, bool plainStream) const override;
  void GetText(const void* object, CTextString* text) const override;
  void SetFromText(void* object, const CTextString& value, CObjectStream* stream) const override;
  bool IsDefault(const void* object) const override { return Count(object) == 0; }
  void WriteValue(const void* object, CObjectStream* stream) const override;
  bool WriteBinary(const void* object, CObjectStream* stream) const override;
  bool ReadBinary(void* object, CObjectStream* stream) const override;
  void WriteNetwork(const void* object, CBitStreamWriter* writer, const void* previous) const override;
  void ReadNetwork(void* object, CBitStreamReader* reader) const override;
  bool HasNetworkForm() const override { return true; }
  bool NetworkValuesEqual(const void* object, const void* other,
                          const CPropertyDescriptor* otherDescriptor) const override;
  void VisitOwned(void* object) const override;
  void AcceptVisitor(void* object, CObjectVisitor* visitor) const override;
  bool ManagesMemberLifetime() const override { return true; }

  void SetCount(void* object, uint32_t count, int position) const;
  virtual void SetCountFromText(void* object, const CTextString& text) const;

  uint32_t GetItemCount(const void* object) const { return Count(object); }
  CObject* GetItem(void* object, uint32_t index) const;
  CClassInfo* GetItemClass() const { return m_ItemClass; }

 private:
  uint32_t& Count(void* object) const { return MemberOf<uint32_t>(object); }
  uint32_t Count(const void* object) const { return MemberOf<uint32_t>(object); }
  void*& RawItems(void* object) const;
  CObject* Items(const void* object) const;
  void SetItems(void* object, CObject* items) const;
  uint32_t* Capacity(void* object) const;
  const CObject* ItemAt(const void* object, uint32_t index) const;
  // Replaces the array by a new one of exactly count default-constructed objects.
  void Recreate(void* object, uint32_t count) const;
  void Release(void* object) const;

  uint32_t m_CapacityOffset;
  uint32_t m_ItemsOffset;
  CClassInfo* m_ItemClass;
  uint32_t m_ItemStride;
  CNamedList* m_Names;
};

// ------------------------------------------------------------ dynamic values
// Per-object values of extra properties: {descriptor, value block} entries.
class CDynamicValueList {
 public:
  QL_POOL_ALLOCATED
  struct Entry {
    const CPropertyDescriptor* descriptor;
    void* block;
  };

  CDynamicValueList() = default;
  CDynamicValueList(const CDynamicValueList&) = delete;
  CDynamicValueList& operator=(const CDynamicValueList&) = delete;
  ~CDynamicValueList();  // destroys every value

  uint32_t GetCount() const { return m_Count; }
  const Entry& GetEntry(uint32_t index) const { return m_Entries[index]; }
  void* Find(const CPropertyDescriptor* descriptor) const;
  // The block for descriptor, made and constructed (not defaulted) when absent.
  void* FindOrAdd(const CPropertyDescriptor* descriptor);
  bool Remove(const CPropertyDescriptor* descriptor);

 private:
  Entry* m_Entries = nullptr;  // pool storage
  uint32_t m_Count = 0;
  uint32_t m_Capacity = 0;
};

// CObject's one table property, "Dynamic Properties", over its dynamic values.
class CDynamicPropertiesDescriptor : public CPropertyDescriptor {
 public:
  CDynamicPropertiesDescriptor(const char* name, CMemberLocation member, uint32_t flags);

  CPropertyDescriptor* Clone() const override { return new CDynamicPropertiesDescriptor(*this); }
  bool IsScalar() const override { return false; }
  void CopyValue(void* destination, const void* source, const CPropertyDescriptor* sourceDescriptor) const override;
  bool ValuesEqual(const void* object, const void* other, const CPropertyDescriptor* otherDescriptor) const override;
  void ConstructValue(void* object) const override { List(object) = nullptr; }
  void DestroyValue(void* object) const override;
  void SetDefault(void* object) const override { DestroyValue(object); }
  void AfterLoad(void* object, bool plainStream) const override;
  void GetText(const void* object, CTextString* text) const override;
  void SetFromText(void* object, const CTextString& value, CObjectStream* stream) const override;
  bool ShouldSave(const void* object) const override;
  void WriteValue(const void* object, CObjectStream* stream) const override;
  bool WriteBinary(const void* object, CObjectStream* stream) const override;
  bool ReadBinary(void* object, CObjectStream* stream) const override;
  void WriteNetwork(const void* object, CBitStreamWriter* writer, const void* previous) const override;
  void ReadNetwork(void* object, CBitStreamReader* reader) const override;
  bool HasNetworkForm() const override { return true; }
  bool NetworkValuesEqual(const void* object, const void* other,
                          const CPropertyDescriptor* otherDescriptor) const override;
  void VisitOwned(void* object) const override;
  void AcceptVisitor(void* object, CObjectVisitor* visitor) const override;
  bool ManagesMemberLifetime() const override { return true; }

 private:
  CDynamicValueList*& List(void* object) const { return MemberOf<CDynamicValueList*>(object); }
  CDynamicValueList* List(const void* object) const { return MemberOf<CDynamicValueList*>(object); }
};

}  // namespace ql
