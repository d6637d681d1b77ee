// The window tests' fixtures: a fixed-metric font (every glyph 10 pixels wide,
// "i" 4, space 5, ascent and line height 12, so a dialog unit is 2 pixels), a
// probe window that records what reaches it and paints its whole area, and a
// fixture with a fresh toolkit and input state.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "gui/JWindow.h"
#include "gui/ScreenWindow.h"
#include "image/Frame.h"
#include "tests/gui/InputTestSupport.h"
#include "text/Font.h"

namespace qlgui {

constexpr int kFontHeight = 12;

class FixedFont : public ql::CFont {
 public:
  explicit FixedFont(int ascent = kFontHeight) { SetAscent(ascent); }
  ~FixedFont() override {
    for (auto& entry : glyphs_) delete entry.second;
  }
  ql::CFrame* GetGlyph(int code) override {
    auto found = glyphs_.find(code);
    if (found != glyphs_.end()) return found->second;
    const int width = code == ' ' ? 5 : code == 'i' ? 4 : 10;
    auto* glyph = new ql::CFrame;
    glyph->Create(width, kFontHeight, 32);
    glyph->FillAll(code == ' ' ? ql::CColor(0, 0, 0, 0) : ql::CColor(255, 255, 255, 255));
    ql::ConvertGlyphFrame(glyph, 16);  // the form of the font's own glyphs
    glyphs_[code] = glyph;
    return glyph;
  }

 private:
  std::map<int, ql::CFrame*> glyphs_;
};

// Every event that reaches a probe, as "name:event" lines in one shared log.
class ProbeWindow : public ql::CJWindow {
 public:
  ProbeWindow(const char* name, std::vector<std::string>* log, const ql::CRect& rect = ql::CRect{})
      : CJWindow(nullptr, name), name_(name), log_(log) {
    SetRect(rect);
  }
  ~ProbeWindow() override {
    if (deleted_) *deleted_ = true;
  }

  bool takesWheel = false, refusesClose = false;
  bool takesPress = false, takesDoubleClick = false, alsoPress = false, takesKey = false, activates = true;
  bool dragOnPress = false, closeOnPress = false, repeatOnPress = false, showsTooltip = false;
  bool* deleted_ = nullptr;
  ql::CColor paint{0, 0, 0, 0};  // alpha 0: nothing drawn
  int drags = 0, dragEnds = 0, dragCancels = 0, hovers = 0;

  bool MouseDown(int32_t button, const ql::CPoint& point) override {
    if (CJWindow::MouseDown(button, point)) return true;
    Log("down");
    if (repeatOnPress) RequestAutoRepeat(100, 50);
    if (closeOnPress) CloseLater();
    return takesPress;
  }
  bool MouseRepeat(int32_t, const ql::CPoint&) override {
    Log("repeat");
    return true;
  }
  bool MouseUp(int32_t button, const ql::CPoint& point) override {
    if (CJWindow::MouseUp(button, point)) return true;
    return false;
  }
  bool DoubleClick(int32_t button, const ql::CPoint& point, bool* also) override {
    if (CJWindow::DoubleClick(button, point, also)) return true;
    Log("double");
    if (takesDoubleClick) *also = alsoPress;
    return takesDoubleClick;
  }
  bool OnDrag(const ql::CPoint&, const ql::CPoint&, uint32_t, ql::CSequence**) override {
    ++drags;
    return dragOnPress;
  }
  void OnDragEnd(const ql::CPoint&, uint32_t) override { ++dragEnds; }
  void OnDragCancel(uint32_t) override { ++dragCancels; }
  bool OnKey(uint8_t code) override {
    if (CJWindow::OnKey(code)) return true;
    Log("key");
    return takesKey;
  }
  bool Wheel(int32_t steps, const ql::CPoint& point) override {
    if (CJWindow::Wheel(steps, point)) return true;
    Log("wheel");
    return takesWheel;
  }
  bool Close() override { return refusesClose ? false : CJWindow::Close(); }
  bool Activate() override {
    Log("activate");
    return activates;
  }
  bool OnHover(const ql::CPoint& point) override {
    ++hovers;
    if (showsTooltip) {
      ShowTooltip(0, name_.c_str(), -1, 0);
      return true;
    }
    return CJWindow::OnHover(point);
  }
  void OnChildNotify(ql::CJWindow* child, int32_t code) override {
    if (code == ql::kNotifyCreated && !child) Log("created");
    CJWindow::OnChildNotify(child, code);
  }
  void Draw(ql::COffsetClippedProxyFrame* target) override {
    if (paint.Alpha()) target->FillRect(ql::CRect{-100000, -100000, 100000, 100000}, paint);
    CJWindow::Draw(target);
  }

 private:
  void Log(const char* event) {
    if (log_) log_->push_back(name_ + ":" + event);
  }
  std::string name_;
  std::vector<std::string>* log_;
};

// Fresh input records, toolkit state and a fixed font as the default font.
class WindowTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    ql::ResetWindowToolkitForTests();
    ql::SetPointerHooks(ql::CPointerHooks{});
    ql::SetDefaultWindowFont(&font_);
  }
  void TearDown() override {
    ql::ResetWindowToolkitForTests();
    InputTest::TearDown();
  }

  // The pointer at p with the left button pressed, moved there, or the
  // button released; then one update of the screen.
  void PressAt(ql::CScreenWindow& screen, const ql::CPoint& p) {
    Mouse().SetClientPosition(p.x, p.y);
    Mouse().PressButtons(ql::kMouseButtonLeft);
    screen.Update(0);
  }
  void MovePointer(ql::CScreenWindow& screen, const ql::CPoint& p) {
    Mouse().SetClientPosition(p.x, p.y);
    screen.Update(0);
  }
  void ReleaseOn(ql::CScreenWindow& screen) {
    Mouse().ReleaseButtons(ql::kMouseButtonLeft);
    screen.Update(0);
  }

  // Names of the children from the top (first) to the bottom (last).
  static std::string Order(const ql::CJWindow& parent) {
    std::string order;
    for (const ql::CJWindow* c = parent.GetFirstChild(); c; c = c->GetNextSibling()) order += c->GetText();
    return order;
  }

  FixedFont font_;
  std::vector<std::string> log_;
};

}  // namespace qlgui
