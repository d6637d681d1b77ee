// CNamedList: the interface of every name-indexed list (registries, resource
// collections, string-pair lists, static name tables) with its shared searches.
#pragma once

#include <cstdint>

#include "core/TextString.h"

namespace ql {

class CObject;
class CClassInfo;
class CVirtualArray;

// Text comparison with ASCII letters folded to lower case (bytes unsigned);
// the order every sorted list of names is kept in. Null reads as "".
int CompareNameText(const char* a, const char* b);

// Items are numbered from 0; a hint is an index to try first, -1 for none.
// The operations are not const: collections rescan their folder on first access.
class CNamedList {
 public:
  CNamedList() = default;
  CNamedList(const CNamedList&) = delete;
  CNamedList& operator=(const CNamedList&) = delete;
  virtual ~CNamedList() = default;

  virtual const char* GetName(int index) = 0;
  virtual CTextString GetNameString(int index) = 0;
  virtual void* GetItemPointer(int index);
  virtual const CTextString& GetValue(int index);  // a static empty string
  virtual CTextString GetDisplayName(int index);
  virtual void SetValue(int index, const CTextString& value);
  virtual int FindName(const CTextString& name, int hint) = 0;
  virtual int FindNameText(const char* name, int hint) = 0;
  // As the finds, but a missing name ends the process with the not-found report.
  virtual int FindNameOrDie(const CTextString& name, int hint);
  virtual int FindNameTextOrDie(const char* name, int hint);
  virtual CTextString GetListName();
  virtual const char* GetFolderName();
  virtual bool HoldsObjects();
  virtual CObject* GetObject(int index);
  virtual CClassInfo* GetObjectClassInfo(int index);
  virtual CObject* GetObjectDefault(int index);
  virtual bool IsObjectLoaded(int index);
  virtual bool IsObjectLoading(int index);
  virtual CVirtualArray* GetVirtualArray();
  virtual void NoteItemUsed(int index);
  virtual bool ReservedFlag();
  virtual const char* ReservedText();
  virtual void ReservedNotifyA(int32_t argument);
  virtual void ReservedNotifyB(int32_t argument);
  virtual void RemoveAll();
  virtual int AddName(const CTextString& name);  // index of the new item, -1 when nothing was added
  virtual int AddNameText(const char* name);
  virtual int32_t ReservedCount();
  virtual int32_t ReservedIndex(int32_t argument);
  virtual int32_t ReservedValue();
  virtual bool ReservedTest(int32_t argument);
  virtual void RemoveAt(int index);
  virtual void SwapItems(int a, int b);
  virtual int GetCount() = 0;
  virtual bool IsItemEnabled(int index);
  virtual void SetItemEnabled(int index, bool enabled);
  virtual bool IsItemListed(int index);
  // Binary searches over a list sorted by CompareNameText order; a name that
  // begins with "!" is probed at index 0 first, otherwise the hint (or the middle).
  virtual int BinarySearch(const CTextString& name, int hint);
  virtual int BinarySearchText(const char* name, int hint);
  // The binary search, then the file-name part match.
  virtual int FindSorted(const CTextString& name, int hint);
  virtual int FindSortedText(const char* name, int hint);
  // The first item whose name's file-name part (after the last "/" or "\")
  // equals the name's file-name part, ignoring case; -1 when none does.
  virtual int FindByFileName(const CTextString& name);
  virtual int FindByFileNameText(const char* name);

  // A number from a process-wide counter, given on the first call and kept.
  int32_t GetListId();
  // Ends the process ("Fatal Error") when two items share a file-name part.
  void CheckForDuplicateNames();
  // The message of the fatal not-found report for a name, and the report itself.
  CTextString BuildNotFoundReport(const char* name);
  [[noreturn]] void ReportNotFound(const char* name);

 private:
  int32_t m_ListId = -1;
};

// The plain list base: linear search, or the binary searches once the owner
// has sorted its items and set the sorted flag.
class CNamedListBase : public CNamedList {
 public:
  CNamedListBase() = default;

  int FindName(const CTextString& name, int hint) override;
  int FindNameText(const char* name, int hint) override;
  // The hint when its name matches, else the first match, else the file-name part match.
  int FindLinear(const CTextString& name, int hint);

  bool IsSorted() const { return m_Sorted != 0; }
  void SetSorted(bool sorted) { m_Sorted = sorted ? 1 : 0; }

 private:
  uint8_t m_Sorted = 0;
};

}  // namespace ql
