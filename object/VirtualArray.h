// Virtual arrays: the entries a list, tree or choice control shows for a named
// list, as a folder tree built from "/" in item names or as one flat level.
#pragma once

#include <cstdint>
#include <vector>

#include "core/TextString.h"

namespace ql {

class CNamedList;

// An entry of a virtual array. In a folder tree a handle below the item count of
// the last rebuild is an item's list index and every other handle is a folder;
// in a flat array the root is -1 and every other handle is an item index.
using VirtualHandle = int32_t;

class CVirtualArray {
 public:
  CVirtualArray() = default;
  CVirtualArray(const CVirtualArray&) = delete;
  CVirtualArray& operator=(const CVirtualArray&) = delete;
  virtual ~CVirtualArray() = default;

  virtual VirtualHandle GetRoot() = 0;
  virtual VirtualHandle GetParent(VirtualHandle handle) = 0;
  virtual CTextString GetName(VirtualHandle handle) = 0;
  virtual CTextString GetDisplayName(VirtualHandle handle) { return GetName(handle); }
  // Empty for the root; else the parent's path and "/" (unless the parent is the
  // root), then the name. The root's own name is never part of a path.
  virtual CTextString GetFullPath(VirtualHandle handle);
  virtual int GetChildCount(VirtualHandle handle) = 0;
  virtual VirtualHandle GetChild(VirtualHandle handle, int index) = 0;
  virtual CNamedList* GetList() { return nullptr; }
  virtual int32_t ReservedQuery(int32_t) { return 0; }
  virtual bool IsItemEnabled(VirtualHandle) { return true; }
  virtual bool IsItemListed(VirtualHandle) { return true; }
};

// One folder of a folder tree: a part of the item names, its subfolders in order
// of creation (owned) and its items in list order.
class CVirtualFolder {
 public:
  CVirtualFolder(const CTextString& name, CVirtualFolder* parent, int32_t serial)
      : m_Name(name), m_Parent(parent), m_Serial(serial) {}
  CVirtualFolder(const CVirtualFolder&) = delete;
  CVirtualFolder& operator=(const CVirtualFolder&) = delete;
  ~CVirtualFolder() { DeleteSubfolders(); }

  // Each subfolder deletes its own subfolders, last first, before it is freed.
  void DeleteSubfolders();

  const CTextString& GetName() const { return m_Name; }
  void SetName(const CTextString& name) { m_Name = name; }
  CVirtualFolder* GetParent() const { return m_Parent; }
  int32_t GetSerial() const { return m_Serial; }
  uint32_t GetSubfolderCount() const { return uint32_t(m_Subfolders.size()); }
  CVirtualFolder* GetSubfolder(uint32_t index) const { return m_Subfolders[index]; }
  uint32_t GetItemCount() const { return uint32_t(m_Items.size()); }
  int32_t GetItem(uint32_t index) const { return m_Items[index]; }

  void AddItem(int32_t index) { m_Items.push_back(index); }
  void ClearItems() { m_Items.clear(); }
  // The subfolder whose name is exactly the part (length and text, ignoring case), or null.
  CVirtualFolder* FindSubfolder(const char* part, int length) const;
  CVirtualFolder* AddSubfolder(CVirtualFolder* folder) {
    m_Subfolders.push_back(folder);
    return folder;
  }

 private:
  CTextString m_Name;
  std::vector<CVirtualFolder*> m_Subfolders;
  std::vector<int32_t> m_Items;
  CVirtualFolder* m_Parent;
  int32_t m_Serial;  // the folder's number in its tree: its handle is item count + serial
};

// Folders from the "/"-separated parts of the item names ("\" is an ordinary
// character here): Buttons/Main/OK is item OK in folder Main inside Buttons.
// Valid for the list as it was at the last rebuild; asking for an item's parent
// walks its name again and creates a folder it needs on that request.
class CFolderTreeVirtualArray : public CVirtualArray {
 public:
  explicit CFolderTreeVirtualArray(CNamedList* list);
  ~CFolderTreeVirtualArray() override;

  void Rebuild(CNamedList* list);

  VirtualHandle GetRoot() override { return FolderHandle(&m_Root); }
  VirtualHandle GetParent(VirtualHandle handle) override;
  CTextString GetName(VirtualHandle handle) override;
  int GetChildCount(VirtualHandle handle) override;
  // Items come before subfolders.
  VirtualHandle GetChild(VirtualHandle handle, int index) override;
  CNamedList* GetList() override { return m_List; }
  bool IsItemEnabled(VirtualHandle handle) override;
  bool IsItemListed(VirtualHandle handle) override;

  uint32_t GetItemCount() const { return m_ItemCount; }
  bool IsItemHandle(VirtualHandle handle) const { return handle >= 0 && uint32_t(handle) < m_ItemCount; }
  // The folder of a folder handle, null for any other handle.
  CVirtualFolder* GetFolder(VirtualHandle handle) const;
  CVirtualFolder* GetItemFolder(int32_t index);
  // Walks path from folder, creating each missing part.
  CVirtualFolder* FindOrCreateFolder(CVirtualFolder* folder, const char* path, int length);
  VirtualHandle FolderHandle(const CVirtualFolder* folder) const {
    return folder ? VirtualHandle(m_ItemCount + uint32_t(folder->GetSerial())) : -1;
  }

 private:
  CNamedList* m_List = nullptr;
  uint32_t m_ItemCount = 0;
  CVirtualFolder m_Root;
  std::vector<CVirtualFolder*> m_Folders;  // by serial; [0] is the root (not owned here)
};

// The list as one level: the root (-1) has the list's items as children.
class CFlatVirtualArray : public CVirtualArray {
 public:
  explicit CFlatVirtualArray(CNamedList* list) : m_List(list) {}
  void SetList(CNamedList* list) { m_List = list; }

  VirtualHandle GetRoot() override { return -1; }
  VirtualHandle GetParent(VirtualHandle) override { return -1; }
  CTextString GetName(VirtualHandle handle) override;
  CTextString GetDisplayName(VirtualHandle handle) override;
  int GetChildCount(VirtualHandle handle) override;
  VirtualHandle GetChild(VirtualHandle handle, int index) override;
  CNamedList* GetList() override { return m_List; }
  bool IsItemEnabled(VirtualHandle handle) override;
  bool IsItemListed(VirtualHandle handle) override;

 private:
  CNamedList* m_List;
};

// The id of the message type "CItemAddedToVirtualArrayMessage" (registered at
// load; no message of that type is sent).
int32_t GetItemAddedToVirtualArrayMessageId();

}  // namespace ql
