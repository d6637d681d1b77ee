// The menu root form (see the header). The catalogue's tags (portal record,
// package versions, featured game) and the referral menu's first filter are
// added with the catalogue pages.
#include "menu/MenuRootForm.h"

#include "core/NamedList.h"
#include "gui/ScreenWindow.h"
#include "gui/input/CursorTable.h"
#include "gui/lists/ScrollBar.h"
#include "image/Sequence.h"
#include "image/SequenceLibrary.h"
#include "menu/MenuSessionState.h"
#include "text/Font.h"
#include "text/FontLibrary.h"

namespace ql {
namespace {

int32_t ScreenDimension(bool width) {
  const CMenuSessionState& state = GetMenuSessionState();
  if (!state.Screen) return 0;
  const CRect& rect = state.Screen->GetRect();
  return width ? rect.right - rect.left : rect.bottom - rect.top;
}

CSequence* PointerSequence(const char* name) {
  return g_SequenceLibrary.GetSequence(g_SequenceLibrary.FindNameTextOrDie(name, -1));
}

CTextString Decimal(int32_t value) {
  CTextString text;
  text.Format("%d", int(value));
  return text;
}

}  // namespace

const char* GetLayoutFormName(int16_t menuType) {
  return menuType == 1 ? "QLReferralLayout" : "QLPurchasingLayout";
}

CMenuRootForm::CMenuRootForm(CJWindow* themeSource, int16_t menuType, float layoutScale)
    : CFormWindow(themeSource, ScreenDimension(true), ScreenDimension(false), layoutScale) {
  for (int i = 0; i < g_FontLibrary.GetCount(); ++i)
    if (CFont* font = g_FontLibrary.GetFont(i)) font->ScalePointSize(layoutScale);
  SetSizeScale(1.5f * layoutScale);
  SetCursorTableEntry(0, PointerSequence("MousePointer"));
  SetCursorTableEntry(1, PointerSequence("MouseText"));
  SetCursorTableEntry(23, PointerSequence("MouseFinger"));

  const CMenuSessionState& state = GetMenuSessionState();
  CTextString price;
  price.Format("$%.2f", double(state.ApplicationPrice));
  AddTextSubstitution("<%ApplicationName%>", state.ApplicationName);
  AddTextSubstitution("<%ApplicationID%>", Decimal(state.ApplicationID));
  AddTextSubstitution("<%ApplicationPrice%>", price);
  AddTextSubstitution("<%LibVersionNumber%>", Decimal(state.LibVersionNumber));
  AddTextSubstitution("<%BuildVersionNumber%>", Decimal(kBuildVersionNumber));
  LoadForm(GetLayoutFormName(menuType), "");
}

}  // namespace ql
