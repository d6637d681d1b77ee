// Shared-folder synchronisation: one pass compares the versions of the game's
// own Ludora pair (library and "Ludora.dat") and "Channel.dat" with the shared
// product folder's copies, stages newer shared copies in "Update/" and
// publishes newer own ones. Also the version records of data archives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ql {

// The "Version Number" of the CAssetVersionInfo record member of a stored zip
// (opened by its literal path), read without ending the process on bad input.
// False, with *version 0, when the archive, the member or the record cannot be read.
bool ReadArchiveVersion(const char* archivePath, const char* member, int32_t* version);

// The same for the record's text: its class line, "{", property lines, "}".
bool ParseVersionRecordText(const char* text, size_t size, int32_t* version);

// The game's own versions the pass compares with: by default the catalogue's
// version records (GetLudoraVersion, GetChannelVersion), which need a start-up.
using OwnVersionGetter = int32_t (*)();
void SetOwnVersionGetters(OwnVersionGetter ludora, OwnVersionGetter channel);  // null: the defaults

// One pass; true when a newer shared copy was staged and backed up.
bool SyncSharedFolderUpdate();

}  // namespace ql
