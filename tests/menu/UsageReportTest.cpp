// The usage report of every export: each failed test's text, in order, on the
// debugger output, and in a box only when the debug mode is non-zero.
#include <functional>

#include "menu/APIGlobals.h"
#include "tests/menu/MenuTestSupport.h"

namespace qlmenu {
namespace {

using ql::CMenuSessionState;

// Runs a table of calls against the exported functions and checks what each one reports. A case
// prepares the session state, makes its call and lists the expected texts; one parameterised test
// walks the whole table once for each debug mode, resetting the shared state before each case. The
// texts are compared with the captured debugger output in both modes, and with the captured boxes
// when the mode is 1. A last test checks that calls with reported arguments still return usable
// values.
struct UsageCase {
  const char* label;
  std::function<void(CMenuSessionState&)> arrange;
  std::function<void()> call;
  std::vector<std::string> texts;
};

// Start-up is marked by setting the flag alone, so no product data is read and no session is
// entered.
void Initialised(CMenuSessionState& s) { s.Initialised = true; }
// Leaves the state as the reset made it, which the cases use as "before start-up".
void Nothing(CMenuSessionState&) {}

// Gives the palette case a non-null pointer; the nullptr case expects the 'pPaletteData' text
// instead.
const uint8_t kPalette[768] = {};
// Shared by the frame cases that must not draw the 'pDestinationBuffer' text. No test looks at its
// contents afterwards.
uint8_t g_buffer[64];

// The table is built on the first call and then shared by both debug modes. The lambdas capture
// nothing, so a case can hand something to the next one only through global state.
const std::vector<UsageCase>& Cases() {
  // The order of the texts is part of the expectation: wrong arguments come first, in parameter
  // order, then the missing earlier calls. EnterMenuSession(3, 0, -1) before start-up thus expects
  // three parameter texts followed by the one about QL_Initialize. An empty list means that the
  // call must report nothing. Texts are written here without the decoration that UsageLine adds
  // for the debugger.
  static const std::vector<UsageCase> cases = {
      {"shut down before start-up", Nothing, [] { qldll_ShutDown(); },
       {"QL_ShutDown: Must call QL_Initialize before calling this function."}},
      {"shut down after a session that never used the update rectangles",
       [](CMenuSessionState& s) { s.Initialised = s.SessionEverEntered = true; }, [] { qldll_ShutDown(); },
       {"QL_ShutDown: We detected that QL_GetNumberOfRectsToUpdate was never called. We recommended that the update "
        "rect system is used to ensure fast GUI response.",
        "QL_ShutDown: We detected that QL_DrawNextFrameIntoBuffer was never called with 'DrawType' set to "
        "'QL_DRAW_TYPE_MINIMAL'. We recommended that the update rect system is used to ensure fast GUI response."}},
      {"shut down with a system update pending",
       [](CMenuSessionState& s) { s.Initialised = s.SessionEverEntered = s.UpdateRequired = true; },
       [] { qldll_ShutDown(); },
       {"QL_ShutDown: We detected that QL_GetNumberOfRectsToUpdate was never called. We recommended that the update "
        "rect system is used to ensure fast GUI response."}},
      {"shut down after a session that used the update rectangles",
       [](CMenuSessionState& s) { s.Initialised = s.SessionEverEntered = s.RectsUsed = s.MinimalDrawSeen = true; },
       [] { qldll_ShutDown(); }, {}},
      {"every menu-session argument wrong, before start-up", Nothing, [] { qldll_EnterMenuSession(3, 0, -1); },
       {"QL_EnterMenuSession: Invalid 'MenuType' parameter.",
        "QL_EnterMenuSession: Invalid 'MenuWidthInPixels' parameter.",
        "QL_EnterMenuSession: Invalid 'MenuHeightInPixels' parameter.",
        "QL_EnterMenuSession: Must call QL_Initialize before calling this function."}},
      {"negative menu type", Initialised, [] { qldll_EnterMenuSession(-1, 800, 600); },
       {"QL_EnterMenuSession: Invalid 'MenuType' parameter."}},
      {"a correct menu session", Initialised, [] { qldll_EnterMenuSession(2, 1024, 768); }, {}},
      {"session completion before start-up", Nothing, [] { qldll_IsTheMenuSessionComplete(); },
       {"QL_IsTheMenuSessionComplete: Must call QL_Initialize before calling this function."}},
      {"every frame argument wrong, before start-up", Nothing,
       [] { qldll_DrawNextFrameIntoBuffer(nullptr, 640, 5, 2, false, false); },
       {"QL_DrawNextFrameIntoBuffer: Invalid 'pDestinationBuffer' parameter.",
        "QL_DrawNextFrameIntoBuffer: Invalid 'BufferMode' parameter.",
        "QL_DrawNextFrameIntoBuffer: Invalid 'DrawType' parameter.",
        "QL_DrawNextFrameIntoBuffer: Must call QL_Initialize before calling this function.",
        "QL_DrawNextFrameIntoBuffer: Must call QL_EnterMenuSession before calling this function."}},
      {"a frame outside a session", Initialised, [] { qldll_DrawNextFrameIntoBuffer(g_buffer, 16, -1, 1, false, false); },
       {"QL_DrawNextFrameIntoBuffer: Invalid 'BufferMode' parameter.",
        "QL_DrawNextFrameIntoBuffer: Must call QL_EnterMenuSession before calling this function."}},
      {"a correct frame in a session", [](CMenuSessionState& s) { s.Initialised = s.InSession = true; },
       [] { qldll_DrawNextFrameIntoBuffer(g_buffer, 16, 4, 0, true, false); }, {}},
      {"rectangle count before start-up", Nothing, [] { qldll_GetNumberOfRectsToUpdate(); },
       {"QL_GetNumberOfRectsToUpdate: Must call QL_Initialize before calling this function."}},
      {"rectangle before start-up", Nothing, [] { qldll_GetUpdateRect(-1); },
       {"QL_GetUpdateRect: Invalid 'Index' parameter.",
        "QL_GetUpdateRect: Must call QL_Initialize before calling this function.",
        "QL_GetUpdateRect: Must call QL_GetNumberOfRectsToUpdate before calling this function."}},
      {"rectangle 0 of an empty list after the count", [](CMenuSessionState& s) { s.Initialised = true; },
       [] {
         // Has to come first: without the count, the next call would also report that
         // QL_GetNumberOfRectsToUpdate is missing, as the case above shows.
         qldll_GetNumberOfRectsToUpdate();
         // Index 0 is not negative, but it is still past the end of an empty list, so the index
         // check depends on the number of rectangles.
         qldll_GetUpdateRect(0);
       },
       {"QL_GetUpdateRect: Invalid 'Index' parameter."}},
      {"window message before start-up", Nothing, [] { qldll_HandleWindowsMessage(nullptr, 0x0200, 0, 0); },
       {"QL_HandleWindowsMessage: Must call QL_Initialize before calling this function."}},
      {"window message while start-up runs", [](CMenuSessionState& s) { s.Initialising = true; },
       [] { qldll_HandleWindowsMessage(nullptr, 0x0200, 0, 0); }, {}},
      {"missing palette before start-up", Nothing, [] { qldll_SetPalette(nullptr); },
       {"QL_SetPalette: Invalid 'pPaletteData' parameter.",
        "QL_SetPalette: Must call QL_Initialize before calling this function."}},
      {"a palette after start-up", Initialised, [] { qldll_SetPalette(kPalette); }, {}},
      {"string value without texts, before start-up", Nothing, [] { qldll_GetValueAsString(nullptr, nullptr); },
       {"QL_GetValueAsString: Invalid 'Name' parameter.", "QL_GetValueAsString: Invalid 'DefaultValue' parameter.",
        "QL_GetValueAsString: Must call QL_Initialize before calling this function."}},
      {"integer value without a name and with default 0", Nothing, [] { qldll_GetValueAsInt(nullptr, 0); },
       {"QL_GetValueAsInt: Invalid 'Name' parameter.", "QL_GetValueAsInt: Invalid 'DefaultValue' parameter.",
        "QL_GetValueAsInt: Must call QL_Initialize before calling this function."}},
      {"float value without a name and with default 0", Nothing, [] { qldll_GetValueAsFloat(nullptr, 0.0f); },
       {"QL_GetValueAsFloat: Invalid 'Name' parameter.", "QL_GetValueAsFloat: Invalid 'DefaultValue' parameter.",
        "QL_GetValueAsFloat: Must call QL_Initialize before calling this function."}},
      {"correct value queries", Initialised,
       [] {
         // The three defaults avoid nullptr, 0 and 0.0f, since the cases above show that each of
         // those draws the 'DefaultValue' text.
         qldll_GetValueAsString("Name", "");
         qldll_GetValueAsInt("Name", -1);
         qldll_GetValueAsFloat("Name", 0.5f);
       },
       {}},
      {"last error before start-up", Nothing, [] { qldll_GetLastErrorInformation(); },
       {"QL_GetLastErrorInformation: Must call QL_Initialize before calling this function."}},
      {"version and update queries before start-up", Nothing,
       [] {
         // These three queries need no start-up, so a start-up check added to one of them would
         // fail this case.
         qldll_GetDLLVersionAsString();
         qldll_GetDLLVersionAsInt();
         qldll_IsASystemUpdateRequired();
       },
       {}},
      {"working folder saved twice", Nothing,
       [] {
         // The first call finds no stored folder and is silent, the second finds the folder of the
         // first and reports it. The closing call must add no text of its own.
         ql::DoPreAPICallCode();
         ql::DoPreAPICallCode();
         ql::DoPostAPICallCode();
       },
       {"DoPreAPICallCode: Tried to overwrite stored working folder string."}},
  };
  return cases;
}

// The test parameter is the debug mode; the fixture supplies the session state through State().
class UsageReportTest : public MenuApiTest, public ::testing::WithParamInterface<int> {};

TEST_P(UsageReportTest, EachFailedTestIsReportedInOrder) {
  const int debugMode = GetParam();
  for (const UsageCase& c : Cases()) {
    SCOPED_TRACE(c.label);
    // The state is global, so flags set by the previous case would otherwise change which texts
    // are reported. The debug mode and the case's own flags are set after the reset so that it
    // cannot undo them.
    State().ResetForTests();
    State().DebugMode = debugMode;
    c.arrange(State());
    // The captured boxes are kept outside this test and would still hold those of the previous
    // case.
    qltest::CapturedBoxes().clear();
    // Created after the arranging step and destroyed at the end of each round, so every case
    // compares its own lines only.
    qltest::DebugCapture debug;
    c.call();

    std::vector<std::string> lines;
    for (const std::string& text : c.texts) lines.push_back(UsageLine(text));
    // Comparing whole lists catches a missing, an extra and a misplaced text alike.
    EXPECT_EQ(lines, debug.Lines());
    if (debugMode == 0) {
      EXPECT_TRUE(qltest::CapturedBoxes().empty());
      continue;
    }
    // An assertion rather than an expectation, because the loop below indexes the boxes by the
    // number of texts. A mismatch ends the remaining cases of this debug mode.
    ASSERT_EQ(c.texts.size(), qltest::CapturedBoxes().size());
    for (size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_EQ("Error In QuillmossLudora API Usage", qltest::CapturedBoxes()[i].caption);
      // The box shows the bare text, while the debugger line is the same text passed through
      // UsageLine.
      EXPECT_EQ(c.texts[i], qltest::CapturedBoxes()[i].text);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DebugModes, UsageReportTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // The names become part of the test names, where GoogleTest accepts no
                           // spaces or punctuation and no duplicates.
                           return info.param == 0 ? std::string("NoBox") : std::string("WithBox");
                         });

// A reported call still does its work with the values given.
TEST_F(MenuApiTest, ReportedCallsStillAnswer) {
  qltest::DebugCapture debug;
  // A default of 0 is reported as invalid, yet it is still the answer for an unknown name.
  EXPECT_EQ(0, qldll_GetValueAsInt("Absent", 0));
  // A null default comes back as an empty string; EXPECT_STREQ would fail on a null pointer.
  EXPECT_STREQ("", qldll_GetValueAsString("Absent", nullptr));
  EXPECT_EQ(5, qldll_EnterMenuSession(7, 0, 0)) << "not started: no session";
  const QL_RECT rect = qldll_GetUpdateRect(3);
  // The answer for an index without a rectangle is 0, 0, 1, 1. Copying the sides into vectors
  // makes a failure print all four values.
  EXPECT_EQ((std::vector<int32_t>{0, 0, 1, 1}), (std::vector<int32_t>{rect.left, rect.top, rect.right, rect.bottom}));
  // Confirms that these calls really were reported; the exact lines are the concern of the table
  // above.
  EXPECT_FALSE(debug.Lines().empty());
}

}  // namespace
}  // namespace qlmenu
