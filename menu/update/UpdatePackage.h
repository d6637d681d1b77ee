// Update packages: the signed package "Update/Update.qxd" becomes rebuilt data
// archives (and possibly a new library) staged in "Update/", with the current
// files backed up in "Backup/". Also the rebuilt archive's zip records and the
// folder helpers the shared-folder synchronisation uses.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ql {

class CFileHandle;

inline constexpr const char kUpdateFolder[] = "Update";
inline constexpr const char kBackupFolder[] = "Backup";
inline constexpr const char kUpdatePackagePath[] = "Update/Update.qxd";
inline constexpr const char kUpdateSignaturePath[] = "Update/Update.qxd.sig";
// Suffix of the temporary name every staged, backed-up or published file is
// written under before it is renamed to its final name.
inline constexpr const char kPartialSuffix[] = ".partial";

// The library file's name and its signature member "<library file>.sig".
const char* GetLibraryFileName();
std::string GetLibrarySignatureName();

// Processes the package (paths relative to the current folder, the library's).
// UpdateRequired of the session record is cleared first and set on success.
// A refused signature deletes the package and its signature, stages nothing
// and writes "Update package refused: <reason>" to the debugger output.
// Every part must carry its set's version record: a part older than the
// installed set (GetOwnLudoraVersion and its kin) refuses the whole package
// the same way; a package that is nowhere newer stages nothing ("Update
// package already installed"). noUpdateRequired runs then, and when the
// package holds fewer than two members (the answer is true in both cases).
// False on any failure or refusal; "Update/" is emptied then.
bool ProcessUpdatePackage(const std::function<void()>& noUpdateRequired);

// Rebuilds "Update/<set>.dat" from "<set>.dat" under "Update/<set>.qxd". True
// when the set has no part. With extractLibrary a library in the merged view
// is staged as "Update/<library file>" once it verifies against the view's
// signature member. The scratch mounts are removed before it answers.
bool RebuildPackageFromUpdate(const char* set, bool extractLibrary);

// The rebuilt archive's records. WriteZipLocalEntry reads the member at path
// of the mounted archives (exactly size bytes) and writes its local header,
// name (path without prefix) and data; false when it cannot be read in full
// or a write fails. The DOS time is the last-write time in local time.
bool WriteZipLocalEntry(CFileHandle* out, const char* prefix, const char* path, uint32_t size, uint64_t writeTime,
                        uint32_t* crc);
bool WriteZipCentralEntry(CFileHandle* out, const char* prefix, const char* path, uint32_t size, uint64_t writeTime,
                          uint32_t localHeaderOffset, uint32_t crc);
bool WriteZipEndRecord(CFileHandle* out, uint32_t entryCount, uint32_t centralStart, bool ownSignature);

// Deletes every file directly inside the folder on disk (subfolders stay).
// With sparePackage the package and its signature stay.
void DeleteAllFilesInFolder(const char* folder, bool sparePackage = false);

// Copies the library, "Ludora.dat" and, when present, "Application.dat" and
// "Channel.dat" into an emptied "Backup/"; on failure "Backup/" is emptied again.
bool BackupDataFiles();

// Test hook: called at the points where an abrupt end of the process must
// leave no partial file under a final name ("extracted" after each part,
// "rebuilding" after each rebuilt archive's first entry, "renaming" before each
// rename of a finished temporary file, "backup-emptied", "publishing" between
// the two renames that publish the shared pair). Null: none.
using UpdateInterruptHook = void (*)(const char* point);
void SetUpdateInterruptHookForTests(UpdateInterruptHook hook);
void ReachUpdateInterruptPoint(const char* point);

// Copies a file (both paths used as given) to destination + kPartialSuffix,
// making folders, then renames it over destination. On failure the temporary
// file is removed and destination is as it was.
bool CopyFileViaTemporary(const char* source, const char* destination);

}  // namespace ql
