// Resource collections: named lists of the data items of one kind found in one
// folder tree, scanned on first use and loaded on demand (NamedObjectLibrary),
// and the process-wide registry that sets them up and unloads them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/NamedList.h"
#include "core/PtrArray.h"
#include "core/TextString.h"

namespace ql {

class CClassInfo;
class CFolderTreeVirtualArray;
class CObject;
class CResourceCollection;
class CVirtualArray;

// Makes an item-reference object for item index of a collection (resolving it
// at once, with the rules of GetItem). Null for collections without references.
using ItemReferenceFactory = CObject* (*)(CResourceCollection* collection, int index);

// How an item has been used (one record per item).
struct CResourceUsage {
  uint32_t lastUseTick = 0;
  uint32_t usesSinceLoad = 0;
  uint32_t totalUses = 0;
  uint32_t loads = 0;
  uint32_t unloads = 0;
  uint32_t spare = 0;
  uint8_t tag = 0;
  uint8_t used = 0;     // set by NoteItemUsed
  uint8_t visited = 0;  // the item's owned objects were visited since the flags were cleared

  void Clear() { *this = CResourceUsage(); }
  void Touch();  // tick := now; uses since load + 1; total uses + 1
  void MarkLoaded() {
    usesSinceLoad = 0;
    ++loads;
  }
  void MarkUnloaded() {
    tag = used = visited = 0;
    ++unloads;
  }
};

// The abstract collection: a named list with an alias list searched when the
// ordinary search fails.
class CResourceCollection : public CNamedListBase {
 public:
  CResourceCollection() = default;
  ~CResourceCollection() override;  // leaves the registry

  virtual CResourceUsage* GetItemUsage(int index) = 0;  // null out of range
  virtual CObject* FetchObject(int index) = 0;
  virtual void UnloadItem(int index) = 0;
  virtual void ClearUsageFlags();  // the used and visited flags of every item := 0
  virtual bool WasItemUsed(int index);
  virtual bool GetItemTag(int index);
  virtual void SetItemTag(int index, bool value);
  // The first flag byte of the item's usage record (its tag) := value;
  // nothing for an index without an item.
  void SetItemFlag(int index, uint8_t value);
  virtual CClassInfo* GetItemClassInfo() { return nullptr; }
  virtual bool FindSourceFileOf(const CObject* object, CTextString* path) { return false; }
  virtual int IndexOfObject(const CObject* object) { return -1; }
  virtual bool CanUnload() { return true; }
  // name (or null), the source text ("Resources", "Resources|Fonts") and the
  // open flags of the scan.
  virtual void SetSource(const char* name, const char* source, uint32_t scanFlags) {}
  virtual int RegisterAs(const char* name, const char* folder) { return -1; }

  // The ordinary search, then the aliases.
  int FindNameText(const char* name, int hint) override;
  int FindWithAliases(const char* name, int hint) { return FindNameText(name, hint); }
  void AddAlias(const char* alias, int itemIndex) { m_Aliases.AddAlias(CTextString(alias), itemIndex); }

 private:
  COwnedStringArray m_Aliases;
};

// What differs between the kinds of library: the files of the first scan pass
// (null extension: folders whose names start with "-"), the fallback extension
// looked for below "Cache" when that pass finds nothing, and the extension of
// an item's file (null: only a trailing "." is stripped from new names).
struct CLibraryKind {
  const char* firstPassExtension;
  const char* fallbackExtension;
  const char* itemExtension;
};

// The framework's kinds. Their libraries need their item classes (fonts, frames,
// sequences, overlay options) and are declared with those classes:
//   "Fonts":     FONT.TXT files, fallback "property", LoadObjectFromFile (folder/name.FONT.TXT, 0, re-save)
//   "Frames":    TGA files, fallback the frame source extension "FRAME" (frames are always
//                read from their sources), LoadFrameResource, item path folder/name.txt
//   "Sequences": "-" folders, fallback the sequence source extension "SEQUENCE", CSequence::Load,
//                item path folder/sub/-name/Properties.txt
//   overlay options (no name, no source): FOO files, fallback "property", LoadObjectFromFile (folder/name.FOO)
constexpr CLibraryKind kFontLibraryKind = {"FONT.TXT", "property", "FONT.TXT"};
constexpr CLibraryKind kFrameLibraryKind = {"TGA", "FRAME", "txt"};
constexpr CLibraryKind kSequenceLibraryKind = {nullptr, "SEQUENCE", nullptr};
constexpr CLibraryKind kFrameOverlayOptionsLibraryKind = {"FOO", "property", "FOO"};

// The body of every NamedObjectLibrary: items {name, owned object, loading
// flag, usage}, the folder and scan path of the source, the folder tree.
// Nothing is read before it is needed: a source set by SetSource is scanned at
// the first access that reads the items, and an object is made at its item's
// first GetItem.
class CNamedObjectLibraryBase : public CResourceCollection {
 public:
  explicit CNamedObjectLibraryBase(const CLibraryKind& kind);
  ~CNamedObjectLibraryBase() override;

  // ------------------------------------------------------------ items
  // The item's object, made on first use; null when it cannot be made (tried
  // again next time) and for an empty collection. An index at or past the count
  // reaches item 0. Asking for an item while it is being made is fatal.
  CObject* GetItem(int index);
  // A new item of the item class at its defaults, appended (the list is then
  // unsorted) and saved to its file; its index.
  int AddNewItem(const CTextString& name);
  virtual int32_t ReservedLookup(int32_t, int32_t) { return 0; }
  // Makes the item's object unless it has one or is being made.
  virtual void LoadItem(int index);
  // The object for the file folder/name (made with the extension of the item
  // files); out receives it as soon as it exists, before its file is read.
  virtual CObject* CreateItemFromFile(const char* folder, const char* name, CObject** out);
  virtual ItemReferenceFactory GetItemReferenceFactory() { return nullptr; }
  virtual void ReservedNotify(int32_t) {}
  virtual void GetItemPath(int index, CTextString* path);
  virtual void RemoveAllItems();
  // The file an item's object is read from, as reports name it: the item path
  // unless the kind reads another file (frames read their ".Frame" sources).
  virtual void GetItemDataPath(int index, CTextString* path) { GetItemPath(index, path); }
  // The folder and file name LoadItem makes an item from: the collection's
  // folder and the item name joined, split at the last separator.
  void GetItemFileParts(int index, CTextString* folder, CTextString* name) const;
  // The extensions of the scan (overridden where they come from elsewhere).
  virtual const char* GetFirstPassExtension() { return m_Kind.firstPassExtension; }
  virtual const char* GetFallbackExtension() { return m_Kind.fallbackExtension; }
  const char* GetItemExtension() const { return m_Kind.itemExtension; }

  // ------------------------------------------------------------ CResourceCollection
  CResourceUsage* GetItemUsage(int index) override;
  CObject* FetchObject(int index) override { return GetItem(index); }
  void UnloadItem(int index) override;
  bool FindSourceFileOf(const CObject* object, CTextString* path) override;
  int IndexOfObject(const CObject* object) override;
  bool CanUnload() override { return !m_RescanPending; }
  void SetSource(const char* name, const char* source, uint32_t scanFlags) override;
  int RegisterAs(const char* name, const char* folder) override;

  // ------------------------------------------------------------ CNamedList
  const char* GetName(int index) override;
  CTextString GetNameString(int index) override;
  CTextString GetListName() override { return m_CollectionName; }
  const char* GetFolderName() override { return m_Folder.GetText(); }
  bool HoldsObjects() override { return true; }
  CObject* GetObject(int index) override { return GetItem(index); }
  CClassInfo* GetObjectClassInfo(int index) override;
  bool IsObjectLoaded(int index) override;   // the record as it is, without a rescan
  bool IsObjectLoading(int index) override;  // likewise
  CVirtualArray* GetVirtualArray() override;
  void NoteItemUsed(int index) override;
  void RemoveAll() override;
  int AddName(const CTextString& name) override { return AddNewItem(name); }
  int32_t ReservedIndex(int32_t) override { return 0; }
  int GetCount() override;

  // ------------------------------------------------------------ state
  const CTextString& GetFolder() const { return m_Folder; }
  const CTextString& GetScanPath() const { return m_ScanPath; }
  const CTextString& GetSourceText() const { return m_SourceText; }
  bool IsRescanPending() const { return m_RescanPending != 0; }
  // Scans now when a source is waiting to be scanned.
  void PerformPendingRescan();
  // The object when it is of the class (or derived), else null: the object is
  // deleted and out cleared.
  static CObject* KeepIfKindOf(CObject* object, const CClassInfo* itemClass, CObject** out);

 private:
  struct Item;
  class Collector;

  Item* ItemAt(int index) const { return static_cast<Item*>(m_Items.GetAt(uint32_t(index))); }
  bool IsValidIndex(int index) const { return index >= 0 && uint32_t(index) < m_Items.GetCount(); }
  void Scan();
  void ScanPass(const char* scanFolder, const char* extension, bool folderPass, uint32_t flags);
  void NormaliseNames(const CTextString& root, const char* extension);
  void SortAndMergeNames();
  void RebuildFolderTree();

  CPtrArray m_Items;  // Item records
  CTextString m_Folder;
  CTextString m_ScanPath;
  CTextString m_CollectionName;
  CFolderTreeVirtualArray* m_FolderTree = nullptr;
  uint8_t m_RescanPending = 0;
  CTextString m_SourceText;
  uint32_t m_ScanFlags = 0;
  CLibraryKind m_Kind;
};

// The fatal report of an item that a collection holds but whose object cannot
// be made (its file unreadable or holding another class): names the item, the
// list and the item's file.
[[noreturn]] void ReportUnreadableItem(CNamedObjectLibraryBase& library, int index);

// The class template behind every collection: items are objects of class T (or
// derived), created by the item class's information for new items.
template <class T>
class NamedObjectLibrary : public CNamedObjectLibraryBase {
 public:
  explicit NamedObjectLibrary(const CLibraryKind& kind) : CNamedObjectLibraryBase(kind) {}

  T* GetItem(int index) { return static_cast<T*>(CNamedObjectLibraryBase::GetItem(index)); }
  // The item of that name (or file-name part), made on first use; a name the
  // collection does not hold is the named lists' fatal not-found report.
  T* FindOrDie(const char* name) { return GetItem(FindNameTextOrDie(name, -1)); }
  // The same for an item the caller cannot do without: one whose object cannot
  // be made is fatal too (ReportUnreadableItem).
  T* GetRequiredItem(const char* name) {
    const int index = FindNameTextOrDie(name, -1);
    T* item = GetItem(index);
    if (!item) ReportUnreadableItem(*this, index);
    return item;
  }
  CClassInfo* GetItemClassInfo() override { return T::GetStaticClassInfo(); }
  // GetItem casts: a file that names a class outside T leaves its item without
  // an object, as an unreadable file does.
  CObject* CreateItemFromFile(const char* folder, const char* name, CObject** out) override {
    return KeepIfKindOf(CNamedObjectLibraryBase::CreateItemFromFile(folder, name, out), T::GetStaticClassInfo(), out);
  }
};

// ------------------------------------------------------------ the registry
class CResourceCollectionRegistry : public CNamedListBase {
 public:
  struct Entry {
    CTextString name;
    CTextString folder;
    CResourceCollection* collection;
    ItemReferenceFactory factory;
    uint8_t flags;
  };

  CResourceCollectionRegistry();
  ~CResourceCollectionRegistry() override;

  // Appends an entry (the first call also installs the registry's source-file
  // locator); its index.
  int Register(const char* name, const char* folder, CResourceCollection* collection, ItemReferenceFactory factory,
               uint8_t flags);
  // Removes every entry of a collection that is being destroyed.
  void Unregister(const CResourceCollection* collection);
  // Every entry with a folder gets it as its collection's source (scanned at
  // the first access). Called once by the start-up code after mounting.
  void SetUpAll();
  // From the last entry to the first: every loaded item of a collection that
  // can unload is unloaded (the names stay).
  void UnloadAll();

  int GetEntryCount() const { return int(m_Entries.size()); }
  const Entry& GetEntry(int index) const { return *m_Entries[size_t(index)]; }

  const char* GetName(int index) override;
  CTextString GetNameString(int index) override;
  int GetCount() override { return int(m_Entries.size()); }

 private:
  std::vector<Entry*> m_Entries;
  bool m_LocatorInstalled = false;
};

// The process-wide registry, built on first use (which also registers the
// collections queued at load) and destroyed at exit.
CResourceCollectionRegistry& GetResourceCollectionRegistry();

// Load-time registration in a fixed order: registrars only queue; the first use
// of the registry registers the queued collections by (order, name). The getter
// answers the collection (a function-local object, so it exists when called).
using CollectionGetter = CResourceCollection* (*)();
struct CCollectionRegistration {
  CCollectionRegistration(int order, const char* name, const char* folder, CollectionGetter getter);
};

// ------------------------------------------------------------ source files of objects
using SourceFileLocator = bool (*)(const CObject* object, CTextString* path);
using SourceFileSaver = bool (*)(CObject* object, bool* result);
void AddSourceFileLocator(SourceFileLocator locator);
void AddSourceFileSaver(SourceFileSaver saver);
// The locators in order until one answers true; false when none does.
bool FindObjectSourceFile(const CObject* object, CTextString* path);
// A saver's result, else SaveToFile (object, its source file, 0); false without a file.
bool SaveObjectToSourceFile(CObject* object);

// The fatal report of an item asked for while it is being made.
CTextString BuildStuckLoadReport(const char* itemName);

}  // namespace ql
