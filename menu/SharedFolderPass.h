// The catalogue menu's shared-folder pass as the session sees it: the update
// layer above sets it when the library loads and the frame runs it.
#pragma once

namespace ql {

struct CSharedFolderPass {
  bool (*run)() = nullptr;  // one pass; true when a newer shared copy was staged
};

// Set once at load.
void SetSharedFolderPass(const CSharedFolderPass& pass);

// False when no pass is set.
bool RunSharedFolderPass();

}  // namespace ql
