// The catalogue collections' instances and their registration at load.
#include "catalog/CatalogLibraries.h"

namespace ql {
namespace {

// Keeps one instance of each of the four catalogue collections as a static inside its getter and
// announces them at load through four static registration objects. Each registration receives the
// address of a small wrapper function, which goes through the getter, so callers and the registry
// reach the same instance whichever comes first.
constexpr const char kResourcesFolder[] = "Resources";
// The four registrations take 50 to 53; changing this base moves them together and keeps their
// relative order.
constexpr int kCatalogRegistrationOrder = 50;

// The getters return references to four different types, so their addresses share no function
// type. These wrappers give them one signature by converting to the base pointer.
CResourceCollection* GameInformationCollection() { return &GetGameInformationLibrary(); }
CResourceCollection* ApplicationListCollection() { return &GetApplicationListLibrary(); }
CResourceCollection* ManagerInformationCollection() { return &GetManagerInformationLibrary(); }
CResourceCollection* AssetVersionCollection() { return &GetAssetVersionLibrary(); }

// Registered by (order, name): the order numbers keep the four in this order.
const CCollectionRegistration s_GameInformation(kCatalogRegistrationOrder, "Game Information Files",
                                                kResourcesFolder, &GameInformationCollection);
const CCollectionRegistration s_ApplicationList(kCatalogRegistrationOrder + 1, "Application List Files",
                                                kResourcesFolder, &ApplicationListCollection);
const CCollectionRegistration s_ManagerInformation(kCatalogRegistrationOrder + 2,
                                                   "Quillmoss Ludora Manager Information Files", kResourcesFolder,
                                                   &ManagerInformationCollection);
const CCollectionRegistration s_AssetVersion(kCatalogRegistrationOrder + 3, "Asset Version Files", kResourcesFolder,
                                             &AssetVersionCollection);

}  // namespace

CGameInformationLibrary& GetGameInformationLibrary() {
  // Built on the first call, so code running during load never meets an unconstructed collection,
  // whatever the initialisation order of the source files.
  static CGameInformationLibrary library(kGameInformationLibraryKind);
  return library;
}

CApplicationListLibrary& GetApplicationListLibrary() {
  static CApplicationListLibrary library(kApplicationListLibraryKind);
  return library;
}

CManagerInformationLibrary& GetManagerInformationLibrary() {
  static CManagerInformationLibrary library(kManagerInformationLibraryKind);
  return library;
}

CAssetVersionLibrary& GetAssetVersionLibrary() {
  static CAssetVersionLibrary library(kAssetVersionLibraryKind);
  return library;
}

}  // namespace ql
