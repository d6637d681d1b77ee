// The version records of the data sets ("Ludora", "Application", "Channel"):
// reading one from a stored archive (outside input: the shared folder, update
// parts) with the bounded reader, and the installed versions the updates
// compare with. Used by the package processing and the shared-folder pass.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ql {

// "Resources/<set>.version.txt", the member that holds a set's record.
inline constexpr const char kLudoraVersionMember[] = "Resources/Ludora.version.txt";
inline constexpr const char kApplicationVersionMember[] = "Resources/Application.version.txt";
inline constexpr const char kChannelVersionMember[] = "Resources/Channel.version.txt";

enum class EVersionRecord : uint8_t {
  Read,        // the record read; its "Version Number" is the version
  NoArchive,   // nothing at the archive's path
  NoRecord,    // the archive holds no such member
  BadArchive,  // a file that is not a readable stored zip
  BadRecord,   // the member does not read as a CAssetVersionInfo within the limits
};
// A missing archive or record counts as version 0; an unreadable one is not
// known at all (nothing may replace it).
inline bool IsVersionUnreadable(EVersionRecord r) {
  return r == EVersionRecord::BadArchive || r == EVersionRecord::BadRecord;
}
// A short text for debugger lines ("no archive", "not a readable archive", ...).
const char* GetVersionRecordText(EVersionRecord r);

// The record at member of the stored zip at archivePath (literal path), read as
// outside input. *version is its "Version Number" as a signed 32-bit number,
// or 0 for any other result.
EVersionRecord ReadArchiveVersion(const char* archivePath, const char* member, int32_t* version);

// A record's text through the same bounded reader; false (with *version 0)
// when it does not read.
bool ReadVersionRecordText(const char* text, size_t size, int32_t* version);

// The installed versions: by default the catalogue's version records
// (GetLudoraVersion and its kin), which need a start-up. Null: the default.
using OwnVersionGetter = int32_t (*)();
void SetOwnVersionGetters(OwnVersionGetter ludora, OwnVersionGetter application, OwnVersionGetter channel);
int32_t GetOwnLudoraVersion();
int32_t GetOwnApplicationVersion();
int32_t GetOwnChannelVersion();

}  // namespace ql
