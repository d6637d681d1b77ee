// Fuzz target: the order server's reply reader. Any bytes either read as a
// reply that starts with its class name, with a known navigation mode and texts
// no longer than the input, or are refused; nothing ends the process.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "menu/web/PurchaseRequestResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > ql::kMaxPurchaseReplyBytes + 16) return 0;
  std::unique_ptr<ql::CPurchaseRequestResponse> reply(ql::ReadPurchaseRequestResponse(data, uint32_t(size)));
  if (!reply) return 0;
  static const char kName[] = "CPurchaseRequestResponse";
  const bool named = size >= sizeof kName - 1 && std::memcmp(data, kName, sizeof kName - 1) == 0;
  const int32_t mode = reply->GetNavigationMode();
  const bool modeKnown = mode >= ql::NavigationReturnToOrderForm && mode <= ql::NavigationAutoRepostForm;
  const size_t defaultLength = std::strlen(
      "The game encountered an unknown error while processing your order.  Please try again");
  const bool bounded = size_t(reply->GetMessage().GetLength()) <= std::max(size, defaultLength) &&
                       size_t(reply->GetWindowTitle().GetLength()) <= std::max(size, defaultLength);
  if (!named || !modeKnown || !bounded) std::abort();
  return 0;
}
