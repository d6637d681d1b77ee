// One shared-folder synchronisation pass and the version-record reader (see the header).
#include "menu/update/SharedFolderSync.h"

#include <cstring>
#include <string>

#include "files/FileHandle.h"
#include "files/PathQueries.h"
#include "files/ZipArchive.h"
#include "menu/InternetConnection.h"
#include "menu/MenuSessionState.h"
#include "menu/SharedFolderPass.h"
#include "menu/Startup.h"
#include "menu/update/ArchiveVersion.h"
#include "menu/update/UpdatePackage.h"
#include "menu/update/UpdateSignature.h"
#include "platform/Platform.h"

namespace ql {
namespace {

constexpr size_t kSignatureFileLimit = 256;

std::string Join(const CTextString& folder, const char* name) { return std::string(folder.GetText()) + "\\" + name; }

void RemoveAsGiven(const std::string& path) { RemoveFile(path.c_str(), FileOpenAsGiven); }

void ReportLeftAlone(const char* name, EVersionRecord record) {
  const std::string line = std::string("Shared ") + name + " left alone: " + GetVersionRecordText(record) + "\n";
  qlp::DebugOutput(line.c_str());
}

// The staged pair is kept only when the archive opens with the version that
// was compared and the library verifies against its signature member.
bool StagedLudoraPairIsSound(const std::string& library, const std::string& archive, int32_t expected) {
  int32_t version = 0;
  if (ReadArchiveVersion(archive.c_str(), kLudoraVersionMember, &version) != EVersionRecord::Read || version != expected)
    return false;
  CZipArchive zip;
  if (!zip.Open(archive.c_str(), false, "", false, FileOpenAsGiven)) return false;
  CFileStream* stream = zip.OpenMember(GetLibrarySignatureName().c_str(), FileOpenAsGiven | FileOpenRead);
  CFileHandle member;
  if (!stream || !member.Attach(stream, FileOpenRead)) return false;
  const uint32_t length = member.GetLength();
  if (length > kSignatureFileLimit) return false;
  std::string signature(length, '\0');
  if (member.Read(signature.data(), length) != length) return false;
  member.Close();
  zip.Close();
  std::string reason;
  if (VerifyFileSignature(library.c_str(), FileOpenAsGiven, signature, kLibrarySignatureContext,
                          GetTrustedSigningKeys(), &reason))
    return true;
  const std::string line = "Shared library refused: " + reason + "\n";
  qlp::DebugOutput(line.c_str());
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

}  // namespace

bool SyncSharedFolderUpdate() {
  if (IsWebTransferActive()) return false;
  DeleteAllFilesInFolder(kUpdateFolder, true);
  const std::string update = std::string(kUpdateFolder) + "/";

  // The Ludora pair.
  const CTextString ludoraFolder = GetSharedLudoraFolder();
  const std::string sharedLibrary = Join(ludoraFolder, GetLibraryFileName());
  const std::string sharedLudora = Join(ludoraFolder, "Ludora.dat");
  int32_t shared = 0;
  const EVersionRecord ludoraRecord = ReadArchiveVersion(sharedLudora.c_str(), kLudoraVersionMember, &shared);
  const int32_t own = GetOwnLudoraVersion();
  bool staged = false;
  // A shared record that exists but does not read may be newer: left alone.
  if (IsVersionUnreadable(ludoraRecord)) {
    ReportLeftAlone("Ludora.dat", ludoraRecord);
  } else if (shared > own) {
    const std::string stagedLibrary = update + GetLibraryFileName(), stagedLudora = update + "Ludora.dat";
    RemoveAsGiven(stagedLibrary);
    RemoveAsGiven(stagedLudora);
    const bool libraryCopied = CopyFileViaTemporary(sharedLibrary.c_str(), stagedLibrary.c_str());
    const bool archiveCopied = CopyFileViaTemporary(sharedLudora.c_str(), stagedLudora.c_str());
    if (!libraryCopied || !archiveCopied || !StagedLudoraPairIsSound(stagedLibrary, stagedLudora, shared)) {
      RemoveAsGiven(stagedLibrary);
      RemoveAsGiven(stagedLudora);
      return false;
    }
    staged = true;
  } else if (shared < own) {
    if (!PublishPair(sharedLibrary, sharedLudora)) return false;
  }

  // The channel archive.
  const std::string sharedChannel = Join(GetSharedChannelFolder(GetMenuSessionState().ChannelID), "Channel.dat");
  int32_t sharedChannelVersion = 0;
  const EVersionRecord channelRecord =
      ReadArchiveVersion(sharedChannel.c_str(), kChannelVersionMember, &sharedChannelVersion);
  const int32_t ownChannel = GetOwnChannelVersion();
  bool channelStaged = false;
  if (IsVersionUnreadable(channelRecord)) {
    ReportLeftAlone("Channel.dat", channelRecord);
  } else if (sharedChannelVersion > ownChannel) {
    const std::string stagedChannel = update + "Channel.dat";
    RemoveAsGiven(stagedChannel);
    int32_t stagedVersion = 0;
    channelStaged = CopyFileViaTemporary(sharedChannel.c_str(), stagedChannel.c_str()) &&
                    ReadArchiveVersion(stagedChannel.c_str(), kChannelVersionMember, &stagedVersion) ==
                        EVersionRecord::Read &&
                    stagedVersion == sharedChannelVersion;
    if (!channelStaged) RemoveAsGiven(stagedChannel);
  } else if (sharedChannelVersion < ownChannel) {
    CopyFileViaTemporary("Channel.dat", sharedChannel.c_str());  // a failure goes unnoticed
  }
  if (!staged && !channelStaged) return false;

  if (BackupDataFiles()) return true;
  DeleteAllFilesInFolder(kUpdateFolder, true);
  return false;
}

// The session's frame reaches the pass through its hook (menu/ lies below this layer).
[[maybe_unused]] const bool g_PassSet = (SetSharedFolderPass(CSharedFolderPass{&SyncSharedFolderUpdate}), true);

}  // namespace ql
