// Fixture of the catalogue tests (see the header).
#include "tests/catalog/CatalogTestSupport.h"

#include "catalog/AssetVersions.h"
#include "catalog/CatalogLibraries.h"
#include "catalog/NameValueList.h"
#include "core/PlatformHelpers.h"
#include "files/FileHandle.h"
#include "files/MountList.h"
#include "files/MemoryStream.h"
#include "platform/Platform.h"

namespace qlcat {

// Writes the object into a memory stream and copies the bytes out before the stream goes away. The
// string is built from pointer and length, so it does not depend on a closing zero. The cast holds
// because the stream was opened on a CMemoryStream two lines up.
std::string WriteToText(const ql::CObject* object) {
  ql::CObjectStream stream;
  stream.OpenOnStream(new ql::CMemoryStream(), ql::FileOpenRead | ql::FileOpenWrite);
  object->WriteText(&stream, true);
  const auto* memory = static_cast<const ql::CMemoryStream*>(stream.GetStream());
  return std::string(reinterpret_cast<const char*>(memory->GetData()), stream.GetLength());
}

// Each call overwrites the same "object.txt" in the given folder. The caller owns the object
// returned.
ql::CObject* ReadFromText(const qltest::TempFolder& folder, const std::string& text) {
  folder.WriteFile("object.txt", text);
  return ql::LoadObjectFromFile(folder.Join("object.txt").c_str(), ql::FileOpenAsGiven, false);
}

// The last line gets its CR LF too, so Lines({"a", "b"}) is "a\r\nb\r\n".
std::string Lines(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* line : lines) out += std::string(line) + "\r\n";
  return out;
}

void CatalogTest::SetUp() {
  // The old folder has to be saved before the next line changes it, since TearDown returns to it.
  ASSERT_TRUE(qlp::GetCurrentFolder(&savedFolder_));
  ASSERT_TRUE(qlp::SetCurrentFolder(folder_.Path().c_str()));
  ql::ResetArchiveMounts();
  Rescan();
}

void CatalogTest::TearDown() {
  ql::ForgetAssetVersions();
  // Nothing of this folder stays loaded for the next test.
  ql::GetGameInformationLibrary().SetSource(nullptr, "", 0);
  ql::GetApplicationListLibrary().SetSource(nullptr, "", 0);
  ql::GetManagerInformationLibrary().SetSource(nullptr, "", 0);
  ql::GetAssetVersionLibrary().SetSource(nullptr, "", 0);
  ql::GetNameValuePairListLibrary().SetSource(nullptr, "", 0);
  ql::ResetArchiveMounts();
  ql::SetModulePathOverride("");
  qlp::SetCurrentFolder(savedFolder_.c_str());
}

void CatalogTest::AddResource(const std::string& name, const std::string& text) const {
  folder_.WriteFile("Resources/" + name, text);
}

// Only marks the collections for a new scan. Files written or removed between this call and the
// next query therefore count, which the tests rely on.
void CatalogTest::Rescan() {
  ql::ForgetAssetVersions();
  ql::GetGameInformationLibrary().SetSource(nullptr, "Resources", 0);
  ql::GetApplicationListLibrary().SetSource(nullptr, "Resources", 0);
  ql::GetManagerInformationLibrary().SetSource(nullptr, "Resources", 0);
  ql::GetAssetVersionLibrary().SetSource(nullptr, "Resources", 0);
  ql::GetNameValuePairListLibrary().SetSource(nullptr, "Resources", 0);
}

}  // namespace qlcat
