// The screen window's share of a menu frame: Update (input dispatch, every
// window's update) and Render (the tree drawn through the clipping proxy into
// the 1024 x 768 565 surface) with the update rectangles built, for an idle
// frame and for a frame in which the pointer moves over a button; heap and
// pool allocations per frame are counted. memcpy of the whole surface runs
// beside them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/SmallBlockAllocator.h"
#include "files/FileHandle.h"
#include "files/FileNameList.h"
#include "gui/JWindow.h"
#include "gui/ScreenWindow.h"
#include "gui/input/MouseState.h"
#include "image/DirtyRectFrame.h"
#include "text/Font.h"

using namespace ql;

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// A button's look: face, caption, lighter while hovered.
class CBenchButton : public CJWindow {
 public:
  CBenchButton(const char* text, const CRect& rect) : CJWindow(nullptr, text) { SetRect(rect); }
  bool hovered = false;
  bool OnHover(const CPoint&) override {
    hovered = true;
    HideTooltip();
    return true;
  }
  bool MouseMove(const CPoint& point, const CPoint& delta, CSequence** cursor) override {
    const CRect& r = GetVisibleRect();
    if (point.x < r.left || point.x >= r.right || point.y < r.top || point.y >= r.bottom) hovered = false;
    return CJWindow::MouseMove(point, delta, cursor);
  }
  void Draw(COffsetClippedProxyFrame* target) override {
    target->FillRect(CRect{0, 0, GetWidth(), GetHeight()}, hovered ? CColor(230, 230, 230) : GetFaceColor());
    DrawCaptionText(target, GetWidth() / 2, 4, 1);
    CJWindow::Draw(target);
  }
};

struct CScreenFixture {
  CFont font;
  CDirtyRectFrame surface;
  std::unique_ptr<CScreenWindow> screen;
  std::vector<CBenchButton*> buttons;

  CScreenFixture() {
    SetBaseFolder(QL_SOURCE_DIR "/data/Ludora");
    ScanTrueTypeFontFiles();
    font.SetFontFamily(GetTrueTypeFileList().FindNameText(kDefaultFontFamily, -1));
    font.SetPointSize(14.0f);
    SetDefaultWindowFont(&font);
    surface.SetHistoryCount(1);
    surface.Resize(kWidth, kHeight, 16);
    screen = std::make_unique<CScreenWindow>(&surface, nullptr);
    auto* panel = new CJWindow(nullptr, "Panel");
    panel->SetRect(CRect{0, 0, kWidth, kHeight});
    screen->AddChild(panel, PlaceNone, nullptr, 0, 0, 0);
    // Twelve buttons in two columns, as a menu page has them.
    for (int i = 0; i < 12; ++i) {
      auto* b = new CBenchButton(i % 2 ? "&Order now" : "Game &information", CRect{0, 0, 220, 32});
      b->SetTabStop(true);
      panel->AddChild(b, PlaceTopLeft, nullptr, 40 + (i % 2) * 300, 100 + (i / 2) * 60, kPlacePixelOffsets);
      buttons.push_back(b);
    }
    for (int i = 0; i < 4; ++i) Frame();  // glyphs made, created notices sent
  }
  ~CScreenFixture() {
    screen.reset();
    SetDefaultWindowFont(nullptr);
  }
  void Frame() {
    screen->Update(0.016f);
    screen->Render();
    surface.BuildUpdateRects(&surface, 0, 0);
  }
};

void RunFrames(benchmark::State& state, bool hover) {
  CScreenFixture fixture;
  CMouseState& mouse = GetMouseState();
  const uint64_t poolBefore = GetPoolAllocCount();
  int64_t frames = 0;
  for (auto _ : state) {
    if (hover) {
      // Across the first button and onto the second and back: a hover change every frame.
      CBenchButton* b = fixture.buttons[size_t(frames % 2)];
      mouse.SetClientPosition(b->GetAbsoluteRect().left + 10 + int32_t(frames % 5), b->GetAbsoluteRect().top + 8);
    }
    fixture.Frame();
    ++frames;
  }
  state.counters["pool_allocs_per_frame"] =
      benchmark::Counter(double(GetPoolAllocCount() - poolBefore) / double(frames ? frames : 1));
  mouse.Clear();
}

void ScreenIdleFrame(benchmark::State& state) { RunFrames(state, false); }
void ScreenHoverFrame(benchmark::State& state) { RunFrames(state, true); }

void ScreenMemcpy(benchmark::State& state) {
  std::vector<uint8_t> from(size_t(kWidth) * kHeight * 2, 7), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(ScreenIdleFrame)->Name("Screen/IdleFrame1024x768")->Unit(benchmark::kMicrosecond);
BENCHMARK(ScreenHoverFrame)->Name("Screen/HoverFrame1024x768")->Unit(benchmark::kMicrosecond);
BENCHMARK(ScreenMemcpy)->Name("Screen/Memcpy565Surface")->Unit(benchmark::kMicrosecond);
