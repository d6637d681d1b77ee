// The string-pair list: pooled items {name, value, enabled, data} in a pooled
// pointer array, found linearly by name. Used by registries and named values.
#include "core/StringPairList.h"

namespace ql {

// Stores owned pairs behind a pointer array and answers by position or by a linear search. The
// index checks stand in front of the unchecked array access, and an index outside the list yields
// a neutral result or the base class's answer instead of an item. Items are deleted here because
// the pointer array releases only its slots.
CStringPairList::~CStringPairList() {
  RemoveAll();
  m_Items.FreeStorage();
}

const char* CStringPairList::GetName(int index) { return IsValidIndex(index) ? ItemAt(index)->name.GetText() : nullptr; }

CTextString CStringPairList::GetNameString(int index) {
  return IsValidIndex(index) ? ItemAt(index)->name : CTextString();
}

// The reference points into the item, so it ends when that item is removed.
const CTextString& CStringPairList::GetValue(int index) {
  return IsValidIndex(index) ? ItemAt(index)->value : CNamedList::GetValue(index);
}

void CStringPairList::SetValue(int index, const CTextString& value) {
  if (IsValidIndex(index)) ItemAt(index)->value = value;
}

// A hint that still matches saves the scan; a stale one costs a single comparison. With duplicate
// names a matching hint decides which one is returned.
int CStringPairList::FindName(const CTextString& name, int hint) {
  if (IsValidIndex(hint) && ItemAt(hint)->name.CompareNoCase(name) == 0) return hint;
  int count = GetCount();
  for (int i = 0; i < count; ++i)
    if (ItemAt(i)->name.CompareNoCase(name) == 0) return i;
  return FindByFileName(name);
}

// Direct hits compare against the text itself, so the per-frame lookups of
// named items build no string; only the file-name fallback needs one.
int CStringPairList::FindNameText(const char* name, int hint) {
  if (IsValidIndex(hint) && ItemAt(hint)->name.CompareNoCaseText(name) == 0) return hint;
  const int count = GetCount();
  for (int i = 0; i < count; ++i)
    if (ItemAt(i)->name.CompareNoCaseText(name) == 0) return i;
  return FindByFileName(CTextString(name));
}

void CStringPairList::RemoveAll() {
  for (uint32_t i = m_Items.GetCount(); i > 0; --i) delete ItemAt(int(i - 1));
  m_Items.RemoveAll();
}

int CStringPairList::Append(CStringPairItem* item) {
  // Takes over the item in either case: a failed growth of the array deletes it before the
  // exception goes on.
  try {
    return m_Items.Add(item);
  } catch (...) {
    delete item;
    throw;
  }
}

int CStringPairList::AddName(const CTextString& name) {
  CStringPairItem* item = new CStringPairItem;
  item->name = name;
  return Append(item);
}

int CStringPairList::AddNameText(const char* name) { return AddWithData(name, 0); }

int CStringPairList::AddWithData(const char* name, intptr_t data) {
  CStringPairItem* item = new CStringPairItem;
  item->name = name;
  item->data = data;
  return Append(item);
}

void CStringPairList::RemoveAt(int index) {
  if (!IsValidIndex(index)) return;
  // The item goes first, while its slot can still be read; closing the gap then lowers every later
  // index by one, which makes hints kept by callers stale.
  delete ItemAt(index);
  m_Items.RemoveAt(uint32_t(index));
}

void CStringPairList::SwapItems(int a, int b) {
  if (IsValidIndex(a) && IsValidIndex(b)) m_Items.Swap(uint32_t(a), uint32_t(b));
}

int CStringPairList::GetCount() { return int(m_Items.GetCount()); }

bool CStringPairList::IsItemEnabled(int index) {
  return IsValidIndex(index) ? ItemAt(index)->enabled != 0 : CNamedList::IsItemEnabled(index);
}

void CStringPairList::SetItemEnabled(int index, bool enabled) {
  if (IsValidIndex(index)) ItemAt(index)->enabled = enabled ? 1 : 0;
}

CStringPairItem* CStringPairList::GetItem(int index) { return IsValidIndex(index) ? ItemAt(index) : nullptr; }

// Items added without data hold 0, so searching for 0 finds the first of those.
int CStringPairList::FindByData(intptr_t data) {
  int count = GetCount();
  for (int i = 0; i < count; ++i)
    if (ItemAt(i)->data == data) return i;
  return -1;
}

intptr_t CStringPairList::GetItemData(int index) { return IsValidIndex(index) ? ItemAt(index)->data : 0; }

}  // namespace ql
