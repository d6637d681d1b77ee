// The form object model: CForm (the pages of a form file), CFormControl (one
// window of a page and its children), CFormAction (what controls run), the two
// combining actions, RunFormAction for callbacks, and the shared helpers for
// scaling, anchoring and text escapes.
#pragma once

#include <cstdint>

#include "core/TextString.h"
#include "object/ObjectProperties.h"
#include "object/ReflectMacros.h"

namespace ql {

class CJWindow;
class CNamedList;

// "Position Method" values.
enum EPositionMethod : int32_t {
  PositionTopLeft = 0,
  PositionCenter = 1,
  PositionTopRight = 2,
  PositionTopCenter = 3,
};
CNamedList& GetPositionMethodNames();

// Tag substitution never makes a text longer than this many characters: a
// value that holds its own tag (or tags that expand into each other) stops
// growing there, and the occurrences left over stay as they are.
inline constexpr int kMaxSubstitutedTextLength = 1 << 16;
// Every occurrence of tag in text replaced by value, within that bound.
void ReplaceTag(CTextString* text, const CTextString& tag, const CTextString& value);

class CFormAction : public CObject {
  QL_CLASS(CFormAction, CObject)
 public:
  virtual void ReplaceText(const CTextString& tag, const CTextString& value) {}
  virtual bool Execute() = 0;
};

// Runs an action when it is not null: its answer, false for null.
bool ExecuteIfSet(CFormAction* action);

class CFormControl : public CObject {
  QL_CLASS(CFormControl, CObject)
 public:
  // Builds the control's window under parent, themed by themeSource; the
  // window the children go into (the parent for a control without a window).
  virtual CJWindow* CreateWindow(CJWindow* themeSource, CJWindow* parent) = 0;
  virtual void DestroyWindow() = 0;
  // The children's texts and actions (overrides replace in their own first).
  virtual void ReplaceText(const CTextString& tag, const CTextString& value);
  virtual void UpdateWindow() = 0;
  // The control's own window, null while it has none.
  virtual CJWindow* GetWindow() const { return nullptr; }
  // Drops actions it was given at run time (not owned), in the children too.
  virtual void ForgetRunTimeActions();

  void CreateWindows(CJWindow* themeSource, CJWindow* parent, float layoutScale);
  void DestroyWindows();
  // Depth first, a control before its children; an empty name finds nothing.
  CFormControl* FindControlByName(const CTextString& name);
  // Whether this control or a descendant still has a window.
  bool HasAnyWindow() const;

  int32_t GetPositionMethod() const { return m_PositionMethod; }
  const CTextString& GetControlName() const { return m_ControlName; }
  const CTextString& GetThemeName() const { return m_ThemeName; }
  int32_t GetX() const { return m_Position[0]; }
  int32_t GetY() const { return m_Position[1]; }
  float GetLayoutScale() const { return m_LayoutScale; }
  uint32_t GetChildCount() const { return m_ChildControls.GetCount(); }
  CFormControl* GetChild(uint32_t index) const { return m_ChildControls[index]; }

  // Tests and tools.
  void SetControlName(const char* name) { m_ControlName = name; }
  void SetPosition(int32_t x, int32_t y) { m_Position[0] = x, m_Position[1] = y; }
  void SetPositionMethod(int32_t method) { m_PositionMethod = method; }
  void AddChildControl(CFormControl* child) { m_ChildControls.Add(child); }
  void SetLayoutScale(float scale) { m_LayoutScale = scale; }

 protected:
  // "Control Position" scaled, shifted by the position method for the
  // window's current size, then the window moved there.
  void PositionWindow(CJWindow* window) const;
  // The common body of DestroyWindow: the window closes later and is forgotten.
  template <class W>
  static void CloseLaterAndForget(W*& window);

 private:
  int32_t m_Position[2];
  int32_t m_PositionMethod;
  CTextString m_ControlName;
  CTextString m_ThemeName;
  TObjectArray<CFormControl> m_ChildControls;
  float m_LayoutScale = 1.0f;
};

class CForm : public CObject {
  QL_CLASS(CForm, CObject)
 public:
  uint32_t GetControlCount() const { return m_Controls.GetCount(); }
  CFormControl* GetControl(uint32_t index) const { return m_Controls[index]; }
  // The index of a top-level control, -1 when it is not one.
  int32_t IndexOf(const CFormControl* control) const;
  void CreateFieldWindows(uint32_t index, CJWindow* themeSource, CJWindow* parent, float layoutScale);
  void DestroyFieldWindows(uint32_t index);
  // The first top-level control's FindControlByName hit.
  CFormControl* FindControl(const CTextString& name) const;
  bool HasAnyWindow() const;
  // Tests and tools.
  void AddControl(CFormControl* control) { m_Controls.Add(control); }
  void RemoveAllControls() { m_Controls.RemoveAll(); }

 private:
  TObjectArray<CFormControl> m_Controls;
};

class CMultipleActionsFormAction : public CFormAction {
  QL_CLASS(CMultipleActionsFormAction, CFormAction)
 public:
  bool Execute() override;
  void AddAction(CFormAction* action) { m_pActions.Add(action); }
  void SetExitOnFalse(bool on) { m_ExitOnFalse = on; }

 private:
  TObjectArray<CFormAction> m_pActions;
  bool m_ExitOnFalse;
};

class CIfFormAction : public CFormAction {
  QL_CLASS(CIfFormAction, CFormAction)
 public:
  bool Execute() override;
  void Set(CFormAction* condition, CFormAction* then, CFormAction* otherwise, bool failIfFalse) {
    m_If.Set(condition), m_Then.Set(then), m_Else.Set(otherwise), m_FailIfFalse = failIfFalse;
  }

 private:
  TOwnedObject<CFormAction> m_If;
  TOwnedObject<CFormAction> m_Then;
  TOwnedObject<CFormAction> m_Else;
  bool m_FailIfFalse;
};

// The function of a CFunctionCallback whose user value is the action.
bool RunFormAction(uintptr_t action);

// Counts the actions running now (RunFormAction and the form window's page
// actions): forms that may hold one are freed only when none runs.
class CFormActionRun {
 public:
  CFormActionRun();
  ~CFormActionRun();
  CFormActionRun(const CFormActionRun&) = delete;
  CFormActionRun& operator=(const CFormActionRun&) = delete;
  static uint32_t GetDepth();
};

// value := value x scale, truncated toward zero; saturates at the int32 range, NaN gives 0.
void ScaleByFactor(float scale, int32_t* value);
int32_t ScaledBy(float scale, int64_t value);
// Shifts a scaled position by the window's size for the position method.
void ApplyPositionMethod(const CJWindow* window, int32_t method, int32_t* x, int32_t* y);
// "\n", "\t", "\r", "\b", "\f" become their control characters, in that order.
void UnescapeControlText(CTextString* text);

template <class W>
void CFormControl::CloseLaterAndForget(W*& window) {
  if (!window) return;
  window->CloseLater();
  window = nullptr;
}

}  // namespace ql
