// The input form controls (see the header).
#include "forms/controls/InputControls.h"

#include "forms/controls/PageControls.h"
#include "gui/Callback.h"
#include "gui/controls/Button.h"
#include "gui/controls/EditBox.h"
#include "gui/controls/ProgressBar.h"
#include "gui/controls/StaticText.h"
#include "image/Frame.h"
#include "image/FrameLibrary.h"
#include "image/ScaledFrameCache.h"
#include "text/Font.h"

namespace ql {
namespace {

// Implements the form's static text, buttons, edit box, check box and progress bar as controls
// that outlive their windows. Texts, check state and progress live in the control: CreateWindow
// builds a window from them, UpdateWindow pushes them in again after a change, and DestroyWindow
// closes the window later and forgets it. Setters that end in UpdateWindow therefore also work
// with no window open, as the value waits for the next one. What the user changes flows back
// through OnClicked for the check box and RefreshFromWindow for the edit box.
CCallback* ActionCallback(CFormAction* action) {
  // The callback carries the bare address of the action and does not own it, so the action must
  // live for as long as the callback can fire.
  return action ? new CFunctionCallback(&RunFormAction, reinterpret_cast<uintptr_t>(action)) : nullptr;
}

// The window is added at the unscaled design offset; PositionWindow is called afterwards to place
// it. Without a parent it is left unattached.
void AddAtDesignOffset(CJWindow* parent, CJWindow* window, const CFormControl& control) {
  if (parent)
    parent->AddChild(window, PlaceContentCorner, nullptr, control.GetX(), control.GetY(), kPlacePixelOffsets);
}

CFrame* FindFrameOrDie(const CTextString& name) {
  return g_FrameLibrary.GetFrame(g_FrameLibrary.FindNameTextOrDie(name.GetText(), -1));
}

}  // namespace

// ------------------------------------------------------------ static text

QL_DEFINE_CLASS(CFormStaticControl, 1.0f) {
  r.String("Text", &CFormStaticControl::m_Text);
  r.Int("Wrap Width", &CFormStaticControl::m_WrapWidth, 64, 0, 99999);
  r.Bool("Use Finger Cursor", &CFormStaticControl::m_UseFingerCursor, false);
}

CJWindow* CFormStaticControl::GetWindow() const { return m_Window; }
void CFormStaticControl::DestroyWindow() { CloseLaterAndForget(m_Window); }

void CFormStaticControl::AfterLoad(CPointerResolver* resolver) {
  CFormControl::AfterLoad(resolver);
  // m_Text stays as the default while m_CurrentText is what is shown and changed.
  m_CurrentText = m_Text;
}

CJWindow* CFormStaticControl::CreateWindow(CJWindow* themeSource, CJWindow* parent) {
  auto* window = new CJStaticText(themeSource, m_CurrentText.GetText());
  m_Window = window;
  window->SetInset(2);
  window->SetPlaceFlags(window->GetPlaceFlags() | kPlaceNoParentGrowth);
  window->SetFingerCursor(m_UseFingerCursor);
  AddAtDesignOffset(parent, window, *this);
  // UpdateWindow does nothing while m_Window is null, so the pointer has to be stored before this
  // call.
  UpdateWindow();
  return window;
}

void CFormStaticControl::ReplaceText(const CTextString& tag, const CTextString& value) {
  // Both texts take the value, so restoring the default later does not bring the raw tag back.
  ReplaceTag(&m_CurrentText, tag, value);
  ReplaceTag(&m_Text, tag, value);
  CFormControl::ReplaceText(tag, value);
}

void CFormStaticControl::UpdateWindow() {
  if (!m_Window) return;
  // Laying a text out again turns the window between the looks of its texts.
  CJWindow::CLookTurn turn(m_Window, m_Window->TextLook());
  const int32_t wrap = ScaledBy(GetLayoutScale(), m_WrapWidth);
  // Escapes are decoded in a copy. The stored text keeps them, so that repeated updates do not
  // decode an already decoded text.
  CTextString text = m_CurrentText;
  UnescapeControlText(&text);
  // The width is reset before the text is set, so the test below sees the width this text needs
  // and not one left by an earlier layout.
  m_Window->SetWidth(0);
  m_Window->SetText(text.GetText());
  CFont* font = m_Window->GetFont();
  // The wrap width is a limit, not a fixed size: with a scaled limit of 128, a text 100 wide keeps
  // its own width and one 200 wide is wrapped to 128. Without a font the text cannot be measured
  // or wrapped and stays as it is.
  if (m_Window->GetWidth() > wrap && font) {
    m_Window->SetWidth(wrap);
    m_Window->SetHeight(font->GetWrappedTextHeight(text, wrap, 2, 0, 0, 0, 0, 0, 0));
    m_Window->SetText(font->WrapText(text, wrap).GetText());
  }
  PositionWindow(m_Window);
  // The look is taken again only now, after the new text and position are in place, so the turn
  // runs from the old look to the finished new one.
  turn.SetTo(m_Window->TextLook());
}

void CFormStaticControl::SetText(const CTextString& text) {
  m_CurrentText = text;
  UpdateWindow();
}

// ------------------------------------------------------------ button

QL_DEFINE_CLASS(CFormButtonControl, 1.0f) {
  r.String("Button Text", &CFormButtonControl::m_ButtonText);
  r.Object("Action", &CFormButtonControl::m_Action);
  r.Object("Hover Action", &CFormButtonControl::m_HoverAction);
  r.Object("Hover Off Action", &CFormButtonControl::m_HoverOffAction);
  r.Int("Width", &CFormButtonControl::m_Width, 0, 0, 99999);
  r.Bool("Use Finger Cursor", &CFormButtonControl::m_UseFingerCursor, false);
}

CJWindow* CFormButtonControl::GetWindow() const { return m_Window; }

// The run-time pointers name the actions in force. They start as the loaded actions, and SetAction
// can put another click action in place without losing the loaded one.
void CFormButtonControl::RestoreRunTimeActions() {
  m_RunClick = m_Action;
  m_RunHover = m_HoverAction;
  m_RunHoverOff = m_HoverOffAction;
}

void CFormButtonControl::AfterLoad(CPointerResolver* resolver) {
  CFormControl::AfterLoad(resolver);
  RestoreRunTimeActions();
}

CJWindow* CFormButtonControl::CreateWindow(CJWindow* themeSource, CJWindow* parent) {
  auto* window = new CJButton(themeSource, m_ButtonText, nullptr);
  m_Window = window;
  window->SetAlignment(1);
  window->SetFingerPointer(m_UseFingerCursor);
  if (m_RunClick) window->SetClickCallback(ActionCallback(m_RunClick));
  if (m_RunHover) window->SetHoverCallback(ActionCallback(m_RunHover));
  if (m_RunHoverOff) window->SetHoverOffCallback(ActionCallback(m_RunHoverOff));
  AddAtDesignOffset(parent, window, *this);
  UpdateWindow();
  return window;
}

void CFormButtonControl::DestroyWindow() {
  if (m_Window) {
    m_Window->CloseLater();
    m_Window = nullptr;
  }
  // An action given through SetAction lasts until the window is closed; the next window starts
  // with the loaded actions again.
  RestoreRunTimeActions();
}

void CFormButtonControl::ReplaceText(const CTextString& tag, const CTextString& value) {
  ReplaceTag(&m_ButtonText, tag, value);
  // Tags go to the actions in force, which are the loaded ones unless SetAction has replaced the
  // click action.
  CFormAction* actions[] = {m_RunClick, m_RunHover, m_RunHoverOff};
  for (CFormAction* action : actions)
    if (action) action->ReplaceText(tag, value);
  CFormControl::ReplaceText(tag, value);
}

void CFormButtonControl::UpdateWindow() {
  if (!m_Window) return;
  m_Window->SetText(m_ButtonText.GetText());
  m_Window->FitWindow();
  // The width is a minimum on top of the fitted size, and 0 means fit only. With a scaled width of
  // 120, a button fitted to 80 grows to 120 and one fitted to 150 stays.
  if (m_Width > 0) {
    const int32_t w = ScaledBy(GetLayoutScale(), m_Width);
    if (m_Window->GetWidth() < w) m_Window->SetWidth(w);
  }
  PositionWindow(m_Window);
}

void CFormButtonControl::SetButtonText(const CTextString& text) {
  m_ButtonText = text;
  UpdateWindow();
}

// Drops any pointer to an action given at run time, so that a window created later cannot be wired
// to it.
void CFormButtonControl::ForgetRunTimeActions() {
  RestoreRunTimeActions();
  CFormControl::ForgetRunTimeActions();
}

void CFormButtonControl::SetAction(CFormAction* action) {
  // Null is ignored, so this call cannot be used to take the click action away.
  if (!action) return;
  // Remembered even with no window open, since CreateWindow wires up whatever is in force then.
  m_RunClick = action;
  if (m_Window) m_Window->SetClickCallback(ActionCallback(action));
}

// ------------------------------------------------------------ image button

QL_DEFINE_CLASS(CFormImageButtonControl, 1.0f) {
  r.String("Button Text", &CFormImageButtonControl::m_ButtonText);
  r.String("Press Image Name", &CFormImageButtonControl::m_PressImageName);
  r.String("Hover Image Name", &CFormImageButtonControl::m_HoverImageName);
  r.String("Disable Image Name", &CFormImageButtonControl::m_DisableImageName);
  r.String("Default Image Name", &CFormImageButtonControl::m_DefaultImageName);
  r.Object("Action", &CFormImageButtonControl::m_Action);
  r.Unsigned("Scaled Width", &CFormImageButtonControl::m_ScaledWidth, 0);
  r.Unsigned("Scaled Height", &CFormImageButtonControl::m_ScaledHeight, 0);
  r.Bool("Use Finger Cursor", &CFormImageButtonControl::m_UseFingerCursor, false);
}

CFormImageButtonControl::~CFormImageButtonControl() {
  // Only copies still held by the control are deleted; DestroyWindow nulls the slots it hands to a
  // window, which prevents a double delete.
  for (CFrame*& copy : m_ScaledCopies) delete copy, copy = nullptr;
}

CJWindow* CFormImageButtonControl::GetWindow() const { return m_Window; }

CJWindow* CFormImageButtonControl::CreateWindow(CJWindow* themeSource, CJWindow* parent) {
  auto* window = new CJImageButton(themeSource, m_ButtonText.GetText(), nullptr);
  m_Window = window;
  window->SetPlaceFlags(window->GetPlaceFlags() | kPlaceNoParentGrowth);
  window->SetFingerPointer(m_UseFingerCursor);
  if (m_Action) window->SetClickCallback(ActionCallback(m_Action));
  AddAtDesignOffset(parent, window, *this);
  // This order has to match the slot constants used in the switch below, because the same index
  // picks the name, the scaled copy and the setter.
  const CTextString* names[4] = {&m_PressImageName, &m_HoverImageName, &m_DisableImageName, &m_DefaultImageName};
  const CTextString* reference = nullptr;
  // The first image named, looking at the default one first, sets the size to which the others are
  // brought, so the button keeps its size as its state changes.
  for (const CTextString* name : {&m_DefaultImageName, &m_PressImageName, &m_HoverImageName, &m_DisableImageName})
    if (name->IsNotEmpty()) {
      reference = name;
      break;
    }
  // With no image named the button has just its text, and the sizing and positioning below are
  // skipped.
  if (!reference) return window;
  CFrame* referenceFrame = FindFrameOrDie(*reference);
  const int64_t refWidth = referenceFrame ? referenceFrame->Width() : 0;
  const int64_t refHeight = referenceFrame ? referenceFrame->Height() : 0;
  // Each direction falls back on the reference image by itself: an image of 200 by 50 with a
  // scaled width of 100 and a height of 0 gives 100 by 50 before the layout scale.
  m_ImageWidth = ScaledBy(GetLayoutScale(), m_ScaledWidth ? int64_t(m_ScaledWidth) : refWidth);
  m_ImageHeight = ScaledBy(GetLayoutScale(), m_ScaledHeight ? int64_t(m_ScaledHeight) : refHeight);
  for (int slot = 0; slot < 4; ++slot) {
    if (names[slot]->IsEmpty()) continue;
    CFrame* image = FindFrameOrDie(*names[slot]);
    if (!image) continue;
    // A library frame that already has the right size is used directly and is not owned here. Any
    // other gets a scaled copy that the control must free or hand over, and a size of zero gives
    // no image.
    if (image->Width() != m_ImageWidth || image->Height() != m_ImageHeight) {
      delete m_ScaledCopies[slot];
      m_ScaledCopies[slot] =
          m_ImageWidth > 0 && m_ImageHeight > 0 ? MakeScaledFrame(image, m_ImageWidth, m_ImageHeight) : nullptr;
      image = m_ScaledCopies[slot];
    }
    switch (slot) {
      case SlotPressed: window->SetPressedImage(image); break;
      case SlotHover: window->SetHoverImage(image); break;
      case SlotDisabled: window->SetDisabledImage(image); break;
      default: window->SetDefaultImage(image); break;
    }
  }
  PositionWindow(window);
  return window;
}

void CFormImageButtonControl::DestroyWindow() {
  if (!m_Window) return;
  // The window closes later and may still draw its images, so the scaled copies pass to it instead
  // of being deleted. This must come before m_Window is forgotten.
  for (CFrame*& copy : m_ScaledCopies) {
    KeepFrameWithWindow(m_Window, copy);
    copy = nullptr;
  }
  CloseLaterAndForget(m_Window);
}

void CFormImageButtonControl::ReplaceText(const CTextString& tag, const CTextString& value) {
  ReplaceTag(&m_ButtonText, tag, value);
  if (m_Action) m_Action->ReplaceText(tag, value);
  CFormControl::ReplaceText(tag, value);
}

void CFormImageButtonControl::SetDefaultImageName(const CTextString& name) {
  // Stored before the window test, so a name set while the form is closed is used by the next
  // CreateWindow.
  m_DefaultImageName = name;
  if (!m_Window || name.IsEmpty()) return;
  CFrame* image = FindFrameOrDie(name);
  if (!image) return;
  // The new image is fitted to the size CreateWindow worked out, so a swap does not resize the
  // button.
  if (image->Width() != m_ImageWidth || image->Height() != m_ImageHeight) {
    CFrame* copy =
        m_ImageWidth > 0 && m_ImageHeight > 0 ? MakeScaledFrame(image, m_ImageWidth, m_ImageHeight) : nullptr;
    // The window gets the new copy before the old one is deleted, so it does not point to a freed
    // frame in between.
    m_Window->SetDefaultImage(copy);
    delete m_ScaledCopies[SlotDefault];
    m_ScaledCopies[SlotDefault] = copy;
    return;
  }
  // A scaled copy from earlier stays in its slot until it is replaced, handed over or deleted with
  // the control.
  m_Window->SetDefaultImage(image);
}

// Acts on the open window only and is not remembered: the next window gets m_Action again, unlike
// with SetAction of the plain button.
void CFormImageButtonControl::SetClickAction(CFormAction* action) {
  if (action && m_Window) m_Window->SetClickCallback(ActionCallback(action));
}

// ------------------------------------------------------------ edit box

QL_DEFINE_CLASS(CFormEditControl, 1.0f) {
  r.Int("Control Width", &CFormEditControl::m_ControlWidth, 30, 0, 99999).Help("This is the width of the edit box.");
  r.Bool("Is Editable", &CFormEditControl::m_IsEditable, true);
  r.String("Default Text", &CFormEditControl::m_DefaultText);
}

CJWindow* CFormEditControl::GetWindow() const { return m_Window; }

void CFormEditControl::AfterLoad(CPointerResolver* resolver) {
  CFormControl::AfterLoad(resolver);
  // The escapes of the default text are read once, here; typed text never is.
  m_CurrentText = m_DefaultText;
  UnescapeControlText(&m_CurrentText);
}

CJWindow* CFormEditControl::CreateWindow(CJWindow* themeSource, CJWindow* parent) {
  auto* window = new CJEditBox(themeSource, m_CurrentText.GetText());
  m_Window = window;
  window->SetBevelStyle(5);
  AddAtDesignOffset(parent, window, *this);
  UpdateWindow();
  return window;
}

void CFormEditControl::RefreshFromWindow() {
  if (m_Window) m_CurrentText = m_Window->GetTextString();
}

void CFormEditControl::DestroyWindow() {
  // The typed text must be fetched while the window pointer is still there, so that a reopened
  // form shows it again.
  RefreshFromWindow();
  CloseLaterAndForget(m_Window);
}

void CFormEditControl::ReplaceText(const CTextString& tag, const CTextString& value) {
  // The current text was copied from the default at load, so a tag has to be replaced in both.
  ReplaceTag(&m_CurrentText, tag, value);
  ReplaceTag(&m_DefaultText, tag, value);
  CFormControl::ReplaceText(tag, value);
}

void CFormEditControl::UpdateWindow() {
  if (!m_Window) return;
  const int32_t w = ScaledBy(GetLayoutScale(), m_ControlWidth);
  // The window is widened to the control width but not narrowed to it.
  if (m_Window->GetWidth() < w) m_Window->SetWidth(w);
  m_Window->SetText(m_CurrentText.GetText());
  m_Window->SetEditable(m_IsEditable);
  PositionWindow(m_Window);
}

CTextString CFormEditControl::GetText() {
  // Callers such as the validation get what is typed at this moment, not the text last set.
  RefreshFromWindow();
  return m_CurrentText;
}

void CFormEditControl::SetText(const CTextString& text) {
  m_CurrentText = text;
  UpdateWindow();
}

// ------------------------------------------------------------ check box

QL_DEFINE_CLASS(CFormCheckBoxControl, 1.0f) {
  r.String("Default Label", &CFormCheckBoxControl::m_DefaultLabel);
  r.String("UnChecked Label", &CFormCheckBoxControl::m_UnCheckedLabel)
      .Help("If this isn't empty, the CheckBox will display this when not checked");
  r.Bool("Default State", &CFormCheckBoxControl::m_DefaultState, true);
}

CJWindow* CFormCheckBoxControl::GetWindow() const { return m_Window; }
// Nothing needs to be read back first, because OnClicked has stored each change of state as it
// happened.
void CFormCheckBoxControl::DestroyWindow() { CloseLaterAndForget(m_Window); }

void CFormCheckBoxControl::AfterLoad(CPointerResolver* resolver) {
  CFormControl::AfterLoad(resolver);
  m_State = m_DefaultState;
}

CJWindow* CFormCheckBoxControl::CreateWindow(CJWindow* themeSource, CJWindow* parent) {
  auto* window = new CJCheckBox(themeSource, m_DefaultLabel.GetText(), nullptr);
  m_Window = window;
  window->SetBoxStyle(3);
  window->SetFaceColorRGB(0, 0, 0);
  AddAtDesignOffset(parent, window, *this);
  // The callback holds a pointer to this control, so the control must outlive the clicks of its
  // window.
  window->SetClickCallback(new CMethodCallback<CFormCheckBoxControl>(this, &CFormCheckBoxControl::OnClicked));
  UpdateWindow();
  return window;
}

void CFormCheckBoxControl::ReplaceText(const CTextString& tag, const CTextString& value) {
  ReplaceTag(&m_DefaultLabel, tag, value);
  ReplaceTag(&m_UnCheckedLabel, tag, value);
  CFormControl::ReplaceText(tag, value);
}

void CFormCheckBoxControl::UpdateWindow() {
  if (!m_Window) return;
  m_Window->SetChecked(m_State ? 1 : 0);
  // The unchecked label is optional: when it is empty, both states show the default label. The
  // choice is copied so that decoding the escapes leaves the stored label intact.
  CTextString label = !m_State && m_UnCheckedLabel.IsNotEmpty() ? m_UnCheckedLabel : m_DefaultLabel;
  UnescapeControlText(&label);
  m_Window->SetText(label.GetText());
  PositionWindow(m_Window);
}

bool CFormCheckBoxControl::OnClicked() {
  // The window closes later than it is forgotten, so a click could still arrive once m_Window is
  // null.
  if (!m_Window) return false;
  // The new state is taken from the window, not toggled here; the update then switches the label
  // to match.
  m_State = m_Window->IsChecked() != 0;
  UpdateWindow();
  return true;
}

void CFormCheckBoxControl::SetState(bool checked) {
  m_State = checked;
  UpdateWindow();
}

// ------------------------------------------------------------ progress bar

QL_DEFINE_CLASS(CFormProgressBarControl, 1.0f) {
  r.Int("Width", &CFormProgressBarControl::m_Width, 0, 0, 99999);
  r.Int("Height", &CFormProgressBarControl::m_Height, 0, 0, 99999);
}

CJWindow* CFormProgressBarControl::GetWindow() const { return m_Window; }
void CFormProgressBarControl::DestroyWindow() { CloseLaterAndForget(m_Window); }

CJWindow* CFormProgressBarControl::CreateWindow(CJWindow* themeSource, CJWindow* parent) {
  auto* window = new CJProgressBar(themeSource, 100.0f);
  m_Window = window;
  window->SetText("");
  AddAtDesignOffset(parent, window, *this);
  UpdateWindow();
  return window;
}

void CFormProgressBarControl::UpdateWindow() {
  if (!m_Window) return;
  m_Window->SetWidth(ScaledBy(GetLayoutScale(), m_Width));
  m_Window->SetHeight(ScaledBy(GetLayoutScale(), m_Height));
  // Progress is a plain count of ticks kept in the control, so a bar opened halfway shows the
  // count reached so far.
  m_Window->SetTextInt(m_Progress);
  PositionWindow(m_Window);
}

void CFormProgressBarControl::Reset() {
  m_Progress = 0;
  UpdateWindow();
}

void CFormProgressBarControl::Tick() {
  // Stopping at the largest value avoids signed overflow, which is undefined in C++.
  if (m_Progress < INT32_MAX) ++m_Progress;
  UpdateWindow();
}

}  // namespace ql
