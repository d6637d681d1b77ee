// Line walks into raw pixel arrays: Bresenham with one store per step, and the
// 16.16 anti-aliased walk with two weighted blends per step.
#include "image/LineDrawing.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/PlatformHelpers.h"
#include "blit/Color.h"
#include "image/FrameInterface.h"

namespace ql {

namespace {

// The bytes one store of the line colour writes, by format.
struct CLinePixel {
  uint8_t bytes[4];
  int32_t size;
};

CLinePixel LinePixelOf(const CBlitSurface& target, const CColor& color) {
  CLinePixel p{{0, 0, 0, 0}, target.BytesPerPixel()};
  switch (target.bitsPerPixel) {
    case 8: p.bytes[0] = color.HasCachedIndex() ? color.CachedIndex() : color.GetPaletteIndex(); break;
    case 16: p.bytes[0] = uint8_t(color.Value565()), p.bytes[1] = uint8_t(color.Value565() >> 8); break;
    default:
      std::memcpy(p.bytes, color.Bgr(), 3);
      p.bytes[3] = color.Alpha();
      break;
  }
  return p;
}

int32_t Abs32(int32_t v) { return v < 0 ? -v : v; }

// 16.16 from a float pixel coordinate, toward zero, saturating.
int32_t ToFixed(float v) {
  float f = v * 65536.0f;
  if (!(f > -2147483648.0f)) return INT32_MIN;
  if (f >= 2147483648.0f) return INT32_MAX;
  return int32_t(f);
}

// One anti-aliased step: the pixel at (x, y) gets weight 255 - f, its
// neighbour one step across gets f (f = 8-bit fraction).
struct CBlend16 {
  uint32_t color;
  void operator()(uint8_t* p, int32_t f, bool first) const {
    int32_t w6 = first ? 63 - (f >> 2) : f >> 2, w5 = first ? 31 - (f >> 3) : f >> 3;
    uint16_t d;
    std::memcpy(&d, p, 2);
    d = uint16_t(BlendLine565(d, color, w6, w5));
    std::memcpy(p, &d, 2);
  }
};
struct CBlendBytes {
  const uint8_t* bgr;
  void operator()(uint8_t* p, int32_t f, bool first) const {
    int32_t w = first ? 255 - f : f;
    for (int i = 0; i < 3; ++i) p[i] = BlendLineByte(p[i], bgr[i], w);
  }
};

// The walk of both cases. Major steps go along y (steep) or x; the position
// across moves by slope per step. Guarded walks test each pixel.
template <class Blend>
void WalkAA(const CBlitSurface& t, int32_t majorFirst, int32_t majorLast, int32_t across, int32_t slope, bool steep,
            bool guarded, const Blend& blend) {
  const int32_t bpp = t.BytesPerPixel();
  for (int32_t m = majorFirst; m <= majorLast; ++m, across += slope) {
    const int32_t f = (across >> 8) & 0xff;
    int32_t a = across >> 16;
    if (!steep && across < 65536) a = 0;
    const int32_t x = steep ? a : m, y = steep ? m : a;
    const int32_t x2 = steep ? x + 1 : x, y2 = steep ? y : y + 1;
    auto at = [&](int32_t px, int32_t py) { return t.pixels + intptr_t(py) * t.pitch + intptr_t(px) * bpp; };
    auto inside = [&](int32_t px, int32_t py) { return uint32_t(px) < uint32_t(t.width) && uint32_t(py) < uint32_t(t.height); };
    if (!guarded || inside(x, y)) blend(at(x, y), f, true);
    if (!guarded || inside(x2, y2)) blend(at(x2, y2), f, false);
  }
}

}  // namespace

uint32_t BlendLine565(uint32_t destination, uint32_t color, int32_t w6, int32_t w5) {
  // d + floor((c - d) x w / 64) (or / 32); >> on a negative product floors.
  auto channel = [](int32_t d, int32_t c, int32_t w, int32_t shift) { return d + (((c - d) * w) >> shift); };
  int32_t d = int32_t(destination), c = int32_t(color);
  int32_t r = channel(d >> 11 & 31, c >> 11 & 31, w5, 5);
  int32_t g = channel(d >> 5 & 63, c >> 5 & 63, w6, 6);
  int32_t b = channel(d & 31, c & 31, w5, 5);
  return uint32_t(r << 11 | g << 5 | b);
}

uint8_t BlendLineByte(uint8_t destination, uint8_t color, int32_t w) {
  return uint8_t(destination + (int32_t(color) - int32_t(destination)) * w / 256);
}

void DrawLinePixels(const CBlitSurface& t, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor& color) {
  if (!t.pixels || t.BytesPerPixel() == 0 || t.RunLengthKind() != 0) return;  // planes are not pixel arrays
  const CLinePixel pixel = LinePixelOf(t, color);
  WalkLinePixels(CRect{0, 0, t.width, t.height}, x0, y0, x1, y1, [&](int32_t x, int32_t y) {
    std::memcpy(t.pixels + intptr_t(y) * t.pitch + intptr_t(x) * pixel.size, pixel.bytes, size_t(pixel.size));
  });
}

void DrawLineAAPixels(const CBlitSurface& t, float x0, float y0, float x1, float y1, const CColor& color) {
  if (!t.pixels || t.BytesPerPixel() == 0 || t.RunLengthKind() != 0) return;  // planes are not pixel arrays
  // 16.16 positions cannot address more than 32767 pixels.
  if (t.width > 32767 || t.height > 32767) return;
  int32_t X0 = ToFixed(x0), Y0 = ToFixed(y0), X1 = ToFixed(x1), Y1 = ToFixed(y1);
  if (!ClipLineToRect(CRect{0, 0, t.width << 16, t.height << 16}, &X0, &Y0, &X1, &Y1)) return;
  if (t.bitsPerPixel == 8) {
    DrawLinePixels(t, X0 >> 16, Y0 >> 16, X1 >> 16, Y1 >> 16, color);
    return;
  }
  int32_t DX = X1 - X0, DY = Y1 - Y0;
  const bool steep = Abs32(DX) < Abs32(DY);
  if (steep ? DY < 0 : DX < 0) {
    std::swap(X0, X1);
    std::swap(Y0, Y1);
    DX = -DX, DY = -DY;
  }
  // The slope once per line; one unit toward zero when the whole walk would
  // drift past the other end.
  const int32_t along = steep ? DY : DX, acrossDelta = steep ? DX : DY;
  int32_t s = MulDivShift(acrossDelta, Abs32(along), 16);
  if (std::llabs(int64_t(s) * (along >> 16)) > std::llabs(int64_t(acrossDelta))) s += s > 0 ? -1 : 1;
  const int32_t first = (steep ? Y0 : X0) >> 16, last = (steep ? Y1 : X1) >> 16;
  const int32_t start = steep ? X0 : Y0;
  // Both ends two pixels inside the frame across the walk: no tests needed.
  const int32_t a0 = start >> 16, a1 = (steep ? X1 : Y1) >> 16, limit = steep ? t.width : t.height;
  const bool guarded = !(start >= 65536 && a0 > 0 && a0 + 2 < limit && a1 > 0 && a1 + 2 < limit);
  if (t.bitsPerPixel == 16)
    WalkAA(t, first, last, start, s, steep, guarded, CBlend16{color.Value565()});
  else
    WalkAA(t, first, last, start, s, steep, guarded, CBlendBytes{color.Bgr()});
}

}  // namespace ql
