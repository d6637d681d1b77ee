// The process-wide module record: the library's own module handle and the game
// window of the latest window message. Set by the entry point and the message entry.
#pragma once

namespace ql {

struct CModuleGlobals {
  void* m_ModuleHandle = nullptr;  // the library's module, set by the entry point
  void* m_GameWindow = nullptr;    // window of the game's latest message in a session
};

// Built zeroed on first use and kept to the end of the process.
CModuleGlobals& GetModuleGlobals();

}  // namespace ql
