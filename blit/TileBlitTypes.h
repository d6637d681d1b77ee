// The tiling blit types: a destination rectangle filled with a repeated
// source instead of one copy. Wrap tiling masks the source coordinates of a
// power-of-two texture; frame tiling repeats a whole frame through "Normal".
// None is registered by name.
#pragma once

#include <cstdint>

#include "blit/BlitType.h"

namespace ql {

// Mask of a source side: 2^floor(log2(size)) - 1 (0 for sizes below 2).
int32_t TextureMask(int32_t size);

// Destination pixel (left + k, top + j) := source pixel ((sx + k) & mx,
// (sy + j) & my), sx, sy the source rectangle's left and top (any value,
// negative ones included). Templates over bytes per pixel 1, 2, 3.
template <int kBytes>
void WrapTileBlit(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
// As WrapTileBlit with source row sy + j unwrapped (rows outside the source
// are left undrawn).
template <int kBytes>
void HorizontalWrapTileBlit(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
// Source row (sy + j) & my, columns 0 to width - 1 unwrapped (cut to the
// source's width).
template <int kBytes>
void VerticalWrapTileBlit(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
// Replaces the stored pixels of a 16-bit alpha-plane destination (whole
// frame, both coded planes) with texture pixels: literal pixel i of a run at
// column c of row r takes ((sx + c + i) & mx, (sy + r) & my), a fill the
// pixel at column c.
void RetextureRle16(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
// Whole source frame (w x h) repeated from (-sx, -sy) over the destination
// rectangle through "Normal"'s routine for the pair.
void FrameTileBlit(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);

class CTileBlitType : public CBlitType {
 public:
  enum Mode { Wrap, HorizontalWrap, VerticalWrap, FrameTile };
  explicit CTileBlitType(Mode mode);
  ~CTileBlitType() override;
  // Tiling reads the source rectangle's corner as a phase, not 1:1.
  bool ReadsSourceOneToOne() const override { return false; }
};

extern CTileBlitType g_WrapTileBlitType;
extern CTileBlitType g_HorizontalWrapTileBlitType;
extern CTileBlitType g_VerticalWrapTileBlitType;
extern CTileBlitType g_FrameTileBlitType;

}  // namespace ql
