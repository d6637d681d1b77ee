// The library as the game sees it: loaded by file name at run time, its sixteen
// exported functions bound by name.
#pragma once

#include "QuillmossLudora.h"

namespace qlhost {

struct Library {
  void* handle = nullptr;
  PFN_qldll_Initialize Initialize = nullptr;
  PFN_qldll_ShutDown ShutDown = nullptr;
  PFN_qldll_EnterMenuSession EnterMenuSession = nullptr;
  PFN_qldll_IsTheMenuSessionComplete IsTheMenuSessionComplete = nullptr;
  PFN_qldll_DrawNextFrameIntoBuffer DrawNextFrameIntoBuffer = nullptr;
  PFN_qldll_GetNumberOfRectsToUpdate GetNumberOfRectsToUpdate = nullptr;
  PFN_qldll_GetUpdateRect GetUpdateRect = nullptr;
  PFN_qldll_HandleWindowsMessage HandleWindowsMessage = nullptr;
  PFN_qldll_SetPalette SetPalette = nullptr;
  PFN_qldll_GetValueAsString GetValueAsString = nullptr;
  PFN_qldll_GetValueAsInt GetValueAsInt = nullptr;
  PFN_qldll_GetValueAsFloat GetValueAsFloat = nullptr;
  PFN_qldll_GetLastErrorInformation GetLastErrorInformation = nullptr;
  PFN_qldll_GetDLLVersionAsString GetDLLVersionAsString = nullptr;
  PFN_qldll_GetDLLVersionAsInt GetDLLVersionAsInt = nullptr;
  PFN_qldll_IsASystemUpdateRequired IsASystemUpdateRequired = nullptr;
};

// Loads the library file and binds every export; false (with a line on
// standard error) when the file or an export is missing.
bool LoadLibraryFile(const char* path, Library* lib);

}  // namespace qlhost
