// The sixteen exported functions a game calls: each logs the call (debug mode 4),
// switches to the library's folder when it touches files or drawing, and calls its QL_ function.
#include <exception>
#include <type_traits>

#include "QuillmossLudora.h"
#include "core/TextString.h"
#include "menu/APIGlobals.h"
#include "menu/MenuSessionState.h"
#include "menu/Startup.h"
#include "menu/ValueStore.h"
#include "menu/WindowMessageEntry.h"

namespace ql {
namespace {

// How one export frames its call.
struct ExportFrame {
  // The first part of both log lines, and the argument the test hook receives.
  const char* name;
  bool framed;               // DoPreAPICallCode and DoPostAPICallCode around the call
  bool finishedWithValues;   // the finished line repeats the value list
};

// Each value is the row number of its export in kExports, so the two lists must keep the same
// order; a value moved in one alone would log a wrong name and take another export's framing.
// kExportCount stays last, since it sizes the table.
enum ExportIndex {
  kInitialize, kShutDown, kEnterMenuSession, kIsTheMenuSessionComplete, kDrawNextFrameIntoBuffer,
  kGetNumberOfRectsToUpdate, kGetUpdateRect, kHandleWindowsMessage, kSetPalette, kGetValueAsString,
  kGetValueAsInt, kGetValueAsFloat, kGetLastErrorInformation, kGetDLLVersionAsString, kGetDLLVersionAsInt,
  kIsASystemUpdateRequired, kExportCount
};

// A framed row pays for two folder switches and takes part in the nesting count; an unframed one
// leaves the working folder as it finds it. Only the first row repeats its values when finished. A
// row left out at the end would still compile, with a null name and both flags false.
constexpr ExportFrame kExports[kExportCount] = {
    {"qldll_Initialize", true, true},
    {"qldll_ShutDown", true, false},
    {"qldll_EnterMenuSession", true, false},
    {"qldll_IsTheMenuSessionComplete", false, false},
    {"qldll_DrawNextFrameIntoBuffer", true, false},
    {"qldll_GetNumberOfRectsToUpdate", false, false},
    {"qldll_GetUpdateRect", false, false},
    {"qldll_HandleWindowsMessage", false, false},
    {"qldll_SetPalette", true, false},
    {"qldll_GetValueAsString", true, false},
    {"qldll_GetValueAsInt", true, false},
    {"qldll_GetValueAsFloat", true, false},
    {"qldll_GetLastErrorInformation", false, false},
    {"qldll_GetDLLVersionAsString", false, false},
    {"qldll_GetDLLVersionAsInt", false, false},
    {"qldll_IsASystemUpdateRequired", false, false},
};

// The value list of an export without parameters.
CTextString NoValues() { return CTextString(); }

// A text argument for the log: "(null)" stands for a missing text.
const char* LoggedText(const char* text) { return text ? text : "(null)"; }

// A pointer-sized value for "0x%.8llx": eight digits on the 32-bit library, all
// of them on a 64-bit build.
unsigned long long LoggedBits(uintptr_t value) { return value; }
// Both overloads widen to unsigned long long, so "%llx" gets an argument of the size it reads on
// the 32-bit library too.
unsigned long long LoggedBits(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

// With values "3" the line for qldll_GetUpdateRect reads "qldll_GetUpdateRect : 3"; with an empty
// list the separator is dropped and the name stands alone. LogAPICall adds the prefix and the line
// end.
void LogCall(const ExportFrame& frame, const CTextString& values) {
  CTextString line(frame.name);
  if (values.IsNotEmpty()) {
    line += " : ";
    line += values;
  }
  LogAPICall(line);
}

// Gives "qldll_SetPalette - finished." for a plain row. A row with finishedWithValues goes on with
// " Parameters were: " and the same list the first line had.
void LogFinished(const ExportFrame& frame, const CTextString& values) {
  CTextString line(frame.name);
  line += " - finished.";
  if (frame.finishedWithValues) {
    line += " Parameters were: ";
    line += values;
  }
  LogAPICall(line);
}

// Counts the exports running one inside the other (also when a test's fatal
// error leaves by an exception); the outermost runs a shut-down asked for
// inside it once it is done.
class CExportDepth {
 public:
  // Counting in a constructor and destructor keeps the depth balanced on every way out of
  // RunExport, a thrown exception included.
  CExportDepth() { ++GetAPIGlobals().ExportDepth; }
  ~CExportDepth() { --GetAPIGlobals().ExportDepth; }
  CExportDepth(const CExportDepth&) = delete;
  CExportDepth& operator=(const CExportDepth&) = delete;
};

// Declared ahead because the two call each other: RunExport's last step runs this, and this calls
// qldll_ShutDown, which goes through RunExport.
void RunPendingShutDown();

// The export frame: log, folder switch, the call, folder restore, log again (the
// log test is repeated, so a call that changes the debug mode logs accordingly).
template <class Describe, class Call>
auto RunExport(ExportIndex index, Describe describe, Call call) -> decltype(call()) {
  // Must be declared before the depth counter. Locals are destroyed in reverse order, so the
  // counter has already gone down when this destructor tests for 0; the other way round the
  // outermost export would still see 1 and the pending shut-down would never run.
  struct Outermost {
    ~Outermost() {
      const CAPIGlobals& api = GetAPIGlobals();
      // An inner export sees a depth of 1 or more and leaves the request to the outer one. While
      // an exception unwinds nothing is run either, as a second exception leaving a destructor
      // would end the process; the flag stays set.
      if (api.ExportDepth == 0 && api.ShutDownPending && std::uncaught_exceptions() == 0) RunPendingShutDown();
    }
  } outermost;
  CExportDepth depth;
  const ExportFrame& frame = kExports[index];
  // The values are formatted only when the log is on, so a normal frame builds no text here.
  if (IsAPICallLogEnabled()) LogCall(frame, describe());
  if (frame.framed) DoPreAPICallCode();
  if (ExportCallHook hook = GetExportCallHook()) hook(frame.name);
  // Runs once the call has returned: the game's folder comes back first, then the finished line is
  // written. It pairs with the DoPreAPICallCode above, so both test the same flag of the row.
  auto finish = [&] {
    if (frame.framed) DoPostAPICallCode();
    if (IsAPICallLogEnabled()) LogFinished(frame, describe());
  };
  // A void call has no result to keep. Otherwise the result is held in a local, so that the folder
  // is restored and the line logged before it goes back to the game.
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
    finish();
  } else {
    auto result = call();
    finish();
    return result;
  }
}

// Called with no export running, so the qldll_ShutDown below is an outermost export of its own,
// with its own folder switch and log lines.
void RunPendingShutDown() {
  CAPIGlobals& api = GetAPIGlobals();
  // Cleared before the call: qldll_ShutDown brings the depth from 0 to 1 and back to 0, and with
  // the flag still set its own end would come here again.
  api.ShutDownPending = false;
  // The outer call may have answered the game with the value text: it stays
  // until the next string query.
  char* answered = api.ValueBuffer;
  // Detached, so that freeing ValueBuffer during the shut-down can't free the text the game has
  // just been given. Afterwards any buffer made meanwhile is freed and the answered one put back
  // under the record's ownership.
  api.ValueBuffer = nullptr;
  qldll_ShutDown();
  api.FreeValueBuffer();
  api.ValueBuffer = answered;
}

}  // namespace
}  // namespace ql

using ql::RunExport;

extern "C" {

// The name is checked before the lambdas use it: both capture by reference, so the log and
// QL_Initialize see the same pointer, null when it was unreadable.
QLDLL_API QL_ERROR_CODE QLDLL_CALL qldll_Initialize(int32_t ApplicationID, const char* ApplicationName,
                                                     int32_t DefaultChannelID, float ApplicationPrice,
                                                     int16_t DebugBuild, int32_t LibVersionNumber) {
  ApplicationName = ql::CheckedTextArgument(ApplicationName);
  auto describe = [&] {
    ql::CTextString values;
    // For the values 7, null, 2, 9.5, 0 and 1 the list reads "7, (null), 2, 9.500000, 0, 1".
    values.Format("%d, %s, %d, %f, %d, %d", ApplicationID, ql::LoggedText(ApplicationName), DefaultChannelID,
                  static_cast<double>(ApplicationPrice), DebugBuild, LibVersionNumber);
    return values;
  };
  return RunExport(ql::kInitialize, describe, [&] {
    return ql::QL_Initialize(ApplicationID, ApplicationName, DefaultChannelID, ApplicationPrice, DebugBuild,
                             LibVersionNumber);
  });
}

// Also the way in for a postponed shut-down, which is therefore framed and logged like one the
// game asks for directly.
QLDLL_API void QLDLL_CALL qldll_ShutDown(void) { RunExport(ql::kShutDown, ql::NoValues, ql::QL_ShutDown); }

// Framed for the length of this call only; each later frame switches the folder again for itself.
QLDLL_API QL_ERROR_CODE QLDLL_CALL qldll_EnterMenuSession(int16_t MenuType, int32_t MenuWidthInPixels,
                                                           int32_t MenuHeightInPixels) {
  auto describe = [&] {
    ql::CTextString values;
    values.Format("%d, %d, %d", MenuType, MenuWidthInPixels, MenuHeightInPixels);
    return values;
  };
  return RunExport(ql::kEnterMenuSession, describe,
                   [&] { return ql::QL_EnterMenuSession(MenuType, MenuWidthInPixels, MenuHeightInPixels); });
}

// Unframed, so asking this every frame costs no folder switch.
QLDLL_API bool QLDLL_CALL qldll_IsTheMenuSessionComplete(void) {
  return RunExport(ql::kIsTheMenuSessionComplete, ql::NoValues, ql::QL_IsTheMenuSessionComplete);
}

// The buffer pointer is only printed as a number here, never read, so logging is harmless even for
// a null or bad one.
QLDLL_API void QLDLL_CALL qldll_DrawNextFrameIntoBuffer(void* pDestinationBuffer, int32_t BufferPitchInBytes,
                                                         int16_t BufferMode, int16_t DrawType, bool NoSharedUpdate,
                                                         bool LastUpdateFailedFlag) {
  auto describe = [&] {
    ql::CTextString values;
    values.Format("0x%.8llx, %d, %d, %d, %d, %d", ql::LoggedBits(pDestinationBuffer), BufferPitchInBytes, BufferMode,
                  DrawType, NoSharedUpdate ? 1 : 0, LastUpdateFailedFlag ? 1 : 0);
    return values;
  };
  RunExport(ql::kDrawNextFrameIntoBuffer, describe, [&] {
    ql::QL_DrawNextFrameIntoBuffer(pDestinationBuffer, BufferPitchInBytes, BufferMode, DrawType, NoSharedUpdate,
                                   LastUpdateFailedFlag);
  });
}

QLDLL_API int32_t QLDLL_CALL qldll_GetNumberOfRectsToUpdate(void) {
  return RunExport(ql::kGetNumberOfRectsToUpdate, ql::NoValues, ql::QL_GetNumberOfRectsToUpdate);
}

// The internal rectangle is copied edge by edge into the public QL_RECT, which keeps CUpdateRect
// out of the exported interface.
QLDLL_API QL_RECT QLDLL_CALL qldll_GetUpdateRect(int32_t Index) {
  auto describe = [&] {
    ql::CTextString values;
    values.Format("%d", Index);
    return values;
  };
  const ql::CUpdateRect rect = RunExport(ql::kGetUpdateRect, describe, [&] { return ql::QL_GetUpdateRect(Index); });
  return QL_RECT{rect.left, rect.top, rect.right, rect.bottom};
}

// Unframed for a reason: the game's window procedure can call this while a framed export is
// showing a box, and a framed call nested in another is reported as misuse.
QLDLL_API bool QLDLL_CALL qldll_HandleWindowsMessage(QL_HWND hWnd, uint32_t Message, QL_WPARAM wParam,
                                                      QL_LPARAM lParam) {
  auto describe = [&] {
    ql::CTextString values;
    // The cast makes lParam unsigned at pointer size: -1 prints as 0xffffffff on a 32-bit build
    // and as sixteen f digits on a 64-bit one.
    values.Format("0x%.8llx, %d, 0x%.8llx, 0x%.8llx", ql::LoggedBits(hWnd), static_cast<int>(Message),
                  ql::LoggedBits(wParam), ql::LoggedBits(static_cast<uintptr_t>(lParam)));
    return values;
  };
  return RunExport(ql::kHandleWindowsMessage, describe,
                   [&] { return ql::QL_HandleWindowsMessage(hWnd, Message, wParam, lParam); });
}

// The log shows the palette's address, not its colours.
QLDLL_API void QLDLL_CALL qldll_SetPalette(const uint8_t* pPaletteData) {
  auto describe = [&] {
    ql::CTextString values;
    values.Format("0x%.8llx", ql::LoggedBits(pPaletteData));
    return values;
  };
  RunExport(ql::kSetPalette, describe, [&] { ql::QL_SetPalette(pPaletteData); });
}

// Either text may become null through the check and is then logged as "(null)". The answer can be
// the record's ValueBuffer, which is why RunPendingShutDown sets that buffer aside.
QLDLL_API const char* QLDLL_CALL qldll_GetValueAsString(const char* Name, const char* DefaultValue) {
  Name = ql::CheckedTextArgument(Name);
  DefaultValue = ql::CheckedTextArgument(DefaultValue);
  auto describe = [&] {
    ql::CTextString values;
    values.Format("%s, %s", ql::LoggedText(Name), ql::LoggedText(DefaultValue));
    return values;
  };
  return RunExport(ql::kGetValueAsString, describe, [&] { return ql::QL_GetValueAsString(Name, DefaultValue); });
}

// The checked name serves the log and the lookup alike; the default is passed on unchanged.
QLDLL_API int32_t QLDLL_CALL qldll_GetValueAsInt(const char* Name, int32_t DefaultValue) {
  Name = ql::CheckedTextArgument(Name);
  auto describe = [&] {
    ql::CTextString values;
    values.Format("%s, %d", ql::LoggedText(Name), DefaultValue);
    return values;
  };
  return RunExport(ql::kGetValueAsInt, describe, [&] { return ql::QL_GetValueAsInt(Name, DefaultValue); });
}

// Only the logged default is widened to double, which "%f" expects; the query gets the float
// itself.
QLDLL_API float QLDLL_CALL qldll_GetValueAsFloat(const char* Name, float DefaultValue) {
  Name = ql::CheckedTextArgument(Name);
  auto describe = [&] {
    ql::CTextString values;
    values.Format("%s, %f", ql::LoggedText(Name), static_cast<double>(DefaultValue));
    return values;
  };
  return RunExport(ql::kGetValueAsFloat, describe, [&] { return ql::QL_GetValueAsFloat(Name, DefaultValue); });
}

// Unframed: it hands out a pointer and needs no folder.
QLDLL_API const char* QLDLL_CALL qldll_GetLastErrorInformation(void) {
  return RunExport(ql::kGetLastErrorInformation, ql::NoValues, ql::QL_GetLastErrorInformation);
}

QLDLL_API const char* QLDLL_CALL qldll_GetDLLVersionAsString(void) {
  return RunExport(ql::kGetDLLVersionAsString, ql::NoValues, ql::QL_GetDLLVersionAsString);
}

QLDLL_API int32_t QLDLL_CALL qldll_GetDLLVersionAsInt(void) {
  return RunExport(ql::kGetDLLVersionAsInt, ql::NoValues, ql::QL_GetDLLVersionAsInt);
}

QLDLL_API bool QLDLL_CALL qldll_IsASystemUpdateRequired(void) {
  return RunExport(ql::kIsASystemUpdateRequired, ql::NoValues, ql::QL_IsASystemUpdateRequired);
}

}  // extern "C"
