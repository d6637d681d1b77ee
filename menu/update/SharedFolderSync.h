// Shared-folder synchronisation: one pass compares the versions of the game's
// own Ludora pair (library and "Ludora.dat") and "Channel.dat" with the shared
// product folder's copies, stages newer shared copies in "Update/" and
// publishes newer own ones. The versions: menu/update/ArchiveVersion.h.
#pragma once

namespace ql {

// One pass; true when a newer shared copy was staged and backed up. A shared
// copy whose version record exists but does not read is neither staged nor
// replaced ("Shared <file> left alone: <reason>" in the debugger output).
// A pass does its work only when a file it reads changed since the last pass
// that did (CSharedFolderWatch); otherwise it answers false, having looked
// at the files (a few file-status calls) or, within kSharedFolderLookMs of
// the last look, not even that. A refused shared copy stays refused until its
// files change.
bool SyncSharedFolderUpdate();

// A session begins: its first pass does its work whatever it finds (a copy
// that failed is tried again; the refusals stay). Through the session's hook.
void ForgetSharedFolderLook();
// Everything the passes remembered is forgotten (the tests' fresh start).
void ResetSharedFolderWatch();

}  // namespace ql
