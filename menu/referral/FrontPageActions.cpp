// The front page's wiring (see the header). An empty top or other list leaves
// that list's buttons as the form made them.
#include "menu/referral/FrontPageActions.h"

#include <cstdio>

#include "catalog/CatalogQueries.h"
#include "forms/controls/InputControls.h"
#include "menu/MenuSessionState.h"
#include "menu/referral/ReferralActions.h"

namespace ql {

// Points the front page's buttons at game pages. Execute takes the featured, other and top games'
// IDs from the session state and hands them to WireImageButton and WireButton, which find the
// control in the current form window and leave out one that is absent or of another class. Each
// control found gets a new action from MakeShowGamePageAction, kept by the session's objects.
QL_DEFINE_CLASS(CFormActionDoFrontPageCustomization, 1.0f) {}

void WireImageButton(const char* controlName, uint32_t applicationID) {
  auto* button = FindReferralControl<CFormImageButtonControl>(controlName);
  if (!button) return;
  CTextString image;
  // The L is plain text after the number: ID 123 names the image "123L".
  image.Format("%uL", applicationID);
  button->SetDefaultImageName(image);
  button->SetClickAction(MakeShowGamePageAction(applicationID));
}

void WireButton(const char* controlName, uint32_t applicationID, const CTextString* text) {
  auto* button = FindReferralControl<CFormButtonControl>(controlName);
  if (!button) return;
  button->SetAction(MakeShowGamePageAction(applicationID));
  if (text) button->SetButtonText(*text);
}

bool CFormActionDoFrontPageCustomization::Execute() {
  CMenuSessionState& state = GetMenuSessionState();
  const uint32_t featured = state.GetFeaturedApplicationID();
  WireImageButton("FeaturedApplicationImageButton", featured);
  WireButton("FeaturedApplicationMoreInfoButton", featured, nullptr);
  char name[32];
  if (GetOtherApplicationCount())
    for (uint32_t i = 1; i <= 5; ++i) {
      // Control names count from 1 and the session's IDs from 0, so "OtherGame1ImageButton" takes
      // ID number 0.
      snprintf(name, sizeof name, "OtherGame%uImageButton", i);
      WireImageButton(name, state.GetOtherApplicationID(i - 1));
    }
  if (GetTopApplicationCount())
    for (uint32_t i = 1; i <= 10; ++i) {
      const uint32_t id = state.GetTopApplicationID(i - 1);
      const CLudoraApplicationInformation* game = state.FindApplicationInformation(id);
      const CTextString& shown =
          game && game->m_GameDisplayName.IsNotEmpty() ? game->m_GameDisplayName : CTextString("<NAME MISSING>");
      CTextString text;
      // The third game, if named Chess, reads "3. &Chess&". The name is appended, not formatted,
      // so a percent sign in it stays plain text.
      text.Format("%u. &", i);
      text += shown;
      text += "&";
      snprintf(name, sizeof name, "TopGame%uButton", i);
      WireButton(name, id, &text);
    }
  return true;
}

}  // namespace ql
