// Row routines of the blit types: copies and conversions between the pixel
// formats, plain and SSE2 side by side (and AVX2 16 -> 24 and 32); used by NormalBlitType, OutputBlitTypes
// and the blend types for whole rows, and by the 16-bit translucent fill.
#pragma once

#include <cstdint>

#include "blit/BlitSurface.h"

namespace ql {

// One row of pixels: destination, source, pixel count, then the routine's lookup
// table (a palette, an inverse or blend table, or adjustment tables; null where
// a routine needs none), the destination x and the row number (kept for the
// blend types' callers; every routine here ignores both).
using PixelRowFunc = void (*)(void* destination, const void* source, int32_t count, const void* table, int32_t x,
                              int32_t row);

// Hands each row of the destination rectangle to the routine, starting at the
// source rectangle's left and top and stepping both surfaces by their pitch.
// When both rectangles span rows that follow each other without a gap, the
// rows may be handed over as one (joinRows): valid for every routine of this
// file, which ignore the x and row arguments.
inline void BlitRows(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                     const CBlitRect& destinationRect, PixelRowFunc row, const void* table, bool joinRows) {
  int32_t width = destinationRect.Width(), height = destinationRect.Height();
  const uint8_t* s = source.PixelAt(sourceRect.left, sourceRect.top);
  uint8_t* d = destination.PixelAt(destinationRect.left, destinationRect.top);
  if (joinRows && height > 1 && source.pitch == width * source.BytesPerPixel() &&
      destination.pitch == width * destination.BytesPerPixel() && int64_t(width) * height <= INT32_MAX) {
    width *= height;
    height = 1;
  }
  for (int32_t y = 0; y < height; ++y, s += source.pitch, d += destination.pitch)
    row(d, s, width, table, destinationRect.left, destinationRect.top + y);
}

// Same-format copies of count x 1, 2, 3 or 4 bytes (32-bit: the alpha byte too).
void CopyRow8(void* destination, const void* source, int32_t count, const void* table, int32_t x, int32_t row);
void CopyRow16(void* destination, const void* source, int32_t count, const void* table, int32_t x, int32_t row);
void CopyRow24(void* destination, const void* source, int32_t count, const void* table, int32_t x, int32_t row);
void CopyRow32(void* destination, const void* source, int32_t count, const void* table, int32_t x, int32_t row);

// 8-bit sources. Convert8To16Row: table = 256 32-bit entries whose low 16 bits are
// the pixel (Palette8To565Table or Palette8To555Table). Convert8To24Row and
// Convert8To32Row: table = 768 palette bytes B, G, R (32-bit adds alpha 255).
// Blend8To8Row: table = 65536 bytes, pixel := table[destination x 256 + source].
void Convert8To16Row(void* destination, const void* source, int32_t count, const void* table, int32_t x, int32_t row);
void Convert8To24Row(void* destination, const void* source, int32_t count, const void* table, int32_t x, int32_t row);
void Convert8To32Row(void* destination, const void* source, int32_t count, const void* table, int32_t x, int32_t row);
void Blend8To8Row(void* destination, const void* source, int32_t count, const void* table, int32_t x, int32_t row);

// 565 sources. Convert16To8Row: table = 65536 bytes indexed by the 565 value.
// Convert16To24Row/32Row expand through Expand5To8Table and Expand6To8Table (32-bit
// adds alpha 255); their SSE2 and AVX2 forms compute the same bytes. Blend16To16Row blends
// the source over the destination with entry 255 of CurrentAlphaRow.
void Convert16To8Row(void* destination, const void* source, int32_t count, const void* table, int32_t x, int32_t row);
void Convert16To24Row(void* destination, const void* source, int32_t count, const void* table, int32_t x, int32_t row);
void Convert16To24RowSSE2(void* destination, const void* source, int32_t count, const void* table, int32_t x,
                         int32_t row);
void Convert16To32Row(void* destination, const void* source, int32_t count, const void* table, int32_t x, int32_t row);
void Convert16To32RowSSE2(void* destination, const void* source, int32_t count, const void* table, int32_t x,
                         int32_t row);
// The AVX2 forms, sixteen pixels a step, are built for x86-64 only: 32-bit
// MinGW does not keep the stack 32-byte aligned, which YMM values spilled to it need.
#if defined(__x86_64__)
#define QL_AVX2_ROWS 1
void Convert16To24RowAVX2(void* destination, const void* source, int32_t count, const void* table, int32_t x,
                          int32_t row);
void Convert16To32RowAVX2(void* destination, const void* source, int32_t count, const void* table, int32_t x,
                          int32_t row);
#else
#define QL_AVX2_ROWS 0
#endif
void Blend16To16Row(void* destination, const void* source, int32_t count, const void* table, int32_t x, int32_t row);

// 24-bit sources (B, G, R). Convert24To8Row: table = 32768 bytes indexed by
// Index555. Convert24To16Row gives Index565, Convert24To555Row Index555.
void Convert24To8Row(void* destination, const void* source, int32_t count, const void* table, int32_t x, int32_t row);
void Convert24To16Row(void* destination, const void* source, int32_t count, const void* table, int32_t x, int32_t row);
void Convert24To555Row(void* destination, const void* source, int32_t count, const void* table, int32_t x, int32_t row);
void Convert24To32Row(void* destination, const void* source, int32_t count, const void* table, int32_t x, int32_t row);

// 32-bit sources onto 24-bit: Blend32To24Row by the source's own alpha (>= 253
// copies, 0 leaves the pixel); Blend32To24AlphaRow by the alpha combined through
// CurrentAlphaRow (source alpha <= 5 leaves the pixel, combined > 250 copies).
void Blend32To24Row(void* destination, const void* source, int32_t count, const void* table, int32_t x, int32_t row);
void Blend32To24AlphaRow(void* destination, const void* source, int32_t count, const void* table, int32_t x,
                         int32_t row);

// Writes dst + (src - dst) x a / 255 per channel (division toward zero).
void Blend24Pixel(uint8_t* destination, uint32_t dstB, uint32_t dstG, uint32_t dstR, uint32_t srcB, uint32_t srcG,
                  uint32_t srcR, uint32_t alpha);

// 565 to 555: R kept, G loses its lowest bit, B kept.
void Convert565To555Row(void* destination, const void* source, int32_t count, const void* table, int32_t x,
                        int32_t row);
void Convert565To555RowSSE2(void* destination, const void* source, int32_t count, const void* table, int32_t x,
                           int32_t row);

// 565 to 555 with every 5-bit channel raised (brighten) or lowered (darken) by an
// amount, saturating at 31 and 0. The table is a CChannelAdjustTables.
struct CChannelAdjustTables {
  uint16_t red[64], green[64], blue[64];  // channel parts of the 555 result
  int32_t amount;                         // 0..32
  int32_t offset;                         // added to a channel to index: amount (brighten), 32 - amount (darken)
};
void BuildBrightenTables(CChannelAdjustTables& tables, int32_t amount);
void BuildDarkenTables(CChannelAdjustTables& tables, int32_t amount);
void Brighten565To555Row(void* destination, const void* source, int32_t count, const void* table, int32_t x,
                         int32_t row);
void Brighten565To555RowSSE2(void* destination, const void* source, int32_t count, const void* table, int32_t x,
                            int32_t row);
void Darken565To555Row(void* destination, const void* source, int32_t count, const void* table, int32_t x, int32_t row);
void Darken565To555RowSSE2(void* destination, const void* source, int32_t count, const void* table, int32_t x,
                          int32_t row);

// Translucent 16-bit fill of count pixels toward a 565 colour with alpha 0..254.
// Plain: d + floor((c - d) x a6 / 64) for G, a5 / 32 for R and B. SSE2: groups of
// four pixels from the row's left end use the rounding blend, the last 1-3
// pixels the plain formula.
void BlendFill565Row(uint16_t* destination, int32_t count, uint32_t color565, int32_t alpha);
void BlendFill565RowSSE2(uint16_t* destination, int32_t count, uint32_t color565, int32_t alpha);

// Plain 565 blend of one pixel: floor rounding per channel (a5 = a >> 3, a6 = a >> 2).
// d + floor((s - d) a / 32) = floor((d (32 - a) + s a) / 32), which is never
// negative, so red and blue blend together in one word: each field's sum stays
// below 1024 and below the next field. Alphas up to 32 and 64 are exact.
inline uint32_t Blend565Pixel(uint32_t source, uint32_t destination, int32_t a5, int32_t a6) {
  const uint32_t rb = ((destination & 0xf81f) * uint32_t(32 - a5) + (source & 0xf81f) * uint32_t(a5)) >> 5;
  const uint32_t g = ((destination & 0x07e0) * uint32_t(64 - a6) + (source & 0x07e0) * uint32_t(a6)) >> 6;
  return (rb & 0xf81f) | (g & 0x07e0);
}

}  // namespace ql
