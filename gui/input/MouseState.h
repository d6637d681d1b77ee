// CMouseState: the process-wide pointer record (position, button and
// double-click masks, the pointer animation's frame, the system-cursor rules).
// The message entry writes it as the game's messages arrive; the screen reads
// and consumes it once per frame.
#pragma once

#include <cstdint>

#include "image/FrameInterface.h"

namespace ql {

class CFrame;
class CFrameInterface;
class CSequence;

// Button bits of the masks.
enum : uint32_t { kMouseButtonLeft = 1, kMouseButtonRight = 2, kMouseButtonMiddle = 4 };

class CMouseState {
 public:
  // Every field to its first value; the system cursor is not touched.
  void Clear();

  // ---- written by the message entry
  // The menu's top-left in the game window's client area (the session's centring offsets).
  void SetMenuOrigin(int32_t x, int32_t y);
  // A client-area position: stored in menu coordinates; the system cursor stays.
  void SetClientPosition(int32_t clientX, int32_t clientY);
  void PressButtons(uint32_t mask) { m_ButtonsDown |= mask; }
  void ReleaseButtons(uint32_t mask) { m_ButtonsDown &= ~mask; }
  // A double-click message: the bits go into both masks.
  void DoubleClickButtons(uint32_t mask);

  // ---- read once per frame
  void GetPosition(int32_t* x, int32_t* y) const {
    *x = m_X;
    *y = m_Y;
  }
  int32_t GetX() const { return m_X; }
  int32_t GetY() const { return m_Y; }
  uint32_t GetButtonsDown() const { return m_ButtonsDown; }
  uint32_t GetDoubleClicks() const { return m_DoubleClicks; }
  // True when the double-click mask has the bits: they are then cleared in both masks.
  bool ConsumeDoubleClick(uint32_t mask);
  // Puts down bits back after a double click that was not taken.
  void RestoreButtons(uint32_t mask) { m_ButtonsDown |= mask; }
  // The whole wheel steps (toward zero); the fraction stays.
  int32_t TakeWheelSteps();
  void AddWheelSteps(float steps) { m_WheelSteps += steps; }

  // Stores the position and moves the system cursor there (menu origin plus
  // position, in the game window's client area). While no game window is known,
  // or the window is gone, the cursor is not moved.
  void SetPosition(int32_t x, int32_t y);

  // ---- the pointer and the system cursor
  // frameCount: the new sequence's frames. With reverse the animation starts on
  // the last frame; else the frame stays unless the new sequence ends before it.
  // Answers the previous sequence.
  CSequence* SetPointerSequence(CSequence* sequence, int32_t frameCount, bool loop, bool reverse);
  CSequence* GetPointerSequence() const { return m_PointerSequence; }
  // Advances the animation by the seconds at the sequence's rate.
  void AnimatePointerFrames(int32_t frameCount, float framesPerSecond, float seconds);
  // The same with the pointer sequence's frame count and rate.
  void AnimatePointer(float seconds);
  // While a sequence is set and the pointer active: the under-frame (when
  // set) at the pointer position through "Normal" at the under-frame's alpha,
  // then the sequence's frame at the animation position, its hot spot at the
  // pointer position, through the sequence's blit type ("Transparent Mask"
  // when it names none).
  void DrawPointer(CFrameInterface* target) const;
  // A frame drawn beneath the pointer (null: none), not owned.
  void SetUnderFrame(CFrameInterface* frame, float alpha) {
    m_UnderFrame = frame;
    m_UnderFrameAlpha = alpha;
  }
  CFrameInterface* GetUnderFrame() const { return m_UnderFrame; }
  float GetUnderFrameAlpha() const { return m_UnderFrameAlpha; }
  // That frame's bounds at the pointer position; false without a sequence,
  // while inactive, or without a frame there.
  bool GetPointerRect(CRect* rect) const;
  // The frame DrawPointer draws now (null: nothing).
  const CFrame* GetPointerFrame() const { return CurrentPointerFrame(); }
  float GetFramePosition() const { return m_FramePosition; }

  void EnableSystemCursor() { m_UseSystemCursor = true; }
  void DisableSystemCursor() { m_UseSystemCursor = false; }
  bool IsSystemCursorWanted() const { return m_UseSystemCursor; }
  // Both answer the previous activity.
  bool ActivatePointer();
  bool SetPointerActive(bool active);
  bool IsPointerActive() const { return m_PointerActive; }
  // Active pointer: hidden while the system cursor is not wanted and a pointer
  // sequence is set, else shown. Inactive: shown only when wanted.
  void ApplySystemCursor();

  // The animation rule: the next frame position. Nothing moves for one frame or
  // none; a wrap lands exactly on the first or last frame.
  static float AdvanceFramePosition(float position, int32_t frameCount, float framesPerSecond, float seconds,
                                    bool loop, bool reverse);

 private:
  CFrame* CurrentPointerFrame() const;

  CSequence* m_PointerSequence = nullptr;  // not owned
  CFrameInterface* m_UnderFrame = nullptr;  // not owned
  float m_UnderFrameAlpha = 1.0f;
  float m_FramePosition = 0;
  bool m_UseSystemCursor = false;
  bool m_PointerActive = false;
  int32_t m_X = 0;
  int32_t m_Y = 0;
  uint32_t m_ButtonsDown = 0;
  uint32_t m_DoubleClicks = 0;
  float m_WheelSteps = 0;
  bool m_Loop = true;
  bool m_Reverse = false;
  int32_t m_OriginX = 0;
  int32_t m_OriginY = 0;
};

// The one instance, constructed cleared when the library is loaded.
CMouseState& GetMouseState();

// Test hook: the system cursor the pointer rules remember is forgotten.
void ForgetRememberedCursorForTests();

}  // namespace ql
