// One-pixel and anti-aliased lines into a frame's pixel array; CFrame's DrawLine
// and DrawLineAA call these with the end points in pixel coordinates.
#pragma once

#include <cstdint>

#include "blit/BlitSurface.h"
#include "image/FrameInterface.h"

namespace ql {

class CColor;

// The pixels of the one-pixel line from (x0, y0) to (x1, y1), both included,
// clipped to bounds first: visit(x, y) for each, in the order drawn. The one
// walk of every one-pixel line, so that a caller that masks pixels itself
// reaches exactly the pixels a clipped draw would.
template <class Visit>
void WalkLinePixels(const CRect& bounds, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Visit visit) {
  if (!ClipLineToRect(bounds, &x0, &y0, &x1, &y1)) return;
  const int32_t dx = x1 - x0, dy = y1 - y0, sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const int32_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  int32_t x = x0, y = y0;
  visit(x, y);
  if (adx < ady) {
    int32_t e = ady >> 1;
    while (y != y1) {
      y += sy;
      e += adx;
      if (e >= ady) x += sx, e -= ady;
      visit(x, y);
    }
  } else {
    int32_t e = adx >> 1;
    while (x != x1) {
      x += sx;
      e += ady;
      if (e >= adx) y += sy, e -= adx;
      visit(x, y);
    }
  }
}

// Bresenham from (x0, y0) to (x1, y1), both included, clipped to {0, 0, W, H}.
// 8 bits: the palette index; 16: the 565 value; 24: B, G, R; 32: B, G, R, A.
void DrawLinePixels(const CBlitSurface& target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor& color);

// Anti-aliased line walked in 16.16 fixed point: two pixels per step across the
// minor direction, weighted by the fraction. 16 and 24 bits blend (32 bits:
// the three colour bytes, alpha kept); 8 bits draw the one-pixel line of the
// palette index through the whole-pixel end points.
void DrawLineAAPixels(const CBlitSurface& target, float x0, float y0, float x1, float y1, const CColor& color);

// Per-channel blends of one anti-aliased pixel with weight w (0..63 for the 6-bit
// channel, 0..31 for the 5-bit ones; 0..255 per byte).
uint32_t BlendLine565(uint32_t destination, uint32_t color, int32_t w6, int32_t w5);
uint8_t BlendLineByte(uint8_t destination, uint8_t color, int32_t w);

}  // namespace ql
