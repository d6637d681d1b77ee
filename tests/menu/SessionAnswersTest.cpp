// What the API answers without a running menu session: version texts, session
// and frame flags, rectangles, window messages, values and the game's palette.
#include <cstring>

#include "core/Localization.h"
#include "blit/Color.h"
#include "menu/APIGlobals.h"
#include "tests/menu/MenuTestSupport.h"

namespace qlmenu {
namespace {

TEST_F(MenuApiTest, VersionTextAndNumberBeforeStartUp) {
  qltest::DebugCapture debug;
  EXPECT_STREQ("Quillmoss Ludora DLL Version 1.0 Build 3", qldll_GetDLLVersionAsString());
  EXPECT_EQ(3, qldll_GetDLLVersionAsInt());
  EXPECT_FALSE(qldll_IsASystemUpdateRequired());
  EXPECT_STREQ("1.0 Build 3", ql::GetDllBuildText().GetText());
  EXPECT_TRUE(debug.Lines().empty());

  // The two words are listed for translators, each with a comment showing it in capitals.
  int found = 0;
  const ql::CLocalizableStringList& list = ql::LocalizableStringList();
  for (uint32_t i = 0; i < list.GetCount(); ++i) {
    const ql::CTextString& text = *list.GetEntry(i).value;
    if (text == "Version" || text == "Build") {
      ++found;
      const std::string capitals = text == "Version" ? "VERSION" : "BUILD";
      EXPECT_NE(nullptr, std::strstr(list.GetEntry(i).comment, capitals.c_str())) << text.GetText();
    }
  }
  EXPECT_EQ(2, found);
}

// Initialised by a start-up that then failed: no session is entered, the
// failure's text stays, and completion is reported at once.
TEST_F(MenuApiTest, WithoutAStartUpThatSucceededNoSessionIsEntered) {
  State().Initialised = true;
  ql::GetAPIGlobals().LastErrorText = "an earlier failure";
  EXPECT_EQ(5, qldll_EnterMenuSession(1, 1280, 720));
  EXPECT_STREQ("an earlier failure", ql::GetAPIGlobals().LastErrorText);
  EXPECT_FALSE(State().InSession);
  EXPECT_FALSE(State().SessionEverEntered);
  EXPECT_FALSE(State().Active);
  EXPECT_EQ(nullptr, State().Surface);

  EXPECT_TRUE(qldll_IsTheMenuSessionComplete());
  EXPECT_FALSE(State().InSession);
  EXPECT_TRUE(qldll_IsTheMenuSessionComplete());
}

TEST_F(MenuApiTest, FramesAndRectangleQueriesKeepTheirFlags) {
  State().Initialised = State().InSession = true;
  uint8_t buffer[64] = {};
  EXPECT_EQ(0, qldll_GetNumberOfRectsToUpdate());
  EXPECT_TRUE(State().RectsUsed);
  EXPECT_TRUE(State().RectsAskedThisFrame);

  qldll_DrawNextFrameIntoBuffer(buffer, 16, 4, 0, false, false);
  EXPECT_FALSE(State().RectsAskedThisFrame);  // a new frame began
  EXPECT_FALSE(State().MinimalDrawSeen);
  qldll_DrawNextFrameIntoBuffer(buffer, 16, 4, 1, false, false);
  EXPECT_TRUE(State().MinimalDrawSeen);
  EXPECT_EQ(std::vector<uint8_t>(64, 0), std::vector<uint8_t>(buffer, buffer + 64));  // nothing drawn

  qltest::DebugCapture debug;
  EXPECT_EQ(0, qldll_GetNumberOfRectsToUpdate());
  const QL_RECT rect = qldll_GetUpdateRect(0);
  EXPECT_EQ((std::vector<int32_t>{0, 0, 1, 1}), (std::vector<int32_t>{rect.left, rect.top, rect.right, rect.bottom}));
  EXPECT_EQ(std::vector<std::string>{UsageLine("QL_GetUpdateRect: Invalid 'Index' parameter.")}, debug.Lines());
}

TEST_F(MenuApiTest, WindowMessagesAreLeftToTheGame) {
  qltest::DebugCapture debug;
  State().Initialising = true;
  EXPECT_FALSE(qldll_HandleWindowsMessage(nullptr, 0x0010, 0, 0));
  State().Initialising = false;
  State().Initialised = true;
  for (uint32_t message : {0x0010u, 0x0100u, 0x0200u, 0x0201u, 0x0102u})
    EXPECT_FALSE(qldll_HandleWindowsMessage(reinterpret_cast<QL_HWND>(0x40), message, 1, 2)) << message;
  EXPECT_TRUE(debug.Lines().empty());
}

TEST_F(MenuApiTest, ValueQueriesAnswerTheirDefaults) {
  State().Initialised = true;
  const char* first = qldll_GetValueAsString("Sales Link", "http://example.com/order");
  EXPECT_STREQ("http://example.com/order", first);
  EXPECT_EQ(ql::GetAPIGlobals().ValueBuffer, first);
  // The library owns its copy: the game's default may go away.
  char scratch[] = "changing";
  const char* second = qldll_GetValueAsString("Other", scratch);
  std::strcpy(scratch, "changed!");
  EXPECT_STREQ("changing", second);
  EXPECT_EQ(-4, qldll_GetValueAsInt("Lives", -4));
  EXPECT_FLOAT_EQ(12.5f, qldll_GetValueAsFloat("Price", 12.5f));
}

// Text pointers from the game that cannot be read are taken as missing texts.
TEST_F(MenuApiTest, UnreadableTextArgumentsDoNotCrash) {
  State().Initialised = true;
  const char* bad = reinterpret_cast<const char*>(16);
  qltest::DebugCapture debug;
  EXPECT_STREQ("fallback", qldll_GetValueAsString(bad, "fallback"));
  EXPECT_STREQ("", qldll_GetValueAsString("Name", bad));
  EXPECT_EQ(9, qldll_GetValueAsInt(bad, 9));
  EXPECT_FLOAT_EQ(1.5f, qldll_GetValueAsFloat(bad, 1.5f));
  const std::vector<std::string> expected = {
      UsageLine("QL_GetValueAsString: Invalid 'Name' parameter."),
      UsageLine("QL_GetValueAsString: Invalid 'DefaultValue' parameter."),
      UsageLine("QL_GetValueAsInt: Invalid 'Name' parameter."),
      UsageLine("QL_GetValueAsFloat: Invalid 'Name' parameter."),
  };
  EXPECT_EQ(expected, debug.Lines());
}

TEST_F(MenuApiTest, PaletteBuildsTheColourLookup) {
  State().Initialised = true;
  uint8_t palette[768] = {};
  palette[3 * 7] = 255;          // entry 7: red
  palette[3 * 9 + 1] = 255;      // entry 9: green
  palette[3 * 200 + 2] = 255;    // entry 200: blue
  qldll_SetPalette(palette);
  const uint8_t* table = ql::g_GamePaletteInverse.GetData();
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(7, table[0xf800]);
  EXPECT_EQ(9, table[0x07e0]);
  EXPECT_EQ(200, table[0x001f]);
  EXPECT_EQ(0, table[0x0000]);

  // A missing or unreadable palette changes nothing.
  qltest::DebugCapture debug;
  qldll_SetPalette(nullptr);
  qldll_SetPalette(reinterpret_cast<const uint8_t*>(32));
  EXPECT_EQ(7, ql::g_GamePaletteInverse.GetData()[0xf800]);
  EXPECT_EQ(2u, debug.Lines().size());
}

}  // namespace
}  // namespace qlmenu
