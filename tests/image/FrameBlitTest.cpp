// Frame blits against a model: destinations cut to the source's pixels for
// every 1:1 blit type, frames blitted onto themselves in every direction, and
// coordinates next to the int32 limits.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "blit/BlitType.h"
#include "blit/NormalBlitType.h"
#include "blit/OutputBlitTypes.h"
#include "blit/TileBlitTypes.h"
#include "image/DirtyRectFrame.h"
#include "image/Frame.h"
#include "tests/blit/BlitModels.h"

namespace ql {
namespace {

uint32_t RawPixel(const CFrame& f, int x, int y) {
  const CBlitSurface s = f.PixelSurface();
  uint32_t v = 0;
  std::memcpy(&v, s.PixelAt(x, y), size_t(s.BytesPerPixel()));
  return v;
}

void SetRaw(CFrame& f, int x, int y, uint32_t v) {
  const CBlitSurface s = f.PixelSurface();
  std::memcpy(s.PixelAt(x, y), &v, size_t(s.BytesPerPixel()));
}

// A pixel value of the format that differs from every other pixel of a frame
// of up to 64 x 64 and is never 0 (the alpha byte of 32 bits is kept opaque).
uint32_t Distinct(int bits, int x, int y) {
  const uint32_t v = uint32_t(1 + x + 64 * y);
  switch (bits) {
    case 8: return 1 + uint32_t(x * 7 + y * 13) % 255;
    case 16: return v * 13 & 0xffff ? v * 13 & 0xffff : 1;
    case 24: return v * 2654435 & 0xffffff;
    default: return (v * 2654435 & 0xffffff) | 0xff000000u;
  }
}

void FillDistinct(CFrame& f, uint32_t salt = 0) {
  const int bits = f.BitsPerPixel();
  const uint32_t mask = bits == 32 ? 0xffffffffu : (1u << bits) - 1;
  for (int y = 0; y < f.Height(); ++y)
    for (int x = 0; x < f.Width(); ++x) SetRaw(f, x, y, (Distinct(bits, x, y) ^ salt) & mask);
}

std::vector<uint32_t> Snapshot(const CFrame& f) {
  std::vector<uint32_t> out;
  for (int y = 0; y < f.Height(); ++y)
    for (int x = 0; x < f.Width(); ++x) out.push_back(RawPixel(f, x, y));
  return out;
}

// ------------------------------------------------------------ destinations cut to the source

// Destination pixel (x, y) of D (inside the destination) shows source pixel
// (S.left + x - D.left, S.top + y - D.top) when that lies inside the source,
// whatever S's right and bottom say; every other pixel keeps its value.
TEST(FrameBlit, OneToOneTypesNeverReadPastTheSource) {
  struct Case {
    const char* name;
    CRect source, destination;
  };
  // Source 6 x 5, destination 20 x 16; no hot spots.
  const Case cases[] = {
      {"source rectangle smaller", {0, 0, 3, 3}, {2, 2, 14, 12}},
      {"source rectangle past the right and bottom", {4, 3, 40, 30}, {0, 0, 10, 10}},
      {"source rectangle inverted", {2, 2, 0, 0}, {5, 5, 12, 12}},
      {"source corner above and left", {-3, -2, 3, 3}, {1, 1, 9, 9}},
      {"source corner past the source", {6, 0, 9, 5}, {0, 0, 3, 5}},
      {"destination past its frame", {1, 1, 2, 2}, {15, 12, 30, 30}},
      {"one pixel", {5, 4, 6, 5}, {0, 0, 1, 1}},
  };
  struct Type {
    const char* name;
    CBlitType* type;
    int sourceBits, destinationBits;
    bool copies;  // the pixels arrive unchanged (same-format copy)
  };
  const Type types[] = {
      {"Normal 8", &g_NormalBlitType, 8, 8, true},       {"Normal 16", &g_NormalBlitType, 16, 16, true},
      {"Normal 24", &g_NormalBlitType, 24, 24, true},    {"Normal 32", &g_NormalBlitType, 32, 32, true},
      {"Normal 16 -> 32", &g_NormalBlitType, 16, 32, false}, {"Normal 32 -> 24", &g_NormalBlitType, 32, 24, false},
      {"Normal 24 -> 16", &g_NormalBlitType, 24, 16, false}, {"565 to 555", &g_Convert565To555BlitType, 16, 16, false},
      {"brighten 555", &g_Brighten555BlitType, 16, 16, false}, {"darken 555", &g_Darken555BlitType, 24, 16, false},
  };
  for (const Type& t : types) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << t.name << ", " << c.name);
      CFrame source, destination;
      source.Create(6, 5, t.sourceBits);
      destination.Create(20, 16, t.destinationBits);
      FillDistinct(source);
      FillDistinct(destination, 0x5a5a5a);
      const std::vector<uint32_t> before = Snapshot(destination);
      CRect s = c.source, d = c.destination;
      EXPECT_TRUE(destination.Blit(&source, &s, &d, *t.type));
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x) {
          const int sx = c.source.left + x - c.destination.left, sy = c.source.top + y - c.destination.top;
          const bool reached = x >= c.destination.left && x < c.destination.right && y >= c.destination.top &&
                               y < c.destination.bottom && sx >= 0 && sx < 6 && sy >= 0 && sy < 5;
          const uint32_t got = RawPixel(destination, x, y), old = before[size_t(y * 20 + x)];
          if (!reached) {
            ASSERT_EQ(old, got) << x << "," << y;
          } else if (t.copies) {
            ASSERT_EQ(RawPixel(source, sx, sy), got) << x << "," << y;
          }
        }
    }
  }
}

// The destination is also cut when both frames carry hot spots, and the
// rectangles come back in pixel coordinates, the source of the destination's size.
TEST(FrameBlit, ClippedRectanglesComeBackOfOneSize) {
  CFrame source, destination;
  source.Create(6, 5, 16);
  source.SetHotSpotOffset(-3, -2);
  destination.Create(20, 16, 16);
  destination.SetHotSpotOffset(-10, -8);
  // The destination overhangs the top-left by 2; the source rectangle says 3 x 2.
  CRect s{-3, -2, 0, 0}, d{-12, -10, 10, 8};
  ASSERT_TRUE(destination.Blit(&source, &s, &d, g_NormalBlitType));
  const int32_t got[8] = {s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom};
  const int32_t want[8] = {2, 2, 6, 5, 0, 0, 4, 3};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(want[i], got[i]) << i;
}

// A blit whose destination lies in the frame answers true even when nothing
// is drawn: a source without pixels, a source corner that reaches no pixel.
TEST(FrameBlit, NothingToDrawStillAnswersTrue) {
  CFrame destination, empty, source;
  destination.Create(8, 8, 16);
  empty.Create(0, 0, 16);
  source.Create(4, 4, 16);
  FillDistinct(source);
  struct Case {
    const char* name;
    CFrame* source;
    CRect s, d;
  };
  const Case cases[] = {
      {"source without pixels", &empty, {0, 0, 4, 4}, {0, 0, 4, 4}},
      {"corner right of the source", &source, {4, 0, 8, 4}, {0, 0, 4, 4}},
      {"corner below the source", &source, {0, 9, 4, 13}, {0, 0, 4, 4}},
      {"corner far above and left", &source, {-20, -20, -16, -16}, {0, 0, 4, 4}},
  };
  for (const Case& c : cases) {
    CRect s = c.s, d = c.d;
    EXPECT_TRUE(destination.Blit(c.source, &s, &d, g_NormalBlitType)) << c.name;
    for (uint32_t v : Snapshot(destination)) ASSERT_EQ(0u, v) << c.name;
  }
}

// ------------------------------------------------------------ onto itself

// Copies within one frame read the pixels as they were before the blit, in
// every direction, for partial and whole rows, opaque and translucent.
TEST(FrameBlit, OntoItselfReadsThePixelsAsTheyWere) {
  struct Span {
    int left, width;
  };
  const Span spans[] = {{0, 16}, {3, 5}, {1, 13}, {7, 1}, {0, 15}};  // whole rows first
  const int shifts[] = {-3, -1, 0, 1, 3};
  for (int bits : {8, 16, 24, 32}) {
    for (float alpha : {1.0f, 0.5f}) {
      if (alpha != 1.0f && bits != 16) continue;  // the translucent self-blend is the 16-bit one
      g_NormalBlitType.SetAlpha(alpha);
      const int alpha255 = g_NormalBlitType.GetAlpha255();
      for (const Span& span : spans)
        for (int dx : shifts)
          for (int dy : shifts) {
            SCOPED_TRACE(testing::Message() << bits << " bits, alpha " << alpha << ", span " << span.left << "+"
                                            << span.width << ", shift " << dx << "," << dy);
            CFrame f;
            f.Create(16, 12, bits);
            FillDistinct(f);
            const std::vector<uint32_t> before = Snapshot(f);
            CRect s{span.left, 2, span.left + span.width, 9};
            CRect d{span.left + dx, 2 + dy, span.left + span.width + dx, 9 + dy};
            const CRect source = s, destination = d;
            ASSERT_TRUE(f.Blit(&f, &s, &d, g_NormalBlitType));
            for (int y = 0; y < 12; ++y)
              for (int x = 0; x < 16; ++x) {
                const int sx = x - dx, sy = y - dy;
                const bool written = x >= destination.left && x < destination.right && y >= destination.top &&
                                     y < destination.bottom && sx >= source.left && sx < source.right &&
                                     sy >= source.top && sy < source.bottom && sx >= 0 && sx < 16 && sy >= 0 &&
                                     sy < 12;
                const uint32_t old = before[size_t(y * 16 + x)];
                uint32_t want = old;
                if (written) {
                  const uint32_t from = before[size_t(sy * 16 + sx)];
                  want = alpha == 1.0f ? from : blitmodel::BlendFloor565(from, old, alpha255);
                }
                ASSERT_EQ(want, RawPixel(f, x, y)) << x << "," << y;
              }
          }
    }
  }
  g_NormalBlitType.SetAlpha(1.0f);
}

// The menu surface blitted onto itself (a scroll) takes the same path.
TEST(FrameBlit, DirtySurfaceScrollsOntoItself) {
  CDirtyRectFrame surface;
  surface.Resize(40, 30, 16);
  FillDistinct(surface);
  const std::vector<uint32_t> before = Snapshot(surface);
  CRect s{4, 2, 20, 20}, d{4, 7, 20, 25};
  ASSERT_TRUE(surface.Blit(&surface, &s, &d, g_NormalBlitType));
  for (int y = 7; y < 25; ++y)
    for (int x = 4; x < 20; ++x) ASSERT_EQ(before[size_t((y - 5) * 40 + x)], RawPixel(surface, x, y)) << x << "," << y;
}

// A frame tiled onto a part of itself reads its texture as it was before the
// blit, for the wrapping and the frame-repeating tile types.
TEST(FrameBlit, TilingOntoItselfReadsTheTextureAsItWas) {
  struct Type {
    const char* name;
    CBlitType* type;
  };
  const Type types[] = {{"wrap", &g_WrapTileBlitType},
                        {"across", &g_HorizontalWrapTileBlitType},
                        {"down", &g_VerticalWrapTileBlitType},
                        {"frame", &g_FrameTileBlitType}};
  const CRect destinations[] = {{0, 0, 16, 16}, {3, 5, 14, 16}, {1, 1, 9, 7}};
  g_NormalBlitType.SetAlpha(1.0f);
  for (int bits : {8, 16, 24})
    for (const Type& t : types)
      for (const CRect& destination : destinations)
        for (int phase : {0, 5}) {
          SCOPED_TRACE(testing::Message() << t.name << ", " << bits << " bits, phase " << phase << ", rectangle "
                                          << destination.left << "," << destination.top);
          CFrame f;
          f.Create(16, 16, bits);
          FillDistinct(f);
          const std::vector<uint32_t> before = Snapshot(f);
          CRect s{phase, phase / 2, phase + destination.Width(), phase / 2 + destination.Height()};
          CRect d = destination;
          ASSERT_TRUE(f.Blit(&f, &s, &d, *t.type));
          for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
              const int k = x - destination.left, j = y - destination.top;
              int column = (phase + k) & 15, row = (phase / 2 + j) & 15;
              bool drawn = k >= 0 && j >= 0 && x < destination.right && y < destination.bottom;
              if (t.type == &g_HorizontalWrapTileBlitType) drawn &= phase / 2 + j < 16;
              if (t.type == &g_VerticalWrapTileBlitType) column = k;
              const uint32_t want = drawn ? before[size_t(row * 16 + column)] : before[size_t(y * 16 + x)];
              ASSERT_EQ(want, RawPixel(f, x, y)) << x << "," << y;
            }
        }
}

// ------------------------------------------------------------ extreme coordinates

constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;

// Pixel reads and writes far outside the frame, with hot spots either side of
// the origin: nothing is written, reads answer 0 / false.
TEST(FrameCoordinates, PointsNextToTheLimitsAreOutside) {
  const int32_t values[] = {kMin, kMin + 1, kMin + 32767, kMax - 32768, kMax - 1, kMax};
  for (int hotSpot : {-32768, -7, 0, 9, 32767}) {
    CFrame f;
    f.Create(8, 8, 32);
    f.SetHotSpotOffset(hotSpot, hotSpot);
    for (int32_t x : values)
      for (int32_t y : {kMin, 0, kMax, int32_t(hotSpot)}) {
        f.SetPixel(x, y, CColor(255, 255, 255, 255));
        f.SetPixel(y, x, CColor(255, 255, 255, 255));
        CColor c;
        EXPECT_FALSE(f.GetPixelColor(x, y, &c)) << hotSpot << " " << x << " " << y;
        EXPECT_EQ(0u, f.GetPixelValue(y, x)) << hotSpot << " " << x << " " << y;
        EXPECT_FALSE(f.HitTest(x, y));
      }
    for (uint32_t v : Snapshot(f)) ASSERT_EQ(0u, v) << hotSpot;
    f.SetPixel(hotSpot + 7, hotSpot + 7, CColor(255, 255, 255, 255));  // the last pixel is still reached
    EXPECT_EQ(0xffffffffu, f.GetPixelValue(hotSpot + 7, hotSpot + 7));
  }
}

// Placements and rectangles next to the limits draw nothing (or only what the
// model says) and never overflow.
TEST(FrameCoordinates, BlitsNextToTheLimits) {
  CFrame source;
  source.Create(5, 5, 16);
  FillDistinct(source);
  source.SetHotSpotOffset(-2, 3);
  const int32_t far[] = {kMin, kMin + 1, kMin + 4, kMax - 4, kMax - 1, kMax};
  for (int32_t at : far) {
    CFrame destination;
    destination.Create(10, 10, 16);
    destination.SetHotSpotOffset(4, -4);
    EXPECT_FALSE(destination.BlitFrameAt(&source, at, 0, g_NormalBlitType)) << at;
    EXPECT_FALSE(destination.BlitFrameAt(&source, 0, at, g_NormalBlitType)) << at;
    EXPECT_FALSE(destination.BlitFrameAt(&source, at, at, g_NormalBlitType)) << at;
    for (uint32_t v : Snapshot(destination)) ASSERT_EQ(0u, v) << at;
  }
  struct Case {
    const char* name;
    CRect source, destination;
    bool result;
  };
  const Case cases[] = {
      {"destination from the minimum", {-2, 3, 3, 8}, {kMin, kMin, 8, 8}, true},
      {"destination to the maximum", {-2, 3, 3, 8}, {4, -4, kMax, kMax}, true},
      {"destination all of the range", {kMin, kMin, kMax, kMax}, {kMin, kMin, kMax, kMax}, true},
      {"source at the minimum", {kMin, kMin, kMin + 5, kMin + 5}, {4, -4, 9, 1}, true},
      {"source at the maximum", {kMax - 5, kMax - 5, kMax, kMax}, {4, -4, 9, 1}, true},
      {"destination at the maximum", {-2, 3, 3, 8}, {kMax - 5, kMax - 5, kMax, kMax}, false},
      {"destination at the minimum", {-2, 3, 3, 8}, {kMin, kMin, kMin + 5, kMin + 5}, false},
  };
  for (const Case& c : cases) {
    CFrame destination;
    destination.Create(10, 10, 16);
    destination.SetHotSpotOffset(4, -4);
    CRect s = c.source, d = c.destination;
    EXPECT_EQ(c.result, destination.Blit(&source, &s, &d, g_NormalBlitType)) << c.name;
    // Whatever was drawn came from the source, 1:1 from the source corner.
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        const int64_t fx = x + 4, fy = y - 4;  // frame coordinates
        const int64_t sx = int64_t(c.source.left) + fx - c.destination.left + 2;
        const int64_t sy = int64_t(c.source.top) + fy - c.destination.top - 3;
        const bool reached = fx >= c.destination.left && fx < c.destination.right && fy >= c.destination.top &&
                             fy < c.destination.bottom && sx >= 0 && sx < 5 && sy >= 0 && sy < 5;
        const uint32_t want = reached ? RawPixel(source, int(sx), int(sy)) : 0u;
        ASSERT_EQ(want, RawPixel(destination, x, y)) << c.name << " at " << x << "," << y;
      }
  }
}

// The menu surface's runs moved by offsets next to the limits land nowhere.
TEST(FrameCoordinates, UpdateRunsMovedNextToTheLimits) {
  CDirtyRectFrame surface;
  surface.Resize(64, 48, 16);
  CFrame screen;
  screen.Create(64, 48, 16);
  for (int32_t x : {kMin, kMin + 1, kMax - 1, kMax})
    for (int32_t y : {kMin, 0, kMax}) {
      surface.MarkAllDirty();
      EXPECT_EQ(0u, surface.BuildUpdateRects(&screen, x, y)->count) << x << "," << y;
      surface.CopyDirtyTo(&screen, x, y, g_NormalBlitType);
    }
  for (uint32_t v : Snapshot(screen)) ASSERT_EQ(0u, v);
  surface.MarkAllDirty();
  EXPECT_EQ(1u, surface.BuildUpdateRects(&screen, -60, -40)->count);  // a 4 x 8 corner still arrives
}

}  // namespace
}  // namespace ql
