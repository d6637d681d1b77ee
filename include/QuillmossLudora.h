/* QuillmossLudora: the library's exported functions, as a game calls them.
   C and C++; cdecl (the caller removes the arguments), undecorated names. */
#ifndef QUILLMOSSLUDORA_H
#define QUILLMOSSLUDORA_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

/* QUILLMOSSLUDORA_BUILDING: compiling the library itself (the functions are
   exported). QUILLMOSSLUDORA_STATIC: a program linked with the library's code
   directly, such as its tests (no import). Otherwise: a game using the DLL. */
#if defined(_WIN32)
#define QLDLL_CALL __cdecl
#if defined(QUILLMOSSLUDORA_BUILDING)
#define QLDLL_API __declspec(dllexport)
#elif defined(QUILLMOSSLUDORA_STATIC)
#define QLDLL_API
#else
#define QLDLL_API __declspec(dllimport)
#endif
#else
#define QLDLL_CALL
#if defined(QUILLMOSSLUDORA_BUILDING)
#define QLDLL_API __attribute__((visibility("default")))
#else
#define QLDLL_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes of qldll_Initialize and qldll_EnterMenuSession. */
#define QL_ERROR_CODE_NONE 0
#define QL_ERROR_CODE_PROBLEM_INITIALIZING_DLL 5
#define QL_ERROR_CODE_FOLDER_NOT_WRITABLE 6

/* DrawType of qldll_DrawNextFrameIntoBuffer. */
#define QL_DRAW_TYPE_FULL 0    /* clear the buffer and redraw the whole menu area */
#define QL_DRAW_TYPE_MINIMAL 1 /* draw only what changed */

/* BufferMode of qldll_DrawNextFrameIntoBuffer. */
#define QL_BUFFER_MODE_8BIT 0   /* palette indices (see qldll_SetPalette) */
#define QL_BUFFER_MODE_555 1    /* 16 bits, 5-5-5 */
#define QL_BUFFER_MODE_565 2    /* 16 bits, 5-6-5 */
#define QL_BUFFER_MODE_24BIT 3  /* bytes blue, green, red */
#define QL_BUFFER_MODE_32BIT 4  /* bytes blue, green, red, unused */

/* MenuType of qldll_EnterMenuSession. */
#define QL_MENU_TYPE_PURCHASE 0   /* the game's ordering pages */
#define QL_MENU_TYPE_REFERRAL 1   /* the catalogue of other games */
#define QL_MENU_TYPE_PURCHASE_2 2 /* the ordering pages, as 0 */

/* Version number the game's import library reports to qldll_Initialize. */
#define QL_LIB_VERSION_NUMBER 6

typedef int16_t QL_ERROR_CODE;

/* An update rectangle in game-buffer pixels; right and bottom exclusive. */
typedef struct QL_RECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} QL_RECT;

/* Window message arguments: a window handle and the pointer-sized WPARAM and LPARAM. */
typedef void* QL_HWND;
typedef uintptr_t QL_WPARAM;
typedef intptr_t QL_LPARAM;

QLDLL_API QL_ERROR_CODE QLDLL_CALL qldll_Initialize(int32_t ApplicationID, const char* ApplicationName,
                                                     int32_t DefaultChannelID, float ApplicationPrice,
                                                     int16_t DebugBuild, int32_t LibVersionNumber);
QLDLL_API void QLDLL_CALL qldll_ShutDown(void);
QLDLL_API QL_ERROR_CODE QLDLL_CALL qldll_EnterMenuSession(int16_t MenuType, int32_t MenuWidthInPixels,
                                                           int32_t MenuHeightInPixels);
QLDLL_API bool QLDLL_CALL qldll_IsTheMenuSessionComplete(void);
QLDLL_API void QLDLL_CALL qldll_DrawNextFrameIntoBuffer(void* pDestinationBuffer, int32_t BufferPitchInBytes,
                                                         int16_t BufferMode, int16_t DrawType,
                                                         bool NoSharedUpdate, bool LastUpdateFailedFlag);
QLDLL_API int32_t QLDLL_CALL qldll_GetNumberOfRectsToUpdate(void);
QLDLL_API QL_RECT QLDLL_CALL qldll_GetUpdateRect(int32_t Index);
QLDLL_API bool QLDLL_CALL qldll_HandleWindowsMessage(QL_HWND hWnd, uint32_t Message, QL_WPARAM wParam,
                                                      QL_LPARAM lParam);
QLDLL_API void QLDLL_CALL qldll_SetPalette(const uint8_t* pPaletteData);
QLDLL_API const char* QLDLL_CALL qldll_GetValueAsString(const char* Name, const char* DefaultValue);
QLDLL_API int32_t QLDLL_CALL qldll_GetValueAsInt(const char* Name, int32_t DefaultValue);
QLDLL_API float QLDLL_CALL qldll_GetValueAsFloat(const char* Name, float DefaultValue);
QLDLL_API const char* QLDLL_CALL qldll_GetLastErrorInformation(void);
QLDLL_API const char* QLDLL_CALL qldll_GetDLLVersionAsString(void);
QLDLL_API int32_t QLDLL_CALL qldll_GetDLLVersionAsInt(void);
QLDLL_API bool QLDLL_CALL qldll_IsASystemUpdateRequired(void);

/* The same functions as pointer types, for games that load the library at run time. */
typedef QL_ERROR_CODE(QLDLL_CALL* PFN_qldll_Initialize)(int32_t, const char*, int32_t, float, int16_t, int32_t);
typedef void(QLDLL_CALL* PFN_qldll_ShutDown)(void);
typedef QL_ERROR_CODE(QLDLL_CALL* PFN_qldll_EnterMenuSession)(int16_t, int32_t, int32_t);
typedef bool(QLDLL_CALL* PFN_qldll_IsTheMenuSessionComplete)(void);
typedef void(QLDLL_CALL* PFN_qldll_DrawNextFrameIntoBuffer)(void*, int32_t, int16_t, int16_t, bool, bool);
typedef int32_t(QLDLL_CALL* PFN_qldll_GetNumberOfRectsToUpdate)(void);
typedef QL_RECT(QLDLL_CALL* PFN_qldll_GetUpdateRect)(int32_t);
typedef bool(QLDLL_CALL* PFN_qldll_HandleWindowsMessage)(QL_HWND, uint32_t, QL_WPARAM, QL_LPARAM);
typedef void(QLDLL_CALL* PFN_qldll_SetPalette)(const uint8_t*);
typedef const char*(QLDLL_CALL* PFN_qldll_GetValueAsString)(const char*, const char*);
typedef int32_t(QLDLL_CALL* PFN_qldll_GetValueAsInt)(const char*, int32_t);
typedef float(QLDLL_CALL* PFN_qldll_GetValueAsFloat)(const char*, float);
typedef const char*(QLDLL_CALL* PFN_qldll_GetLastErrorInformation)(void);
typedef const char*(QLDLL_CALL* PFN_qldll_GetDLLVersionAsString)(void);
typedef int32_t(QLDLL_CALL* PFN_qldll_GetDLLVersionAsInt)(void);
typedef bool(QLDLL_CALL* PFN_qldll_IsASystemUpdateRequired)(void);

#ifdef __cplusplus
}
#endif

#endif /* QUILLMOSSLUDORA_H */
