// Renderers of 24-bit alpha-plane run-length sources onto plain 24- and
// 32-bit destinations (span rows 24 to 31), and the blit routines that
// "Transparent Mask" and the blend types register for them.
#pragma once

#include <cstdint>

#include "blit/BlitType.h"
#include "blit/RunLengthRender.h"

namespace ql {

// Row walkers (RunRowFunc) over 3-byte source pixels onto kDestinationBytes
// (3 or 4) byte pixels; kAlpha: the blit type's alpha is not 1.0 (rows 28 to
// 31 instead of 24 to 27).
template <int kDestinationBytes, bool kAlpha>
void RenderRle24ClippedOpaqueRow(const uint8_t* codes, const uint8_t* alpha, const CBlitRect& sourceRect,
                                 uint8_t* destinationRow, const CBlitRect& destinationRect);
template <int kDestinationBytes, bool kAlpha>
void RenderRle24ClippedTranslucentRow(const uint8_t* codes, const uint8_t* alpha, const CBlitRect& sourceRect,
                                      uint8_t* destinationRow, const CBlitRect& destinationRect);
template <int kDestinationBytes, bool kAlpha>
void RenderRle24TranslucentRow(const uint8_t* codes, const uint8_t* alpha, const CBlitRect& sourceRect,
                               uint8_t* destinationRow, const CBlitRect& destinationRect);
// Whole rows of both planes (the source rectangle spans the source's width).
template <int kDestinationBytes, bool kAlpha>
void RenderRle24FullRows(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                         const CBlitRect& destinationRect);

// The main plane's rows, then plane 4's with plane 3 as its alpha stream.
void BlitRle24To24(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
void BlitRle24To32(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);

}  // namespace ql
