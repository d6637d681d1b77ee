// CStringPairList: a named list of {name, value, enabled flag, data} items. The
// blit-type registry, the message-type names and named values of properties use it.
#pragma once

#include <cstdint>

#include "core/NamedList.h"
#include "core/PtrArray.h"
#include "core/SmallBlockAllocator.h"

namespace ql {

// One item, from the small-block pool. The data is pointer-sized, so a list can
// keep an object pointer there (the blit-type registry does).
struct CStringPairItem {
  QL_POOL_ALLOCATED
  CTextString name;
  CTextString value;
  uint8_t enabled = 1;
  intptr_t data = 0;
};

// Owns its items. Finds linearly: the hint, then the first equal name ignoring
// case, then the file-name part match.
class CStringPairList : public CNamedList {
 public:
  CStringPairList() = default;
  ~CStringPairList() override;  // destroys the items, last first, then the storage

  const char* GetName(int index) override;  // null at or past the count
  CTextString GetNameString(int index) override;
  const CTextString& GetValue(int index) override;
  void SetValue(int index, const CTextString& value) override;  // the item shares the given string
  int FindName(const CTextString& name, int hint) override;
  int FindNameText(const char* name, int hint) override;
  void RemoveAll() override;  // storage kept
  int AddName(const CTextString& name) override;
  int AddNameText(const char* name) override;
  void RemoveAt(int index) override;  // nothing for an index outside the list
  void SwapItems(int a, int b) override;
  int GetCount() override;
  bool IsItemEnabled(int index) override;
  void SetItemEnabled(int index, bool enabled) override;

  virtual CStringPairItem* GetItem(int index);  // null outside the list
  virtual int FindByData(intptr_t data);        // the first item holding it, or -1

  int AddWithData(const char* name, intptr_t data);
  intptr_t GetItemData(int index);  // 0 outside the list

 private:
  bool IsValidIndex(int index) const { return index >= 0 && uint32_t(index) < m_Items.GetCount(); }
  CStringPairItem* ItemAt(int index) const { return static_cast<CStringPairItem*>(m_Items.GetAt(uint32_t(index))); }
  int Append(CStringPairItem* item);

  CPtrArray m_Items;
};

}  // namespace ql
