// The order server's reply (see the header).
#include "menu/web/PurchaseRequestResponse.h"

#include <cstring>

#include "core/StaticNameList.h"
#include "object/Object.h"

namespace ql {

// Turns the order server's reply into an object that the post window can act on.
// ReadPurchaseRequestResponse tests size and leading class name, parses under tight limits using
// the member table below, then checks the navigation mode. The caller owns the object returned;
// null stands for every kind of bad reply.
CNamedList& GetNavigationModeNames() {
  static const EnumNameRecord kRecords[] = {{NavigationReturnToOrderForm, "Return To Order Form", nullptr},
                                            {NavigationClosePurchaseWindow, "Close Purchase Window", nullptr},
                                            {NavigationAutoRepostForm, "AutoRepost Form", nullptr},
                                            {0, nullptr, nullptr}};
  static CEnumNameTable table(kRecords);
  return table;
}

QL_DEFINE_CLASS(CPurchaseRequestResponse, 0.0f) {
  using R = CPurchaseRequestResponse;
  r.String("New Window Title", &R::m_NewWindowTitle, "Unknown Error");
  r.String("Message From Server", &R::m_MessageFromServer,
           "The game encountered an unknown error while processing your order.  Please try again");
  r.Enum("Navigation Mode", &R::m_NavigationMode, &GetNavigationModeNames(), "Return To Order Form");
  r.Unsigned("WebForm Page", &R::m_WebFormPage, 1)
      .Help("If the Navigation mode is \"Return To Order Form\" this indicates which page to turn to.");
}

CPurchaseRequestResponse* ReadPurchaseRequestResponse(const void* data, uint32_t size) {
  const char* name = CPurchaseRequestResponse::GetStaticClassInfo()->GetTypeName();
  const size_t nameLength = std::strlen(name);
  // The size is compared with the name's length first, so memcmp never reads past the data. An
  // empty or null reply ends here.
  if (!data || size < nameLength || size > kMaxPurchaseReplyBytes || std::memcmp(data, name, nameLength) != 0)
    return nullptr;
  CReadLimits limits;
  limits.maxBytes = kMaxPurchaseReplyBytes;
  limits.maxDepth = 2;
  limits.maxObjects = 4;
  limits.maxArrayCount = 0;
  EReadResult result = EReadResult::Ok;
  CObject* object =
      ReadUntrustedObjectFromMemory(data, size, CPurchaseRequestResponse::GetStaticClassInfo(), limits, &result);
  if (!object) return nullptr;
  auto* reply = static_cast<CPurchaseRequestResponse*>(object);
  const int32_t mode = reply->GetNavigationMode();
  // An object can come back with a result other than Ok, so both are checked before it is handed
  // out. A mode of 3 is deleted here; ReadReply would otherwise treat it as a rejection, since it
  // tests only for AutoRepost.
  if (result != EReadResult::Ok || mode < NavigationReturnToOrderForm || mode > NavigationAutoRepostForm) {
    delete object;
    return nullptr;
  }
  return reply;
}

}  // namespace ql
