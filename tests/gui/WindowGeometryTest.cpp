// Window geometry with the fixed-metric font (dialog unit 2 pixels): the
// placement modes, growing parents, the rectangles under scrolling, the
// distances and their limits, texts with shortcut letters, caption drawing.
#include <cstdio>
#include <memory>
#include <string>

#include "blit/BlitType.h"
#include "gui/SkinTheme.h"
#include "gui/skins/ClassicTheme.h"
#include "files/IniSettings.h"
#include "tests/gui/SampleFramesSupport.h"
#include "tests/gui/WindowTestSupport.h"

namespace qlgui {
namespace {

using ql::CJWindow;
using ql::CRect;
using ql::CScreenWindow;

// Checks where windows end up and what they show: placement, growth, scrolling, distances,
// inherited looks, stored placements, shortcut letters and captions. Tests hang windows on a 300 x
// 200 screen window, which owns what is added to it, and compare rectangles edge by edge with this
// helper. The placement fixture adds a settings file and a parent partly off the screen, and
// relies on windows saving themselves when they are deleted. Fonts, themes, frame libraries and
// blit types are shared by the whole toolkit, so tests set them before creating a window and put
// them back or replace them afterwards.
void ExpectRect(const CRect& expected, const CRect& actual) {
  EXPECT_EQ(expected.left, actual.left);
  EXPECT_EQ(expected.top, actual.top);
  EXPECT_EQ(expected.right, actual.right);
  EXPECT_EQ(expected.bottom, actual.bottom);
}

class WindowGeometryTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    surface_.Create(300, 200, 32);
    screen_ = std::make_unique<CScreenWindow>(&surface_, nullptr);
  }
  // Destroying the screen deletes the windows still in it, so that happens before the base fixture
  // takes down its own state.
  void TearDown() override {
    screen_.reset();
    WindowTest::TearDown();
  }
  // Makes a window with no source, so it starts with the default look. The caller owns it until
  // AddChild hands it to a parent.
  CJWindow* NewWindow(const char* name, const CRect& rect) {
    auto* w = new CJWindow(nullptr, name);
    w->SetRect(rect);
    return w;
  }
  ql::CFrame surface_;
  std::unique_ptr<CScreenWindow> screen_;
};

// ------------------------------------------------------------ placement

struct PlaceCase {
  const char* name;
  int32_t mode;
  // An offset equal to kDefaultDistance asks for the mode's own margin or spacing; other offsets
  // count in dialog units unless the pixel flag is set.
  int32_t dx, dy;
  uint32_t flags;
  int32_t w, h;
  CRect expected;
};

TEST_F(WindowGeometryTest, PlacementModes) {
  // Parent 200 x 100 at (10, 10), margin 8, spacing 6; reference window R at
  // {20, 30, 60, 50}, which is also the previous sibling of the placed window.
  CJWindow* parent = NewWindow("P", CRect{10, 10, 210, 110});
  screen_->AddChild(parent, ql::PlaceNone, nullptr, 0, 0, 0);
  // The expected rectangles are worked out with this margin, so the table is pointless if it
  // differs.
  ASSERT_EQ(8, parent->GetMargin());
  // Margin and spacing are both 8 by default. A spacing of 6 makes it visible which of the two a
  // mode uses.
  parent->SetSpacing(6);
  CJWindow* r = NewWindow("R", CRect{20, 30, 60, 50});
  parent->AddChild(r, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  constexpr int32_t D = ql::kDefaultDistance;
  constexpr uint32_t px = ql::kPlacePixelOffsets;
  // Corner modes measure from the parent's edges: top right is 200 - 8 - 30 = 162. Modes next to R
  // add the spacing: below is 50 + 6 = 56, left is 20 - 6 - 30 = -16. Modes 11 and 12 centre
  // across the parent, (200 - 30) / 2 = 85, while 15 and 16 centre on R's height, 40 - 5 = 35.
  const PlaceCase cases[] = {
      {"none moves nothing", 0, D, D, 0, 30, 10, {1, 2, 31, 12}},
      {"unknown mode moves nothing", 99, D, D, 0, 30, 10, {1, 2, 31, 12}},
      {"1 margin corner", 1, D, D, 0, 30, 10, {8, 8, 38, 18}},
      {"1 offsets in dialog units", 1, 3, 4, 0, 30, 10, {6, 8, 36, 18}},
      {"1 offsets in pixels", 1, 3, 4, px, 30, 10, {3, 4, 33, 14}},
      {"2 top right", 2, D, D, 0, 30, 10, {162, 8, 192, 18}},
      {"3 top right edge", 3, D, D, 0, 30, 10, {162, 8, 192, 18}},
      {"4 bottom right", 4, D, D, 0, 30, 10, {162, 82, 192, 92}},
      {"4 bottom right, units", 4, 1, 2, 0, 30, 10, {168, 86, 198, 96}},
      {"5 spacing corner", 5, D, D, 0, 30, 10, {6, 6, 36, 16}},
      {"6 centred", 6, D, D, 0, 30, 10, {85, 45, 115, 55}},
      {"6 taller than the visible area: bottoms aligned", 6, D, D, 0, 30, 150, {85, -50, 115, 100}},
      {"7 below R", 7, D, D, 0, 30, 10, {20, 56, 50, 66}},
      {"8 below the previous", 8, D, D, 0, 30, 10, {20, 56, 50, 66}},
      {"9 below R, right edges aligned", 9, D, D, 0, 30, 10, {30, 56, 60, 66}},
      {"10 below the previous, right aligned", 10, D, D, 0, 30, 10, {30, 56, 60, 66}},
      {"11 below R, centred", 11, D, D, 0, 30, 10, {85, 56, 115, 66}},
      {"12 below the previous, centred", 12, D, D, 0, 30, 10, {85, 56, 115, 66}},
      {"13 right of R", 13, D, D, 0, 30, 10, {66, 30, 96, 40}},
      {"14 right of the previous", 14, D, D, 0, 30, 10, {66, 30, 96, 40}},
      {"15 right of R, centred", 15, D, D, 0, 30, 10, {66, 35, 96, 45}},
      {"16 right of the previous, centred", 16, D, D, 0, 30, 10, {66, 35, 96, 45}},
      {"17 right of R, bottoms aligned", 17, D, D, 0, 30, 10, {66, 40, 96, 50}},
      {"18 right of the previous, bottoms", 18, D, D, 0, 30, 10, {66, 40, 96, 50}},
      {"19 beyond the right edge, full height", 19, D, D, 0, 30, 10, {200, 0, 230, 100}},
      {"20 left of R", 20, D, D, 0, 30, 10, {-16, 30, 14, 40}},
      {"21 left of the previous", 21, D, D, 0, 30, 10, {-16, 30, 14, 40}},
      {"23 bottom left", 23, D, D, 0, 30, 10, {8, 82, 38, 92}},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The odd starting corner (1, 2) makes a mode that moves nothing easy to tell from one that
    // places at a corner.
    CJWindow* w = NewWindow("W", CRect{1, 2, 1 + c.w, 2 + c.h});
    parent->AddChild(w, c.mode, r, c.dx, c.dy, c.flags | ql::kPlaceNoParentGrowth);
    ExpectRect(c.expected, w->GetRect());
    // Removing the window leaves R as the last child, so it is again the previous sibling for the
    // next case.
    delete w;
  }
  // Mode 8 without a previous sibling is mode 1.
  CJWindow* lone = NewWindow("L", CRect{0, 0, 30, 10});
  // The fallback needs a parent without children; the first one still holds R.
  CJWindow* empty = NewWindow("E", CRect{0, 0, 100, 100});
  screen_->AddChild(empty, ql::PlaceNone, nullptr, 0, 0, 0);
  empty->AddChild(lone, ql::PlaceBelowPrevious, nullptr, D, D, ql::kPlaceNoParentGrowth);
  ExpectRect(CRect{8, 8, 38, 18}, lone->GetRect());
}

TEST_F(WindowGeometryTest, PlacementAtThePointerOpensAwayFromTheEdges) {
  struct Case {
    const char* name;
    int32_t mx, my, dx, dy;
    uint32_t flags;
    int32_t left, top, pointerX, pointerY;
  };
  constexpr int32_t D = ql::kDefaultDistance;
  constexpr uint32_t px = ql::kPlacePixelOffsets;
  // A 40 x 30 window at (280, 190) does not fit, so it flips to 280 - 40 = 240 and 190 + 1 - 30 =
  // 161. In the last case the flipped left is 290 - 40 + 30 = 280, which is held at 260, and the
  // pointer moves by the same -20, from 290 to 270.
  const Case cases[] = {
      {"room everywhere: one pixel below", 100, 100, D, D, 0, 100, 101, 100, 100},
      {"near the bottom right: left of and above", 280, 190, D, D, 0, 240, 161, 280, 190},
      {"near the bottom only: above", 20, 190, D, D, 0, 20, 161, 20, 190},
      {"pushed right off the left edge: the pointer follows", 10, 50, -20, 0, px, 0, 50, 20, 50},
      {"pushed back inside the parent: the pointer follows", 290, 10, 30, 0, px, 260, 10, 270, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pointer has to be in place first, because AddChild reads it while placing the window.
    Mouse().SetClientPosition(c.mx, c.my);
    CJWindow* w = NewWindow("W", CRect{0, 0, 40, 30});
    screen_->AddChild(w, ql::PlaceAtPointer, nullptr, c.dx, c.dy, c.flags);
    EXPECT_EQ(c.left, w->GetRect().left);
    EXPECT_EQ(c.top, w->GetRect().top);
    EXPECT_EQ(c.pointerX, Mouse().GetX());
    EXPECT_EQ(c.pointerY, Mouse().GetY());
    delete w;
  }
}

TEST_F(WindowGeometryTest, ChildrenBeyondTheEdgeGrowTheirAncestors) {
  struct Case {
    const char* name;
    uint32_t addFlags, grandparentFlags;
    int32_t parentW, parentH, grandW, grandH;
  };
  // The child ends at (60, 40). With the margin of 8 the parent becomes 68 x 48 and the
  // grandparent 76 x 56. Under flag 4 the parent stops at 60 x 40; the grandparent still adds its
  // margin to the width, giving 68, and keeps its height of 50 because 48 fits.
  const Case cases[] = {
      {"parent and grandparent grow by the margin", 0, 0, 68, 48, 76, 56},
      {"flag 1: nothing grows", ql::kPlaceNoParentGrowth, 0, 20, 20, 50, 50},
      {"flag 4: the parent grows to the edge only", ql::kPlaceGrowWithoutMargin, 0, 60, 40, 68, 50},
      {"a grandparent with flag 1 stops the growth", 0, ql::kPlaceNoParentGrowth, 68, 48, 50, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CJWindow* grand = NewWindow("G", CRect{0, 0, 50, 50});
    screen_->AddChild(grand, ql::PlaceNone, nullptr, 0, 0, 0);
    CJWindow* parent = NewWindow("P", CRect{0, 0, 20, 20});
    grand->AddChild(parent, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    // The parent was added with flag 1, and that does not hold the grandparent back: the
    // grandparent's own flags decide whether it grows. They are therefore set here, before the
    // child that starts the growth is added.
    grand->SetPlaceFlags(c.grandparentFlags);
    parent->AddChild(NewWindow("C", CRect{10, 10, 60, 40}), ql::PlaceNone, nullptr, 0, 0, c.addFlags);
    EXPECT_EQ(c.parentW, parent->GetWidth());
    EXPECT_EQ(c.parentH, parent->GetHeight());
    EXPECT_EQ(c.grandW, grand->GetWidth());
    EXPECT_EQ(c.grandH, grand->GetHeight());
    EXPECT_EQ(300, screen_->GetWidth()) << "the screen never grows";
    delete grand;
  }
}

TEST_F(WindowGeometryTest, RectanglesFollowTheScrolledParent) {
  CJWindow* parent = NewWindow("P", CRect{10, 10, 60, 60});
  screen_->AddChild(parent, ql::PlaceNone, nullptr, 0, 0, 0);
  parent->SetContentSize(200, 200);
  // The view is 50 x 50 over a content of 200 x 200. The content size is set first, since the
  // scroll position is limited by it.
  parent->SetScrollPosition(20, 30);
  CJWindow* inside = NewWindow("I", CRect{25, 35, 45, 55});
  CJWindow* cut = NewWindow("C", CRect{0, 0, 40, 45});
  CJWindow* gone = NewWindow("G", CRect{0, 0, 30, 30});
  for (CJWindow* w : {inside, cut, gone}) parent->AddChild(w, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  // Absolute is the parent's corner plus the child's minus the scroll: 10 + 25 - 20 = 15 across
  // and 10 + 35 - 30 = 15 down.
  ExpectRect(CRect{15, 15, 35, 35}, inside->GetAbsoluteRect());
  ExpectRect(CRect{15, 15, 35, 35}, inside->GetVisibleRect());
  ExpectRect(CRect{0, 0, 20, 20}, inside->GetClipRect());
  ExpectRect(CRect{-10, -20, 30, 25}, cut->GetAbsoluteRect());
  // The visible rectangle is the absolute one cut to the parent's {10, 10, 60, 60}. The clip
  // rectangle is the same area in the window's own coordinates: 10 - (-10) = 20 and 10 - (-20) =
  // 30.
  ExpectRect(CRect{10, 10, 30, 25}, cut->GetVisibleRect());
  ExpectRect(CRect{20, 30, 40, 45}, cut->GetClipRect());
  // This child ends at y = 0 + 10 + 30 - 30 = 10, exactly where the parent begins. Touching edges
  // share no pixel, and an empty result is reported as zeros.
  ExpectRect(CRect{0, 0, 0, 0}, gone->GetVisibleRect());

  // Scrolling moves the children; beyond the content it stops at the last
  // position that fills the view, and never goes below 0.
  parent->SetScrollPosition(500, -5);
  // The furthest position is the content less the view, 200 - 50 = 150, so the child lands at 10 +
  // 25 - 150 = -115.
  EXPECT_EQ(150, parent->GetScrollX());
  EXPECT_EQ(0, parent->GetScrollY());
  ExpectRect(CRect{-115, 45, -95, 65}, inside->GetAbsoluteRect());
  // Back to nothing: the record goes.
  parent->SetScrollPosition(0, 0);
  // The record is dropped once neither a scroll position nor a content size is left, and the
  // content width then falls back to the window's own 50.
  parent->SetContentSize(0, 0);
  EXPECT_FALSE(parent->HasScrollRecord());
  EXPECT_EQ(50, parent->GetContentWidth());
}

// ------------------------------------------------------------ distances

class MarginTheme : public ql::CJWindowClassicTheme {
 public:
  // Sets a margin of 0 on purpose and leaves the spacing alone, so a test can tell a chosen 0 from
  // a value not set.
  void ApplyTo(CJWindow* window, CJWindow*) override { window->SetMargin(0); }
};

TEST_F(WindowGeometryTest, DistancesComeFromTheAscentAndStayInRange) {
  struct Case {
    const char* name;
    int ascent;  // 0: no font
    int32_t margin, inset;
  };
  // A dialog unit is the ascent divided by 5 in whole numbers; margin and spacing are four units,
  // the inset two. 12 gives a unit of 2, hence 8 and 4, while 4 gives 0. 6000 gives 1200, and both
  // 4800 and 2400 are cut to the limit.
  const Case cases[] = {
      {"ascent 12", 12, 8, 4},
      {"ascent 4: a unit of 0", 4, 0, 0},
      {"no font", 0, 0, 0},
      {"an enormous scaled font is held to the limit", 6000, ql::kMaxWindowDistance, ql::kMaxWindowDistance},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left in the toolkit. The new default font must then be set
    // before the window is created.
    ql::ResetWindowToolkitForTests();
    FixedFont font(c.ascent);
    ql::SetDefaultWindowFont(c.ascent ? &font : nullptr);
    CJWindow w(nullptr, "W");
    EXPECT_EQ(c.margin, w.GetMargin());
    EXPECT_EQ(c.margin, w.GetSpacing());
    EXPECT_EQ(c.inset, w.GetInset());
    EXPECT_GE(w.GetMargin(), 0);
  }
  // A theme's 0 is a value, not "unset": the margin stays 0, the spacing is computed.
  ql::SetDefaultWindowFont(&font_);
  MarginTheme theme;
  CJWindow source(nullptr, "S");
  source.SetTheme(&theme);
  CJWindow themed(&source, "T");
  EXPECT_EQ(&theme, themed.GetTheme());
  EXPECT_EQ(0, themed.GetMargin());
  EXPECT_EQ(8, themed.GetSpacing());
}

TEST_F(WindowGeometryTest, WindowsInheritTheirSourcesThemeAndTheDefaultLookTakesItsFont) {
  // An ascent of 20 gives a unit of 4, so the margin of 16 checked below can only come from this
  // font; the default one gives 8.
  FixedFont other(20);
  CJWindow source(nullptr, "S");
  EXPECT_EQ(ql::GetDefaultTheme(), source.GetTheme());
  EXPECT_EQ(&font_, source.GetFont());
  // Font and transparency are set on the source before the child exists, because a window takes
  // them over while it is constructed.
  source.SetFont(&other);
  source.SetTransparent(true);
  CJWindow child(&source, "C");
  EXPECT_EQ(ql::GetDefaultTheme(), child.GetTheme());
  EXPECT_EQ(&other, child.GetFont()) << "the default look takes the source's font";
  EXPECT_EQ(16, child.GetMargin()) << "measured with that font";
  EXPECT_TRUE(child.IsTransparent());
  // A source without a theme falls back to the default one.
  source.SetTheme(nullptr);
  CJWindow orphan(&source, "O");
  EXPECT_EQ(ql::GetDefaultTheme(), orphan.GetTheme());
  // The colours a new window starts with.
  EXPECT_TRUE(orphan.GetFaceColor().SameComponents(ql::CColor(186, 186, 186)));
  EXPECT_TRUE(orphan.GetFocusFrameColor().SameComponents(ql::CColor(96, 86, 79)));
  EXPECT_TRUE(orphan.GetSelectColor().SameComponents(ql::CColor(101, 91, 85)));
  EXPECT_TRUE(orphan.GetShortcutHighlightColor().SameComponents(ql::CColor(63, 154, 255)));
}

// ------------------------------------------------------------ the toolkit's frame libraries

TEST_F(WindowGeometryTest, TheNextWindowLooksUpTheSkinFramesInTheSkinTextureLibrary) {
  struct Case {
    const char* what;
    std::initializer_list<const char*> frames;  // in the library
    const char* expected[4];  // texture, title tile, inactive texture, inactive title tile (null: none)
  };
  const Case cases[] = {
      {"all four",
       {"Window Texture", "Window Title Tile", "Inactive Window Texture", "Inactive Window Title Tile"},
       {"Window Texture", "Window Title Tile", "Inactive Window Texture", "Inactive Window Title Tile"}},
      {"the inactive frames take the active ones",
       {"Window Texture", "Window Title Tile"},
       {"Window Texture", "Window Title Tile", "Window Texture", "Window Title Tile"}},
      // Not the library's first frame, as a find by index -1 would give.
      {"a library without them", {"File Icon", "Folder Open Icon"}, {nullptr, nullptr, nullptr, nullptr}},
  };
  for (const Case& c : cases) {
    SampleFrames frames(c.frames);
    // Setting the libraries only stores them and forgets earlier frames. The lookup waits for the
    // next window, which is why the four frames are still null here.
    ql::SetWindowFrameLibraries(nullptr, frames.Library());
    EXPECT_EQ(frames.Library(), ql::GetWindowSkinTextureLibrary()) << c.what;
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(nullptr, ql::GetWindowSkinFrame(i)) << c.what << ": before a window";
    CJWindow window(nullptr, "W");
    for (int32_t i = 0; i < 4; ++i) {
      // The expected frame is found by name, so the check does not depend on the order of the
      // library. A null name means that no frame may be found.
      ql::CFrame* expected = c.expected[i] ? frames.Library()->GetFrame(frames.IndexOf(c.expected[i])) : nullptr;
      if (c.expected[i]) ASSERT_NE(nullptr, expected) << c.expected[i];
      // The getter returns the interface type, so the frame is converted to it before the pointers
      // are compared.
      EXPECT_EQ(static_cast<ql::CFrameInterface*>(expected), ql::GetWindowSkinFrame(i)) << c.what << ": " << i;
    }
    // A window without focus is inactive.
    EXPECT_EQ(ql::GetWindowSkinFrame(2), window.GetBackgroundFrame()) << c.what;
    // The frames belong to this round's SampleFrames, so the toolkit has to let go of them before
    // that object is destroyed.
    ql::SetWindowFrameLibraries(nullptr, nullptr);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(nullptr, ql::GetWindowSkinFrame(i)) << c.what << ": libraries gone";
  }
  // The icon library is only kept.
  SampleFrames icons({"File Icon"});
  ql::SetWindowFrameLibraries(icons.Library(), nullptr);
  EXPECT_EQ(icons.Library(), ql::GetWindowIconLibrary());
  CJWindow window(nullptr, "W");
  EXPECT_EQ(nullptr, ql::GetWindowSkinFrame(0));
}

// ------------------------------------------------------------ stored placement

class WindowPlacementTest : public WindowGeometryTest {
 protected:
  // The base fixture makes the screen first, as the parent is added to it. The file is named
  // before any child exists, so loads and saves go to the temporary folder.
  void SetUp() override {
    WindowGeometryTest::SetUp();
    ini_ = folder_.Join("Placement.INI");
    ql::SetWindowPlacementFile(ini_.c_str());
    // A parent seen at (100, 50) to (300, 150) of the 300 x 200 screen.
    parent_ = NewWindow("parent", CRect{100, 50, 400, 250});
    screen_->AddChild(parent_, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  }
  void TearDown() override {
    // The file name is cleared only after this. The base TearDown resets the screen again, which
    // does nothing on an empty pointer.
    screen_.reset();  // windows with keys save into the test's file
    ql::SetWindowPlacementFile(nullptr);
    WindowGeometryTest::TearDown();
  }
  CJWindow* Child(const char* name, const CRect& rect) {
    CJWindow* w = NewWindow(name, rect);
    parent_->AddChild(w, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    return w;
  }
  // Reads one stored number. -12345 is returned when the key is absent, and no case stores that
  // value, so it stands for "not written".
  int32_t Stored(const char* section, const char* key) {
    return ql::ReadIniInt(ini_.c_str(), section, key, -12345);
  }
  qltest::TempFolder folder_;
  std::string ini_;
  CJWindow* parent_ = nullptr;
};

TEST_F(WindowPlacementTest, LoadingAppliesTheStoredValuesInsideTheParentsVisibleArea) {
  struct Case {
    const char* what;
    const char* section;  // the file's section text (an empty text: no file)
    bool withSize;
    CRect expected;
    bool shown, transparent;
  };
  const char* kStored = "Width=50\r\nHeight=40\r\nPosition X=30\r\nPosition Y=20\r\nShow Window=0\r\n"
                        "Transparent Window=1\r\n";
  // The window is 20 x 10, so X = 500 is held at 200 - 20 = 180 and Y = 145 at 150 - 10 = 140.
  // When the window is larger than the area, the left and top edges win: 9 becomes 0, not 200 -
  // 400. A width of 0 makes the stored height of 40 ignored as well.
  const Case cases[] = {
      {"no file: everything stays", "", true, CRect{5, 6, 25, 16}, true, false},
      {"with size", kStored, true, CRect{30, 20, 80, 60}, false, true},
      {"without size", kStored, false, CRect{30, 20, 50, 30}, false, true},
      {"a size of 0 is not used", "Width=0\r\nHeight=40\r\n", true, CRect{5, 6, 25, 16}, true, false},
      // The parent is seen 200 x 150: the window's right edge stops at 200, its bottom at 150.
      {"kept inside on the right and bottom", "Position X=500\r\nPosition Y=145\r\n", false,
       CRect{180, 140, 200, 150}, true, false},
      {"kept inside on the left and top", "Position X=-40\r\nPosition Y=-3\r\n", false, CRect{0, 0, 20, 10}, true,
       false},
      {"a window larger than the area keeps its corner in it", "Width=400\r\nHeight=300\r\nPosition X=9\r\n",
       true, CRect{0, 0, 400, 300}, true, false},
  };
  for (const Case& c : cases) {
    // Deleting the previous case's window has written the file again, so it is removed; otherwise
    // the case without a file would find old values.
    std::remove(ini_.c_str());
    if (*c.section) folder_.WriteFile("Placement.INI", std::string("[Panel]\r\n") + c.section);
    CJWindow* w = Child("Panel", CRect{5, 6, 25, 16});
    // A child of the loaded window shows whether the stored transparency is passed down.
    auto* inside = NewWindow("inside", CRect{0, 0, 2, 2});
    w->AddChild(inside, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    // With a null key the window's own text names the section, here "Panel".
    w->LoadPlacement(nullptr, c.withSize);
    ASSERT_NE(nullptr, w->GetPlacementKey()) << c.what;
    EXPECT_STREQ("Panel", w->GetPlacementKey()->GetText()) << c.what << ": the text is the key";
    ExpectRect(c.expected, w->GetRect());
    EXPECT_EQ(c.shown, w->IsShown()) << c.what;
    EXPECT_EQ(c.transparent, w->IsTransparent()) << c.what;
    EXPECT_EQ(c.transparent, inside->IsTransparent()) << c.what;
    delete w;  // saves its placement: the next case writes its own file
  }
}

TEST_F(WindowPlacementTest, AWindowStepsAwayFromOthersAtItsPlace) {
  folder_.WriteFile("Placement.INI", "[Box]\r\nPosition X=30\r\nPosition Y=20\r\n");
  Child("first", CRect{30, 20, 50, 30});
  CJWindow* holder = Child("holder", CRect{0, 0, 200, 100});
  // A grandchild of the parent counts too: its place on the screen is taken.
  auto* nested = NewWindow("nested", CRect{40, 30, 60, 40});
  holder->AddChild(nested, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  CJWindow* w = Child("Box", CRect{0, 0, 20, 10});
  w->LoadPlacement(nullptr, false);
  // The stored place (30, 20) is held by "first" and the next one, (40, 30), by "nested", so the
  // window ends at (50, 40). For "nested" the position counts in the parent, since its holder sits
  // at (0, 0).
  ExpectRect(CRect{50, 40, 70, 50}, w->GetRect());
}

TEST_F(WindowPlacementTest, AWindowWithAKeySavesItsPlacementWhenDeleted) {
  CJWindow* w = Child("Panel", CRect{5, 6, 25, 16});
  // The key differs from the window's text, so the checks prove that saving uses the key given at
  // loading.
  w->LoadPlacement("Stored Panel", true);
  w->SetRect(CRect{12, 14, 42, 38});
  w->SetTransparent(true);
  w->Show(false, 0);
  EXPECT_EQ(-12345, Stored("Stored Panel", "Position X")) << "nothing is written before";
  // The destructor does the saving. It also frees the place at (12, 14): were the window still
  // there, the one loaded next would step aside.
  delete w;
  EXPECT_EQ(12, Stored("Stored Panel", "Position X"));
  EXPECT_EQ(14, Stored("Stored Panel", "Position Y"));
  EXPECT_EQ(30, Stored("Stored Panel", "Width"));
  EXPECT_EQ(24, Stored("Stored Panel", "Height"));
  EXPECT_EQ(0, Stored("Stored Panel", "Show Window"));
  EXPECT_EQ(1, Stored("Stored Panel", "Transparent Window"));
  // Loaded back by a new window of that key.
  CJWindow* again = Child("Other", CRect{0, 0, 5, 5});
  again->LoadPlacement("Stored Panel", true);
  ExpectRect(CRect{12, 14, 42, 38}, again->GetRect());
  EXPECT_FALSE(again->IsShown());
  // Saving without size leaves the stored size alone; a window without a key saves nothing.
  again->SetSize(8, 9);
  // The call leaves out the size, so the stored width stays 30 although the window is now 8 wide.
  // The destructor later saves with the size, because the placement was loaded that way.
  again->SavePlacement("Stored Panel", false);
  EXPECT_EQ(30, Stored("Stored Panel", "Width"));
  delete again;
  EXPECT_EQ(8, Stored("Stored Panel", "Width")) << "the deletion saves as the key was loaded, with the size";
  // The window has a name but has loaded no placement, so its deletion must leave the file without
  // a section for it.
  delete Child("Keyless", CRect{1, 1, 2, 2});
  EXPECT_EQ(-12345, Stored("Keyless", "Position X"));
}

// ------------------------------------------------------------ text and shortcut letters

TEST_F(WindowGeometryTest, TextsWithShortcutLetters) {
  struct Case {
    const char* given;
    bool parsing;
    const char* shown;
    int32_t index, run;
    uint8_t letter;
  };
  // The first "&" sets the index, and a second one closes a run: "Save &as&" underlines the two
  // characters from index 5 and has no letter. "A&&B" closes it at once, with a run of 0. A letter
  // comes from an open "&" and is stored in upper case; the control character after "&" is
  // dropped.
  const Case cases[] = {
      {"&File", true, "File", 0, 1, 'F'},
      {"e&xit", true, "exit", 1, 1, 'X'},
      {"Save &as&", true, "Save as", 5, 2, 0},
      {"A&&B", true, "AB", 1, 0, 0},
      {"end&", true, "end", 3, 0, 0},
      {"&\x01q", true, "q", 0, 1, 'Q'},
      {"plain", true, "plain", -1, 0, 0},
      {"&File", false, "&File", -1, 0, 0},
      {nullptr, true, "", -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given ? c.given : "null");
    // The first text has a shortcut of its own, so a case that expects -1 also proves that SetText
    // clears the old one.
    CJWindow w(nullptr, "old &text");
    // Parsing happens when a text is set, so the switch has to come before SetText.
    w.SetShortcutParsing(c.parsing);
    w.SetText(c.given);
    EXPECT_STREQ(c.shown, w.GetText());
    EXPECT_EQ(c.index, w.GetShortcutIndex());
    EXPECT_EQ(c.run, w.GetShortcutRunLength());
    EXPECT_EQ(c.letter, w.GetShortcutLetter());
  }
  CJWindow print(nullptr, "Print");
  // The search ignores case and marks the letter it finds. While a mark exists, later searches
  // return its index whatever letter is asked for, so ClearShortcut is needed before "p" can be
  // found at 0.
  EXPECT_EQ(1, print.FindShortcutLetter('R'));
  EXPECT_EQ('R', print.GetShortcutLetter());
  EXPECT_EQ(1, print.FindShortcutLetter('P')) << "an underline already set is kept";
  print.ClearShortcut();
  EXPECT_EQ(0, print.FindShortcutLetter('p'));
  EXPECT_EQ(-1, CJWindow(nullptr, "abc").FindShortcutLetter('z'));

  CJWindow numbers(nullptr, nullptr);
  // Numbers are stored as text and read back from it, so the getters below depend on what these
  // setters wrote.
  numbers.SetTextInt(-42);
  EXPECT_STREQ("-42", numbers.GetText());
  EXPECT_EQ(-42, numbers.GetTextAsInt());
  numbers.SetTextFloat(2.5f);
  EXPECT_STREQ("2.5", numbers.GetText());
  EXPECT_FLOAT_EQ(2.5f, numbers.GetTextAsFloat());
}

// ------------------------------------------------------------ caption text

// The two blit types captions dim through, as the registry names them.
ql::CBlitType& NamedBlitType(const char* name) {
  // The registry hands out shared blit types, not copies: an alpha set through this reference
  // affects every later drawing that uses the type, so a test must put it back.
  ql::CBlitTypeRegistry& registry = ql::CBlitTypeRegistry::GetInstance();
  const int index = registry.FindNameText(name, -1);
  EXPECT_GE(index, 0) << name;
  return *registry.GetBlitType(index);
}
ql::CBlitType& TestMaskType() { return NamedBlitType("Transparent Mask"); }
ql::CBlitType& TestBiasType() { return NamedBlitType("Blend Black Bias"); }

class DimmedWindow : public CJWindow {
 public:
  using CJWindow::CJWindow;
  bool dimmed = false;
  // Lets a test switch dimming by hand, apart from the enabled state.
  bool IsDimmed() override { return dimmed; }
};

TEST_F(WindowGeometryTest, CaptionTextUnderlineAndDimming) {
  ql::CBlitType& mask = TestMaskType();
  ql::CBlitType& bias = TestBiasType();
  // Kept for the end of the test. The values set next differ from each other and from 1, so a
  // restore that mixes up the two types or resets them to full is noticed.
  const float maskAlpha = mask.GetAlpha(), biasAlpha = bias.GetAlpha();
  mask.SetAlpha(0.9f);
  bias.SetAlpha(0.8f);
  FixedFont font;  // made after the registration: it draws through "Transparent Mask"
  struct Case {
    const char* name;
    const char* text;
    bool enabled, dimmed;
    bool underline;
    // White at alpha 0.9 over black gives about 229, and 102 is 0.4 of 255. The check allows 8
    // because five bits of red come in steps of about that size.
    int textLevel;  // white glyphs on black at the glyph's top-left pixel
  };
  const Case cases[] = {
      {"enabled: underlined, text at the mask's alpha", "&File", true, false, true, 229},
      {"disabled: translucent, no underline", "&File", false, false, false, 102},
      {"dimmed: translucent, no underline", "&File", true, true, false, 102},
      {"a run of 0 draws no underline", "A&&B", true, false, false, 229},
      {"empty text draws nothing", "", false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A 16-bit surface, as the menu's: run-length glyphs reach it through the
    // font's blit type at its alpha.
    ql::CFrame target;
    target.Create(60, 40, 16);
    target.FillAll(ql::CColor(0, 0, 0, 255));
    DimmedWindow w(nullptr, c.text);
    w.SetFont(&font);
    w.SetRect(CRect{0, 0, 60, 40});
    w.SetEnabled(c.enabled);
    w.dimmed = c.dimmed;
    w.DrawCaptionText(&target, 5, 5, 0);
    // Alphas back to their own values on every path.
    EXPECT_FLOAT_EQ(0.9f, mask.GetAlpha());
    EXPECT_FLOAT_EQ(0.8f, bias.GetAlpha());
    ql::CColor pixel;
    target.GetPixelColor(5, 5, &pixel);
    EXPECT_NEAR(c.textLevel, pixel.Red(), 8);  // five bits of red
    // Underline row: y + line height + inset / 2 = 5 + 12 + 2, x 6 to 13.
    int underlined = 0;
    for (int x = 0; x < 60; ++x) {
      target.GetPixelColor(x, 19, &pixel);
      // Counts pixels in the default highlight colour, (63, 154, 255): much blue and little red.
      // White text has as much red as blue and is left out. The line spans the 10-pixel glyph less
      // one pixel on each side, which gives 8.
      underlined += pixel.Blue() > 100 && pixel.Red() < 100;
    }
    EXPECT_EQ(c.underline ? 8 : 0, underlined);
  }
  // The checks above use EXPECT, which does not leave the test, so the shared types get their
  // alphas back even after a failure.
  mask.SetAlpha(maskAlpha);
  bias.SetAlpha(biasAlpha);
}

TEST_F(WindowGeometryTest, CaptionGlyphTextsAndAlignment) {
  FixedFont font;
  struct Case {
    const char* text;
    int32_t alignment;
    std::vector<std::pair<int, int>> lit;  // pixels that must be lit
    std::pair<int, int> dark;
  };
  // Three texts are drawn as figures instead of letters: "/\" is an arrow with its head at the
  // top, "\/" one with its head at the bottom, and "><" a diagonal cross. For ordinary text,
  // alignment 1 centres on x = 20, covering 10 to 29, and alignment 2 ends there, covering 0 to
  // 19.
  const Case cases[] = {
      {"/\\", 0, {{20, 8}, {20, 11}, {19, 9}, {21, 9}}, {19, 10}},
      {"\\/", 2, {{20, 8}, {20, 11}, {19, 10}, {21, 10}}, {19, 9}},
      {"><", 1, {{17, 8}, {21, 12}, {21, 8}, {17, 12}, {19, 10}}, {19, 8}},
      {"ab", 1, {{10, 10}, {29, 10}}, {9, 10}},  // 20 wide, centred on 20
      {"ab", 2, {{0, 10}, {19, 10}}, {20, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " aligned " << c.alignment);
    ql::CFrame target;
    target.Create(40, 30, 32);
    target.FillAll(ql::CColor(0, 0, 0, 255));
    CJWindow w(nullptr, c.text);
    w.SetFont(&font);
    w.DrawCaptionText(&target, 20, 10, c.alignment);
    ql::CColor pixel;
    for (const auto& p : c.lit) {
      target.GetPixelColor(p.first, p.second, &pixel);
      // A lit pixel only has to be bright, whatever its colour, while the dark one must still be
      // exactly black. That pair tells the two arrows apart.
      EXPECT_GT(int(pixel.Red()) + pixel.Green() + pixel.Blue(), 200) << p.first << "," << p.second;
    }
    target.GetPixelColor(c.dark.first, c.dark.second, &pixel);
    EXPECT_EQ(0, int(pixel.Red()) + pixel.Green() + pixel.Blue());
  }
}

}  // namespace
}  // namespace qlgui
