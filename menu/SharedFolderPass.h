// The catalogue menu's shared-folder pass as the session sees it: the update
// layer above sets it when the library loads; the frame runs it, and entering
// a session and the tests' fresh start tell it so.
#pragma once

namespace ql {

struct CSharedFolderPass {
  bool (*run)() = nullptr;             // one pass; true when a newer shared copy was staged
  void (*sessionEntered)() = nullptr;  // the session's first pass does its work again
  void (*resetForTests)() = nullptr;   // everything the passes remembered is forgotten
};

// Set once at load.
void SetSharedFolderPass(const CSharedFolderPass& pass);

// Each does nothing (the first answers false) while no pass is set.
bool RunSharedFolderPass();
void NotifySharedFolderPassOfSession();
void ResetSharedFolderPassForTests();

}  // namespace ql
