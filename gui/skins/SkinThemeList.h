// The skin-theme list ("JWindowSkin" property files, loaded on first use), the
// default theme, and CJThemedWindow, a parentless window that only carries a
// theme found by name, as a theme source for other windows.
#pragma once

#include "gui/JWindow.h"
#include "gui/SkinTheme.h"
#include "object/ResourceCollection.h"

namespace ql {

inline constexpr CLibraryKind kSkinThemeLibraryKind = {"JWindowSkin", "property", "JWindowSkin"};

class CSkinThemeList : public NamedObjectLibrary<CSkinTheme> {
 public:
  CSkinThemeList() : NamedObjectLibrary<CSkinTheme>(kSkinThemeLibraryKind) {}
  // The item class is abstract: no theme is added by name.
  int AddName(const CTextString&) override { return -1; }
  // FindOrDie, then GetItem: a name without a file is fatal. Null when the file
  // does not hold a theme.
  CSkinTheme* FindThemeOrDie(const char* name);
};

// Built on first use, destroyed at process exit.
CSkinThemeList& GetSkinThemeList();

class CJThemedWindow : public CJWindow {
 public:
  // A missing or unreadable theme keeps the default theme.
  explicit CJThemedWindow(const char* themeName);
  // False when the theme's file could not be read (the window then holds the
  // default theme, which a form control does not pass on as its own).
  bool HasNamedTheme() const { return m_HasNamedTheme; }

 private:
  bool m_HasNamedTheme = false;
};

}  // namespace ql
