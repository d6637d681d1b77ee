// The run-length pixel format (blocks, row tables, codes), the row walker that
// hands each run to a span kernel, and the validation that every loader runs
// before a run-length frame may be drawn. Used by the renderers, the encoder,
// the depth converter and the frame files.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "blit/BlitSurface.h"
#include "blit/SpanKernels.h"

namespace ql {

// ------------------------------------------------------------ format
// A plane is a block plus a row table. Block: u32 little-endian total size in
// bytes (these 4 included), then the coded rows, row 0 first. Row table: one
// int32 per row, the byte offset of the row's first code from the block start
// (the first row starts at 4). Every row's codes cover exactly the width.
//
// Codes (one byte c, then its pixels):
//   0x80 + n, n = 1..127   skip n transparent pixels (nothing follows)
//   0x40 + n, n = 1..63    n literal pixels follow
//   n, n = 1..63           fill: one pixel follows, repeated n times
// Readers take c & 0x80 as a skip of c & 0x7f, else count c & 0x3f, literal
// when c & 0x40. Pixels have the frame's pixel size: 1 (index), 2 (565),
// 3 (B, G, R) or, straight from the encoder, 4 (B, G, R, A).
//
// Alpha-plane frames (kind 4): main plane = opaque pixels; plane 4 = the
// translucent pixels; plane 3 = their alphas. With 4-byte pixels plane 3 is a
// copy of plane 4 (as encoded); at 1 to 3 bytes per pixel it is a block of
// bare alpha bytes, one per literal pixel and one per fill of plane 4, in
// plane 4's order, its row table pointing at each row's first alpha byte.
// Five-plane frames (kind 2): main plane = level 0, planes 4, 3, 2, 1 = levels
// 1 to 4, every plane coded.
inline constexpr uint8_t kRunSkip = 0x80;
inline constexpr uint8_t kRunLiteral = 0x40;
inline constexpr uint32_t kMaxSkip = 127;
inline constexpr uint32_t kMaxRun = 63;

inline uint32_t ReadBlockSize(const uint8_t* block) {
  uint32_t v;
  std::memcpy(&v, block, 4);
  return v;
}
inline void WriteBlockSize(uint8_t* block, uint32_t size) { std::memcpy(block, &size, 4); }

// Pixel value of a fill: the low bytes of a little-endian word.
template <int kBytes>
inline uint32_t ReadRunPixel(const uint8_t* p) {
  if constexpr (kBytes == 1)
    return p[0];
  else if constexpr (kBytes == 2)
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
  else if constexpr (kBytes == 3)
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  else
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// ------------------------------------------------------------ validation
// Checks one coded plane: the block's size field is at least 4, every row
// table entry lies inside the block, each row's codes cover exactly width
// pixels without a zero count and end inside the block. alphaCounts, when
// given, receives per row the number of alpha bytes the row needs (literal
// pixels plus fills). The block must hold as many bytes as its size field says
// (the loaders allocate it by that field).
bool ValidateRunLengthPlane(const uint8_t* block, const int32_t* rows, int32_t width, int32_t height,
                            int32_t pixelBytes, uint32_t* alphaCounts = nullptr);
// A bare alpha-byte plane: each row's bytes (counts[y] of them) lie inside it.
bool ValidateAlphaStream(const uint8_t* block, const int32_t* rows, int32_t height, const uint32_t* counts);
// A whole run-length surface as the renderers read it: kind 2 or 4, pixel
// size from the format, every present plane valid, planes 1 and 2 absent and
// planes 3 and 4 present together in kind 4. Plain surfaces answer true.
bool ValidateRunLengthSurface(const CBlitSurface& surface);

// ------------------------------------------------------------ the row walker
// Runs of a row hand off to one literal and one fill table (entry n = a run of
// n pixels). The alpha form adds an alpha stream: a literal takes its n alpha
// bytes, a fill its one.
struct CSpanTablePair {
  const SpanKernelRow* literal;
  const SpanKernelRow* fill;
};
struct CAlphaSpanTablePair {
  const AlphaSpanKernelRow* literal;
  const AlphaSpanKernelRow* fill;
};

// One row: codes from the row's first code, alpha its first alpha byte (alpha
// form only), destinationRow the destination's pixel at x = 0 of the row.
// Source column 0 lands at x = L - source left (L, R: the destination
// rectangle's left and right); runs are drawn from there while x < R, cut at
// R, and (kClip) runs left of L are dropped or shortened, their alpha bytes
// kept in step. Without kClip the source rectangle must span whole rows.
template <int kSourceBytes, int kDestinationBytes, bool kClip, class Tables>
inline void WalkRunLengthRow(const uint8_t* codes, const uint8_t* alpha, const CBlitRect& sourceRect,
                             uint8_t* destinationRow, const CBlitRect& destinationRect, const Tables& tables) {
  constexpr bool kAlpha = std::is_same_v<Tables, CAlphaSpanTablePair>;
  const int32_t left = destinationRect.left, right = destinationRect.right;
  int32_t x = left - sourceRect.left;
  const uint8_t* p = codes;
  while (x < right) {
    const uint32_t c = *p++;
    if (c & kRunSkip) {
      x += int32_t(c & 0x7f);
      continue;
    }
    int32_t n = int32_t(c & 0x3f);
    if (c & kRunLiteral) {
      if (kClip && x < left) {
        const int32_t m = x + n < left ? n : left - x;  // the whole run or its hidden part
        p += m * kSourceBytes;
        if constexpr (kAlpha) alpha += m;
        x += m;
        n -= m;
      }
      if (n > 0) {
        const int32_t k = x + n < right ? n : right - x;
        uint8_t* d = destinationRow + intptr_t(x) * kDestinationBytes;
        if constexpr (kAlpha)
          (*tables.literal)[size_t(k)](d, SpanPixels(p), SpanPixels(alpha), uint32_t(k));
        else
          (*tables.literal)[size_t(k)](d, SpanPixels(p), uint32_t(k));
        p += k * kSourceBytes;
        if constexpr (kAlpha) alpha += k;
        x += k;
      }
    } else {
      const uint32_t value = ReadRunPixel<kSourceBytes>(p);
      p += kSourceBytes;
      if (kClip && x < left) {
        const int32_t m = x + n < left ? n : left - x;
        x += m;
        n -= m;
      }
      if (n > 0) {
        const int32_t k = x + n < right ? n : right - x;
        uint8_t* d = destinationRow + intptr_t(x) * kDestinationBytes;
        if constexpr (kAlpha)
          (*tables.fill)[size_t(k)](d, SpanValue(value), SpanValue(*alpha), uint32_t(k));
        else
          (*tables.fill)[size_t(k)](d, SpanValue(value), uint32_t(k));
        x += k;
      }
      if constexpr (kAlpha) ++alpha;  // a fill's alpha byte, drawn or not
    }
  }
}

}  // namespace ql
