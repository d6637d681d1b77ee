// Process-wide alpha state shared by every blit routine and alpha kernel: the
// alpha product table, the current alpha row and the current source palette.
#pragma once

#include <cstdint>

namespace ql {

// Row r, entry v: the alpha r x v scaled back to 0..255, rounded to nearest
// ((r x v + 127) / 255), so entry 255 of row r is r and entry 0 is 0.
extern uint32_t AlphaProductTable[256 * 256];

// Level shift of five-plane run-length sources per alpha255; nothing fills it,
// so every alpha gives shift 0.
extern int32_t AlphaLevelShiftTable[256];

// The alpha product row of the translucent blit in progress (row 255 until the
// first one); kernels read entry 255 as the blit type's alpha.
extern const uint32_t* CurrentAlphaRow;

// B, G, R palette of an 8-bit source during one blit; null between blits.
extern const uint8_t* CurrentBlitPalette;

// Fills the product table; runs at load and from every blit type's constructor,
// so the table is complete before the first blit whatever the initialiser order.
void FillAlphaProductTable();

// CurrentAlphaRow := row alpha255 (clamped to 0..255).
inline void SelectAlphaRow(int32_t alpha255) {
  if (alpha255 < 0) alpha255 = 0;
  if (alpha255 > 255) alpha255 = 255;
  CurrentAlphaRow = AlphaProductTable + 256 * alpha255;
}

}  // namespace ql
