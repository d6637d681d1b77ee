// The glyph blit type: one coverage-blend walk shared by the three destination
// formats through a small pixel policy each.
#include "text/GlyphBlit.h"

#include <cstring>

#include "blit/AlphaProduct.h"

namespace ql {

namespace {

// d + (s - d) x m / 256, in integers (toward minus infinity).
inline int32_t BlendChannel(int32_t d, int32_t s, int32_t m) { return d + (((s - d) * m) >> 8); }

// Source bytes run blue, green, red. They are cut to 5, 6 and 5 bits before blending, so both
// sides of the blend share one scale.
struct Pixel565 {
  static constexpr int kBytes = 2;
  static void Put(uint8_t* d, const uint8_t* s, int32_t m) {
    uint16_t* pixel = reinterpret_cast<uint16_t*>(d);  // 565 rows are 2-byte aligned
    const int32_t sr = s[2] >> 3, sg = s[1] >> 2, sb = s[0] >> 3;
    // Full coverage needs its own path because the blend divides by 256: going from 0 to 31 at m =
    // 255 would give 7905 >> 8 = 30, never quite the source colour.
    if (m >= 255) {
      *pixel = uint16_t(sr << 11 | sg << 5 | sb);
      return;
    }
    // For m from 1 to 254 each blended channel stays between its old and source values, so no
    // field spills into its neighbour.
    const int32_t v = *pixel;
    *pixel = uint16_t(BlendChannel(v >> 11, sr, m) << 11 | BlendChannel((v >> 5) & 0x3f, sg, m) << 5 |
                      BlendChannel(v & 0x1f, sb, m));
  }
};

struct Pixel24 {
  static constexpr int kBytes = 3;
  static void Put(uint8_t* d, const uint8_t* s, int32_t m) {
    // The shift rounds down, so darkening moves sooner than brightening: at m = 1, 10 toward 0
    // becomes 9, while 0 toward 10 stays 0.
    for (int c = 0; c < 3; ++c) d[c] = uint8_t(m >= 255 ? s[c] : BlendChannel(d[c], s[c], m));
  }
};

// The destination's alpha is kept as coverage over it: a + (255 - a) x m / 256.
struct Pixel32 {
  static constexpr int kBytes = 4;
  static void Put(uint8_t* d, const uint8_t* s, int32_t m) {
    Pixel24::Put(d, s, m);
    // Blending toward 255 means alpha can only rise: at m = 128, 0 becomes 127, and a second such
    // pixel makes it 191.
    d[3] = uint8_t(m >= 255 ? 255 : BlendChannel(d[3], 255, m));
  }
};

template <class P>
void GlyphBlit(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
               const CBlitRect& destinationRect, CBlitType& blitType) {
  const bool alpha = blitType.BeginAlpha();
  // Read after BeginAlpha, and used only when that returned true.
  const uint32_t* row = CurrentAlphaRow;
  const int32_t width = destinationRect.Width(), height = destinationRect.Height();
  for (int32_t y = 0; y < height; ++y) {
    // The size comes from destinationRect alone; sourceRect gives just its top-left corner, so
    // there is no scaling, and the source must hold as many pixels from there on.
    const uint8_t* s = source.PixelAt(sourceRect.left, sourceRect.top + y);
    uint8_t* d = destination.PixelAt(destinationRect.left, destinationRect.top + y);
    for (int32_t x = 0; x < width; ++x, s += 4, d += P::kBytes) {
      const int32_t m = alpha ? int32_t(row[s[3]]) : s[3];
      if (m) P::Put(d, s, m);
    }
  }
}

}  // namespace

void GlyphBlit32To16(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                     const CBlitRect& destinationRect, CBlitType& blitType) {
  GlyphBlit<Pixel565>(source, sourceRect, destination, destinationRect, blitType);
}

void GlyphBlit32To24(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                     const CBlitRect& destinationRect, CBlitType& blitType) {
  GlyphBlit<Pixel24>(source, sourceRect, destination, destinationRect, blitType);
}

void GlyphBlit32To32(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                     const CBlitRect& destinationRect, CBlitType& blitType) {
  GlyphBlit<Pixel32>(source, sourceRect, destination, destinationRect, blitType);
}

CGlyphBlitType::CGlyphBlitType() {
  // The routines take their multipliers from this table when the blit type's alpha applies.
  FillAlphaProductTable();
  Register(32, 0, 16, 0, GlyphBlit32To16);
  Register(32, 0, 24, 0, GlyphBlit32To24);
  Register(32, 0, 32, 0, GlyphBlit32To32);
}

CGlyphBlitType::~CGlyphBlitType() = default;

CGlyphBlitType g_GlyphBlitType;

}  // namespace ql
