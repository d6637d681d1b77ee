// The game record's properties, in the order its files are written.
#include "catalog/ApplicationInformation.h"

namespace ql {

// Binds the property names of a game's file to the members holding their values. The quoted names
// belong to the file format and need not match the members: "Application Description Short" fills
// m_DescriptionShort.
QL_DEFINE_CLASS(CLudoraApplicationInformation, 1.0f) {
  using C = CLudoraApplicationInformation;
  r.String("Game Display Name", &C::m_GameDisplayName);
  // The one numeric property; even size and price are text, so they need no number format.
  r.Unsigned("ApplicationID", &C::m_ApplicationID);
  r.String("Application Description Short", &C::m_DescriptionShort);
  r.String("Application Description Medium", &C::m_DescriptionMedium);
  r.String("Application Description Long", &C::m_DescriptionLong);
  r.String("Bitmap Name", &C::m_BitmapName);
  r.String("Developer Logo Bitmap Name", &C::m_DeveloperLogoBitmapName);
  r.String("ESRB Bitmap Name", &C::m_ESRBBitmapName);
  r.String("Developer Information", &C::m_DeveloperInformation);
  r.String("Machine Requirements", &C::m_MachineRequirements);
  r.String("Download Size", &C::m_DownloadSize);
  r.String("Price", &C::m_Price);
}

}  // namespace ql
