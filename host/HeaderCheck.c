/* Compiles the public header as C, as a game written in C includes it, and pins
   the sizes a game's compiler must agree on. Built only, never run. */
#include "QuillmossLudora.h"

typedef char QlCheckRectSize[sizeof(QL_RECT) == 16 ? 1 : -1];
typedef char QlCheckCodeSize[sizeof(QL_ERROR_CODE) == 2 ? 1 : -1];
typedef char QlCheckBoolSize[sizeof(bool) == 1 ? 1 : -1];
typedef char QlCheckFloatSize[sizeof(float) == 4 ? 1 : -1];
typedef char QlCheckParamSize[sizeof(QL_WPARAM) == sizeof(void*) && sizeof(QL_LPARAM) == sizeof(void*) ? 1 : -1];

PFN_qldll_GetUpdateRect QlHeaderCheckPointer(void) { return 0; }
