// The Windows game window: a plain Win32 window whose window procedure forwards
// every message to the library, as a game does, and paints the presented image
// from a 32-bit device-independent bitmap kept up to date rectangle by rectangle.
#include "SystemWindow.h"

#if defined(_WIN32)

#include <windows.h>

#include <algorithm>

namespace qlhost {
namespace {

class Win32Window : public GameWindow {
 public:
  Win32Window(int32_t width, int32_t height, MenuSession& session, uint32_t stepMs, bool fixedClock)
      : width_(width), height_(height), session_(session), stepMs_(stepMs), clock_(stepMs, fixedClock),
        pixels_(static_cast<size_t>(width) * height, 0) {}
  ~Win32Window() override {
    if (window_) DestroyWindow(window_);
  }

  bool Create(const std::string& title, std::string* error) {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;  // the system sends double-click messages
    wc.lpfnWndProc = &Win32Window::Procedure;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "QuillmossLudoraStandInGame";
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      *error = "cannot register the window class (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame{0, 0, width_, height_};
    AdjustWindowRect(&frame, style, FALSE);
    window_ = CreateWindowExA(0, wc.lpszClassName, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                              frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
    if (!window_) {
      *error = "cannot create the window (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    session_.SetWindowHandle(window_);
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    return true;
  }

  uint32_t NowMs(int64_t frame) override { return clock_.Now(frame, GetTickCount()); }
  bool Interactive() const override { return true; }
  bool ClientOrigin(int32_t* x, int32_t* y) const override {
    POINT origin{0, 0};
    if (!window_ || !ClientToScreen(window_, &origin)) return false;
    *x = origin.x;
    *y = origin.y;
    return true;
  }
  // The library follows the system cursor every frame: the script's pointer
  // moves it, as the user's hand would.
  void PointerMoved(int32_t x, int32_t y) override {
    POINT point{x, y};
    if (window_ && ClientToScreen(window_, &point)) SetCursorPos(point.x, point.y);
  }

  bool Pump(MenuSession&) override {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return false;
      TranslateMessage(&message);  // key downs also give their characters
      DispatchMessageA(&message);
    }
    return window_ != nullptr;
  }

  void Present(const RgbImage& image, const std::vector<QL_RECT>& copied) override {
    for (const QL_RECT& r : copied) {
      RECT area{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, width_),
                std::min<LONG>(r.bottom, height_)};
      if (area.left >= area.right || area.top >= area.bottom) continue;
      for (LONG y = area.top; y < area.bottom; ++y) {
        const uint8_t* rgb = image.pixels.data() + (static_cast<size_t>(y) * width_ + area.left) * 3;
        uint32_t* out = pixels_.data() + static_cast<size_t>(y) * width_ + area.left;
        for (LONG x = area.left; x < area.right; ++x, rgb += 3)
          *out++ = (static_cast<uint32_t>(rgb[0]) << 16) | (static_cast<uint32_t>(rgb[1]) << 8) | rgb[2];
      }
      if (window_) InvalidateRect(window_, &area, FALSE);
    }
    if (window_) UpdateWindow(window_);
    // A moment's idle wait: the system shows what was painted now (Wine hands
    // painted pixels to the display when the thread waits, else only every
    // 50 ms), so the display shows the frame the game just presented.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
  }

  void Pace() override {
    const DWORD now = GetTickCount();
    const DWORD due = last_ + stepMs_;
    if (now < due) Sleep(due - now);
    last_ = GetTickCount();
  }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!self || !self->window_) return DefWindowProcA(window, message, wParam, lParam);
    // Every message goes to the library first; what it consumes the game leaves alone.
    if (self->session_.Send({message, static_cast<QL_WPARAM>(wParam), static_cast<QL_LPARAM>(lParam)})) return 0;
    switch (message) {
      case WM_CLOSE:
        DestroyWindow(window);
        return 0;
      case WM_DESTROY:
        self->window_ = nullptr;
        PostQuitMessage(0);
        return 0;
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = self->width_;
        info.bmiHeader.biHeight = -self->height_;  // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, self->width_, self->height_, 0, 0, 0, self->height_, self->pixels_.data(), &info,
                          DIB_RGB_COLORS);
        EndPaint(window, &paint);
        return 0;
      }
      default: return DefWindowProcA(window, message, wParam, lParam);
    }
  }

  int32_t width_, height_;
  MenuSession& session_;
  uint32_t stepMs_;
  ScriptClock clock_;
  std::vector<uint32_t> pixels_;  // blue, green, red, unused
  DWORD last_ = 0;
  HWND window_ = nullptr;
};

// Headless in the Windows build: the library follows the system cursor every
// frame, so the script's pointer moves move it too.
class Win32HeadlessWindow : public HeadlessWindow {
 public:
  using HeadlessWindow::HeadlessWindow;
  void PointerMoved(int32_t x, int32_t y) override { SetCursorPos(x, y); }
};

}  // namespace

bool DisplayAvailable() { return true; }

std::unique_ptr<GameWindow> MakeHeadlessWindow(uint32_t stepMs, bool paced) {
  return std::make_unique<Win32HeadlessWindow>(stepMs, paced);
}

std::unique_ptr<GameWindow> OpenSystemWindow(int32_t width, int32_t height, const std::string& title,
                                             MenuSession& session, uint32_t stepMs, bool fixedClock,
                                             std::string* error) {
  auto window = std::make_unique<Win32Window>(width, height, session, stepMs, fixedClock);
  if (!window->Create(title, error)) {
    session.SetWindowHandle(nullptr);
    return nullptr;
  }
  return window;
}

}  // namespace qlhost

#endif
