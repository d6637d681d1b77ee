// The mount tree of stored zip archives, the lookups over its roots and the
// start-up mounting of the product archive, the packages and the data zips.
#include "files/MountList.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/FatalError.h"
#include "files/FileNameList.h"
#include "core/FileSearchSpec.h"
#include "files/FolderScan.h"
#include "core/PlatformHelpers.h"
#include "files/ZipArchive.h"
#include "files/ZipStreams.h"
#include "platform/Platform.h"

namespace ql {

// Keeps an ordered list of roots, each a tree of folder nodes in which a node may hold one zip
// archive. A lookup walks the roots from the back of the list, picks in each the deepest node
// along the path that has an archive, and asks that archive for the member. The list registers
// itself as the archive resolver when it is constructed, which happens at load. Start-up mounting
// fills it once and changes the base folder on the way, so the order of its steps matters.
CMountList& GetMountList();

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

int LowerAscii(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Compares exactly n characters without looking for a terminator, so both texts must have at least
// n.
bool EqualNoCaseN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (LowerAscii(static_cast<uint8_t>(a[i])) != LowerAscii(static_cast<uint8_t>(b[i]))) return false;
  return true;
}

// Orders by ASCII letters folded to lower case; when one text is a prefix of the other, the
// shorter comes first.
int CompareNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int ca = LowerAscii(static_cast<uint8_t>(a[i])), cb = LowerAscii(static_cast<uint8_t>(b[i]));
    if (ca != cb) return ca - cb;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Counts up to and including the last separator: "a/b/c.txt" gives 4 and "c.txt" gives 0.
size_t FolderPartLength(const char* path) {
  size_t folder = 0;
  for (size_t i = 0; path[i]; ++i)
    if (IsSeparator(path[i])) folder = i + 1;
  return folder;
}

// The node of the deepest folder along the path's folder part that holds an
// archive (the root's own archive counts); null when there is none.
CMountFolder* FindArchiveNode(CMountFolder* root, const char* path, size_t folderLength) {
  CMountFolder* candidate = root->GetArchive() ? root : nullptr;
  // A path that begins with a separator is not followed down the tree; only the root's own archive
  // can answer for it.
  if (folderLength == 0 || IsSeparator(path[0])) return candidate;
  CMountFolder* node = root;
  for (size_t start = 0; start < folderLength;) {
    size_t stop = start;
    while (stop < folderLength && !IsSeparator(path[stop])) ++stop;
    if (stop > start) {
      node = node->FindChild(path + start, stop - start);
      // A missing child ends the walk but keeps the best node so far: with an archive at "a" and
      // no child "b", "a/b/c.txt" is answered by the archive at "a".
      if (!node) break;
      if (node->GetArchive()) candidate = node;
    }
    start = stop + 1;
  }
  return candidate;
}

// The node the folder text names exactly, or null when a component is missing.
CMountFolder* FindExactNode(CMountFolder* root, const char* folder) {
  // Unlike FindArchiveNode, this needs no archive on the way and counts a last component that has
  // no separator after it. An empty folder gives the root.
  CMountFolder* node = root;
  const size_t length = std::strlen(folder);
  for (size_t start = 0; start < length && node;) {
    size_t stop = start;
    while (stop < length && !IsSeparator(folder[stop])) ++stop;
    if (stop > start) node = node->FindChild(folder + start, stop - start);
    start = stop + 1;
  }
  return node;
}

CZipArchive* FindArchiveFor(CMountFolder* root, const char* path) {
  CMountFolder* node = FindArchiveNode(root, path, FolderPartLength(path));
  return node ? node->GetArchive() : nullptr;
}

// Start-up state: MountArchives runs once per process.
bool g_MountArchivesCalled = false;

// The file layer finds the archives through the list from load on.
[[maybe_unused]] const bool g_MountListRegistered = (GetMountList(), true);

}  // namespace

// ---------------------------------------------------------------- folders

CMountFolder::CMountFolder(CMountFolder* parent, const char* name, size_t length)
    : m_Parent(parent), m_Name(name ? name : "", static_cast<int>(name ? length : 0)) {}

// Defined here because the header only forward-declares CZipArchive, and destroying the unique_ptr
// needs the complete type.
CMountFolder::~CMountFolder() = default;

CMountFolder* CMountFolder::FindChild(const char* name, size_t length) const {
  // The length test comes first, so EqualNoCaseN stays inside the child's name.
  for (const auto& child : m_Children)
    if (static_cast<size_t>(child->m_Name.GetLength()) == length && EqualNoCaseN(child->m_Name.GetText(), name, length))
      return child.get();
  return nullptr;
}

CMountFolder* CMountFolder::FindOrAddChild(const char* name, size_t length) {
  if (CMountFolder* child = FindChild(name, length)) return child;
  m_Children.push_back(std::make_unique<CMountFolder>(this, name, length));
  return m_Children.back().get();
}

bool CMountFolder::AttachArchive(const char* archivePath, bool writable, const char* mountPath, bool deferDirectory,
                                 uint32_t openFlags) {
  // The archive is opened as a separate object and moved in only on success, so a failed open
  // leaves m_Archive as it was.
  auto archive = std::make_unique<CZipArchive>();
  if (!archive->Open(archivePath, writable, mountPath, deferDirectory, openFlags)) return false;
  m_Archive = std::move(archive);
  return true;
}

CTextString CMountFolder::GetFullPath() const {
  std::vector<const CMountFolder*> chain;
  // The walk stops at the node without a parent, which leaves the root's name out. The chain is
  // then read backwards, so "b" under "a" under the root gives "a/b".
  for (const CMountFolder* node = this; node && node->m_Parent; node = node->m_Parent) chain.push_back(node);
  CTextString path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (path.IsNotEmpty()) path += "/";
    path += (*it)->m_Name;
  }
  return path;
}

void CMountFolder::ListFolder(CFileCollector* collector, const CFileSearchSpec& spec) {
  const uint32_t mode = spec.GetRecurseMode();
  const char* prefix = spec.GetNamePrefix();
  const size_t prefixLength = std::strlen(prefix);
  for (const auto& child : m_Children) {
    const char* name = child->m_Name.GetText();
    // Mode 0 descends into each child, mode 1 passes over names that begin with '-', and other
    // values do not descend. A child that is not entered can still be reported by name below.
    if (mode == 0 || (mode == 1 && name[0] != '-')) child->ListFolder(collector, spec);
    if (spec.IsFolderSearch() && static_cast<size_t>(child->m_Name.GetLength()) >= prefixLength &&
        EqualNoCaseN(name, prefix, prefixLength))
      AddUnique(collector, spec.GetBareNames() ? name : child->GetFullPath().GetText(), 0, 0);
  }
  if (m_Archive) m_Archive->List(collector, spec);
}

// ---------------------------------------------------------------- the list

CMountList::CMountList() { SetArchiveResolver(this); }

CMountList::~CMountList() {
  // Unregisters only while this list is still the resolver, so one set later is not removed.
  if (GetArchiveResolver() == this) SetArchiveResolver(nullptr);
}

CMountList& GetMountList() {
  // Built on first use, so it is ready whichever file's load-time initialisers run first.
  static CMountList list;
  return list;
}

bool CMountList::Mount(const char* archivePath, bool newRoot, bool writable, const char* mountPath,
                       bool deferDirectory, uint32_t openFlags) {
  // A new root stays outside m_Roots until its archive has opened, so a failed mount drops it
  // whole. Folder nodes added to an existing root remain after a failure.
  std::unique_ptr<CMountFolder> created;
  CMountFolder* root = nullptr;
  if (newRoot) {
    created = std::make_unique<CMountFolder>(nullptr, "", 0);
    root = created.get();
  } else {
    if (m_Roots.empty()) return false;
    root = m_Roots.back().get();
  }
  const char* path = mountPath ? mountPath : "";
  CMountFolder* node = root;
  const size_t length = std::strlen(path);
  // Only '/' splits the mount path, and empty parts are skipped: "" and "/" stay at the root,
  // while "a/b/" ends at "b" under "a".
  for (size_t start = 0; start < length;) {
    size_t stop = start;
    while (stop < length && path[stop] != '/') ++stop;
    if (stop > start) node = node->FindOrAddChild(path + start, stop - start);
    start = stop + 1;
  }
  if (!node->AttachArchive(archivePath, writable, path, deferDirectory, openFlags)) return false;
  if (created) m_Roots.push_back(std::move(created));
  return true;
}

CFileStream* CMountList::OpenMember(const char* path, uint32_t flags) {
  if (!path) return nullptr;
  if (flags & FileOpenCreate) {
    // Only the copy that reads and queries see is rewritten.
    CZipArchive* holder = FindHolder(path, 0);
    return holder ? holder->OpenMember(path, flags) : nullptr;
  }
  // Only one archive is asked per root, the deepest match; when it gives no stream, the next older
  // root is tried.
  for (size_t i = m_Roots.size(); i-- > 0;) {
    if (CZipArchive* archive = FindArchiveFor(m_Roots[i].get(), path))
      if (CFileStream* stream = archive->OpenMember(path, flags)) return stream;
  }
  return nullptr;
}

CZipArchive* CMountList::FindHolder(const char* path, uint32_t flags) {
  if (!path || !*path) return nullptr;
  for (size_t i = m_Roots.size(); i-- > 0;) {
    CZipArchive* archive = FindArchiveFor(m_Roots[i].get(), path);
    if (!archive || !archive->Exists(path)) continue;
    // An unlisted member in a newer root does not hide a listed one in an older root.
    if ((flags & FileOpenListedOnly) && !archive->IsListed(path)) continue;
    return archive;
  }
  return nullptr;
}

bool CMountList::Exists(const char* path, uint32_t flags) { return FindHolder(path, flags) != nullptr; }

uint64_t CMountList::GetFileTime(const char* path, uint32_t flags) {
  CZipArchive* archive = FindHolder(path, flags);
  return archive ? archive->GetFileTime(path) : 0;
}

bool CMountList::IsWritable(const char* path, bool* writable) {
  CZipArchive* archive = FindHolder(path, 0);
  // When no root holds the path, the caller's flag is left untouched, so callers must set it
  // beforehand, as HoldsWritableMember does.
  return archive && archive->IsWritable(path, writable);
}

bool CMountList::HoldsWritableMember(const char* path) {
  bool writable = false;
  return IsWritable(path, &writable) && writable;
}

void CMountList::List(CFileCollector* collector, const CFileSearchSpec& spec) {
  const char* folder = spec.GetFolder();
  for (size_t i = m_Roots.size(); i-- > 0;) {
    CMountFolder* root = m_Roots[i].get();
    CMountFolder* node = FindArchiveNode(root, folder, FolderPartLength(folder));
    // Without an archive along the path, the folder itself may still have children with archives
    // to list.
    if (!node) node = FindExactNode(root, folder);
    if (node) node->ListFolder(collector, spec);
  }
}

CFileStream* CMountList::OpenAppendStream(const char* archivePath, const char* member) {
  return OpenZipAppendStream(archivePath, member);
}

void CMountList::RemoveRootsAfter(size_t count) {
  while (m_Roots.size() > count) m_Roots.pop_back();
}

void CMountList::RemoveAll() {
  // Newest first, as the process exit would.
  while (!m_Roots.empty()) m_Roots.pop_back();
  m_Mounted = false;
}

// ---------------------------------------------------------------- start-up

CProgressReporter* GetProgressReporter() {
  static CProgressReporter reporter;
  return &reporter;
}

void ResetArchiveMounts() {
  GetMountList().RemoveAll();
  g_MountArchivesCalled = false;
  SetBaseFolder(".");
}

void MountArchives(const char* name, int mode, bool skipZipScan) {
  if (g_MountArchivesCalled) {
    qlp::DebugOutput("Error In QuillmossLudora API Usage\n");
    qlp::DebugOutput("MountArchives was called a second time; the archives are mounted already.\n");
    return;
  }
  g_MountArchivesCalled = true;
  const std::string base = name ? name : "";
  CMountList& list = GetMountList();
  CProgressReporter* reporter = GetProgressReporter();

  std::vector<std::string> packages;
  // The package scan below is relative to the base folder, so the current folder must be set
  // first. Modes other than 0 and 2 skip both packages and the product archive.
  if (mode == 0 || mode == 2) SetBaseFolder(".");
  if (mode == 0) {
    CFileSearchSpec spec;
    spec.SetFilesWithExtension("./", "QXD");
    spec.SetRecurseMode(2);
    const int width = 80;
    // The first pass counts the names to size the table, and the second fills it with at most that
    // many. Each entry has 80 bytes, so a name may have at most 79 characters.
    int count = CountFiles(spec, 0);
    if (count > 0) {
      std::vector<char> table(static_cast<size_t>(count) * width, '\0');
      count = ListFilesIntoTable(spec, table.data(), nullptr, width, count, 0);
      for (int i = 0; i < count; ++i) packages.emplace_back(&table[static_cast<size_t>(i) * width]);
      std::stable_sort(packages.begin(), packages.end(),
                       [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
    }
  }
  if (mode == 0 || mode == 2) {
    CTextString modulePath;
    // The candidates are tried in turn until one opens. If none does, start-up goes on without a
    // product archive.
    bool mounted = GetModulePath(&modulePath) && list.Mount(modulePath.GetText(), true, false, "/", false, FileOpenAsGiven);
    if (!mounted) mounted = list.Mount((base + ".ZIP").c_str(), true, false, "/", false, FileOpenAsGiven);
    if (!mounted) mounted = list.Mount((base + ".DAT").c_str(), true, false, "/", false, FileOpenAsGiven);
    list.m_Mounted = mounted;
  }
  // Later packages win over earlier ones and over the product archive.
  for (const std::string& package : packages)
    if (list.Mount(package.c_str(), true, false, "/", false, FileOpenAsGiven)) list.m_Mounted = true;

  // From here relative names refer to the product's folder, which the zip scan below depends on.
  // It is set even when that scan is skipped.
  SetBaseFolder(base.c_str());
  if (skipZipScan) return;
  reporter->Report("Enumerating Zip Files", 1, 0);
  CFileNameList zips;
  CFileSearchSpec spec;
  spec.SetFilesWithExtension("", "zip");
  spec.SetRecurseMode(0);
  zips.Fill(spec, 0);
  if (zips.GetCount() == 0) {
    reporter->Report("No zip files found", 1, 0);
    return;
  }
  reporter->Report("Opening Zip Files and Retreiving File Lists", 1, 0);
  for (int i = 0; i < zips.GetCount(); ++i) {
    const std::string zip = zips.GetName(i);
    // The extension is cut and a separator added, so "data/a.zip" is mounted at "data/a/" and its
    // members appear below a folder named after the zip.
    const std::string mountPath = zip.substr(0, zip.size() >= 4 ? zip.size() - 4 : 0) + "/";
    // Only the first zip opens a new root; the others join it, so all of them share one tree that
    // is searched before the packages and the product archive. A failure here is fatal, whereas a
    // package that does not open is passed over.
    if (!list.Mount(zip.c_str(), i == 0, true, mountPath.c_str(), true, 0)) {
      std::string text = "Unable to open zip file " + mountPath + " " + zip + " . May be damaged file.";
      FatalDataError("Bad Zip file", text.c_str());
    }
    list.m_Mounted = true;
  }
  reporter->Report("Done Opening Zip Files and Retreiving File Lists", 1, 0);
}

}  // namespace ql
