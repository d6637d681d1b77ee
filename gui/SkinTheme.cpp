// The theme interface's defaults and the default theme (see the header).
#include "gui/SkinTheme.h"

#include "gui/JWindow.h"

namespace ql {

CFrameInterface* CSkinTheme::GetBackgroundTexture(CJWindow*) { return nullptr; }

void CJWindowClassicTheme::ApplyTo(CJWindow* window, CJWindow* themeSource) {
  if (window && themeSource) window->SetFont(themeSource->GetFont());
}

CSkinTheme* GetDefaultTheme() {
  // Never destroyed: windows alive at exit may still point at it.
  static CSkinTheme* theme = new CJWindowClassicTheme;
  return theme;
}

}  // namespace ql
