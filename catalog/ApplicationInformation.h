// CLudoraApplicationInformation: one game of the catalogue, read from a
// "gameinfo.txt" property file. Read by the catalogue queries, the game list,
// the game-information page and the root form's tags.
#pragma once

#include <cstdint>

#include "core/TextString.h"
#include "object/ReflectMacros.h"

namespace ql {

class CLudoraApplicationInformation : public CObject {
  QL_CLASS(CLudoraApplicationInformation, CObject)

 public:
  CTextString m_GameDisplayName;
  uint32_t m_ApplicationID;  // every list refers to games by it
  CTextString m_BitmapName;  // frame names: picture, developer logo, age rating
  CTextString m_DeveloperLogoBitmapName;
  CTextString m_ESRBBitmapName;
  CTextString m_DeveloperInformation;
  CTextString m_MachineRequirements;
  CTextString m_DescriptionShort;
  CTextString m_DescriptionMedium;
  CTextString m_DescriptionLong;
  CTextString m_DownloadSize;  // free text, shown unchanged
  CTextString m_Price;         // free text, shown unchanged
};

}  // namespace ql
