// Version records of data archives and the installed versions (see the header).
#include "menu/update/ArchiveVersion.h"

#include <memory>
#include <string>

#include "catalog/AssetVersionInfo.h"
#include "catalog/AssetVersions.h"
#include "files/FileHandle.h"
#include "files/ZipArchive.h"
#include "object/Object.h"
#include "platform/Platform.h"

namespace ql {
namespace {

// A record is a few lines; anything longer is not one.
constexpr uint32_t kVersionRecordLimit = 64 * 1024;

// These three pointers are never null: they start at the catalogue's functions, and the setter
// puts those back for a null argument.
OwnVersionGetter g_OwnLudora = GetLudoraVersion;
OwnVersionGetter g_OwnApplication = GetApplicationVersion;
OwnVersionGetter g_OwnChannel = GetChannelVersion;

// Leaves *version alone on failure, so both callers set it to 0 first. The static_cast below
// relies on the class given to the reader here.
bool ReadRecord(const char* text, uint32_t size, int32_t* version) {
  CReadLimits limits;
  limits.maxBytes = kVersionRecordLimit;
  limits.maxDepth = 8;
  limits.maxObjects = 64;
  EReadResult result = EReadResult::Ok;
  std::unique_ptr<CObject> record(
      ReadUntrustedObjectFromMemory(text, size, CAssetVersionInfo::GetStaticClassInfo(), limits, &result));
  if (!record) return false;
  *version = static_cast<int32_t>(static_cast<CAssetVersionInfo*>(record.get())->m_VersionNumber);
  return true;
}

}  // namespace

const char* GetVersionRecordText(EVersionRecord r) {
  switch (r) {
    case EVersionRecord::Read: return "read";
    case EVersionRecord::NoArchive: return "no archive";
    case EVersionRecord::NoRecord: return "no version record";
    case EVersionRecord::BadArchive: return "not a readable archive";
    case EVersionRecord::BadRecord: return "its version record does not read";
  }
  return "";
}

EVersionRecord ReadArchiveVersion(const char* archivePath, const char* member, int32_t* version) {
  *version = 0;
  // The order of the tests picks the result. Nothing at the path is NoArchive, which counts as
  // version 0, while a folder there is BadArchive, which counts as unreadable.
  qlp::FileAttributes attributes;
  if (!qlp::GetFileAttributes(archivePath, &attributes) || !attributes.exists) return EVersionRecord::NoArchive;
  CZipArchive zip;
  zip.SetOutsideInput(true);
  if (attributes.folder || !zip.Open(archivePath, false, "", false, FileOpenAsGiven)) return EVersionRecord::BadArchive;
  // Asked before opening: an absent member means version 0, but one that is there and fails to
  // open is a BadRecord.
  if (!zip.Exists(member)) return EVersionRecord::NoRecord;
  CFileStream* stream = zip.OpenMember(member, FileOpenAsGiven | FileOpenRead);
  CFileHandle file;
  if (!stream || !file.Attach(stream, FileOpenRead)) return EVersionRecord::BadRecord;
  const uint32_t length = file.GetLength();
  // Checked before the text is allocated; 65536 bytes are still accepted, 65537 are not.
  if (length > kVersionRecordLimit) return EVersionRecord::BadRecord;
  std::string text(length, '\0');
  if (file.Read(text.data(), length) != length) return EVersionRecord::BadRecord;
  return ReadRecord(text.data(), length, version) ? EVersionRecord::Read : EVersionRecord::BadRecord;
}

bool ReadVersionRecordText(const char* text, size_t size, int32_t* version) {
  *version = 0;
  // The size is compared at full width before the cast: on a 64-bit build 4294967306 would
  // otherwise pass as 10.
  return text && size <= kVersionRecordLimit && ReadRecord(text, static_cast<uint32_t>(size), version);
}

void SetOwnVersionGetters(OwnVersionGetter ludora, OwnVersionGetter application, OwnVersionGetter channel) {
  // Each argument falls back by itself, so one getter can be replaced alone and three nulls
  // restore the defaults.
  g_OwnLudora = ludora ? ludora : GetLudoraVersion;
  g_OwnApplication = application ? application : GetApplicationVersion;
  g_OwnChannel = channel ? channel : GetChannelVersion;
}

// Nothing is cached here: each call asks the getter that is set at that moment.
int32_t GetOwnLudoraVersion() { return g_OwnLudora(); }
int32_t GetOwnApplicationVersion() { return g_OwnApplication(); }
int32_t GetOwnChannelVersion() { return g_OwnChannel(); }

}  // namespace ql
