// The portal configuration's properties, in file order.
#include "catalog/ManagerData.h"

namespace ql {

// Describes the portal configuration to the property system: each line ties a property name used
// in the text file to the member that takes its value, an unsigned number for the version and
// strings for the rest. The names belong to the file format, so changing one here means changing
// the data files with it, while a member can be renamed as long as its pointer here follows. A new
// setting needs both a member in the class and a line here.
QL_DEFINE_CLASS(CLudoraManagerData, 1.0f) {
  using C = CLudoraManagerData;
  r.Unsigned("Manager Information Version", &C::m_ManagerInformationVersion);
  r.String("URL Root", &C::m_URLRoot);
  r.String("URL Purchase Addition", &C::m_URLPurchaseAddition);
  r.String("URL Redirect Addition", &C::m_URLRedirectAddition);
  r.String("URL Redirect Pay Online Auto Addition", &C::m_URLRedirectPayOnlineAutoAddition);
  r.String("URL Redirect Quick Pay Form Addition", &C::m_URLRedirectQuickPayFormAddition);
  r.String("URL Redirect Quick Pay Submit Addition", &C::m_URLRedirectQuickPaySubmitAddition);
  r.String("URL Redirect Update Client Addition", &C::m_URLRedirectUpdateClientAddition);
  r.String("URL Redirect Download Application Addition", &C::m_URLRedirectDownloadApplicationAddition);
  r.String("URL Redirect Download Featured Application Addition", &C::m_URLRedirectDownloadFeaturedApplicationAddition);
  r.String("URL Redirect Application Web Site Addition", &C::m_URLRedirectApplicationWebSiteAddition);
  r.String("URL Redirect Featured Application Web Site Addition", &C::m_URLRedirectFeaturedApplicationWebSiteAddition);
  r.String("URL Redirect Ludora Web Site Addition", &C::m_URLRedirectLudoraWebSiteAddition);
  r.String("Phone Sales Number", &C::m_PhoneSalesNumber);
  r.String("Purchase Support Email Address", &C::m_PurchaseSupportEmailAddress);
  r.String("Purchase Support Web Link", &C::m_PurchaseSupportWebLink);
}

}  // namespace ql
