// The catalogue-menu tests' fixture (see the header).
#include "tests/referral/ReferralTestSupport.h"

#include "catalog/AssetVersions.h"
#include "catalog/CatalogLibraries.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "files/MountList.h"
#include "forms/GUIFormsManager.h"
#include "gui/skins/SkinThemeList.h"
#include "image/Frame.h"
#include "image/FrameLibrary.h"
#include "menu/MenuSessionState.h"
#include "platform/Platform.h"

namespace qlref {
namespace {

std::string Crlf(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Writes an array property: a count line, then one line per ID in the order given, duplicates
// included. {5, 7, 5} gives Item Count=3 and three item lines; an empty list gives a count of 0
// and empty braces. The closing brace brings its own line end.
std::string IdArray(const std::string& name, const std::string& item, const std::vector<uint32_t>& ids) {
  std::string out = name + "=Array\r\n{\r\nItem Count=" + std::to_string(ids.size()) + "\r\n";
  for (uint32_t id : ids) out += item + "=" + std::to_string(id) + "\r\n";
  return out + "}\r\n";
}

struct Game {
  const char* file;
  uint32_t id;
  const char* name;
  const char* shortText;
  const char* bitmap;
};
// Game 42 lies in a subfolder and has no display name, and no entry has the ID 404, which
// DefaultMainList lists all the same. The tests compare against these values.
const Game kGames[] = {
    {"Alpha.gameinfo.txt", 5, "Five", kLongShortDescription, "Pic5"},
    {"beta.gameinfo.txt", 7, "Seven", "A short one.", "Pic7"},
    {"Sub/Deep.gameinfo.txt", 42, "", "The answer.", "Pic7"},
};

std::string GameText(const Game& g) {
  const std::string id = std::to_string(g.id);
  return Crlf({"CLudoraApplicationInformation", "{", std::string("Game Display Name=") + g.name,
               "ApplicationID=" + id, std::string("Application Description Short=") + g.shortText,
               "Application Description Long=long of " + id, std::string("Bitmap Name=") + g.bitmap,
               "Developer Logo Bitmap Name=Logo" + id, "Developer Information=studio of " + id,
               "Machine Requirements=needs of " + id, "ESRB Bitmap Name=Badge" + id, "Download Size=" + id + " MB",
               "Price=$" + id, "}"});
}

// Installed by SetUp as the platform's open hook, so a click in a test adds to OpenedUrls. A null
// is stored as an empty string, because std::string cannot be built from a null pointer.
bool RecordUrl(const char* url) {
  OpenedUrls().push_back(url ? url : "");
  return true;
}

}  // namespace

std::string FlatFrameSource(int32_t width, int32_t height, const ql::CColor& color) {
  ql::CFrame frame;
  frame.Create(width, height, 32);
  frame.FillAll(color);
  ql::CFileHandle file;
  file.Attach(new ql::CMemoryStream, ql::FileOpenRead | ql::FileOpenWrite);
  const uint32_t hotSpot[2] = {0, 0};
  file.Write(hotSpot, sizeof hotSpot);
  EXPECT_TRUE(frame.WriteFrameContainer(&file, 65, true));
  const auto* memory = static_cast<const ql::CMemoryStream*>(file.GetStream());
  // The length is passed because the bytes contain zeros, which would otherwise end the string
  // early. The copy is made while the file handle and its stream still exist.
  return std::string(reinterpret_cast<const char*>(memory->GetData()), file.GetLength());
}

MainList DefaultMainList() {
  MainList list;
  // Filter 0 repeats an ID, 1 is empty and 2 names 404, for which there is no game file. A filter
  // that a test appends gets index 3, which RowsFollowTheFilter uses as the first index past the
  // end.
  list.filters = {{"All", {5, 7, 5}}, {"Empty", {}}, {"Subfolder", {42, 404}}};
  list.featured = 7;
  list.top = {5, 404, 42};
  list.other = {7, 5};
  return list;
}

std::string MainListText(const MainList& list) {
  Lines subsets;
  for (const auto& [name, ids] : list.filters)
    subsets.push_back(Obj("CLudoraApplicationSubset",
                          {P("Subset Display Name", name), IdArray("ApplicationID List", "ApplicationID", ids)}));
  return Obj("CLudoraApplicationList",
             {PArr("Application Subset List", "Application Subset", subsets),
              P("Featured ApplicationID", std::to_string(list.featured)),
              IdArray("Top ApplicationID List", "Top ApplicationID", list.top),
              IdArray("Other ApplicationID List", "Other ApplicationID", list.other)});
}

std::vector<std::string>& OpenedUrls() {
  static std::vector<std::string> urls;
  return urls;
}

// Saves the frame depth and the URL hook as it replaces them, then writes the files, and points
// the libraries at them last. TearDown puts both back, so a new global setting needs its
// counterpart there.
void ReferralTest::SetUp() {
  FormsTest::SetUp();
  ql::GetMenuSessionState().ResetForTests();
  savedDepth_ = ql::GetFrameBitDepth();
  ql::SetFrameBitDepth(16);  // as a session has it
  OpenedUrls().clear();
  savedUrlHook_ = reinterpret_cast<void*>(qlp::SetOpenUrlHook(&RecordUrl));
  ql::ResetArchiveMounts();
  for (const Game& g : kGames) folder_.WriteFile(std::string("Resources/") + g.file, GameText(g));
  WriteMainList(DefaultMainList());
  // The link parts are joined as root, redirect addition and the part for the button: game 5's
  // download link ends in r/go?to=dl&id=5.
  folder_.WriteFile("Resources/QLManagerData.managerinfo.txt",
                    Obj("CLudoraManagerData",
                        {P("URL Root", "http://p.test/r/"), P("URL Redirect Addition", "go?to="),
                         P("URL Redirect Download Application Addition", "dl&id=<%ChosenApplicationID%>"),
                         P("URL Redirect Application Web Site Addition", "web&id=<%ChosenApplicationID%>&t=<%Tag%>")}));
  struct Picture {
    const char* name;
    int32_t width, height;
    ql::CColor color;
  };
  // The odd size of Pic5 makes rounding visible: half of 101 x 75 is taken as 50 x 37, and at form
  // scale 0.5 as 25 x 18. Logo42 and Badge42 have no frame here; GameInfoTest compares only their
  // names.
  const Picture pictures[] = {
      {"Pic5", 101, 75, kPictureColor}, {"Pic7", 40, 20, kPictureColor},  {"Logo5", 8, 8, kPictureColor},
      {"Badge5", 8, 8, kPictureColor},  {"!None", 1, 1, ql::CColor{0, 0, 0, 0}},
      {"Main_Radio_Pressed", 10, 10, kPressedRadio}, {"Main_Radio_Normal", 10, 10, kNormalRadio},
      {"5L", 30, 20, kPictureColor},    {"7L", 30, 20, kPictureColor},   {"42L", 30, 20, kPictureColor},
      {"9L", 30, 20, kPictureColor},
  };
  for (const Picture& p : pictures)
    folder_.WriteFile(std::string("Cache/Resources/") + p.name + ".Frame", FlatFrameSource(p.width, p.height, p.color));
  folder_.WriteFile("Resources/Main_Regular_Font.JWindowSkin", "CJWindowClassicTheme\r\n{\r\n}\r\n");
  Rescan();
  ql::g_FrameLibrary.SetSource("Frames", "Resources", 0);
  ql::GetSkinThemeList().SetSource("Skin Themes", "Resources", 0);
}

void ReferralTest::TearDown() {
  // The window goes first, while the session state, forms and libraries it was opened with are
  // still set up.
  window_.reset();
  ql::GetMenuSessionState().ResetForTests();
  ql::GetGUIFormsManager().RemoveAllItems();
  ql::ForgetAssetVersions();
  ql::GetGameInformationLibrary().SetSource(nullptr, "", 0);
  ql::GetApplicationListLibrary().SetSource(nullptr, "", 0);
  ql::GetManagerInformationLibrary().SetSource(nullptr, "", 0);
  // The frame and skin libraries outlive the test, so they are turned to a folder the fixture
  // never writes.
  ql::g_FrameLibrary.SetSource("Frames", "Resources/-none", 0);
  ql::GetSkinThemeList().SetSource("Skin Themes", "Resources/-none", 0);
  ql::ResetArchiveMounts();
  qlp::SetOpenUrlHook(reinterpret_cast<qlp::OpenUrlHook>(savedUrlHook_));
  ql::SetFrameBitDepth(savedDepth_);
  FormsTest::TearDown();
}

// Replaces only the file; a test that changes the list calls Rescan afterwards and then opens its
// form.
void ReferralTest::WriteMainList(const MainList& list) {
  folder_.WriteFile("Resources/Main.applicationlist.txt", MainListText(list));
}

void ReferralTest::Rescan() {
  ql::GetGameInformationLibrary().SetSource(nullptr, "Resources", 0);
  ql::GetApplicationListLibrary().SetSource(nullptr, "Resources", 0);
  ql::GetManagerInformationLibrary().SetSource(nullptr, "Resources", 0);
}

// Writes the pages as the form "Catalogue", replacing an earlier one, and loads it into a window.
// The fixture keeps that window in window_, so the pointer returned is not for the caller to
// delete. A failed load is recorded as a test failure and the window is returned all the same.
ql::CFormWindow* ReferralTest::OpenForm(const Lines& pages, float scale) {
  WriteCollectionForm("Catalogue", qlforms::FormText(pages));
  ql::CFormWindow* window = MakeWindow(scale);
  window->AddTextSubstitution("<%Tag%>", "v<%ChosenApplicationID%>");
  EXPECT_TRUE(window->LoadForm("Catalogue", ""));
  return window;
}

ql::CPoint ReferralTest::DrawInto(ql::CJWindow* window, ql::CFrame* frame, int bits) {
  // Windows draw at their places on the screen: the frame reaches that far.
  const ql::CRect& at = window->GetAbsoluteRect();
  frame->Create(at.right, at.bottom, bits);
  frame->FillAll(ql::CColor(1, 2, 3, 255));
  ql::COffsetClippedProxyFrame proxy(frame);
  proxy.SetOffset(window->GetScrollX() - at.left, window->GetScrollY() - at.top);
  proxy.SetClipRect(window->GetClipRect());
  window->Draw(&proxy);
  // The window's corner in the frame, for turning window coordinates into pixels: with an
  // unscrolled window from 100,50 to 300,200 the frame is 300 x 200 and the window's pixel 5,5 is
  // at 105,55.
  return ql::CPoint{at.left, at.top};
}

std::string GameListControl(uint32_t width, uint32_t rows, uint32_t rowHeight, int32_t x, int32_t y) {
  return Obj("CFormReferralApplicationListControl",
             {P("Control Name", "Application List"), P("Control Position", std::to_string(x) + "," + std::to_string(y)),
              P("Control Width", std::to_string(width)), P("Number Of Rows", std::to_string(rows)),
              P("Height Of Each Row", std::to_string(rowHeight))});
}

std::string FilterListControl(uint32_t above, uint32_t below, uint32_t entry, uint32_t width) {
  return Obj("CFormReferralFilterListControl",
             {P("Control Name", "Filter List"), P("Control Position", "0,0"),
              P("Space Above First Entry", std::to_string(above)), P("Space Below Last Entry", std::to_string(below)),
              P("Height Of Each Entry", std::to_string(entry)), P("Width", std::to_string(width)),
              P("Title", "Filters")});
}

std::string ButtonControl(const std::string& name, const std::string& text, const Lines& extra) {
  Lines properties = {P("Control Name", name), P("Button Text", text)};
  properties.insert(properties.end(), extra.begin(), extra.end());
  return Obj("CFormButtonControl", properties);
}

std::string ImageButtonControl(const std::string& name, const std::string& image) {
  return Obj("CFormImageButtonControl", {P("Control Name", name), P("Default Image Name", image)});
}

// The image name starts empty, so a name that a test reads later was set after the form was
// written.
std::string PictureControl(const std::string& name) {
  return Obj("CFormPictureControl", {P("Control Name", name), P("Image File Name", "")});
}

}  // namespace qlref
