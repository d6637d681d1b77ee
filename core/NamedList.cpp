// Default behaviour of the named-list interface: searches, the fatal not-found
// report and the duplicate-name check shared by every list of the framework.
#include "core/NamedList.h"

#include <string>

#include "core/DataSourceName.h"
#include "core/FatalError.h"
#include "core/PlatformHelpers.h"

namespace ql {
namespace {

// Gives name-indexed lists their shared searches and failure reports. FindName and FindNameText
// bisect when the sorted flag is set and scan otherwise; either way a miss falls back to comparing
// file-name parts before -1 is returned. The OrDie variants turn that -1 into a fatal message
// built from the list's own virtual names and the current data source. Bisection works only while
// the items are in case-insensitive order, so whoever sets the flag must keep that order through
// later changes.
int FoldLower(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

const char* OrEmpty(const char* text) { return text ? text : ""; }

// lo/hi bisection shared by the string and text searches; compareAt(i) orders
// item i against the searched name.
template <class CompareAt>
int Bisect(int count, int firstProbe, CompareAt compareAt) {
  int lo = 0, hi = count - 1;
  // The first probe need not be the middle: a correct hint ends the search after one comparison,
  // and a wrong one only splits the range unevenly. With count 0, hi is -1 and compareAt is not
  // called.
  int probe = firstProbe;
  while (hi >= lo) {
    int order = compareAt(probe);
    if (order == 0) return probe;
    if (order < 0)
      lo = probe + 1;
    else
      hi = probe - 1;
    // With five items and no hint, a name at index 4 is reached by probes 2, 3 and 4. Among equal
    // names the one probed first is returned, which need not be the lowest index.
    probe = (lo + hi) / 2;
  }
  return -1;
}

// "!" sorts before digits and letters, so such names gather near the front and index 0 is a good
// first guess, even when a hint is given. A hint out of range, -1 included, gives the middle:
// index 2 of 5 items.
int FirstProbe(bool startsWithBang, int hint, int count) {
  if (startsWithBang) return 0;
  if (hint >= 0 && hint < count) return hint;
  return (count - 1) / 2;
}

// Narrow text of a searched name (wide names are narrowed, codes above 255 as "*").
CTextString NarrowName(const CTextString& name) {
  // Works on a copy, so the caller's string keeps its width.
  CTextString narrow(name);
  if (narrow.IsWide()) narrow.MakeNarrow();
  return narrow;
}

void AppendQuoted(std::string& out, const char* before, const char* text, const char* after = "") {
  out += before;
  out += '"';
  out += OrEmpty(text);
  out += '"';
  out += after;
}

// " located in the "folder" folder" when the folder is set and differs from the list name.
void AppendFolderIfDifferent(std::string& out, const char* folder, const CTextString& listName) {
  // A folder named like the list, ignoring case, is left out so that the message does not give the
  // same name twice.
  if (folder && *folder && CompareNameText(folder, listName.GetText()) != 0)
    AppendQuoted(out, " located in the ", folder, " folder");
}

int32_t& ListIdCounter() {
  static int32_t counter = 0;
  return counter;
}

}  // namespace

// Returns the difference of the first unequal bytes, so only the sign matters to callers. A prefix
// sorts first because its end reads as 0: "ab" against "ABC" gives 0 - 99. Bytes above 127 are not
// folded and sort after ASCII.
int CompareNameText(const char* a, const char* b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(OrEmpty(a));
  const unsigned char* y = reinterpret_cast<const unsigned char*>(OrEmpty(b));
  for (;; ++x, ++y) {
    int cx = FoldLower(*x), cy = FoldLower(*y);
    if (cx != cy || cx == 0) return cx - cy;
  }
}

// ---------------------------------------------------------------- defaults

void* CNamedList::GetItemPointer(int) { return nullptr; }
// The empty string is static because the caller receives a reference, which has to outlive the
// call.
const CTextString& CNamedList::GetValue(int) {
  static const CTextString empty;
  return empty;
}
CTextString CNamedList::GetDisplayName(int index) { return GetNameString(index); }
// Edits that a derived list does not override, such as this one, RemoveAt and SwapItems, do
// nothing and give the caller no sign of it; AddName at least answers -1.
void CNamedList::SetValue(int, const CTextString&) {}
CTextString CNamedList::GetListName() { return CTextString(); }
const char* CNamedList::GetFolderName() { return nullptr; }
bool CNamedList::HoldsObjects() { return false; }
CObject* CNamedList::GetObject(int) { return nullptr; }
CClassInfo* CNamedList::GetObjectClassInfo(int) { return nullptr; }
CObject* CNamedList::GetObjectDefault(int index) { return GetObject(index); }
bool CNamedList::IsObjectLoaded(int) { return false; }
bool CNamedList::IsObjectLoading(int) { return false; }
CVirtualArray* CNamedList::GetVirtualArray() { return nullptr; }
void CNamedList::NoteItemUsed(int) {}
bool CNamedList::ReservedFlag() { return false; }
const char* CNamedList::ReservedText() { return ""; }
void CNamedList::ReservedNotifyA(int32_t) {}
void CNamedList::ReservedNotifyB(int32_t) {}
void CNamedList::RemoveAll() {}
int CNamedList::AddName(const CTextString&) { return -1; }
int CNamedList::AddNameText(const char*) { return -1; }
int32_t CNamedList::ReservedCount() { return 0; }
int32_t CNamedList::ReservedIndex(int32_t) { return -1; }
int32_t CNamedList::ReservedValue() { return 0; }
bool CNamedList::ReservedTest(int32_t) { return false; }
void CNamedList::RemoveAt(int) {}
void CNamedList::SwapItems(int, int) {}
bool CNamedList::IsItemEnabled(int) { return true; }
void CNamedList::SetItemEnabled(int, bool) {}
bool CNamedList::IsItemListed(int) { return true; }

// ---------------------------------------------------------------- searches

int CNamedList::BinarySearch(const CTextString& name, int hint) {
  int count = GetCount();
  // Orders by CompareNoCase, while the text variant below uses CompareNameText. A sorted list has
  // to be in order under both, or the two searches could disagree.
  return Bisect(count, FirstProbe(name.GetAt(0) == '!', hint, count), [&](int i) { return GetNameString(i).CompareNoCase(name); });
}

int CNamedList::BinarySearchText(const char* name, int hint) {
  int count = GetCount();
  return Bisect(count, FirstProbe(name && name[0] == '!', hint, count), [&](int i) { return CompareNameText(GetName(i), name); });
}

int CNamedList::FindSorted(const CTextString& name, int hint) {
  int index = BinarySearch(name, hint);
  // A miss costs a full linear pass, but lets "gfx/logo" find an item stored as "ui/logo".
  return index >= 0 ? index : FindByFileName(name);
}

int CNamedList::FindSortedText(const char* name, int hint) {
  int index = BinarySearchText(name, hint);
  return index >= 0 ? index : FindByFileNameText(name);
}

int CNamedList::FindByFileName(const CTextString& name) { return FindByFileNameText(NarrowName(name).GetText()); }

int CNamedList::FindByFileNameText(const char* name) {
  const char* fileName = GetFileNamePart(OrEmpty(name));
  int count = GetCount();
  for (int i = 0; i < count; ++i)
    if (CompareNameText(GetFileNamePart(OrEmpty(GetName(i))), fileName) == 0) return i;
  return -1;
}

int CNamedList::FindNameOrDie(const CTextString& name, int hint) {
  int index = FindName(name, hint);
  // ReportNotFound does not return, so callers receive only an index of 0 or more.
  if (index < 0) ReportNotFound(NarrowName(name).GetText());
  return index;
}

int CNamedList::FindNameTextOrDie(const char* name, int hint) {
  int index = FindNameText(name, hint);
  if (index < 0) ReportNotFound(name);
  return index;
}

// ---------------------------------------------------------------- fatal reports

CTextString CNamedList::BuildNotFoundReport(const char* name) {
  name = OrEmpty(name);
  std::string out;
  AppendQuoted(out, "The game is looking for some data or a file but can not find it.  The item we are looking for is ", name);

  // The name comes back by value and is held here, so the pointers from GetText stay usable while
  // the report is put together.
  CTextString listName = GetListName();
  const char* folder = GetFolderName();
  if (listName.IsNotEmpty()) {
    AppendQuoted(out, " which should be in the ", listName.GetText(), " list");
    AppendFolderIfDifferent(out, folder, listName);
  } else if (folder && *folder) {
    AppendQuoted(out, " which should be in the ", folder, " folder");
  }

  int count = GetCount();
  if (count > 0) {
    AppendQuoted(out, "\r\n\r\nThat list does contain the following items but ", name, " is missing:");
    // Shows at most ten items, numbered 0 to 9. The dots follow from the eleventh item on, so a
    // list of exactly ten ends without them.
    for (int i = 0; i < count && i < 10; ++i) {
      out += "\r\n ";
      out += std::to_string(i);
      out += ") ";
      out += OrEmpty(GetName(i));
    }
    if (count > 10) out += "\r\n ...";
  } else {
    out += "\r\n\r\n***List contains no items*** ";
  }

  const CTextString& sourceName = CurrentDataSourceName();
  const char* source = sourceName.GetText();
  // An empty source changes only this sentence; the paragraphs further down still quote it, as a
  // pair of empty quotes.
  if (sourceName.IsEmpty())
    out += "\r\n\r\nThe item was referenced by an unknown source";
  else
    AppendQuoted(out, "\r\n\r\nThe item was referenced by ", source);

  out += "\r\n\r\nThis could mean:";
  AppendQuoted(out, "\r\n\r\n   A) You recently got a new file, some art or a new proram EXE, possible ", source);
  AppendQuoted(out, ", and the new file requires some other new file, ", name);
  AppendQuoted(out,
               ", to make them work.  You should be able to get these other files by doing a get.  It is also "
               "possable that someone else did not check these files in yet.  If doing a get doesn't fix the "
               "problem them find out who changed ",
               source);
  AppendQuoted(out, " and ask them to add the new ", name, " files.");
  out += "\r\n\r\n or";
  AppendQuoted(out, "\r\n\r\n   B) You (or someone else) deleted ", name);
  AppendQuoted(out, " but it is being used by ", source);
  AppendQuoted(out, ".  You need to un-delete ", name);
  AppendQuoted(out, " or manually edit the text for ", source);
  AppendQuoted(out, " to make it no longer reference ", name);
  return CTextString(out.data(), int(out.size()));
}

void CNamedList::ReportNotFound(const char* name) {
  CTextString report = BuildNotFoundReport(name);
  // The noreturn promise of the declaration rests on this call ending the process.
  FatalDataError("Fatal Not Found Error", report.GetText());
}

void CNamedList::CheckForDuplicateNames() {
  int count = GetCount();
  for (int i = 0; i < count; ++i) {
    // This pointer is held while GetName runs for the later items, so an override must not hand
    // out a buffer that its next call overwrites.
    const char* first = OrEmpty(GetName(i));
    // Starting after i compares each pair once, 45 comparisons for ten items.
    for (int j = i + 1; j < count; ++j) {
      const char* second = OrEmpty(GetName(j));
      // Only file-name parts count, since FindByFileName could reach just the first of two such
      // items: "a/x.tga" and "b/X.TGA" clash although their full names differ.
      if (CompareNameText(GetFileNamePart(first), GetFileNamePart(second)) != 0) continue;
      std::string out = "Found two items with the same name.\r\n\r\n";
      out += first;
      out += "\r\n";
      out += second;
      CTextString listName = GetListName();
      if (listName.IsNotEmpty()) {
        AppendQuoted(out, "\r\n\r\nThe problem is in the ", listName.GetText(), " list");
        AppendFolderIfDifferent(out, GetFolderName(), listName);
      }
      FatalDataError("Fatal Error", out.c_str());
    }
  }
}

int32_t CNamedList::GetListId() {
  // Negative means not numbered yet. Numbers start at 0 and follow the order in which lists first
  // ask, not the order in which they were made.
  if (m_ListId < 0) m_ListId = ListIdCounter()++;
  return m_ListId;
}

// ---------------------------------------------------------------- CNamedListBase

int CNamedListBase::FindName(const CTextString& name, int hint) {
  return IsSorted() ? FindSorted(name, hint) : FindLinear(name, hint);
}

int CNamedListBase::FindNameText(const char* name, int hint) {
  return IsSorted() ? FindSortedText(name, hint) : FindLinear(CTextString(name), hint);
}

int CNamedListBase::FindLinear(const CTextString& name, int hint) {
  int count = GetCount();
  // The hint is range-checked and its name compared, so a stale one costs little. When names
  // repeat, a matching hint wins over an earlier item.
  if (hint >= 0 && hint < count && GetNameString(hint).CompareNoCase(name) == 0) return hint;
  for (int i = 0; i < count; ++i)
    if (GetNameString(i).CompareNoCase(name) == 0) return i;
  // Reached only after no full name matched, so an exact match later in the list beats a file-name
  // match earlier in it.
  return FindByFileName(name);
}

}  // namespace ql
