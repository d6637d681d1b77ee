// The game's named configuration values: the three value queries of the API.
// Used by the exports.
#pragma once

#include <cstdint>

namespace ql {

// The text stays valid until the next string query or QL_ShutDown.
const char* QL_GetValueAsString(const char* name, const char* defaultValue);
int32_t QL_GetValueAsInt(const char* name, int32_t defaultValue);
float QL_GetValueAsFloat(const char* name, float defaultValue);

}  // namespace ql
