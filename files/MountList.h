// The mount tree: stored zip archives mounted at virtual folders over the disk,
// in mount order (the newest wins), and the start-up mounting. The file layer
// reaches it through the archive resolver it registers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "files/FileHandle.h"
#include "core/TextString.h"

namespace ql {

class CFileCollector;
class CFileSearchSpec;
class CZipArchive;

// One node of the mount tree, holding at most one archive.
class CMountFolder {
 public:
  CMountFolder(CMountFolder* parent, const char* name, size_t length);
  ~CMountFolder();
  CMountFolder(const CMountFolder&) = delete;
  CMountFolder& operator=(const CMountFolder&) = delete;

  CMountFolder* FindChild(const char* name, size_t length) const;  // case-insensitive, exact length
  CMountFolder* FindOrAddChild(const char* name, size_t length);
  // Opens the archive into this node (replacing one held before); on failure the
  // node keeps no archive.
  bool AttachArchive(const char* archivePath, bool writable, const char* mountPath, bool deferDirectory,
                     uint32_t openFlags);
  // The names from below the root to this node joined with "/".
  CTextString GetFullPath() const;
  // Children first (by the recurse mode), then this node's archive.
  void ListFolder(CFileCollector* collector, const CFileSearchSpec& spec);

  CMountFolder* GetParent() const { return m_Parent; }
  const CTextString& GetName() const { return m_Name; }
  CZipArchive* GetArchive() const { return m_Archive.get(); }
  size_t GetChildCount() const { return m_Children.size(); }
  CMountFolder* GetChild(size_t i) const { return m_Children[i].get(); }

 private:
  CMountFolder* m_Parent;
  CTextString m_Name;
  std::vector<std::unique_ptr<CMountFolder>> m_Children;
  std::unique_ptr<CZipArchive> m_Archive;
};

// The process-wide list of mount roots, in mount order. Lookups ask the roots
// from the newest to the oldest.
class CMountList : public CArchiveResolver {
 public:
  CMountList();
  ~CMountList() override;

  // Mounts the archive at mountPath ("" or "/" for the root, else folder names
  // each followed by "/"), in a new root or in the newest one.
  bool Mount(const char* archivePath, bool newRoot, bool writable, const char* mountPath, bool deferDirectory,
             uint32_t openFlags);
  CFileStream* OpenMember(const char* path, uint32_t flags) override;
  // The queries fall through the roots as OpenMember does: the newest root
  // whose archive for the path holds the member answers (with FileOpenListedOnly,
  // only a member a scan listed); a path no root holds is absent (time 0).
  bool Exists(const char* path, uint32_t flags);
  uint64_t GetFileTime(const char* path, uint32_t flags) override;
  bool IsWritable(const char* path, bool* writable);
  bool HoldsWritableMember(const char* path) override;
  void List(CFileCollector* collector, const CFileSearchSpec& spec);

  // The archives-mounted flag: set only by MountArchives when it mounted something.
  bool IsMounted() const override { return m_Mounted; }
  CFileStream* OpenAppendStream(const char* archivePath, const char* member) override;

  size_t GetRootCount() const { return m_Roots.size(); }
  CMountFolder* GetRoot(size_t i) const { return m_Roots[i].get(); }
  // Unmounts everything (closing the archives) and clears the flag.
  void RemoveAll();
  // Unmounts the roots mounted after the first count (newest first), closing their archives.
  void RemoveRootsAfter(size_t count);

 private:
  friend void MountArchives(const char* name, int mode, bool skipZipScan);
  friend void ResetArchiveMounts();

  // The archive that holds path in the newest root that has it, or null.
  CZipArchive* FindHolder(const char* path, uint32_t flags);

  std::vector<std::unique_ptr<CMountFolder>> m_Roots;
  bool m_Mounted = false;
};

CMountList& GetMountList();

// Start-up mounting, once per process: the library's own file, else name + ".ZIP",
// else name + ".DAT"; in mode 0 every "*.QXD" of the current folder in sorted
// order; then the base folder becomes name and every "zip" below it is mounted
// (directories deferred) unless skipZipScan. A second call is reported as an
// API-usage error and does nothing.
void MountArchives(const char* name, int mode, bool skipZipScan);
// Drops every mount and forgets that MountArchives ran (base folder "." again);
// for tests and the end of the process.
void ResetArchiveMounts();

// Receives the phases of MountArchives; this system's reporter does nothing with them.
class CProgressReporter {
 public:
  virtual ~CProgressReporter() = default;
  virtual void Begin() {}
  virtual void End() {}
  virtual int Report(const char* text, int flag, int value) { return 0; }
};
CProgressReporter* GetProgressReporter();

}  // namespace ql
