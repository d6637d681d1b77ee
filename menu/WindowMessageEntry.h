// The window-message entry of the API: the game forwards its window messages
// while a menu session runs. Used by the exports.
#pragma once

#include <cstdint>

namespace ql {

// True when the library consumed the message.
bool QL_HandleWindowsMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

}  // namespace ql
