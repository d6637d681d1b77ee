// Shared by the text-control tests: counts of change notices and error
// sounds, and a 32-bit frame to draw a window into through a proxy.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/GuiMessages.h"
#include "gui/JWindow.h"
#include "image/Frame.h"
#include "image/ProxyFrame.h"
#include "tests/gui/ControlTestSupport.h"

namespace qlgui {

// The changed notices (code 1) a NoticeParent was sent.
inline int ChangedNotices(const NoticeParent& parent) {
  int n = 0;
  for (const std::string& notice : parent.notices) n += notice.size() >= 2 && notice.compare(notice.size() - 2, 2, ":1") == 0;
  return n;
}

inline int ErrorSounds(const SoundListener& listener) {
  int n = 0;
  for (const std::string& s : listener.sounds) n += s == ql::kSoundPlayerError;
  return n;
}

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
