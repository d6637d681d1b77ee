// 24-bit alpha-plane run-length renderers: instances of the shared row walker
// with the 24-bit span rows (or their 32-bit-destination forms).
#include "blit/RunLength24Render.h"

#include "blit/AlphaProduct.h"

namespace ql {

namespace {

// Literal and fill tables of span row pair `row` (24 to 31) for the depth.
template <int kDestinationBytes>
CSpanTablePair Tables24(int row) {
  // The shared tables are indexed by the row number itself, while the 32-bit-destination array
  // begins at row 24, so 24 is taken off first. Row 28 gives entries 4 and 5 there, literal then
  // fill; a row below 24 would index before the array.
  if constexpr (kDestinationBytes == 3)
    return {&SpanKernelTables[size_t(row)], &SpanKernelTables[size_t(row) + 1]};
  else
    return {&SpanKernelTables24To32[size_t(row - 24)], &SpanKernelTables24To32[size_t(row - 23)]};
}
// Same index rule as Tables24, for kernels that also take alpha. The callers pass 26 or 30, so the
// 4-byte form reads entries 2 and 3 or 6 and 7.
template <int kDestinationBytes>
CAlphaSpanTablePair AlphaTables24(int row) {
  if constexpr (kDestinationBytes == 3)
    return {&AlphaSpanKernelTables[size_t(row)], &AlphaSpanKernelTables[size_t(row) + 1]};
  else
    return {&AlphaSpanKernelTables24To32[size_t(row - 24)], &AlphaSpanKernelTables24To32[size_t(row - 23)]};
}

// Accepts an alpha pointer to fit RunRowFunc but hands the walker null, since opaque runs have no
// alpha stream. The blit type's alpha shows up here only as the choice of row pair 28 and 29 over
// 24 and 25.
template <int kDestinationBytes, bool kAlpha, bool kClip>
void OpaqueRow(const uint8_t* codes, const uint8_t*, const CBlitRect& sr, uint8_t* row, const CBlitRect& dr) {
  WalkRunLengthRow<3, kDestinationBytes, kClip>(codes, nullptr, sr, row, dr,
                                                Tables24<kDestinationBytes>(kAlpha ? 28 : 24));
}
// The codes and the alpha stream advance together in the walker, so both pointers must belong to
// the same source row.
template <int kDestinationBytes, bool kAlpha, bool kClip>
void TranslucentRow(const uint8_t* codes, const uint8_t* alpha, const CBlitRect& sr, uint8_t* row,
                    const CBlitRect& dr) {
  WalkRunLengthRow<3, kDestinationBytes, kClip>(codes, alpha, sr, row, dr,
                                                AlphaTables24<kDestinationBytes>(kAlpha ? 30 : 26));
}

void DrawPlanes(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                RunRowFunc opaque, RunRowFunc translucent) {
  // The main plane has no alpha stream, hence the two nulls.
  DrawRunLengthPlane(s.pixels, s.rowOffsets, nullptr, nullptr, s, sr, d, dr, opaque);
  // The planes array counts from 0, so planes[3] is plane 4 and planes[2] its alpha, plane 3. If
  // either is null the translucent pass is left out and the opaque pixels stand alone.
  if (s.planes[3] && s.planes[2])
    DrawRunLengthPlane(s.planes[3], s.planeRowOffsets[3], s.planes[2], s.planeRowOffsets[2], s, sr, d, dr,
                       translucent);
}

template <int kDestinationBytes>
void BlitRle24(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
               CBlitType& type) {
  // Asked once before any row is drawn, because the answer picks template instances and so holds
  // for both planes of the blit.
  const bool alpha = type.BeginAlpha();
  // Only horizontal clipping matters for this choice: the plane loop itself starts at the source
  // rectangle's top and stops at its bottom, so a frame cut above or below can still use the
  // unclipped walkers.
  if (CoversWholeRows(s, sr))
    (alpha ? RenderRle24FullRows<kDestinationBytes, true> : RenderRle24FullRows<kDestinationBytes, false>)(s, sr, d,
                                                                                                          dr);
  else if (alpha)
    DrawPlanes(s, sr, d, dr, RenderRle24ClippedOpaqueRow<kDestinationBytes, true>,
               RenderRle24ClippedTranslucentRow<kDestinationBytes, true>);
  else
    DrawPlanes(s, sr, d, dr, RenderRle24ClippedOpaqueRow<kDestinationBytes, false>,
               RenderRle24ClippedTranslucentRow<kDestinationBytes, false>);
}

}  // namespace

template <int kDestinationBytes, bool kAlpha>
void RenderRle24ClippedOpaqueRow(const uint8_t* codes, const uint8_t* alpha, const CBlitRect& sr, uint8_t* row,
                                 const CBlitRect& dr) {
  OpaqueRow<kDestinationBytes, kAlpha, true>(codes, alpha, sr, row, dr);
}
template <int kDestinationBytes, bool kAlpha>
void RenderRle24ClippedTranslucentRow(const uint8_t* codes, const uint8_t* alpha, const CBlitRect& sr, uint8_t* row,
                                      const CBlitRect& dr) {
  TranslucentRow<kDestinationBytes, kAlpha, true>(codes, alpha, sr, row, dr);
}
template <int kDestinationBytes, bool kAlpha>
void RenderRle24TranslucentRow(const uint8_t* codes, const uint8_t* alpha, const CBlitRect& sr, uint8_t* row,
                               const CBlitRect& dr) {
  TranslucentRow<kDestinationBytes, kAlpha, false>(codes, alpha, sr, row, dr);
}
template <int kDestinationBytes, bool kAlpha>
void RenderRle24FullRows(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr) {
  DrawPlanes(s, sr, d, dr, OpaqueRow<kDestinationBytes, kAlpha, false>,
             RenderRle24TranslucentRow<kDestinationBytes, kAlpha>);
}

// The templates are defined in this source file, so other files can link only to instances named
// here. A new pixel size or a new template needs its line in this macro or the list below.
#define QL_RLE24_INSTANCES(bytes, alpha)                                                                          \
  template void RenderRle24ClippedOpaqueRow<bytes, alpha>(const uint8_t*, const uint8_t*, const CBlitRect&,      \
                                                          uint8_t*, const CBlitRect&);                           \
  template void RenderRle24ClippedTranslucentRow<bytes, alpha>(const uint8_t*, const uint8_t*, const CBlitRect&, \
                                                               uint8_t*, const CBlitRect&);                      \
  template void RenderRle24TranslucentRow<bytes, alpha>(const uint8_t*, const uint8_t*, const CBlitRect&,        \
                                                        uint8_t*, const CBlitRect&);                             \
  template void RenderRle24FullRows<bytes, alpha>(const CBlitSurface&, const CBlitRect&, const CBlitSurface&,    \
                                                  const CBlitRect&);
QL_RLE24_INSTANCES(3, false)
QL_RLE24_INSTANCES(3, true)
QL_RLE24_INSTANCES(4, false)
QL_RLE24_INSTANCES(4, true)
#undef QL_RLE24_INSTANCES

void BlitRle24To24(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                   CBlitType& type) {
  BlitRle24<3>(s, sr, d, dr, type);
}
void BlitRle24To32(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                   CBlitType& type) {
  BlitRle24<4>(s, sr, d, dr, type);
}

}  // namespace ql
