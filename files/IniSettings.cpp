// INI settings over the platform's profile calls (GetPrivateProfileIntA rules on
// both builds). Used by the window toolkit for its window placements.
#include "files/IniSettings.h"

#include <cstdio>

#include "core/PlatformHelpers.h"
#include "platform/Platform.h"

namespace ql {

namespace {

struct IniSettingsInitialiser {
  IniSettingsLocation location;
  IniSettingsInitialiser() {
    location.path = GetConfigIniFileName();
    location.section = "Options";
  }
};

IniSettingsInitialiser& IniLocationStorage() {
  static IniSettingsInitialiser storage;
  return storage;
}

// Filled at load, as every process-wide record of this kind.
[[maybe_unused]] const IniSettingsLocation& g_IniLocationAtLoad = IniLocationStorage().location;

}  // namespace

const IniSettingsLocation& GetIniSettingsLocation() { return IniLocationStorage().location; }

CTextString GetConfigIniFileName() { return CTextString(".\\Config.INI"); }

int32_t ReadIniInt(const char* file, const char* section, const char* key, int32_t defaultValue) {
  if (!file || !key)
    return defaultValue;
  return int32_t(qlp::IniReadInt(SkipWhitespace(section), key, defaultValue, file));
}

bool WriteIniInt(const char* file, const char* section, const char* key, int32_t value) {
  if (!file || !key)
    return false;
  if (IsReadOnlyFile(file))
    SetReadOnlyFile(file, false);
  char text[16];
  std::snprintf(text, sizeof text, "%d", int(value));
  return qlp::IniWriteString(SkipWhitespace(section), key, text, file);
}

}  // namespace ql
