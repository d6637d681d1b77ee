// Frame windows, dialogs and picture windows: presses swallowed, dragging,
// dialog keys, the title bar's inset, the optional close button.
#include <gtest/gtest.h>

#include <memory>

#include "core/Localization.h"
#include "gui/controls/Button.h"
#include "gui/controls/FrameWindow.h"
#include "gui/input/KeyCodes.h"
#include "tests/gui/ControlTestSupport.h"
#include "tests/gui/WindowTestSupport.h"

namespace qlgui {
namespace {

using ql::CJDialog;
using ql::CJFrameWindow;
using ql::CJPictureWindow;
using ql::CPoint;
using ql::CRect;

class FrameWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    root_ = std::make_unique<ql::CJWindow>(nullptr, "root");
    root_->SetRect(CRect{0, 0, 400, 300});
  }
  void TearDown() override {
    root_.reset();
    WindowTest::TearDown();
  }
  template <class W>
  W* Add(W* w, const CRect& rect) {
    root_->AddChild(w, ql::PlaceNone, nullptr, 0, 0, 0);
    w->SetRect(rect);
    return w;
  }
  std::unique_ptr<ql::CJWindow> root_;
};

TEST_F(FrameWindowTest, PressesOnTheFrameAreSwallowed) {
  std::vector<std::string> log;
  auto* behind = Add(new ProbeWindow("behind", &log), CRect{0, 0, 400, 300});
  behind->takesPress = true;
  auto* dialog = new CJDialog(nullptr, "");
  root_->AddChildOnTop(dialog, ql::PlaceNone, nullptr, 0, 0, 0);
  dialog->SetRect(CRect{50, 50, 150, 150});
  EXPECT_TRUE(root_->MouseDown(0, CPoint{60, 60}));
  EXPECT_TRUE(log.empty()) << "the window behind gets nothing";
  EXPECT_TRUE(root_->MouseDown(0, CPoint{300, 200}));
  EXPECT_EQ(std::vector<std::string>{"behind:down"}, log);
}

// A double click goes to the children as presses do: only a shown, enabled
// child under the point is offered it (a modal child on top whatever the
// point), and none below a modal one. The frame window and the button route
// it alike; a frame that nobody took it from takes it as a press.
TEST_F(FrameWindowTest, DoubleClicksReachOnlyTheChildUnderThePoint) {
  struct Case {
    const char* name;
    bool button;      // the children in a button instead of a frame window
    bool disabled;    // "near" disabled
    bool modalFar;    // "far" modal, on top
    CPoint point;
    std::vector<std::string> offered;
  };
  const Case cases[] = {
      // The frame takes what no child took as a press (routed as presses are).
      {"frame: the child under the point", false, false, false, {20, 20}, {"near:double", "near:down"}},
      {"frame: a point on no child", false, false, false, {200, 150}, {}},
      {"frame: a disabled child is passed over", false, true, false, {20, 20}, {}},
      {"frame: a modal child on top takes every point", false, false, true, {20, 20}, {"far:double", "far:down"}},
      {"button: the child under the point", true, false, false, {20, 20}, {"near:double"}},
      {"button: a disabled child is passed over", true, true, false, {20, 20}, {}},
      {"button: a point on no child", true, false, false, {200, 150}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    ql::CJWindow* owner = c.button ? static_cast<ql::CJWindow*>(new ql::CJButton(nullptr, "owner", nullptr))
                                   : new CJFrameWindow(nullptr, "");
    Add(owner, CRect{0, 0, 300, 200});
    auto* far = new ProbeWindow("far", &log, CRect{});
    auto* near = new ProbeWindow("near", &log, CRect{});
    owner->AddChild(near, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    near->SetRect(CRect{10, 10, 40, 30});
    owner->AddChildOnTop(far, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    far->SetRect(CRect{150, 10, 190, 30});
    near->SetEnabled(!c.disabled);
    far->SetModal(c.modalFar);
    bool also = false;
    owner->DoubleClick(0, c.point, &also);
    EXPECT_EQ(c.offered, log);
    delete owner;
  }
}

// A grid takes every double click it is offered (it activates its row). One
// beside a button must not be offered the button's: the button gets the
// second press as well (two clicks), and the grid's row is not activated.
TEST_F(FrameWindowTest, ADoubleClickOnAButtonBesideAGridIsItsSecondPress) {
  std::vector<std::string> log;
  auto* frame = Add(new CJFrameWindow(nullptr, ""), CRect{0, 0, 300, 200});
  auto* grid = new ProbeWindow("grid", &log, CRect{});
  grid->takesDoubleClick = true;
  auto* button = new ProbeWindow("button", &log, CRect{});
  button->takesPress = true;
  frame->AddChild(grid, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  grid->SetRect(CRect{10, 10, 200, 100});
  frame->AddChild(button, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  button->SetRect(CRect{10, 150, 80, 170});
  bool also = false;
  EXPECT_TRUE(frame->DoubleClick(0, CPoint{20, 160}, &also));
  EXPECT_TRUE(also) << "the screen handles the second click as a press too";
  EXPECT_EQ((std::vector<std::string>{"button:double", "button:down"}), log);
}

TEST_F(FrameWindowTest, DraggingMovesByThePointerOnlyWhereMovable) {
  struct Case {
    const char* name;
    int kind;  // 0 frame, 1 frame with the movable flag cleared, 2 dialog, 3 picture window
    bool moves;
  };
  const Case cases[] = {
      {"frame window", 0, true}, {"not movable", 1, false}, {"dialog", 2, false}, {"picture window", 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CJFrameWindow* w = c.kind == 2   ? new CJDialog(nullptr, "")
                       : c.kind == 3 ? new CJPictureWindow(nullptr, nullptr, 0, 0)
                                     : new CJFrameWindow(nullptr, "");
    if (c.kind == 1) w->SetMovable(false);
    Add(w, CRect{50, 50, 150, 150});
    root_->MouseDown(0, CPoint{60, 60});
    EXPECT_EQ(c.moves, (w->GetCapturedButtons() & 1) != 0);
    root_->MouseMove(CPoint{67, 55}, CPoint{7, -5}, nullptr);
    root_->MouseMove(CPoint{70, 60}, CPoint{3, 5}, nullptr);
    const CRect expected = c.moves ? CRect{60, 50, 160, 150} : CRect{50, 50, 150, 150};
    EXPECT_EQ(expected.left, w->GetRect().left);
    EXPECT_EQ(expected.top, w->GetRect().top);
    EXPECT_EQ(expected.right, w->GetRect().right);
    root_->MouseUp(0, CPoint{70, 60});
    EXPECT_EQ(0, w->GetCapturedButtons() & 1);
    // A press outside the frame does not start a drag.
    EXPECT_FALSE(w->OnDrag(CPoint{390, 290}, CPoint{}, 1, nullptr));
    delete w;
  }
}

TEST_F(FrameWindowTest, DialogKeysMoveTheFocusAndEnterClicks) {
  auto* dialog = Add(new CJDialog(nullptr, "Options"), CRect{10, 10, 300, 200});
  auto* a = new ql::CJButton(dialog, "A", nullptr);
  auto* b = new ql::CJButton(dialog, "B", nullptr);
  auto* c = new ql::CJButton(dialog, "C", nullptr);
  for (ql::CJButton* button : {a, b, c}) dialog->AddChild(button, ql::PlaceBelowPrevious, nullptr, 0, 0, 0);
  // The focused child is the dialog's first (top) child.
  struct Step {
    uint8_t key;
    int move;  // +1 next tab stop, -1 previous
  };
  const Step steps[] = {{ql::kKeyDown, 1}, {ql::kKeyRight, 1}, {ql::kKeyUp, -1}, {ql::kKeyLeft, -1}};
  for (const Step& s : steps) {
    ql::CJWindow* before = dialog->GetFirstChild();
    ql::CJWindow* expected = s.move > 0 ? before->NextTabStop() : before->PrevTabStop();
    ASSERT_NE(before, expected);
    EXPECT_TRUE(dialog->OnKey(s.key)) << int(s.key);
    EXPECT_EQ(expected, dialog->GetFirstChild()) << int(s.key);
  }
  // Enter clicks the focused button, and only it.
  auto* first = static_cast<ql::CJButton*>(dialog->GetFirstChild());
  EXPECT_TRUE(dialog->OnKey(ql::kKeyEnter));
  for (ql::CJButton* button : {a, b, c}) EXPECT_EQ(button == first, button->TakeClicked()) << button->GetText();
  EXPECT_FALSE(dialog->OnKey(ql::kKeyEscape)) << "no cancel button";
  EXPECT_FALSE(dialog->OnKey(250)) << "no default button";
  dialog->SetCancelButton(c);
  EXPECT_TRUE(dialog->OnKey(ql::kKeyEscape));
  EXPECT_TRUE(c->TakeClicked());
  auto* empty = Add(new CJDialog(nullptr, ""), CRect{0, 0, 20, 20});
  EXPECT_FALSE(empty->OnKey(ql::kKeyEnter)) << "Enter without children";
}

TEST_F(FrameWindowTest, TheTitleBarReservesItsHeight) {
  // Ascent 12: 12 + 4 x (12 / 5) + 2 = 22.
  auto* titled = Add(new CJFrameWindow(nullptr, "Title"), CRect{0, 0, 200, 150});
  auto* bare = Add(new CJFrameWindow(nullptr, ""), CRect{0, 0, 200, 150});
  EXPECT_EQ(22, titled->GetTopInset());
  EXPECT_EQ(0, bare->GetTopInset());
  for (int32_t mode : {ql::PlaceTopLeft, ql::PlaceContentCorner}) {
    auto* child = new ql::CJWindow(titled, "c");
    child->SetSize(10, 10);
    titled->AddChild(child, mode, nullptr, 0, 0, ql::kPlacePixelOffsets);
    EXPECT_GE(child->GetRect().top, 22) << "mode " << mode;
    auto* other = new ql::CJWindow(bare, "c");
    other->SetSize(10, 10);
    bare->AddChild(other, mode, nullptr, 0, 0, ql::kPlacePixelOffsets);
    EXPECT_LT(other->GetRect().top, 22) << "mode " << mode;
  }
  // A text makes the frame at least as wide as the text + 3 and as tall as the ascent.
  CJFrameWindow sized(nullptr, "Wide title");
  EXPECT_EQ(83 + 3, sized.GetWidth());
  EXPECT_GE(sized.GetHeight(), 12);
  EXPECT_EQ(sized.GetWidth() > 10 ? sized.GetWidth() : 10, sized.GetMinimumWidth());
}

TEST_F(FrameWindowTest, TheCloseButtonClosesTheFrame) {
  bool deleted = false;
  struct Frame : CJFrameWindow {
    bool* deleted;
    Frame(bool* d) : CJFrameWindow(nullptr, "Closable"), deleted(d) {}
    ~Frame() override { *deleted = true; }
  };
  auto* frame = Add(new Frame(&deleted), CRect{0, 0, 200, 100});
  auto* close = new ql::CJButton(frame, "X", nullptr);
  frame->AddChild(close, ql::PlaceNone, nullptr, 0, 0, 0);
  frame->SetCloseButton(close);
  frame->SetRect(CRect{0, 0, 200, 100});
  // Two fifths of the ascent (4 pixels) from the top-right edge.
  EXPECT_EQ(200 - 4 - close->GetWidth(), close->GetRect().left);
  EXPECT_EQ(4, close->GetRect().top);
  auto* other = new ql::CJButton(frame, "Y", nullptr);
  frame->AddChild(other, ql::PlaceNone, nullptr, 0, 0, 0);
  other->Click();
  EXPECT_FALSE(deleted) << "another child's notice";
  close->Click();
  EXPECT_TRUE(deleted);
}

TEST_F(FrameWindowTest, TheGripResizesAndTheToggleSwitchesTransparency) {
  auto* frame = Add(new CJFrameWindow(nullptr, ""), CRect{20, 20, 220, 170});
  auto* grip = new ql::CJWindow(frame, "grip");
  grip->SetSize(6, 6);
  frame->AddChild(grip, ql::PlaceNone, nullptr, 0, 0, 0);
  frame->SetResizeGrip(grip);
  auto* toggle = new ql::CJButton(frame, "T", nullptr);
  frame->AddChild(toggle, ql::PlaceNone, nullptr, 0, 0, 0);
  frame->SetTransparencyToggle(toggle);
  frame->SetRect(CRect{20, 20, 220, 170});
  // Ascent 12: edges within 2 x 2 pixels; the bottom-right corner moves both edges.
  struct Case {
    const char* name;
    CPoint press, delta;
    CRect after;
  };
  const Case cases[] = {
      {"right edge", {218, 90}, {10, 7}, {20, 20, 230, 170}},
      {"bottom-right corner", {229, 169}, {-5, 6}, {20, 20, 225, 176}},
      {"left edge, held at the minimum size", {21, 90}, {500, 0}, {215, 20, 225, 176}},
      {"the middle moves the frame", {220, 90}, {-3, -4}, {212, 16, 222, 172}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root_->MouseDown(0, c.press);
    root_->MouseMove(CPoint{c.press.x + c.delta.x, c.press.y + c.delta.y}, c.delta, nullptr);
    root_->MouseUp(0, c.press);
    const CRect& r = frame->GetRect();
    EXPECT_EQ(c.after.left, r.left);
    EXPECT_EQ(c.after.top, r.top);
    EXPECT_EQ(c.after.right, r.right);
    EXPECT_EQ(c.after.bottom, r.bottom);
  }
  EXPECT_EQ(frame->GetWidth() - 2 - 6, grip->GetRect().left) << "the grip follows the corner (one fifth-unit in)";
  EXPECT_FALSE(frame->IsTransparent());
  toggle->Click();
  EXPECT_TRUE(frame->IsTransparent());
  EXPECT_TRUE(toggle->IsTransparent()) << "children follow";
  toggle->Click();
  EXPECT_FALSE(frame->IsTransparent());
}

TEST_F(FrameWindowTest, HoveringTheEmptyAreaIsTakenAndPicturesStoreTheirPlace) {
  auto* frame = Add(new CJFrameWindow(nullptr, ""), CRect{0, 0, 100, 100});
  EXPECT_TRUE(frame->OnHover(CPoint{5, 5}));
  std::unique_ptr<ql::CFrame> picture(MakeFrame(40, 30, ql::CColor(255, 0, 0, 255)));
  CJPictureWindow pw(nullptr, picture.get(), 3, 4);
  EXPECT_EQ(40, pw.GetWidth());
  EXPECT_EQ(30, pw.GetHeight());
  pw.SetPicture(nullptr, 0, 0);
  EXPECT_EQ(40, pw.GetWidth()) << "SetPicture does not resize";
  EXPECT_TRUE(pw.IsDialog());
}

// Listed for translation as every localisable text is, though nothing shows them.
TEST_F(FrameWindowTest, TheCloseAndOkTextsAreLocalisable) {
  auto listed = [](const ql::CTextString& value) {
    const ql::CLocalizableStringList& list = ql::LocalizableStringList();
    for (uint32_t i = 0; i < list.GetCount(); ++i)
      if (list.GetEntry(i).value == &value) return true;
    return false;
  };
  EXPECT_STREQ("Close", ql::GetFrameCloseButtonText().GetText());
  EXPECT_TRUE(listed(ql::GetFrameCloseButtonText()));
  EXPECT_STREQ("OK", ql::GetDialogOkText().GetText());
  EXPECT_TRUE(listed(ql::GetDialogOkText()));
  EXPECT_STREQ("T", ql::GetFrameTransparencyToggleText());
  EXPECT_STREQ("Transparent Background Toggle", ql::GetFrameTransparencyToggleDescription());
}

}  // namespace
}  // namespace qlgui
