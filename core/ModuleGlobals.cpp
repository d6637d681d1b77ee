// The process-wide module record (see the header); read by the start-up code
// and the input handling.
#include "core/ModuleGlobals.h"

namespace ql {

CModuleGlobals& GetModuleGlobals() {
  static CModuleGlobals globals;  // trivially destructible: usable until exit
  return globals;
}

}  // namespace ql
