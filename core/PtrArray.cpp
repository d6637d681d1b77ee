// Growable pointer arrays over the small-block pool and the ordinary heap.
// Every list and collection of the framework appends through these.
#include "core/PtrArray.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/SmallBlockAllocator.h"

namespace ql {
namespace {

// Keeps growable arrays of untyped pointers by replacing the slot block whenever the next entry
// does not fit. The two storage structs share one interface, so a single template grows both the
// pooled and the heap arrays; the pooled one must be given the slot count at release, because the
// pool picks its free list from the byte size. Only the string array owns what its slots point to,
// and it deletes its records before the base class frees the slots.
struct PoolStorage {
  static void** Alloc(uint32_t slots) { return static_cast<void**>(PoolAlloc(sizeof(void*) * slots)); }
  static void Free(void** items, uint32_t slots) { PoolFree(items, sizeof(void*) * slots); }
};

struct HeapStorage {
  static void** Alloc(uint32_t slots) {
    void* block = std::malloc(sizeof(void*) * slots);
    if (!block) throw std::bad_alloc();
    return static_cast<void**>(block);
  }
  static void Free(void** items, uint32_t) { std::free(items); }
};

// New storage of the given capacity, the pointers in use copied, the old storage released.
template <class Storage>
void Regrow(void**& items, uint32_t count, uint32_t& capacity, uint32_t newCapacity) {
  // Allocating comes first: if it throws, the old block, count and capacity are still intact.
  // newCapacity must be at least count, or the copy overruns the new block.
  void** grown = Storage::Alloc(newCapacity);
  if (count) std::memcpy(grown, items, sizeof(void*) * count);
  if (items) Storage::Free(items, capacity);
  items = grown;
  capacity = newCapacity;
}

}  // namespace

// ---------------------------------------------------------------- CPtrArray

CPtrArray::CPtrArray(CPtrArray&& other) noexcept
    : m_Items(std::exchange(other.m_Items, nullptr)),
      m_Count(std::exchange(other.m_Count, 0)),
      m_Capacity(std::exchange(other.m_Capacity, 0)) {}

CPtrArray& CPtrArray::operator=(CPtrArray&& other) noexcept {
  if (this != &other) {
    FreeStorage();
    m_Items = std::exchange(other.m_Items, nullptr);
    m_Count = std::exchange(other.m_Count, 0);
    m_Capacity = std::exchange(other.m_Capacity, 0);
  }
  return *this;
}

void CPtrArray::GrowTo(uint32_t capacity) { Regrow<PoolStorage>(m_Items, m_Count, m_Capacity, capacity); }

int CPtrArray::Add(void* pointer) {
  // A full array of capacity 10 needs 11 and grows to 12, since 10 x 6 / 5 = 12; an empty one goes
  // to 1.
  if (m_Count + 1 > m_Capacity) GrowTo(GrownCapacity(m_Capacity, m_Count + 1));
  m_Items[m_Count] = pointer;
  return int(m_Count++);
}

void CPtrArray::Reserve(uint32_t n) {
  if (n > m_Capacity) GrowTo(GrownCapacity(m_Capacity, n));
}

void CPtrArray::SetCapacity(uint32_t n) {
  if (n > m_Capacity) GrowTo(n);
}

void CPtrArray::RemoveAt(uint32_t index) {
  if (index >= m_Count) return;
  std::memmove(m_Items + index, m_Items + index + 1, sizeof(void*) * (m_Count - index - 1));
  --m_Count;
}

void CPtrArray::FreeStorage() {
  // m_Capacity must still be the value the block was allocated with, so it is reset only
  // afterwards.
  if (m_Items) PoolStorage::Free(m_Items, m_Capacity);
  m_Items = nullptr;
  m_Capacity = 0;
  m_Count = 0;
}

void CPtrArray::Swap(uint32_t a, uint32_t b) { std::swap(m_Items[a], m_Items[b]); }

// ---------------------------------------------------------------- CHeapPtrArray

CHeapPtrArray::~CHeapPtrArray() { HeapStorage::Free(m_Items, m_Capacity); }

void CHeapPtrArray::Clear() { m_Count = 0; }

int CHeapPtrArray::Add(void* const& pointer) {
  if (m_Count + 1 > m_Capacity) {
    void* value = pointer;  // the reference may point into the storage being replaced
    Regrow<HeapStorage>(m_Items, m_Count, m_Capacity, GrownCapacity(m_Capacity, m_Count + 1));
    m_Items[m_Count] = value;
  } else {
    m_Items[m_Count] = pointer;
  }
  return int(m_Count++);
}

// ---------------------------------------------------------------- COwnedStringArray

COwnedStringArray::~COwnedStringArray() { DestroyRecords(); }

void COwnedStringArray::Clear() {
  DestroyRecords();
  CHeapPtrArray::Clear();
}

// The count drops before the delete, so a slot whose record is gone is already outside the array.
void COwnedStringArray::DestroyRecords() {
  while (m_Count) delete GetRecord(--m_Count);
}

int COwnedStringArray::AddString(const CTextString& text) { return AddAlias(text, -1); }

int COwnedStringArray::AddAlias(const CTextString& name, int32_t itemIndex) {
  COwnedStringRecord* record = new COwnedStringRecord{name, itemIndex};
  void* pointer = record;
  // Until Add succeeds the record has no owner; a failed growth would leak it.
  try {
    return Add(pointer);
  } catch (...) {
    delete record;
    throw;
  }
}

int32_t COwnedStringArray::FindAlias(const char* text) const {
  // Plain strings hold -1, so finding one gives the same result as finding nothing.
  for (uint32_t i = 0; i < m_Count; ++i)
    if (GetRecord(i)->text.CompareNoCaseText(text) == 0) return GetRecord(i)->index;
  return -1;
}

}  // namespace ql
