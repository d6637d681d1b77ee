// Folder-tree and flat virtual arrays over named lists; the resource collections
// keep a folder tree of their items for the toolkit's list and tree controls.
#include "object/VirtualArray.h"

#include <cstring>

#include "core/Message.h"
#include "core/NamedList.h"
#include "core/PlatformHelpers.h"

namespace ql {

namespace {

// Lets a control browse a named list either as a folder tree or as one flat level, using plain
// integer handles. A tree rebuild walks the items in list order, splits each name at its slashes
// and files the item's index under the folder reached, creating folders on the way. Handle lookups
// then rely on the item count and folder table stored by that rebuild, so a changed list needs
// another rebuild before they match it. The flat form stores no entries and asks the list on each
// call.
const int32_t s_ItemAddedMessageId = GetMessageId("CItemAddedToVirtualArrayMessage");

const char* OrEmpty(const char* text) { return text ? text : ""; }

// Folds only ASCII A-Z; other bytes must match exactly. Both buffers must hold at least length
// bytes, which FindSubfolder ensures for the folder name by comparing lengths first.
bool EqualsNoCase(const char* a, const char* b, int length) {
  for (int i = 0; i < length; ++i) {
    int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return false;
  }
  return true;
}

}  // namespace

int32_t GetItemAddedToVirtualArrayMessageId() { return s_ItemAddedMessageId; }

// ------------------------------------------------------------ CVirtualArray

CTextString CVirtualArray::GetFullPath(VirtualHandle handle) {
  // The recursion climbs through GetParent until it meets the root, so for Buttons/Main/OK it
  // returns "Buttons", then "Buttons/Main", then the whole path.
  const VirtualHandle root = GetRoot();
  if (handle == root) return CTextString();
  CTextString path;
  const VirtualHandle parent = GetParent(handle);
  if (parent != root) {
    path = GetFullPath(parent);
    path += "/";
  }
  path += GetName(handle);
  return path;
}

// ------------------------------------------------------------ CVirtualFolder

void CVirtualFolder::DeleteSubfolders() {
  for (size_t i = m_Subfolders.size(); i-- > 0;) delete m_Subfolders[i];
  m_Subfolders.clear();
}

CVirtualFolder* CVirtualFolder::FindSubfolder(const char* part, int length) const {
  for (CVirtualFolder* folder : m_Subfolders)
    if (folder->m_Name.GetLength() == length && EqualsNoCase(folder->m_Name.GetText(), part, length)) return folder;
  return nullptr;
}

// ------------------------------------------------------------ CFolderTreeVirtualArray

CFolderTreeVirtualArray::CFolderTreeVirtualArray(CNamedList* list) : m_Root(CTextString(), nullptr, 0) {
  Rebuild(list);
}

CFolderTreeVirtualArray::~CFolderTreeVirtualArray() = default;  // the root deletes its subfolders

void CFolderTreeVirtualArray::Rebuild(CNamedList* list) {
  m_Root.DeleteSubfolders();
  // The old folder pointers have just been freed, so the table restarts with the root alone at
  // serial 0.
  m_Folders.assign(1, &m_Root);
  m_List = list;
  // Must be set before items are filed, since it is the boundary between item and folder handles.
  // A null list or a negative count gives 0.
  m_ItemCount = list ? uint32_t(list->GetCount() > 0 ? list->GetCount() : 0) : 0;
  m_Root.SetName(list ? list->GetListName() : CTextString());
  // The root object outlives a rebuild, so its items have to be dropped separately from its
  // subfolders.
  m_Root.ClearItems();
  for (uint32_t j = 0; j < m_ItemCount; ++j) GetItemFolder(int32_t(j))->AddItem(int32_t(j));
}

CVirtualFolder* CFolderTreeVirtualArray::GetItemFolder(int32_t index) {
  const char* name = m_List ? OrEmpty(m_List->GetName(index)) : "";
  const char* lastSlash = std::strrchr(name, '/');
  if (!lastSlash) return &m_Root;
  // Only the part before the last slash is passed on: Buttons/Main/OK gives a length of 12,
  // covering "Buttons/Main".
  return FindOrCreateFolder(&m_Root, name, int(lastSlash - name));
}

CVirtualFolder* CFolderTreeVirtualArray::FindOrCreateFolder(CVirtualFolder* folder, const char* path, int length) {
  for (;;) {
    const void* slash = std::memchr(path, '/', size_t(length));
    const int partLength = slash ? int(static_cast<const char*>(slash) - path) : length;
    CVirtualFolder* next = folder->FindSubfolder(path, partLength);
    if (!next) {
      // The serial is the table size before the push below, so m_Folders[serial] is the new
      // folder. Its parent owns it; the table only points to it.
      next = folder->AddSubfolder(
          new CVirtualFolder(CTextString(path, partLength), folder, int32_t(m_Folders.size())));
      m_Folders.push_back(next);
    }
    if (!slash) return next;
    folder = next;
    // Skips the part and its slash: "Buttons/Main" goes from length 12 to 4, leaving "Main", which
    // has no slash and ends the walk.
    path += partLength + 1;
    length -= partLength + 1;
  }
}

CVirtualFolder* CFolderTreeVirtualArray::GetFolder(VirtualHandle handle) const {
  if (handle < 0 || uint32_t(handle) < m_ItemCount) return nullptr;
  // With 10 items, handle 10 is the root and handle 12 is m_Folders[2].
  const uint32_t serial = uint32_t(handle) - m_ItemCount;
  return serial < m_Folders.size() ? m_Folders[serial] : nullptr;
}

VirtualHandle CFolderTreeVirtualArray::GetParent(VirtualHandle handle) {
  if (IsItemHandle(handle)) return FolderHandle(GetItemFolder(handle));
  CVirtualFolder* folder = GetFolder(handle);
  // The root has no parent folder, so FolderHandle turns its null into -1.
  return folder ? FolderHandle(folder->GetParent()) : -1;
}

CTextString CFolderTreeVirtualArray::GetName(VirtualHandle handle) {
  if (IsItemHandle(handle)) return CTextString(GetFileNamePart(OrEmpty(m_List->GetName(handle))));
  CVirtualFolder* folder = GetFolder(handle);
  return folder ? folder->GetName() : CTextString();
}

int CFolderTreeVirtualArray::GetChildCount(VirtualHandle handle) {
  CVirtualFolder* folder = GetFolder(handle);
  return folder ? int(folder->GetItemCount() + folder->GetSubfolderCount()) : 0;
}

VirtualHandle CFolderTreeVirtualArray::GetChild(VirtualHandle handle, int index) {
  if (IsItemHandle(handle)) return 0;
  CVirtualFolder* folder = GetFolder(handle);
  if (!folder || index < 0) return -1;
  if (uint32_t(index) < folder->GetItemCount()) return folder->GetItem(uint32_t(index));
  // With 3 items and 2 subfolders, index 4 becomes subfolder 1 and index 5 is out of range.
  const uint32_t sub = uint32_t(index) - folder->GetItemCount();
  return sub < folder->GetSubfolderCount() ? FolderHandle(folder->GetSubfolder(sub)) : -1;
}

bool CFolderTreeVirtualArray::IsItemEnabled(VirtualHandle handle) {
  // An item handle implies a non-null list, because a null list leaves the item count at 0.
  return IsItemHandle(handle) ? m_List->IsItemEnabled(handle) : true;
}

bool CFolderTreeVirtualArray::IsItemListed(VirtualHandle handle) {
  return IsItemHandle(handle) ? m_List->IsItemListed(handle) : true;
}

// ------------------------------------------------------------ CFlatVirtualArray

CTextString CFlatVirtualArray::GetName(VirtualHandle handle) {
  if (!m_List) return CTextString();
  return handle == -1 ? m_List->GetListName() : m_List->GetNameString(handle);
}

CTextString CFlatVirtualArray::GetDisplayName(VirtualHandle handle) {
  if (!m_List) return CTextString();
  return handle == -1 ? m_List->GetListName() : m_List->GetDisplayName(handle);
}

int CFlatVirtualArray::GetChildCount(VirtualHandle handle) {
  return handle == -1 && m_List ? m_List->GetCount() : 0;
}

VirtualHandle CFlatVirtualArray::GetChild(VirtualHandle handle, int index) {
  // The child's handle is its index, checked against the list's current count.
  return handle == -1 && m_List && index >= 0 && index < m_List->GetCount() ? index : -1;
}

bool CFlatVirtualArray::IsItemEnabled(VirtualHandle handle) {
  return handle == -1 || !m_List ? true : m_List->IsItemEnabled(handle);
}

bool CFlatVirtualArray::IsItemListed(VirtualHandle handle) {
  return handle == -1 || !m_List ? true : m_List->IsItemListed(handle);
}

}  // namespace ql
