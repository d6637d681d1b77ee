// Shared-folder synchronisation: one pass compares the versions of the game's
// own Ludora pair (library and "Ludora.dat") and "Channel.dat" with the shared
// product folder's copies, stages newer shared copies in "Update/" and
// publishes newer own ones. The versions: menu/update/ArchiveVersion.h.
#pragma once

namespace ql {

// One pass; true when a newer shared copy was staged and backed up. A shared
// copy whose version record exists but does not read is neither staged nor
// replaced ("Shared <file> left alone: <reason>" in the debugger output).
bool SyncSharedFolderUpdate();

}  // namespace ql
