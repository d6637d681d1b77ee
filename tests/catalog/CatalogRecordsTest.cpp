// The catalogue records: defaults, partial files, the normal-form round trip,
// and the sample product data, which loads without being rewritten.
#include <cstring>
#include <filesystem>
#include <memory>

#include "catalog/ApplicationInformation.h"
#include "catalog/ApplicationList.h"
#include "catalog/AssetVersionInfo.h"
#include "catalog/ManagerData.h"
#include "catalog/NameValueList.h"
#include "files/FileHandle.h"
#include "tests/catalog/CatalogTestSupport.h"

namespace qlcat {
namespace {

using namespace ql;

// Reads an object and hands it to the caller as a T. Text that does not read, or reads as another
// class, records a test failure and gives an empty pointer, so callers must check the result
// before using it. The wrong-class object is deleted here because nobody else holds it.
template <class T>
std::unique_ptr<T> Read(const qltest::TempFolder& folder, const std::string& text) {
  CObject* object = ReadFromText(folder, text);
  EXPECT_NE(nullptr, object) << text;
  if (object && !object->IsKindOf(T::GetStaticClassInfo())) {
    ADD_FAILURE() << "wrong class for " << text;
    delete object;
    return nullptr;
  }
  // The static cast relies on the IsKindOf check above, and a null object passes through as an
  // empty pointer.
  return std::unique_ptr<T>(static_cast<T*>(object));
}

// Reads one partial file for each of four record classes and checks that what the file leaves out
// has its default: 0 for numbers, empty for texts and lists. The last part loads a second file
// into an object that already holds values.
TEST(CatalogRecords, AFileThatNamesSomePropertiesLeavesTheOthersAtTheirDefaults) {
  qltest::TempFolder folder;
  auto game = Read<CLudoraApplicationInformation>(
      folder, Lines({"CLudoraApplicationInformation", "{", "\tGame Display Name=Only A Name", "\tPrice=twelve", "}"}));
  ASSERT_TRUE(game);
  EXPECT_EQ(CTextString("Only A Name"), game->m_GameDisplayName);
  EXPECT_EQ(0u, game->m_ApplicationID);  // no "ApplicationID": game 0
  EXPECT_EQ(CTextString("twelve"), game->m_Price);  // free text, kept as it is
  // Walks the remaining text fields by pointer, so that a field left out of the file cannot hold
  // text without being noticed.
  for (const CTextString* text : {&game->m_DescriptionShort, &game->m_DescriptionMedium, &game->m_DescriptionLong,
                                  &game->m_BitmapName, &game->m_DeveloperLogoBitmapName, &game->m_ESRBBitmapName,
                                  &game->m_DeveloperInformation, &game->m_MachineRequirements, &game->m_DownloadSize})
    EXPECT_TRUE(text->IsEmpty());

  auto list = Read<CLudoraApplicationList>(folder, Lines({"CLudoraApplicationList", "{",
                                                          "\tFeatured ApplicationID=77", "}"}));
  ASSERT_TRUE(list);
  EXPECT_EQ(77u, list->m_FeaturedApplicationID);
  EXPECT_EQ(0u, list->m_List.GetCount());  // no filters
  EXPECT_EQ(0u, list->m_TopApplicationIDList.GetCount());
  EXPECT_EQ(0u, list->m_OtherApplicationIDList.GetCount());

  auto portal = Read<CLudoraManagerData>(folder, Lines({"CLudoraManagerData", "{", "\tURL Root=http://a/", "}"}));
  ASSERT_TRUE(portal);
  EXPECT_EQ(CTextString("http://a/"), portal->m_URLRoot);
  EXPECT_EQ(0u, portal->m_ManagerInformationVersion);
  EXPECT_TRUE(portal->m_PurchaseSupportWebLink.IsEmpty());

  auto version = Read<CAssetVersionInfo>(folder, Lines({"CAssetVersionInfo", "{", "\tInfo String=x", "}"}));
  ASSERT_TRUE(version);
  EXPECT_EQ(0u, version->m_VersionNumber);

  // Reading resets what an earlier read set.
  ASSERT_TRUE(game);
  // Sets two fields that the next file does not name. If loading only overwrote the named
  // properties, 5 and "5 MB" would still be there afterwards.
  game->m_ApplicationID = 5;
  game->m_DownloadSize = "5 MB";
  folder.WriteFile("again.txt", Lines({"CLudoraApplicationInformation", "{", "\tGame Display Name=B", "}"}));
  // Loads into the existing object instead of making a new one, which is the only way to see
  // whether old values are reset.
  ASSERT_TRUE(game->LoadPropertiesFromFile(folder.Join("again.txt").c_str(), FileOpenAsGiven));
  EXPECT_EQ(0u, game->m_ApplicationID);
  EXPECT_TRUE(game->m_DownloadSize.IsEmpty());
}

// Writes an object, reads the text back, and writes the result again. Equal texts show that
// reading lost nothing the writer puts out, and the field checks show that the values themselves
// came back too.
TEST(CatalogRecords, EveryPropertyRoundTripsThroughItsNormalForm) {
  qltest::TempFolder folder;
  CLudoraApplicationList list;
  // The largest 32-bit value would come back changed if it were written as a signed number or
  // clamped to a smaller range.
  list.m_FeaturedApplicationID = 4294967295u;  // unsigned, no range
  list.m_TopApplicationIDList.Add(1);
  list.m_TopApplicationIDList.Add(2);
  list.m_OtherApplicationIDList.Add(9);
  auto* subset = new CLudoraApplicationSubset;
  subset->m_SubsetDisplayName = "Two & more";
  // The same ID is added twice, and the count of 2 after reading shows that duplicates are not
  // merged.
  subset->m_ApplicationIDList.Add(2);
  subset->m_ApplicationIDList.Add(2);
  list.m_List.Add(subset);
  // The empty filter must survive as an element of its own, so the list comes back with two
  // entries and the second one has no IDs.
  list.m_List.Add(new CLudoraApplicationSubset);  // an empty filter
  const std::string text = WriteToText(&list);
  auto back = Read<CLudoraApplicationList>(folder, text);
  ASSERT_TRUE(back);
  EXPECT_EQ(text, WriteToText(back.get()));
  EXPECT_EQ(4294967295u, back->m_FeaturedApplicationID);
  // The count is asserted first because the following lines index into the list.
  ASSERT_EQ(2u, back->m_List.GetCount());
  EXPECT_EQ(CTextString("Two & more"), back->m_List[0]->m_SubsetDisplayName);
  EXPECT_EQ(2u, back->m_List[0]->m_ApplicationIDList.GetCount());
  EXPECT_EQ(0u, back->m_List[1]->m_ApplicationIDList.GetCount());
  ASSERT_EQ(2u, back->m_TopApplicationIDList.GetCount());
  EXPECT_EQ(2u, back->m_TopApplicationIDList[1]);

  CLudoraApplicationInformation game;
  game.m_GameDisplayName = "G";
  game.m_ApplicationID = 12;
  // Line breaks are the hard part of a format with one property to a line. The text must come back
  // with its three lines, not cut after the first.
  game.m_DescriptionLong = "first line\nsecond line\nthird line";
  game.m_Price = "$1";
  const std::string gameText = WriteToText(&game);
  auto gameBack = Read<CLudoraApplicationInformation>(folder, gameText);
  ASSERT_TRUE(gameBack);
  EXPECT_EQ(gameText, WriteToText(gameBack.get()));
  EXPECT_EQ(game.m_DescriptionLong, gameBack->m_DescriptionLong);
  EXPECT_EQ(12u, gameBack->m_ApplicationID);
  // Properties are written in the order the class declares them.
  EXPECT_LT(gameText.find("ApplicationID="), gameText.find("Application Description Short="));
  EXPECT_LT(gameText.find("Application Description Long="), gameText.find("Bitmap Name="));
  EXPECT_LT(gameText.find("Download Size="), gameText.find("Price="));
}

// Every property file of the sample product data: the class its kind suffix
// asks for, and already in normal form, so the collections' re-save after a
// load rewrites nothing.
TEST(CatalogRecords, SampleDataFilesAreInNormalFormAndOfTheirKindsClass) {
  // Ties a file suffix to the class that a file of that name has to contain.
  struct Kind {
    const char* suffix;
    CClassInfo* info;
  };
  const Kind kinds[] = {
      {".gameinfo.txt", CLudoraApplicationInformation::GetStaticClassInfo()},
      {".applicationlist.txt", CLudoraApplicationList::GetStaticClassInfo()},
      {".managerinfo.txt", CLudoraManagerData::GetStaticClassInfo()},
      {".version.txt", CAssetVersionInfo::GetStaticClassInfo()},
      {".nameval.txt", CNameValuePairList::GetStaticClassInfo()},
  };
  int checked = 0;
  // The data folder is found through the source path set at build time, so the test does not
  // depend on the current folder.
  const std::filesystem::path data = std::filesystem::path(QL_TEST_SOURCE_DIR) / "data";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    const Kind* kind = nullptr;
    // The name has to be longer than the suffix, so a file called just ".version.txt" does not
    // count as an item. The suffixes all start with a dot and none ends in another, so at most one
    // kind matches.
    for (const Kind& k : kinds)
      if (name.size() > std::strlen(k.suffix) && name.compare(name.size() - std::strlen(k.suffix), std::string::npos,
                                                              k.suffix) == 0)
        kind = &k;
    // Files with none of these suffixes are passed over and not counted.
    if (!kind) continue;
    SCOPED_TRACE(entry.path().string());
    // The original bytes are kept and loaded from a copy in a temporary folder. A re-save that did
    // change the text would then alter the copy and show up below, while the sample data stays as
    // it was.
    const std::string original = qltest::ReadWholeFile(entry.path().string());
    qltest::TempFolder folder;
    folder.WriteFile(name, original);
    CObject* object = LoadObjectFromFile(folder.Join(name).c_str(), FileOpenAsGiven, true);
    ASSERT_NE(nullptr, object);
    EXPECT_TRUE(object->IsKindOf(kind->info)) << object->GetClassInfo()->GetTypeName();
    // The object's own output must equal the file byte for byte, including the order of properties
    // and the line ends.
    EXPECT_EQ(original, WriteToText(object));
    EXPECT_EQ(original, folder.ReadFile(name));  // the re-save left it alone
    delete object;
    ++checked;
  }
  // The lower bound keeps the test from passing on an empty or incomplete data folder, where the
  // loop would find little or nothing to check.
  EXPECT_GE(checked, 15);  // eight games, the list, the portal, three versions, three name/value lists
}

}  // namespace
}  // namespace qlcat
