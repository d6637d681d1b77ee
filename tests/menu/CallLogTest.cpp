// The call log of debug mode 4: one line before and one after every export, with
// the value list of its parameters; nothing is logged in the other modes.
#include <functional>

#include "tests/menu/MenuTestSupport.h"

namespace qlmenu {
namespace {

// One export call and the exact debug output it must cause. The lines stand in output order, so a
// usage message the export reports falls between the line before the call and its "finished" line.
struct LogCase {
  const char* label;
  std::function<void()> call;
  std::vector<std::string> lines;
};

// Builds an expected line from the fixed prefix and the newline: "qldll_ShutDown" becomes "DLL
// call: qldll_ShutDown\n". Usage messages don't go through here but through UsageLine.
std::string Call(const std::string& text) { return "DLL call: " + text + "\n"; }

class CallLogTest : public MenuApiTest {
 protected:
  // Sets the flag directly instead of running start-up, so the registry and the library file play
  // no part in these tests.
  void SetUp() override {
    MenuApiTest::SetUp();
    State().Initialised = true;
  }
};

TEST_F(CallLogTest, ExportsLogTheirNameAndValues) {
  // The expected texts fix the format by parameter type: pointers and the two message parameters
  // as 0x with eight hex digits, the message number in decimal (0x201 is 513), bools as 1 or 0,
  // floats with six decimals, and a null or unreadable text as (null).
  const std::vector<LogCase> cases = {
      {"menu session", [] { qldll_EnterMenuSession(1, 800, 600); },
       {Call("qldll_EnterMenuSession : 1, 800, 600"), Call("qldll_EnterMenuSession - finished.")}},
      {"no parameters", [] { qldll_GetDLLVersionAsInt(); },
       {Call("qldll_GetDLLVersionAsInt"), Call("qldll_GetDLLVersionAsInt - finished.")}},
      {"frame", [] { qldll_DrawNextFrameIntoBuffer(reinterpret_cast<void*>(0x1234), 640, 2, 1, true, false); },
       {Call("qldll_DrawNextFrameIntoBuffer : 0x00001234, 640, 2, 1, 1, 0"),
        UsageLine("QL_DrawNextFrameIntoBuffer: Must call QL_EnterMenuSession before calling this function."),
        Call("qldll_DrawNextFrameIntoBuffer - finished.")}},
      {"window message", [] { qldll_HandleWindowsMessage(reinterpret_cast<QL_HWND>(0xab), 0x201, 1, 0x00640032); },
       {Call("qldll_HandleWindowsMessage : 0x000000ab, 513, 0x00000001, 0x00640032"),
        Call("qldll_HandleWindowsMessage - finished.")}},
      {"rectangle", [] { qldll_GetUpdateRect(7); },
       {Call("qldll_GetUpdateRect : 7"), UsageLine("QL_GetUpdateRect: Invalid 'Index' parameter."),
        UsageLine("QL_GetUpdateRect: Must call QL_GetNumberOfRectsToUpdate before calling this function."),
        Call("qldll_GetUpdateRect - finished.")}},
      {"missing text", [] { qldll_GetValueAsString(nullptr, "Blue"); },
       {Call("qldll_GetValueAsString : (null), Blue"), UsageLine("QL_GetValueAsString: Invalid 'Name' parameter."),
        Call("qldll_GetValueAsString - finished.")}},
      {"unreadable text taken as missing", [] { qldll_GetValueAsInt(reinterpret_cast<const char*>(16), 3); },
       {Call("qldll_GetValueAsInt : (null), 3"), UsageLine("QL_GetValueAsInt: Invalid 'Name' parameter."),
        Call("qldll_GetValueAsInt - finished.")}},
      {"float value", [] { qldll_GetValueAsFloat("Speed", 2.5f); },
       {Call("qldll_GetValueAsFloat : Speed, 2.500000"), Call("qldll_GetValueAsFloat - finished.")}},
      {"shut down", [] { qldll_ShutDown(); }, {Call("qldll_ShutDown"), Call("qldll_ShutDown - finished.")}},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The reset comes before the two assignments so that the mode and the flag hold for this call,
    // and nothing an earlier case left in the state, such as the shut down, reaches it.
    State().ResetForTests();
    State().DebugMode = 4;
    State().Initialised = true;
    // A new capture per case, so the list holds this call's lines alone.
    qltest::DebugCapture debug;
    c.call();
    EXPECT_EQ(c.lines, debug.Lines());
  }
}

TEST_F(CallLogTest, OtherDebugModesLogNothing) {
  // The modes on both sides of 4 show that logging hangs on that one value, not on a non-zero or a
  // higher mode.
  for (int mode : {0, 1, 2, 3, 5}) {
    State().DebugMode = mode;
    qltest::DebugCapture debug;
    qldll_EnterMenuSession(1, 800, 600);
    qldll_IsTheMenuSessionComplete();
    EXPECT_TRUE(debug.Lines().empty()) << "debug mode " << mode;
  }
}

using StartupLogTest = StartupTest;

// Start-up reads debug mode 4 from the registry: only the line after the call is
// logged, and it repeats the parameters.
TEST_F(StartupLogTest, InitializeLogsItsFinishedLineOnceTheModeIsRead) {
  // The mode is only in the registry when the call begins, so the line before the call is not
  // logged. The finished line therefore has to carry the parameters itself.
  SetProductValue("DebugMode", 4);
  qltest::DebugCapture debug;
  ASSERT_EQ(0, Initialize());
  // The price prints as 19.950001 because 19.95 has no exact float value.
  EXPECT_EQ(std::vector<std::string>{Call(
                "qldll_Initialize - finished. Parameters were: 1001, Sample Game, 5, 19.950001, 0, 6")},
            debug.Lines());
}

TEST_F(StartupLogTest, InitializeLogsBothLinesWhenTheModeIsAlreadyOn) {
  SetProductValue("DebugMode", 4);
  // With the mode already set in the state, the opening line is logged as well.
  State().DebugMode = 4;
  qltest::DebugCapture debug;
  // A null name is reported between the two lines, yet the call still returns 0.
  ASSERT_EQ(0, Initialize(nullptr));
  const std::vector<std::string> expected = {
      Call("qldll_Initialize : 1001, (null), 5, 19.950001, 0, 6"),
      UsageLine("QL_Initialize: 'ApplicationName' parameter must contain the application name."),
      Call("qldll_Initialize - finished. Parameters were: 1001, (null), 5, 19.950001, 0, 6"),
  };
  EXPECT_EQ(expected, debug.Lines());
}

}  // namespace
}  // namespace qlmenu
