// CJButton, the push button (click cycle, sounds, callbacks, tooltip, finger
// pointer, Space and shortcut letters, radio rings), CJCheckBox (a bevelled
// box with a cross that toggles) and CJImageButton (one of four images by state).
// How a button looks is its theme's painter's business.
#pragma once

#include <cstdint>

#include "core/TextString.h"
#include "gui/Callback.h"
#include "gui/JWindow.h"

namespace ql {

class CFrameInterface;
class CMessage;
class CSkinButtonPainter;

class CJButton : public CJWindow {
 public:
  CJButton(CJWindow* themeSource, const char* text, CJButton* radioPartner);
  CJButton(CJWindow* themeSource, const CTextString& text, CJButton* radioPartner);
  // Leaves its radio ring (the other members stay linked).
  ~CJButton() override;

  void Draw(COffsetClippedProxyFrame* target) override;
  // A click's flash ends here, after the frame that showed it.
  void Update(float seconds) override;
  bool IsDimmed() override { return m_Dimmed; }
  // The painter's (a skin border may reach past the button).
  CRect GetOwnReach() override;
  bool DoubleClick(int32_t button, const CPoint& point, bool* alsoPress) override;
  bool MouseDown(int32_t button, const CPoint& point) override;
  bool MouseUp(int32_t button, const CPoint& point) override;
  bool MouseRepeat(int32_t button, const CPoint& point) override;
  bool MouseMove(const CPoint& point, const CPoint& delta, CSequence** cursor) override;
  bool OnKey(uint8_t code) override;
  bool Activate() override;
  void UpdateEnabledStates() override;
  CSequence* GetCursor(const CPoint& point) override;
  bool OnHover(const CPoint& point) override;
  bool ServesAsCaption() const override { return true; }

  virtual bool OnMessage(CMessage& message);
  virtual void FitWindow();
  virtual void SetAlignment(int32_t alignment) { ChangeLook(m_Alignment, alignment); }
  virtual void SetChecked(int32_t value);
  virtual int32_t IsChecked() const { return m_Checked; }
  virtual bool TakeClicked();
  virtual void Click();
  virtual bool DoClick();
  virtual bool HitTestImage(const CPoint& point, CFrameInterface* frame);
  virtual void PlayClickSound();
  virtual void OnPointerEnter() {}
  // Whether hovering alone (not pressing) changes the look: the painter's
  // answer; image buttons and check boxes have hover looks of their own.
  virtual bool LooksHovered() const;
  // The pointer came on or went (not pressed): the painter damages what that
  // changes (true), or the button is drawn again whole (false). Classes that
  // draw their own hover look answer false.
  virtual bool DamageHoverChange();
  // A spare slot: answers 0; no button class overrides it.
  virtual int32_t SpareButtonOperation(int32_t) { return 0; }

  // The clickable area: the content rect, and the pressed image's opaque
  // pixels when it and a hover image are set. A screen point.
  bool IsInside(const CPoint& point);
  // Down as the painters draw it: pressed and hot, flashing, or checked.
  bool IsDrawnDown() const { return (m_Pressed && m_Hot) || m_Flash || m_Checked; }

  void SetClickCallback(CCallback* callback);
  void SetHoverCallback(CCallback* callback);
  void SetHoverOffCallback(CCallback* callback);
  void SetDoubleClickCallback(CCallback* callback);
  void SetRightClickCallback(CCallback* callback);

  void SetImage(CFrameInterface* frame) { ChangeLook(m_Image, frame); }
  void SetPressedImageFrame(CFrameInterface* frame) { ChangeLook(m_PressedImage, frame); }
  void SetHoverImageFrame(CFrameInterface* frame) { ChangeLook(m_HoverImage, frame); }
  void SetDisabledImageFrame(CFrameInterface* frame) { ChangeLook(m_DisabledImage, frame); }
  CFrameInterface* GetImage() const { return m_Image; }
  CFrameInterface* GetPressedImage() const { return m_PressedImage; }
  CFrameInterface* GetHoverImage() const { return m_HoverImage; }
  CFrameInterface* GetDisabledImage() const { return m_DisabledImage; }
  void SetCenterImage(bool on) { ChangeLook(m_CenterImage, on); }
  bool IsCenterImage() const { return m_CenterImage; }
  void SetTextWithImage(bool on) { ChangeLook(m_TextWithImage, on); }
  bool IsTextWithImage() const { return m_TextWithImage; }
  void SetTooltip(const CTextString& text, int32_t mode = 1) {
    m_Tooltip = text;
    m_TooltipMode = mode;
  }
  const CTextString& GetTooltip() const { return m_Tooltip; }
  void SetAutoRepeat(bool on) { m_AutoRepeat = on; }
  void SetFingerPointer(bool on) { m_FingerPointer = on; }
  void SetDimmed(bool on) { ChangeLook(m_Dimmed, on); }
  // A pressed draggable button moved more than 4 pixels from its press point
  // offers the drag to OnDrag and, when taken, holds the capture instead of clicking.
  void SetDraggable(bool on) { m_Draggable = on; }
  bool IsDraggable() const { return m_Draggable; }
  int32_t GetAlignment() const { return m_Alignment; }
  bool IsPressed() const { return m_Pressed; }
  bool IsHot() const { return m_Hot; }
  bool IsFlashing() const { return m_Flash; }
  CJButton* GetRingNext() const { return m_RingNext; }
  bool IsInRing() const { return m_RingNext && m_RingNext != this; }
  CSkinButtonPainter* GetPainter() const { return m_Painter; }

 protected:
  // The button's own drawing (the painter), without the children.
  void DrawWithPainter(COffsetClippedProxyFrame* target);

 private:
  void Construct(CJButton* radioPartner);
  void LeaveRing();

  CPoint m_PressPoint;
  bool m_Draggable = false;
  bool m_Dimmed = false;
  bool m_Pressed = false;
  bool m_Hot = false;
  bool m_Clicked = false;
  bool m_Flash = false;
  uint32_t m_FlashFrame = 0;  // the frames drawn when the flash began
  int32_t m_Checked = 0;
  int32_t m_Alignment = 1;
  CJButton* m_RingNext = nullptr;
  CFrameInterface* m_Image = nullptr;
  CFrameInterface* m_PressedImage = nullptr;
  CFrameInterface* m_HoverImage = nullptr;
  CFrameInterface* m_DisabledImage = nullptr;
  bool m_CenterImage = false;
  CTextString m_Tooltip;
  int32_t m_TooltipMode = 1;
  bool m_AutoRepeat = false;
  CCallback* m_ClickCallback = nullptr;
  CCallback* m_DoubleClickCallback = nullptr;
  CCallback* m_RightClickCallback = nullptr;
  CCallback* m_HoverCallback = nullptr;
  CCallback* m_HoverOffCallback = nullptr;
  bool m_TextWithImage = false;
  bool m_FingerPointer = false;
  CSkinButtonPainter* m_Painter = nullptr;  // owned
};

class CJCheckBox : public CJButton {
 public:
  CJCheckBox(CJWindow* themeSource, const char* text, CJButton* radioPartner);

  void Draw(COffsetClippedProxyFrame* target) override;
  void SetText(const char* text) override;
  void Click() override;
  void PlayClickSound() override;
  bool LooksHovered() const override { return true; }  // DrawHotBox
  bool DamageHoverChange() override { return false; }

  virtual void DrawPressedBox(CFrameInterface* target, int32_t x, int32_t y) { DrawBox(target, x, y); }
  virtual void DrawHotBox(CFrameInterface* target, int32_t x, int32_t y) { DrawBox(target, x, y); }
  virtual void DrawBox(CFrameInterface* target, int32_t x, int32_t y);
  virtual void DrawCheckCross(CFrameInterface* target, int32_t x, int32_t y);
  virtual void DrawCaption(CFrameInterface* target);

  // A byte kept equal to the checked state (null: none); its value checks the box.
  void SetLinkedValue(uint8_t* value);
  void SetBoxStyle(int32_t style) { ChangeLook(m_BoxStyle, style); }
  int32_t GetBoxSize() const { return m_BoxSize; }

 private:
  void Measure();

  bool m_BoxAfterText = false;
  uint8_t* m_LinkedValue = nullptr;
  int32_t m_BoxSize = 0;
  int32_t m_BoxStyle = 0;
};

class CJImageButton : public CJButton {
 public:
  enum EState : int32_t { StatePressed = 0, StateHover = 1, StateDisabled = 2, StateDefault = 3 };

  CJImageButton(CJWindow* themeSource, const char* text, CJButton* radioPartner);

  void Draw(COffsetClippedProxyFrame* target) override;
  void DrawFocusFrame(CFrameInterface*, const CColor&) override {}
  bool LooksHovered() const override { return true; }  // the hover image
  bool DamageHoverChange() override { return false; }

  // Draw chooses the state from the button's; it is kept only to be read.
  virtual void SetState(int32_t state) { m_State = state; }
  virtual void FitToImages();
  virtual void DrawImage(CFrameInterface* target, CFrameInterface* frame, int32_t x, int32_t y);

  void SetPressedImage(CFrameInterface* frame);
  void SetHoverImage(CFrameInterface* frame);
  void SetDisabledImage(CFrameInterface* frame);
  void SetDefaultImage(CFrameInterface* frame);
  int32_t GetState() const { return m_State; }
  CFrameInterface* GetStateImage(int32_t state) const { return state >= 0 && state < 4 ? m_States[state] : nullptr; }

 private:
  CFrameInterface* m_States[4] = {};
  int32_t m_State = StateDefault;
};

}  // namespace ql
