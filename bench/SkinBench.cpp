// The skins' share of a menu frame: one frame of a 600 x 400 dialog of the
// sample "Alpha" skin (its textured border, ten buttons and four check boxes,
// text in the sample font) drawn into a 565 surface and dirty-copied into a
// 32-bit buffer, with the small-block pool's allocations per frame counted;
// beside it pixman compositing the same layers (tiled texture, a translucent
// fill per control, the 565 to 32-bit copy) and memcpy of the 32-bit area.
// Then 100 bevels against pixman's translucent fills of the same rectangles.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/BenchTiming.h"
#include "blit/NormalBlitType.h"
#include "core/SmallBlockAllocator.h"
#include "files/FileHandle.h"
#include "gui/Bevel.h"
#include "gui/controls/Button.h"
#include "gui/controls/FrameWindow.h"
#include "gui/skins/SkinThemeList.h"
#include "image/DirtyRectFrame.h"
#include "image/Frame.h"
#include "image/FrameLibrary.h"
#include "image/ProxyFrame.h"
#include "text/Font.h"
#include "text/FontLibrary.h"

using namespace ql;

namespace {

constexpr int kWidth = 600, kHeight = 400;

// The dialog is built on the raw pointer of source, so source is declared first: members are
// destroyed in reverse order, and the dialog goes before the window it was given. The control
// rectangles are kept so that the pixman side can fill exactly the same areas.
struct CDialogFixture {
  CDirtyRectFrame surface;
  CFrame output;
  std::unique_ptr<CJThemedWindow> source;
  std::unique_ptr<CJDialog> dialog;
  std::vector<CRect> controls;

  CDialogFixture() {
    SetBaseFolder(QL_SOURCE_DIR "/data/Ludora");
    SetFrameBitDepth(16);
    ScanTrueTypeFontFiles();
    g_FrameLibrary.SetSource("Frames", "Resources", 0);
    g_FontLibrary.SetSource("Fonts", "Resources", 0);
    GetSkinThemeList().SetSource("Skin Themes", "Resources", 0);
    surface.SetHistoryCount(1);
    surface.Resize(kWidth, kHeight, 16);
    output.Create(kWidth, kHeight, 32);
    source = std::make_unique<CJThemedWindow>("Alpha");
    dialog = std::make_unique<CJDialog>(source.get(), "Options");
    dialog->SetRect(CRect{0, 0, kWidth, kHeight});
    for (int i = 0; i < 14; ++i) {
      // Two columns 280 apart and rows 44 apart, each control 240 x 32. The last one, i = 13, is
      // column 1, row 6: left 320, top 324, right 560, bottom 356, still inside the 600 x 400
      // dialog.
      const CRect r{40 + (i % 2) * 280, 60 + (i / 2) * 44, 40 + (i % 2) * 280 + 240, 60 + (i / 2) * 44 + 32};
      CJButton* control = i < 10 ? new CJButton(dialog.get(), "Game &information", nullptr)
                                 : new CJCheckBox(dialog.get(), "Play sounds", nullptr);
      dialog->AddChild(control, PlaceNone, nullptr, 0, 0, 0);
      control->SetRect(r);
      controls.push_back(r);
    }
    for (int i = 0; i < 3; ++i) Frame();  // glyphs, corner textures and caches made
  }
  void Frame() {
    // Marking everything dirty makes each call copy the full area to the 32-bit buffer, which
    // keeps the work comparable with pixman's full-size copy.
    surface.MarkAllDirty();
    COffsetClippedProxyFrame proxy(&surface);
    proxy.SetClipRect(CRect{0, 0, kWidth, kHeight});
    dialog->Draw(&proxy);
    surface.CopyDirtyTo(&output, 0, 0, g_NormalBlitType);
  }
};

void SkinDialogFrame(benchmark::State& state) {
  CDialogFixture fixture;
  // pixman: the same layers on r5g6b5, then the copy to x8r8g8b8.
  CFrame* texture = g_FrameLibrary.FindFrame("Frames/Skin/Texture 64");
  // The flat fill stands in when the library has no such texture or holds it at another depth, so
  // pixman has a tile to repeat either way. Otherwise 64 rows of 128 bytes (64 pixels of 2 bytes)
  // replace it.
  std::vector<uint16_t> tile(64 * 64, 0x4a69);
  if (texture && texture->BitsPerPixel() == 16)
    for (int y = 0; y < 64; ++y)
      std::memcpy(&tile[size_t(y) * 64], texture->Pixels() + size_t(texture->RowOffsets()[y]) * 2, 128);
  std::vector<uint16_t> p565(size_t(kWidth) * kHeight);
  std::vector<uint32_t> p32(size_t(kWidth) * kHeight);
  pixman_image_t* tileImage = pixman_image_create_bits(PIXMAN_r5g6b5, 64, 64, reinterpret_cast<uint32_t*>(tile.data()), 128);
  // Without the repeat, pixman would read transparent pixels beyond the first 64 x 64 instead of
  // tiling the dialog.
  pixman_image_set_repeat(tileImage, PIXMAN_REPEAT_NORMAL);
  pixman_image_t* dst565 = pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight,
                                                    reinterpret_cast<uint32_t*>(p565.data()), kWidth * 2);
  pixman_image_t* dst32 = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, p32.data(), kWidth * 4);
  const pixman_color_t face = {0xffff, 0xffff, 0xffff, 0x1800};
  std::vector<pixman_rectangle16_t> rects;
  // pixman wants position and size, not edges: the first control {40, 60, 280, 92} becomes {40,
  // 60, 240, 32}.
  for (const CRect& r : fixture.controls)
    rects.push_back({int16_t(r.left), int16_t(r.top), uint16_t(r.right - r.left), uint16_t(r.bottom - r.top)});
  auto pixmanFrame = [&] {
    // SRC overwrites the whole 565 image, so the blended fills of one call do not build up in the
    // next.
    pixman_image_composite32(PIXMAN_OP_SRC, tileImage, nullptr, dst565, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    pixman_image_fill_rectangles(PIXMAN_OP_OVER, dst565, &face, int(rects.size()), rects.data());
    pixman_image_composite32(PIXMAN_OP_SRC, dst565, nullptr, dst32, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
  };
  std::vector<uint32_t> from(p32.size(), 7), to(p32.size());
  // Read after the fixture is built, so set-up and its warm-up frames stay out of the per-frame
  // count.
  const uint64_t poolBefore = GetPoolAllocCount();
  int64_t frames = 0;
  double ours = 0, pixman = 0, copy = 0;
  for (auto _ : state) {
    ours = qlbench::SecondsPerCall([&] {
      fixture.Frame();
      // Counted inside the timed call because the timing helper, not the benchmark loop, decides
      // how many frames run.
      ++frames;
    });
    pixman = qlbench::SecondsPerCall(pixmanFrame);
    copy = qlbench::SecondsPerCall([&] {
      std::memcpy(to.data(), from.data(), from.size() * 4);
      benchmark::ClobberMemory();
    });
  }
  state.counters["ours_us"] = ours * 1e6;
  state.counters["pixman_us"] = pixman * 1e6;
  state.counters["memcpy_us"] = copy * 1e6;
  state.counters["pixman/ours"] = pixman / ours;
  state.counters["pool_allocs_per_frame"] = double(GetPoolAllocCount() - poolBefore) / double(frames ? frames : 1);
  pixman_image_unref(tileImage);
  pixman_image_unref(dst565);
  pixman_image_unref(dst32);
}

// 100 sunken strong bevels of 40 x 24 (ascent 10: two passes) against pixman
// filling the same eight strips per bevel with the same translucent colours.
void SkinBevels(benchmark::State& state) {
  // The ascent is set directly, without loading a font, and fixes the pass count that the pixman
  // strips below have to match.
  struct CFixedAscentFont : CFont {
    CFixedAscentFont() { SetAscent(10); }
  } font;
  CFrame surface;
  surface.Create(kWidth, kHeight, 16);
  std::vector<CRect> boxes;
  // A 10 x 10 grid with steps of 56 and 36 leaves gaps of 16 and 12 pixels, so no bevels overlap.
  // The last box is {512, 332, 552, 364}, inside the surface.
  for (int i = 0; i < 100; ++i) boxes.push_back(CRect{(i % 10) * 56 + 8, (i / 10) * 36 + 8, (i % 10) * 56 + 48, (i / 10) * 36 + 32});
  // This image wraps the surface's own pixels, so both sides draw into the same memory and the
  // surface must outlive it.
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight,
                                                 reinterpret_cast<uint32_t*>(surface.Pixels()), surface.Pitch() * 2);
  const pixman_color_t dark = {0, 0, 0, 0xa000}, light = {0xffff, 0xffff, 0xffff, 0x3000};
  std::vector<pixman_rectangle16_t> first, second;
  for (const CRect& r : boxes)
    for (int p = 0; p < 2; ++p) {
      // Each pass moves in by one pixel. For the first box {8, 8, 48, 32}, pass 0 gives a dark top
      // of 40 x 1 and left of 1 x 24 at (8, 8), then a light right of 1 x 22 at (47, 9) and bottom
      // of 39 x 1 at (9, 31). The light strips start one pixel in, so no pixel gets both colours.
      const int l = r.left + p, t = r.top + p, rr = r.right - p, b = r.bottom - p;
      first.push_back({int16_t(l), int16_t(t), uint16_t(rr - l), 1});
      first.push_back({int16_t(l), int16_t(t), 1, uint16_t(b - t)});
      second.push_back({int16_t(rr - 1), int16_t(t + 1), 1, uint16_t(b - t - 2)});
      second.push_back({int16_t(l + 1), int16_t(b - 1), uint16_t(rr - l - 1), 1});
    }
  double ours = 0, pixman = 0;
  for (auto _ : state) {
    ours = qlbench::SecondsPerCall([&] {
      for (const CRect& r : boxes) DrawBevel(&font, &surface, r, nullptr, nullptr, BevelSunken, kBevelAllSides, true);
    });
    pixman = qlbench::SecondsPerCall([&] {
      // One fill call takes a single colour, hence two calls of 400 strips each.
      pixman_image_fill_rectangles(PIXMAN_OP_OVER, dst, &dark, int(first.size()), first.data());
      pixman_image_fill_rectangles(PIXMAN_OP_OVER, dst, &light, int(second.size()), second.data());
    });
  }
  state.counters["ours_us"] = ours * 1e6;
  state.counters["pixman_us"] = pixman * 1e6;
  state.counters["pixman/ours"] = pixman / ours;
  pixman_image_unref(dst);
}

}  // namespace

// A single iteration is enough because the body does its own repeated timing. The benchmark's own
// time column spans all the measurements together, so the counters are the figures to read; a
// pixman/ours above 1 means pixman took longer.
BENCHMARK(SkinDialogFrame)->Name("Skin/AlphaDialog600x400")->Unit(benchmark::kMicrosecond)->Iterations(1);
BENCHMARK(SkinBevels)->Name("Skin/Bevels100")->Unit(benchmark::kMicrosecond)->Iterations(1);
