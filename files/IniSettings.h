// Integer settings in an INI file (the window toolkit keeps its window
// placements there): the fixed location, and reads and writes by key.
#pragma once

#include <cstdint>

#include "core/TextString.h"

namespace ql {

// The process-wide location, fixed at load: ".\Config.INI", section "Options".
struct IniSettingsLocation {
  CTextString path;
  CTextString section;
};
const IniSettingsLocation& GetIniSettingsLocation();

CTextString GetConfigIniFileName();  // a new string ".\Config.INI"

// The integer under key in section (leading white space of section skipped), or
// defaultValue when the file or key is missing.
int32_t ReadIniInt(const char* file, const char* section, const char* key, int32_t defaultValue);
// Writes value as "%d"; a read-only file has its attribute cleared first (and
// left cleared). True when the system reports the write done.
bool WriteIniInt(const char* file, const char* section, const char* key, int32_t value);

}  // namespace ql
