// The stand-in game: loads the library by file name at run time, as a game does,
// starts it, runs one menu session in a window or headless from an input script
// (writing PNG snapshots), and shuts it down.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "HostLibrary.h"
#include "InputScript.h"
#include "MenuSession.h"
#include "SystemWindow.h"
#include "WindowDriver.h"

using namespace qlhost;

namespace {

// Sets the library's fixed frame clock (unless the environment already chose).
void UseFixedFrameClock(uint32_t stepMs) {
  const char* name = "QL_FIXED_FRAME_MS";
  // A variable that is set but empty counts as not set. A value found here does not change the
  // host's own step, which stays at --step-ms.
  if (const char* set = std::getenv(name); set && *set) {
    std::printf("frame clock: %s ms a frame (from the environment)\n", set);
    return;
  }
  const std::string value = std::to_string(stepMs);
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  // The last argument asks for overwriting; without it a variable that exists but is empty would
  // stay empty.
  setenv(name, value.c_str(), 1);
#endif
  std::printf("frame clock: %s ms a frame\n", value.c_str());
}

// Filled by ParseOptions and only read afterwards. The buffer layout lives inside the session
// settings, and its size default is set by ParseOptions, not here.
struct Options {
  std::string library;
  int32_t applicationId = 1001;
  std::string applicationName = "Sample Game";
  int32_t channel = 1;
  float price = 19.95f;
  int16_t debugBuild = 0;
  int32_t libVersion = QL_LIB_VERSION_NUMBER;
  SessionSettings session;
  RunSettings run;
  std::string script;
  std::vector<std::string> queries;  // named values printed after the session
  bool headless = false;
  bool paced = false;
  bool fixedClock = false;  // in a window too: script time and the library's clock count frames
  std::string driverDir;    // a window driver answers here
  bool realInput = false;   // the driver performs the script's input
  uint32_t stepMs = 20;
};

void Usage() {
  std::fprintf(stderr,
               "usage: qlhost --library PATH [--app-id N] [--app-name TEXT] [--channel N]\n"
               "              [--price F] [--debug 0|1] [--lib-version N]\n"
               "              [--menu-type N] [--size WxH] [--mode 0..4] [--pitch-pad BYTES] [--bottom-up]\n"
               "              [--no-shared-update] [--last-update-failed] [--headless] [--paced] [--script FILE]\n"
               "              [--snapshot-dir DIR] [--last-snapshot NAME] [--buffer-snapshot NAME] [--frames N]\n"
               "              [--max-ms N] [--step-ms N] [--check-rects] [--fixed-clock]\n"
               "              [--window-driver DIR [--real-input]] [--query NAME]...\n");
}

// Base 0 accepts C prefixes, so "0x10" is 16 and "010" is 8. Both bounds are inclusive, and the
// result is written only on success, so a caller's value survives a failure.
bool ParseInt(const char* text, long long low, long long high, long long* value) {
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 0);
  // Empty text needs its own test: strtoll would stop at once on the terminator and look like a
  // clean 0. A rest such as the "a" of "12a" fails through *end.
  if (!*text || *end || v < low || v > high) return false;
  *value = v;
  return true;
}

// Splits at the first 'x', so "800x600" gives 800 and 600. A hexadecimal width cannot be given:
// "0x400x300" splits after the 0, which is below the minimum of 1.
bool ParseSize(const char* text, int32_t* width, int32_t* height) {
  const char* x = std::strchr(text, 'x');
  if (!x) return false;
  long long w = 0, h = 0;
  const std::string first(text, x);
  // Both halves are parsed before either result is stored, so a bad height does not leave a new
  // width behind.
  if (!ParseInt(first.c_str(), 1, 16384, &w) || !ParseInt(x + 1, 1, 16384, &h)) return false;
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  // A reference into the session settings, so the size, mode and padding options below write
  // straight to what the session gets.
  BufferLayout& layout = o->session.layout;
  // Set before the loop so that --size can replace it; the layout's own default of 0 by 0 would be
  // refused by CheckLayout.
  layout.width = 1024;
  layout.height = 768;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Options without a value.
    if (arg == "--headless") { o->headless = true; continue; }
    if (arg == "--paced") { o->paced = true; continue; }
    if (arg == "--bottom-up") { layout.bottomUp = true; continue; }
    if (arg == "--no-shared-update") { o->session.noSharedUpdate = true; continue; }
    if (arg == "--last-update-failed") { o->session.lastUpdateFailed = true; continue; }
    if (arg == "--check-rects") { o->session.checkRects = true; continue; }
    if (arg == "--fixed-clock") { o->fixedClock = true; continue; }
    if (arg == "--real-input") { o->realInput = true; continue; }
    // The options without a value have all continued by now, so whatever is left must be followed
    // by one. An unknown option at the very end is therefore reported as lacking a value.
    if (i + 1 >= argc) {
      std::fprintf(stderr, "host: %s needs a value\n", arg.c_str());
      return false;
    }
    // The next argument is taken as it is, even when it starts with dashes, and the loop then
    // steps past it.
    const char* value = argv[++i];
    long long n = 0;
    bool ok = true;
    // In the numeric branches the assignment to ok binds tighter than the comma, so ok holds the
    // parse result and the field is stored after it. A failed parse stores 0, which is not used
    // because the check below ends the parsing.
    if (arg == "--library") o->library = value;
    else if (arg == "--app-id") ok = ParseInt(value, INT32_MIN, INT32_MAX, &n), o->applicationId = static_cast<int32_t>(n);
    else if (arg == "--app-name") o->applicationName = value;
    else if (arg == "--channel") ok = ParseInt(value, INT32_MIN, INT32_MAX, &n), o->channel = static_cast<int32_t>(n);
    else if (arg == "--price") o->price = static_cast<float>(std::strtod(value, nullptr));
    else if (arg == "--debug") ok = ParseInt(value, INT16_MIN, INT16_MAX, &n), o->debugBuild = static_cast<int16_t>(n);
    else if (arg == "--lib-version") ok = ParseInt(value, INT32_MIN, INT32_MAX, &n), o->libVersion = static_cast<int32_t>(n);
    else if (arg == "--menu-type") ok = ParseInt(value, INT16_MIN, INT16_MAX, &n), o->session.menuType = static_cast<int16_t>(n);
    else if (arg == "--size") ok = ParseSize(value, &layout.width, &layout.height);
    else if (arg == "--mode") ok = ParseInt(value, 0, 4, &n), layout.mode = static_cast<int16_t>(n);
    else if (arg == "--pitch-pad") ok = ParseInt(value, 0, 4096, &n), layout.padBytes = static_cast<int32_t>(n);
    else if (arg == "--script") o->script = value;
    else if (arg == "--query") o->queries.push_back(value);
    else if (arg == "--snapshot-dir") o->run.snapshotDir = value;
    else if (arg == "--window-driver") o->driverDir = value;
    else if (arg == "--last-snapshot") o->run.lastSnapshot = value;
    else if (arg == "--buffer-snapshot") o->run.bufferSnapshot = value;
    else if (arg == "--frames") ok = ParseInt(value, 0, INT32_MAX, &n), o->run.maxFrames = n;
    else if (arg == "--max-ms") ok = ParseInt(value, 0, INT32_MAX, &n), o->run.maxMs = n;
    else if (arg == "--step-ms") ok = ParseInt(value, 1, 1000, &n), o->stepMs = static_cast<uint32_t>(n);
    else {
      std::fprintf(stderr, "host: unknown option %s\n", arg.c_str());
      return false;
    }
    if (!ok) {
      std::fprintf(stderr, "host: bad value '%s' for %s\n", value, arg.c_str());
      return false;
    }
  }
  // Checks that involve the whole command line wait until the loop is done, so the options can
  // come in any order.
  if (o->library.empty()) {
    std::fprintf(stderr, "host: --library is needed\n");
    return false;
  }
  if (o->realInput && o->driverDir.empty()) {
    std::fprintf(stderr, "host: --real-input needs --window-driver\n");
    return false;
  }
  // The session's table lookups by mode rely on this check having passed.
  const std::string problem = CheckLayout(layout);
  if (!problem.empty()) {
    std::fprintf(stderr, "host: %s\n", problem.c_str());
    return false;
  }
  // The last-image snapshot is named like the script's.
  std::vector<ScriptEvent> probe;
  // Each name is tried as a one-line script, "0 snapshot NAME", so that the command line and
  // scripts share one naming rule. The events and messages this yields are dropped, and an empty
  // name, meaning none was given, is skipped.
  std::vector<std::string> errors;
  for (const std::string& name : {o->run.lastSnapshot, o->run.bufferSnapshot}) {
    if (!name.empty() && !ParseScript("0 snapshot " + name, &probe, &errors)) {
      std::fprintf(stderr, "host: bad snapshot name '%s' (letters, digits, '-' and '_')\n", name.c_str());
      return false;
    }
  }
  return true;
}

// What the game shows of the library right after start-up.
void PrintStartup(const Library& lib, QL_ERROR_CODE code, float price) {
  // Called whatever Initialize returned, so the error text is printed for a failed start too.
  std::printf("initialize: %d\n", code);
  std::printf("last error: %s\n", lib.GetLastErrorInformation());
  std::printf("system update required: %d\n", lib.IsASystemUpdateRequired() ? 1 : 0);
  // No frame has been drawn: no rectangles, and the query answers {0, 0, 1, 1}
  // (the rectangle comes back by value through the hidden result pointer).
  std::printf("rects to update: %d\n", lib.GetNumberOfRectsToUpdate());
  const QL_RECT rect = lib.GetUpdateRect(0);
  std::printf("update rect 0: %d %d %d %d\n", rect.left, rect.top, rect.right, rect.bottom);
  // A value the data does not define answers the game's default (a float result).
  std::printf("value ApplicationPrice: %.2f\n", static_cast<double>(lib.GetValueAsFloat("ApplicationPrice", price)));
}

const char* ModeName(int16_t mode) {
  static const char* const kNames[5] = {"8-bit palettised", "16-bit 555", "16-bit 565", "24-bit", "32-bit"};
  // No range test: the mode must be 0 to 4, which ParseOptions has made sure of.
  return kNames[mode];
}

// One menu session in a window or headless; the process exit status.
int RunMenuSession(const Library& lib, const Options& options, const std::vector<ScriptEvent>& script) {
  // Declared before the window so that it is destroyed after it: the window is opened with a
  // reference to this session.
  MenuSession session(lib, options.session);
  const BufferLayout& layout = options.session.layout;
  std::unique_ptr<GameWindow> window;
  if (!options.headless && DisplayAvailable()) {
    std::string error;
    window = OpenSystemWindow(layout.width, layout.height, options.applicationName, session, options.stepMs,
                              options.fixedClock, &error);
    if (window) std::printf("window: %dx%d\n", layout.width, layout.height);
    else std::printf("window: none (%s); running headless\n", error.c_str());
    // The driver wraps a real window only; in a headless run its options have no effect.
    if (window && !options.driverDir.empty()) {
      // Ownership of the system window moves into the wrapper, which then takes its place in the
      // same pointer, so the code below need not know whether a driver is present.
      auto driven = std::make_unique<DrivenWindow>(std::move(window), layout.width, layout.height, options.driverDir,
                                                   options.realInput);
      driven->Start();
      std::printf("window driver: %s%s\n", options.driverDir.c_str(), options.realInput ? ", real input" : "");
      window = std::move(driven);
    }
  }
  // Reached when headless was asked for, when there is no display and when opening failed, so the
  // pointer is set from here on.
  if (!window) window = MakeHeadlessWindow(options.stepMs, options.paced);
  std::error_code made;
  // The error_code overload reports a failure without throwing, and the session goes on either
  // way.
  std::filesystem::create_directories(options.run.snapshotDir, made);
  std::printf("session: menu type %d, %dx%d, buffer mode %d (%s), pitch %d bytes\n", options.session.menuType,
              layout.width, layout.height, layout.mode, ModeName(layout.mode), layout.Pitch());
  std::printf("enter menu session: %d\n", session.Enter());
  const RunResult result = RunSession(session, *window, script, options.run);
  std::printf("frames drawn: %lld, update rectangles: %lld, pixels copied: %lld\n",
              static_cast<long long>(session.Frames()), static_cast<long long>(session.Rects()),
              static_cast<long long>(session.PixelsCopied()));
  std::printf("session ended: %s\n", result.endReason.c_str());
  std::printf("session complete: %d\n", result.complete ? 1 : 0);
  std::printf("system update required after the session: %d\n", lib.IsASystemUpdateRequired() ? 1 : 0);
  // Stays 0 unless a check below fails. A rectangle mismatch is counted only with --check-rects,
  // but a failed snapshot or window counts in each run.
  int status = 0;
  if (options.session.checkRects) {
    std::printf("rect check: %lld frames, %lld differing, %lld rectangles outside the buffer\n",
                static_cast<long long>(session.CheckedFrames()), static_cast<long long>(session.MismatchedFrames()),
                static_cast<long long>(session.RectsOutside()));
    if (session.MismatchedFrames() || session.RectsOutside()) status = 4;
  }
  if (result.snapshotFailed || window->Failed()) status = 4;
  return status;
}

}  // namespace

// The exit status tells how far the run came: 1 when the library did not load, 2 for bad options
// or a bad script, 3 when Initialize failed, 4 when the session failed a check, and 0 otherwise.
int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    Usage();
    return 2;
  }
  std::vector<ScriptEvent> script;
  // The script is read before the library is loaded, so a mistake in it ends the run with nothing
  // to shut down. Without --script the event list stays empty.
  if (!options.script.empty()) {
    std::vector<std::string> errors;
    if (!LoadScript(options.script, &script, &errors)) {
      for (const std::string& e : errors) std::fprintf(stderr, "host: %s: %s\n", options.script.c_str(), e.c_str());
      return 2;
    }
  }
  // Headless runs are reproducible: the library's frame clock moves by the
  // game's step at every frame instead of following the wall clock.
  if (options.headless || options.fixedClock || !DisplayAvailable()) UseFixedFrameClock(options.stepMs);
  // The clock variable is set above, before any library code can run and look at the environment.
  Library lib;
  // Returns without ShutDown, since nothing has been initialized yet.
  if (!LoadLibraryFile(options.library.c_str(), &lib)) return 1;

  std::printf("version: %s\n", lib.GetDLLVersionAsString());
  std::printf("version number: %d\n", lib.GetDLLVersionAsInt());
  QL_ERROR_CODE code = lib.Initialize(options.applicationId, options.applicationName.c_str(), options.channel,
                                      options.price, options.debugBuild, options.libVersion);
  PrintStartup(lib, code, options.price);
  // This value remains when Initialize reports an error and no session is run.
  int status = 3;
  if (code == QL_ERROR_CODE_NONE) status = RunMenuSession(lib, options, script);
  // The game reads its named values (defaults "-", -1 and -1.0 when absent).
  for (const std::string& name : options.queries)
    std::printf("query %s: string \"%s\", int %d, float %.2f\n", name.c_str(), lib.GetValueAsString(name.c_str(), "-"),
                lib.GetValueAsInt(name.c_str(), -1), static_cast<double>(lib.GetValueAsFloat(name.c_str(), -1.0f)));
  // Comes after the queries, which still call into the library, and after the session and its
  // window, which ended with RunMenuSession. It also runs when Initialize failed.
  lib.ShutDown();
  std::printf("shut down\n");
  std::fflush(stdout);
  return status;
}
