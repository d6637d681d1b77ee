// CSkinTheme, the reflective look of windows (font, colours and distances given
// to a new window, its background texture, the painters of buttons, static
// texts and title bars), and the painter interfaces a theme makes. The concrete
// themes and the theme list live in gui/skins/.
#pragma once

#include <cstdint>

#include "core/SmallBlockAllocator.h"
#include "image/FrameInterface.h"
#include "object/Object.h"
#include "object/ReflectMacros.h"

namespace ql {

class CFont;
class CFrameInterface;
class CJButton;
class CJFrameWindow;
class CJWindow;
class CMessage;

// A theme's painter: owned by the window it was made for.
class CSkinPainter {
 public:
  QL_POOL_ALLOCATED
  virtual ~CSkinPainter() = default;
  virtual bool OnMessage(CMessage&) { return false; }
};

class CSkinButtonPainter : public CSkinPainter {
 public:
  explicit CSkinButtonPainter(CJButton* button) : m_Button(button) {}
  virtual void Draw(CFrameInterface* target) = 0;
  // Sizes the button to its content.
  virtual void FitWindow() = 0;
  // Widens reach (screen coordinates, the button's visible rect on the way in)
  // to every pixel Draw can touch in any state; the base touches only that.
  virtual void GetReach(CRect*) {}
  // Whether the pointer being over the button (not pressed) changes what Draw
  // shows; a button that answers false is not drawn again as it is hovered.
  virtual bool ShowsHover() const { return true; }
  // The pointer came onto the button or left it (not pressed): damages what
  // that changes and answers true, or answers false (the button is then
  // drawn again whole).
  virtual bool DamageHoverChange() { return false; }
  CJButton* GetButton() const { return m_Button; }

 protected:
  CJButton* m_Button;
};

// The window is a static text; its constructor may change the window's font.
class CSkinStaticTextPainter : public CSkinPainter {
 public:
  explicit CSkinStaticTextPainter(CJWindow* window) : m_Window(window) {}
  CJWindow* GetWindow() const { return m_Window; }

 protected:
  CJWindow* m_Window;
};

class CSkinCaptionPainter : public CSkinPainter {
 public:
  explicit CSkinCaptionPainter(CJFrameWindow* window) : m_Window(window) {}
  virtual void DrawCaption(CFrameInterface* target) = 0;
  virtual CFont* GetCaptionFont();  // the frame window's own font (defined with it)
  // As the button painter's: every pixel DrawCaption can touch.
  virtual void GetReach(CRect*) {}
  CJFrameWindow* GetWindow() const { return m_Window; }

 protected:
  CJFrameWindow* m_Window;
};

class CSkinTheme : public CObject {
  QL_CLASS(CSkinTheme, CObject)

 public:
  // Gives a newly built window the theme's font, colours and distances; the
  // source is the window the theme was inherited from (may be null).
  virtual void ApplyTo(CJWindow* window, CJWindow* themeSource) = 0;
  // The frame that tiles the window's background; null: the toolkit's own.
  virtual CFrameInterface* GetBackgroundTexture(CJWindow* window);
  virtual CSkinButtonPainter* CreateButtonPainter(CJButton* button) = 0;
  virtual CSkinStaticTextPainter* CreateStaticTextPainter(CJWindow* staticText) = 0;
  virtual CSkinCaptionPainter* CreateCaptionPainter(CJFrameWindow* window) = 0;
};

// The process-wide default theme (the classic look), built on first use and
// never null; defined with the concrete themes.
CSkinTheme* GetDefaultTheme();

// The id of "Remove Button Border", registered at load.
int32_t GetRemoveButtonBorderMessageId();

}  // namespace ql
