// Resource collections: the folder scan and its name rules, load on demand with
// the self-reference guard, usage records, the collection registry and the
// source-file locators. Fonts, frames, sequences, forms and catalogues use it.
#include "object/ResourceCollection.h"

#include <algorithm>
#include <vector>

#include "object/ClassInfo.h"
#include "core/FatalError.h"
#include "files/FileHandle.h"
#include "core/FileSearchSpec.h"
#include "files/FolderScan.h"
#include "object/Object.h"
#include "core/PlatformHelpers.h"
#include "core/SmallBlockAllocator.h"
#include "object/VirtualArray.h"

namespace ql {

namespace {

CResourceCollectionRegistry* g_LiveRegistry = nullptr;  // null before the registry exists and after its end
// Set while DrainCollectionQueue runs. RegisterAs asks for the registry again from inside the
// drain, and this flag makes that nested call return it instead of starting a second drain.
bool g_QueueDraining = false;
// Once set, a new CCollectionRegistration registers its collection at once instead of queueing it.
bool g_QueueDrained = false;

// The name and folder are kept as bare pointers, so their text must stay alive until the queue is
// drained.
struct QueuedCollection {
  int order;
  const char* name;
  const char* folder;
  CollectionGetter getter;
};

// A function-local static exists from its first use, so registration objects in other source files
// can push here during static initialisation, whatever order those files start in. Locators and
// Savers rely on the same thing.
std::vector<QueuedCollection>& CollectionQueue() {
  static std::vector<QueuedCollection> queue;
  return queue;
}

std::vector<SourceFileLocator>& Locators() {
  static std::vector<SourceFileLocator> locators;
  return locators;
}

std::vector<SourceFileSaver>& Savers() {
  static std::vector<SourceFileSaver> savers;
  return savers;
}

bool IsSeparator(int c) { return c == '/' || c == '\\'; }

// folder + "/" + name, without a leading "/" for an empty folder.
CTextString JoinFolder(const CTextString& folder, const CTextString& name) {
  // "Forms" and "Main" give "Forms/Main"; an empty folder and "Main" give plain "Main", which
  // keeps the path relative.
  if (folder.IsEmpty()) return name;
  CTextString path = folder;
  path += "/";
  path += name;
  return path;
}

// The locator that Register installs. Entries are asked in registration order and the first
// collection that knows the object supplies the path.
bool LocateInRegisteredCollections(const CObject* object, CTextString* path) {
  if (!g_LiveRegistry) return false;
  for (int i = 0; i < g_LiveRegistry->GetEntryCount(); ++i) {
    CResourceCollection* collection = g_LiveRegistry->GetEntry(i).collection;
    if (collection && collection->FindSourceFileOf(object, path)) return true;
  }
  return false;
}

void DrainCollectionQueue() {
  std::vector<QueuedCollection> queue;
  // The queue is moved into a local vector first, so a push made while the getters run cannot
  // invalidate the loop below.
  queue.swap(CollectionQueue());
  // Static initialisation order across source files is not fixed, so sorting by order and then by
  // name gives the registry a repeatable sequence. Full ties keep their queue order.
  std::stable_sort(queue.begin(), queue.end(), [](const QueuedCollection& a, const QueuedCollection& b) {
    if (a.order != b.order) return a.order < b.order;
    return CompareNameText(a.name, b.name) < 0;
  });
  for (const QueuedCollection& queued : queue)
    if (CResourceCollection* collection = queued.getter()) collection->RegisterAs(queued.name, queued.folder);
}

}  // namespace

// ------------------------------------------------------------ usage and the abstract collection

void CResourceUsage::Touch() {
  // GetItem calls this on each fetch that reaches an item, so the counts rise even when the load
  // left no object.
  lastUseTick = GetTicks();
  ++usesSinceLoad;
  ++totalUses;
}

CResourceCollection::~CResourceCollection() {
  // A collection can outlive the registry, and then there is nothing left to unregister from.
  // Otherwise its entries must go now, or they would point at a destroyed collection.
  if (g_LiveRegistry) g_LiveRegistry->Unregister(this);
}

// Starts a new round of usage marking: with visited cleared, NoteItemUsed walks an item's owned
// objects again. The tag is left as it was.
void CResourceCollection::ClearUsageFlags() {
  const int count = GetCount();
  for (int i = 0; i < count; ++i)
    if (CResourceUsage* usage = GetItemUsage(i)) usage->used = usage->visited = 0;
}

bool CResourceCollection::WasItemUsed(int index) {
  CResourceUsage* usage = GetItemUsage(index);
  return usage && usage->used != 0;
}

bool CResourceCollection::GetItemTag(int index) {
  CResourceUsage* usage = GetItemUsage(index);
  return usage && usage->tag != 0;
}

void CResourceCollection::SetItemTag(int index, bool value) {
  if (CResourceUsage* usage = GetItemUsage(index)) usage->tag = value ? 1 : 0;
}

// Stores the byte unchanged in the same field SetItemTag uses, so GetItemTag reports true for any
// non-zero value.
void CResourceCollection::SetItemFlag(int index, uint8_t value) {
  if (CResourceUsage* usage = GetItemUsage(index)) usage->tag = value;
}

// Real item names win over aliases, which are searched only when the direct lookup fails. A null
// name is looked up among the aliases as empty text.
int CResourceCollection::FindNameText(const char* name, int hint) {
  const int index = CNamedListBase::FindNameText(name, hint);
  return index >= 0 ? index : m_Aliases.FindAlias(name ? name : "");
}

CTextString BuildStuckLoadReport(const char* itemName) {
  CTextString text("Got stuck in an infinite loop while trying to load \"");
  text += itemName ? itemName : "";
  text +=
      "\".  This is usually caused by that file refering to itself.  The actions in this file need to be re-scripted "
      "to go through a canned object or relay or some other indirect method";
  return text;
}

// ------------------------------------------------------------ the library body

struct CNamedObjectLibraryBase::Item {
  QL_POOL_ALLOCATED
  CTextString name;  // relative to the folder, without extension
  // Owned by the item. Null until a load succeeds and again after UnloadItem.
  CObject* object = nullptr;
  // Non-zero while LoadItem is working on this item. GetItem treats meeting it as proof that the
  // load has come back to itself.
  uint8_t loading = 0;
  CResourceUsage usage;
};

// Takes every name it is given (duplicates too): a collection scan marks every
// archive member it reaches as listed.
class CNamedObjectLibraryBase::Collector : public CFileCollector {
 public:
  explicit Collector(CPtrArray* items) : m_Items(items) {}
  int GetCount() const override { return int(m_Items->GetCount()); }
  void Add(const char* name, const CFileInfo&) override {
    Item* item = new Item;
    item->name = name;
    m_Items->Add(item);
  }
  // Answering false lets duplicates through during the scan; SortAndMergeNames removes them
  // afterwards.
  bool Contains(const char*) const override { return false; }

 private:
  CPtrArray* m_Items;
};

CNamedObjectLibraryBase::CNamedObjectLibraryBase(const CLibraryKind& kind) : m_Kind(kind) {}

CNamedObjectLibraryBase::~CNamedObjectLibraryBase() {
  // The derived part is already gone here, so the qualified call spells out which version runs.
  // Loaded objects are deleted with their items.
  CNamedObjectLibraryBase::RemoveAllItems();
  delete m_FolderTree;
}

void CNamedObjectLibraryBase::PerformPendingRescan() {
  if (!m_RescanPending) return;
  // Cleared before scanning, so an accessor called back during Scan does not start another scan.
  m_RescanPending = 0;
  Scan();
}

// Only records the source; the folder is read when an accessor next runs PerformPendingRescan. A
// null name leaves the registration alone, which is what SetUpAll needs for collections that
// already have an entry.
void CNamedObjectLibraryBase::SetSource(const char* name, const char* source, uint32_t scanFlags) {
  m_RescanPending = 1;
  m_SourceText = source;
  m_ScanFlags = scanFlags;
  if (name) {
    m_CollectionName = name;
    GetResourceCollectionRegistry().Register(name, nullptr, this, GetItemReferenceFactory(), 0);
  }
}

int CNamedObjectLibraryBase::RegisterAs(const char* name, const char* folder) {
  m_CollectionName = name;
  return GetResourceCollectionRegistry().Register(name, folder, this, GetItemReferenceFactory(), 0);
}

// ------------------------------------------------------------ scanning

void CNamedObjectLibraryBase::Scan() {
  // Deletes the loaded objects too, so pointers obtained earlier from GetItem do not survive a
  // rescan.
  RemoveAllItems();
  // A bar splits the source into the folder names are relative to and the part to scan.
  // "Forms|Menu" scans "Forms/Menu/" but strips only "Forms/", so a file Main found there is
  // listed as "Menu/Main".
  const int bar = m_SourceText.FindChar('|');
  m_Folder = bar >= 0 ? m_SourceText.Left(bar) : m_SourceText;
  m_ScanPath = m_SourceText;
  if (bar >= 0) m_ScanPath.SetAt(bar, '/');

  const char* const firstExtension = GetFirstPassExtension();
  CTextString scanFolder = m_ScanPath.IsEmpty() ? CTextString() : m_ScanPath + "/";
  CTextString root = m_Folder.IsEmpty() ? CTextString() : m_Folder + "/";
  // Without a first-pass extension the pass collects folders instead of files.
  ScanPass(scanFolder.GetText(), firstExtension, firstExtension == nullptr, m_ScanFlags);
  const char* passExtension = firstExtension;
  const char* const fallback = GetFallbackExtension();
  // The Cache folder is tried only when the first pass found nothing. The root changes along with
  // it, so the names come out the same as they would from the normal folder.
  if (m_Items.GetCount() == 0 && fallback) {
    scanFolder = JoinFolder(CTextString("Cache"), m_ScanPath) + "/";
    root = JoinFolder(CTextString("Cache"), m_Folder) + "/";
    ScanPass(scanFolder.GetText(), fallback, false, m_ScanFlags);
    // NormaliseNames must strip the extension of the pass that actually filled the list.
    passExtension = fallback;
  }
  // The order matters: stripping prefixes, extensions and dashes can change the sort order and
  // make two names equal, and the folder tree must be built from the merged list.
  NormaliseNames(root, passExtension);
  SortAndMergeNames();
  RebuildFolderTree();
}

void CNamedObjectLibraryBase::ScanPass(const char* scanFolder, const char* extension, bool folderPass,
                                       uint32_t flags) {
  CFileSearchSpec spec;
  if (folderPass)
    spec.SetFolders(scanFolder, true);
  else
    spec.SetFilesWithExtension(scanFolder, extension);
  spec.SetRecurseMode(1);
  // Names must arrive with their folder, because NormaliseNames strips the root itself.
  spec.SetBareNames(false);
  Collector collector(&m_Items);
  ScanFolder(&collector, spec, flags);
}

// Turns found paths into item names. With root "Forms/" and extension "frm",
// "Forms/Menu/-Main.frm" becomes "Menu/-Main" and then "Menu/Main": one leading dash is dropped
// from the file part, not from the folders.
void CNamedObjectLibraryBase::NormaliseNames(const CTextString& root, const char* extension) {
  const CTextString suffix = extension ? CTextString(".") + extension : CTextString();
  for (uint32_t i = 0; i < m_Items.GetCount(); ++i) {
    CTextString& name = ItemAt(int(i))->name;
    name.StripPrefix(root);
    if (extension) name.StripSuffix(suffix);
    const int fileStart = int(GetFileNamePart(name.GetText()) - name.GetText());
    if (name.GetAt(fileStart) == '-') name.Delete(fileStart, 1);
  }
  // Names come from folders and archives: one that could leave the folder
  // (".." parts, absolute or drive forms, ":" or ";") is no item.
  for (uint32_t i = m_Items.GetCount(); i-- > 0;) {
    // Walking backwards keeps the indices still to be visited valid after a removal.
    Item* item = ItemAt(int(i));
    if (IsConfinedName(item->name.GetText(), size_t(item->name.GetLength()))) continue;
    m_Items.RemoveAt(i);
    delete item->object;
    delete item;
  }
}

void CNamedObjectLibraryBase::SortAndMergeNames() {
  const uint32_t count = m_Items.GetCount();
  std::vector<Item*> sorted(count);
  for (uint32_t i = 0; i < count; ++i) sorted[i] = ItemAt(int(i));
  // The sort is stable, so among names equal but for case the one found earliest by the scan comes
  // first and is the one kept below.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Item* a, const Item* b) { return a->name.CompareNoCase(b->name) < 0; });
  for (uint32_t i = 0; i < count; ++i) m_Items.SetAt(i, sorted[i]);
  SetSorted(true);
  // Names that differ only in letter case are one item: the first one stays.
  for (uint32_t i = count; i-- > 1;) {
    // Each item is compared with its predecessor from the end. In "Big", "big", "Cat", index 2
    // stays and index 1 is removed as a repeat of index 0.
    if (ItemAt(int(i))->name.CompareNoCase(ItemAt(int(i - 1))->name) != 0) continue;
    Item* duplicate = ItemAt(int(i));
    m_Items.RemoveAt(i);
    delete duplicate->object;
    delete duplicate;
  }
}

void CNamedObjectLibraryBase::RebuildFolderTree() {
  delete m_FolderTree;
  // Nulled so the member does not point at the deleted tree while the new one is being built.
  m_FolderTree = nullptr;
  m_FolderTree = new CFolderTreeVirtualArray(this);
}

// Neither rescans nor touches the folder tree, so Scan and the destructor can both use it.
void CNamedObjectLibraryBase::RemoveAllItems() {
  for (uint32_t i = m_Items.GetCount(); i-- > 0;) {
    Item* item = ItemAt(int(i));
    delete item->object;
    delete item;
  }
  m_Items.RemoveAll();
}

void CNamedObjectLibraryBase::RemoveAll() {
  // A pending scan has to run first; left pending, it would refill the list at the next access.
  PerformPendingRescan();
  RemoveAllItems();
  if (m_FolderTree) RebuildFolderTree();
}

// ------------------------------------------------------------ items

int CNamedObjectLibraryBase::GetCount() {
  PerformPendingRescan();
  return int(m_Items.GetCount());
}

// The text belongs to the item, so the pointer is good only until the item is removed or renamed.
// An invalid index gives null here, but empty text from GetNameString.
const char* CNamedObjectLibraryBase::GetName(int index) {
  PerformPendingRescan();
  return IsValidIndex(index) ? ItemAt(index)->name.GetText() : nullptr;
}

CTextString CNamedObjectLibraryBase::GetNameString(int index) {
  PerformPendingRescan();
  return IsValidIndex(index) ? ItemAt(index)->name : CTextString();
}

CResourceUsage* CNamedObjectLibraryBase::GetItemUsage(int index) {
  PerformPendingRescan();
  return IsValidIndex(index) ? &ItemAt(index)->usage : nullptr;
}

CObject* CNamedObjectLibraryBase::GetItem(int index) {
  PerformPendingRescan();
  const uint32_t count = m_Items.GetCount();
  if (count == 0) return nullptr;
  // An index out of range falls back to the first item. That includes -1, which becomes 4294967295
  // as unsigned.
  if (uint32_t(index) >= count) index = 0;
  Item* item = ItemAt(index);
  // Reached when, for example, loading A fetches B and loading B fetches A again. Without this
  // stop, the inner call would get an object that is not finished.
  if (item->loading) FatalDataError("Fatal Error", BuildStuckLoadReport(item->name.GetText()).GetText());
  if (!item->object) LoadItem(index);
  item->usage.Touch();
  return item->object;
}

// Splits at the last separator of the joined path: folder "Forms" with item "Menu/Main" gives
// "Forms/Menu" and "Main". Without a separator the folder part is empty.
void CNamedObjectLibraryBase::GetItemFileParts(int index, CTextString* folder, CTextString* name) const {
  const CTextString path = JoinFolder(m_Folder, IsValidIndex(index) ? ItemAt(index)->name : CTextString());
  const char* text = path.GetText();
  int split = -1;
  for (int i = path.GetLength(); i-- > 0;)
    if (IsSeparator(text[i])) {
      split = i;
      break;
    }
  *folder = split >= 0 ? path.Left(split) : CTextString();
  *name = split >= 0 ? path.Tail(split + 1) : path;
}

void CNamedObjectLibraryBase::LoadItem(int index) {
  if (!IsValidIndex(index)) return;
  Item* item = ItemAt(index);
  // An object already present is kept, and a load in progress is not entered twice.
  if (item->object || item->loading) return;
  item->loading = 1;
  // The flag is cleared also when a fatal report unwinds through a test handler.
  struct LoadingScope {
    Item* item;
    ~LoadingScope() { item->loading = 0; }
  } scope{item};
  CTextString folder, fileName;
  GetItemFileParts(index, &folder, &fileName);
  // The loader also receives the address of the item's slot. Storing the return value afterwards
  // makes the slot end up with the final result, including null when loading failed.
  CObject* object = CreateItemFromFile(folder.GetText(), fileName.GetText(), &item->object);
  item->object = object;
  item->usage.MarkLoaded();
}

CObject* CNamedObjectLibraryBase::CreateItemFromFile(const char* folder, const char* name, CObject** out) {
  CTextString path = JoinFolder(CTextString(folder), CTextString(name));
  if (m_Kind.itemExtension) {
    path += ".";
    path += m_Kind.itemExtension;
  }
  return LoadObjectFromFile(path.GetText(), 0, true, out);
}

// Takes over the object: one of the wrong class is deleted and null returned. The caller's slot is
// cleared before the delete so it is not left pointing at freed memory.
CObject* CNamedObjectLibraryBase::KeepIfKindOf(CObject* object, const CClassInfo* itemClass, CObject** out) {
  if (!object || object->IsKindOf(itemClass)) return object;
  if (out) *out = nullptr;
  delete object;
  return nullptr;
}

// Reports through FatalDataError, naming the item, its list, its file and the expected class, or
// "object" when the library has no item class.
void ReportUnreadableItem(CNamedObjectLibraryBase& library, int index) {
  CTextString path;
  library.GetItemDataPath(index, &path);
  CTextString text("The game is looking for some data but can not read it.  The item we are looking for is \"");
  text += library.GetNameString(index);
  text += "\" which should be in the \"";
  text += library.GetListName();
  text += "\" list.  Its file \"";
  text += path;
  text += "\" does not hold a readable ";
  text += library.GetItemClassInfo() ? library.GetItemClassInfo()->GetTypeName() : "object";
  text += ".";
  FatalDataError("Fatal Not Found Error", text.GetText());
}

// An invalid index still yields a path, only without an item name, so callers that need a real
// file check the index first, as FindSourceFileOf does.
void CNamedObjectLibraryBase::GetItemPath(int index, CTextString* path) {
  PerformPendingRescan();
  *path = JoinFolder(m_Folder, IsValidIndex(index) ? ItemAt(index)->name : CTextString());
  if (m_Kind.itemExtension) {
    *path += ".";
    *path += m_Kind.itemExtension;
  }
}

CClassInfo* CNamedObjectLibraryBase::GetObjectClassInfo(int index) {
  // Finding the class loads the item if necessary and counts as a use of it.
  CObject* object = GetItem(index);
  return object ? object->GetClassInfo() : nullptr;
}

// Looks at the current list without scanning or loading, so UnloadAll can ask it without bringing
// anything into memory.
bool CNamedObjectLibraryBase::IsObjectLoaded(int index) { return IsValidIndex(index) && ItemAt(index)->object; }

bool CNamedObjectLibraryBase::IsObjectLoading(int index) {
  return IsValidIndex(index) && ItemAt(index)->loading != 0;
}

// The library owns the tree and replaces it whenever the list is rebuilt, so callers should not
// hold on to the pointer.
CVirtualArray* CNamedObjectLibraryBase::GetVirtualArray() {
  PerformPendingRescan();
  if (!m_FolderTree) RebuildFolderTree();
  return m_FolderTree;
}

void CNamedObjectLibraryBase::NoteItemUsed(int index) {
  PerformPendingRescan();
  const uint32_t count = m_Items.GetCount();
  // Here -1 means no item and marks nothing, whereas other out-of-range indices fall back to item
  // 0 as in GetItem.
  if (count == 0 || index == -1) return;
  if (uint32_t(index) >= count) index = 0;
  Item* item = ItemAt(index);
  item->usage.used = 1;
  GetItem(index);
  if (item->usage.visited) return;
  // Set before the visit, so objects that refer to each other in a circle cannot make the walk
  // endless.
  item->usage.visited = 1;
  if (item->object) item->object->VisitOwnedObjects();
}

void CNamedObjectLibraryBase::UnloadItem(int index) {
  PerformPendingRescan();
  if (!IsValidIndex(index)) return;
  Item* item = ItemAt(index);
  if (!item->object) return;
  CObject* object = item->object;
  // Detached before the delete, so code run by the object's destructor already sees the item as
  // unloaded. The item stays listed, and the next GetItem loads it again.
  item->object = nullptr;
  delete object;
  item->usage.MarkUnloaded();
  item->loading = 0;
}

int CNamedObjectLibraryBase::IndexOfObject(const CObject* object) {
  if (m_RescanPending) return 0;
  // The null test matters because unloaded items hold a null object and would otherwise match a
  // null argument.
  for (uint32_t i = 0; i < m_Items.GetCount(); ++i)
    if (object && ItemAt(int(i))->object == object) return int(i);
  return -1;
}

bool CNamedObjectLibraryBase::FindSourceFileOf(const CObject* object, CTextString* path) {
  // Asking where an object came from does not set off a scan, and objects of another class are
  // turned away before the list is walked.
  if (m_RescanPending || !object || !object->IsKindOf(GetItemClassInfo())) return false;
  const int index = IndexOfObject(object);
  if (index < 0) return false;
  GetItemPath(index, path);
  return true;
}

int CNamedObjectLibraryBase::AddNewItem(const CTextString& name) {
  // Scanning now keeps a pending rescan from deleting the new item later.
  PerformPendingRescan();
  // The extension is added back when paths are built, so it is stripped here. In a library without
  // one, a single trailing dot goes instead: "Main." becomes "Main".
  CTextString itemName = name;
  if (m_Kind.itemExtension)
    itemName.StripSuffix(CTextString(".") + m_Kind.itemExtension);
  else if (itemName.GetLength() > 0 && itemName.GetAt(itemName.GetLength() - 1) == '.')
    itemName.Delete(itemName.GetLength() - 1, 1);
  CClassInfo* info = GetItemClassInfo();
  // With an abstract or absent item class the item is still listed, but without an object and
  // without being saved.
  CObject* object = info && !info->IsAbstract() ? info->CreateInstance() : nullptr;
  if (object) object->ResetProperties();
  Item* item = new Item;
  item->name = itemName;
  item->object = object;
  const int index = m_Items.Add(item);
  // The item went to the end of the list, which may break the name order.
  SetSorted(false);
  RebuildFolderTree();
  // Saving comes after the item is listed, because the locator finds the file by looking the
  // object up in the collection's items.
  if (object) SaveObjectToSourceFile(object);
  return index;
}

// ------------------------------------------------------------ the registry

CResourceCollectionRegistry::CResourceCollectionRegistry() { g_LiveRegistry = this; }

CResourceCollectionRegistry::~CResourceCollectionRegistry() {
  if (g_LiveRegistry == this) g_LiveRegistry = nullptr;
  // Only the entries belong to the registry; the collections they point to are not deleted.
  for (Entry* entry : m_Entries) delete entry;
}

CResourceCollectionRegistry& GetResourceCollectionRegistry() {
  static CResourceCollectionRegistry registry;
  // The first caller drains the queue, so queued collections are registered before that caller
  // gets the registry back.
  if (!g_QueueDrained && !g_QueueDraining) {
    g_QueueDraining = true;
    DrainCollectionQueue();
    g_QueueDraining = false;
    g_QueueDrained = true;
  }
  return registry;
}

CCollectionRegistration::CCollectionRegistration(int order, const char* name, const char* folder,
                                                 CollectionGetter getter) {
  if (g_QueueDrained) {
    if (CResourceCollection* collection = getter()) collection->RegisterAs(name, folder);
    return;
  }
  // Queueing puts off calling the getter, and with it any work the getter does, until the registry
  // is first asked for.
  CollectionQueue().push_back({order, name, folder, getter});
}

int CResourceCollectionRegistry::Register(const char* name, const char* folder, CResourceCollection* collection,
                                          ItemReferenceFactory factory, uint8_t flags) {
  // One locator serves all entries, so it is installed with the first registration only.
  if (!m_LocatorInstalled) {
    m_LocatorInstalled = true;
    AddSourceFileLocator(&LocateInRegisteredCollections);
  }
  Entry* entry = new Entry{CTextString(name), CTextString(folder), collection, factory, flags};
  m_Entries.push_back(entry);
  // The index is a position in the list, so it shifts when an earlier entry is unregistered.
  return int(m_Entries.size()) - 1;
}

// Goes on after a match, because a collection can have several entries, for instance one from
// RegisterAs and one from a named SetSource.
void CResourceCollectionRegistry::Unregister(const CResourceCollection* collection) {
  for (size_t i = m_Entries.size(); i-- > 0;) {
    if (m_Entries[i]->collection != collection) continue;
    delete m_Entries[i];
    m_Entries.erase(m_Entries.begin() + std::ptrdiff_t(i));
  }
}

void CResourceCollectionRegistry::SetUpAll() {
  // The size is read anew on each pass and entries are separate heap objects, so a registration
  // made during SetSource neither breaks the loop nor moves the current entry.
  for (size_t i = 0; i < m_Entries.size(); ++i) {
    const Entry& entry = *m_Entries[i];
    // Entries without a folder are passed over and keep whatever source they were given.
    if (entry.folder.IsNotEmpty() && entry.collection) entry.collection->SetSource(nullptr, entry.folder.GetText(), 0);
  }
}

void CResourceCollectionRegistry::UnloadAll() {
  // Collections are unloaded in reverse order of registration. Their items stay listed and can be
  // loaded again on demand.
  for (size_t i = m_Entries.size(); i-- > 0;) {
    CResourceCollection* collection = m_Entries[i]->collection;
    if (!collection || !collection->CanUnload()) continue;
    const int count = collection->GetCount();
    for (int j = 0; j < count; ++j)
      if (collection->IsObjectLoaded(j)) collection->UnloadItem(j);
  }
}

const char* CResourceCollectionRegistry::GetName(int index) {
  return index >= 0 && size_t(index) < m_Entries.size() ? m_Entries[size_t(index)]->name.GetText() : nullptr;
}

CTextString CResourceCollectionRegistry::GetNameString(int index) {
  return index >= 0 && size_t(index) < m_Entries.size() ? m_Entries[size_t(index)]->name : CTextString();
}

// ------------------------------------------------------------ source files of objects

void AddSourceFileLocator(SourceFileLocator locator) { Locators().push_back(locator); }

void AddSourceFileSaver(SourceFileSaver saver) { Savers().push_back(saver); }

bool FindObjectSourceFile(const CObject* object, CTextString* path) {
  for (SourceFileLocator locator : Locators())
    if (locator(object, path)) return true;
  return false;
}

bool SaveObjectToSourceFile(CObject* object) {
  // A saver that returns true has taken charge of the object, and its result is final even when it
  // is false. Only when all savers decline is the file looked up through the locators.
  for (SourceFileSaver saver : Savers()) {
    bool result = false;
    if (saver(object, &result)) return result;
  }
  CTextString path;
  // An object that no locator recognises has no file to go to, so nothing is written.
  if (!FindObjectSourceFile(object, &path)) return false;
  return object->SaveToFile(path.GetText(), 0);
}

}  // namespace ql
