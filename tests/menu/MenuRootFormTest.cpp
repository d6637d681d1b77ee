// The menu root form's tag table: a layout form with one static per tag, shown
// in a session over a catalogue written for each case (portal record, featured
// game with or without its record, version records present or missing).
#include <string>
#include <vector>

#include "forms/FormWindow.h"
#include "forms/controls/InputControls.h"
#include "menu/MenuRootForm.h"
#include "menu/Startup.h"
#include "tests/menu/MenuSessionTestSupport.h"

namespace qlmenu {
namespace {

// The tags in the order the root form adds them.
const char* const kTags[] = {
    "<%ApplicationName%>",
    "<%ApplicationID%>",
    "<%ApplicationPrice%>",
    "<%URLRoot%>",
    "<%URLPurchaseAddition%>",
    "<%URLRedirectAddition%>",
    "<%URLRedirectPayOnlineAutoAddition%>",
    "<%URLRedirectQuickPayFormAddition%>",
    "<%URLRedirectQuickPaySubmitAddition%>",
    "<%URLRedirectUpdateClientAddition%>",
    "<%URLRedirectDownloadApplicationAddition%>",
    "<%URLRedirectDownloadFeaturedApplicationAddition%>",
    "<%URLRedirectApplicationWebSiteAddition%>",
    "<%URLRedirectFeaturedApplicationWebSiteAddition%>",
    "<%URLRedirectLudoraWebSiteAddition%>",
    "<%PhoneSalesNumber%>",
    "<%PurchaseSupportEmail%>",
    "<%PurchaseSupportWebLink%>",
    "<%LudoraVersionNumber%>",
    "<%ApplicationVersionNumber%>",
    "<%ChannelVersionNumber%>",
    "<%FeaturedApplicationID%>",
    "<%FeaturedApplicationName%>",
    "<%FeaturedApplicationBitmapName%>",
    "<%FeaturedApplicationDescriptionShort%>",
    "<%FeaturedApplicationDescriptionMedium%>",
    "<%FeaturedApplicationDescriptionLong%>",
    "<%LibVersionNumber%>",
    "<%BuildVersionNumber%>",
};
// The layout's item count, the number of statics and the expected table size all come from this
// count, so a new tag also needs an expected value in the test at the same position.
constexpr size_t kTagCount = sizeof(kTags) / sizeof(kTags[0]);

// The portal record's property names, for the tags from "<%URLRoot%>" on.
const char* const kPortalProperties[] = {
    "URL Root",
    "URL Purchase Addition",
    "URL Redirect Addition",
    "URL Redirect Pay Online Auto Addition",
    "URL Redirect Quick Pay Form Addition",
    "URL Redirect Quick Pay Submit Addition",
    "URL Redirect Update Client Addition",
    "URL Redirect Download Application Addition",
    "URL Redirect Download Featured Application Addition",
    "URL Redirect Application Web Site Addition",
    "URL Redirect Featured Application Web Site Addition",
    "URL Redirect Ludora Web Site Addition",
    "Phone Sales Number",
    "Purchase Support Email Address",
    "Purchase Support Web Link",
};
// Three application tags precede "<%URLRoot%>", so portal property i belongs to tag 3 + i;
// property 1, the purchase addition, is tag 4.
constexpr size_t kFirstPortalTag = 3;

// Ends the last line with CR LF too, so the resource text never stops in the middle of a line.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A purchasing layout whose one page holds a static named "Tag<i>" showing tag i.
std::string TagFormText() {
  // The declared item count must match the number of child blocks the loop below adds; both use
  // kTagCount.
  std::vector<std::string> lines = {"CForm", "{", "\tFields=Array", "\t{", "\t\tItem Count=1",
                                    "\t\tField=CFormFrameControl", "\t\t{", "\t\t\tControl Name=TagPage",
                                    "\t\t\tChild Controls=Array", "\t\t\t{",
                                    "\t\t\t\tItem Count=" + std::to_string(kTagCount)};
  for (size_t i = 0; i < kTagCount; ++i) {
    // Tag i sits at y = 20 * i, so the last one, Tag28, starts at 560, inside the 768-pixel
    // screen. The control name built here is the one the test later searches for.
    lines.insert(lines.end(), {"\t\t\t\tChild Control=CFormStaticControl", "\t\t\t\t{",
                               "\t\t\t\t\tControl Position=0," + std::to_string(20 * i),
                               "\t\t\t\t\tControl Name=Tag" + std::to_string(i),
                               std::string("\t\t\t\t\tText=") + kTags[i], "\t\t\t\t\tWrap Width=900", "\t\t\t\t}"});
  }
  lines.insert(lines.end(), {"\t\t\t}", "\t\t}", "\t}", "}"});
  return Crlf(lines);
}

// Each portal property's value names its property; one holds a tag, which the
// second substitution pass replaces.
std::string PortalValue(size_t index) {
  std::string value = std::string("portal ") + kPortalProperties[index];
  // For application 1001 the purchase addition should end up on screen as "portal URL Purchase
  // Addition app=1001", which takes a second pass because the inner tag only appears once the
  // outer one is replaced.
  if (index == 1) value += " app=<%ApplicationID%>";
  return value;
}

// Writes the values with the inner tag still unreplaced, so the substitution has to happen in the
// form and not in this text.
std::string PortalText() {
  std::vector<std::string> lines = {"CLudoraManagerData", "{", "\tManager Information Version=2"};
  for (size_t i = 0; i < std::size(kPortalProperties); ++i)
    lines.push_back(std::string("\t") + kPortalProperties[i] + "=" + PortalValue(i));
  lines.push_back("}");
  return Crlf(lines);
}

// The subset list is empty; only the featured ID matters here. It is unsigned, so 3000000000 is
// written in full and not as a negative number.
std::string MainListText(uint32_t featured) {
  return Crlf({"CLudoraApplicationList", "{", "\tApplication Subset List=Array", "\t{", "\t\tItem Count=0", "\t}",
               "\tFeatured ApplicationID=" + std::to_string(featured), "}"});
}

// The fields are derived from the ID and the name, so a value taken from the wrong record shows at
// once: "short of Other Game" instead of "short of Star Game".
std::string GameText(uint32_t id, const std::string& name) {
  return Crlf({"CLudoraApplicationInformation", "{", "\tGame Display Name=" + name,
               "\tApplicationID=" + std::to_string(id), "\tApplication Description Short=short of " + name,
               "\tApplication Description Medium=medium of " + name, "\tApplication Description Long=long of " + name,
               "\tBitmap Name=Bitmap" + std::to_string(id), "}"});
}

std::string VersionText(int32_t version) {
  return Crlf({"CAssetVersionInfo", "{", "\tVersion Number=" + std::to_string(version), "}"});
}

// One catalogue and start-up to test. The price and featured ID texts are written out by hand, so
// the expected strings don't depend on the formatting under test.
struct TagCase {
  const char* label;
  int32_t applicationID;
  float price;
  const char* priceText;
  bool featuredRecord;  // the catalogue holds a game file for the featured ID
  int32_t applicationVersion, channelVersion;  // 0: no version record
  uint32_t featured;   // the featured ApplicationID (unsigned, as the record holds it)
  const char* featuredText;
};

class MenuRootFormTagsTest : public StartupTest, public ::testing::WithParamInterface<TagCase> {};

TEST_P(MenuRootFormTagsTest, EveryTagShowsItsValue) {
  const TagCase& c = GetParam();
  Members ludora = SampleDataMembers("Ludora");
  // Only the purchasing layout is replaced; the other sample members stay in the archive. This
  // must happen before AddArchive is given the list.
  for (auto& [name, data] : ludora)
    if (name == "Resources/Forms/QLPurchasingLayout.guiform.txt") data = TagFormText();
  Product().AddArchive("Ludora.dat", ludora);
  const uint32_t kFeatured = c.featured;
  // The record of game 3001 is present in all cases, so the featured game has to be found by its
  // ID, and without its own record the fields must stay empty rather than show this game.
  Members channel = {{"Resources/Main.applicationlist.txt", MainListText(kFeatured)},
                     {"Resources/QLManagerData.managerinfo.txt", PortalText()},
                     {"Resources/Other.gameinfo.txt", GameText(3001, "Other Game")}};
  if (c.featuredRecord) channel.push_back({"Resources/Featured.gameinfo.txt", GameText(kFeatured, "Star Game")});
  if (c.channelVersion) channel.push_back({"Resources/Channel.version.txt", VersionText(c.channelVersion)});
  Product().AddArchive("Channel.dat", channel);
  if (c.applicationVersion)
    Product().AddArchive("Application.dat", {{"Resources/Application.version.txt", VersionText(c.applicationVersion)}});
  // The archives and the library path have to be in place before start-up and the session that use
  // them.
  ql::SetLibraryFileNameForTests(Product().LibraryPath().c_str());
  // The last argument, 17, is the number expected back from "<%LibVersionNumber%>".
  ASSERT_EQ(0, qldll_Initialize(c.applicationID, "Tag Game", 5, c.price, 0, 17));
  qlp::TestDesktop desktop;
  qlp::SetTestDesktop(&desktop);
  {
    // Turns a fatal error on entering the session into a test failure that shows its caption and
    // text. The braces end the capture before the checks below.
    qltest::FatalCapture fatal;
    try {
      ASSERT_EQ(0, qldll_EnterMenuSession(0, 1024, 768));
    } catch (const qltest::FatalError& e) {
      FAIL() << e.caption << ": " << e.text;
    }
  }

  const std::string id = std::to_string(c.applicationID);
  std::vector<std::string> expected = {"Tag Game", id, c.priceText};
  for (size_t i = 0; i < std::size(kPortalProperties); ++i) expected.push_back(PortalValue(i));
  // PortalValue returns the text with its tag, so this one entry is overwritten with the form
  // after the second pass.
  expected[kFirstPortalTag + 1] = std::string("portal URL Purchase Addition app=") + id;
  // A missing version record shows as "0", which is why 0 can stand for "no record" in TagCase.
  expected.insert(expected.end(), {"3", std::to_string(c.applicationVersion), std::to_string(c.channelVersion),
                                   c.featuredText});
  // Without the record the ID is still shown, since it comes from the main list, but the five
  // fields after it are empty.
  if (c.featuredRecord)
    expected.insert(expected.end(), {"Star Game", "Bitmap" + std::string(c.featuredText), "short of Star Game",
                                     "medium of Star Game", "long of Star Game"});
  else
    expected.insert(expected.end(), 5, "");
  expected.insert(expected.end(), {"17", "3"});
  // Stops here if the lists differ in length, before the loop indexes expected by tag number.
  ASSERT_EQ(kTagCount, expected.size());

  ql::CFormWindow* window = ql::GetCurrentFormWindow();
  ASSERT_NE(nullptr, window);
  ASSERT_EQ(kTagCount, window->GetSubstitutionCount());
  for (size_t i = 0; i < kTagCount; ++i) {
    SCOPED_TRACE(kTags[i]);
    EXPECT_EQ(ql::CTextString(kTags[i]), window->GetSubstitutionTag(uint32_t(i))) << "the table's order";
    // Looks the static up by the name TagFormText gave it, so "Tag4" must show expected[4].
    auto* text = window->FindControlOf<ql::CFormStaticControl>(ql::CTextString(("Tag" + std::to_string(i)).c_str()));
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ(expected[i].c_str(), text->GetCurrentText().GetText());
  }
  EXPECT_TRUE(qltest::CapturedBoxes().empty());
  // The session is ended and seen as complete while the desktop still exists; the pointer to that
  // local object is cleared before it goes out of scope.
  ql::GetMenuSessionState().EndMenuSession();
  EXPECT_TRUE(qldll_IsTheMenuSessionComplete());
  qlp::SetTestDesktop(nullptr);
}

// The cases cover the edges of formatting: 0.004 rounds to "$0.00", -42 keeps its sign, and
// 3000000000 lies above 2147483647, so treating it as signed would show -1294967296.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuRootFormTagsTest,
    ::testing::Values(TagCase{"Price1995WithEverything", 1001, 19.95f, "$19.95", true, 7, 9, 3107, "3107"},
                      TagCase{"Price5NegativeIDNoRecordNoVersions", -42, 5.0f, "$5.00", false, 0, 0, 3107, "3107"},
                      TagCase{"OnlyTheChannelVersion", 0, 0.004f, "$0.00", true, 0, 2, 3107, "3107"},
                      TagCase{"FeaturedIDAboveTheSignedRange", 1001, 1.0f, "$1.00", true, 0, 0, 3000000000u,
                              "3000000000"}),
    [](const ::testing::TestParamInfo<TagCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace qlmenu
