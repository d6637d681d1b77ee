// What the fuzz targets share: fatal reports thrown instead of ending the
// process, checks that abort (so the input is kept), and the platform's boxes,
// debugger lines and launches kept off the desktop.
#pragma once

#include <cstdlib>
#include <stdexcept>

#include "core/FatalError.h"
#include "platform/Platform.h"

namespace qlfuzz {

struct FatalReport : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] inline void ThrowFatal(const char*, const char* text) { throw FatalReport(text ? text : ""); }

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// No message box, debugger line or launch leaves the process.
inline void QuietPlatform() {
  qlp::SetMessageBoxHook([](const char*, const char*) {});
  qlp::SetDebugOutputHook([](const char*) {});
  qlp::SetOpenUrlHook([](const char*) { return true; });
}

// Quiet, and every fatal report thrown as a FatalReport.
inline void QuietWithThrownFatals() {
  QuietPlatform();
  ql::SetFatalHandler(&ThrowFatal);
}

}  // namespace qlfuzz
