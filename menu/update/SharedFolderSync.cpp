// One shared-folder synchronisation pass and the version-record reader (see the header).
#include "menu/update/SharedFolderSync.h"

#include <cstring>
#include <string>

#include "catalog/AssetVersions.h"
#include "files/FileHandle.h"
#include "files/PathQueries.h"
#include "files/ZipArchive.h"
#include "menu/InternetConnection.h"
#include "menu/MenuSessionState.h"
#include "menu/SharedFolderPass.h"
#include "menu/Startup.h"
#include "menu/update/UpdatePackage.h"
#include "menu/update/UpdateSignature.h"
#include "platform/Platform.h"

namespace ql {
namespace {

constexpr const char kLudoraVersionMember[] = "Resources/Ludora.version.txt";
constexpr const char kChannelVersionMember[] = "Resources/Channel.version.txt";
constexpr uint32_t kVersionRecordLimit = 64 * 1024;
constexpr size_t kSignatureFileLimit = 256;

std::string Trim(const std::string& text) {
  size_t start = 0, stop = text.size();
  while (start < stop && (text[start] == ' ' || text[start] == '\t' || text[start] == '\r')) ++start;
  while (stop > start && (text[stop - 1] == ' ' || text[stop - 1] == '\t' || text[stop - 1] == '\r')) --stop;
  return text.substr(start, stop - start);
}

// An unsigned decimal that fits 32 bits (the record's unsigned property).
bool ParseUnsigned(const std::string& text, uint32_t* out) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFu) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

// The record's text: its class line, "{", property lines, "}". Nested blocks
// or a missing brace make it unreadable.
bool ParseVersionRecord(const std::string& text, int32_t* version) {
  enum { Class, Open, Body, Done } stage = Class;
  uint32_t number = 0;
  size_t start = 0;
  while (start <= text.size() && stage != Done) {
    size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    const std::string line = Trim(text.substr(start, stop - start));
    start = stop + 1;
    if (line.empty()) continue;
    switch (stage) {
      case Class:
        if (line != "CAssetVersionInfo") return false;
        stage = Open;
        break;
      case Open:
        if (line != "{") return false;
        stage = Body;
        break;
      case Body: {
        if (line == "}") {
          stage = Done;
          break;
        }
        if (line.find('{') != std::string::npos) return false;
        const size_t equals = line.find('=');
        if (equals != std::string::npos && Trim(line.substr(0, equals)) == "Version Number" &&
            !ParseUnsigned(Trim(line.substr(equals + 1)), &number))
          return false;
        break;
      }
      case Done:
        break;
    }
  }
  if (stage != Done) return false;
  *version = static_cast<int32_t>(number);
  return true;
}

OwnVersionGetter g_OwnLudora = GetLudoraVersion;
OwnVersionGetter g_OwnChannel = GetChannelVersion;

std::string Join(const CTextString& folder, const char* name) { return std::string(folder.GetText()) + "\\" + name; }

void RemoveAsGiven(const std::string& path) { RemoveFile(path.c_str(), FileOpenAsGiven); }

// The staged pair is kept only when the archive opens with the version that
// was compared and the library verifies against its signature member.
bool StagedLudoraPairIsSound(const std::string& library, const std::string& archive, int32_t expected) {
  int32_t version = 0;
  if (!ReadArchiveVersion(archive.c_str(), kLudoraVersionMember, &version) || version != expected) return false;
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

bool ReadArchiveVersion(const char* archivePath, const char* member, int32_t* version) {
  *version = 0;
  CZipArchive zip;
  if (!zip.Open(archivePath, false, "", false, FileOpenAsGiven)) return false;
  CFileStream* stream = zip.OpenMember(member, FileOpenAsGiven | FileOpenRead);
  CFileHandle file;
  if (!stream || !file.Attach(stream, FileOpenRead)) return false;
  const uint32_t length = file.GetLength();
  if (length > kVersionRecordLimit) return false;
  std::string text(length, '\0');
  if (file.Read(text.data(), length) != length) return false;
  return ParseVersionRecord(text, version);
}

bool ParseVersionRecordText(const char* text, size_t size, int32_t* version) {
  *version = 0;
  return text && size <= kVersionRecordLimit && ParseVersionRecord(std::string(text, size), version);
}

void SetOwnVersionGetters(OwnVersionGetter ludora, OwnVersionGetter channel) {
  g_OwnLudora = ludora ? ludora : GetLudoraVersion;
  g_OwnChannel = channel ? channel : GetChannelVersion;
}

bool SyncSharedFolderUpdate() {
  if (IsWebTransferActive()) return false;
  DeleteAllFilesInFolder(kUpdateFolder, true);
  const std::string update = std::string(kUpdateFolder) + "/";

  // The Ludora pair.
  const CTextString ludoraFolder = GetSharedLudoraFolder();
  const std::string sharedLibrary = Join(ludoraFolder, GetLibraryFileName());
  const std::string sharedLudora = Join(ludoraFolder, "Ludora.dat");
  int32_t shared = 0;
  ReadArchiveVersion(sharedLudora.c_str(), kLudoraVersionMember, &shared);
  const int32_t own = g_OwnLudora();
  bool staged = false;
  if (shared > own) {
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
  ReadArchiveVersion(sharedChannel.c_str(), kChannelVersionMember, &sharedChannelVersion);
  const int32_t ownChannel = g_OwnChannel();
  bool channelStaged = false;
  if (sharedChannelVersion > ownChannel) {
    const std::string stagedChannel = update + "Channel.dat";
    RemoveAsGiven(stagedChannel);
    int32_t stagedVersion = 0;
    channelStaged = CopyFileViaTemporary(sharedChannel.c_str(), stagedChannel.c_str()) &&
                    ReadArchiveVersion(stagedChannel.c_str(), kChannelVersionMember, &stagedVersion) &&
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
