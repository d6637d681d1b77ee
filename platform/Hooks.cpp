// The hooks tests install (debugger output, message boxes, shell launches) and
// the dispatch that picks the hook or the build's own call.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/PlatformInternal.h"

namespace qlp {
namespace {
std::atomic<DebugOutputHook> g_debugHook{nullptr};
std::atomic<MessageBoxHook> g_boxHook{nullptr};
std::atomic<ShellOpenHook> g_shellHook{nullptr};
std::atomic<OpenUrlHook> g_openUrlHook{nullptr};
std::atomic<bool> g_registryBlocked[3] = {false, false, false};
}  // namespace

DebugOutputHook SetDebugOutputHook(DebugOutputHook hook) { return g_debugHook.exchange(hook); }
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) { return g_boxHook.exchange(hook); }
ShellOpenHook SetShellOpenHook(ShellOpenHook hook) { return g_shellHook.exchange(hook); }

void DebugOutput(const char* text) {
  if (!text) text = "";
  if (DebugOutputHook hook = g_debugHook.load()) hook(text);
  else internal::NativeDebugOutput(text);
}

void MessageBoxOk(const char* caption, const char* text) {
  if (!caption) caption = "";
  if (!text) text = "";
  if (MessageBoxHook hook = g_boxHook.load()) hook(caption, text);
  else internal::NativeMessageBox(caption, text);
}

namespace {
constexpr int kRecordedLaunchResult = 33;  // a shell result that means success

// The launch record named by QL_LAUNCH_RECORD, or null when not set.
const char* LaunchRecord() {
  const char* record = std::getenv("QL_LAUNCH_RECORD");
  return record && *record ? record : nullptr;
}

// Appends "verb target[ parameters]" as one line; true when written.
bool AppendLaunch(const char* record, const char* verb, const char* target, const char* parameters) {
  FILE* file = OpenFile(record, "ab");
  if (!file) return false;
  bool written = std::fputs(verb, file) >= 0 && std::fputc(' ', file) != EOF && std::fputs(target, file) >= 0;
  if (written && parameters && *parameters) written = std::fputc(' ', file) != EOF && std::fputs(parameters, file) >= 0;
  written = written && std::fputc('\n', file) != EOF;
  return std::fclose(file) == 0 && written;
}
}  // namespace

int ShellExecuteOpen(const char* file, const char* parameters) {
  if (ShellOpenHook hook = g_shellHook.load()) return hook(file, parameters);
  if (const char* record = LaunchRecord()) {
    if (!file || !*file) return 2;  // as the shell answers a missing file
    return AppendLaunch(record, "open", file, parameters) ? kRecordedLaunchResult : 2;
  }
  return internal::NativeShellOpen(file, parameters);
}

OpenUrlHook SetOpenUrlHook(OpenUrlHook hook) { return g_openUrlHook.exchange(hook); }

bool OpenUrl(const char* url) {
  if (!url || !*url) return false;
  if (OpenUrlHook hook = g_openUrlHook.load()) return hook(url);
  if (const char* record = LaunchRecord()) return AppendLaunch(record, "open", url, nullptr);
  BringDesktopToFront();
  return ShellExecuteOpen(url, nullptr) > 32;
}

bool GetEnvironmentText(const char* name, std::string* out) {
  return name && out && internal::NativeEnvironmentText(name, out);
}

void SetRegistryWriteBlocked(RegRoot root, bool blocked) { g_registryBlocked[static_cast<int>(root)] = blocked; }

namespace internal {
bool RegistryWriteBlocked(RegRoot root) { return g_registryBlocked[static_cast<int>(root)].load(); }
}  // namespace internal

}  // namespace qlp
