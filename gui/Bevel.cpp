// The bevel routine and its colours (see the header).
#include "gui/Bevel.h"

#include <cstring>

#include "text/Font.h"

namespace ql {
namespace {

struct BevelTables {
  CColor colors[4];
  CColorTable remaps[4];
  uint8_t paletteCopy[768] = {};
  bool built = false;
};

BevelTables& Tables() {
  static BevelTables* tables = [] {
    auto* t = new BevelTables;
    t->colors[BevelLight].Set(255, 255, 255, 24);
    t->colors[BevelStrongLight].Set(255, 255, 255, 48);
    t->colors[BevelDark].Set(0, 0, 0, 128);
    t->colors[BevelStrongDark].Set(0, 0, 0, 160);
    return t;
  }();
  return *tables;
}

constexpr int32_t kRemapFactor[4] = {200, 245, 80, 40};

}  // namespace

const CColor& GetBevelColor(EBevelColor which) { return Tables().colors[which & 3]; }

const CColorTable& GetBevelRemap(EBevelColor which) {
  BevelTables& t = Tables();
  const CColorTable* palette = GetMainPalette();
  uint8_t current[768] = {};
  if (palette && palette->HasData()) std::memcpy(current, palette->GetData(), sizeof current);
  if (!t.built || std::memcmp(current, t.paletteCopy, sizeof current) != 0) {
    for (int i = 0; i < 4; ++i) {
      CColorLightnessRemapParams params;
      params.sourcePalette = palette;
      params.factor = kRemapFactor[i];
      t.remaps[i].BuildLightnessRemap(params);
    }
    std::memcpy(t.paletteCopy, current, sizeof current);
    t.built = true;
  }
  return t.remaps[which & 3];
}

void FillBevelColor(CFrameInterface* target, const CRect& rect, EBevelColor which) {
  if (!target) return;
  if (target->BitsPerPixel() == 8) {
    if (rect.left < rect.right && rect.top < rect.bottom) target->RemapRect(rect, GetBevelRemap(which));
  } else {
    target->FillRect(rect, GetBevelColor(which));
  }
}

void DrawBevel(CFont* font, CFrameInterface* target, const CRect& rect, const CColor*, const CColor*, int32_t style,
               uint32_t sideMask, bool strong) {
  if (style == BevelNothing || !font || !target) return;
  int32_t thickness = font->GetAscent() / 5;
  if (thickness <= 0) return;
  EBevelColor first = BevelDark, second = BevelLight;
  bool black = false;
  switch (style) {
    case BevelSunken:
      first = strong ? BevelStrongDark : BevelDark;
      second = strong ? BevelStrongLight : BevelLight;
      break;
    case BevelRaised:
      first = strong ? BevelStrongLight : BevelLight;
      second = strong ? BevelStrongDark : BevelDark;
      break;
    case BevelFlatDark:
      first = second = strong ? BevelStrongDark : BevelDark;
      break;
    default:
      black = true;
      thickness = 1;
      if (style != BevelBlackLine) sideMask = kBevelRight;
      break;
  }
  if (rect.left >= rect.right || rect.top >= rect.bottom) return;
  const bool remap = target->BitsPerPixel() == 8;
  CColor opaqueBlack;
  opaqueBlack.Set(0, 0, 0, 255);
  // Black lines remap through the darkest table on 8-bit targets.
  auto fill = [&](const CRect& r, EBevelColor which) {
    if (black && !remap) target->FillRect(r, opaqueBlack);
    else FillBevelColor(target, r, black ? BevelStrongDark : which);
  };
  const int32_t L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
  // Each pass's lines cover pixels of their own, but for the two corners each
  // pass colours twice alike, when the rectangle is wider and taller than both
  // sides' passes: then every pixel ends the same whatever order the lines
  // come in, and the passes' upright lines are filled together where they run
  // side by side, each row of a side at once (rather than one column after
  // another down the whole height). Together they stay narrower than four
  // pixels, the width from which a translucent fill blends in groups.
  const bool joined = thickness > 1 && thickness < 4 && int64_t(R) - L > 2 * thickness &&
                      int64_t(B) - T > 2 * thickness;
  int32_t l = L, t = T, r = R, b = B;
  for (int32_t pass = 0; pass < thickness; ++pass, ++l, ++t, --r, --b) {
    if (sideMask & kBevelTop) fill(CRect{l, t, r, t + 1}, first);
    if (!joined) {
      if (sideMask & kBevelLeft) fill(CRect{l, t, l + 1, b}, first);
      if (sideMask & kBevelRight) fill(CRect{r - 1, t + 1, r, b - 1}, second);
    } else if (pass + 1 < thickness) {  // the ends the last pass's lines do not reach
      if (sideMask & kBevelLeft) {
        fill(CRect{l, t, l + 1, T + thickness - 1}, first);
        fill(CRect{l, B - thickness + 1, l + 1, b}, first);
      }
      if (sideMask & kBevelRight) {
        fill(CRect{r - 1, t + 1, r, T + thickness}, second);
        fill(CRect{r - 1, B - thickness, r, b - 1}, second);
      }
    }
    if (sideMask & kBevelBottom) fill(CRect{l + 1, b - 1, r, b}, second);
  }
  if (joined && (sideMask & kBevelLeft)) fill(CRect{L, T + thickness - 1, L + thickness, B - thickness + 1}, first);
  if (joined && (sideMask & kBevelRight)) fill(CRect{R - thickness, T + thickness, R, B - thickness}, second);
}

}  // namespace ql
