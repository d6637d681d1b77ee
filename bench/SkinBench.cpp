// The skins' share of a menu frame: one frame of a 600 x 400 dialog of the
// sample "Alpha" skin (its textured border, ten buttons and four check boxes,
// text in the sample font) drawn into a 565 surface and dirty-copied into a
// 32-bit buffer, with the heap and small-block pool allocations per frame
// counted; beside it cairo drawing the same layers on RGB16_565 (text through
// its FreeType face over the same font file), pixman compositing them (tiled
// texture, a translucent fill per control, the 565 to 32-bit copy) and memcpy
// of the 32-bit area. Then 100 bevels against pixman's translucent fills of
// the same rectangles.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <pixman.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/BenchTiming.h"
#include "bench/HeapCount.h"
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
    surface.MarkAllDirty();
    COffsetClippedProxyFrame proxy(&surface);
    proxy.SetClipRect(CRect{0, 0, kWidth, kHeight});
    dialog->Draw(&proxy);
    surface.CopyDirtyTo(&output, 0, 0, g_NormalBlitType);
  }
};

// cairo drawing the same layers on RGB16_565: the tiled texture and the
// border's translucent fill, the four corners textured through their alpha
// masks, the edge highlights tiled along the edges, the four decals and the
// heading; per button the texture, its translucent fill, four bevel lines and
// the caption, per check box its bevelled box and caption; then the copy to
// RGB24.
struct CCairoDialog {
  struct CPiece {
    cairo_surface_t* surface;
    CRect at;
  };
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  cairo_font_face_t* fontFace = nullptr;
  cairo_surface_t* tile = nullptr;
  cairo_pattern_t* texture = nullptr;
  cairo_surface_t* target = nullptr;
  cairo_surface_t* output = nullptr;
  cairo_t* cr = nullptr;
  cairo_t* copy = nullptr;
  std::vector<CPiece> corners, highlights, decals;
  std::vector<CRect> controls;

  CCairoDialog(std::vector<uint16_t>& tilePixels, const std::vector<CRect>& rects) : controls(rects) {
    FT_Init_FreeType(&library);
    FT_New_Face(library, QL_SOURCE_DIR "/data/Ludora/Resources/!default.ttf", 0, &face);
    fontFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    tile = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(tilePixels.data()),
                                               CAIRO_FORMAT_RGB16_565, 64, 64, 128);
    texture = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(texture, CAIRO_EXTEND_REPEAT);
    target = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, kWidth, kHeight);
    output = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cr = cairo_create(target);
    copy = cairo_create(output);
    cairo_set_font_face(cr, fontFace);
    cairo_set_font_size(cr, 16.0);  // our faces are sized at 72 dpi: 16 points, 16 pixels
    cairo_set_line_width(cr, 1.0);
    // The pieces take the sizes of the skin's own frames (8 x 8 where one is missing).
    auto size = [](const char* name) {
      const CFrame* f = g_FrameLibrary.FindFrame(name);
      return f ? CPoint{f->Width(), f->Height()} : CPoint{8, 8};
    };
    auto piece = [&](std::vector<CPiece>& into, cairo_format_t format, const char* name, int x, int y, int w, int h) {
      const CPoint s = size(name);
      cairo_surface_t* surface = cairo_image_surface_create(format, s.x, s.y);
      cairo_t* fill = cairo_create(surface);
      cairo_set_source_rgba(fill, 1, 1, 1, 0.6);
      cairo_paint(fill);
      cairo_destroy(fill);
      // Negative positions count from the far side; sizes of 0 take the piece's own.
      const int left = x < 0 ? kWidth - s.x + x + 1 : x, top = y < 0 ? kHeight - s.y + y + 1 : y;
      into.push_back({surface, CRect{left, top, left + (w ? w : s.x), top + (h ? h : s.y)}});
    };
    piece(corners, CAIRO_FORMAT_A8, "Frames/Skin/Corner Top Left", 0, 0, 0, 0);
    piece(corners, CAIRO_FORMAT_A8, "Frames/Skin/Corner Top Right", -1, 0, 0, 0);
    piece(corners, CAIRO_FORMAT_A8, "Frames/Skin/Corner Bottom Left", 0, -1, 0, 0);
    piece(corners, CAIRO_FORMAT_A8, "Frames/Skin/Corner Bottom Right", -1, -1, 0, 0);
    const CPoint tl = size("Frames/Skin/Highlight Top Left"), br = size("Frames/Skin/Highlight Bottom Right");
    piece(highlights, CAIRO_FORMAT_ARGB32, "Frames/Skin/Highlight Top Left", 0, 0, 0, 0);
    piece(highlights, CAIRO_FORMAT_ARGB32, "Frames/Skin/Highlight Top Center", tl.x, 0, kWidth - tl.x - br.x, 0);
    piece(highlights, CAIRO_FORMAT_ARGB32, "Frames/Skin/Highlight Top Right", -1, 0, 0, 0);
    piece(highlights, CAIRO_FORMAT_ARGB32, "Frames/Skin/Highlight Center Left", 0, tl.y, 0, kHeight - tl.y - br.y);
    piece(highlights, CAIRO_FORMAT_ARGB32, "Frames/Skin/Highlight Center Right", -1, tl.y, 0, kHeight - tl.y - br.y);
    piece(highlights, CAIRO_FORMAT_ARGB32, "Frames/Skin/Highlight Bottom Left", 0, -1, 0, 0);
    piece(highlights, CAIRO_FORMAT_ARGB32, "Frames/Skin/Highlight Bottom Center", tl.x, -1, kWidth - tl.x - br.x, 0);
    piece(highlights, CAIRO_FORMAT_ARGB32, "Frames/Skin/Highlight Bottom Right", -1, -1, 0, 0);
    const CPoint top = size("Frames/Skin/Decal Top"), bottom = size("Frames/Skin/Decal Bottom");
    const CPoint left = size("Frames/Skin/Decal Left"), right = size("Frames/Skin/Decal Right");
    piece(decals, CAIRO_FORMAT_ARGB32, "Frames/Skin/Decal Top", (kWidth - top.x) / 2, 0, 0, 0);
    piece(decals, CAIRO_FORMAT_ARGB32, "Frames/Skin/Decal Bottom", (kWidth - bottom.x) / 2, -1, 0, 0);
    piece(decals, CAIRO_FORMAT_ARGB32, "Frames/Skin/Decal Left", 0, (kHeight - left.y) / 2, 0, 0);
    piece(decals, CAIRO_FORMAT_ARGB32, "Frames/Skin/Decal Right", -1, (kHeight - right.y) / 2, 0, 0);
  }
  ~CCairoDialog() {
    for (auto* list : {&corners, &highlights, &decals})
      for (CPiece& p : *list) cairo_surface_destroy(p.surface);
    cairo_destroy(copy);
    cairo_destroy(cr);
    cairo_surface_destroy(output);
    cairo_surface_destroy(target);
    cairo_pattern_destroy(texture);
    cairo_surface_destroy(tile);
    cairo_font_face_destroy(fontFace);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  void Line(double x0, double y0, double x1, double y1, double grey, double alpha) {
    cairo_set_source_rgba(cr, grey, grey, grey, alpha);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
  }
  // Light top and left, dark bottom and right, outer and inner: the button border's colours.
  void Bevel(const CRect& r) {
    const double l = r.left + 0.5, t = r.top + 0.5, rr = r.right - 0.5, b = r.bottom - 0.5;
    Line(l, b - 1, l, t, 1, 96 / 255.0), Line(l, t, rr, t, 1, 96 / 255.0);
    Line(l + 1, b - 2, l + 1, t + 1, 1, 48 / 255.0), Line(l + 1, t + 1, rr - 1, t + 1, 1, 48 / 255.0);
    Line(rr - 1, t + 1, rr - 1, b - 1, 0, 96 / 255.0), Line(rr - 1, b - 1, l + 1, b - 1, 0, 96 / 255.0);
    Line(rr, t, rr, b, 0, 160 / 255.0), Line(rr, b, l, b, 0, 160 / 255.0);
  }
  void Text(const char* text, double x, double y, bool centred, double width) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, centred ? x + (width - extents.x_advance) / 2 : x, y);
    cairo_show_text(cr, text);
  }
  void Pieces(const std::vector<CPiece>& pieces) {
    for (const CPiece& p : pieces) {
      cairo_pattern_t* pattern = cairo_pattern_create_for_surface(p.surface);
      cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
      cairo_matrix_t m;
      cairo_matrix_init_translate(&m, -p.at.left, -p.at.top);
      cairo_pattern_set_matrix(pattern, &m);
      cairo_set_source(cr, pattern);
      cairo_rectangle(cr, p.at.left, p.at.top, p.at.right - p.at.left, p.at.bottom - p.at.top);
      cairo_fill(cr);
      cairo_pattern_destroy(pattern);
    }
  }
  void Frame() {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source(cr, texture);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, 1, 1, 1, 24 / 255.0);
    cairo_paint(cr);
    for (const CPiece& p : corners) {
      cairo_set_source(cr, texture);
      cairo_mask_surface(cr, p.surface, p.at.left, p.at.top);
    }
    Pieces(highlights);
    Pieces(decals);
    Text("Options", 0, 14, true, kWidth);
    for (size_t i = 0; i < controls.size(); ++i) {
      const CRect& r = controls[i];
      const double w = r.right - r.left, h = r.bottom - r.top;
      if (i < 10) {
        cairo_set_source(cr, texture);
        cairo_rectangle(cr, r.left + 1, r.top + 1, w - 2, h - 2);
        cairo_fill(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 24 / 255.0);
        cairo_rectangle(cr, r.left + 1, r.top + 1, w - 2, h - 2);
        cairo_fill(cr);
        Bevel(r);
        Text("Game information", r.left, r.top + h / 2 + 6, true, w);
      } else {
        const CRect box{r.left, r.top, r.left + 16, r.top + 16};
        Bevel(box);
        Text("Play sounds", box.right + 2, r.top + 13, false, 0);
      }
    }
    cairo_surface_flush(target);
    cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(copy, target, 0, 0);
    cairo_paint(copy);
    cairo_surface_flush(output);
  }
};

void SkinDialogFrame(benchmark::State& state) {
  CDialogFixture fixture;
  // pixman: the same layers on r5g6b5, then the copy to x8r8g8b8.
  CFrame* texture = g_FrameLibrary.FindFrame("Frames/Skin/Texture 64");
  std::vector<uint16_t> tile(64 * 64, 0x4a69);
  if (texture && texture->BitsPerPixel() == 16)
    for (int y = 0; y < 64; ++y)
      std::memcpy(&tile[size_t(y) * 64], texture->Pixels() + size_t(texture->RowOffsets()[y]) * 2, 128);
  std::vector<uint16_t> p565(size_t(kWidth) * kHeight);
  std::vector<uint32_t> p32(size_t(kWidth) * kHeight);
  pixman_image_t* tileImage = pixman_image_create_bits(PIXMAN_r5g6b5, 64, 64, reinterpret_cast<uint32_t*>(tile.data()), 128);
  pixman_image_set_repeat(tileImage, PIXMAN_REPEAT_NORMAL);
  pixman_image_t* dst565 = pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight,
                                                    reinterpret_cast<uint32_t*>(p565.data()), kWidth * 2);
  pixman_image_t* dst32 = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, p32.data(), kWidth * 4);
  const pixman_color_t face = {0xffff, 0xffff, 0xffff, 0x1800};
  std::vector<pixman_rectangle16_t> rects;
  for (const CRect& r : fixture.controls)
    rects.push_back({int16_t(r.left), int16_t(r.top), uint16_t(r.right - r.left), uint16_t(r.bottom - r.top)});
  auto pixmanFrame = [&] {
    pixman_image_composite32(PIXMAN_OP_SRC, tileImage, nullptr, dst565, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    pixman_image_fill_rectangles(PIXMAN_OP_OVER, dst565, &face, int(rects.size()), rects.data());
    pixman_image_composite32(PIXMAN_OP_SRC, dst565, nullptr, dst32, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
  };
  CCairoDialog cairoDialog(tile, fixture.controls);
  std::vector<uint32_t> from(p32.size(), 7), to(p32.size());
  int64_t frames = 0;
  uint64_t heap = 0, mallocs = 0, pool = 0;  // inside our frames only (the peers run in between)
  auto ourFrame = [&] {
    const uint64_t heapBefore = qlbench::HeapNewCount(), mallocBefore = qlbench::MallocCount();
    const uint64_t poolBefore = GetPoolAllocCount();
    fixture.Frame();
    ++frames;
    heap += qlbench::HeapNewCount() - heapBefore;
    mallocs += qlbench::MallocCount() - mallocBefore;
    pool += GetPoolAllocCount() - poolBefore;
  };
  double ours = 0, cairo = 0, pixman = 0, copy = 0;
  for (auto _ : state) {
    ours = qlbench::SecondsPerCall(ourFrame);
    cairo = qlbench::SecondsPerCall([&] { cairoDialog.Frame(); });
    pixman = qlbench::SecondsPerCall(pixmanFrame);
    copy = qlbench::SecondsPerCall([&] {
      std::memcpy(to.data(), from.data(), from.size() * 4);
      benchmark::ClobberMemory();
    });
  }
  const double measured = double(frames ? frames : 1);
  state.counters["ours_us"] = ours * 1e6;
  state.counters["cairo_us"] = cairo * 1e6;
  state.counters["pixman_us"] = pixman * 1e6;
  state.counters["memcpy_us"] = copy * 1e6;
  state.counters["cairo/ours"] = cairo / ours;
  state.counters["pixman/ours"] = pixman / ours;
  state.counters["heap_allocs_per_frame"] = double(heap) / measured;
  state.counters["malloc_calls_per_frame"] = double(mallocs) / measured;
  state.counters["pool_allocs_per_frame"] = double(pool) / measured;
  pixman_image_unref(tileImage);
  pixman_image_unref(dst565);
  pixman_image_unref(dst32);
}

// 100 sunken strong bevels of 40 x 24 (ascent 10: two passes) against pixman
// filling the same eight strips per bevel with the same translucent colours.
void SkinBevels(benchmark::State& state) {
  struct CFixedAscentFont : CFont {
    CFixedAscentFont() { SetAscent(10); }
  } font;
  CFrame surface;
  surface.Create(kWidth, kHeight, 16);
  std::vector<CRect> boxes;
  for (int i = 0; i < 100; ++i) boxes.push_back(CRect{(i % 10) * 56 + 8, (i / 10) * 36 + 8, (i % 10) * 56 + 48, (i / 10) * 36 + 32});
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight,
                                                 reinterpret_cast<uint32_t*>(surface.Pixels()), surface.Pitch() * 2);
  const pixman_color_t dark = {0, 0, 0, 0xa000}, light = {0xffff, 0xffff, 0xffff, 0x3000};
  std::vector<pixman_rectangle16_t> first, second;
  for (const CRect& r : boxes)
    for (int p = 0; p < 2; ++p) {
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

BENCHMARK(SkinDialogFrame)->Name("Skin/AlphaDialog600x400")->Unit(benchmark::kMicrosecond)->Iterations(1);
BENCHMARK(SkinBevels)->Name("Skin/Bevels100")->Unit(benchmark::kMicrosecond)->Iterations(1);
