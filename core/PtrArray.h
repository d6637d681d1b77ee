// Growable pointer arrays: CPtrArray (storage from the small-block pool) and
// CHeapPtrArray / COwnedStringArray (ordinary heap). Lists and collections use them.
#pragma once

#include <cstdint>

#include "core/TextString.h"

namespace ql {

// The capacity an array grows to when it must hold needed pointers: the larger
// of needed and trunc(capacity x 1.2) (exact in integers: 6 x capacity / 5).
inline uint32_t GrownCapacity(uint32_t capacity, uint32_t needed) {
  uint64_t scaled = uint64_t(capacity) * 6 / 5;
  return needed > scaled ? needed : uint32_t(scaled);
}

// A plain array of pointers; it does not own what they point to. The storage
// (one pointer-sized slot per entry) comes from the small-block pool and goes
// back there when the array is destroyed or FreeStorage is called.
class CPtrArray {
 public:
  CPtrArray() = default;
  CPtrArray(const CPtrArray&) = delete;
  CPtrArray& operator=(const CPtrArray&) = delete;
  CPtrArray(CPtrArray&& other) noexcept;
  CPtrArray& operator=(CPtrArray&& other) noexcept;
  ~CPtrArray() { FreeStorage(); }

  int Add(void* pointer);          // returns the new index
  void Reserve(uint32_t n);        // grows by the 1.2 rule when n exceeds the capacity
  void SetCapacity(uint32_t n);    // grows to exactly n when n exceeds the capacity
  void RemoveAt(uint32_t index);   // closes the gap; nothing for an index at or past the count
  void RemoveAll() { m_Count = 0; }  // storage kept
  void FreeStorage();
  void Swap(uint32_t a, uint32_t b);

  uint32_t GetCount() const { return m_Count; }
  uint32_t GetCapacity() const { return m_Capacity; }
  void* GetAt(uint32_t index) const { return m_Items[index]; }
  void SetAt(uint32_t index, void* pointer) { m_Items[index] = pointer; }
  void* operator[](uint32_t index) const { return m_Items[index]; }
  void** GetItems() { return m_Items; }
  void* const* GetItems() const { return m_Items; }

 private:
  void GrowTo(uint32_t capacity);

  void** m_Items = nullptr;
  uint32_t m_Count = 0;
  uint32_t m_Capacity = 0;
};

// The same array with storage from the ordinary heap, behind virtual operations.
class CHeapPtrArray {
 public:
  CHeapPtrArray() = default;
  CHeapPtrArray(const CHeapPtrArray&) = delete;
  CHeapPtrArray& operator=(const CHeapPtrArray&) = delete;
  virtual ~CHeapPtrArray();
  virtual void Clear();                    // count 0, storage kept
  virtual int Add(void* const& pointer);   // returns the new index

  uint32_t GetCount() const { return m_Count; }
  uint32_t GetCapacity() const { return m_Capacity; }
  void* GetAt(uint32_t index) const { return m_Items[index]; }

 protected:
  void** m_Items = nullptr;
  uint32_t m_Count = 0;
  uint32_t m_Capacity = 0;
};

// One record of an owned string array: a text and, for alias records, the
// index of the item the alias stands for (-1 for plain strings).
struct COwnedStringRecord {
  CTextString text;
  int32_t index = -1;
};

// An array of owned COwnedStringRecord records (plain strings, or the alias
// records {name, item index} of the resource collections).
class COwnedStringArray : public CHeapPtrArray {
 public:
  COwnedStringArray() = default;
  ~COwnedStringArray() override;
  void Clear() override;  // destroys every record, last first; storage kept

  int AddString(const CTextString& text);
  int AddAlias(const CTextString& name, int32_t itemIndex);
  COwnedStringRecord* GetRecord(uint32_t index) const { return static_cast<COwnedStringRecord*>(m_Items[index]); }
  const CTextString& GetString(uint32_t index) const { return GetRecord(index)->text; }
  // The index kept with the first record whose text equals text ignoring case; -1 when none.
  int32_t FindAlias(const char* text) const;

 private:
  void DestroyRecords();
};

}  // namespace ql
