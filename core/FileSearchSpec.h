// Folder-scan requests (CFileSearchSpec) and the sinks that receive what a scan
// finds (CFileCollector). Used by the disk scan, the mount tree and the archives.
#pragma once

#include <cstdint>

#include "core/TextString.h"

namespace ql {

// What a scan reports with each name.
struct CFileInfo {
  uint32_t size = 0;       // bytes, low 32 bits
  uint64_t writeTime = 0;  // last write, 100-ns steps since 1601 (UTC)
};

// Receives the names a scan finds.
class CFileCollector {
 public:
  virtual ~CFileCollector() = default;
  virtual int GetCount() const = 0;
  virtual void Add(const char* name, const CFileInfo& info) = 0;
  virtual bool Contains(const char* name) const = 0;
};

// False when the collector already holds the name; otherwise adds it.
bool AddUnique(CFileCollector* collector, const char* name, uint32_t size, uint64_t writeTime);

// Counts what it is given and never reports a name as taken.
class CFileCounter : public CFileCollector {
 public:
  int GetCount() const override { return m_Count; }
  void Add(const char*, const CFileInfo&) override { ++m_Count; }
  bool Contains(const char*) const override { return false; }

 private:
  int m_Count = 0;
};

// A folder-scan request. The folder and prefix texts are borrowed: they must
// outlive every scan made with the request.
class CFileSearchSpec {
 public:
  static constexpr int kMaxExtensions = 5;

  CFileSearchSpec();
  ~CFileSearchSpec();
  CFileSearchSpec(const CFileSearchSpec&) = default;
  CFileSearchSpec& operator=(const CFileSearchSpec&) = default;

  // Recurse mode 1, files, relative names, no folder, no prefix, no extensions
  // (the extension strings keep their text).
  void Reset();
  // A leading "." is dropped; a sixth and later extension is ignored.
  void AddExtension(const char* extension);
  // Files in the folder with that one extension ("" lists every file).
  void SetFilesWithExtension(const char* folder, const char* extension);
  // Folders in the folder; with the flag only those whose names begin with "-".
  void SetFolders(const char* folder, bool dashPrefix);
  void SetFolder(const char* folder) { m_Folder = folder; }
  void SetNamePrefix(const char* prefix) { m_NamePrefix = prefix; }
  void SetRecurseMode(uint32_t mode) { m_RecurseMode = mode; }
  void SetBareNames(bool bare) { m_BareNames = bare ? 1 : 0; }
  void SetFolderSearch(bool folders) { m_FolderSearch = folders ? 1 : 0; }

  int GetExtensionCount() const { return static_cast<int>(m_ExtensionCount); }
  const CTextString& GetExtension(int index) const { return m_Extensions[index]; }
  bool IsFolderSearch() const { return m_FolderSearch != 0; }
  uint32_t GetRecurseMode() const { return m_RecurseMode; }
  bool GetBareNames() const { return m_BareNames != 0; }
  const char* GetFolder() const { return m_Folder ? m_Folder : ""; }         // "" when none
  const char* GetNamePrefix() const { return m_NamePrefix ? m_NamePrefix : ""; }

 private:
  uint32_t m_RecurseMode;   // 0 every subfolder, 1 all but "-" names, 2 none
  uint32_t m_FolderSearch;  // 0 files, 1 folders
  uint32_t m_BareNames;     // 0 paths relative to the scan root, 1 names alone
  const char* m_Folder;     // empty or ending in "/"
  const char* m_NamePrefix;
  uint32_t m_ExtensionCount;
  CTextString m_Extensions[kMaxExtensions];  // without the leading "."
};

}  // namespace ql
