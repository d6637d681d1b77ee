// The skin-theme list, the default theme and the themed window (see the header).
#include "gui/skins/SkinThemeList.h"

#include "gui/skins/AlphaTheme.h"
#include "gui/skins/ClassicTheme.h"

namespace ql {

CSkinTheme* CSkinThemeList::FindThemeOrDie(const char* name) { return GetItem(FindNameTextOrDie(name, -1)); }

CSkinThemeList& GetSkinThemeList() {
  static CSkinThemeList list;
  return list;
}

CSkinTheme* GetDefaultTheme() {
  // Never destroyed: windows alive at exit may still point at it.
  static CSkinTheme* theme = [] {
    auto* classic = new CJWindowClassicTheme;
    classic->ResetProperties();
    return classic;
  }();
  return theme;
}

CJThemedWindow::CJThemedWindow(const char* themeName) : CJWindow(nullptr, nullptr) {
  if (CSkinTheme* theme = GetSkinThemeList().FindThemeOrDie(themeName)) {
    SetTheme(theme);
    m_HasNamedTheme = true;
  }
}

}  // namespace ql
