// The shared-folder pass hook (see the header).
#include "menu/SharedFolderPass.h"

namespace ql {
namespace {
// Constant-initialised, so it is in place before any load-time setter runs.
CSharedFolderPass g_Pass;
}  // namespace

void SetSharedFolderPass(const CSharedFolderPass& pass) { g_Pass = pass; }

bool RunSharedFolderPass() { return g_Pass.run && g_Pass.run(); }

void NotifySharedFolderPassOfSession() {
  if (g_Pass.sessionEntered) g_Pass.sessionEntered();
}

void ResetSharedFolderPassForTests() {
  if (g_Pass.resetForTests) g_Pass.resetForTests();
}

}  // namespace ql
