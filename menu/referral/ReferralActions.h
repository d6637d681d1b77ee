// The catalogue menu's game and filter selection: the two form actions that
// show a game's information page and select a filter, and the pieces the game
// list and the front page share with them (the link of a chosen game, the
// action that opens its page, and finding a control of the expected class).
#pragma once

#include <cstdint>

#include "core/TextString.h"
#include "forms/Form.h"
#include "forms/FormWindow.h"

namespace ql {

class CFormActionLaunchWebBrowser;
class CMultipleActionsFormAction;

class CFormActionSelectCurrentGameOnGameInformationScreen : public CFormAction {
  QL_CLASS(CFormActionSelectCurrentGameOnGameInformationScreen, CFormAction)
 public:
  bool Execute() override;
  uint32_t m_ApplicationIDToDisplay;
};

class CFormActionSelectCurrentFilterOnGameListScreen : public CFormAction {
  QL_CLASS(CFormActionSelectCurrentFilterOnGameListScreen, CFormAction)
 public:
  bool Execute() override;
  uint32_t m_FilterIndexToSelect;
};

// "URL Root" + "URL Redirect Addition" + the given part of the portal record,
// the current form window's tags replaced, then every "<%ChosenApplicationID%>"
// by the game's ApplicationID in decimal.
CTextString MakeChosenGameLink(const CTextString& redirectPart, uint32_t applicationID);
// A new web-browser action for the link, appended to the session's objects.
CFormActionLaunchWebBrowser* MakeSessionLinkAction(const CTextString& url);
// Select the game for the information page, then switch to "Game Info": a new
// multiple action owning both, appended to the session's objects.
CMultipleActionsFormAction* MakeShowGamePageAction(uint32_t applicationID);

// The current form window's control of that name when it is a T; a control of
// the name but of another class is skipped with a debugger line. Null without
// a form window.
CFormControl* FindFormControlOfClass(const char* name, const CClassInfo* classInfo);
template <class T>
T* FindReferralControl(const char* name) {
  return static_cast<T*>(FindFormControlOfClass(name, T::GetStaticClassInfo()));
}

}  // namespace ql
