// CMenuRootForm, the one root window of a menu session: a form window that
// scales the fonts and scroll bars to the layout, installs the pointers, fills
// the tag table with the game's parameters and opens the menu type's layout form.
#pragma once

#include <cstdint>

#include "forms/FormWindow.h"

namespace ql {

// The layout form of a menu type: "QLReferralLayout" for 1, else "QLPurchasingLayout".
const char* GetLayoutFormName(int16_t menuType);

class CMenuRootForm : public CFormWindow {
 public:
  CMenuRootForm(CJWindow* themeSource, int16_t menuType, float layoutScale);
};

// The build number the "<%BuildVersionNumber%>" tag shows.
inline constexpr int32_t kBuildVersionNumber = 3;

}  // namespace ql
