// Buttons, check boxes, radio rings and image buttons: the click cycle, the
// callbacks and sounds, keys and shortcut letters, rings, sizing and states.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "blit/BlitType.h"
#include "blit/NormalBlitType.h"
#include "gui/Callback.h"
#include "gui/ScreenWindow.h"
#include "gui/controls/Button.h"
#include "gui/input/KeyCodes.h"
#include "image/ProxyFrame.h"
#include "tests/gui/ControlTestSupport.h"
#include "tests/gui/WindowTestSupport.h"

namespace qlgui {
namespace {

using ql::CJButton;
using ql::CJCheckBox;
using ql::CJImageButton;
using ql::CPoint;
using ql::CRect;

// Drives button-like controls by calling their mouse, key, drawing and update methods directly,
// then checks clicks, sounds, states, sizes and pixels. The fixture gives each test a fresh parent
// window at the origin, and Add puts a control into it, so event points and control rectangles
// share one coordinate system. Clicks are seen through a callback that raises a global counter or,
// where no callback is set, through the parent's list of notices. The counter outlives a test, so
// a test that counts must zero it first. Tables of cases carry the variations, with a control
// deleted or reset between cases.
class ButtonTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    parent_ = std::make_unique<NoticeParent>(CRect{0, 0, 300, 200});
  }
  // The parent goes first, so its windows are destroyed while what the base fixture set up still
  // stands.
  void TearDown() override {
    parent_.reset();
    WindowTest::TearDown();
  }
  // The default rectangle holds the press point (30, 30) used throughout and leaves out (200,
  // 150). The rectangle is set after AddChild, so the control ends up exactly there whatever
  // adding it did to its place. The caller may delete the control early; otherwise it stays with
  // the parent until TearDown.
  template <class B = CJButton>
  B* Add(const char* text, CJButton* partner = nullptr, CRect rect = CRect{20, 20, 80, 44}) {
    auto* b = new B(parent_.get(), text, partner);
    parent_->AddChild(b, ql::PlaceNone, nullptr, 0, 0, 0);
    b->SetRect(rect);
    return b;
  }
  std::unique_ptr<NoticeParent> parent_;
};

int g_Invoked = 0;
// The argument is ignored. Different callbacks may share this counter, so a test tells them apart
// only by the order in which it causes them.
bool CountInvoke(uintptr_t) {
  ++g_Invoked;
  return true;
}

TEST_F(ButtonTest, TheClickCycle) {
  struct Case {
    const char* name;
    // Each letter is one event, played from left to right.
    const char* events;  // d press inside, o move off, i move back in, u release, r right press, x press outside
    int clicks;
  };
  const Case cases[] = {
      {"press and release", "du", 1},
      {"moved off before the release", "dou", 0},
      {"moved off and back on", "doiu", 1},
      {"a release without a press", "u", 0},
      {"a press outside", "xu", 0},
      {"right button", "r", 0},
      {"twice", "dudu", 2},
  };
  const CPoint inside{30, 30}, outside{200, 150};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CJButton* b = Add("OK");
    b->SetClickCallback(new ql::CFunctionCallback(&CountInvoke, 0));
    g_Invoked = 0;
    for (const char* e = c.events; *e; ++e) {
      switch (*e) {
        case 'd': b->MouseDown(0, inside); break;
        case 'x': EXPECT_FALSE(b->MouseDown(0, outside)); break;
        // The release is given the inside point even after a move off. In "dou" it is therefore
        // the earlier move that cancels the click, not the place of the release.
        case 'u': b->MouseUp(0, inside); break;
        case 'o': b->MouseMove(outside, CPoint{}, nullptr); break;
        case 'i': b->MouseMove(inside, CPoint{}, nullptr); break;
        case 'r': EXPECT_FALSE(b->MouseDown(1, inside)) << "no right-click callback"; break;
      }
    }
    EXPECT_EQ(c.clicks, g_Invoked);
    // The clicked mark is a flag and not a count: after "dudu" the callback has run twice, yet the
    // first TakeClicked answers true and the second false.
    EXPECT_EQ(c.clicks > 0, b->TakeClicked());
    EXPECT_FALSE(b->TakeClicked()) << "once per click";
    delete b;
  }
}

// Records the drags a draggable button offers. The window base also asks at
// every press (before the button is pressed): that one it leaves.
class DragButton : public CJButton {
 public:
  using CJButton::CJButton;
  // The answer to an offered drag: true starts it, false leaves the button pressed so that the
  // release still clicks.
  bool takes = true;
  std::vector<std::string> log;
  bool OnDrag(const CPoint& point, const CPoint& delta, uint32_t mask, ql::CSequence**) override {
    // Both tests are needed. At the first offer the button is pressed; once the drag is taken it
    // is no longer pressed but has captured the mouse button, and later moves must still reach the
    // log.
    if (!IsPressed() && !GetCapturedButtons()) return false;
    log.push_back("drag " + std::to_string(point.x) + "," + std::to_string(point.y) + " d" + std::to_string(delta.x) +
                  "," + std::to_string(delta.y) + " m" + std::to_string(mask));
    return takes;
  }
  void OnDragEnd(const CPoint&, uint32_t mask) override { log.push_back("end m" + std::to_string(mask)); }
};

TEST_F(ButtonTest, APressedDraggableButtonMovedPastFourPixelsDragsInsteadOfClicking) {
  struct Case {
    const char* what;
    bool draggable, takes;
    CPoint to;  // the move after a press at (30, 30)
    bool dragged;
    int clicks;
  };
  // The limit is on the distance from the press. From (30, 30) to (33, 34) is 3 across and 4 down,
  // 5 in a straight line, so it drags although neither direction alone passes four; (34, 30) is
  // exactly 4 and does not.
  const Case cases[] = {
      {"five pixels", true, true, {33, 34}, true, 0},
      {"exactly four: no drag", true, true, {34, 30}, false, 1},
      {"the drag refused: the press stays", true, false, {40, 30}, false, 1},
      {"not draggable", false, true, {40, 30}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* b = Add<DragButton>("Drag");
    b->SetDraggable(c.draggable);
    b->takes = c.takes;
    b->SetClickCallback(new ql::CFunctionCallback(&CountInvoke, 0));
    g_Invoked = 0;
    ASSERT_TRUE(b->MouseDown(0, CPoint{30, 30}));
    EXPECT_EQ(c.dragged, b->MouseMove(c.to, CPoint{c.to.x - 30, c.to.y - 30}, nullptr));
    // Captured buttons are a bit mask: button 0 is bit 0, hence 1 here and "m1" in the log.
    EXPECT_EQ(c.dragged ? 1u : 0u, b->GetCapturedButtons());
    EXPECT_EQ(!c.dragged, b->IsPressed());
    // The first offer carries the current point but a movement of 0,0, even though the move itself
    // was passed a movement. Only the moves after it bring their own.
    const std::string offered = "drag " + std::to_string(c.to.x) + "," + std::to_string(c.to.y) + " d0,0 m1";
    if (c.dragged || !c.takes) {
      ASSERT_EQ(1u, b->log.size());
      EXPECT_EQ(offered, b->log[0]);
    } else {
      EXPECT_TRUE(b->log.empty());
    }
    if (c.dragged) {
      // Later moves go to the drag with their movement.
      EXPECT_TRUE(b->MouseMove(CPoint{36, 36}, CPoint{3, 2}, nullptr));
      EXPECT_EQ("drag 36,36 d3,2 m1", b->log.back());
    }
    // The release is back inside the button, so a missing click after a drag comes from the drag
    // having ended the press, not from where the button was let go.
    EXPECT_TRUE(b->MouseUp(0, CPoint{30, 30}));
    if (c.dragged) { EXPECT_EQ("end m1", b->log.back()); }
    EXPECT_EQ(0u, b->GetCapturedButtons());
    EXPECT_EQ(c.clicks, g_Invoked);
    delete b;
  }
  // A move without a press offers no drag.
  auto* b = Add<DragButton>("Drag");
  b->SetDraggable(true);
  EXPECT_FALSE(b->MouseMove(CPoint{60, 40}, CPoint{}, nullptr));
  EXPECT_TRUE(b->log.empty());
}

TEST_F(ButtonTest, WithoutACallbackTheParentHearsAndTheFlashLastsOneFrame) {
  CJButton* b = Add("Go");
  SoundListener listener;
  b->MouseDown(0, CPoint{30, 30});
  EXPECT_TRUE(b->IsDrawnDown());
  b->MouseUp(0, CPoint{30, 30});
  ASSERT_EQ(1u, parent_->notices.size());
  EXPECT_EQ("Go:0", parent_->notices[0]);
  EXPECT_EQ(std::vector<std::string>{"UI/Button Action.wav"}, listener.sounds);
  EXPECT_TRUE(b->IsFlashing());
  EXPECT_TRUE(b->IsDrawnDown()) << "drawn down for one frame";
  ql::CFrame surface;
  surface.Create(300, 200, 16);
  ql::COffsetClippedProxyFrame proxy(&surface);
  b->Draw(&proxy);
  EXPECT_TRUE(b->IsFlashing()) << "drawing changes nothing";
  b->Update(0.0f);
  EXPECT_TRUE(b->IsFlashing()) << "no frame was drawn yet";
  {
    // The button is not put into this screen: the flash waits for a screen to render a frame, not
    // for the button's own Draw. Update must come after Render to end it, as the Update before it
    // shows.
    ql::CScreenWindow screen(&surface, nullptr);
    screen.Render();  // the frame that shows the flash
  }
  b->Update(0.0f);
  EXPECT_FALSE(b->IsFlashing());
  EXPECT_FALSE(b->IsDrawnDown());
  // A hidden button does not flash.
  b->Show(false, 0);
  b->Click();
  EXPECT_FALSE(b->IsFlashing());
}

TEST_F(ButtonTest, KeysShortcutsAndRightClicks) {
  SoundListener listener;
  CJButton* b = Add("&Save");
  b->SetClickCallback(new ql::CFunctionCallback(&CountInvoke, 0));
  g_Invoked = 0;
  EXPECT_TRUE(b->OnKey(' '));
  EXPECT_EQ(1, g_Invoked);
  EXPECT_TRUE(parent_->OnShortcut('s'));
  EXPECT_EQ(2, g_Invoked);
  b->SetEnabled(false);
  // The two clicks above have left their sounds in the list, and the check below compares the
  // whole list.
  listener.sounds.clear();
  parent_->OnShortcut('S');
  EXPECT_EQ(2, g_Invoked) << "a disabled button is not clicked";
  EXPECT_EQ(std::vector<std::string>{"Player Error.wav"}, listener.sounds);
  EXPECT_FALSE(b->Activate());
  b->SetEnabled(true);
  b->SetRightClickCallback(new ql::CFunctionCallback(&CountInvoke, 0));
  // The right click acts on the press, with no release needed. It answers true now that a callback
  // is set; without one, the same press answers false in the click cycle test.
  EXPECT_TRUE(b->MouseDown(1, CPoint{30, 30}));
  EXPECT_EQ(3, g_Invoked);
  EXPECT_FALSE(b->IsPressed()) << "the right button does not press";
}

TEST_F(ButtonTest, HoverCallbacksAndTheHitShape) {
  struct Counter {
    int enters = 0, leaves = 0;
    bool Enter() { return ++enters, true; }
    bool Leave() { return ++leaves, true; }
  } counter;
  CJButton* b = Add("Hover");
  b->SetHoverCallback(new ql::CMethodCallback<Counter>(&counter, &Counter::Enter));
  b->SetHoverOffCallback(new ql::CMethodCallback<Counter>(&counter, &Counter::Leave));
  b->MouseMove(CPoint{30, 30}, CPoint{}, nullptr);
  b->MouseMove(CPoint{31, 30}, CPoint{}, nullptr);
  EXPECT_EQ(1, counter.enters) << "entering once";
  b->MouseMove(CPoint{200, 150}, CPoint{}, nullptr);
  EXPECT_EQ(1, counter.leaves);
  b->SetEnabled(false);
  // The pointer was moved off before the button was disabled, so this is a real entry that would
  // have raised the count to 2.
  b->MouseMove(CPoint{30, 30}, CPoint{}, nullptr);
  EXPECT_EQ(1, counter.enters) << "no callbacks while disabled";

  // With a pressed and a hover image, only the pressed image's opaque pixels hit.
  std::unique_ptr<ql::CFrame> pressed(MakeFrame(60, 24, ql::CColor(255, 0, 0, 255), CRect{0, 0, 30, 24}));
  std::unique_ptr<ql::CFrame> hover(MakeFrame(60, 24, ql::CColor(0, 255, 0, 255)));
  CJButton* shaped = Add("Shape", nullptr, CRect{20, 100, 80, 124});
  shaped->SetPressedImageFrame(pressed.get());
  EXPECT_TRUE(shaped->IsInside(CPoint{25, 110})) << "a pressed image alone is no hit shape";
  shaped->SetHoverImageFrame(hover.get());
  EXPECT_FALSE(shaped->IsInside(CPoint{25, 110}));
  EXPECT_FALSE(shaped->MouseDown(0, CPoint{25, 110}));
  EXPECT_TRUE(shaped->IsInside(CPoint{60, 110}));
  EXPECT_TRUE(shaped->MouseDown(0, CPoint{60, 110}));
  // The button was given plain pointers to the two local frames, so it is deleted here, before
  // they go at the end of the test.
  delete shaped;
}

TEST_F(ButtonTest, ARingOfThree) {
  SoundListener listener;
  CJCheckBox* a = Add<CJCheckBox>("A", nullptr, CRect{10, 10, 60, 30});
  // The partner is the member to follow: B goes in after A and C after B, which closes the ring as
  // A, B, C, A.
  CJCheckBox* b = Add<CJCheckBox>("B", a, CRect{10, 40, 60, 60});
  CJCheckBox* c = Add<CJCheckBox>("C", b, CRect{10, 70, 60, 90});
  EXPECT_EQ(b, a->GetRingNext());
  EXPECT_EQ(c, b->GetRingNext());
  EXPECT_EQ(a, c->GetRingNext());
  // Nothing checked: no member is a tab stop, so Tab skips the ring.
  EXPECT_FALSE(a->IsTabStop() || b->IsTabStop() || c->IsTabStop());
  a->Click();
  EXPECT_EQ(1, a->IsChecked());
  EXPECT_TRUE(a->IsTabStop());
  EXPECT_FALSE(b->IsTabStop());
  EXPECT_EQ("UI/Button Switch.wav", listener.sounds.back());
  a->Click();
  EXPECT_EQ(1, a->IsChecked()) << "a checked member stays checked";
  struct Step {
    CJCheckBox* from;
    uint8_t key;
    CJCheckBox* checked;
  };
  // The steps build on each other: each starts from the member the one before it checked,
  // beginning with A from the clicks above. The third and fourth wrap round the ends of the ring.
  const Step steps[] = {{a, ql::kKeyRight, b}, {b, ql::kKeyRight, c}, {c, ql::kKeyRight, a},
                        {a, ql::kKeyLeft, c},  {c, ql::kKeyLeft, b}};
  for (const Step& s : steps) {
    EXPECT_TRUE(s.from->OnKey(s.key));
    for (CJCheckBox* m : {a, b, c}) EXPECT_EQ(m == s.checked ? 1 : 0, m->IsChecked()) << m->GetText();
    EXPECT_TRUE(s.checked->IsTabStop());
  }
  // One member destroyed: the ring closes over it.
  delete b;
  EXPECT_EQ(c, a->GetRingNext());
  EXPECT_EQ(a, c->GetRingNext());
  EXPECT_TRUE(a->OnKey(ql::kKeyRight));
  EXPECT_EQ(1, c->IsChecked());
  delete c;
  EXPECT_EQ(nullptr, a->GetRingNext()) << "a ring of one is no ring";
  EXPECT_FALSE(a->OnKey(ql::kKeyRight)) << "arrows are no ring keys outside a ring";
}

TEST_F(ButtonTest, SizingFromTheText) {
  // Fixed font: 10 pixels per glyph, line height 12, inset 2 fifths of 12 = 4.
  struct Case {
    const char* text;
    int32_t width, height;
  };
  // The 8 is the inset of 4 on both sides. An empty text is sized as if it had three glyphs, so
  // the width is 30 + 8 + 2 = 40, wider than the 30 of "OK".
  const Case buttons[] = {{"OK", 20 + 8 + 2, 12 + 8 + 2}, {"", 30 + 8 + 2, 12 + 8 + 2}};
  for (const Case& c : buttons) {
    CJButton b(nullptr, c.text, nullptr);
    EXPECT_EQ(c.width, b.GetWidth()) << "button '" << c.text << "'";
    EXPECT_EQ(c.height, b.GetHeight());
  }
  // Check box: box = ascent + 2 = 14; width = text + box + 1; height = max(box, line + 2).
  const Case boxes[] = {{"Sound", 50 + 14 + 1, 14}, {"", 30 + 14 + 1, 14}};
  for (const Case& c : boxes) {
    CJCheckBox box(nullptr, c.text, nullptr);
    EXPECT_EQ(c.width, box.GetWidth()) << "check box '" << c.text << "'";
    EXPECT_EQ(c.height, box.GetHeight());
  }
  CJCheckBox box(nullptr, "A", nullptr);
  box.SetText("Longer");
  EXPECT_EQ(60 + 14 + 1, box.GetWidth());
  uint8_t linked = 1;
  // Linking takes the state from the variable at once, and a click writes it back. This box is in
  // no ring, so the click can uncheck it.
  box.SetLinkedValue(&linked);
  EXPECT_EQ(1, box.IsChecked());
  box.Click();
  EXPECT_EQ(0, linked);
}

TEST_F(ButtonTest, ImageButtonStatesAndFitting) {
  std::unique_ptr<ql::CFrame> pressed(MakeFrame(20, 10, ql::CColor(255, 0, 0, 255)));
  std::unique_ptr<ql::CFrame> hover(MakeFrame(30, 8, ql::CColor(0, 255, 0, 255)));
  std::unique_ptr<ql::CFrame> disabled(MakeFrame(10, 16, ql::CColor(0, 0, 255, 255)));
  std::unique_ptr<ql::CFrame> normal(MakeFrame(12, 12, ql::CColor(255, 255, 255, 255)));
  auto* b = new CJImageButton(parent_.get(), "", nullptr);
  parent_->AddChild(b, ql::PlaceNone, nullptr, 0, 0, 0);
  EXPECT_EQ(0, b->GetWidth());
  b->SetDefaultImage(normal.get());
  b->SetPressedImage(pressed.get());
  b->SetHoverImage(hover.get());
  b->SetDisabledImage(disabled.get());
  // Width and height are the largest of each over the four images and may come from different
  // ones: 30 from the hover image, 16 from the disabled one.
  EXPECT_EQ(30, b->GetWidth());
  EXPECT_EQ(16, b->GetHeight());
  b->SetSize(5, 5);
  b->FitToImages();
  EXPECT_EQ(30, b->GetWidth()) << "grows back to the largest image";
  b->SetSize(40, 40);
  b->FitToImages();
  EXPECT_EQ(40, b->GetWidth()) << "never shrinks";
  // At the origin the 40 x 40 button covers the pointer position (5, 5), and its centre is surface
  // pixel (20, 20).
  b->MoveTo(0, 0);

  ql::CFrame surface;
  surface.Create(300, 200, 16);
  ql::COffsetClippedProxyFrame proxy(&surface);
  struct Case {
    const char* name;
    const char* events;  // i pointer in, d press, c checked, x disabled
    int32_t state;
  };
  // Keep the disabled case last: the pixel checks after the loop read the surface as that case
  // left it.
  const Case cases[] = {
      {"idle", "", CJImageButton::StateDefault},   {"hovered", "i", CJImageButton::StateHover},
      {"hovered and pressed", "id", CJImageButton::StatePressed}, {"checked", "c", CJImageButton::StatePressed},
      {"hovered and checked", "ic", CJImageButton::StatePressed}, {"disabled", "x", CJImageButton::StateDisabled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b->SetEnabled(true);
    b->SetChecked(0);
    // The pointer leaves before the release, so a press held over from "id" ends without a click.
    b->MouseMove(CPoint{250, 190}, CPoint{}, nullptr);
    b->MouseUp(0, CPoint{250, 190});
    for (const char* e = c.events; *e; ++e) {
      if (*e == 'i') b->MouseMove(CPoint{5, 5}, CPoint{}, nullptr);
      if (*e == 'd') b->MouseDown(0, CPoint{5, 5});
      if (*e == 'c') b->SetChecked(1);
      if (*e == 'x') b->SetEnabled(false);
    }
    b->Draw(&proxy);
    EXPECT_EQ(c.state, b->GetState());
  }
  // The state's image is drawn centred: the disabled image (10 x 16) in 40 x 40.
  ql::CColor pixel;
  // Centred, the image covers columns 15 to 24 and rows 12 to 27. The surface is not refilled
  // between cases, so only blue is checked at (5, 20), where the wider green hover image may still
  // show.
  surface.GetPixelColor(20, 20, &pixel);
  EXPECT_GT(pixel.Blue(), 200);
  surface.GetPixelColor(5, 20, &pixel);
  EXPECT_EQ(0, pixel.Blue()) << "outside the centred image";
}

TEST_F(ButtonTest, ADisabledCheckBoxDrawsTranslucentlyAndRestoresTheAlphas) {
  ql::CBlitTypeRegistry& registry = ql::CBlitTypeRegistry::GetInstance();
  ql::CBlitType* mask = registry.GetBlitType(registry.FindNameText("Transparent Mask", -1));
  ql::CBlitType* bias = registry.GetBlitType(registry.FindNameText("Blend Black Bias", -1));
  ASSERT_TRUE(mask && bias);
  // Two unusual and different values, so that putting back a fixed 1.0, or one type's alpha into
  // the other, would be noticed.
  mask->SetAlpha(0.75f);
  bias->SetAlpha(0.25f);
  CJCheckBox* box = Add<CJCheckBox>("Check", nullptr, CRect{0, 0, 80, 16});
  box->SetEnabled(false);
  ql::CFrame surface;
  surface.Create(100, 20, 16);
  surface.FillAll(ql::CColor(0, 0, 0, 255));
  ql::COffsetClippedProxyFrame proxy(&surface);
  box->Draw(&proxy);
  EXPECT_FLOAT_EQ(0.75f, mask->GetAlpha());
  EXPECT_FLOAT_EQ(0.25f, bias->GetAlpha());
  ql::CColor text;
  surface.GetPixelColor(15, 2, &text);  // the first glyph of the caption, at x = box size
  // Over black, a full 255 drawn at 0.4 gives about 102, inside the limits; at the 0.75 set above
  // it would be about 191.
  EXPECT_GT(text.Red(), 60);
  EXPECT_LT(text.Red(), 140) << "drawn at 0.4";
  // The blit types belong to a shared registry, so the changed alphas would carry over into later
  // tests.
  mask->SetAlpha(1.0f);
  bias->SetAlpha(1.0f);
}

}  // namespace
}  // namespace qlgui
