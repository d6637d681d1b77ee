// Fatal data errors: the one place where the process ends on bad product data.
// Every loader that meets a bad or missing item calls FatalDataError.
#include "core/FatalError.h"

#include "core/PlatformHelpers.h"
#include "platform/Platform.h"

namespace ql {
namespace {
FatalHandler g_fatalHandler = nullptr;
}

FatalHandler SetFatalHandler(FatalHandler handler) {
  FatalHandler previous = g_fatalHandler;
  g_fatalHandler = handler;
  return previous;
}

void FatalDataError(const char* caption, const char* text) { FatalDataErrorWithExitCode(caption, text, -1); }

void FatalDataErrorWithExitCode(const char* caption, const char* text, int exitCode) {
  if (g_fatalHandler)
    g_fatalHandler(caption, text);
  else
    ShowMessageBox(caption, text);
  qlp::ExitProcessWithCode(exitCode);
}

}  // namespace ql
