// Shared by the text-control tests: a parent that counts its children's
// change notices, a listener that counts the error sound, and a 32-bit frame
// to draw a window into through a proxy.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Message.h"
#include "gui/GuiMessages.h"
#include "gui/JWindow.h"
#include "image/Frame.h"
#include "image/ProxyFrame.h"

namespace qlgui {

class NoticeParent : public ql::CJWindow {
 public:
  NoticeParent() : CJWindow(nullptr, "parent") { SetRect(ql::CRect{0, 0, 600, 400}); }
  int changed = 0, activated = 0;
  void OnChildNotify(ql::CJWindow* child, int32_t code) override {
    if (child && code == ql::kNotifyChanged) ++changed;
    if (child && code == ql::kNotifyActivated) ++activated;
    CJWindow::OnChildNotify(child, code);
  }
};

class SoundCounter : public ql::CMessageListener {
 public:
  SoundCounter() { ql::GetMessageListeners().AddListener(this); }
  ~SoundCounter() override { ql::GetMessageListeners().RemoveListener(this); }
  SoundCounter(const SoundCounter&) = delete;
  SoundCounter& operator=(const SoundCounter&) = delete;
  std::vector<std::string> sounds;
  bool HandleMessage(ql::CMessage& message) override {
    if (message.GetTypeId() == ql::GetPlaySoundMessageId())
      sounds.push_back(static_cast<ql::CPlaySoundMessage&>(message).GetFileName().GetText());
    return false;
  }
  int Errors() const {
    int n = 0;
    for (const std::string& s : sounds) n += s == ql::kSoundPlayerError;
    return n;
  }
};

// A frame of the window's size (or the given one) filled with a background,
// and a proxy in front of it with the origin at the frame's top-left.
struct DrawTarget {
  DrawTarget(int width, int height, const ql::CColor& background = ql::CColor(20, 30, 40, 255)) : proxy(&frame) {
    frame.Create(width, height, 32);
    frame.FillAll(background);
    proxy.SetOffset(0, 0);
    proxy.SetClipRect(ql::CRect{0, 0, width, height});
  }
  ql::CColor Pixel(int x, int y) const {
    ql::CColor c;
    frame.GetPixelColor(x, y, &c);
    return c;
  }
  bool Is(int x, int y, const ql::CColor& want) const {
    const ql::CColor c = Pixel(x, y);
    return c.Red() == want.Red() && c.Green() == want.Green() && c.Blue() == want.Blue();
  }
  ql::CFrame frame;
  ql::COffsetClippedProxyFrame proxy;
};

}  // namespace qlgui
