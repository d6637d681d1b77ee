// The game and filter selection of the catalogue menu (see the header), and
// the session state's ShowGameInformation and SelectFilter.
#include "menu/referral/ReferralActions.h"

#include "catalog/CatalogQueries.h"
#include "forms/actions/FormStringActions.h"
#include "forms/actions/PageActions.h"
#include "forms/controls/InputControls.h"
#include "forms/controls/PageControls.h"
#include "menu/MenuSessionState.h"
#include "menu/referral/ReferralFilterList.h"
#include "menu/referral/ReferralGameList.h"
#include "platform/Platform.h"

namespace ql {

// Shows a chosen game or filter and builds the actions that other pages' buttons carry. The two
// form actions pass their property to the session state, whose ShowGameInformation fills the game
// page's controls and whose SelectFilter sets both the filter list and the game list. Controls are
// looked up by name and class in the current form window, and a part whose control is not found is
// left out. The actions made here go into the session's objects, so callers hold plain pointers to
// them.
QL_DEFINE_CLASS(CFormActionSelectCurrentGameOnGameInformationScreen, 1.0f) {
  r.Unsigned("ApplicationID To Display", &CFormActionSelectCurrentGameOnGameInformationScreen::m_ApplicationIDToDisplay,
             1);
}

QL_DEFINE_CLASS(CFormActionSelectCurrentFilterOnGameListScreen, 1.0f) {
  r.Unsigned("Filter Index To Select", &CFormActionSelectCurrentFilterOnGameListScreen::m_FilterIndexToSelect, 0);
}

bool CFormActionSelectCurrentGameOnGameInformationScreen::Execute() {
  GetMenuSessionState().ShowGameInformation(m_ApplicationIDToDisplay);
  return true;
}

bool CFormActionSelectCurrentFilterOnGameListScreen::Execute() {
  GetMenuSessionState().SelectFilter(m_FilterIndexToSelect);
  return true;
}

// The class check is what makes the static_cast in FindReferralControl valid, so classInfo must be
// that of the type cast to. A missing window or name gives null silently; only a control of
// another class writes the debugger line.
CFormControl* FindFormControlOfClass(const char* name, const CClassInfo* classInfo) {
  CFormWindow* window = GetCurrentFormWindow();
  if (!window) return nullptr;
  CFormControl* control = window->FindControl(CTextString(name));
  if (!control) return nullptr;
  if (control->IsKindOf(classInfo)) return control;
  CTextString note;
  note.Format("Control \"%s\" is a %s, not a %s: skipped.\n", name, control->GetClassInfo()->GetTypeName(),
              classInfo->GetTypeName());
  qlp::DebugOutput(note.GetText());
  return nullptr;
}

// With a root "R/", an addition "go?" and a part "id=<%ChosenApplicationID%>", game 42 gives
// "R/go?id=42". Without a form window the ID is still filled in, but other tags stay as they are.
CTextString MakeChosenGameLink(const CTextString& redirectPart, uint32_t applicationID) {
  const CLudoraManagerData& portal = GetManagerData();
  CTextString link = portal.m_URLRoot;
  link += portal.m_URLRedirectAddition;
  link += redirectPart;
  if (const CFormWindow* window = GetCurrentFormWindow()) window->ApplyTextSubstitutions(&link);
  CTextString id;
  id.Format("%u", applicationID);
  // Done after the window's substitutions, so an ID tag that one of them brings in is replaced
  // too.
  ReplaceTag(&link, CTextString("<%ChosenApplicationID%>"), id);
  return link;
}

CFormActionLaunchWebBrowser* MakeSessionLinkAction(const CTextString& url) {
  auto* action = new CFormActionLaunchWebBrowser();
  action->m_URL = url;
  GetMenuSessionState().SessionObjects.Add(action);
  return action;
}

CMultipleActionsFormAction* MakeShowGamePageAction(uint32_t applicationID) {
  auto* select = new CFormActionSelectCurrentGameOnGameInformationScreen();
  select->m_ApplicationIDToDisplay = applicationID;
  auto* page = new CFormActionSwitchPage();
  page->m_PageName = "Game Info";
  auto* both = new CMultipleActionsFormAction();
  both->SetExitOnFalse(false);
  // The selection is added before the page switch, so the page's controls hold the new game when
  // the page comes up.
  both->AddAction(select);
  both->AddAction(page);
  // Only the outer action is appended. It owns the other two, and appending them as well would
  // give them a second owner.
  GetMenuSessionState().SessionObjects.Add(both);
  return both;
}

namespace {

// The page's pictures and texts, in the order they are set.
struct CPagePicture {
  const char* control;
  // A pointer to member: the table names the field once, and game.*field reads it from whichever
  // record is being shown.
  CTextString CLudoraApplicationInformation::*field;
};
constexpr CPagePicture kPagePictures[] = {
    {"Application Image", &CLudoraApplicationInformation::m_BitmapName},
    {"Developer Image", &CLudoraApplicationInformation::m_DeveloperLogoBitmapName},
    {"ESRB Image", &CLudoraApplicationInformation::m_ESRBBitmapName},
};
// A field may fill more than one control, as the display name does for both title controls.
constexpr CPagePicture kPageTexts[] = {
    {"Developer Information", &CLudoraApplicationInformation::m_DeveloperInformation},
    {"Requirements", &CLudoraApplicationInformation::m_MachineRequirements},
    {"Application Title", &CLudoraApplicationInformation::m_GameDisplayName},
    {"Application Title2", &CLudoraApplicationInformation::m_GameDisplayName},
    {"Application Description", &CLudoraApplicationInformation::m_DescriptionLong},
    {"Download Size", &CLudoraApplicationInformation::m_DownloadSize},
    {"Price", &CLudoraApplicationInformation::m_Price},
};

// The button's next clicks open the game's link; for a game without a record
// an empty link, which opens nothing (and no earlier game's link stays).
void WireLinkButton(const char* name, const CTextString CLudoraManagerData::*part, uint32_t id, bool hasRecord) {
  auto* button = FindReferralControl<CFormButtonControl>(name);
  if (!button) return;
  const CTextString url = hasRecord ? MakeChosenGameLink(GetManagerData().*part, id) : CTextString();
  button->SetAction(MakeSessionLinkAction(url));
}

}  // namespace

// Works on the current form window, so the form with these controls must be current when it runs.
// Every entry of both tables is set on each call, with or without a record, so no text or picture
// of the previous game stays in a control that is found.
void CMenuSessionState::ShowGameInformation(uint32_t applicationID) {
  const CLudoraApplicationInformation* record = FindApplicationInformation(applicationID);
  // Without a record the page shows nothing of any game.
  static const CLudoraApplicationInformation kNoRecord{};
  const CLudoraApplicationInformation& game = record ? *record : kNoRecord;
  for (const CPagePicture& entry : kPagePictures)
    if (auto* picture = FindReferralControl<CFormPictureControl>(entry.control))
      picture->SetImageFileName(game.*entry.field);
  for (const CPagePicture& entry : kPageTexts)
    if (auto* text = FindReferralControl<CFormStaticControl>(entry.control)) text->SetText(game.*entry.field);
  // WireLinkButton asks for the portal record only when its button exists and the game has a
  // record; this call makes the check depend on neither.
  GetManagerData();  // a missing portal record is fatal here too
  WireLinkButton("GameInfoDownloadButton", &CLudoraManagerData::m_URLRedirectDownloadApplicationAddition,
                 applicationID, record != nullptr);
  WireLinkButton("GameInfoWebPageButton", &CLudoraManagerData::m_URLRedirectApplicationWebSiteAddition,
                 applicationID, record != nullptr);
}

// Also reached from the filter list's own OnSelectionChanged. That does not loop, because setting
// the selected filter never runs the list's change callback; only the press of an entry does.
void CMenuSessionState::SelectFilter(uint32_t filterIndex) {
  if (auto* filters = FindReferralControl<CFormReferralFilterListControl>("Filter List"))
    filters->SetSelectedFilter(filterIndex);
  if (auto* games = FindReferralControl<CFormReferralApplicationListControl>("Application List"))
    games->SetFilterIndex(filterIndex);
}

}  // namespace ql
