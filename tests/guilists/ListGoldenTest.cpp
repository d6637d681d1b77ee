// The golden scene of the list controls, drawn with the pixel test font into
// a 5-6-5 frame as the menu surface is: a selection with its type-ahead highlight, a tree with the
// sample icons and its lines, a disabled list, a list with a disabled row in
// header columns, a grid under a header, a one-row list with its caret and a
// closed choice box.
#include <memory>
#include <string>

#include "files/FileHandle.h"
#include "gui/lists/ChoiceBox.h"
#include "gui/lists/GridControl.h"
#include "gui/lists/Header.h"
#include "gui/lists/ListBox.h"
#include "image/Frame.h"
#include "image/FrameLibrary.h"
#include "tests/gui/GoldenSupport.h"
#include "tests/gui/SampleFramesSupport.h"
#include "tests/guilists/ListsSampleData.h"
#include "tests/guilists/ListsTestSupport.h"

namespace qlgui {
namespace {

using ql::CJListBox;
using ql::CRect;

constexpr int32_t kRow = 14;  // the pixel font's ascent 10 + 2u

// Cells: a bar as long as the row number's last digit, in the text colour.
class BarGrid : public ql::CGridControl {
 public:
  using CGridControl::CGridControl;
  void DrawCell(int32_t row, int32_t column, ql::COffsetClippedProxyFrame* target, const CRect& rect) override {
    const int32_t x = rect.left + GetHeader()->GetColumnX(column) + 2;
    target->FillRect(CRect{x, rect.top + 2, x + 4 + ((row + column) % 10) * 4, rect.bottom - 3}, GetTextColor());
  }
};

class ListGoldenTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ql::SetDefaultWindowFont(&pixelFont_);
    icons_ = std::make_unique<SampleFrames>(
        std::initializer_list<const char*>{"Folder Open Icon", "Folder Closed Icon", "File Icon"});
    ql::SetWindowFrameLibraries(icons_->Library(), nullptr);
  }
  void TearDown() override {
    ql::SetWindowFrameLibraries(nullptr, nullptr);
    icons_.reset();
    WindowTest::TearDown();
  }
  template <class W>
  W* Add(ql::CJWindow* parent, W* w, const CRect& rect) {
    Colour(w);
    parent->AddChild(w, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    w->SetRect(rect);
    return w;
  }
  static void Colour(ql::CJWindow* w) {
    w->SetSelectColorRGB(40, 80, 160);
    w->SetShortcutHighlightColor(ql::CColor(200, 150, 40, 255));
    w->SetFaceColorRGB(150, 170, 190);
    w->SetTextColorRGB(230, 230, 230);
  }

  PixelFont pixelFont_;
  std::unique_ptr<SampleFrames> icons_;
};

TEST_F(ListGoldenTest, ListControlsScene) {
  ASSERT_EQ(12, ql::CJListBox(nullptr, static_cast<ql::CVirtualArray*>(nullptr), nullptr, 10, 0).IconWidth());
  ql::CFrame surface;
  surface.Create(420, 300, 16);  // the menu surface's depth
  surface.FillAll(ql::CColor(30, 36, 44, 255));
  ql::CScreenWindow screen(&surface, nullptr);
  auto* root = Add(&screen, new NoticeParent(CRect{0, 0, 420, 300}), CRect{0, 0, 420, 300});
  Colour(root);
  qlp::SetTestClock(1008);  // bit 3 set: the caret shows

  // A selection with the type-ahead highlight ("ap" in Apple).
  ql::CStringPairList fruit;
  FillList(&fruit, {"Grape", "Apple", "Apricot", "Cherry", "Damson", "Elder", "Fig"});
  auto* a = Add(root, new CJListBox(root, &fruit, nullptr, 100, 0), CRect{8, 8, 128, 8 + 6 + 5 * kRow});
  a->OnKey('a');
  a->OnKey('p');

  // The genre tree, opened, with icons and lines.
  ql::CStringPairList genres;
  FillList(&genres, SampleGenreTree());
  ql::CFolderTreeVirtualArray tree(&genres);
  auto* b = Add(root, new CJListBox(root, &tree, nullptr, 200, 1), CRect{136, 8, 296, 8 + 6 + 9 * kRow});
  b->ExpandAll();
  b->SelectRow(4, true);

  // A disabled list with a selection.
  auto* c = Add(root, new CJListBox(root, &fruit, nullptr, 100, 0), CRect{8, 112, 128, 112 + 6 + 3 * kRow});
  c->SelectRow(1, true);
  c->SetEnabled(false);

  // Header columns over a list with a disabled row.
  ql::CStringPairList scores;
  FillList(&scores, {"Kart\t12\tfast", "Sail\t7\tcalm", "Moss\t1034\twild", "Dune\t5\tdry"});
  scores.SetItemEnabled(2, false);
  auto* header = Add(root, new ql::CJHeader(root), CRect{8, 176, 208, 190});
  header->AddColumn("Name", 70, nullptr, 0, 1, 0);
  header->AddColumn("Laps", 60, nullptr, 2, 0, 0);
  header->AddColumn("Kind", 70, nullptr, 1, 1, 0);
  header->SetFixedPitchDigits(1, true);
  auto* d = Add(root, new CJListBox(root, static_cast<ql::CVirtualArray*>(nullptr), nullptr, 100, 0),
                CRect{8, 190, 208, 190 + 6 + 4 * kRow});
  d->SetHeader(header);
  d->SetNamedListSource(&scores, nullptr);
  d->SelectRow(0, true);

  // A grid of three columns under its header, scrolled by its bar.
  auto* gridHeader = Add(root, new ql::CJHeader(root), CRect{216, 176, 412, 190});
  gridHeader->AddColumn("A", 60, nullptr, 0, 0, 0);
  gridHeader->AddColumn("B", 60, nullptr, 1, 0, 0);
  gridHeader->AddColumn("C", 60, nullptr, 2, 0, 0);
  auto* grid = Add(root, new BarGrid(root, gridHeader), CRect{216, 190, 412, 190 + 5 * kRow});
  grid->SetRowHeight(kRow);
  grid->SetRowCount(12);
  grid->SetSelectedRow(2, true);

  // A one-row list with the focus: its caret after the highlight.
  ql::CStringPairList one;
  FillList(&one, {"Quillmoss"});
  auto* e = Add(root, new CJListBox(root, &one, nullptr, 100, 0), CRect{304, 8, 412, 8 + 6 + kRow});
  e->SetSingleLine(true);
  e->SelectRow(0, true);
  e->OnKey('q');
  root->BringToFront(e);

  // A closed choice box.
  ql::CStringPairList towns;
  FillList(&towns, SampleChoiceEntries());
  auto* box = new ql::CJChoiceBox(root, &towns, 50, nullptr);
  root->AddChild(box, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  box->MoveTo(304, 40);
  box->SelectItem(6, true);

  screen.Render();
  EXPECT_TRUE(e->HasFocus());
  EXPECT_TRUE(MatchesGolden("list_controls", surface));
  // Again with the plain routines: the same scene (nothing moves between the frames).
  {
    ForcedPlainScope plain;
    surface.FillAll(ql::CColor(30, 36, 44, 255));
    screen.Render();
    EXPECT_TRUE(MatchesGoldenForcedPlain("list_controls", surface));
  }
}

}  // namespace
}  // namespace qlgui
