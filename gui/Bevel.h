// The toolkit's bevel routine (sunken and raised edges of buttons, boxes, bars
// and title bars in every theme), its four blended bevel colours and, for 8-bit
// targets, the lightness remap tables that stand in for them.
#pragma once

#include <cstdint>

#include "blit/Color.h"
#include "image/FrameInterface.h"

namespace ql {

class CFont;

enum EBevelStyle : int32_t {
  BevelSunken = 0,
  BevelRaised = 1,
  BevelFlatDark = 2,
  BevelBlackLine = 3,
  BevelNothing = 5,  // 4 and every other value: one black line on the right side
};

// Side mask bits.
enum : uint32_t { kBevelLeft = 1, kBevelTop = 2, kBevelRight = 4, kBevelBottom = 8, kBevelAllSides = 15 };

enum EBevelColor : int32_t { BevelLight = 0, BevelStrongLight = 1, BevelDark = 2, BevelStrongDark = 3 };
// light 255,255,255,24; strong light 255,255,255,48; dark 0,0,0,128; strong dark 0,0,0,160.
const CColor& GetBevelColor(EBevelColor which);
// The remap of the main palette that stands for a colour on 8-bit targets
// (light 200, strong light 245, dark 80, strong dark 40 of 128). Rebuilt from
// the main palette on each call while it changes; cheap otherwise.
const CColorTable& GetBevelRemap(EBevelColor which);

// Thickness = the font's ascent / 5 (no font: nothing). The two colour
// arguments are not used. 8-bit targets remap instead of blending.
void DrawBevel(CFont* font, CFrameInterface* target, const CRect& rect, const CColor* unused1, const CColor* unused2,
               int32_t style, uint32_t sideMask, bool strong);

// One rectangle in a bevel colour: a blended fill, or the remap on 8-bit targets.
void FillBevelColor(CFrameInterface* target, const CRect& rect, EBevelColor which);

}  // namespace ql
