// CPurchaseRequestResponse: the order server's reply to a form post (a message
// for the user and what the page does next), and its bounded reader.
#pragma once

#include <cstdint>

#include "core/TextString.h"
#include "object/ObjectProperties.h"
#include "object/ReflectMacros.h"

namespace ql {

class CNamedList;

enum ENavigationMode : int32_t {
  NavigationReturnToOrderForm = 0,
  NavigationClosePurchaseWindow = 1,
  NavigationAutoRepostForm = 2,
};
CNamedList& GetNavigationModeNames();

class CPurchaseRequestResponse : public CObject {
  QL_CLASS(CPurchaseRequestResponse, CObject)
 public:
  const CTextString& GetWindowTitle() const { return m_NewWindowTitle; }
  const CTextString& GetMessage() const { return m_MessageFromServer; }
  int32_t GetNavigationMode() const { return m_NavigationMode; }
  uint32_t GetWebFormPage() const { return m_WebFormPage; }

 private:
  CTextString m_NewWindowTitle;
  CTextString m_MessageFromServer;
  int32_t m_NavigationMode;
  uint32_t m_WebFormPage;
};

// Largest reply read.
inline constexpr uint32_t kMaxPurchaseReplyBytes = 1u << 20;

// The reply in data (size bytes, no terminator needed): null unless it starts
// with the class name (case-sensitive) and reads within the bounds as that
// class and its own members only, with a known navigation mode.
CPurchaseRequestResponse* ReadPurchaseRequestResponse(const void* data, uint32_t size);

}  // namespace ql
