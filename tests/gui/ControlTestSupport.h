// The control tests' pieces: a listener that records the sound messages, a
// parent that records its children's notices, and small frames with a shape.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/GuiMessages.h"
#include "gui/JWindow.h"
#include "image/Frame.h"

namespace qlgui {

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

class NoticeParent : public ql::CJWindow {
 public:
  explicit NoticeParent(const ql::CRect& rect) : CJWindow(nullptr, "parent") { SetRect(rect); }
  void OnChildNotify(ql::CJWindow* child, int32_t code) override {
    if (child) notices.push_back(std::string(child->GetText()) + ":" + std::to_string(code));
    CJWindow::OnChildNotify(child, code);
  }
  std::vector<std::string> notices;
};

// A 16-bit frame (the menu's depth) of one colour; the pixels of the hole are 0,
// which is clear to hit tests and to "Transparent Mask".
inline ql::CFrame* MakeFrame(int width, int height, const ql::CColor& color, ql::CRect hole = ql::CRect{}) {
  auto* frame = new ql::CFrame;
  frame->Create(width, height, 16);
  frame->FillAll(color);
  for (int y = hole.top; y < hole.bottom; ++y)
    for (int x = hole.left; x < hole.right; ++x)
      reinterpret_cast<uint16_t*>(frame->Pixels() + size_t(y) * frame->Pitch() * 2)[x] = 0;
  return frame;
}

}  // namespace qlgui
