// Where a web download may write: destination names compared as the Windows
// file system resolves them (in both builds), the update package's two names
// in "Update/", and below the data folder nothing the library reads as its own.
// Used by the web download window.
#pragma once

#include "core/TextString.h"

namespace ql {

// path as the Windows file system resolves it: "\" becomes "/" and every
// component loses its trailing dots and blanks ("evil.zip. " is "evil.zip").
// False for a name that is no plain file there: empty, absolute or with a
// drive, an alternate stream (any ":"), a character Windows refuses in names
// (<>"|?* and control characters) or ";" (the file layer's archive member
// separator), an empty, "." or ".." component, a device
// name with any extension ("NUL.txt", "com1.x "), or a short-name alias
// ("PROGRA~1"), which may stand for any long name.
bool ResolveWindowsName(const char* path, CTextString* resolved);

// The file a download to destination writes (a path as given: "Update/..."
// beside the library, anything else below the data folder), or false with why
// it is refused. Refused: what ResolveWindowsName refuses; in "Update/" any
// name but the update package and its signature; elsewhere the data folders
// "Resources/" and "Cache/" and every file of a kind the library reads as its
// own data (forms, skins, pictures, fonts, catalogue records, name/value
// lists, archives, packages, signatures, settings, libraries, programs), in
// any letter case.
bool ResolveDownloadDestination(const char* destination, CTextString* file, const char** reason);

// ResolveDownloadDestination without the details.
bool IsAllowedDownloadDestination(const char* destination);

}  // namespace ql
