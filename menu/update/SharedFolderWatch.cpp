// What the shared-folder pass looked at last (see the header).
#include "menu/update/SharedFolderWatch.h"

#include "menu/Startup.h"
#include "menu/update/ArchiveVersion.h"
#include "menu/update/UpdatePackage.h"

namespace ql {
namespace {

// Tells a pass whether anything it reads has changed. Locate fixes the paths and their folders and
// must run before Look, which takes a snapshot of file stamps and own versions; Remember keeps one
// for later comparison. Refusals are held apart from that snapshot, so ForgetLook leaves them
// standing while Reset clears them too.
std::string Join(const CTextString& folder, const char* name) { return std::string(folder.GetText()) + "\\" + name; }

// The folder part of a path ("." for a name in the current folder).
std::string FolderOf(const std::string& path) {
  // "Shared/Ludora.dat" gives "Shared"; for "/Ludora.dat" the cut is at 0 and one character is
  // kept, so the root does not become an empty path.
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut == 0 ? 1 : cut);
}

}  // namespace

bool CSharedFolderLook::operator==(const CSharedFolderLook& other) const {
  for (int i = 0; i < kWatchedFileCount; ++i)
    if (!(files[i] == other.files[i]) || !(folders[i] == other.folders[i])) return false;
  return ownLudoraVersion == other.ownLudoraVersion && ownChannelVersion == other.ownChannelVersion;
}

void CSharedFolderWatch::Locate(int32_t channel) {
  const CTextString ludora = GetSharedLudoraFolder();
  paths_[WatchedSharedLibrary] = Join(ludora, GetLibraryFileName());
  paths_[WatchedSharedLudora] = Join(ludora, "Ludora.dat");
  paths_[WatchedSharedChannel] = Join(GetSharedChannelFolder(channel), "Channel.dat");
  paths_[WatchedOwnLibrary] = GetLibraryFileName();
  paths_[WatchedOwnLudora] = "Ludora.dat";
  paths_[WatchedOwnChannel] = "Channel.dat";
  for (int i = 0; i < kWatchedFileCount; ++i) folders_[i] = FolderOf(paths_[i]);
  channel_ = channel;
  located_ = true;
  // A snapshot of the earlier paths says nothing about the new ones.
  remembered_ = false;
}

void CSharedFolderWatch::Look(CSharedFolderLook* out) const {
  for (int i = 0; i < kWatchedFileCount; ++i) {
    // Cleared first because the caller may reuse the same look: an old folder stamp would
    // otherwise remain once the file exists.
    out->folders[i] = qlp::FileStamp{};
    // The folder is stamped only in place of a file that gives no stamp. While the file is there,
    // other changes in its folder do not count.
    if (!qlp::GetFileStamp(paths_[i].c_str(), &out->files[i])) qlp::GetFileStamp(folders_[i].c_str(), &out->folders[i]);
  }
  out->ownLudoraVersion = GetOwnLudoraVersion();
  out->ownChannelVersion = GetOwnChannelVersion();
}

void CSharedFolderWatch::Remember(const CSharedFolderLook& look, uint32_t ticks) {
  last_ = look;
  remembered_ = true;
  lookTicks_ = ticks;
}

void CSharedFolderWatch::ForgetLook() {
  remembered_ = false;
  located_ = false;  // the folders are found again too
}

void CSharedFolderWatch::RefuseLudoraPair(const CSharedFolderLook& look) {
  ludoraRefused_ = true;
  // The stamps come from the look taken before the files were copied, so a file replaced during
  // the copy no longer matches at the next look and is tried again.
  refusedLibrary_ = look.files[WatchedSharedLibrary];
  refusedLudora_ = look.files[WatchedSharedLudora];
}

bool CSharedFolderWatch::IsLudoraPairRefused(const CSharedFolderLook& look) const {
  // Both stamps must still match: a change to either file ends the refusal of the pair.
  return ludoraRefused_ && refusedLibrary_ == look.files[WatchedSharedLibrary] &&
         refusedLudora_ == look.files[WatchedSharedLudora];
}

void CSharedFolderWatch::RefuseChannel(const CSharedFolderLook& look) {
  channelRefused_ = true;
  refusedChannel_ = look.files[WatchedSharedChannel];
}

bool CSharedFolderWatch::IsChannelRefused(const CSharedFolderLook& look) const {
  return channelRefused_ && refusedChannel_ == look.files[WatchedSharedChannel];
}

void CSharedFolderWatch::Reset() { *this = CSharedFolderWatch(); }

CSharedFolderWatch& GetSharedFolderWatch() {
  // Made at the first call and shared by all callers, so what it remembers lasts from one pass to
  // the next.
  static CSharedFolderWatch watch;
  return watch;
}

}  // namespace ql
