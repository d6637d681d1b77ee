// The screen window: drawing the tree through the clipping proxy (canaries
// around every window), focus frames, the tooltip box and its clamping, hover
// hand-off, double clicks, auto-repeat, key fallbacks, resizing.
#include <memory>

#include "core/Message.h"
#include "gui/GuiMessages.h"
#include "image/Sequence.h"
#include "tests/gui/WindowTestSupport.h"

namespace qlgui {
namespace {

using ql::CColor;
using ql::CJWindow;
using ql::CPoint;
using ql::CRect;
using ql::CScreenWindow;

// Builds a real screen window over an off-screen frame, hangs probe windows into it and checks
// what comes out. Input goes in through Mouse(), Keys() and the test clock; Update turns it into
// hovers, presses and repeats, which the probes write to the shared log_, while Render paints the
// tree into surface_, where single pixels are read back. Setting a mouse position or a button does
// nothing visible until the next Update. Rectangles are half-open: Inside() counts left and top as
// in, right and bottom as out.
bool Inside(const CRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Packs the colour as 0xRRGGBB and leaves alpha out, so pixels compare directly with the
// hexadecimal values in the tests.
uint32_t Rgb(const ql::CFrame& frame, int x, int y) {
  CColor c;
  frame.GetPixelColor(x, y, &c);
  return uint32_t(c.Red()) << 16 | uint32_t(c.Green()) << 8 | c.Blue();
}

class ScreenWindowTest : public WindowTest {
 protected:
  // The surface must have its size before the screen is built on it. The fill becomes 0x010203, a
  // colour no probe paints, so any pixel drawn outside a window shows.
  void SetUp() override {
    WindowTest::SetUp();
    surface_.Create(300, 200, 32);
    surface_.FillAll(CColor(1, 2, 3, 255));
    screen_ = std::make_unique<CScreenWindow>(&surface_, nullptr);
  }
  void TearDown() override {
    // Destroying the screen changes the shared pointer state and the current screen, so it comes
    // before the base fixture takes its own state down.
    screen_.reset();
    WindowTest::TearDown();
  }
  // The rectangle is in the parent's coordinates: {20, 20, 60, 60} in a parent at 10, 10 starts at
  // 30, 30 on the screen. All probes write to the same log, told apart by name.
  ProbeWindow* Add(CJWindow* parent, const char* name, const CRect& rect) {
    auto* w = new ProbeWindow(name, &log_, rect);
    parent->AddChild(w, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    return w;
  }
  // The position alone reaches no window; the Update after it finds the one under the pointer.
  void MoveTo(int32_t x, int32_t y) {
    Mouse().SetClientPosition(x, y);
    screen_->Update(0);
  }
  // Declared before screen_, so it is destroyed after it; the screen works on this frame through a
  // pointer.
  ql::CFrame surface_;
  std::unique_ptr<CScreenWindow> screen_;
};

TEST_F(ScreenWindowTest, EveryWindowDrawsInsideItsVisibleRectOnly) {
  // P at {10, 10, 40, 40}; its child C reaches past it; D lies wholly outside
  // it; a scrolled window S holds a child E larger than itself.
  ProbeWindow* p = Add(screen_.get(), "P", CRect{10, 10, 40, 40});
  // On the screen this is 30 to 70, cut by P at 40, which leaves 10 x 10 pixels.
  ProbeWindow* c = Add(p, "C", CRect{20, 20, 60, 60});
  // Starts at 10 + 50 = 60, beyond P's edge at 40, so nothing of it may appear.
  ProbeWindow* d = Add(p, "D", CRect{50, 50, 60, 60});
  ProbeWindow* s = Add(screen_.get(), "S", CRect{100, 0, 160, 50});
  s->SetContentSize(300, 300);
  // Scrolled by 5, E still covers the whole 60 x 50 of S, so S's own blue must not be seen
  // anywhere.
  s->SetScrollPosition(5, 5);
  ProbeWindow* e = Add(s, "E", CRect{0, 0, 300, 300});
  p->paint = CColor(255, 0, 0);
  c->paint = CColor(0, 255, 0);
  d->paint = CColor(255, 255, 0);
  s->paint = CColor(0, 0, 255);
  e->paint = CColor(0, 255, 255);
  screen_->Render();

  const CRect cShown{30, 30, 40, 40};
  int wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      uint32_t expected = 0x010203;  // the canary
      // The child is asked first because its visible part lies inside P, which would otherwise
      // claim those pixels.
      if (Inside(cShown, x, y)) expected = 0x00ff00;
      else if (Inside(p->GetVisibleRect(), x, y)) expected = 0xff0000;
      else if (Inside(s->GetVisibleRect(), x, y)) expected = 0x00ffff;
      // Counts every wrong pixel but reports only the first four, so a broken clip does not flood
      // the output.
      if (Rgb(surface_, x, y) != expected && ++wrong < 5) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  EXPECT_EQ(0, wrong);
  EXPECT_TRUE(d->IsCreated()) << "skipped for its empty visible rect, but created";
  // The proxy is back to the whole screen.
  CRect bounds;
  screen_->GetProxy().GetBounds(&bounds);
  EXPECT_EQ(300, bounds.right);
  EXPECT_EQ(200, bounds.bottom);
}

TEST_F(ScreenWindowTest, FocusFrameOnlyAfterKeyboardNavigation) {
  ProbeWindow* t = Add(screen_.get(), "T", CRect{20, 20, 30, 30});
  ProbeWindow* o = Add(screen_.get(), "O", CRect{60, 20, 70, 30});
  // Being a tab stop is enough here for T to receive the focus, as the assertion below confirms.
  t->SetTabStop(true);
  o->SetOutline(true);
  screen_->SetOutlineColorRGB(200, 0, 0);
  ASSERT_TRUE(t->HasFocus());
  screen_->Render();
  EXPECT_EQ(0x010203u, Rgb(surface_, 19, 19)) << "no frame before a Tab";
  EXPECT_EQ(0xc80000u, Rgb(surface_, 59, 19)) << "the outline flag frames in the parent's outline colour";
  // Stands in for a Tab press. The focus has not moved; only this switch makes its frame appear.
  ql::SetKeyboardNavigation(true);
  screen_->Render();
  EXPECT_EQ(0x60564fu, Rgb(surface_, 19, 19)) << "the parent's focus-frame colour, one pixel outside";
  // T ends at 30, exclusive, so its last pixel is 29; the frame lies on 30 and 31 is untouched.
  EXPECT_EQ(0x60564fu, Rgb(surface_, 30, 30));
  EXPECT_EQ(0x010203u, Rgb(surface_, 31, 31));
}

struct TooltipCase {
  const char* name;
  const char* text;
  // An x of -1 is not a coordinate but asks for the place below the pointer, while -10 is a real
  // one that gets clamped.
  int32_t x, y;
  int32_t highlight;
  CRect box;
};

// The text box of "abc" is 30 x 12. At the right edge it ends at 300 - 3 = 297 and so starts at
// 267; at the bottom it ends at 200 - 3 = 197 and starts at 185. Below the pointer at 40, 50 it
// starts at 50 + 20 = 70. A highlighted letter adds 3 to the height.
TEST_F(ScreenWindowTest, TooltipBoxesStayOnTheScreen) {
  ProbeWindow* w = Add(screen_.get(), "W", CRect{0, 0, 50, 50});
  Mouse().SetClientPosition(40, 50);
  const TooltipCase cases[] = {
      {"where asked", "abc", 50, 60, -1, {50, 60, 80, 72}},
      {"at the right edge: 3 pixels kept free", "abc", 290, 60, -1, {267, 60, 297, 72}},
      {"at the left edge: 2 pixels", "abc", -10, 60, -1, {2, 60, 32, 72}},
      {"at the bottom edge: moved up", "abc", 50, 195, -1, {50, 185, 80, 197}},
      {"below the pointer without a pointer sequence: 20 lower", "abc", -1, 0, -1, {40, 70, 70, 82}},
      {"a highlighted letter makes the box tall enough for its line", "abc", 50, 60, 1, {50, 60, 80, 75}},
  };
  for (const TooltipCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one text, and a tooltip already showing the same text keeps its place, so
    // without hiding it the later rows would find the first box.
    screen_->HideTooltip();
    if (c.highlight >= 0) w->ShowTooltipLetter(0, c.highlight, c.text, c.x, c.y);
    else w->ShowTooltip(0, c.text, c.x, c.y);
    const CRect& b = screen_->GetTooltipBox();
    EXPECT_EQ(c.box.left, b.left);
    EXPECT_EQ(c.box.top, b.top);
    EXPECT_EQ(c.box.right, b.right);
    EXPECT_EQ(c.box.bottom, b.bottom);
  }
  // The same text again stays where it is, even asked elsewhere.
  w->ShowTooltip(0, "abc", 100, 100);
  EXPECT_EQ(50, screen_->GetTooltipBox().left);
  // A long text wraps at 80 percent of the screen width.
  std::string longText;
  for (int i = 0; i < 20; ++i) longText += "word ";
  w->ShowTooltip(0, longText.c_str(), 10, 10);
  const CRect& b = screen_->GetTooltipBox();
  // 80 percent of 300 is 240. The text has 100 characters, far too many for that width, so the
  // greater height below shows that it was wrapped and not cut.
  EXPECT_LE(b.right - b.left, 240);
  EXPECT_GT(b.bottom - b.top, kFontHeight);
  // Empty text hides it.
  w->ShowTooltip(0, "", 10, 10);
  EXPECT_FALSE(screen_->GetTooltipRect(nullptr));
}

TEST_F(ScreenWindowTest, TooltipBelowTheDrawnPointerUsesItsHeight) {
  ql::CPointerHooks hooks;
  // Ignores its argument, so the made-up sequence is never read through. The height of 32 replaces
  // the fixed 20: 50 + 32 = 82.
  hooks.boundsHeight = [](ql::CSequence*) { return int32_t(32); };
  ql::SetPointerHooks(hooks);
  Mouse().SetPointerSequence(reinterpret_cast<ql::CSequence*>(0x1000), 0, true, false);  // only compared
  ProbeWindow* w = Add(screen_.get(), "W", CRect{0, 0, 50, 50});
  Mouse().SetClientPosition(40, 50);
  w->ShowTooltip(0, "abc", -1, 0);
  EXPECT_EQ(82, screen_->GetTooltipBox().top);
  // Takes the made-up pointer out of the shared record again.
  Mouse().SetPointerSequence(nullptr, 0, true, false);
}

TEST_F(ScreenWindowTest, TooltipFollowsHoverAndIsDrawnOnTop) {
  ProbeWindow* tip = Add(screen_.get(), "tip", CRect{0, 0, 50, 50});
  ProbeWindow* plain = Add(screen_.get(), "plain", CRect{100, 0, 150, 50});
  tip->showsTooltip = true;
  tip->SetTextColorRGB(10, 20, 30);
  tip->paint = CColor(200, 200, 200);
  plain->paint = CColor(200, 200, 200);
  MoveTo(10, 10);
  EXPECT_STREQ("tip", screen_->GetTooltipText().GetText()) << "in the frame the pointer arrives";
  const CRect box = screen_->GetTooltipBox();
  // No pointer sequence is set, so the box lies 20 below the pointer: 10 + 20 = 30.
  EXPECT_EQ(30, box.top);
  screen_->Render();
  // The box is the text area; the fill reaches one pixel beyond it and the outline one more. Both
  // pixels lie over the tip window, painted in grey, so the tooltip must be drawn after the
  // windows.
  EXPECT_EQ(0x0a141eu, Rgb(surface_, box.left - 1, box.top - 1)) << "filled in the asking window's text colour";
  EXPECT_EQ(0x3f9affu, Rgb(surface_, box.left - 2, box.top - 2)) << "outlined in its highlight colour";
  MoveTo(120, 10);
  EXPECT_TRUE(screen_->GetTooltipText().IsEmpty()) << "a window without a tooltip hides it";
  EXPECT_GT(plain->hovers, 0);
}

TEST_F(ScreenWindowTest, DoubleClicksTakenOrHandledAsPresses) {
  struct Case {
    const char* name;
    bool takes, alsoPress;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"taken: no press in the same frame", true, false, {"W:double"}},
      {"taken with also-press", true, true, {"W:double", "W:down"}},
      {"not taken: a normal press", false, false, {"W:double", "W:down"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeWindow* w = Add(screen_.get(), "W", CRect{0, 0, 50, 50});
    w->takesDoubleClick = c.takes;
    w->alsoPress = c.alsoPress;
    Mouse().SetClientPosition(10, 10);
    // Also marks the button as down, so the screen has to hold back the ordinary press when the
    // window takes the double click.
    Mouse().DoubleClickButtons(ql::kMouseButtonLeft);
    log_.clear();
    screen_->Update(0);
    EXPECT_EQ(c.log, log_);
    Mouse().ReleaseButtons(ql::kMouseButtonLeft);
    // Lets the screen see the button up before the window is deleted, so the next row starts with
    // a fresh click.
    screen_->Update(0);
    // Otherwise the next row's window would share its rectangle with this one.
    delete w;
  }
}

TEST_F(ScreenWindowTest, AutoRepeatInsideAndOutsideTheWindow) {
  ProbeWindow* w = Add(screen_.get(), "W", CRect{0, 0, 50, 50});
  w->repeatOnPress = true;  // first after 100 ms, then every 50 ms
  // The press at 1000 makes the first repeat due at 1100. Each later one is counted from the time
  // the last was served, not from a fixed grid: served at 1101, the next is due at 1151; served at
  // 1152, at 1202, hence the call at 1203.
  qlp::SetTestClock(1000);
  Mouse().SetClientPosition(10, 10);
  Mouse().PressButtons(ql::kMouseButtonLeft);
  screen_->Update(0);
  EXPECT_FALSE(w->IsAutoRepeating());
  struct Step {
    uint32_t time;
    int32_t x;
    // Two separate facts: whether this Update called the window, and whether the held button is in
    // its repeating phase, which lasts between calls and while the pointer is outside.
    bool repeatCalled, repeating;
  };
  const Step steps[] = {
      {1050, 10, false, false},  // not due yet
      {1101, 10, true, true},    // due, inside
      {1140, 10, false, true},   // the next one is at 1151
      {1152, 80, false, true},   // due, but the pointer is outside: counted, not called
      {1203, 10, true, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "t=" << s.time);
    qlp::SetTestClock(s.time);
    Mouse().SetClientPosition(s.x, 10);
    log_.clear();
    screen_->Update(0);
    EXPECT_EQ(s.repeatCalled, log_ == std::vector<std::string>{"W:repeat"});
    EXPECT_EQ(s.repeating, screen_->IsCurrentButtonRepeated());
  }
  Mouse().ReleaseButtons(ql::kMouseButtonLeft);
  screen_->Update(0);
  EXPECT_EQ(nullptr, screen_->GetInputDispatcher().GetAutoRepeatRecord(0).window);
}

class ClipboardWindow : public ProbeWindow {
 public:
  using ProbeWindow::ProbeWindow;
  std::string last;
  // The comma operator notes the operation and then returns true, telling the caller that the key
  // was used.
  bool Cut(bool) override { return last = "cut", true; }
  bool Copy(bool) override { return last = "copy", true; }
  bool Paste(bool) override { return last = "paste", true; }
  bool Delete(bool) override { return last = "delete", true; }
};

// Registered for exactly as long as it lives, so its scope decides which keys it can take.
class TakingListener : public ql::CMessageListener {
 public:
  TakingListener() { ql::GetMessageListeners().AddListener(this); }
  ~TakingListener() override { ql::GetMessageListeners().RemoveListener(this); }
  bool HandleMessage(ql::CMessage& message) override {
    // Other messages pass on untaken. The check must precede the cast, which is right only for
    // this message type.
    if (message.GetTypeId() != ql::GetCharacterTypedMessageId()) return false;
    codes.push_back(static_cast<ql::CCharacterTypedMessage&>(message).GetCode());
    return true;
  }
  std::vector<int32_t> codes;
};

TEST_F(ScreenWindowTest, KeysNobodyTookFallBackToTheClipboard) {
  auto* w = new ClipboardWindow("W", &log_, CRect{0, 0, 50, 50});
  screen_->AddChild(w, ql::PlaceNone, nullptr, 0, 0, 0);
  struct Case {
    uint8_t code;
    uint32_t modifier;  // 0: none
    const char* operation;
  };
  const Case cases[] = {
      {3, 0, "copy"},
      {4, 0, "copy"},
      {ql::kKeyInsert, ql::kScanLeftShift, "paste"},
      {ql::kKeyInsert, ql::kScanRightCtrl, "copy"},
      {ql::kKeyInsert, 0, ""},
      {ql::kKeyDelete, ql::kScanRightShift, "cut"},
      {ql::kKeyDelete, 0, "delete"},
      {22, 0, "paste"},
      {24, 0, "cut"},
      {'a', 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " modifier " << c.modifier);
    // Emptied for each row, so that an empty result means no operation ran.
    w->last.clear();
    if (c.modifier) Keys().KeyDown(c.modifier);
    // The key counts as handled exactly when an operation is expected, so Insert alone and 'a'
    // must return false.
    EXPECT_EQ(*c.operation != 0, screen_->OnKey(c.code));
    // A modifier left down would turn the next row's plain Insert or Delete into another
    // operation.
    if (c.modifier) Keys().KeyUp(c.modifier);
    EXPECT_EQ(c.operation, w->last);
  }
  // A listener that takes the typed code stops the fallbacks.
  TakingListener listener;
  w->last.clear();
  // Code 3 copied in the first row. Now it is still reported as handled, but by the listener, and
  // the window hears nothing.
  EXPECT_TRUE(screen_->OnKey(3));
  EXPECT_EQ((std::vector<int32_t>{3}), listener.codes);
  EXPECT_EQ("", w->last);
}

TEST_F(ScreenWindowTest, TheScreenFollowsTheSurfaceWidth) {
  EXPECT_EQ(300, screen_->GetWidth());
  surface_.Create(400, 220, 32);
  // The new size is taken over here, when the screen draws, not when the surface is created anew.
  screen_->Render();
  EXPECT_EQ(400, screen_->GetWidth());
  EXPECT_EQ(220, screen_->GetHeight());
  EXPECT_EQ(screen_.get(), ql::GetCurrentScreen());
  EXPECT_TRUE(Mouse().IsPointerActive());
  // Done early to see what the destructor leaves behind; the reset in TearDown then finds nothing
  // to delete.
  screen_.reset();
  EXPECT_EQ(nullptr, ql::GetCurrentScreen());
  EXPECT_FALSE(Mouse().IsPointerActive()) << "the pointer activity goes back to what it was";
}

TEST_F(ScreenWindowTest, PointerShapeFollowsTheWindowUnderThePointer) {
  ql::CSequence fingerSequence, arrowSequence;  // empty: only compared
  ql::CSequence* finger = &fingerSequence;
  ql::CSequence* arrow = &arrowSequence;
  ql::SetCursorTableEntry(ql::kCursorNormal, arrow);
  class FingerWindow : public ProbeWindow {
   public:
    using ProbeWindow::ProbeWindow;
    // Looks the shape up at each call, so the entry may be set after this class is defined.
    ql::CSequence* GetCursor(const CPoint&) override { return ql::GetCursorTableEntry(ql::kCursorFinger); }
  };
  ql::SetCursorTableEntry(ql::kCursorFinger, finger);
  auto* button = new FingerWindow("B", &log_, CRect{0, 0, 20, 20});
  screen_->AddChild(button, ql::PlaceNone, nullptr, 0, 0, 0);
  Add(screen_.get(), "F", CRect{50, 0, 100, 50});
  MoveTo(5, 5);
  EXPECT_EQ(finger, Mouse().GetPointerSequence());
  // F does not choose a cursor of its own, so the normal entry replaces the finger within the same
  // Update.
  MoveTo(60, 5);
  EXPECT_EQ(arrow, Mouse().GetPointerSequence());
  Mouse().SetPointerSequence(nullptr, 0, true, false);
}

}  // namespace
}  // namespace qlgui
