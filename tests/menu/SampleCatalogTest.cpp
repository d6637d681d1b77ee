// The sample product's catalogue through a started library: the answers the
// menus will read (featured, top and other games, filters, portal record,
// versions), and the records read again after a shut-down unloaded them.
#include <set>
#include <string>

#include "catalog/AssetVersions.h"
#include "catalog/CatalogLibraries.h"
#include "catalog/CatalogQueries.h"
#include "image/FrameLibrary.h"
#include "menu/APIGlobals.h"
#include "tests/menu/MenuSessionTestSupport.h"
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

// Every picture the catalogue menu looks up with a fatal lookup is in the
// sample product and loads: each game's picture, logo and age badge, the
// front page's "<id>L" of the featured and other games, the filter list's
// radio images; the 101 x 75 picture that the game list halves to 50 x 37.
using SampleCataloguePicturesTest = MenuSessionTest;

TEST_F(SampleCataloguePicturesTest, EveryPictureTheCatalogueNamesLoads) {
  ASSERT_EQ(0, Enter(1, 1024, 768));  // the session points the frame collection at its folder
  ql::DoPreAPICallCode();
  std::set<std::string> names = {"Main_Radio_Pressed", "Main_Radio_Normal"};
  ql::CGameInformationLibrary& games = ql::GetGameInformationLibrary();
  ASSERT_GE(games.GetCount(), 8);
  for (int i = 0; i < games.GetCount(); ++i) {
    const ql::CLudoraApplicationInformation* game = games.GetItem(i);
    ASSERT_NE(nullptr, game) << games.GetName(i);
    for (const ql::CTextString* name : {&game->m_BitmapName, &game->m_DeveloperLogoBitmapName, &game->m_ESRBBitmapName}) {
      EXPECT_TRUE(name->IsNotEmpty()) << games.GetName(i);
      names.insert(name->GetText());
    }
  }
  ql::CLudoraApplicationList& list = ql::GetMainApplicationList();
  names.insert(std::to_string(list.m_FeaturedApplicationID) + "L");
  for (uint32_t i = 0; i < list.m_OtherApplicationIDList.GetCount(); ++i)
    names.insert(std::to_string(list.m_OtherApplicationIDList[i]) + "L");
  EXPECT_GE(names.size(), 16u);
  for (const std::string& name : names) {
    const int index = ql::g_FrameLibrary.FindNameText(name.c_str(), -1);
    ASSERT_NE(-1, index) << name;
    const ql::CFrame* frame = ql::g_FrameLibrary.GetFrame(index);
    ASSERT_NE(nullptr, frame) << name;
    EXPECT_GT(frame->Width(), 0) << name;
  }
  const ql::CFrame* small = ql::g_FrameLibrary.FindFrame(ql::FindApplicationInformation(3102)->m_BitmapName.GetText());
  ASSERT_NE(nullptr, small);
  EXPECT_EQ(101, small->Width());
  EXPECT_EQ(75, small->Height());
  const ql::CFrame* pressed = ql::g_FrameLibrary.FindFrame("Main_Radio_Pressed");
  const ql::CFrame* normal = ql::g_FrameLibrary.FindFrame("Main_Radio_Normal");
  EXPECT_EQ(pressed->Width(), normal->Width());
  EXPECT_EQ(pressed->Height(), normal->Height());
  ql::DoPostAPICallCode();
  EXPECT_TRUE(qltest::CapturedBoxes().empty());
  State().EndMenuSession();
  qldll_IsTheMenuSessionComplete();
}

}  // namespace
}  // namespace qlmenu
