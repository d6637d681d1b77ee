// The catalogue menu's front page: CFormActionDoFrontPageCustomization wires the
// featured, other and top games' buttons of the current form to their games'
// information pages.
#pragma once

#include <cstdint>

#include "core/TextString.h"
#include "forms/Form.h"

namespace ql {

class CFormActionDoFrontPageCustomization : public CFormAction {
  QL_CLASS(CFormActionDoFrontPageCustomization, CFormAction)
 public:
  bool Execute() override;
};

// The image button of that name shows "<id>L" and opens the game's page.
void WireImageButton(const char* controlName, uint32_t applicationID);
// The button of that name opens the game's page; its text becomes text when given.
void WireButton(const char* controlName, uint32_t applicationID, const CTextString* text);

}  // namespace ql
