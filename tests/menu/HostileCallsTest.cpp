// The game's arguments are outside input: extreme numbers, stray pointers, texts
// without an end and palettes that run into unreadable memory are reported or
// ignored, logged, and never make the library read where it must not.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "blit/Color.h"
#include "menu/APIGlobals.h"
#include "menu/Startup.h"
#include "tests/menu/MenuTestSupport.h"

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qlmenu {
namespace {

constexpr int32_t kMinInt = std::numeric_limits<int32_t>::min();
constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();
const char* const kStray = reinterpret_cast<const char*>(16);  // the first page is never mapped

std::vector<int32_t> Fields(const QL_RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Every export with extreme or stray arguments, before start-up and started,
// with the call log on and off: each call answers what it answers without a
// session and leaves the game's buffer alone.
TEST_F(MenuApiTest, ExtremeArgumentsAreAnsweredWithoutHarm) {
  uint8_t buffer[64];
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"menu session", [] { EXPECT_EQ(5, qldll_EnterMenuSession(-32768, kMinInt, kMaxInt)); }},
      {"huge pitch",
       [&] { qldll_DrawNextFrameIntoBuffer(buffer, kMaxInt, QL_BUFFER_MODE_32BIT, QL_DRAW_TYPE_FULL, true, true); }},
      {"negative pitch",
       [&] { qldll_DrawNextFrameIntoBuffer(buffer, kMinInt, QL_BUFFER_MODE_8BIT, QL_DRAW_TYPE_MINIMAL, false, true); }},
      {"stray buffer", [] { qldll_DrawNextFrameIntoBuffer(const_cast<char*>(kStray), 640, 32767, -32768, true, false); }},
      {"rectangle count", [] { EXPECT_EQ(0, qldll_GetNumberOfRectsToUpdate()); }},
      {"rectangle indexes",
       [] {
         for (int32_t index : {kMinInt, -1, 0, 1, kMaxInt})
           EXPECT_EQ((std::vector<int32_t>{0, 0, 1, 1}), Fields(qldll_GetUpdateRect(index))) << index;
       }},
      {"window message",
       [] {
         EXPECT_FALSE(qldll_HandleWindowsMessage(reinterpret_cast<QL_HWND>(~uintptr_t(0)), 0xffffffffu,
                                                 ~QL_WPARAM(0), std::numeric_limits<QL_LPARAM>::min()));
       }},
      {"stray palette", [] { qldll_SetPalette(reinterpret_cast<const uint8_t*>(1)); }},
      {"extreme values",
       [&] {
         EXPECT_STREQ("", qldll_GetValueAsString(kStray, kStray));
         EXPECT_EQ(kMinInt, qldll_GetValueAsInt("", kMinInt));
         EXPECT_TRUE(std::isnan(qldll_GetValueAsFloat("Speed", nan)));
         EXPECT_EQ(std::numeric_limits<float>::infinity(),
                   qldll_GetValueAsFloat(nullptr, std::numeric_limits<float>::infinity()));
       }},
      {"session end", [] { EXPECT_TRUE(qldll_IsTheMenuSessionComplete()); }},
  };
  for (const bool started : {false, true}) {
    for (const int32_t mode : {0, 4}) {
      for (const auto& [label, call] : calls) {
        SCOPED_TRACE(std::string(label) + (started ? ", started" : ", not started") + ", mode " +
                     std::to_string(mode));
        State().ResetForTests();
        State().Initialised = started;
        State().DebugMode = mode;
        std::memset(buffer, 0x5a, sizeof buffer);
        qltest::DebugCapture debug;
        call();
        EXPECT_EQ(std::vector<uint8_t>(sizeof buffer, 0x5a), std::vector<uint8_t>(buffer, buffer + sizeof buffer));
        if (mode == 4) {
          EXPECT_FALSE(debug.Lines().empty());
        }
      }
    }
  }
}

// The call log prints extreme values as they are, the same on every build.
TEST_F(MenuApiTest, CallLogOfExtremeValues) {
  State().Initialised = true;
  State().DebugMode = 4;
  qltest::DebugCapture debug;
  qldll_GetValueAsFloat("Speed", std::numeric_limits<float>::quiet_NaN());
  qldll_GetValueAsInt(kStray, kMinInt);
  qldll_EnterMenuSession(-32768, kMinInt, kMaxInt);
  qldll_HandleWindowsMessage(nullptr, 0xffffffffu, 0, -1);
  const std::vector<std::string> lines = debug.Lines();
  const std::vector<std::string> starts = {
      "DLL call: qldll_GetValueAsFloat : Speed, nan\n",
      "DLL call: qldll_GetValueAsInt : (null), -2147483648\n",
      "DLL call: qldll_EnterMenuSession : -32768, -2147483648, 2147483647\n",
      "DLL call: qldll_HandleWindowsMessage : 0x00000000, -1, 0x00000000, 0x",
  };
  for (const std::string& start : starts) {
    bool found = false;
    for (const std::string& line : lines) found = found || line.compare(0, start.size(), start) == 0;
    EXPECT_TRUE(found) << start;
  }
}

// Start-up with every number at an extreme: recorded as given, logged, no harm.
TEST_F(StartupTest, ExtremeStartUpArguments) {
  SetProductValue("DebugMode", 4);
  qltest::DebugCapture debug;
  ql::SetLibraryFileNameForTests(Product().LibraryPath().c_str());
  EXPECT_EQ(0, qldll_Initialize(kMinInt, "Sample Game", kMaxInt, std::numeric_limits<float>::quiet_NaN(), -1, kMaxInt));
  EXPECT_EQ(kMinInt, State().ApplicationID);
  EXPECT_EQ(kMaxInt, State().ChannelID);
  EXPECT_TRUE(State().DebugBuild);
  const std::vector<std::string> expected = {
      UsageLine("Application was built with debug mode ON."),
      "DLL call: qldll_Initialize - finished. Parameters were: -2147483648, Sample Game, 2147483647, nan, -1, "
      "2147483647\n",
  };
  EXPECT_EQ(expected, debug.Lines());
  ASSERT_EQ(1u, qltest::CapturedBoxes().size());  // debug mode 4 is non-zero: the report also shows a box

  // The import library's version is a signed number: the lowest one is too old.
  Restart();
  EXPECT_EQ(5, Initialize("Sample Game", 0, kMinInt));
}

// A text of more than a megabyte is no text a game passes: it counts as missing.
TEST_F(MenuApiTest, OverlongTextCountsAsMissing) {
  State().Initialised = true;
  const std::string huge(size_t(2) << 20, 'n');
  qltest::DebugCapture debug;
  EXPECT_STREQ("fallback", qldll_GetValueAsString(huge.c_str(), "fallback"));
  EXPECT_EQ(std::vector<std::string>{UsageLine("QL_GetValueAsString: Invalid 'Name' parameter.")}, debug.Lines());
}

#ifndef _WIN32
// Game memory that ends in an unreadable page.
class GuardedBlock {
 public:
  GuardedBlock() : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
    void* block = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    block_ = block == MAP_FAILED ? nullptr : static_cast<char*>(block);
    if (block_) mprotect(block_ + page_, page_, PROT_NONE);
  }
  ~GuardedBlock() {
    if (block_) munmap(block_, 2 * page_);
  }
  // The n bytes just before the unreadable page.
  char* LastBytes(size_t n) const { return block_ + page_ - n; }
  bool ok() const { return block_ != nullptr; }

 private:
  size_t page_;
  char* block_ = nullptr;
};

TEST_F(MenuApiTest, TextsAndPalettesRunningIntoUnreadableMemory) {
  GuardedBlock block;
  ASSERT_TRUE(block.ok());
  State().Initialised = true;
  State().DebugMode = 4;  // the call log reads the texts too

  // A text whose terminator is the last readable byte is a text.
  char* ended = block.LastBytes(5);
  std::memcpy(ended, "Name", 5);
  EXPECT_STREQ("Name", qldll_GetValueAsString("Other", ended));
  // Without a terminator before the unreadable page it is no text.
  char* endless = block.LastBytes(4);
  std::memcpy(endless, "Name", 4);
  qltest::DebugCapture debug;
  EXPECT_STREQ("kept", qldll_GetValueAsString(endless, "kept"));
  EXPECT_STREQ("", qldll_GetValueAsString("Name", endless));
  EXPECT_EQ(7, qldll_GetValueAsInt(endless, 7));
  EXPECT_FLOAT_EQ(0.25f, qldll_GetValueAsFloat(endless, 0.25f));
  const std::vector<std::string> expected = {
      "DLL call: qldll_GetValueAsString : (null), kept\n",
      UsageLine("QL_GetValueAsString: Invalid 'Name' parameter."),
      "DLL call: qldll_GetValueAsString - finished.\n",
      "DLL call: qldll_GetValueAsString : Name, (null)\n",
      UsageLine("QL_GetValueAsString: Invalid 'DefaultValue' parameter."),
      "DLL call: qldll_GetValueAsString - finished.\n",
      "DLL call: qldll_GetValueAsInt : (null), 7\n",
      UsageLine("QL_GetValueAsInt: Invalid 'Name' parameter."),
      "DLL call: qldll_GetValueAsInt - finished.\n",
      "DLL call: qldll_GetValueAsFloat : (null), 0.250000\n",
      UsageLine("QL_GetValueAsFloat: Invalid 'Name' parameter."),
      "DLL call: qldll_GetValueAsFloat - finished.\n",
  };
  EXPECT_EQ(expected, debug.Lines());

  // A palette one byte short of its 768 readable bytes is no palette.
  uint8_t palette[768] = {};
  palette[3 * 7] = 255;
  qldll_SetPalette(palette);
  ASSERT_EQ(7, ql::g_GamePaletteInverse.GetData()[0xf800]);
  uint8_t* shortPalette = reinterpret_cast<uint8_t*>(block.LastBytes(767));
  std::memset(shortPalette, 0, 767);
  debug.Clear();
  qldll_SetPalette(shortPalette);
  EXPECT_EQ(7, ql::g_GamePaletteInverse.GetData()[0xf800]);
  const std::vector<std::string> paletteLines = debug.Lines();
  ASSERT_EQ(3u, paletteLines.size());
  EXPECT_EQ(UsageLine("QL_SetPalette: Invalid 'pPaletteData' parameter."), paletteLines[1]);
  // All 768 readable bytes are a palette.
  uint8_t* fullPalette = reinterpret_cast<uint8_t*>(block.LastBytes(768));
  std::memset(fullPalette, 0, 768);
  qldll_SetPalette(fullPalette);
  EXPECT_EQ(0, ql::g_GamePaletteInverse.GetData()[0xf800]);
}
#endif

}  // namespace
}  // namespace qlmenu
