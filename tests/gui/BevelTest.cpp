// The bevel routine against a per-pixel model of its passes (which pixels take
// which colour, in which order), with canary pixels around the rectangle, the
// style, mask and strong-flag table, thin and empty rectangles, and the 8-bit
// remap path.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/CpuFeatures.h"

#include "gui/Bevel.h"
#include "image/Frame.h"
#include "image/ProxyFrame.h"
#include "tests/gui/WindowTestSupport.h"

namespace qlgui {
namespace {

using ql::CColor;
using ql::CFrame;
using ql::CRect;

constexpr int kSize = 40;
constexpr uint16_t kCanary = 0x7bef;  // mid grey: blends show in every channel

// The colour a pixel takes in one side of one pass, or -1: the Part's four
// strips of pass p, each only with its mask bit.
struct Colours {
  int first, second;
  bool black;
};

Colours ColoursOf(int style, bool strong) {
  using namespace ql;
  switch (style) {
    case 0: return {strong ? BevelStrongDark : BevelDark, strong ? BevelStrongLight : BevelLight, false};
    case 1: return {strong ? BevelStrongLight : BevelLight, strong ? BevelStrongDark : BevelDark, false};
    case 2: return {strong ? BevelStrongDark : BevelDark, strong ? BevelStrongDark : BevelDark, false};
    default: return {0, 0, true};
  }
}

// The translucent 565 fill of one pixel: the grouped form for pixels that fill
// a group of four from the row's left end (with SSE2), else the plain form.
uint16_t BlendPixel(uint16_t d, const CColor& c, bool grouped) {
  const int a = c.Alpha(), a5 = a >> 3, a6 = a >> 2;
  const int cr = c.Red() >> 3, cg = c.Green() >> 2, cb = c.Blue() >> 3;
  const int dr = d >> 11, dg = (d >> 5) & 0x3f, db = d & 0x1f;
  auto floorDiv = [](int v, int n) { return v >= 0 ? v / n : -((-v + n - 1) / n); };
  int r, g, b;
  if (grouped) {
    auto five = [&](int cc, int dd) {
      const uint16_t v = uint16_t(cc * a5 + dd * (31 - a5) + 16);
      return (v + (v >> 5)) >> 5;
    };
    r = five(cr, dr);
    b = five(cb, db);
    const uint32_t w = uint16_t(16 * (cg * a6 + dg * (63 - a6)) + 512);
    g = int((w + (w >> 6)) >> 10);
  } else {
    r = dr + floorDiv((cr - dr) * a5, 32);
    g = dg + floorDiv((cg - dg) * a6, 64);
    b = db + floorDiv((cb - db) * a5, 32);
  }
  return uint16_t(r << 11 | g << 5 | b);
}

uint16_t& At(CFrame* f, int x, int y) { return reinterpret_cast<uint16_t*>(f->Pixels() + y * f->Pitch() * 2)[x]; }

// The Part's passes: per pass the four strips (each only with its mask bit),
// each a fill of its rows clipped to the frame, blended pixel by pixel.
void Model(CFrame* model, const CRect& rect, int ascent, int style, uint32_t mask, bool strong) {
  if (style == 5) return;
  int thickness = ascent / 5;
  if (thickness == 0 || rect.left >= rect.right || rect.top >= rect.bottom) return;
  const Colours c = ColoursOf(style, strong);
  if (c.black) {
    thickness = 1;
    if (style != 3) mask = ql::kBevelRight;
  }
  const bool sse2 = ql::GetCpuFeatures().HasSSE2();
  auto fill = [&](int l, int t, int r, int b, int which) {
    l = std::max(l, 0), t = std::max(t, 0), r = std::min(r, kSize), b = std::min(b, kSize);
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) {
        if (c.black) At(model, x, y) = 0;
        else At(model, x, y) = BlendPixel(At(model, x, y), ql::GetBevelColor(ql::EBevelColor(which)),
                                          sse2 && x - l < ((r - l) & ~3));
      }
  };
  for (int p = 0; p < thickness; ++p) {
    const int l = rect.left + p, t = rect.top + p, r = rect.right - p, b = rect.bottom - p;
    if (mask & 2) fill(l, t, r, t + 1, c.first);
    if (mask & 1) fill(l, t, l + 1, b, c.first);
    if (mask & 4) fill(r - 1, t + 1, r, b - 1, c.second);
    if (mask & 8) fill(l + 1, b - 1, r, b, c.second);
  }
}

TEST(BevelTest, PassesMatchTheModelWithCanariesAround) {
  struct Case {
    const char* name;
    CRect rect;
    int ascent, style;
    uint32_t mask;
    bool strong;
  };
  const Case cases[] = {
      {"sunken, all sides, ascent 12 (two passes)", {5, 6, 30, 28}, 12, 0, 15, false},
      {"raised, strong", {5, 6, 30, 28}, 12, 1, 15, true},
      {"flat dark, strong, ascent 14", {3, 3, 37, 37}, 14, 2, 15, true},
      {"sunken, left and bottom only", {5, 6, 30, 28}, 10, 0, 1 | 8, false},
      {"raised, top and right only", {5, 6, 30, 28}, 10, 1, 2 | 4, false},
      {"one black line keeps the mask", {5, 6, 30, 28}, 14, 3, 2 | 8, false},
      {"style 4: one black line on the right only", {5, 6, 30, 28}, 14, 4, 15, false},
      {"style 9 acts as 4", {5, 6, 30, 28}, 9, 9, 1, false},
      {"style 5 draws nothing", {5, 6, 30, 28}, 14, 5, 15, false},
      {"ascent 4: thickness 0", {5, 6, 30, 28}, 4, 0, 15, false},
      {"ascent 5: one pass", {5, 6, 30, 28}, 5, 1, 15, false},
      {"a rectangle thinner than the passes", {10, 10, 13, 30}, 14, 0, 15, false},
      {"one pixel wide", {10, 10, 11, 30}, 10, 1, 15, false},
      {"empty", {10, 10, 10, 30}, 10, 0, 15, false},
      {"inverted", {20, 20, 10, 10}, 10, 1, 15, false},
      {"reaching one pixel past the frame", {-1, -1, 41, 41}, 14, 0, 15, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixedFont font(c.ascent);
    CFrame actual, expected;
    for (CFrame* f : {&actual, &expected}) {
      f->Create(kSize, kSize, 16);
      f->FillAllBytes(0);
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) reinterpret_cast<uint16_t*>(f->Pixels() + y * f->Pitch() * 2)[x] = kCanary;
    }
    ql::DrawBevel(&font, &actual, c.rect, nullptr, nullptr, c.style, c.mask, c.strong);
    Model(&expected, c.rect, c.ascent, c.style, c.mask, c.strong);
    int changed = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        ASSERT_EQ(expected.GetPixelValue(x, y), actual.GetPixelValue(x, y)) << "at " << x << "," << y;
        changed += actual.GetPixelValue(x, y) != kCanary;
      }
    // Pixels outside the rectangle keep their canary value (a rectangle thinner
    // than the passes is drawn pass by pass regardless, as the model does).
    const bool thin = c.rect.right - c.rect.left < 2 * (c.ascent / 5) || c.rect.bottom - c.rect.top < 2 * (c.ascent / 5);
    for (int y = 0; y < kSize && !thin; ++y)
      for (int x = 0; x < kSize; ++x)
        if (x < c.rect.left || x >= c.rect.right || y < c.rect.top || y >= c.rect.bottom) {
          ASSERT_EQ(kCanary, actual.GetPixelValue(x, y)) << "outside at " << x << "," << y;
        }
    const bool drawsNothing = c.style == 5 || c.ascent < 5 || c.rect.left >= c.rect.right;
    EXPECT_EQ(drawsNothing, changed == 0);
  }
}

// On a picture whose every pixel differs, every size around the one where the
// passes' upright lines are filled side by side (twice the passes plus one),
// one to four passes, each style and mask: the passes' pixels exactly, drawn
// straight into the frame and through a screen-like limit cutting across.
TEST(BevelTest, EverySizeMatchesThePassesOnAPatternedPicture) {
  CFrame picture;
  picture.Create(kSize, kSize, 16);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) At(&picture, x, y) = uint16_t((x * 2131 + y * 7919 + x * y * 13) & 0xffff);
  auto pixels = [](CFrame* f) {
    std::vector<uint16_t> out;
    for (int y = 0; y < kSize; ++y) out.insert(out.end(), &At(f, 0, y), &At(f, 0, y) + kSize);
    return out;
  };
  const std::vector<uint16_t> untouched = pixels(&picture);
  const CRect limits[] = {{0, 0, kSize, kSize}, {0, 9, kSize, 17}, {4, 0, 12, kSize}};
  CFrame actual, expected;
  for (int ascent : {5, 10, 15, 20})
    for (int style : {0, 1, 2})
      for (uint32_t mask : {15u, 1u | 4u, 2u | 8u})
        for (int w = 1; w <= 10; ++w)
          for (int h = 1; h <= 10; ++h)
            for (const CRect& limit : limits) {
              SCOPED_TRACE(testing::Message() << "ascent " << ascent << " style " << style << " mask " << mask << " size "
                                              << w << " x " << h << " limit " << limit.left << "," << limit.top);
              FixedFont font(ascent);
              const CRect rect{5, 6, 5 + w, 6 + h};
              actual.CopyFrom(&picture);
              expected.CopyFrom(&picture);
              ql::COffsetClippedProxyFrame proxy(&actual);
              proxy.SetLimit(limit);
              proxy.SetClipRect(CRect{0, 0, kSize, kSize});
              ql::DrawBevel(&font, &proxy, rect, nullptr, nullptr, style, mask, false);
              Model(&expected, rect, ascent, style, mask, false);
              std::vector<uint16_t> want = pixels(&expected);
              for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                  if (x < limit.left || x >= limit.right || y < limit.top || y >= limit.bottom)
                    want[size_t(y * kSize + x)] = untouched[size_t(y * kSize + x)];
              ASSERT_EQ(want, pixels(&actual));
            }
}

TEST(BevelTest, CornersBlendTwiceAndStyleFourIsTheRightColumn) {
  FixedFont font(5);  // one pass
  CFrame target;
  target.Create(10, 10, 16);
  target.FillAll(CColor(200, 200, 200, 255));
  ql::DrawBevel(&font, &target, CRect{0, 0, 10, 10}, nullptr, nullptr, 0, 15, false);
  CColor corner, edge, inside;
  target.GetPixelColor(0, 0, &corner);
  target.GetPixelColor(5, 0, &edge);
  target.GetPixelColor(5, 5, &inside);
  EXPECT_LT(corner.Red(), edge.Red()) << "the top-left pixel is darkened by the top row and the left column";
  EXPECT_LT(edge.Red(), inside.Red());

  target.FillAll(CColor(200, 200, 200, 255));
  ql::DrawBevel(&font, &target, CRect{0, 0, 10, 10}, nullptr, nullptr, 4, 15, false);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      CColor p;
      target.GetPixelColor(x, y, &p);
      const bool black = x == 9 && y >= 1 && y < 9;
      EXPECT_EQ(black ? 0 : inside.Red(), p.Red()) << x << "," << y;
    }
}

TEST(BevelTest, EightBitTargetsRemapThroughTheLightnessTables) {
  ql::CColorTable* palette = ql::GetMainPalette();
  ql::CColorTable saved;
  saved.CopyFrom(*palette);
  palette->SetType(ql::ColorTablePalette);
  for (int i = 0; i < 256; ++i) palette->SetPaletteEntry(i, i, i, i);  // a grey ramp
  FixedFont font(10);                                                   // two passes
  struct Case {
    int style;
    bool strong;
    ql::EBevelColor first, second;
  };
  const Case cases[] = {
      {0, false, ql::BevelDark, ql::BevelLight},
      {1, true, ql::BevelStrongLight, ql::BevelStrongDark},
      {2, false, ql::BevelDark, ql::BevelDark},
      {3, false, ql::BevelStrongDark, ql::BevelStrongDark},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    CFrame target;
    target.Create(12, 12, 8);
    target.FillAllBytes(128);
    ql::DrawBevel(&font, &target, CRect{0, 0, 12, 12}, nullptr, nullptr, c.style, 15, c.strong);
    const uint8_t top = ql::GetBevelRemap(c.first).RemapEntry(128);
    const uint8_t bottom = ql::GetBevelRemap(c.second).RemapEntry(128);
    EXPECT_NE(128, top) << "the remap changes the grey";
    EXPECT_EQ(top, target.GetPixelValue(5, 0));
    EXPECT_EQ(c.style == 3 ? top : bottom, target.GetPixelValue(11, 5));
    EXPECT_EQ(c.style == 3 ? 128u : top, target.GetPixelValue(5, 1)) << "second pass (one for black lines)";
    EXPECT_EQ(128u, target.GetPixelValue(5, 5));
  }
  // Dark is darker than the grey, light lighter.
  EXPECT_LT(ql::GetBevelRemap(ql::BevelDark).RemapEntry(128), 128);
  EXPECT_GT(ql::GetBevelRemap(ql::BevelLight).RemapEntry(128), 128);
  if (saved.HasData()) palette->CopyFrom(saved);
  else palette->SetType(0);
}

}  // namespace
}  // namespace qlgui
