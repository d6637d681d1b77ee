// Test helper of the platform suite: sets or removes an environment variable
// for the life of a scope and restores the previous state afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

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

}  // namespace qltest
