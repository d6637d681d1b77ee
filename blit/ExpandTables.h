// Channel expansion and reduction tables shared by the pixel routines, the span
// kernels, pixel reads and the smooth scaler; plus the 8-bit source palettes.
#pragma once

#include <array>
#include <cstdint>

namespace ql {

// 565 channels to 8 bits (32-bit entries; the low byte is the value). Built at
// compile time, so they are valid during load-time initialisation too.
extern const std::array<uint32_t, 32> Expand5To8Table;
extern const std::array<uint32_t, 64> Expand6To8Table;

// 8-bit channels to 5 and 6 bits, rounded and clamped: min((v + 4) >> 3, 31) and
// min((v + 2) >> 2, 63). The 24-bit to 16-bit routines build Index565 and
// Index555 values from these.
extern const std::array<uint8_t, 256> Reduce8To5Table;
extern const std::array<uint8_t, 256> Reduce8To6Table;

// 16-bit value of an 8-bit source index (low 16 bits of each entry), read by the
// 8 -> 16 routines of "Normal" (565) and of the 555 output types (555). Both start
// as a grey ramp (index v is the colour v, v, v).
extern std::array<uint32_t, 256> Palette8To565Table;
extern std::array<uint32_t, 256> Palette8To555Table;

// Refills both tables from a 256-entry palette of B, G, R bytes; null restores
// the grey ramp.
void SetPalette8To16Tables(const uint8_t* bgrPalette);

inline uint32_t Index565FromTables(uint32_t red, uint32_t green, uint32_t blue) {
  return uint32_t(Reduce8To5Table[red]) << 11 | uint32_t(Reduce8To6Table[green]) << 5 | Reduce8To5Table[blue];
}
inline uint32_t Index555FromTables(uint32_t red, uint32_t green, uint32_t blue) {
  return uint32_t(Reduce8To5Table[red]) << 10 | uint32_t(Reduce8To5Table[green]) << 5 | Reduce8To5Table[blue];
}

}  // namespace ql
