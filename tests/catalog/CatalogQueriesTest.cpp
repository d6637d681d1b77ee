// The catalogue queries over a small catalogue on disk: the first-sorted
// duplicate, n mod count, empty lists, a record in a subfolder, filters, the
// featured record, the version getters and the fatal reports.
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/AssetVersions.h"
#include "catalog/CatalogLibraries.h"
#include "catalog/CatalogQueries.h"
#include "menu/MenuSessionState.h"
#include "tests/catalog/CatalogTestSupport.h"

namespace qlcat {
namespace {

using namespace ql;

// Builds a game file with just the two properties the queries look at, so the other fields of such
// a record stay at their defaults. The joined strings are temporaries, but they live until the
// whole return expression is done, by which time Lines has copied their text.
std::string Game(const char* name, const char* id) {
  return Lines({"CLudoraApplicationInformation", "{", (std::string("\tGame Display Name=") + name).c_str(),
                (std::string("\tApplicationID=") + id).c_str(), "}"});
}

// Writes one array block whose Item Count is taken from the vector, so count and lines cannot
// disagree. With ids {5} the block holds "Item Count=1" and one item line ending in "=5". An empty
// vector still writes the block, with "Item Count=0" and no item lines.
std::string IdArray(const char* property, const char* item, const std::vector<int>& ids) {
  std::string out = "\t" + std::string(property) + "=Array\r\n\t{\r\n\t\tItem Count=" + std::to_string(ids.size()) + "\r\n";
  for (int id : ids) out += "\t\t" + std::string(item) + "=" + std::to_string(id) + "\r\n";
  return out + "\t}\r\n";
}

// The two filters are fixed and just the top list, the other list and the featured ID vary. Filter
// 0, "Twice", lists 20, 10, 20 to show that a repeated ID stays two rows. Filter 1, "Empty", has
// no ID list at all, which must read as zero rows.
std::string MainList(const std::vector<int>& top, const std::vector<int>& other, int featured) {
  return "CLudoraApplicationList\r\n{\r\n"
         "\tApplication Subset List=Array\r\n\t{\r\n\t\tItem Count=2\r\n"
         "\t\tApplication Subset=CLudoraApplicationSubset\r\n\t\t{\r\n\t\t\tSubset Display Name=Twice\r\n"
         "\t\t\tApplicationID List=Array\r\n\t\t\t{\r\n\t\t\t\tItem Count=3\r\n\t\t\t\tApplicationID=20\r\n"
         "\t\t\t\tApplicationID=10\r\n\t\t\t\tApplicationID=20\r\n\t\t\t}\r\n\t\t}\r\n"
         "\t\tApplication Subset=CLudoraApplicationSubset\r\n\t\t{\r\n\t\t\tSubset Display Name=Empty\r\n\t\t}\r\n"
         "\t}\r\n"
         "\tFeatured ApplicationID=" + std::to_string(featured) + "\r\n" +
         IdArray("Top ApplicationID List", "Top ApplicationID", top) +
         IdArray("Other ApplicationID List", "Other ApplicationID", other) + "}\r\n";
}

class CatalogQueriesTest : public CatalogTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, because it makes the temporary folder current and points
    // the collections at "Resources". The files written after it are still found, since the scan
    // waits for the first query.
    CatalogTest::SetUp();
    AddResource("beta.gameinfo.txt", Game("Beta", "10"));
    AddResource("Alpha.gameinfo.txt", Game("Alpha", "10"));  // sorts before "beta", ignoring case
    AddResource("Sub/Deep.gameinfo.txt", Game("Deep", "20"));
    AddResource("Zulu.gameinfo.txt", Game("Zulu", "30"));
    AddResource("QLManagerData.managerinfo.txt", Lines({"CLudoraManagerData", "{", "\tURL Root=http://root/", "}"}));
    AddResource("Ludora.version.txt", Lines({"CAssetVersionInfo", "{", "\tVersion Number=7", "}"}));
  }
};

// Follows an ID to its record through the sorted game files, which are Alpha, beta, Sub/Deep and
// Zulu when case is ignored. ID 10 belongs to both Alpha and beta, so the answer shows which one
// the search meets first.
TEST_F(CatalogQueriesTest, RecordsAreFoundByApplicationIDInSortedOrder) {
  AddResource("Main.applicationlist.txt", MainList({30, 99, 10}, {20, 10}, 20));
  struct Case {
    uint32_t id;
    const char* name;  // null: no record
  } cases[] = {
      {10, "Alpha"},  // two records with ID 10: the first-sorted one
      {20, "Deep"},   // kept in a subfolder
      {30, "Zulu"},
      {99, nullptr},
      {0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const CLudoraApplicationInformation* record = FindApplicationInformation(c.id);
    if (!c.name) {
      EXPECT_EQ(nullptr, record);
      continue;
    }
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(CTextString(c.name), record->m_GameDisplayName);
    // Compares pointers, not contents: the session state must hand out the very record the free
    // function found.
    EXPECT_EQ(record, GetMenuSessionState().FindApplicationInformation(c.id));
  }
  // Index 2 follows from the order Alpha 0, beta 1, Sub/Deep 2, Zulu 3. The name keeps its
  // subfolder part.
  EXPECT_EQ(CTextString("Sub/Deep"), GetGameInformationLibrary().GetNameString(2));
  // An absent ID has loaded every game file on the way.
  for (int i = 0; i < GetGameInformationLibrary().GetCount(); ++i)
    EXPECT_TRUE(GetGameInformationLibrary().IsObjectLoaded(i)) << i;
}

// Position n wraps at the list's length: with {30, 99, 10}, n = 3 gives 3 % 3 = 0 and so 30 again.
// ID 99 is returned although no game file has it, so the lists are not checked against the
// records. An empty list answers 0 for every n tried here, since there is no length to divide by.
TEST_F(CatalogQueriesTest, TopAndOtherGamesRepeatAndEmptyListsAnswerZero) {
  struct Case {
    std::vector<int> top, other;
    std::vector<uint32_t> topWanted, otherWanted;  // n = 0, 1, 2, ...
  } cases[] = {
      {{30, 99, 10}, {20, 10}, {30, 99, 10, 30, 99}, {20, 10, 20, 10, 20}},
      {{}, {20}, {0, 0, 0}, {20, 20, 20}},
      {{5}, {}, {5, 5}, {0, 0}},
  };
  for (const Case& c : cases) {
    // Rescan comes before the new Main is written and queried. Without it the second case would
    // still be answered from the lists of the first.
    Rescan();
    AddResource("Main.applicationlist.txt", MainList(c.top, c.other, 10));
    for (uint32_t n = 0; n < c.topWanted.size(); ++n) {
      EXPECT_EQ(c.topWanted[n], GetTopApplicationID(n)) << "top " << n;
      EXPECT_EQ(c.topWanted[n], GetMenuSessionState().GetTopApplicationID(n)) << "top " << n;
    }
    for (uint32_t n = 0; n < c.otherWanted.size(); ++n)
      EXPECT_EQ(c.otherWanted[n], GetMenuSessionState().GetOtherApplicationID(n)) << "other " << n;
    // The counts are the real list lengths, not the number of positions asked for above. For the
    // largest n, 4294967295 % 3 is 0, so the first list must answer 30 there, while a signed -1
    // would give a negative remainder.
    EXPECT_EQ(c.top.size(), GetTopApplicationCount());
    EXPECT_EQ(c.other.size(), GetOtherApplicationCount());
    // The remainder is taken on unsigned values.
    if (!c.top.empty()) EXPECT_EQ(uint32_t(c.top[0xFFFFFFFFu % c.top.size()]), GetTopApplicationID(0xFFFFFFFFu));
  }
}

// Checks a filter's count, its rows and the first row past its end. Main has two filters, so 2, -1
// and 1000 all lie outside and must behave like the empty filter 1.
TEST_F(CatalogQueriesTest, FiltersGiveTheirRowsAndNoneOutsideTheList) {
  AddResource("Main.applicationlist.txt", MainList({10}, {10}, 10));
  EXPECT_EQ(2u, GetApplicationSubsetCount());
  ASSERT_NE(nullptr, GetApplicationSubset(0));
  EXPECT_EQ(CTextString("Twice"), GetApplicationSubset(0)->m_SubsetDisplayName);
  struct Case {
    int32_t filter;
    std::vector<uint32_t> rows;
  } cases[] = {{0, {20, 10, 20}}, {1, {}}, {2, {}}, {-1, {}}, {1000, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    // Stops the test on a wrong count, because the row checks below rely on it.
    ASSERT_EQ(c.rows.size(), GetSubsetApplicationCount(c.filter));
    for (uint32_t row = 0; row < c.rows.size(); ++row) EXPECT_EQ(c.rows[row], GetSubsetApplicationID(c.filter, row));
    // The row just past the end answers 0. For a filter without rows that is row 0.
    EXPECT_EQ(0u, GetSubsetApplicationID(c.filter, uint32_t(c.rows.size())));
  }
  // The count is 2, so index 2 is the first one without a filter and gives null.
  EXPECT_EQ(nullptr, GetApplicationSubset(2));
}

// The featured ID is reported as Main has it, while the record depends on a game file with that
// ID. ID 30 leads to Zulu; 31 has no file.
TEST_F(CatalogQueriesTest, TheFeaturedRecordIsEmptyWhenTheCatalogueHasNone) {
  AddResource("Main.applicationlist.txt", MainList({10}, {10}, 30));
  EXPECT_EQ(30u, GetMenuSessionState().GetFeaturedApplicationID());
  EXPECT_EQ(CTextString("Zulu"), GetFeaturedApplicationRecord().m_GameDisplayName);
  Rescan();
  AddResource("Main.applicationlist.txt", MainList({10}, {10}, 31));
  // The getter returns a reference, so callers get no null to test for. A missing game shows
  // itself through empty texts instead.
  const CLudoraApplicationInformation& none = GetFeaturedApplicationRecord();
  EXPECT_TRUE(none.m_GameDisplayName.IsEmpty());
  EXPECT_TRUE(none.m_BitmapName.IsEmpty());
  EXPECT_TRUE(none.m_DescriptionLong.IsEmpty());
  EXPECT_EQ(CTextString("http://root/"), GetManagerData().m_URLRoot);
}

// Both bad files sort before "Alpha", so the search for ID 10 meets them first. Aardvark holds an
// object of another class, and Ab claims ID 10 but lacks its closing brace. Neither may end the
// search or be returned.
TEST_F(CatalogQueriesTest, AGameFileThatDoesNotReadAsAGameIsSkipped) {
  AddResource("Main.applicationlist.txt", MainList({10}, {10}, 10));
  AddResource("Aardvark.gameinfo.txt", Lines({"CAssetVersionInfo", "{", "\tVersion Number=10", "}"}));
  AddResource("Ab.gameinfo.txt", Lines({"CLudoraApplicationInformation", "{", "\tApplicationID=10"}));
  const CLudoraApplicationInformation* record = FindApplicationInformation(10);
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(CTextString("Alpha"), record->m_GameDisplayName);
}

// Main and the portal are needed records, so a query that cannot get one reports a fatal error. A
// missing file is reported by its bare name, an unreadable one by its path, which is what
// reportPart tells apart.
TEST_F(CatalogQueriesTest, MainAndThePortalMissingOrUnreadableAreFatal) {
  const std::string wrongClass = Lines({"CAssetVersionInfo", "{", "\tVersion Number=1", "}"});
  struct Case {
    const char* file;  // null: absent
    std::string text;
    bool portal;
    const char* reportPart;
  } cases[] = {
      {nullptr, "", false, "\"Main\""},
      {"Main.applicationlist.txt", wrongClass, false, "\"Resources/Main.applicationlist.txt\""},
      {"Main.applicationlist.txt", Lines({"CLudoraApplicationList", "{", "\tFeatured ApplicationID=1"}), false,
       "\"Resources/Main.applicationlist.txt\""},
      {"Main.applicationlist.txt", MainList({}, {}, 1), true, "\"QLManagerData\""},
      {"QLManagerData.managerinfo.txt", wrongClass, true, "\"Resources/QLManagerData.managerinfo.txt\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reportPart);
    Rescan();
    // Removes the files of SetUp as well, so the portal is absent unless the case writes it. The
    // scan is still pending after Rescan, so it sees the folder as it is left here.
    std::filesystem::remove_all(folder_.Join("Resources"));
    if (c.file) AddResource(c.file, c.text);
    if (c.portal)
      EXPECT_FATAL(GetManagerData(), "Fatal Not Found Error", c.reportPart);
    else
      EXPECT_FATAL(GetTopApplicationID(0), "Fatal Not Found Error", c.reportPart);
  }
}

// SetUp writes only the Ludora record, with version 7. The application and channel records are
// missing at first and answer 0, without a fatal report.
TEST_F(CatalogQueriesTest, VersionGettersReadTheThreeRecords) {
  EXPECT_EQ(7, GetLudoraVersion());
  EXPECT_EQ(CTextString("7"), GetLudoraVersionText());
  EXPECT_EQ(0, GetApplicationVersion());  // no record
  EXPECT_EQ(CTextString("0"), GetChannelVersionText());

  Rescan();
  // 4294967295 is the largest unsigned 32-bit value; its bits read as a signed number are -1, and
  // the text getter must agree with that.
  AddResource("Application.version.txt", Lines({"CAssetVersionInfo", "{", "\tVersion Number=4294967295", "}"}));
  AddResource("Sub/Channel.version.txt", Lines({"CAssetVersionInfo", "{", "\tVersion Number=12", "}"}));
  EXPECT_EQ(-1, GetApplicationVersion());  // compared as a signed number
  EXPECT_EQ(CTextString("-1"), GetApplicationVersionText());
  EXPECT_EQ(12, GetChannelVersion());  // a bare name finds the record in a subfolder

  Rescan();
  // Unlike the other two versions, a missing Ludora record is fatal. The file is deleted after
  // Rescan and before the first query, so the new scan no longer lists it.
  std::filesystem::remove(folder_.Join("Resources/Ludora.version.txt"));
  EXPECT_FATAL(GetLudoraVersion(), "Fatal Not Found Error", "\"Ludora\"");
}

}  // namespace
}  // namespace qlcat
