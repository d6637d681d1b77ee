// Fatal data errors: the one place where the process ends on bad product data.
#include "core/FatalError.h"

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

void FatalDataError(const char* caption, const char* text) {
  if (g_fatalHandler) {
    g_fatalHandler(caption, text);
  } else {
    qlp::SetArrowCursor();
    qlp::BringDesktopToFront();
    qlp::MessageBoxOk(caption, text);
    qlp::HideCursor();
  }
  qlp::ExitProcessWithCode(-1);
}

}  // namespace ql
