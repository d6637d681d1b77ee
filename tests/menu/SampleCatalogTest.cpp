// The sample product's catalogue through a started library: the answers the
// menus will read (featured, top and other games, filters, portal record,
// versions), and the records read again after a shut-down unloaded them.
#include "catalog/AssetVersions.h"
#include "catalog/CatalogQueries.h"
#include "menu/APIGlobals.h"
#include "tests/menu/MenuTestSupport.h"

namespace qlmenu {
namespace {

using SampleCatalogTest = StartupTest;

TEST_F(SampleCatalogTest, TheSampleCatalogueAnswersTheMenusQueries) {
  UseSampleData();
  ASSERT_EQ(0, Initialize());
  ql::DoPreAPICallCode();  // the library's folder, as inside a framed export
  ql::CMenuSessionState& state = State();
  EXPECT_EQ(3103u, state.GetFeaturedApplicationID());
  EXPECT_EQ(ql::CTextString("Lantern Maze"), ql::GetFeaturedApplicationRecord().m_GameDisplayName);
  const uint32_t top[] = {3102, 3999, 3106, 3102};
  for (uint32_t n = 0; n < 4; ++n) EXPECT_EQ(top[n], state.GetTopApplicationID(n)) << n;
  EXPECT_EQ(nullptr, state.FindApplicationInformation(3999));  // listed without a game file
  EXPECT_EQ(3107u, state.GetOtherApplicationID(3));
  ASSERT_NE(nullptr, state.FindApplicationInformation(3101));
  EXPECT_EQ(ql::CTextString("Pebble Drop"), state.FindApplicationInformation(3101)->m_GameDisplayName);  // Alpha
  ASSERT_NE(nullptr, state.FindApplicationInformation(3104));  // in a subfolder
  EXPECT_EQ(4u, ql::GetApplicationSubsetCount());
  EXPECT_EQ(3u, ql::GetSubsetApplicationCount(2));
  EXPECT_EQ(ql::GetSubsetApplicationID(2, 0), ql::GetSubsetApplicationID(2, 2));  // one ID listed twice
  EXPECT_EQ(0u, ql::GetSubsetApplicationCount(3));
  EXPECT_EQ(0u, ql::GetSubsetApplicationCount(4));
  EXPECT_NE(-1, ql::GetManagerData().m_URLRedirectDownloadApplicationAddition.FindText("<%ChosenApplicationID%>", 0));
  EXPECT_EQ(3, ql::GetLudoraVersion());
  EXPECT_EQ(1, ql::GetApplicationVersion());
  EXPECT_EQ(1, ql::GetChannelVersion());
  ql::DoPostAPICallCode();
  EXPECT_TRUE(qltest::CapturedBoxes().empty());
}

TEST_F(SampleCatalogTest, ShutDownUnloadsTheRecordsAndLaterReadsLoadThemAgain) {
  UseSampleData();
  ASSERT_EQ(0, Initialize());
  ql::DoPreAPICallCode();
  EXPECT_EQ(3, ql::GetLudoraVersion());
  const ql::CLudoraApplicationInformation* before = ql::FindApplicationInformation(3102);
  ASSERT_NE(nullptr, before);
  ql::DoPostAPICallCode();
  qldll_ShutDown();
  ql::DoPreAPICallCode();
  // The version view forgot the deleted records (the sanitizers catch a stale one).
  EXPECT_EQ(3, ql::GetLudoraVersion());
  const ql::CLudoraApplicationInformation* after = ql::FindApplicationInformation(3102);
  ASSERT_NE(nullptr, after);
  EXPECT_EQ(ql::CTextString("Moss Runner"), after->m_GameDisplayName);
  ql::DoPostAPICallCode();
}

}  // namespace
}  // namespace qlmenu
