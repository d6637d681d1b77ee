// The top-level containers: CJContainerWindow (clipboard to the first child,
// hovering its empty area hides the tooltip), CJFrameWindow (a title bar drawn
// by its theme's caption painter; dragged by its own area), CJDialog (arrow
// keys move the focus, Enter activates), CJPictureWindow (a dialog that shows
// one frame instead of a caption).
#pragma once

#include <cstdint>

#include "gui/JWindow.h"

namespace ql {

class CJButton;
class CSkinCaptionPainter;
class CTextString;

// The texts of a frame window's optional children and of a dialog's default
// button ("Close" and "OK" are localisable); no window of this system shows them.
const CTextString& GetFrameCloseButtonText();
const char* GetFrameTransparencyToggleText();         // "T"
const char* GetFrameTransparencyToggleDescription();  // "Transparent Background Toggle"
const CTextString& GetDialogOkText();

class CJContainerWindow : public CJWindow {
 public:
  using CJWindow::CJWindow;
  bool Cut(bool perform) override;
  bool Copy(bool perform) override;
  bool Paste(bool perform) override;
  bool Delete(bool perform) override;
  bool OnHover(const CPoint& point) override;
};

class CJFrameWindow : public CJContainerWindow {
 public:
  CJFrameWindow(CJWindow* themeSource, const char* text);
  ~CJFrameWindow() override;

  void Draw(COffsetClippedProxyFrame* target) override;
  bool DoubleClick(int32_t button, const CPoint& point, bool* alsoPress) override;
  bool MouseDown(int32_t button, const CPoint& point) override;
  bool MouseUp(int32_t button, const CPoint& point) override;
  bool OnDrag(const CPoint& point, const CPoint& delta, uint32_t buttons, CSequence** cursor) override;
  void OnChildNotify(CJWindow* child, int32_t code) override;
  bool IsActive() const override { return HasFocus(); }
  void SetRect(const CRect& rect) override;
  // The caption painter's (a skin border may reach past the window).
  CRect GetOwnReach() override;
  int32_t GetTopInset() const override;
  CSequence* GetCursor(const CPoint& point) override;

  virtual void DrawCaption(CFrameInterface* target);
  virtual CFont* GetCaptionFont();

  void SetMovable(bool on) { m_Movable = on; }
  bool IsMovable() const { return m_Movable; }
  void SetCaptionShown(bool on) {
    if (ChangeLook(m_Caption, on)) NoteGeometryChange();
  }
  bool IsCaptionShown() const { return m_Caption; }
  // The optional children; the window does not make them. The frame window
  // owns them as children; these only name them.
  void SetCloseButton(CJButton* button) { m_CloseButton = button; }
  void SetResizeGrip(CJWindow* grip) { m_Grip = grip; }
  void SetTransparencyToggle(CJButton* toggle) { m_Toggle = toggle; }
  CJButton* GetCloseButton() const { return m_CloseButton; }
  int32_t GetMinimumWidth() const { return m_MinWidth; }
  int32_t GetMinimumHeight() const { return m_MinHeight; }

 private:
  int32_t ClassifyEdges(const CPoint& local) const;

  CJButton* m_CloseButton = nullptr;
  CJWindow* m_Grip = nullptr;
  CJButton* m_Toggle = nullptr;
  bool m_Movable = true;
  int32_t m_MinWidth = 10;
  int32_t m_MinHeight = 10;
  CSkinCaptionPainter* m_Painter = nullptr;  // owned
  bool m_Caption = true;
  int32_t m_DragEdges = 0;
};

class CJDialog : public CJFrameWindow {
 public:
  CJDialog(CJWindow* themeSource, const char* text);
  ~CJDialog() override;

  bool OnKey(uint8_t code) override;
  void Dismiss() override;
  bool IsDialog() const override { return true; }

  void SetDefaultButton(CJButton* button) { m_DefaultButton = button; }
  void SetCancelButton(CJButton* button) { m_CancelButton = button; }

 private:
  CJWindow* m_Content = nullptr;
  CJButton* m_DefaultButton = nullptr;
  CJButton* m_CancelButton = nullptr;
  CRect m_ContentRect;
};

class CJPictureWindow : public CJDialog {
 public:
  CJPictureWindow(CJWindow* themeSource, CFrameInterface* picture, int32_t x, int32_t y);

  void Draw(COffsetClippedProxyFrame* target) override;
  bool OnDrag(const CPoint&, const CPoint&, uint32_t, CSequence**) override { return false; }

  // Stored without resizing.
  void SetPicture(CFrameInterface* picture, int32_t x, int32_t y);
  CFrameInterface* GetPicture() const { return m_Picture; }

 private:
  CFrameInterface* m_Picture = nullptr;  // not owned
  int32_t m_X = 0;
  int32_t m_Y = 0;
};

}  // namespace ql
