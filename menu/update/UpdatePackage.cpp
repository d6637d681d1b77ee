// Update package processing, the archive rebuild and the backup (see the header).
#include "menu/update/UpdatePackage.h"

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/FileSearchSpec.h"
#include "core/PlatformHelpers.h"
#include "files/FileHandle.h"
#include "files/MountList.h"
#include "files/PathQueries.h"
#include "files/ZipArchive.h"
#include "menu/MenuSessionState.h"
#include "menu/update/ArchiveVersion.h"
#include "menu/update/UpdateSignature.h"
#include "platform/Platform.h"

namespace ql {
namespace {

// Turns a signed package in "Update/" into rebuilt archives that wait there beside a backup of the
// installed files. ProcessUpdatePackage drives the steps in a fixed order: signature, clearing of
// old parts, extraction, version comparison, one rebuild per set, backup. A rebuild mounts the
// installed archive and the part under one scratch prefix, lists that merged view and writes it
// out again as a plain zip, so the global mount list is shared state that must be restored
// afterwards. Finished files get their final names only by a rename from a ".partial" name, and a
// failed step ends with "Update/" emptied or the package removed.
constexpr const char kScratchSuffix[] = "UniquePrefix123/";
// Member name in the package, then the disk path it is extracted to. RebuildPackageFromUpdate
// builds the same path from the set's name ("Ludora" gives "Update/Ludora.qxd"), so the two must
// stay in step.
constexpr const char* kPartMembers[][2] = {
    {"Ludora.upd", "Update/Ludora.qxd"},
    {"Application.upd", "Update/Application.qxd"},
    {"Channel.upd", "Update/Channel.qxd"},
};
// Each part's set, its version record and the installed version it must pass.
struct CPartVersion {
  const char* set;
  const char* part;
  const char* member;
  int32_t (*installed)();
};
// The part paths must equal the second column of kPartMembers: CompareWithInstalled skips a path
// it does not find on disk, so a differing path would go through without a version check.
constexpr CPartVersion kPartVersions[] = {
    {"Ludora", "Update/Ludora.qxd", kLudoraVersionMember, GetOwnLudoraVersion},
    {"Application", "Update/Application.qxd", kApplicationVersionMember, GetOwnApplicationVersion},
    {"Channel", "Update/Channel.qxd", kChannelVersionMember, GetOwnChannelVersion},
};
// A signature text is 128 hex digits and at most two line-break bytes, 130 in all, so this limit
// leaves room while keeping a huge file out of memory.
constexpr size_t kSignatureFileLimit = 256;
constexpr uint32_t kCopyChunk = 64 * 1024;
constexpr uint16_t kVersionNeeded = 10;
constexpr uint16_t kVersionMadeBy = 42;
// The DOS date keeps the year since 1980 from bit 9, the month from bit 5 and the day from bit 0,
// so year 0, month 1, day 1 gives 33. A plain 0 would mean month 0 and day 0, which is no date.
constexpr uint16_t kDosDate1980 = (1 << 5) | 1;  // 1980-01-01, for times the DOS form cannot hold

UpdateInterruptHook g_InterruptHook = nullptr;

// Folds A to Z only, whatever the locale. Names that differ in the case of a non-ASCII letter
// therefore count as different.
int LowerAscii(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

std::string LowerText(const char* text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(LowerAscii(static_cast<unsigned char>(c)));
  return out;
}

// A text shorter than the prefix fails at its terminator, which matches no prefix character, so
// the loop does not read past its end.
bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (LowerAscii(static_cast<unsigned char>(*text)) != LowerAscii(static_cast<unsigned char>(*prefix))) return false;
  return true;
}

// The name an entry gets in the archive: "LudoraUniquePrefix123/a/b.txt" without its 22-character
// prefix is "a/b.txt". The result points into path and lives no longer than it; a path without the
// prefix comes back whole.
const char* StoredName(const char* prefix, const char* path) {
  return StartsWithNoCase(path, prefix) ? path + std::strlen(prefix) : path;
}

// Writes the reason to the debugger output and nothing more; deleting files and answering false is
// left to the caller.
void ReportRefusal(const std::string& reason) {
  const std::string line = "Update package refused: " + reason + "\n";
  qlp::DebugOutput(line.c_str());
}

void RemovePackageFiles() {
  RemoveFile(InLibraryFolder(kUpdatePackagePath).c_str(), FileOpenAsGiven);
  RemoveFile(InLibraryFolder(kUpdateSignaturePath).c_str(), FileOpenAsGiven);
}

// The files of a scan, each name once (ignoring case), in the order found.
class CRebuildList : public CFileCollector {
 public:
  struct Item {
    std::string name;
    uint32_t size;
    uint64_t writeTime;
  };
  int GetCount() const override { return static_cast<int>(items.size()); }
  void Add(const char* name, const CFileInfo& info) override {
    // The insertion succeeds only for a name not seen before, so the first file found keeps its
    // size and time: after "A.txt", a later "a.TXT" is dropped. Without this the rebuilt archive
    // could hold two entries of one name.
    if (seen_.insert(LowerText(name)).second) items.push_back({name, info.size, info.writeTime});
  }
  bool Contains(const char* name) const override { return seen_.count(LowerText(name)) != 0; }
  std::vector<Item> items;

 private:
  std::set<std::string> seen_;
};

// The scratch mounts of one rebuild, removed when it ends.
class CScratchMounts {
 public:
  // Remembers how many roots were mounted before the rebuild; the destructor drops those added
  // later, on early returns too. It must therefore be constructed before the first scratch mount.
  CScratchMounts() : count_(GetMountList().GetRootCount()) {}
  ~CScratchMounts() { GetMountList().RemoveRootsAfter(count_); }

 private:
  size_t count_;
};

// A member of the mounted archives, opened for reading; null when no mount holds it.
std::unique_ptr<CFileHandle> OpenMounted(const char* path) {
  CFileStream* stream = GetMountList().OpenMember(path, FileOpenRead);
  if (!stream) return nullptr;
  auto handle = std::make_unique<CFileHandle>();
  if (!handle->Attach(stream, FileOpenRead)) return nullptr;
  return handle;
}

// source's content from its position to a disk file under a temporary name,
// renamed to path once it is complete.
bool CopyHandleViaTemporary(CFileHandle* source, const char* path) {
  // "Update/Ludora.qxd" is written as "Update/Ludora.qxd.partial", so an interrupted copy leaves
  // the final name untouched.
  const std::string temporary = std::string(path) + kPartialSuffix;
  CFileHandle destination;
  if (!destination.Open(temporary.c_str(), FileOpenCreate | FileOpenWrite | FileOpenAsGiven | FileOpenMakeFolders))
    return false;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kCopyChunk]);
  const uint32_t total = source->GetLength();
  uint32_t done = 0;
  // The copy starts at offset 0 wherever the handle stood, because total is the length of the
  // whole source.
  bool ok = source->Seek(0);
  while (ok && done < total) {
    // The last chunk is what remains: 150000 bytes go as 65536, 65536 and 18928. A short read or
    // write clears ok and ends the loop.
    const uint32_t chunk = total - done < kCopyChunk ? total - done : kCopyChunk;
    ok = source->Read(buffer.get(), chunk) == chunk && destination.Write(buffer.get(), chunk) == chunk;
    done += chunk;
  }
  // CloseChecked stands before "&& ok" so that it also runs after a failed copy. The file has to
  // be closed before it is renamed or deleted below, and a failing close counts as a failed copy.
  ok = destination.CloseChecked() && ok;
  if (ok) ReachUpdateInterruptPoint("renaming");
  if (ok) ok = qlp::RenameFile(temporary.c_str(), path, true);
  if (!ok) qlp::DeleteFile(temporary.c_str());
  return ok;
}

// The merged view's library to "Update/<library file>", kept only when it
// verifies against the view's signature member.
bool ExtractLibrary(const std::string& scratchLibrary) {
  std::unique_ptr<CFileHandle> library = OpenMounted(scratchLibrary.c_str());
  if (!library) return false;
  const std::string staged = std::string(kUpdateFolder) + "/" + GetLibraryFileName();
  // The library is staged first and checked afterwards, so the signature is tested against the
  // very bytes that lie on disk. Until the check passes the staged file is provisional, and every
  // failure below deletes it.
  if (!CopyHandleViaTemporary(library.get(), staged.c_str())) return false;
  library.reset();
  // This reason stands when the signature member is missing, longer than kSignatureFileLimit or
  // not readable in full; otherwise VerifyFileSignature supplies its own, which gets "library "
  // put before it.
  std::string signature, reason = "library unsigned";
  bool ok = false;
  if (std::unique_ptr<CFileHandle> member = OpenMounted((scratchLibrary + ".sig").c_str())) {
    const uint32_t length = member->GetLength();
    if (length <= kSignatureFileLimit) {
      signature.resize(length);
      if (member->Read(signature.data(), length) == length) {
        ok = VerifyFileSignature(staged.c_str(), FileOpenAsGiven, signature, kLibrarySignatureContext,
                                 GetTrustedSigningKeys(), &reason);
        if (!ok) reason = "library " + reason;
      }
    }
  }
  if (!ok) {
    ReportRefusal(reason);
    qlp::DeleteFile(staged.c_str());
  }
  return ok;
}

enum class EPackageAge { Newer, Installed, Refused };

// The extracted parts against the installed sets. Every part must carry its
// set's version record (the signature vouches for it); one older part refuses
// the package; it is newer when a part is, and installed when each is equal.
EPackageAge CompareWithInstalled(std::string* reason) {
  bool newer = false;
  for (const CPartVersion& set : kPartVersions) {
    qlp::FileAttributes attributes;
    // A set the package does not carry has no say: a package with only a Channel part is judged by
    // the Channel version alone.
    if (!qlp::GetFileAttributes(set.part, &attributes) || !attributes.exists) continue;
    int32_t version = 0;
    const EVersionRecord record = ReadArchiveVersion(set.part, set.member, &version);
    const std::string part = std::string("the ") + set.set + " part";
    if (record == EVersionRecord::BadArchive) {
      *reason = part + " is not a readable archive";
      return EPackageAge::Refused;
    }
    // A part whose version cannot be told is refused instead of being taken as new, since its age
    // could not be compared.
    if (record != EVersionRecord::Read) {
      *reason = part + (record == EVersionRecord::NoRecord ? " has no version record"
                                                           : "'s version record does not read");
      return EPackageAge::Refused;
    }
    const int32_t installed = set.installed();
    if (version < installed) {
      *reason = part + " is older than the installed one (" + std::to_string(version) + " against " +
                std::to_string(installed) + ")";
      return EPackageAge::Refused;
    }
    // The loop goes on after a newer part because a later one may still be older. With 5 and 7
    // installed, parts of 6 and 7 are newer, parts of 5 and 7 are installed, and parts of 6 and 6
    // are refused.
    newer = newer || version > installed;
  }
  return newer ? EPackageAge::Newer : EPackageAge::Installed;
}

// True with anyPart false means that the package holds none of the known members, which the caller
// treats as a failure. When it answers false, parts already extracted stay on disk for the caller
// to delete.
bool ExtractParts(CZipArchive* package, bool* anyPart) {
  *anyPart = false;
  for (const auto& part : kPartMembers) {
    if (!package->Exists(part[0])) continue;
    *anyPart = true;
    CFileStream* stream = package->OpenMember(part[0], FileOpenAsGiven | FileOpenRead);
    CFileHandle member;
    if (!stream || !member.Attach(stream, FileOpenRead) || !CopyHandleViaTemporary(&member, part[1])) return false;
    ReachUpdateInterruptPoint("extracted");
  }
  return true;
}

bool WriteAll(CFileHandle* out, const void* bytes, uint32_t n) { return out->Write(bytes, n) == n; }

void DosStamp(uint64_t writeTime, uint16_t* date, uint16_t* time) {
  // DOS times are local times without a zone, so the write time is converted to local time first.
  // If either conversion fails the entry gets midnight of 1980-01-01 and the rebuild goes on.
  uint64_t local = 0;
  if (!qlp::FileTimeToLocal(writeTime, &local) || !qlp::FileTimeToDosDateTime(local, date, time)) {
    *date = kDosDate1980;
    *time = 0;
  }
}

ZipCentralFields EntryFields(const char* name, uint32_t size, uint64_t writeTime, uint32_t crc) {
  ZipCentralFields fields;
  fields.versionMadeBy = kVersionMadeBy;
  fields.versionNeeded = kVersionNeeded;
  DosStamp(writeTime, &fields.dosDate, &fields.dosTime);
  fields.crc = crc;
  // Both sizes are the same because the data is written as it is, without compression.
  fields.compressedSize = size;
  fields.uncompressedSize = size;
  // The cast loses nothing in a rebuild: WriteZipLocalEntry has refused names over 65535 bytes
  // before the central record of the same entry is made.
  fields.nameLength = static_cast<uint16_t>(std::strlen(name));
  return fields;
}

}  // namespace

void SetUpdateInterruptHookForTests(UpdateInterruptHook hook) { g_InterruptHook = hook; }

void ReachUpdateInterruptPoint(const char* point) {
  if (g_InterruptHook) g_InterruptHook(point);
}

const char* GetLibraryFileName() { return qlp::kLibraryFileName; }

std::string GetLibrarySignatureName() { return std::string(qlp::kLibraryFileName) + ".sig"; }

bool CopyFileViaTemporary(const char* source, const char* destination) {
  CFileHandle file;
  // The source is opened before the temporary file is created, so a missing source leaves no trace
  // at the destination.
  if (!file.Open(source, FileOpenRead | FileOpenAsGiven)) return false;
  return CopyHandleViaTemporary(&file, destination);
}

// ---------------------------------------------------------------- zip records

bool WriteZipLocalEntry(CFileHandle* out, const char* prefix, const char* path, uint32_t size, uint64_t writeTime,
                        uint32_t* crc) {
  const char* name = StoredName(prefix, path);
  const size_t nameLength = std::strlen(name);
  // The zip name length is a 16-bit field, and a path equal to the prefix would leave an entry
  // without a name.
  if (nameLength == 0 || nameLength > 0xFFFF) return false;
  std::unique_ptr<CFileHandle> source = OpenMounted(path);
  // The size comes from the earlier scan and goes into the header before the data, so a member of
  // another length would make the header wrong.
  if (!source || source->GetLength() != size) return false;
  const int64_t start = out->Tell();
  if (start < 0 || start > 0xFFFFFFFFll) return false;
  ZipCentralFields fields = EntryFields(name, size, writeTime, 0);
  uint8_t header[kZipLocalHeaderSize];
  fields.EncodeLocalHeader(header);
  if (!WriteAll(out, header, sizeof header) || !WriteAll(out, name, static_cast<uint32_t>(nameLength))) return false;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kCopyChunk]);
  uint32_t running = 0, done = 0;
  while (done < size) {
    const uint32_t chunk = size - done < kCopyChunk ? size - done : kCopyChunk;
    if (source->Read(buffer.get(), chunk) != chunk || !WriteAll(out, buffer.get(), chunk)) return false;
    // Each call continues from the CRC of the chunks before it, starting at 0; an empty member
    // keeps 0.
    running = UpdateCrc32(running, buffer.get(), chunk);
    done += chunk;
  }
  // The CRC is known once the data is written: patch it into the header.
  const int64_t end = out->Tell();
  uint8_t crcBytes[4];
  StoreZipU32(crcBytes, running);
  // The CRC lies 14 bytes into the local header, after the signature (4) and the version, flags,
  // method, time and date (2 each). Seeking back to end matters: the next entry is written at the
  // current position and would otherwise overwrite this one's data.
  if (end < 0 || !out->Seek(start + 14) || !WriteAll(out, crcBytes, 4) || !out->Seek(end)) return false;
  *crc = running;
  return true;
}

bool WriteZipCentralEntry(CFileHandle* out, const char* prefix, const char* path, uint32_t size, uint64_t writeTime,
                          uint32_t localHeaderOffset, uint32_t crc) {
  // Same derivation as for the local header, so both records of an entry carry the same name.
  const char* name = StoredName(prefix, path);
  ZipCentralFields fields = EntryFields(name, size, writeTime, crc);
  fields.localHeaderOffset = localHeaderOffset;
  uint8_t record[kZipCentralRecordSize];
  StoreZipU32(record, kZipCentralSignature);
  // The signature fills the first four bytes of the record and the encoded fields follow it.
  fields.Encode(record + 4);
  return WriteAll(out, record, sizeof record) && WriteAll(out, name, fields.nameLength);
}

bool WriteZipEndRecord(CFileHandle* out, uint32_t entryCount, uint32_t centralStart, bool ownSignature) {
  const int64_t position = out->Tell();
  // The end record has 32-bit offsets and a 16-bit entry count. A position before centralStart,
  // which includes a failed Tell, would make the directory size below meaningless.
  if (position < centralStart || position > 0xFFFFFFFFll || entryCount > 0xFFFF) return false;
  // Bytes not set below stay zero: the disk numbers at 4 and 6 and the comment length at 20.
  uint8_t record[kZipEndRecordSize] = {};
  StoreZipU32(record, ownSignature ? kZipOwnEndSignature : kZipEndSignature);
  // The entry count appears twice, for this disk and for the whole archive, and the two agree in
  // an archive of one piece.
  StoreZipU16(record + 8, static_cast<uint16_t>(entryCount));
  StoreZipU16(record + 10, static_cast<uint16_t>(entryCount));
  // The central directory's length, then its start: records from 1000 up to a position of 1300
  // give 300 and 1000.
  StoreZipU32(record + 12, static_cast<uint32_t>(position) - centralStart);
  StoreZipU32(record + 16, centralStart);
  return WriteAll(out, record, sizeof record);
}

// ---------------------------------------------------------------- folders and backup

void DeleteAllFilesInFolder(const char* folder, bool sparePackage) {
  std::vector<qlp::FolderEntry> entries;
  const std::string where = InLibraryFolder(folder);
  if (!qlp::ListFolder(where.c_str(), &entries)) return;
  for (const qlp::FolderEntry& entry : entries) {
    if (entry.folder) continue;
    const std::string path = std::string(folder) + "/" + entry.name;
    // The comparison uses folder and name together, so sparePackage has an effect only when folder
    // is "Update", in whatever case.
    if (sparePackage && (LowerText(path.c_str()) == LowerText(kUpdatePackagePath) ||
                         LowerText(path.c_str()) == LowerText(kUpdateSignaturePath)))
      continue;
    RemoveFile((where + "/" + entry.name).c_str(), FileOpenAsGiven);
  }
}

bool BackupDataFiles() {
  // Emptying first keeps an old optional file from mixing with the new backup, such as a
  // "Channel.dat" saved earlier when none is installed now.
  DeleteAllFilesInFolder(kBackupFolder);
  ReachUpdateInterruptPoint("backup-emptied");
  const std::string backup = std::string(kBackupFolder) + "/";
  bool ok = true;
  // These two are required: if one is missing its copy fails, and the whole backup with it.
  for (const char* name : {GetLibraryFileName(), "Ludora.dat"})
    ok = CopyFileViaTemporary(name, (backup + name).c_str()) && ok;
  // These two may be absent, but one that is present must be copied for the backup to count.
  for (const char* name : {"Application.dat", "Channel.dat"}) {
    qlp::FileAttributes attributes;
    if (qlp::GetFileAttributes(name, &attributes) && attributes.exists && !attributes.folder)
      ok = CopyFileViaTemporary(name, (backup + name).c_str()) && ok;
  }
  if (!ok) DeleteAllFilesInFolder(kBackupFolder);
  return ok;
}

// ---------------------------------------------------------------- the rebuild

bool RebuildPackageFromUpdate(const char* set, bool extractLibrary) {
  // Both archives are mounted under this one prefix, for example "LudoraUniquePrefix123/", so that
  // a single listing covers their members together and names from other mounts stay out of it.
  const std::string scratch = std::string(set) + kScratchSuffix;
  const std::string current = std::string(set) + ".dat";
  const std::string part = std::string(kUpdateFolder) + "/" + set + ".qxd";
  const std::string output = std::string(kUpdateFolder) + "/" + set + ".dat";
  const std::string scratchLibrary = scratch + GetLibraryFileName();

  // An absent part: nothing to stage. A part that is there but does not open fails.
  qlp::FileAttributes attributes;
  if (!qlp::GetFileAttributes(part.c_str(), &attributes) || !attributes.exists) return true;

  CScratchMounts mounts;
  CMountList& list = GetMountList();
  // The result is ignored: without an installed archive the rebuilt one is made from the part
  // alone.
  list.Mount(current.c_str(), true, false, scratch.c_str(), false, FileOpenAsGiven);  // may be missing
  if (!list.Mount(part.c_str(), true, false, scratch.c_str(), false, FileOpenAsGiven)) {
    ReportRefusal("the " + std::string(set) + " part is not a readable archive");
    return false;
  }
  // The library is dealt with before the archive is written, so one that fails its check stops the
  // set at once. A view without a library simply goes on.
  if (extractLibrary && list.Exists(scratchLibrary.c_str(), 0) && !ExtractLibrary(scratchLibrary)) return false;

  CFileSearchSpec spec;
  spec.SetFilesWithExtension(scratch.c_str(), "");
  spec.SetRecurseMode(0);
  CRebuildList files;
  list.List(&files, spec);
  if (files.items.empty()) return false;

  const std::string temporary = output + kPartialSuffix;
  CFileHandle out;
  if (!out.Open(temporary.c_str(), FileOpenCreate | FileOpenWrite | FileOpenAsGiven)) return false;
  struct Written {
    // Points into files.items, which must not change between the listing and the last central
    // record.
    const CRebuildList::Item* item;
    uint32_t offset;
    uint32_t crc;
  };
  std::vector<Written> written;
  const std::string libraryKey = LowerText(scratchLibrary.c_str());
  bool ok = true;
  for (const CRebuildList::Item& item : files.items) {
    // The library never goes into the rebuilt archive, even when extractLibrary is false. Its
    // ".sig" member has another name and is copied like the rest.
    if (LowerText(item.name.c_str()) == libraryKey) continue;
    // Taken before the entry is written, because the central record must point at the start of the
    // local header.
    const int64_t offset = out.Tell();
    uint32_t crc = 0;
    ok = offset >= 0 && offset <= 0xFFFFFFFFll &&
         WriteZipLocalEntry(&out, scratch.c_str(), item.name.c_str(), item.size, item.writeTime, &crc);
    if (!ok) break;
    written.push_back({&item, static_cast<uint32_t>(offset), crc});
    if (written.size() == 1) ReachUpdateInterruptPoint("rebuilding");
  }
  const int64_t centralStart = out.Tell();
  // The central directory starts where the last entry's data ends. A view that held nothing but
  // the library has no written entries and fails here.
  ok = ok && !written.empty() && centralStart >= 0 && centralStart <= 0xFFFFFFFFll;
  for (size_t i = 0; ok && i < written.size(); ++i)
    ok = WriteZipCentralEntry(&out, scratch.c_str(), written[i].item->name.c_str(), written[i].item->size,
                              written[i].item->writeTime, written[i].offset, written[i].crc);
  ok = ok && WriteZipEndRecord(&out, static_cast<uint32_t>(written.size()), static_cast<uint32_t>(centralStart), false);
  ok = out.CloseChecked() && ok;
  if (ok) ReachUpdateInterruptPoint("renaming");
  if (ok) ok = qlp::RenameFile(temporary.c_str(), output.c_str(), true);
  if (!ok) qlp::DeleteFile(temporary.c_str());
  return ok;
}

// ---------------------------------------------------------------- the package

bool ProcessUpdatePackage(const std::function<void()>& noUpdateRequired) {
  CMenuSessionState& state = GetMenuSessionState();
  // Cleared before the first check, so each failing return leaves it false.
  state.UpdateRequired = false;

  // The signature first: nothing of an unsigned package is looked at.
  std::string signature, reason = "unsigned";
  // "unsigned" stays as the reason when the signature file is missing or too long, because
  // ReadSmallFile gives none; a failed verification replaces it.
  if (!ReadSmallFile(kUpdateSignaturePath, FileOpenAsGiven, kSignatureFileLimit, &signature) ||
      !VerifyFileSignature(kUpdatePackagePath, FileOpenAsGiven, signature, kPackageSignatureContext,
                           GetTrustedSigningKeys(), &reason)) {
    ReportRefusal(reason);
    RemovePackageFiles();
    return false;
  }

  // Parts left from an earlier run must not join this package's rebuild.
  DeleteAllFilesInFolder(kUpdateFolder, true);
  bool anyPart = false, extracted = false;
  {
    // The archive object lives only in this block, so it is gone before the code below deletes the
    // package file. The early returns close it by hand before their own deletion.
    CZipArchive package;
    uint32_t count = 0;
    if (!package.Open(kUpdatePackagePath, false, "", false, FileOpenAsGiven) || !package.GetMemberCount(&count)) {
      package.Close();
      RemovePackageFiles();
      return false;
    }
    if (count < 2) {
      package.Close();
      if (noUpdateRequired) noUpdateRequired();
      RemovePackageFiles();
      return true;
    }
    extracted = ExtractParts(&package, &anyPart);
  }
  // A package that has two or more members but no known part skips this and ends as a failure.
  if (extracted && anyPart) {
    std::string reason;
    switch (CompareWithInstalled(&reason)) {
      case EPackageAge::Refused:
        ReportRefusal(reason);
        break;
      case EPackageAge::Installed:
        // What the package holds is installed: nothing to stage.
        qlp::DebugOutput("Update package already installed: nothing staged\n");
        // Called without sparePackage, so the package and its signature go together with the
        // extracted parts.
        DeleteAllFilesInFolder(kUpdateFolder);
        if (noUpdateRequired) noUpdateRequired();
        return true;
      case EPackageAge::Newer:
        // The rebuild reads the extracted parts and no longer needs the package. After a failure
        // below the package has to be supplied again.
        RemovePackageFiles();
        // The first failure stops the chain. The backup comes last, so the old backup is given up
        // only once every set has been staged, and UpdateRequired is set only when all four steps
        // succeed.
        if (RebuildPackageFromUpdate("Ludora", true) && RebuildPackageFromUpdate("Channel", false) &&
            RebuildPackageFromUpdate("Application", false) && BackupDataFiles()) {
          state.UpdateRequired = true;
          return true;
        }
        break;
    }
  }
  // Reached by a failed extraction, a package without parts, a refusal and a failed rebuild or
  // backup, so nothing half staged remains.
  DeleteAllFilesInFolder(kUpdateFolder);
  return false;
}

}  // namespace ql
