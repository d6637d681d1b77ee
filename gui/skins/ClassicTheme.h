// CJWindowClassicTheme, the look without skin data (the default theme):
// windows keep the toolkit's font and colours, buttons and frame windows are
// bevels over the window texture, title bars tile the title texture.
#pragma once

#include "gui/SkinTheme.h"

namespace ql {

class CJWindowClassicTheme : public CSkinTheme {
  QL_CLASS(CJWindowClassicTheme, CSkinTheme)

 public:
  void ApplyTo(CJWindow* window, CJWindow* themeSource) override;
  CSkinButtonPainter* CreateButtonPainter(CJButton* button) override;
  CSkinStaticTextPainter* CreateStaticTextPainter(CJWindow* staticText) override;
  CSkinCaptionPainter* CreateCaptionPainter(CJFrameWindow* window) override;
};

class CClassicButtonPainter : public CSkinButtonPainter {
 public:
  CClassicButtonPainter(CJButton* button, CSkinTheme* theme) : CSkinButtonPainter(button), m_Theme(theme) {}
  void Draw(CFrameInterface* target) override;
  // Only pressing changes the classic look (the hover image shows always).
  bool ShowsHover() const override { return false; }
  void FitWindow() override;

 private:
  CSkinTheme* m_Theme;
};

class CClassicStaticTextPainter : public CSkinStaticTextPainter {
 public:
  CClassicStaticTextPainter(CJWindow* window, CSkinTheme* theme) : CSkinStaticTextPainter(window), m_Theme(theme) {}

 private:
  CSkinTheme* m_Theme;
};

class CClassicCaptionPainter : public CSkinCaptionPainter {
 public:
  CClassicCaptionPainter(CJFrameWindow* window, CSkinTheme* theme) : CSkinCaptionPainter(window), m_Theme(theme) {}
  void DrawCaption(CFrameInterface* target) override;

 private:
  CSkinTheme* m_Theme;
};

// The button images of both themes: the disabled image at full strength, then
// the others with "Normal" at 0.4 until the scope ends.
class CBlitAlphaScope;
void DrawDisabledImageAndDim(CJButton* button, CFrameInterface* target, CBlitAlphaScope& dim);

}  // namespace ql
