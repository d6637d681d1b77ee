// Fatal data errors: every bad or missing product data item ends here, with a
// message box naming the file and the item, then exit code -1.
#pragma once

namespace ql {

// Shows the box (through ShowMessageBox) and ends the process with exit code -1.
// With a handler installed, the handler is called instead; it must not return
// (tests install one that records the report and throws).
[[noreturn]] void FatalDataError(const char* caption, const char* text);
// The same ending with another exit code (the font engine's failures end with 1).
[[noreturn]] void FatalDataErrorWithExitCode(const char* caption, const char* text, int exitCode);

using FatalHandler = void (*)(const char* caption, const char* text);
FatalHandler SetFatalHandler(FatalHandler handler);  // returns the previous handler

}  // namespace ql
