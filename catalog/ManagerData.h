// CLudoraManagerData: the portal configuration "QLManagerData" (a
// "managerinfo.txt" property file): the parts of every outgoing link and the
// sales and support contacts. Read by the link builders and the root form's tags.
#pragma once

#include <cstdint>

#include "core/TextString.h"
#include "object/ReflectMacros.h"

namespace ql {

class CLudoraManagerData : public CObject {
  QL_CLASS(CLudoraManagerData, CObject)

 public:
  uint32_t m_ManagerInformationVersion;  // stored, not read
  CTextString m_URLRoot;
  CTextString m_URLPurchaseAddition;
  CTextString m_URLRedirectAddition;
  CTextString m_URLRedirectPayOnlineAutoAddition;
  CTextString m_URLRedirectQuickPayFormAddition;
  CTextString m_URLRedirectQuickPaySubmitAddition;
  CTextString m_URLRedirectUpdateClientAddition;
  CTextString m_URLRedirectDownloadApplicationAddition;
  CTextString m_URLRedirectDownloadFeaturedApplicationAddition;
  CTextString m_URLRedirectApplicationWebSiteAddition;
  CTextString m_URLRedirectFeaturedApplicationWebSiteAddition;
  CTextString m_URLRedirectLudoraWebSiteAddition;
  CTextString m_PhoneSalesNumber;
  CTextString m_PurchaseSupportEmailAddress;
  CTextString m_PurchaseSupportWebLink;
};

}  // namespace ql
