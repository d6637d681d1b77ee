// Process-wide alpha state of the blit routines; the product table is filled
// by a load-time initialiser (and again harmlessly by blit type constructors).
#include "blit/AlphaProduct.h"

namespace ql {

uint32_t AlphaProductTable[256 * 256];
int32_t AlphaLevelShiftTable[256];
constinit const uint32_t* CurrentAlphaRow = AlphaProductTable + 256 * 255;
constinit const uint8_t* CurrentBlitPalette = nullptr;

void FillAlphaProductTable() {
  static bool filled = false;
  if (filled) return;
  for (uint32_t r = 0; r < 256; ++r)
    for (uint32_t v = 0; v < 256; ++v) AlphaProductTable[r * 256 + v] = (r * v + 127) / 255;
  filled = true;
}

namespace {
const bool kAlphaProductFilled = (FillAlphaProductTable(), true);
}  // namespace

}  // namespace ql
