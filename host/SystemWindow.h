// The game's real window: SDL2 in the native build, a plain Win32 window in the
// Windows build. Both show the presented image and forward their input.
#pragma once

#include <memory>
#include <string>

#include "MenuSession.h"

namespace qlhost {

// Whether a display is there to open a window on.
bool DisplayAvailable();

// The headless window of this build (fixed-step clock; paced: at least a step
// of wall-clock time a frame).
std::unique_ptr<GameWindow> MakeHeadlessWindow(uint32_t stepMs, bool paced);

// Opens a window with a client area of the menu size; null with *error set
// when none can be opened. The window forwards its input to the session and
// waits for the wall clock's step between frames; its script time starts with
// the first frame and follows the wall clock, or with fixedClock counts
// frames of the step (as a headless run does).
std::unique_ptr<GameWindow> OpenSystemWindow(int32_t width, int32_t height, const std::string& title,
                                             MenuSession& session, uint32_t stepMs, bool fixedClock,
                                             std::string* error);

}  // namespace qlhost
