// "Transparent Mask": the keyed row routines, the key table and the load-time
// object registered as "Transparent Mask".
#include "blit/TransparentMaskBlitType.h"

#include <emmintrin.h>

#include <cstring>
#include <utility>

#include "blit/AlphaProduct.h"
#include "blit/ExpandTables.h"
#include "blit/NormalBlitType.h"
#include "blit/PixelRows.h"
#include "blit/RunLength24Render.h"
#include "blit/RunLengthRender.h"
#include "blit/SpanKernels.h"
#include "core/CpuFeatures.h"

namespace ql {

namespace {

// Draws sources with pixel value 0 treated as transparent. The registered routines call
// BeginAlpha, walk the rectangle row by row and leave the destination alone wherever the raw
// source value is 0, converting the rest through a palette, lookup tables or not at all. Pairs
// without a keyed routine here are filled in by the constructor with routines from "Normal" and
// the run-length renderers. The palette conversions also set the shared CurrentBlitPalette while
// they run. At load the type object is constructed first and then entered in the registry by name.
constinit const uint8_t kBlackPalette[768] = {};

// destination := convert(source) for every source pixel but 0.
template <int kSourceBytes, int kDestinationBytes, class Convert>
inline void KeyedRow(uint8_t* d, const uint8_t* s, int32_t count, Convert convert) {
  for (int32_t i = 0; i < count; ++i, d += kDestinationBytes, s += kSourceBytes) {
    // Cleared for each pixel because the copy fills only the low one or two bytes. The test sees
    // the raw value, not the colour: palette index 0 is skipped whatever its entry holds, while
    // another index that maps to black is drawn.
    uint32_t p = 0;
    std::memcpy(&p, s, kSourceBytes);
    if (!p) continue;
    const uint32_t out = convert(p);
    std::memcpy(d, &out, kDestinationBytes);  // little-endian: the low bytes
  }
}

template <int kSourceBytes, int kDestinationBytes, class Convert>
void KeyedBlit(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
               const CBlitRect& destinationRect, Convert convert) {
  // The destination rectangle alone sets the size; of the source rectangle only the left and top
  // are read, so nothing is scaled.
  const int32_t width = destinationRect.Width();
  const uint8_t* s = source.PixelAt(sourceRect.left, sourceRect.top);
  uint8_t* d = destination.PixelAt(destinationRect.left, destinationRect.top);
  for (int32_t y = destinationRect.top; y < destinationRect.bottom; ++y, s += source.pitch, d += destination.pitch)
    KeyedRow<kSourceBytes, kDestinationBytes>(d, s, width, convert);
}

// 565 rows eight pixels at a time: where the source is 0 the destination's
// own value is stored back, elsewhere the source's.
void KeyedRow16(uint8_t* d, const uint8_t* s, int32_t count) {
  const __m128i zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    // Unaligned loads and stores, since a rectangle may start at any pixel of a row.
    const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
    const __m128i keep = _mm_cmpeq_epi16(src, zero);
    // Eight transparent pixels in a row need neither a read nor a write of the destination.
    if (_mm_movemask_epi8(keep) == 0xffff) continue;
    __m128i* at = reinterpret_cast<__m128i*>(d + 2 * i);
    const __m128i dst = _mm_loadu_si128(at);
    _mm_storeu_si128(at, _mm_or_si128(_mm_andnot_si128(keep, src), _mm_and_si128(keep, dst)));
  }
  // The last 0 to 7 pixels go one by one, so no load or store reaches past the row: a count of 19
  // leaves 3 here.
  KeyedRow<2, 2>(d + 2 * i, s + 2 * i, count - i, [](uint32_t p) { return p; });
}

uint32_t PaletteColour(const uint8_t* palette, uint32_t v) {
  // Entries are three bytes each, so index 255 ends exactly at byte 767. The first byte lands
  // lowest and the stored pixel keeps the palette's byte order.
  const uint8_t* e = palette + 3 * v;
  return e[0] | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16;
}

// The palette of 8 -> 24 and 32: published in CurrentBlitPalette for the blit.
template <int kDestinationBytes>
void PaletteKeyedBlit(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                      const CBlitRect& destinationRect, CBlitType& type) {
  type.BeginAlpha();
  const uint8_t* own = type.GetColorTableData(768);
  // Publishes the type's own table only. It stays null when the colours come from the source's
  // palette or from black; the local pointer below carries those fallbacks.
  CurrentBlitPalette = own;
  const uint8_t* palette = own ? own : source.palette ? source.palette : kBlackPalette;
  KeyedBlit<1, kDestinationBytes>(source, sourceRect, destination, destinationRect, [palette](uint32_t v) {
    // 32-bit pixels get a full top byte; for 24-bit ones nothing is added, as just three bytes are
    // stored.
    return PaletteColour(palette, v) | (kDestinationBytes == 4 ? 0xff000000u : 0u);
  });
  // Cleared, not restored to an earlier value, so no pointer to this type's table remains after
  // the blit.
  CurrentBlitPalette = nullptr;
}

}  // namespace

void TransparentMaskBlit8To8(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                             const CBlitRect& destinationRect, CBlitType& type) {
  type.BeginAlpha();
  // Indices are copied as they are: no palette is consulted, so both surfaces need to share one
  // for the colours to match.
  KeyedBlit<1, 1>(source, sourceRect, destination, destinationRect, [](uint32_t v) { return v; });
}

void TransparentMaskBlit8To16(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                              const CBlitRect& destinationRect, CBlitType& type) {
  type.BeginAlpha();
  KeyedBlit<1, 2>(source, sourceRect, destination, destinationRect,
                  [](uint32_t v) { return Palette8To565Table[v] & 0xffff; });
}

void TransparentMaskBlit8To24(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                              const CBlitRect& destinationRect, CBlitType& type) {
  PaletteKeyedBlit<3>(source, sourceRect, destination, destinationRect, type);
}

void TransparentMaskBlit8To32(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                              const CBlitRect& destinationRect, CBlitType& type) {
  PaletteKeyedBlit<4>(source, sourceRect, destination, destinationRect, type);
}

void TransparentMaskBlit16To16(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                               const CBlitRect& destinationRect, CBlitType& type) {
  type.BeginAlpha();
  const int32_t width = destinationRect.Width();
  const uint8_t* s = source.PixelAt(sourceRect.left, sourceRect.top);
  uint8_t* d = destination.PixelAt(destinationRect.left, destinationRect.top);
  // Has its own row loop because KeyedRow16 takes a whole row, where KeyedBlit converts single
  // pixels.
  for (int32_t y = destinationRect.top; y < destinationRect.bottom; ++y, s += source.pitch, d += destination.pitch)
    KeyedRow16(d, s, width);
}

void TransparentMaskBlit16To24(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                               const CBlitRect& destinationRect, CBlitType& type) {
  type.BeginAlpha();
  KeyedBlit<2, 3>(source, sourceRect, destination, destinationRect, [](uint32_t p) {
    // The low five bits become byte 0, the middle six byte 1 and the top five byte 2. p >> 11
    // stays within 0 to 31 because KeyedRow leaves the upper half of p zero.
    return Expand5To8Table[p & 0x1f] | Expand6To8Table[(p >> 5) & 0x3f] << 8 | Expand5To8Table[p >> 11] << 16;
  });
}

CTransparentMaskBlitType::CTransparentMaskBlitType() {
  CompleteSpanKernelTables();
  // The fast forms of the keyed and run-length rows work in SSE2 lanes.
  const bool mmx = GetCpuFeatures().HasSSE2();
  // "Normal"'s routines from an object of our own: the order in which the
  // load-time objects of different files are constructed is not fixed.
  CNormalBlitType normal;
  Register(8, 0, 8, 0, TransparentMaskBlit8To8);
  Register(8, 0, 16, 0, TransparentMaskBlit8To16);
  Register(8, 0, 24, 0, TransparentMaskBlit8To24);
  Register(8, 0, 32, 0, TransparentMaskBlit8To32);
  Register(16, 0, 16, 0, TransparentMaskBlit16To16);
  Register(16, 0, 24, 0, TransparentMaskBlit16To24);
  // These pairs bypass KeyedRow altogether. The local object ends with the constructor; only the
  // function pointers found in it are passed on.
  for (const auto& pair :
       {std::pair{16, 32}, std::pair{24, 24}, std::pair{24, 32}, std::pair{32, 24}, std::pair{32, 32}})
    Register(pair.first, 0, pair.second, 0, normal.FindFunction(pair.first, 0, pair.second, 0));
  RegisterRunLengthRoutines(*this, mmx, false);
  Register(24, 4, 24, 0, BlitRle24To24);
  Register(24, 4, 32, 0, BlitRle24To32);
}

CTransparentMaskBlitType::~CTransparentMaskBlitType() = default;

CTransparentMaskBlitType g_TransparentMaskBlitType;

namespace {
// Initialised for the side effect of registering. It must stay below the object's definition:
// within one file, load-time initialisation follows definition order, so the type is complete
// before the registry receives its address.
const int32_t kTransparentMaskRegistryIndex =
    CBlitTypeRegistry::GetInstance().Register("Transparent Mask", &g_TransparentMaskBlitType);
}  // namespace

}  // namespace ql
