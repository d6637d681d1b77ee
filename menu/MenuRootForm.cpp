// The menu root form (see the header).
#include "menu/MenuRootForm.h"

#include "catalog/AssetVersions.h"
#include "catalog/CatalogQueries.h"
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

// Gives one side of the session screen's rectangle, or 0 while there is no screen. The constructor
// below calls it in its base initialiser, so the root form gets its size before its own body runs.
// QL_EnterMenuSession therefore has to store state.Screen before it makes the form.
int32_t ScreenDimension(bool width) {
  const CMenuSessionState& state = GetMenuSessionState();
  if (!state.Screen) return 0;
  const CRect& rect = state.Screen->GetRect();
  return width ? rect.right - rect.left : rect.bottom - rect.top;
}

CSequence* PointerSequence(const char* name) {
  // The index goes into GetSequence unchecked, so a missing name is left to FindNameTextOrDie.
  return g_SequenceLibrary.GetSequence(g_SequenceLibrary.FindNameTextOrDie(name, -1));
}

CTextString Decimal(int32_t value) {
  CTextString text;
  text.SetInt(value, 10);
  return text;
}

// ApplicationIDs of catalogue records are unsigned.
CTextString UnsignedDecimal(uint32_t value) {
  CTextString text;
  // The cast makes the argument match %lu. An ID of 3000000000 keeps its value here, while an
  // int32_t would hold it as -1294967296.
  text.Format("%lu", static_cast<unsigned long>(value));
  return text;
}

// The portal record's tags, in table order.
struct CPortalTag {
  const char* tag;
  // A pointer to member names a field without naming a record, so the table can be constexpr and
  // the constructor applies it to the record it fetched. A new tag needs only a new row.
  CTextString CLudoraManagerData::*field;
};
constexpr CPortalTag kPortalTags[] = {
    {"<%URLRoot%>", &CLudoraManagerData::m_URLRoot},
    {"<%URLPurchaseAddition%>", &CLudoraManagerData::m_URLPurchaseAddition},
    {"<%URLRedirectAddition%>", &CLudoraManagerData::m_URLRedirectAddition},
    {"<%URLRedirectPayOnlineAutoAddition%>", &CLudoraManagerData::m_URLRedirectPayOnlineAutoAddition},
    {"<%URLRedirectQuickPayFormAddition%>", &CLudoraManagerData::m_URLRedirectQuickPayFormAddition},
    {"<%URLRedirectQuickPaySubmitAddition%>", &CLudoraManagerData::m_URLRedirectQuickPaySubmitAddition},
    {"<%URLRedirectUpdateClientAddition%>", &CLudoraManagerData::m_URLRedirectUpdateClientAddition},
    {"<%URLRedirectDownloadApplicationAddition%>", &CLudoraManagerData::m_URLRedirectDownloadApplicationAddition},
    {"<%URLRedirectDownloadFeaturedApplicationAddition%>",
     &CLudoraManagerData::m_URLRedirectDownloadFeaturedApplicationAddition},
    {"<%URLRedirectApplicationWebSiteAddition%>", &CLudoraManagerData::m_URLRedirectApplicationWebSiteAddition},
    {"<%URLRedirectFeaturedApplicationWebSiteAddition%>",
     &CLudoraManagerData::m_URLRedirectFeaturedApplicationWebSiteAddition},
    {"<%URLRedirectLudoraWebSiteAddition%>", &CLudoraManagerData::m_URLRedirectLudoraWebSiteAddition},
    {"<%PhoneSalesNumber%>", &CLudoraManagerData::m_PhoneSalesNumber},
    {"<%PurchaseSupportEmail%>", &CLudoraManagerData::m_PurchaseSupportEmailAddress},
    {"<%PurchaseSupportWebLink%>", &CLudoraManagerData::m_PurchaseSupportWebLink},
};

// The featured game's record tags, in table order.
struct CFeaturedTag {
  const char* tag;
  CTextString CLudoraApplicationInformation::*field;
};
constexpr CFeaturedTag kFeaturedTags[] = {
    {"<%FeaturedApplicationName%>", &CLudoraApplicationInformation::m_GameDisplayName},
    {"<%FeaturedApplicationBitmapName%>", &CLudoraApplicationInformation::m_BitmapName},
    {"<%FeaturedApplicationDescriptionShort%>", &CLudoraApplicationInformation::m_DescriptionShort},
    {"<%FeaturedApplicationDescriptionMedium%>", &CLudoraApplicationInformation::m_DescriptionMedium},
    {"<%FeaturedApplicationDescriptionLong%>", &CLudoraApplicationInformation::m_DescriptionLong},
};

}  // namespace

const char* GetLayoutFormName(int16_t menuType) {
  // Types 0 and 2 share the purchasing form, and so would an out-of-range type, so the result is
  // never null.
  return menuType == 1 ? "QLReferralLayout" : "QLPurchasingLayout";
}

// Runs once for each entered session that has a screen. Fonts, pointers and tags are set up first
// and the form is loaded last.
CMenuRootForm::CMenuRootForm(CJWindow* themeSource, int16_t menuType, float layoutScale)
    : CFormWindow(themeSource, ScreenDimension(true), ScreenDimension(false), layoutScale) {
  for (int i = 0; i < g_FontLibrary.GetCount(); ++i)
    if (CFont* font = g_FontLibrary.GetFont(i)) font->ScalePointSize(layoutScale);
  // A 1280 x 960 menu has a layout scale of about 1.25, which gives about 1.875 here.
  SetSizeScale(1.5f * layoutScale);
  // ShutDownSession clears the cursor table, so each new root form installs its pointers again.
  SetCursorTableEntry(0, PointerSequence("MousePointer"));
  SetCursorTableEntry(1, PointerSequence("MouseText"));
  SetCursorTableEntry(23, PointerSequence("MouseFinger"));

  const CMenuSessionState& state = GetMenuSessionState();
  CTextString price;
  // The price is a float: 19.95 widens to about 19.9500008 and two decimals bring it back to
  // $19.95.
  price.Format("$%.2f", double(state.ApplicationPrice));
  AddTextSubstitution("<%ApplicationName%>", state.ApplicationName);
  // This ID is signed and starts at -1, hence Decimal; the featured game's ID is unsigned and
  // takes the other helper.
  AddTextSubstitution("<%ApplicationID%>", Decimal(state.ApplicationID));
  AddTextSubstitution("<%ApplicationPrice%>", price);
  const CLudoraManagerData& portal = GetManagerData();
  for (const CPortalTag& entry : kPortalTags) AddTextSubstitution(entry.tag, portal.*entry.field);
  AddTextSubstitution("<%LudoraVersionNumber%>", GetLudoraVersionText());
  AddTextSubstitution("<%ApplicationVersionNumber%>", GetApplicationVersionText());
  AddTextSubstitution("<%ChannelVersionNumber%>", GetChannelVersionText());
  AddTextSubstitution("<%FeaturedApplicationID%>", UnsignedDecimal(state.GetFeaturedApplicationID()));
  // Without a record for the featured game its five tags are empty.
  const CLudoraApplicationInformation& featured = GetFeaturedApplicationRecord();
  for (const CFeaturedTag& entry : kFeaturedTags) AddTextSubstitution(entry.tag, featured.*entry.field);
  AddTextSubstitution("<%LibVersionNumber%>", Decimal(state.LibVersionNumber));
  AddTextSubstitution("<%BuildVersionNumber%>", Decimal(kBuildVersionNumber));
  // Must stay after the substitutions, so that the tag table is complete whatever the form reads
  // while loading.
  LoadForm(GetLayoutFormName(menuType), "");
  // Selects the first filter of the catalogue menu. It works on the lists of the loaded form, so
  // it has to follow LoadForm. The state is fetched again because the reference above is const.
  if (menuType == 1) GetMenuSessionState().SelectFilter(0);
}

}  // namespace ql
