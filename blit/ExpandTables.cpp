// Channel expansion and reduction tables and the 8-bit source palettes of the
// pixel routines, all built at compile time.
#include "blit/ExpandTables.h"

namespace ql {

namespace {

constexpr std::array<uint32_t, 64> MakeExpand6() {
  // floor(v x 255 / 63 + 0.5) in integers.
  std::array<uint32_t, 64> t{};
  // Numerator and denominator are doubled to carry the half: v = 32 gives 16383 / 126 = 130, where
  // the exact value is 129.52.
  for (uint32_t v = 0; v < 64; ++v) t[v] = (v * 510 + 63) / 126;
  return t;
}

// The clamp catches rounding past the top: 252 with (4, 3, 31) gives 256 >> 3 = 32, held at 31.
// Unclamped, the extra bit would spill into the neighbouring channel of a packed pixel.
constexpr std::array<uint8_t, 256> MakeReduce(uint32_t round, uint32_t shift, uint32_t max) {
  std::array<uint8_t, 256> t{};
  for (uint32_t v = 0; v < 256; ++v) {
    uint32_t r = (v + round) >> shift;
    t[v] = uint8_t(r > max ? max : r);
  }
  return t;
}

// Rounds as Index565 does for three equal channels: 128 gives 16, 32, 16, packed as 0x8410.
constexpr uint32_t Grey565(uint32_t v) {
  uint32_t r5 = (v + 4) >> 3 > 31 ? 31 : (v + 4) >> 3;
  uint32_t g6 = (v + 2) >> 2 > 63 ? 63 : (v + 2) >> 2;
  return r5 << 11 | g6 << 5 | r5;
}

constexpr uint32_t Grey555(uint32_t v) {
  uint32_t c = (v + 4) >> 3 > 31 ? 31 : (v + 4) >> 3;
  return c << 10 | c << 5 | c;
}

// F is a template argument, so one loop serves both pixel layouts and can run at compile time.
template <uint32_t (*F)(uint32_t)>
constexpr std::array<uint32_t, 256> MakeRamp() {
  std::array<uint32_t, 256> t{};
  for (uint32_t v = 0; v < 256; ++v) t[v] = F(v);
  return t;
}

}  // namespace

// Entry 11 is 91, not the 90 that rounding 11 x 255 / 31 would give.
constinit const std::array<uint32_t, 32> Expand5To8Table = {0,   8,   16,  25,  33,  41,  49,  58,  66,  74,  82,
                                                            91,  99,  107, 115, 123, 132, 140, 148, 156, 165, 173,
                                                            181, 189, 197, 206, 214, 222, 230, 239, 247, 255};
constinit const std::array<uint32_t, 64> Expand6To8Table = MakeExpand6();
constinit const std::array<uint8_t, 256> Reduce8To5Table = MakeReduce(4, 3, 31);
constinit const std::array<uint8_t, 256> Reduce8To6Table = MakeReduce(2, 2, 63);
// Not const, unlike the tables above, because SetPalette8To16Tables rewrites both ramps in place.
constinit std::array<uint32_t, 256> Palette8To565Table = MakeRamp<Grey565>();
constinit std::array<uint32_t, 256> Palette8To555Table = MakeRamp<Grey555>();

// Reads 768 bytes and keeps no pointer, so the palette may be released afterwards. Later palette
// changes need another call.
void SetPalette8To16Tables(const uint8_t* bgrPalette) {
  for (uint32_t v = 0; v < 256; ++v) {
    if (!bgrPalette) {
      Palette8To565Table[v] = Grey565(v);
      Palette8To555Table[v] = Grey555(v);
      continue;
    }
    const uint8_t* e = bgrPalette + 3 * v;
    Palette8To565Table[v] = Index565FromTables(e[2], e[1], e[0]);
    Palette8To555Table[v] = Index555FromTables(e[2], e[1], e[0]);
  }
}

}  // namespace ql
