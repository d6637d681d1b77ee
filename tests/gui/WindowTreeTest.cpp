// The window tree on small fixtures: z-order of drawing and presses, the
// rotation that brings a child forward, modal windows, tab order, shortcut
// letters, closing later, hiding, and what deleting a window clears.
#include <functional>
#include <memory>
#include <string>

#include "core/Message.h"
#include "gui/GuiMessages.h"
#include "tests/gui/WindowTestSupport.h"

namespace qlgui {
namespace {

using ql::CJWindow;
using ql::CPoint;
using ql::CRect;
using ql::CScreenWindow;

class WindowTreeTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    surface_.Create(100, 100, 32);
    screen_ = std::make_unique<CScreenWindow>(&surface_, nullptr);
  }
  void TearDown() override {
    screen_.reset();
    WindowTest::TearDown();
  }
  ProbeWindow* Add(const char* name, const CRect& rect, bool onTop = false) {
    auto* w = new ProbeWindow(name, &log_, rect);
    if (onTop) screen_->AddChildOnTop(w, ql::PlaceNone, nullptr, 0, 0, 0);
    else screen_->AddChild(w, ql::PlaceNone, nullptr, 0, 0, 0);
    return w;
  }
  void Press(int32_t x, int32_t y) {
    Mouse().SetClientPosition(x, y);
    Mouse().PressButtons(ql::kMouseButtonLeft);
    screen_->Update(0);
    Mouse().ReleaseButtons(ql::kMouseButtonLeft);
    screen_->Update(0);
  }
  void Type(uint8_t code) {
    Keys().PushTypedCode(code);
    screen_->Update(0);
  }
  ql::CFrame surface_;
  std::unique_ptr<CScreenWindow> screen_;
};

class SoundListener : public ql::CMessageListener {
 public:
  SoundListener() { ql::GetMessageListeners().AddListener(this); }
  ~SoundListener() override { ql::GetMessageListeners().RemoveListener(this); }
  bool HandleMessage(ql::CMessage& message) override {
    if (message.GetTypeId() == ql::GetPlaySoundMessageId())
      sounds.push_back(static_cast<ql::CPlaySoundMessage&>(message).GetFileName().GetText());
    return false;
  }
  std::vector<std::string> sounds;
};

TEST_F(WindowTreeTest, AddedChildrenDrawBottomFirstAndTakePressesTopFirst) {
  const CRect overlap{10, 10, 50, 50};
  ProbeWindow* a = Add("A", overlap);
  ProbeWindow* b = Add("B", overlap);
  ProbeWindow* c = Add("C", overlap, /*onTop=*/true);
  EXPECT_EQ("CAB", Order(*screen_));
  a->paint = ql::CColor(255, 0, 0);
  b->paint = ql::CColor(0, 255, 0);
  c->paint = ql::CColor(0, 0, 255);
  screen_->Render();
  EXPECT_EQ((std::vector<std::string>{"B:created", "A:created", "C:created"}), log_);
  ql::CColor color;
  ASSERT_TRUE(surface_.GetPixelColor(20, 20, &color));
  EXPECT_EQ(255, color.Blue()) << "the top child is drawn last";

  // Nobody takes the press: each is offered it once, from the top; the first
  // one below the top comes forward and the cyclic order stays.
  log_.clear();
  Press(20, 20);
  EXPECT_EQ((std::vector<std::string>{"C:down", "A:down", "B:down"}), log_);
  EXPECT_EQ("ABC", Order(*screen_));
  EXPECT_TRUE(a->HasFocus());
  EXPECT_FALSE(c->HasFocus());
}

TEST_F(WindowTreeTest, BringToFrontRotatesAndKeepsTheCycle) {
  for (const char* name : {"A", "B", "C", "D"}) Add(name, CRect{0, 0, 10, 10});
  struct Case {
    const char* front;
    const char* order;
  };
  const Case cases[] = {{"C", "CDAB"}, {"B", "BCDA"}, {"B", "BCDA"}, {"A", "ABCD"}, {"D", "DABC"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.front);
    CJWindow* w = screen_->GetFirstChild();
    while (std::string(w->GetText()) != k.front) w = w->GetNextSibling();
    screen_->BringToFront(w);
    EXPECT_EQ(k.order, Order(*screen_));
    EXPECT_TRUE(w->HasFocus());
    int focused = 0;
    for (CJWindow* c = screen_->GetFirstChild(); c; c = c->GetNextSibling()) focused += c->HasFocus();
    EXPECT_EQ(1, focused);
  }
}

TEST_F(WindowTreeTest, ModalTopWindowTakesEveryPressAndStopsTheWalks) {
  ProbeWindow* below = Add("S", CRect{0, 0, 100, 100});
  ProbeWindow* modal = Add("M", CRect{10, 10, 30, 30}, /*onTop=*/true);
  modal->SetModal(true);
  below->takesKey = true;

  Press(80, 80);  // outside the modal window, inside the one below
  EXPECT_EQ((std::vector<std::string>{"M:down"}), log_);
  EXPECT_EQ("MS", Order(*screen_));

  // Keys: the modal top window has the focus; the walk ends with it.
  log_.clear();
  EXPECT_FALSE(screen_->CJWindow::OnKey('q'));
  EXPECT_EQ((std::vector<std::string>{"M:key"}), log_);

  // Without the modal flag the press reaches the window below.
  modal->SetModal(false);
  log_.clear();
  Press(80, 80);
  EXPECT_EQ((std::vector<std::string>{"S:down"}), log_);
}

TEST_F(WindowTreeTest, TabAndShiftTabFollowTheCyclicOrder) {
  ProbeWindow* t1 = Add("1", CRect{0, 0, 10, 10});
  ProbeWindow* label = Add("L", CRect{0, 20, 10, 30});
  ProbeWindow* t2 = Add("2", CRect{0, 40, 10, 50});
  ProbeWindow* hidden = Add("H", CRect{0, 60, 10, 70});
  ProbeWindow* t3 = Add("3", CRect{0, 80, 10, 90});
  for (ProbeWindow* w : {t1, t2, hidden, t3}) w->SetTabStop(true);
  hidden->Show(false, 0);
  (void)label;
  EXPECT_TRUE(t1->HasFocus());

  struct Step {
    bool shift;
    const char* focused;
  };
  const Step steps[] = {{false, "2"}, {false, "3"}, {false, "1"}, {true, "3"}, {true, "2"}, {true, "1"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << (s.shift ? "shift+tab to " : "tab to ") << s.focused);
    if (s.shift) Keys().KeyDown(ql::kScanLeftShift);
    Type(ql::kKeyTab);
    Keys().KeyUp(ql::kScanLeftShift);
    EXPECT_STREQ(s.focused, screen_->GetFirstChild()->GetText());
    EXPECT_TRUE(screen_->GetFirstChild()->HasFocus());
    EXPECT_TRUE(ql::IsKeyboardNavigation());
  }
  // The cycle never changed, only where it starts.
  EXPECT_EQ("1L2H3", Order(*screen_));
  // A press clears the keyboard-navigation flag.
  Press(5, 5);
  EXPECT_FALSE(ql::IsKeyboardNavigation());
}

TEST_F(WindowTreeTest, ShortcutLettersFindTheirTargets) {
  // A panel holding a label and the edit box it names, a button, a disabled
  // button and a self-activating label.
  auto* panel = new ProbeWindow("P", &log_, CRect{0, 0, 100, 50});
  screen_->AddChild(panel, ql::PlaceNone, nullptr, 0, 0, 0);
  auto* label = new ProbeWindow("&Name", &log_);
  auto* edit = new ProbeWindow("Edit", &log_);
  edit->SetTabStop(true);
  panel->AddChild(label, ql::PlaceNone, nullptr, 0, 0, 0);
  panel->AddChild(edit, ql::PlaceNone, nullptr, 0, 0, 0);
  ProbeWindow* open = Add("&Open", CRect{0, 60, 20, 70});
  open->SetTabStop(true);
  ProbeWindow* quit = Add("&Quit", CRect{30, 60, 50, 70});
  quit->SetTabStop(true);
  quit->SetEnabled(false);
  ProbeWindow* self = Add("&Self", CRect{60, 60, 80, 70});
  self->SetSelfShortcut(true);
  SoundListener sounds;

  struct Case {
    uint8_t code;
    bool answer;
    const char* activated;  // log line, or "" for none
    bool errorSound;
  };
  const Case cases[] = {
      {'n', true, "Edit:activate", false},  // the label passes to the next tab stop
      {'O', true, "&Open:activate", false},
      {'o', true, "&Open:activate", false},  // letters match upper-cased
      {'s', true, "&Self:activate", false},
      {'q', true, "", true},  // only a disabled target: the error sound, handled
      {'z', false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << char(c.code));
    log_.clear();
    sounds.sounds.clear();
    EXPECT_EQ(c.answer, screen_->OnShortcut(c.code));
    if (*c.activated) EXPECT_EQ((std::vector<std::string>{c.activated}), log_);
    else EXPECT_TRUE(log_.empty());
    EXPECT_EQ(c.errorSound, sounds.sounds == std::vector<std::string>{ql::kSoundPlayerError});
  }
  // The activated edit box came to the front of its panel.
  EXPECT_EQ(edit, panel->GetFirstChild());

  // A modal window at the top hides every letter below it.
  ProbeWindow* modal = Add("M", CRect{0, 0, 5, 5}, /*onTop=*/true);
  modal->SetModal(true);
  EXPECT_FALSE(screen_->OnShortcut('o'));
}

TEST_F(WindowTreeTest, AltLettersGoToShortcutsFirstThenToTheKeys) {
  ProbeWindow* field = Add("Field", CRect{0, 0, 50, 50});
  ProbeWindow* open = Add("&Open", CRect{60, 0, 90, 20});
  open->SetTabStop(true);
  Keys().KeyDown(ql::kScanLeftAlt);
  Type('o');
  EXPECT_EQ((std::vector<std::string>{"&Open:activate"}), log_);
  log_.clear();
  Type('x');  // no window has x: the key routing gets it (the focused button)
  EXPECT_EQ((std::vector<std::string>{"&Open:key"}), log_);
  Keys().KeyUp(ql::kScanLeftAlt);
  log_.clear();
  // Without Alt the focused window sees the letter first; nobody took it, so
  // the shortcut letters get it next.
  Type('o');
  EXPECT_EQ((std::vector<std::string>{"&Open:key", "&Open:activate"}), log_);
  (void)field;
}

TEST_F(WindowTreeTest, CloseLaterDeletesDuringTheNextUpdate) {
  bool deleted = false;
  ProbeWindow* w = Add("W", CRect{0, 0, 50, 50});
  w->deleted_ = &deleted;
  w->closeOnPress = true;
  EXPECT_FALSE(screen_->MouseDown(0, CPoint{10, 10}));
  EXPECT_FALSE(deleted) << "not during the click";
  EXPECT_TRUE(w->IsClosingLater());
  screen_->Update(0);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(nullptr, screen_->GetFirstChild());
}

TEST_F(WindowTreeTest, HiddenWindowsAreNeitherDrawnNorOfferedInput) {
  ProbeWindow* top = Add("T", CRect{0, 0, 50, 50});
  ProbeWindow* back = Add("B", CRect{0, 0, 50, 50});
  top->paint = ql::CColor(255, 0, 0);
  back->paint = ql::CColor(0, 255, 0);
  top->Show(false, 0);
  screen_->Render();
  ql::CColor color;
  surface_.GetPixelColor(10, 10, &color);
  EXPECT_EQ(255, color.Green());
  EXPECT_EQ(0, color.Red());
  Press(10, 10);
  EXPECT_EQ((std::vector<std::string>{"B:created", "T:created", "B:down"}), log_);
  // Showing with notification brings the window forward.
  top->Show(true, 1);
  EXPECT_EQ(top, screen_->GetFirstChild());
}

TEST_F(WindowTreeTest, DeletingWindowsClearsRepeatsFocusAndCapture) {
  bool deleted = false;
  ProbeWindow* repeater = Add("R", CRect{0, 0, 50, 50});
  ProbeWindow* other = Add("O", CRect{50, 0, 100, 50});
  repeater->repeatOnPress = true;
  repeater->deleted_ = &deleted;
  qlp::SetTestClock(1000);
  Mouse().SetClientPosition(10, 10);
  Mouse().PressButtons(ql::kMouseButtonLeft);
  screen_->Update(0);
  ASSERT_EQ(repeater, screen_->GetInputDispatcher().GetAutoRepeatRecord(0).window);

  // The focused window goes while its repeat is registered.
  ASSERT_TRUE(repeater->HasFocus());
  delete repeater;
  EXPECT_TRUE(deleted);
  EXPECT_EQ(nullptr, screen_->GetInputDispatcher().GetAutoRepeatRecord(0).window);
  EXPECT_TRUE(other->HasFocus()) << "the focus passes to the new first child";
  qlp::SetTestClock(2000);
  screen_->Update(0);  // a repeat would be due: nothing reaches the deleted window
  EXPECT_EQ((std::vector<std::string>{"R:down"}), log_);

  // A window holding the capture is deleted; the release finds nobody.
  Mouse().ReleaseButtons(ql::kMouseButtonLeft);
  screen_->Update(0);
  other->dragOnPress = true;
  Mouse().SetClientPosition(60, 10);
  Mouse().PressButtons(ql::kMouseButtonLeft);
  screen_->Update(0);
  ASSERT_EQ(1, other->GetCapturedButtons());
  delete other;
  Mouse().ReleaseButtons(ql::kMouseButtonLeft);
  screen_->Update(0);
  EXPECT_EQ(nullptr, screen_->GetFirstChild());
}

TEST_F(WindowTreeTest, EscapeDuringADragCancelsItAtThePressPoint) {
  ProbeWindow* w = Add("W", CRect{0, 0, 100, 100});
  w->dragOnPress = true;
  Mouse().SetClientPosition(10, 20);
  Mouse().PressButtons(ql::kMouseButtonLeft);
  screen_->Update(0);
  ASSERT_EQ(1, w->GetCapturedButtons());
  Mouse().SetClientPosition(70, 80);
  screen_->Update(0);
  EXPECT_EQ(3, w->drags) << "the press, the move and the pointer refresh after the press";
  Type(ql::kKeyEscape);
  EXPECT_EQ(1, w->dragCancels);
  EXPECT_EQ(0, w->GetCapturedButtons());
  EXPECT_EQ(10, Mouse().GetX());
  EXPECT_EQ(20, Mouse().GetY());
  EXPECT_EQ(0, w->dragEnds);
}

TEST_F(WindowTreeTest, WheelGoesToTheFocusedAndTheHitWindows) {
  ProbeWindow* focused = Add("F", CRect{0, 0, 10, 10});
  Add("H", CRect{50, 50, 60, 60});
  ProbeWindow* hidden = Add("X", CRect{50, 50, 60, 60});
  hidden->Show(false, 0);
  ASSERT_TRUE(focused->HasFocus());
  Mouse().SetClientPosition(55, 55);
  screen_->Update(0);
  Mouse().AddWheelSteps(1.5f);
  log_.clear();
  screen_->Update(0);
  EXPECT_EQ((std::vector<std::string>{"F:wheel", "H:wheel"}), log_);
  focused->takesWheel = true;
  Mouse().AddWheelSteps(0.5f);  // with the half step kept: one whole step
  log_.clear();
  screen_->Update(0);
  EXPECT_EQ((std::vector<std::string>{"F:wheel"}), log_);
  log_.clear();
  screen_->Update(0);  // no step left
  EXPECT_TRUE(log_.empty());
}

TEST_F(WindowTreeTest, SendToBackAndClosingAllChildren) {
  ProbeWindow* a = Add("A", CRect{0, 0, 10, 10});
  Add("B", CRect{0, 0, 10, 10});
  ProbeWindow* c = Add("C", CRect{0, 0, 10, 10});
  screen_->SendToBack(a);
  EXPECT_EQ("BCA", Order(*screen_));
  EXPECT_FALSE(a->HasFocus());
  EXPECT_TRUE(screen_->GetFirstChild()->HasFocus());
  // Closing runs from the last child; one that refuses stops it.
  c->refusesClose = true;
  EXPECT_FALSE(screen_->CloseAllChildren());
  EXPECT_EQ("BC", Order(*screen_));
  c->refusesClose = false;
  EXPECT_TRUE(screen_->CloseAllChildren());
  EXPECT_EQ(nullptr, screen_->GetFirstChild());
}

// Windows that answer the spare broadcast as told and note every visit of the shown tree.
class SpareWindow : public CJWindow {
 public:
  SpareWindow(const char* name, std::string* log, bool answers) : CJWindow(nullptr, name), log_(log), answers_(answers) {}
  bool SpareBroadcast(int32_t first, int32_t second) override {
    *log_ += std::string(GetText()) + std::to_string(first) + std::to_string(second) + " ";
    CJWindow::SpareBroadcast(first, second);
    return answers_;
  }
  void VisitShownTree() override {
    *log_ += std::string(GetText()) + " ";
    CJWindow::VisitShownTree();
  }

 private:
  std::string* log_;
  bool answers_;
};

TEST_F(WindowTreeTest, TheSpareBroadcastAndTheShownTreeWalk) {
  std::string log;
  CJWindow root(nullptr, "root");
  auto add = [&](CJWindow* parent, const char* name, bool answers) {
    auto* w = new SpareWindow(name, &log, answers);
    parent->AddChild(w, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    return w;
  };
  SpareWindow* wa = add(&root, "A", false);
  add(wa, "a", false);
  SpareWindow* wb = add(&root, "B", true);
  SpareWindow* wc = add(&root, "C", false);
  SpareWindow* wd = add(&root, "D", false);
  add(&root, "E", false);
  struct Case {
    const char* what;
    std::function<void()> setUp;
    const char* broadcast;
    bool answered;
    const char* visited;
  };
  const Case cases[] = {
      {"every child, the first true answer does not stop the walk", [] {}, "A12 a12 B12 C12 D12 E12 ", true,
       "A a B C D E "},
      // A hidden window is still asked to visit, but goes no further.
      {"a hidden one and its children are left out", [&] { wa->Show(false, 0); }, "B12 C12 D12 E12 ", true,
       "A B C D E "},
      {"a disabled one gets no broadcast but is visited", [&] { wb->SetEnabled(false); }, "A12 a12 C12 D12 E12 ", false,
       "A a B C D E "},
      {"a modal one is the last", [&] { wc->SetModal(true); }, "A12 a12 B12 C12 ", true, "A a B C D E "},
      {"a modal one that is disabled still ends the walk", [&] { wd->SetModal(true); wd->SetEnabled(false); },
       "A12 a12 B12 C12 ", true, "A a B C D E "},
  };
  for (const Case& c : cases) {
    wa->Show(true, 0);
    c.setUp();
    log.clear();
    EXPECT_EQ(c.answered, root.SpareBroadcast(1, 2)) << c.what;
    EXPECT_EQ(c.broadcast, log) << c.what;
    log.clear();
    root.VisitShownTree();
    EXPECT_EQ(c.visited, log) << c.what;
    for (CJWindow* w = root.GetFirstChild(); w; w = w->GetNextSibling()) {
      w->SetModal(false);
      w->SetEnabled(true);
    }
  }
  root.Show(false, 0);
  log.clear();
  root.VisitShownTree();
  EXPECT_EQ("", log) << "a hidden root visits no child";
  EXPECT_EQ(0, root.SpareOperation(7));
}

}  // namespace
}  // namespace qlgui
