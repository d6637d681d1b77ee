// Tiling blit types: wrap tiling (both ways, across only, down only), the
// retexturing of run-length frames, frame tiling, and the four objects.
#include "blit/TileBlitTypes.h"

#include <algorithm>
#include <cstring>

#include "blit/NormalBlitType.h"
#include "blit/RunLengthRows.h"

namespace ql {

// Fills a destination rectangle, or the stored pixels of a run-length frame, with a repeating
// source. The wrap routines turn a source side into a power-of-two mask and the source rectangle's
// corner into a phase, then copy whole stretches of a row; RetextureRle16 feeds the same row copy
// with one run at a time. Frame tiling uses no mask: it clips each tile and hands it to the
// routine that "Normal" supplies for the surface pair. The constructor ties the routines of one
// mode to depth and kind pairs.
int32_t TextureMask(int32_t size) {
  // Adds one bit at a time while the mask stays below size: 100 gives 1, 3, 7, 15, 31, 63 and
  // stops because 127 is not below 100. A wrapped axis of that source repeats its first 64 pixels
  // only.
  int32_t mask = 0;
  while (size > 1 && mask < (1 << 30) - 1 && ((mask << 1) | 1) < size) mask = (mask << 1) | 1;
  return mask;
}

namespace {

inline const uint8_t* SourceRow(const CBlitSurface& s, int32_t y) { return s.pixels + intptr_t(y) * s.pitch; }

// One destination row from a texture row: column k takes texture column
// (sx + k) & mx, copied in stretches that end at the texture's edge.
template <int kBytes>
inline void WrapRow(uint8_t* d, const uint8_t* s, int32_t width, int32_t sx, int32_t mx) {
  // Only the first stretch can start inside the texture; later ones start at column 0. With mx 7,
  // sx 5 and width 12 the copies are 3, 8 and 1 pixels long.
  for (int32_t k = 0, column = sx & mx; k < width; column = 0) {
    const int32_t n = std::min(mx + 1 - column, width - k);
    std::memcpy(d + intptr_t(k) * kBytes, s + intptr_t(column) * kBytes, size_t(n) * kBytes);
    k += n;
  }
}

// Has to be asked before masking: TextureMask gives 0 for an empty side, and a mask of 0 still
// addresses pixel 0.
inline bool HasPixels(const CBlitSurface& s) { return s.pixels && s.width > 0 && s.height > 0; }

// A texture position (any int32, its limits included) reduced to the texture's
// period, mask + 1, in 64 bits: what is added to it afterwards cannot overflow.
inline int32_t Phase(int32_t position, int32_t mask) { return int32_t(int64_t(position) & mask); }

// Texture row or column phase + offset, wrapped.
inline int32_t Wrapped(int32_t phase, int64_t offset, int32_t mask) { return int32_t((phase + offset) & mask); }

}  // namespace

template <int kBytes>
void WrapTileBlit(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                  const CBlitRect& destinationRect, CBlitType&) {
  if (!HasPixels(source)) return;
  const int32_t mx = TextureMask(source.width), my = TextureMask(source.height);
  // A negative corner wraps backwards: left -3 with mx 7 gives phase 5. The destination rectangle
  // is used as given, so it must already lie inside the destination.
  const int32_t width = destinationRect.Width(), sx = Phase(sourceRect.left, mx), sy = Phase(sourceRect.top, my);
  uint8_t* d = destination.PixelAt(destinationRect.left, destinationRect.top);
  const intptr_t period = intptr_t(my + 1) * destination.pitch;  // rows repeat after my + 1 rows
  for (int32_t j = 0; j < destinationRect.Height(); ++j, d += destination.pitch) {
    // Rows past the first period are copied from the destination itself, which this call has
    // already filled: with my 3, row 4 repeats row 0. This relies on the rows being written in
    // ascending order.
    if (j > my)
      std::memcpy(d, d - period, size_t(width) * kBytes);
    else
      WrapRow<kBytes>(d, SourceRow(source, Wrapped(sy, j, my)), width, sx, mx);
  }
}

template <int kBytes>
void HorizontalWrapTileBlit(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                            const CBlitRect& destinationRect, CBlitType&) {
  if (!HasPixels(source)) return;
  const int32_t mx = TextureMask(source.width), width = destinationRect.Width(), sx = Phase(sourceRect.left, mx);
  uint8_t* d = destination.PixelAt(destinationRect.left, destinationRect.top);
  for (int32_t j = 0; j < destinationRect.Height(); ++j, d += destination.pitch) {
    // Widened before adding, so a top near the int32 limit cannot overflow.
    const int64_t y = int64_t(sourceRect.top) + j;
    // The loop header still advances d for a row left out: with top -2, destination rows 0 and 1
    // stay untouched and row 2 takes source row 0.
    if (y < 0 || y >= source.height) continue;
    WrapRow<kBytes>(d, SourceRow(source, int32_t(y)), width, sx, mx);
  }
}

template <int kBytes>
void VerticalWrapTileBlit(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                          const CBlitRect& destinationRect, CBlitType&) {
  if (!HasPixels(source)) return;
  const int32_t my = TextureMask(source.height), sy = Phase(sourceRect.top, my);
  // Columns do not wrap here and the source rectangle's left is not read; destination columns
  // beyond the source's width keep their pixels.
  const int32_t width = std::min(destinationRect.Width(), source.width);
  uint8_t* d = destination.PixelAt(destinationRect.left, destinationRect.top);
  for (int32_t j = 0; j < destinationRect.Height(); ++j, d += destination.pitch)
    std::memcpy(d, SourceRow(source, Wrapped(sy, j, my)), size_t(width) * kBytes);
}

// The template bodies live in this file, so other files can link only against the pixel sizes
// instantiated here.
#define QL_TILE_INSTANCES(bytes)                                                                              \
  template void WrapTileBlit<bytes>(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, \
                                    CBlitType&);                                                              \
  template void HorizontalWrapTileBlit<bytes>(const CBlitSurface&, const CBlitRect&, const CBlitSurface&,     \
                                              const CBlitRect&, CBlitType&);                                  \
  template void VerticalWrapTileBlit<bytes>(const CBlitSurface&, const CBlitRect&, const CBlitSurface&,       \
                                            const CBlitRect&, CBlitType&);
QL_TILE_INSTANCES(1)
QL_TILE_INSTANCES(2)
QL_TILE_INSTANCES(3)
#undef QL_TILE_INSTANCES

void RetextureRle16(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                    const CBlitRect&, CBlitType&) {
  if (!HasPixels(source) || source.BytesPerPixel() != 2) return;
  const int32_t mx = TextureMask(source.width), my = TextureMask(source.height);
  const int32_t sx = Phase(sourceRect.left, mx), sy = Phase(sourceRect.top, my);
  // The frame's main block and its plane 3 are coded separately, each with its own row offsets, so
  // each is walked on its own. One lacking its block or its offsets is left out.
  uint8_t* const blocks[2] = {destination.pixels, destination.planes[3]};
  const int32_t* const tables[2] = {destination.rowOffsets, destination.planeRowOffsets[3]};
  for (int plane = 0; plane < 2; ++plane) {
    if (!blocks[plane] || !tables[plane]) continue;
    for (int32_t r = 0; r < destination.height; ++r) {
      const uint8_t* texture = SourceRow(source, Wrapped(sy, r, my));
      uint8_t* p = blocks[plane] + tables[plane][r];
      // Rows end by column count, so the run lengths of a row must add up to the frame's width.
      for (int32_t c = 0; c < destination.width;) {
        const uint32_t code = *p++;
        // A skip has no pixel bytes behind it: only the column moves.
        if (code & kRunSkip) {
          c += int32_t(code & 0x7f);
          continue;
        }
        // Run codes and lengths stay as they are; only pixel values change. A fill of 10 at column
        // 4 stores one pixel, so p moves 2 bytes while c moves 10.
        const int32_t n = int32_t(code & 0x3f), stored = code & kRunLiteral ? n : 1;
        WrapRow<2>(p, texture, stored, Wrapped(sx, c, mx), mx);
        p += intptr_t(stored) * 2;
        c += n;
      }
    }
  }
}

void FrameTileBlit(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                   const CBlitRect& destinationRect, CBlitType&) {
  const int32_t w = source.width, h = source.height;
  if (w <= 0 || h <= 0) return;
  BlitCallback routine = g_NormalBlitType.GetBlitFunction(source, destination);
  if (!routine) return;
  const int32_t width = destinationRect.Width(), height = destinationRect.Height();
  // Tiles from -phase on; those wholly before the rectangle are stepped over.
  // A negative phase leaves its first -phase pixels untiled (held to the
  // rectangle's size in 64 bits: INT32_MIN has no negation in 32).
  auto first = [](int32_t phase, int32_t size, int32_t limit) {
    // A phase of 13 with size 8 starts at -5, so the first tile shows from its column 5; a phase
    // of -3 starts at 3.
    return phase >= 0 ? -(phase % size) : int32_t(std::min<int64_t>(-int64_t(phase), limit));
  };
  for (int32_t ty = first(sourceRect.top, h, height); ty < height; ty += h)
    for (int32_t tx = first(sourceRect.left, w, width); tx < width; tx += w) {
      CBlitRect d{destinationRect.left + std::max(tx, 0), destinationRect.top + std::max(ty, 0),
                  destinationRect.left + std::min(tx + w, width), destinationRect.top + std::min(ty + h, height)};
      // The part clipped off the tile's left and top becomes the source offset. With w 8, width 20
      // and tx -5, source columns 5 to 7 land on destination columns 0 to 2.
      CBlitRect s{d.left - (destinationRect.left + tx), d.top - (destinationRect.top + ty), 0, 0};
      s.right = s.left + d.Width();
      s.bottom = s.top + d.Height();
      // The routine gets g_NormalBlitType as its type, matching the object it was looked up in,
      // not the tiling type passed in.
      if (d.Width() > 0 && d.Height() > 0) routine(source, s, destination, d, g_NormalBlitType);
    }
}

CTileBlitType::CTileBlitType(Mode mode) {
  switch (mode) {
    case Wrap:
      Register(8, 0, 8, 0, WrapTileBlit<1>);
      Register(16, 0, 16, 0, WrapTileBlit<2>);
      Register(24, 0, 24, 0, WrapTileBlit<3>);
      Register(16, 0, 16, 4, RetextureRle16);
      break;
    case HorizontalWrap:
      Register(8, 0, 8, 0, HorizontalWrapTileBlit<1>);
      Register(16, 0, 16, 0, HorizontalWrapTileBlit<2>);
      Register(24, 0, 24, 0, HorizontalWrapTileBlit<3>);
      break;
    case VerticalWrap:
      Register(8, 0, 8, 0, VerticalWrapTileBlit<1>);
      Register(16, 0, 16, 0, VerticalWrapTileBlit<2>);
      Register(24, 0, 24, 0, VerticalWrapTileBlit<3>);
      break;
    case FrameTile:
      // Registers plain sources and one coded kind per depth, 2 for 8 bits and 4 for 16 and 24,
      // all drawn to plain destinations. One routine serves them because the pair is resolved at
      // blit time.
      for (int32_t bits : {8, 16, 24})
        for (int32_t kind : {0, bits == 8 ? 2 : 4}) Register(bits, kind, bits, 0, FrameTileBlit);
      break;
  }
}

CTileBlitType::~CTileBlitType() = default;

// FrameTileBlit consults g_NormalBlitType when it draws, not during construction, so these objects
// do not need that one to be built first.
CTileBlitType g_WrapTileBlitType(CTileBlitType::Wrap);
CTileBlitType g_HorizontalWrapTileBlitType(CTileBlitType::HorizontalWrap);
CTileBlitType g_VerticalWrapTileBlitType(CTileBlitType::VerticalWrap);
CTileBlitType g_FrameTileBlitType(CTileBlitType::FrameTile);

}  // namespace ql
