// The colour histogram and the median-cut colour quantiser that builds a palette
// from it (CColorTable::BuildPaletteFromHistogram); the optimal-palette load
// filter uses them.
#pragma once

#include <cstdint>

#include "blit/BlitSurface.h"

namespace ql {

// 64 x 64 x 64 counters indexed [B / 4][G / 4][R / 4] (1 MiB: allocate it on
// the heap, not on a thread's stack).
struct CColorHistogram {
  uint32_t counts[64][64][64];

  void Clear();
  // Counts every pixel of a plain 16-, 24- or 32-bit frame (rows through the
  // pitch; 565 expanded to 8 bits, alpha ignored); other frames add nothing.
  // Counters saturate.
  void AddFrame(const CBlitSurface& frame);
  void Add(uint32_t red, uint32_t green, uint32_t blue) {
    uint32_t& c = counts[blue >> 2 & 63][green >> 2 & 63][red >> 2 & 63];
    if (c != UINT32_MAX) ++c;
  }
};

// Up to maxColors colours that represent the histogram: the box of cells with
// the largest squared error is split until maxColors boxes exist or none can be
// split. Writes colourCount x 3 bytes B, G, R (the boxes' means) in creation
// order. An empty histogram gives no colours. Answers 0, or 1 when memory is
// not available (nothing written).
int QuantizeHistogram(const CColorHistogram& histogram, int32_t maxColors, uint8_t* paletteBytes, int32_t* colourCount);

}  // namespace ql
