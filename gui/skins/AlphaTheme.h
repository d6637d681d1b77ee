// CJWindowAlphaTheme, the data-driven theme: one options object (CAlphaSkinData)
// with the fonts, colours and distances given to new windows and the borders
// of frame windows and buttons; and its three painters.
#pragma once

#include <cstdint>

#include "blit/Color.h"
#include "gui/SkinTheme.h"
#include "gui/skins/SkinBorder.h"
#include "object/ObjectProperties.h"

namespace ql {

class CAlphaSkinData : public CObject {
  QL_CLASS(CAlphaSkinData, CObject)

 public:
  TOwnedObject<CSkinBorder> m_WindowBorder;
  int32_t m_HeadingOffset = 0;
  int32_t m_SpaceBetweenControls = 8;
  int32_t m_Margin = 8;
  TOwnedObject<CSkinBorder> m_ListBoxBorder;
  TOwnedObject<CSkinBorder> m_ButtonBorder;
  TOwnedObject<CSkinBorder> m_PressedButtonBorder;
  TOwnedObject<CSkinBorder> m_HoverButtonBorder;
  CColor m_ShortcutHighlightColor, m_BackgroundColor, m_SelectColor;
  int32_t m_SpaceAroundText = 2;
  bool m_ApplyTextOffset = true;
  int32_t m_GeneralFont = 0, m_StaticTextFont = 0, m_HeadingFont = 0;
};

class CJWindowAlphaTheme : public CSkinTheme {
  QL_CLASS(CJWindowAlphaTheme, CSkinTheme)

 public:
  void ApplyTo(CJWindow* window, CJWindow* themeSource) override;
  CFrameInterface* GetBackgroundTexture(CJWindow* window) override;
  CSkinButtonPainter* CreateButtonPainter(CJButton* button) override;
  CSkinStaticTextPainter* CreateStaticTextPainter(CJWindow* staticText) override;
  CSkinCaptionPainter* CreateCaptionPainter(CJFrameWindow* window) override;

  // Never null: a theme read without options gets a default one.
  CAlphaSkinData* GetOptions();
  CFont* GetGeneralFont();     // not set: the toolkit's default font
  CFont* GetStaticTextFont();  // not set: the general font
  CFont* GetHeadingFont();     // not set: the general font

  TOwnedObject<CAlphaSkinData> m_Options;
};

class CAlphaButtonPainter : public CSkinButtonPainter {
 public:
  CAlphaButtonPainter(CJButton* button, CJWindowAlphaTheme* theme);
  bool OnMessage(CMessage& message) override;
  void Draw(CFrameInterface* target) override;
  void FitWindow() override;
  // The union of the borders it may draw (normal, pressed and hover).
  void GetReach(CRect* reach) override;
  // The normal and hover borders differ only outside the area where both
  // draw their (shared) background texture alone: the rest is damaged.
  bool DamageHoverChange() override;
  bool IsBorderRemoved() const { return m_BorderRemoved; }

 private:
  CJWindowAlphaTheme* m_Theme;
  bool m_BorderRemoved = false;
  // The area both borders draw alike, measured for this size and these borders.
  CRect m_Alike{};
  int32_t m_AlikeWidth = -1, m_AlikeHeight = -1;
  const void* m_AlikeBorders[2] = {};
  CRect m_Reach{};             // measured for
  CBorderReachKey m_ReachKey;  // the button as it then stood
};

class CAlphaStaticTextPainter : public CSkinStaticTextPainter {
 public:
  CAlphaStaticTextPainter(CJWindow* window, CJWindowAlphaTheme* theme);

 private:
  CJWindowAlphaTheme* m_Theme;
};

class CAlphaCaptionPainter : public CSkinCaptionPainter {
 public:
  CAlphaCaptionPainter(CJFrameWindow* window, CJWindowAlphaTheme* theme)
      : CSkinCaptionPainter(window), m_Theme(theme) {}
  void DrawCaption(CFrameInterface* target) override;
  CFont* GetCaptionFont() override { return m_Theme->GetHeadingFont(); }
  // The window border, and the heading's clip that reaches 100 pixels above.
  void GetReach(CRect* reach) override;

 private:
  CJWindowAlphaTheme* m_Theme;
  CRect m_Reach{};
  CBorderReachKey m_ReachKey;
  bool m_ReachWithClose = false;
};

}  // namespace ql
