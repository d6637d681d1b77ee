// The form controls that put texts, buttons and fields on a page:
// CFormStaticControl, CFormButtonControl, CFormImageButtonControl,
// CFormEditControl, CFormCheckBoxControl and CFormProgressBarControl. What
// the user entered stays in the control while its page is closed.
#pragma once

#include "forms/Form.h"

namespace ql {

// Each control here keeps its settings and run-time values itself and points through m_Window at
// the window that shows it. That pointer starts null, so a control can exist without a window and
// the getters for the window can return null. The static text, edit and check box controls hold a
// default beside a current value, which lets the current one change without losing the default.
class CFrame;
class CJButton;
class CJCheckBox;
class CJEditBox;
class CJImageButton;
class CJProgressBar;
class CJStaticText;

class CFormStaticControl : public CFormControl {
  QL_CLASS(CFormStaticControl, CFormControl)
 public:
  CJWindow* CreateWindow(CJWindow* themeSource, CJWindow* parent) override;
  void DestroyWindow() override;
  void ReplaceText(const CTextString& tag, const CTextString& value) override;
  void UpdateWindow() override;
  void AfterLoad(CPointerResolver* resolver) override;
  CJWindow* GetWindow() const override;

  void SetText(const CTextString& text);
  // Passes the default through SetText, so it takes the same path as any new text instead of being
  // copied straight into m_CurrentText.
  void RestoreDefaultText() { SetText(m_Text); }
  const CTextString& GetCurrentText() const { return m_CurrentText; }
  const CTextString& GetDefaultText() const { return m_Text; }

 private:
  CJStaticText* m_Window = nullptr;
  CTextString m_Text;
  // Separate from m_Text, which RestoreDefaultText needs as its source.
  CTextString m_CurrentText;
  int32_t m_WrapWidth;
  bool m_UseFingerCursor;
};

class CFormButtonControl : public CFormControl {
  QL_CLASS(CFormButtonControl, CFormControl)
 public:
  CJWindow* CreateWindow(CJWindow* themeSource, CJWindow* parent) override;
  void DestroyWindow() override;
  void ReplaceText(const CTextString& tag, const CTextString& value) override;
  void UpdateWindow() override;
  void AfterLoad(CPointerResolver* resolver) override;
  CJWindow* GetWindow() const override;

  void SetButtonText(const CTextString& text);
  // The next clicks run action (not owned) until the window is destroyed or
  // ForgetRunTimeActions.
  void SetAction(CFormAction* action);
  void ForgetRunTimeActions() override;
  CJButton* GetButton() const { return m_Window; }

 private:
  void RestoreRunTimeActions();

  CJButton* m_Window = nullptr;
  CTextString m_ButtonText;
  TOwnedObject<CFormAction> m_Action;
  TOwnedObject<CFormAction> m_HoverAction;
  TOwnedObject<CFormAction> m_HoverOffAction;
  // These three own nothing, unlike the TOwnedObject members above. Whoever passes an action to
  // SetAction must keep it alive for as long as clicks can run it.
  CFormAction* m_RunClick = nullptr;
  CFormAction* m_RunHover = nullptr;
  CFormAction* m_RunHoverOff = nullptr;
  int32_t m_Width;
  bool m_UseFingerCursor;
};

class CFormImageButtonControl : public CFormControl {
  QL_CLASS(CFormImageButtonControl, CFormControl)
 public:
  ~CFormImageButtonControl() override;
  CJWindow* CreateWindow(CJWindow* themeSource, CJWindow* parent) override;
  void DestroyWindow() override;
  void ReplaceText(const CTextString& tag, const CTextString& value) override;
  // Empty, so updating an open image button through the base interface changes nothing in its
  // window.
  void UpdateWindow() override {}
  CJWindow* GetWindow() const override;

  void SetDefaultImageName(const CTextString& name);
  void SetClickAction(CFormAction* action);
  // Slots 0 to 3 index the array; -1 or 4 gives null instead of reading outside it. A valid slot
  // can be null too, since the entries start that way.
  CFrame* GetScaledCopy(int32_t slot) const { return slot >= 0 && slot < 4 ? m_ScaledCopies[slot] : nullptr; }

 private:
  // The values run from 0 to 3 and index m_ScaledCopies, so a new slot needs a larger array and a
  // higher bound in GetScaledCopy.
  enum { SlotPressed, SlotHover, SlotDisabled, SlotDefault };

  CJImageButton* m_Window = nullptr;
  CTextString m_ButtonText;
  CTextString m_PressImageName;
  CTextString m_HoverImageName;
  CTextString m_DisableImageName;
  CTextString m_DefaultImageName;
  TOwnedObject<CFormAction> m_Action;
  uint32_t m_ScaledWidth;
  uint32_t m_ScaledHeight;
  int32_t m_ImageWidth = 0;
  int32_t m_ImageHeight = 0;
  CFrame* m_ScaledCopies[4] = {nullptr, nullptr, nullptr, nullptr};
  bool m_UseFingerCursor;
};

class CFormEditControl : public CFormControl {
  QL_CLASS(CFormEditControl, CFormControl)
 public:
  CJWindow* CreateWindow(CJWindow* themeSource, CJWindow* parent) override;
  void DestroyWindow() override;
  void ReplaceText(const CTextString& tag, const CTextString& value) override;
  void UpdateWindow() override;
  void AfterLoad(CPointerResolver* resolver) override;
  CJWindow* GetWindow() const override;

  // The current text, refreshed from the window when there is one.
  CTextString GetText();
  void SetText(const CTextString& text);
  CJEditBox* GetEditBox() const { return m_Window; }

 private:
  void RefreshFromWindow();

  CJEditBox* m_Window = nullptr;
  int32_t m_ControlWidth;
  bool m_IsEditable;
  CTextString m_DefaultText;
  // Outlives the window, and can lag behind what is typed until GetText refreshes it.
  CTextString m_CurrentText;
};

class CFormCheckBoxControl : public CFormControl {
  QL_CLASS(CFormCheckBoxControl, CFormControl)
 public:
  CJWindow* CreateWindow(CJWindow* themeSource, CJWindow* parent) override;
  void DestroyWindow() override;
  void ReplaceText(const CTextString& tag, const CTextString& value) override;
  void UpdateWindow() override;
  void AfterLoad(CPointerResolver* resolver) override;
  CJWindow* GetWindow() const override;

  void SetState(bool checked);
  // Returns the stored m_State without asking the window, unlike the edit control's GetText, so a
  // click counts only once it has reached m_State.
  bool GetState() const { return m_State; }
  bool OnClicked();
  CJCheckBox* GetCheckBox() const { return m_Window; }

 private:
  CJCheckBox* m_Window = nullptr;
  CTextString m_DefaultLabel;
  CTextString m_UnCheckedLabel;
  bool m_DefaultState;
  // Starts unchecked whatever m_DefaultState holds; the default has to be copied in before
  // GetState can reflect it.
  bool m_State = false;
};

class CFormProgressBarControl : public CFormControl {
  QL_CLASS(CFormProgressBarControl, CFormControl)
 public:
  CJWindow* CreateWindow(CJWindow* themeSource, CJWindow* parent) override;
  void DestroyWindow() override;
  void UpdateWindow() override;
  CJWindow* GetWindow() const override;

  void Reset();
  void Tick();
  int32_t GetProgressCount() const { return m_Progress; }

 private:
  CJProgressBar* m_Window = nullptr;
  int32_t m_Width;
  int32_t m_Height;
  // Kept in the control, so GetProgressCount answers without a window and gives 0 at first.
  int32_t m_Progress = 0;
};

}  // namespace ql
