// The form object model (see the header).
#include "forms/Form.h"

#include <cmath>
#include <limits>
#include <memory>

#include "core/StaticNameList.h"
#include "gui/JWindow.h"
#include "gui/skins/SkinThemeList.h"

namespace ql {

// Forms are trees of controls, and most work on them is a recursive walk: CForm picks a field, and
// CFormControl applies the call to itself and passes it to its children, skipping empty slots. The
// class definitions register the properties of controls, forms and actions. Actions answer true or
// false, and the combining ones build their answer from those of the actions they hold.
// RunFormAction counts the runs in progress, and the helpers at the end scale and align window
// positions with saturating arithmetic and turn escapes in control text into characters.
CNamedList& GetPositionMethodNames() {
  static const EnumNameRecord kRecords[] = {{PositionTopLeft, "Position Top Left", nullptr},
                                            {PositionCenter, "Position Center", nullptr},
                                            {PositionTopRight, "Position Top Right", nullptr},
                                            {PositionTopCenter, "Position Top Center", nullptr},
                                            {0, nullptr, nullptr}};
  // Built on the first call, so the table is ready even if another static initializer asks for it.
  static CEnumNameTable table(kRecords);
  return table;
}

QL_DEFINE_ABSTRACT_CLASS(CFormAction, 1.0f) {}

QL_DEFINE_ABSTRACT_CLASS(CFormControl, 1.0f) {
  r.Enum("Position Method", &CFormControl::m_PositionMethod, &GetPositionMethodNames(), "Position Top Left");
  r.IntPair("Control Position", &CFormControl::m_Position);
  r.String("Control Name", &CFormControl::m_ControlName);
  r.ObjectArray("Child Controls", &CFormControl::m_ChildControls, "Child Control").MemberName("m_ChildControls");
  r.String("Theme To Use", &CFormControl::m_ThemeName);
}

QL_DEFINE_CLASS(CForm, 1.0f) { r.ObjectArray("Fields", &CForm::m_Controls, "Field").MemberName("m_Controls"); }

QL_DEFINE_CLASS(CMultipleActionsFormAction, 1.0f) {
  r.GetClassInfo()->SetDescription("Executes multiple form actions one after the other.");
  r.ObjectArray("Action", &CMultipleActionsFormAction::m_pActions, "Action").MemberName("m_pActions");
  // Off by default, so that a failing action does not stop the ones after it.
  r.Bool("Exit As Soon As An Action Returns False", &CMultipleActionsFormAction::m_ExitOnFalse, false);
}

QL_DEFINE_CLASS(CIfFormAction, 1.0f) {
  r.GetClassInfo()->SetDescription("Executes actions conditionally based on the result of a 'try' action.");
  r.Object("If", &CIfFormAction::m_If);
  r.Object("Then", &CIfFormAction::m_Then);
  r.Object("Else", &CIfFormAction::m_Else);
  r.Bool("Return failure if the If failes", &CIfFormAction::m_FailIfFalse, false)
      .Help("Normally this action returns the result of the \"Else\" action when the \"If\" action fails.  "
            "Checking this box will make this action return false no matter what the result of the \"Else\" is "
            "when the \"If\" fails.   This option does not affect the result that is returns when the \"If\" "
            "succeeds");
}

// A missing action counts as failure here, whereas CIfFormAction treats a missing Then or Else as
// success.
bool ExecuteIfSet(CFormAction* action) { return action ? action->Execute() : false; }

void ReplaceTag(CTextString* text, const CTextString& tag, const CTextString& value) {
  if (text) text->ReplaceAll(tag, value, 0, kMaxSubstitutedTextLength);
}

// ------------------------------------------------------------ controls

void CFormControl::ReplaceText(const CTextString& tag, const CTextString& value) {
  // This level replaces nothing of its own and only hands the call down.
  for (uint32_t i = 0; i < m_ChildControls.GetCount(); ++i)
    if (CFormControl* child = m_ChildControls[i]) child->ReplaceText(tag, value);
}

void CFormControl::CreateWindows(CJWindow* themeSource, CJWindow* parent, float layoutScale) {
  // Deleted also when a fatal report unwinds (tests and the fuzz target throw).
  std::unique_ptr<CJThemedWindow> themed;
  // The themed window lives until this call returns, which covers this control and all its
  // descendants. CreateWindow may use themeSource while it runs but must not keep the pointer.
  if (m_ThemeName.IsNotEmpty()) {
    themed = std::make_unique<CJThemedWindow>(m_ThemeName.GetText());
    // A skin whose file cannot be read leaves the parent's theme in force.
    if (themed->HasNamedTheme()) themeSource = themed.get();
  }
  // Set before CreateWindow, so that a PositionWindow call made from there already uses the new
  // scale.
  m_LayoutScale = layoutScale;
  // The own window has to come first because it becomes the children's parent. Children also
  // inherit the theme chosen above unless they name a readable one themselves.
  CJWindow* own = CreateWindow(themeSource, parent);
  for (uint32_t i = 0; i < m_ChildControls.GetCount(); ++i)
    if (CFormControl* child = m_ChildControls[i]) child->CreateWindows(themeSource, own, layoutScale);
}

void CFormControl::ForgetRunTimeActions() {
  for (uint32_t i = 0; i < m_ChildControls.GetCount(); ++i)
    if (CFormControl* child = m_ChildControls[i]) child->ForgetRunTimeActions();
}

void CFormControl::DestroyWindows() {
  // The own window goes before the children's, so a child's DestroyWindow runs when its parent's
  // has already run.
  DestroyWindow();
  for (uint32_t i = 0; i < m_ChildControls.GetCount(); ++i)
    if (CFormControl* child = m_ChildControls[i]) child->DestroyWindows();
}

CFormControl* CFormControl::FindControlByName(const CTextString& name) {
  // Without this test an empty name would match the first unnamed control.
  if (name.IsEmpty()) return nullptr;
  // Names are compared ignoring case, a control before its children and each child's subtree
  // before the next child; with duplicate names the first in that order is found.
  if (m_ControlName.CompareNoCase(name) == 0) return this;
  for (uint32_t i = 0; i < m_ChildControls.GetCount(); ++i)
    if (CFormControl* child = m_ChildControls[i])
      if (CFormControl* found = child->FindControlByName(name)) return found;
  return nullptr;
}

bool CFormControl::HasAnyWindow() const {
  if (GetWindow()) return true;
  for (uint32_t i = 0; i < m_ChildControls.GetCount(); ++i)
    if (CFormControl* child = m_ChildControls[i])
      if (child->HasAnyWindow()) return true;
  return false;
}

void CFormControl::PositionWindow(CJWindow* window) const {
  if (!window) return;
  int32_t x = m_Position[0], y = m_Position[1];
  // The stored position is scaled before alignment, while the window's size is used as it is. At
  // scale 0.5, position (400, 300) becomes (200, 150), and centring a 101 by 50 window there moves
  // it to (150, 125).
  ScaleByFactor(m_LayoutScale, &x);
  ScaleByFactor(m_LayoutScale, &y);
  ApplyPositionMethod(window, m_PositionMethod, &x, &y);
  window->MoveTo(x, y);
}

// ------------------------------------------------------------ the form

int32_t CForm::IndexOf(const CFormControl* control) const {
  // The array may hold null slots, so a null control would otherwise be found at the first of
  // them.
  if (!control) return -1;
  for (uint32_t i = 0; i < m_Controls.GetCount(); ++i)
    if (m_Controls[i] == control) return int32_t(i);
  return -1;
}

void CForm::CreateFieldWindows(uint32_t index, CJWindow* themeSource, CJWindow* parent, float layoutScale) {
  // An index out of range or an empty slot is ignored, so callers need not check either.
  if (index >= m_Controls.GetCount() || !m_Controls[index]) return;
  m_Controls[index]->CreateWindows(themeSource, parent, layoutScale);
}

void CForm::DestroyFieldWindows(uint32_t index) {
  if (index >= m_Controls.GetCount() || !m_Controls[index]) return;
  m_Controls[index]->DestroyWindows();
}

CFormControl* CForm::FindControl(const CTextString& name) const {
  for (uint32_t i = 0; i < m_Controls.GetCount(); ++i)
    if (CFormControl* control = m_Controls[i])
      if (CFormControl* found = control->FindControlByName(name)) return found;
  return nullptr;
}

bool CForm::HasAnyWindow() const {
  for (uint32_t i = 0; i < m_Controls.GetCount(); ++i)
    if (m_Controls[i] && m_Controls[i]->HasAnyWindow()) return true;
  return false;
}

// ------------------------------------------------------------ combining actions

bool CMultipleActionsFormAction::Execute() {
  // Stays false for an empty list or one with only null slots; otherwise one success is enough
  // unless m_ExitOnFalse ends the loop.
  bool result = false;
  for (uint32_t i = 0; i < m_pActions.GetCount(); ++i) {
    CFormAction* action = m_pActions[i];
    if (!action) continue;
    // Executed in a statement of its own: inside the || below, actions after the first success
    // would be skipped. For answers true, false, true the result is true after three runs, but
    // with m_ExitOnFalse it is false after the second.
    const bool answer = action->Execute();
    if (!answer && m_ExitOnFalse) return false;
    result = result || answer;
  }
  return result;
}

bool CIfFormAction::Execute() {
  // Without a condition neither branch runs and the answer is false.
  if (!m_If) return false;
  if (m_If->Execute()) return m_Then ? m_Then->Execute() : true;
  // Else runs even when m_FailIfFalse is set; the flag only discards its answer.
  const bool answer = m_Else ? m_Else->Execute() : true;
  return m_FailIfFalse ? false : answer;
}

namespace {
// A plain counter without locking, so actions have to be run from one thread.
uint32_t g_RunningActions = 0;
}

// Counting in the constructor and destructor keeps the depth right when an action throws. An
// action that runs another one raises it to 2.
CFormActionRun::CFormActionRun() { ++g_RunningActions; }
CFormActionRun::~CFormActionRun() { --g_RunningActions; }
uint32_t CFormActionRun::GetDepth() { return g_RunningActions; }

bool RunFormAction(uintptr_t action) {
  if (!action) return false;
  // Must stay a named object: an unnamed temporary would be destroyed before Execute is called.
  CFormActionRun running;
  // The cast adjusts nothing, so the number must have been made from a CFormAction pointer, not
  // from a pointer to a derived class.
  return reinterpret_cast<CFormAction*>(action)->Execute();
}

// ------------------------------------------------------------ helpers

int32_t ScaledBy(float scale, int64_t value) {
  const double product = double(value) * double(scale);
  // Not a number arises from such a scale, or from 0 times infinity; it would pass both range
  // tests below.
  if (std::isnan(product)) return 0;
  // The limits are tested before the cast because converting an out-of-range double to int32_t is
  // undefined. Within them the fraction is dropped: 101 at 1.5 gives 151, and -101 gives -151.
  if (product >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (product <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(product);  // toward zero
}

void ScaleByFactor(float scale, int32_t* value) {
  if (value) *value = ScaledBy(scale, *value);
}

void ApplyPositionMethod(const CJWindow* window, int32_t method, int32_t* x, int32_t* y) {
  if (!window || !x || !y) return;
  const int64_t w = window->GetWidth(), h = window->GetHeight();
  // Computed in 64 bits and clamped, so a position near the int32_t limits sticks there instead of
  // wrapping.
  auto shift = [](int32_t* v, int64_t by) {
    const int64_t r = int64_t(*v) - by;
    *v = r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : int32_t(r);
  };
  // On entry x and y name the anchor point, on return the window's top left corner. For a 200 wide
  // window at x = 800, top right gives 600 and top centre 700. Top left and unknown methods leave
  // both unchanged.
  switch (method) {
    case PositionCenter:
      shift(x, w / 2);
      shift(y, h / 2);
      break;
    case PositionTopRight:
      shift(x, w);
      break;
    case PositionTopCenter:
      shift(x, w / 2);
      break;
    default:
      break;
  }
}

void UnescapeControlText(CTextString* text) {
  if (!text || text->FindChar('\\') < 0) return;  // every escape starts with one
  static const struct {
    const char* escape;
    char code;
  } kEscapes[] = {{"\\n", '\n'}, {"\\t", '\t'}, {"\\r", '\r'}, {"\\b", '\b'}, {"\\f", '\f'}};
  // One pass over the text for each escape. The replacements are control characters, so no pass
  // creates a new escape. A doubled backslash is not an escape itself: two backslashes and an n
  // become one backslash and a newline.
  for (const auto& e : kEscapes) {
    if (text->Find(CTextString(e.escape)) < 0) continue;
    const char replacement[2] = {e.code, 0};
    text->ReplaceAllText(e.escape, CTextString(replacement));
  }
}

}  // namespace ql
