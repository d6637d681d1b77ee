// Whole menu frames as a game draws them, through the exported functions, into
// a 32-bit buffer at 1024 x 768 and 1920 x 1080: an idle frame (only the
// animated pointer changes) and a frame in which one window is hovered and
// redrawn. Each row reports the time per frame and the heap allocations per
// frame beside memcpy of the whole buffer in the same run. Allocations are
// every global operator new of this binary, every block of the small-block
// pool, and every malloc, calloc and realloc (wrapped at link time).
#define QUILLMOSSLUDORA_STATIC
#include "QuillmossLudora.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "bench/HeapCount.h"
#include "core/PlatformHelpers.h"
#include "core/SmallBlockAllocator.h"
#include "files/FileHandle.h"
#include "gui/JWindow.h"
#include "gui/ScreenWindow.h"
#include "image/Frame.h"
#include "menu/MenuSessionState.h"
#include "menu/WindowMessageIds.h"
#include "object/ResourceCollection.h"
#include "platform/Platform.h"

using namespace ql;

namespace {

// operator new reaches malloc, so the malloc count holds it once.
long Allocations() { return long(qlbench::MallocCount()) + long(GetPoolAllocCount()); }

// A window that paints itself each frame, in another colour while hovered.
class CHoverWindow : public CJWindow {
 public:
  CHoverWindow() : CJWindow(nullptr, "hover") {}
  bool OnHover(const CPoint&) override {
    m_Hovered = true;
    return true;
  }
  void Draw(COffsetClippedProxyFrame* target) override {
    target->FillRectangle(0, 0, GetWidth(), GetHeight(), m_Hovered ? CColor(220, 40, 40) : CColor(40, 40, 220));
    m_Hovered = false;
    CJWindow::Draw(target);
  }

 private:
  bool m_Hovered = false;
};

// The sample product's own package and its catalogue (the root form reads the
// portal record), copied once to a folder of the run (the first session writes
// compiled frames beside their sources).
const std::string& ProductFolder() {
  static const std::string folder = [] {
    const std::filesystem::path to = std::filesystem::temp_directory_path() / "ql-session-bench";
    std::filesystem::remove_all(to);
    std::filesystem::copy(QL_SOURCE_DIR "/data/Ludora", to, std::filesystem::copy_options::recursive);
    std::filesystem::copy(QL_SOURCE_DIR "/data/Channel", to, std::filesystem::copy_options::recursive);
    return to.string();
  }();
  return folder;
}

// The menu collections on the plain package folder, as a started library has them.
void StartLibrary() {
  static bool started = false;
  if (started) return;
  started = true;
  SetBaseFolder(ProductFolder().c_str());
  // Start-up makes the library's own file the module path: its folder is the
  // one every framed call switches to.
  SetModulePathOverride((ProductFolder() + "/libQuillmossLudora.so").c_str());
  SetFrameBitDepth(16);
  GetResourceCollectionRegistry().SetUpAll();  // the catalogue collections, as start-up points them
  CMenuSessionState& state = GetMenuSessionState();
  state.Initialised = true;
  state.ResourcesPending = true;
}

void SendMouse(int32_t x, int32_t y) {
  qldll_HandleWindowsMessage(nullptr, kWmMouseMove, 0, intptr_t(uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16));
}

// One frame as the game draws it, reading every rectangle.
void DrawFrame(std::vector<uint8_t>& buffer, int32_t width) {
  qldll_DrawNextFrameIntoBuffer(buffer.data(), width * 4, QL_BUFFER_MODE_32BIT, QL_DRAW_TYPE_MINIMAL, false, false);
  const int32_t count = qldll_GetNumberOfRectsToUpdate();
  for (int32_t i = 0; i < count; ++i) benchmark::DoNotOptimize(qldll_GetUpdateRect(i));
}

void SessionFrame(benchmark::State& state, int32_t width, int32_t height, bool hover) {
  StartLibrary();
  qlp::SetFixedFrameStepForTests(16);
  qldll_EnterMenuSession(QL_MENU_TYPE_REFERRAL, width, height);
  CMenuSessionState& session = GetMenuSessionState();
  // Layout coordinates of the window; the pointer moves in menu coordinates.
  auto* window = new CHoverWindow;
  window->SetRect(CRect{300, 200, 420, 240});
  session.Screen->AddChild(window, PlaceNone, nullptr, 0, 0, 0);
  std::vector<uint8_t> buffer(size_t(width) * size_t(height) * 4);
  const int32_t x0 = session.OffsetX + 330, y0 = session.OffsetY + 220;
  SendMouse(hover ? x0 : 40, hover ? y0 : 40);
  int step = 0;
  auto frame = [&] {
    if (hover) SendMouse(x0 + (++step & 1) * 40, y0);
    DrawFrame(buffer, width);
  };
  for (int i = 0; i < 8; ++i) frame();  // the first frames are whole

  const long before = Allocations();
  long frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  const long allocations = Allocations() - before;
  const double seconds = qlbench::SecondsPerCall(frame);
  std::vector<uint8_t> copy(buffer.size());
  const double memcpySeconds = qlbench::SecondsPerCall([&] {
    std::memcpy(copy.data(), buffer.data(), buffer.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  });
  state.counters["frame_us"] = seconds * 1e6;
  state.counters["memcpy_us"] = memcpySeconds * 1e6;
  state.counters["frame/memcpy"] = seconds / memcpySeconds;
  state.counters["allocs/frame"] = frames ? double(allocations) / double(frames) : 0.0;

  qldll_HandleWindowsMessage(nullptr, kWmClose, 0, 0);
  qldll_IsTheMenuSessionComplete();
  window->CloseLater();
  session.Screen->Update(0.0f);
}

void SessionIdle1024(benchmark::State& s) { SessionFrame(s, 1024, 768, false); }
void SessionHover1024(benchmark::State& s) { SessionFrame(s, 1024, 768, true); }
void SessionIdle1920(benchmark::State& s) { SessionFrame(s, 1920, 1080, false); }
void SessionHover1920(benchmark::State& s) { SessionFrame(s, 1920, 1080, true); }

}  // namespace

BENCHMARK(SessionIdle1024)->Name("Session/idle/1024x768")->Unit(benchmark::kMicrosecond);
BENCHMARK(SessionHover1024)->Name("Session/hover/1024x768")->Unit(benchmark::kMicrosecond);
BENCHMARK(SessionIdle1920)->Name("Session/idle/1920x1080")->Unit(benchmark::kMicrosecond);
BENCHMARK(SessionHover1920)->Name("Session/hover/1920x1080")->Unit(benchmark::kMicrosecond);
