// The four catalogue collections (games, application lists, portal
// configurations, version records), each every file of one kind suffix below
// "Resources".
#pragma once

#include "catalog/ApplicationInformation.h"
#include "catalog/ApplicationList.h"
#include "catalog/AssetVersionInfo.h"
#include "catalog/CatalogLibrary.h"
#include "catalog/ManagerData.h"

namespace ql {

constexpr CLibraryKind kGameInformationLibraryKind = {"gameinfo.txt", "property", "gameinfo.txt"};
constexpr CLibraryKind kApplicationListLibraryKind = {"applicationlist.txt", "property", "applicationlist.txt"};
constexpr CLibraryKind kManagerInformationLibraryKind = {"managerinfo.txt", "property", "managerinfo.txt"};
constexpr CLibraryKind kAssetVersionLibraryKind = {"version.txt", "property", "version.txt"};

using CGameInformationLibrary = TCatalogLibrary<CLudoraApplicationInformation>;
using CApplicationListLibrary = TCatalogLibrary<CLudoraApplicationList>;
using CManagerInformationLibrary = TCatalogLibrary<CLudoraManagerData>;
using CAssetVersionLibrary = TCatalogLibrary<CAssetVersionInfo>;

// The process-wide collections, registered at load as "Game Information Files",
// "Application List Files", "Quillmoss Ludora Manager Information Files" and
// "Asset Version Files" with the folder "Resources".
CGameInformationLibrary& GetGameInformationLibrary();
CApplicationListLibrary& GetApplicationListLibrary();
CManagerInformationLibrary& GetManagerInformationLibrary();
CAssetVersionLibrary& GetAssetVersionLibrary();

}  // namespace ql
