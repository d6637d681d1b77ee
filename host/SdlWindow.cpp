// The native game window over SDL2: SDL's mouse and key events become the
// window messages the system would send, and the presented image is shown
// through the window's surface, written and sent to the display only where
// rectangles were copied.
#include "SystemWindow.h"

#if defined(QLHOST_WITH_SDL)

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace qlhost {
namespace {

// SDL key codes to virtual keys (left/right modifiers kept apart).
uint32_t VirtualKeyOf(SDL_Keycode key) {
  // SDL's letter codes are the lower-case characters, virtual keys the upper-case ones: SDLK_c is
  // 2 past SDLK_a and gives 'C'.
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<uint32_t>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<uint32_t>('0' + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<uint32_t>(0x70 + (key - SDLK_F1));
  switch (key) {
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_RETURN: return 0x0D;
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_SPACE: return 0x20;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return 0x2E;
    case SDLK_APPLICATION: return 0x5D;
    case SDLK_LSHIFT: return kVkLShift;
    case SDLK_RSHIFT: return kVkRShift;
    case SDLK_LCTRL: return kVkLControl;
    case SDLK_RCTRL: return kVkRControl;
    case SDLK_LALT: return kVkLMenu;
    case SDLK_RALT: return kVkRMenu;
    case SDLK_SEMICOLON: return 0xBA;
    case SDLK_EQUALS: return 0xBB;
    case SDLK_COMMA: return 0xBC;
    case SDLK_MINUS: return 0xBD;
    case SDLK_PERIOD: return 0xBE;
    case SDLK_SLASH: return 0xBF;
    case SDLK_BACKQUOTE: return 0xC0;
    case SDLK_LEFTBRACKET: return 0xDB;
    case SDLK_BACKSLASH: return 0xDC;
    case SDLK_RIGHTBRACKET: return 0xDD;
    case SDLK_QUOTE: return 0xDE;
    // Zero stands for a key without a mapping. Pump then sends no key message for it, though SDL
    // may still deliver its text.
    default: return 0;
  }
}

MouseButton ButtonOf(uint8_t button) {
  return button == SDL_BUTTON_RIGHT ? MouseButton::Right : button == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                                                                       : MouseButton::Left;
}

// Owns the SDL window and SDL's whole run: destroying the object also shuts SDL down, so no second
// SDL window may be alive then. The surface belongs to the window and is not freed separately.
class SdlWindow : public GameWindow {
 public:
  SdlWindow(SDL_Window* window, uint32_t stepMs, bool fixedClock)
      : window_(window), stepMs_(stepMs), clock_(stepMs, fixedClock) {}
  ~SdlWindow() override {
    SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  uint32_t NowMs(int64_t frame) override { return clock_.Now(frame, SDL_GetTicks()); }
  bool Interactive() const override { return true; }
  bool ClientOrigin(int32_t* x, int32_t* y) const override {
    SDL_GetWindowPosition(window_, x, y);
    return true;
  }

  // Drains SDL's queue once a frame. Each event is translated and its messages sent before the
  // next is polled, so the library sees input in order. Only an unconsumed close ends the run.
  bool Pump(MenuSession& session) override {
    SDL_Event event;
    std::vector<WindowMessage> messages;
    while (SDL_PollEvent(&event)) {
      // The vector is reused, so without this the previous event's messages would be sent again.
      messages.clear();
      switch (event.type) {
        case SDL_QUIT:
          // Not consumed: the game goes on closing its window.
          if (!session.Send({kWmClose, 0, 0})) return false;
          break;
        case SDL_WINDOWEVENT:
          // The surface holds the whole shown image.
          if (event.window.event == SDL_WINDOWEVENT_EXPOSED) SDL_UpdateWindowSurface(window_);
          break;
        case SDL_MOUSEMOTION: input_.MouseMove(event.motion.x, event.motion.y, &messages); break;
        case SDL_MOUSEBUTTONDOWN:
          // SDL counts presses in quick succession: the first has clicks 1 and is a plain press,
          // the second has 2 and goes to DoubleClick instead of ButtonDown.
          if (event.button.clicks >= 2) input_.DoubleClick(ButtonOf(event.button.button), event.button.x, event.button.y, &messages);
          else input_.ButtonDown(ButtonOf(event.button.button), event.button.x, event.button.y, &messages);
          break;
        case SDL_MOUSEBUTTONUP: input_.ButtonUp(ButtonOf(event.button.button), event.button.x, event.button.y, &messages); break;
        case SDL_KEYDOWN: {
          const uint32_t vk = VirtualKeyOf(event.key.keysym.sym);
          if (vk == 0) break;
          // The key message goes before its character, as it does on Windows. Ctrl+C then gives
          // 0x43 & 0x1f = 3. Alt with a letter gets its character here too, lower case unless
          // Shift is down, because the text event is skipped while Alt is held.
          input_.KeyDown(vk, &messages);
          // The system's character translation: control characters and
          // Ctrl+letter come from the key; printable text from SDL's text events.
          if (vk == 0x08 || vk == 0x09 || vk == 0x0D || vk == 0x1B) input_.Char(vk, &messages);
          else if (input_.ControlDown() && vk >= 'A' && vk <= 'Z') input_.Char(vk & 0x1f, &messages);
          else if (input_.AltDown() && !input_.ControlDown() && vk < 0x80 && std::isalnum(static_cast<int>(vk)))
            input_.Char(input_.ShiftDown() ? vk : std::tolower(static_cast<int>(vk)), &messages);
          break;
        }
        case SDL_KEYUP: {
          const uint32_t vk = VirtualKeyOf(event.key.keysym.sym);
          if (vk != 0) input_.KeyUp(vk, &messages);
          break;
        }
        case SDL_TEXTINPUT:
          // The key-down branch has already made the characters for Ctrl and Alt combinations;
          // taking SDL's text as well could send them twice.
          if (input_.ControlDown() || input_.AltDown()) break;
          // UTF-8 from SDL; the window gets the system's 8-bit characters.
          for (uint32_t c : WindowsCharsOfUtf8(event.text.text)) input_.Char(c, &messages);
          break;
        default: break;
      }
      for (const WindowMessage& m : messages) session.Send(m);
    }
    return true;
  }

  // Converts the copied rectangles from RGB into the surface's own pixel format, then sends just
  // those areas to the display. The rest of the surface keeps earlier frames, which is why an
  // exposed window can be repainted from it alone.
  void Present(const RgbImage& image, const std::vector<QL_RECT>& copied) override {
    // Asked for anew on each call, since SDL may replace the surface and an old pointer would then
    // dangle.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    // The smaller of both sizes bounds the copy, so neither the image nor the surface is accessed
    // outside its pixels.
    SDL_Rect whole{0, 0, std::min(image.width, surface->w), std::min(image.height, surface->h)};
    areas_.clear();
    // Some surfaces allow access to their pixels only while locked; the lock must be released
    // before the update below.
    SDL_LockSurface(surface);
    for (const QL_RECT& r : copied) {
      // Right and bottom are exclusive: left 10 and right 30 give a width of 20, covering columns
      // 10 to 29.
      SDL_Rect area{r.left, r.top, r.right - r.left, r.bottom - r.top};
      SDL_Rect clipped;
      if (!SDL_IntersectRect(&area, &whole, &clipped)) continue;
      for (int y = clipped.y; y < clipped.y + clipped.h; ++y) {
        // Image rows are packed: in an image 640 wide, x 2 and y 1 lie at byte (640 + 2) * 3 =
        // 1926. Surface rows may be padded, so they are stepped by pitch instead.
        const uint8_t* rgb = image.pixels.data() + (static_cast<size_t>(y) * image.width + clipped.x) * 3;
        auto* row = static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch;
        for (int x = clipped.x; x < clipped.x + clipped.w; ++x, rgb += 3) {
          const Uint32 pixel = SDL_MapRGB(surface->format, rgb[0], rgb[1], rgb[2]);
          // Copies only as many bytes as a pixel takes; storing the full 32 bits would overwrite
          // the next pixel on a 2-byte format.
          std::memcpy(row + static_cast<ptrdiff_t>(x) * surface->format->BytesPerPixel, &pixel,
                      surface->format->BytesPerPixel);
        }
      }
      areas_.push_back(clipped);
    }
    SDL_UnlockSurface(surface);
    if (!areas_.empty()) SDL_UpdateWindowSurfaceRects(window_, areas_.data(), static_cast<int>(areas_.size()));
  }

  // Waits until a step after the previous call ended. With a step of 16 and last_ at 1000, a call
  // at 1010 waits 6 ms; one at 1030 does not wait, and the next is due at 1046, so lost time is
  // not caught up.
  void Pace() override {
    const uint32_t now = SDL_GetTicks();
    const uint32_t due = last_ + stepMs_;
    if (now < due) SDL_Delay(due - now);
    last_ = SDL_GetTicks();
  }

 private:
  SDL_Window* window_;
  std::vector<SDL_Rect> areas_;  // sent to the display this frame
  uint32_t stepMs_;
  ScriptClock clock_;
  uint32_t last_ = 0;
  // Lives as long as the window, because the modifiers pressed in one event are asked about when
  // later ones arrive.
  InputTranslator input_;
};

}  // namespace

std::unique_ptr<GameWindow> MakeHeadlessWindow(uint32_t stepMs, bool paced) {
  return std::make_unique<HeadlessWindow>(stepMs, paced);
}

// Looks only at the environment, where an empty variable counts as unset. A set one does not prove
// that a display answers, so opening the window can still fail.
bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

// The session is not touched here; it gets its input later through Pump. Each failure undoes what
// was set up before it.
std::unique_ptr<GameWindow> OpenSystemWindow(int32_t width, int32_t height, const std::string& title,
                                             MenuSession& session, uint32_t stepMs, bool fixedClock,
                                             std::string* error) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    *error = std::string("SDL: ") + SDL_GetError();
    return nullptr;
  }
  SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
  // The surface is requested now so that a missing one is reported as an error; Present would
  // merely return without drawing.
  if (!window || !SDL_GetWindowSurface(window)) {
    *error = std::string("SDL: ") + SDL_GetError();
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    return nullptr;
  }
  // Printable characters reach Pump only as text events, which SDL sends while text input is on.
  SDL_StartTextInput();
  // The library draws its own pointer over the menu.
  SDL_ShowCursor(SDL_DISABLE);
  // From here the SdlWindow owns the window and shuts SDL down in its destructor.
  return std::make_unique<SdlWindow>(window, stepMs, fixedClock);
}

}  // namespace qlhost

#elif !defined(_WIN32)

#include <cstdlib>

namespace qlhost {

std::unique_ptr<GameWindow> MakeHeadlessWindow(uint32_t stepMs, bool paced) {
  return std::make_unique<HeadlessWindow>(stepMs, paced);
}

bool DisplayAvailable() { return false; }

// Without SDL this function fails every time, with a message the caller can show; headless runs
// still work.
std::unique_ptr<GameWindow> OpenSystemWindow(int32_t, int32_t, const std::string&, MenuSession&, uint32_t, bool,
                                             std::string* error) {
  *error = "this build has no window support (SDL2 was not found)";
  return nullptr;
}

}  // namespace qlhost

#endif
