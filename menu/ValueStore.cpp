// The value queries (see the header): usage tests, the lookup and the returned
// text's buffer; called through the exports.
#include "menu/ValueStore.h"

#include <cstdlib>
#include <cstring>

#include "core/TextString.h"
#include "menu/APIGlobals.h"
#include "menu/MenuSessionState.h"

namespace ql {
namespace {

// The value named name (ASCII case ignored) from the product's name/value
// lists. The lists are not read yet, so every query answers its default.
bool LookupValue(const char* name, CTextString* value) { return false; }

}  // namespace

const char* QL_GetValueAsString(const char* name, const char* defaultValue) {
  AssertAPIUsage(name != nullptr, "QL_GetValueAsString: Invalid 'Name' parameter.");
  AssertAPIUsage(defaultValue != nullptr, "QL_GetValueAsString: Invalid 'DefaultValue' parameter.");
  AssertAPIUsage(GetMenuSessionState().Initialised,
                 "QL_GetValueAsString: Must call QL_Initialize before calling this function.");
  CTextString result(defaultValue);  // a missing default answers the empty text
  CTextString found;
  if (LookupValue(name ? name : "", &found)) result = found;
  CAPIGlobals& api = GetAPIGlobals();
  api.FreeValueBuffer();
  const size_t length = static_cast<size_t>(result.GetLength());
  api.ValueBuffer = static_cast<char*>(std::malloc(length + 1));
  if (!api.ValueBuffer) return "";
  std::memcpy(api.ValueBuffer, result.GetText(), length + 1);
  return api.ValueBuffer;
}

int32_t QL_GetValueAsInt(const char* name, int32_t defaultValue) {
  AssertAPIUsage(name != nullptr, "QL_GetValueAsInt: Invalid 'Name' parameter.");
  AssertAPIUsage(defaultValue != 0, "QL_GetValueAsInt: Invalid 'DefaultValue' parameter.");
  AssertAPIUsage(GetMenuSessionState().Initialised,
                 "QL_GetValueAsInt: Must call QL_Initialize before calling this function.");
  CTextString found;
  return LookupValue(name ? name : "", &found) ? found.ToInt() : defaultValue;
}

float QL_GetValueAsFloat(const char* name, float defaultValue) {
  AssertAPIUsage(name != nullptr, "QL_GetValueAsFloat: Invalid 'Name' parameter.");
  AssertAPIUsage(defaultValue != 0.0f, "QL_GetValueAsFloat: Invalid 'DefaultValue' parameter.");
  AssertAPIUsage(GetMenuSessionState().Initialised,
                 "QL_GetValueAsFloat: Must call QL_Initialize before calling this function.");
  CTextString found;
  return LookupValue(name ? name : "", &found) ? found.ToFloat() : defaultValue;
}

}  // namespace ql
