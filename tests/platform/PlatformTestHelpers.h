// Test helpers of the platform suite: an environment variable set for a scope,
// and whether the Windows build runs under Wine (for its known limits).
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/Platform.h"

#ifndef _WIN32
#include <time.h>
#endif

namespace qltest {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(previous_ ? previous_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Set(const char* value) {
#ifdef _WIN32
    _putenv_s(name_.c_str(), value ? value : "");
#else
    if (value) setenv(name_.c_str(), value, 1);
    else unsetenv(name_.c_str());
    if (name_ == "TZ") tzset();
#endif
  }
  std::string name_;
  std::optional<std::string> previous_;
};

// Wine's ntdll exports wine_get_version; Windows' does not.
inline bool RunningUnderWine() {
#ifdef _WIN32
  static const bool wine = [] {
    void* ntdll = qlp::LoadLibraryByName("ntdll.dll");
    const bool found = ntdll && qlp::GetLibrarySymbol(ntdll, "wine_get_version");
    qlp::FreeLibraryHandle(ntdll);
    return found;
  }();
  return wine;
#else
  return false;
#endif
}

}  // namespace qltest
