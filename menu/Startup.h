// Start-up and shut-down of the library, the product's registry keys and settings,
// and the shared product folders. Used by the exports and the shared-folder update.
#pragma once

#include <cstdint>

#include "core/TextString.h"

namespace ql {

// Once per process, before anything else of the API: 0, 5 or 6 (APIGlobals.h).
int16_t QL_Initialize(int32_t applicationID, const char* applicationName, int32_t defaultChannelID,
                      float applicationPrice, int16_t debugBuild, int32_t libVersionNumber);
// Asked for inside another export (the game's window procedure during a box,
// a link or a shell open), the shut-down waits until the outermost export
// returns: the running call still holds what it would unload.
void QL_ShutDown();

// ---------------------------------------------------------------- registry
// "SOFTWARE\QuillmossLudora\" (with the closing backslash).
CTextString GetProductRegistryKeyPath();
// The product key followed by the application number in decimal.
CTextString GetApplicationRegistryKeyPath(int32_t application);
// The application key's ChannelID when present, else the default.
int32_t ReadChannelID(int32_t application, int32_t defaultChannel);

// ---------------------------------------------------------------- shared product folders
// Windows: the local machine's "ProgramFilesDir" (empty when absent or longer
// than 259 characters). Linux: the platform's shared program-files folder.
CTextString GetProgramFilesFolder();
// The program-files folder ("C:\Program Files" when empty) + "\QuillmossLudora".
CTextString GetSharedProductFolder();
CTextString GetSharedProductFolderUnder(const CTextString& programFilesFolder);
CTextString GetSharedLudoraFolder();                   // + "\Ludora"
CTextString GetSharedChannelFolder(int32_t channel);  // + "\Channels\<channel>"

// ---------------------------------------------------------------- test hooks
// The library file name start-up reads instead of this module's own (null: the
// module's own; "": reading the name fails). The tests link the library's code
// into their own programs, so they point start-up at a product folder this way.
void SetLibraryFileNameForTests(const char* path);
// A product key used instead of the real one (null: the real one), so that tests
// on the shared Windows registry keep to a key of their own.
void SetProductRegistryKeyPathForTests(const char* keyPath);
// Forgets everything start-up did in this process (mounts, session record, API
// record, overrides), so that one test program can start the library many times.
void ResetStartupForTests();

}  // namespace ql
