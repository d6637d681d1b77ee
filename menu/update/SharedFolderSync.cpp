// One shared-folder synchronisation pass (see the header).
#include "menu/update/SharedFolderSync.h"

#include <string>
#include <vector>

#include "core/PlatformHelpers.h"
#include "files/FileHandle.h"
#include "files/PathQueries.h"
#include "files/ZipArchive.h"
#include "menu/InternetConnection.h"
#include "menu/MenuSessionState.h"
#include "menu/SharedFolderPass.h"
#include "menu/update/ArchiveManifest.h"
#include "menu/update/ArchiveVersion.h"
#include "menu/update/SharedFolderWatch.h"
#include "menu/update/UpdatePackage.h"
#include "menu/update/UpdateSignature.h"
#include "platform/Platform.h"

namespace ql {
namespace {

constexpr size_t kSignatureFileLimit = 256;

void RemoveAsGiven(const std::string& path) { RemoveFile(InLibraryFolder(path.c_str()).c_str(), FileOpenAsGiven); }

void ReportLeftAlone(const char* name, EVersionRecord record) {
  const std::string line = std::string("Shared ") + name + " left alone: " + GetVersionRecordText(record) + "\n";
  qlp::DebugOutput(line.c_str());
}

void ReportRefused(const char* what, const std::string& reason) {
  const std::string line = std::string("Shared ") + what + " refused: " + reason + "\n";
  qlp::DebugOutput(line.c_str());
}

// A staged archive is kept only when it holds the version that was compared
// and its manifest proves it a signed release's (the reason otherwise).
bool StagedArchiveIsSound(const std::string& archive, const char* set, const char* versionMember, int32_t expected,
                          const std::vector<CSigningKey>& keys, std::string* reason) {
  int32_t version = 0;
  if (ReadArchiveVersion(archive.c_str(), versionMember, &version) != EVersionRecord::Read || version != expected) {
    *reason = "its version changed while it was copied";
    return false;
  }
  return VerifyArchiveManifest(archive.c_str(), set, keys, reason);
}

// The staged Ludora pair: the archive as above, then the library against the
// archive's signature member (which its manifest covers).
bool StagedLudoraPairIsSound(const std::string& library, const std::string& archive, int32_t expected,
                             std::string* reason) {
  const std::vector<CSigningKey> keys = GetTrustedSigningKeys();
  if (!StagedArchiveIsSound(archive, "Ludora", kLudoraVersionMember, expected, keys, reason)) return false;
  CZipArchive zip;
  zip.SetOutsideInput(true);
  std::string signature;
  bool read = false;
  if (zip.Open(archive.c_str(), false, "", false, FileOpenAsGiven)) {
    CFileStream* stream = zip.OpenMember(GetLibrarySignatureName().c_str(), FileOpenAsGiven | FileOpenRead);
    CFileHandle member;
    if (stream && member.Attach(stream, FileOpenRead) && member.GetLength() <= kSignatureFileLimit) {
      signature.resize(member.GetLength());
      read = signature.empty() || member.Read(signature.data(), uint32_t(signature.size())) == signature.size();
    }
  }
  zip.Close();
  if (!read) {
    *reason = "library unsigned";
    return false;
  }
  if (VerifyFileSignature(library.c_str(), FileOpenAsGiven, signature, kLibrarySignatureContext, keys, reason))
    return true;
  *reason = "library " + *reason;
  return false;
}

// Both copies to temporary names in the shared folder, then both renamed; a
// failed copy leaves the shared files as they were, a failed rename removes both.
bool PublishPair(const std::string& library, const std::string& archive) {
  const std::string libraryTemporary = library + kPartialSuffix, archiveTemporary = archive + kPartialSuffix;
  const uint32_t destinationFlags = FileOpenAsGiven | FileOpenMakeFolders;
  const bool copied = CopyFileWithProgress(GetLibraryFileName(), FileOpenAsGiven, libraryTemporary.c_str(),
                                           destinationFlags, nullptr) &&
                      CopyFileWithProgress("Ludora.dat", FileOpenAsGiven, archiveTemporary.c_str(),
                                           destinationFlags, nullptr);
  if (!copied) {
    RemoveAsGiven(libraryTemporary);
    RemoveAsGiven(archiveTemporary);
    return false;
  }
  ReachUpdateInterruptPoint("renaming");
  if (qlp::RenameFile(libraryTemporary.c_str(), library.c_str(), true)) {
    ReachUpdateInterruptPoint("publishing");
    if (qlp::RenameFile(archiveTemporary.c_str(), archive.c_str(), true)) return true;
  }
  for (const std::string* path : {&libraryTemporary, &archiveTemporary, &library, &archive}) RemoveAsGiven(*path);
  return false;
}

// The pass's work, as the look found the files.
bool SyncWith(CSharedFolderWatch& watch, const CSharedFolderLook& look) {
  DeleteAllFilesInFolder(kUpdateFolder, true);
  const std::string update = std::string(kUpdateFolder) + "/";

  // The Ludora pair.
  const std::string& sharedLibrary = watch.Path(WatchedSharedLibrary);
  const std::string& sharedLudora = watch.Path(WatchedSharedLudora);
  int32_t shared = 0;
  const EVersionRecord ludoraRecord = ReadArchiveVersion(sharedLudora.c_str(), kLudoraVersionMember, &shared);
  const int32_t own = look.ownLudoraVersion;
  bool staged = false;
  // A shared record that exists but does not read may be newer: left alone.
  if (IsVersionUnreadable(ludoraRecord)) {
    ReportLeftAlone("Ludora.dat", ludoraRecord);
  } else if (shared > own && !watch.IsLudoraPairRefused(look)) {
    const std::string stagedLibrary = update + GetLibraryFileName(), stagedLudora = update + "Ludora.dat";
    RemoveAsGiven(stagedLibrary);
    RemoveAsGiven(stagedLudora);
    const bool libraryCopied = CopyFileViaTemporary(sharedLibrary.c_str(), stagedLibrary.c_str());
    const bool archiveCopied = CopyFileViaTemporary(sharedLudora.c_str(), stagedLudora.c_str());
    std::string reason;
    if (!libraryCopied || !archiveCopied) {
      RemoveAsGiven(stagedLibrary);
      RemoveAsGiven(stagedLudora);
      return false;
    }
    // Checked as copied: the shared files may change meanwhile. A refused
    // pair counts as no newer pair (the channel is still looked at) until its
    // files change.
    staged = StagedLudoraPairIsSound(stagedLibrary, stagedLudora, shared, &reason);
    if (!staged) {
      RemoveAsGiven(stagedLibrary);
      RemoveAsGiven(stagedLudora);
      ReportRefused("Ludora pair", reason);
      watch.RefuseLudoraPair(look);
    }
  } else if (shared < own) {
    if (!PublishPair(sharedLibrary, sharedLudora)) return false;
  }

  // The channel archive.
  const std::string& sharedChannel = watch.Path(WatchedSharedChannel);
  int32_t sharedChannelVersion = 0;
  const EVersionRecord channelRecord =
      ReadArchiveVersion(sharedChannel.c_str(), kChannelVersionMember, &sharedChannelVersion);
  const int32_t ownChannel = look.ownChannelVersion;
  bool channelStaged = false;
  if (IsVersionUnreadable(channelRecord)) {
    ReportLeftAlone("Channel.dat", channelRecord);
  } else if (sharedChannelVersion > ownChannel && !watch.IsChannelRefused(look)) {
    const std::string stagedChannel = update + "Channel.dat";
    RemoveAsGiven(stagedChannel);
    std::string reason;
    if (CopyFileViaTemporary(sharedChannel.c_str(), stagedChannel.c_str())) {
      channelStaged = StagedArchiveIsSound(stagedChannel, "Channel", kChannelVersionMember, sharedChannelVersion,
                                           GetTrustedSigningKeys(), &reason);
      if (!channelStaged) {
        ReportRefused("Channel.dat", reason);
        watch.RefuseChannel(look);
      }
    }
    if (!channelStaged) RemoveAsGiven(stagedChannel);
  } else if (sharedChannelVersion < ownChannel) {
    CopyFileViaTemporary("Channel.dat", sharedChannel.c_str());  // a failure goes unnoticed
  }
  if (!staged && !channelStaged) return false;

  if (BackupDataFiles()) return true;
  DeleteAllFilesInFolder(kUpdateFolder, true);
  return false;
}

}  // namespace

bool SyncSharedFolderUpdate() {
  if (IsWebTransferActive()) return false;
  CSharedFolderWatch& watch = GetSharedFolderWatch();
  const uint32_t now = qlp::TickCount();
  if (watch.LookedLately(now)) return false;
  const int32_t channel = GetMenuSessionState().ChannelID;
  if (!watch.IsLocatedFor(channel)) watch.Locate(channel);
  CSharedFolderLook look;
  watch.Look(&look);
  if (watch.Unchanged(look)) {
    watch.Looked(now);
    return false;
  }
  const bool staged = SyncWith(watch, look);
  // What the pass itself wrote is not a change for the next one.
  watch.Look(&look);
  watch.Remember(look, now);
  return staged;
}

void ForgetSharedFolderLook() { GetSharedFolderWatch().ForgetLook(); }

void ResetSharedFolderWatch() { GetSharedFolderWatch().Reset(); }

namespace {
// The session's frame reaches the pass through its hook (menu/ lies below this layer).
[[maybe_unused]] const bool g_PassSet = (SetSharedFolderPass(CSharedFolderPass{
                                             &SyncSharedFolderUpdate, &ForgetSharedFolderLook, &ResetSharedFolderWatch}),
                                         true);
}  // namespace

}  // namespace ql
