// The pointer record (see the header). The system cursor is only touched when
// the rules are applied, never at load: no window-system call runs while the
// library is being loaded.
#include "gui/input/MouseState.h"

#include "blit/NormalBlitType.h"
#include "blit/TransparentMaskBlitType.h"
#include "core/MathTables.h"
#include "core/ModuleGlobals.h"
#include "image/Sequence.h"
#include "platform/Platform.h"

namespace ql {
namespace {
// Keeps one process-wide record of the pointer's position, buttons, double clicks, wheel travel
// and animation, and works out from it whether the system cursor shows. Client positions are
// stored relative to the menu origin, so the origin has to be set before a position is converted.
// DrawPointer and GetPointerRect take their frame from the same helper, so both follow one
// animation position. Changing the sequence or the system-cursor wish does not touch the cursor by
// itself; it takes effect when ApplySystemCursor next runs.
CMouseState s_MouseState;

// The cursor that was set before the pointer was hidden; one per process.
void* s_RememberedCursor = nullptr;

void HideSystemCursor() {
  void* previous = qlp::SetCursorHandle(nullptr);
  // A second hide finds no cursor: the game's own stays remembered.
  if (previous) s_RememberedCursor = previous;
}

// Showing does not clear the remembered handle, so a later show without a hide sets the same
// cursor again.
void ShowSystemCursor() {
  qlp::SetCursorHandle(s_RememberedCursor ? s_RememberedCursor : qlp::GetArrowCursorHandle());
}
}  // namespace

void CMouseState::Clear() { *this = CMouseState(); }

// A position already stored is not converted again; the new origin counts from the next
// SetClientPosition. With origin 100, client x 500 is stored as 400.
void CMouseState::SetMenuOrigin(int32_t x, int32_t y) {
  m_OriginX = x;
  m_OriginY = y;
}

void CMouseState::SetClientPosition(int32_t clientX, int32_t clientY) {
  m_X = clientX - m_OriginX;
  m_Y = clientY - m_OriginY;
}

void CMouseState::DoubleClickButtons(uint32_t mask) {
  m_DoubleClicks |= mask;
  m_ButtonsDown |= mask;
}

bool CMouseState::ConsumeDoubleClick(uint32_t mask) {
  // One matching bit is enough, but every bit of the mask is then cleared in both masks, so the
  // click is not also seen as a held button.
  if (!(m_DoubleClicks & mask)) return false;
  m_DoubleClicks &= ~mask;
  m_ButtonsDown &= ~mask;
  return true;
}

int32_t CMouseState::TakeWheelSteps() {
  // 2.75 answers 2 and keeps 0.75; -1.5 answers -1 and keeps -0.5, so slow wheel travel adds up in
  // either direction.
  const int32_t steps = static_cast<int32_t>(m_WheelSteps);  // toward zero
  m_WheelSteps -= static_cast<float>(steps);
  return steps;
}

void CMouseState::SetPosition(int32_t x, int32_t y) {
  m_X = x;
  m_Y = y;
  void* window = GetModuleGlobals().m_GameWindow;
  if (!window) return;
  int32_t screenX = x + m_OriginX, screenY = y + m_OriginY;
  if (qlp::ClientToScreenPoint(window, &screenX, &screenY)) qlp::SetCursorScreenPosition(screenX, screenY);
}

CSequence* CMouseState::SetPointerSequence(CSequence* sequence, int32_t frameCount, bool loop, bool reverse) {
  CSequence* previous = m_PointerSequence;
  m_PointerSequence = sequence;
  m_Loop = loop;
  m_Reverse = reverse;
  if (reverse) m_FramePosition = static_cast<float>(frameCount > 0 ? frameCount - 1 : 0);
  else if (m_FramePosition >= static_cast<float>(frameCount)) m_FramePosition = 0;
  return previous;
}

float CMouseState::AdvanceFramePosition(float position, int32_t frameCount, float framesPerSecond, float seconds,
                                        bool loop, bool reverse) {
  if (frameCount <= 1) return position;
  const float last = static_cast<float>(frameCount - 1);
  if (!reverse) {
    position += framesPerSecond * seconds;
    // The limit is the frame count, not the last index: with 8 frames, 7.9 still shows frame 7 and
    // 8.0 wraps to 0 or stops at 7.
    if (position >= static_cast<float>(frameCount)) position = loop ? 0 : last;
  } else {
    position -= framesPerSecond * seconds;
    if (position < 0) position = loop ? last : 0;
  }
  return position;
}

void CMouseState::AnimatePointerFrames(int32_t frameCount, float framesPerSecond, float seconds) {
  if (!m_PointerSequence) return;
  m_FramePosition = AdvanceFramePosition(m_FramePosition, frameCount, framesPerSecond, seconds, m_Loop, m_Reverse);
}

void CMouseState::AnimatePointer(float seconds) {
  if (!m_PointerSequence) return;
  AnimatePointerFrames(int32_t(m_PointerSequence->GetFrameCount()), m_PointerSequence->GetFramesPerSecond(), seconds);
}

CFrame* CMouseState::CurrentPointerFrame() const {
  if (!m_PointerSequence || !m_PointerActive) return nullptr;
  const int32_t index = FloorToInt(m_FramePosition);
  return index < 0 ? nullptr : m_PointerSequence->GetFrame(uint32_t(index));
}

void CMouseState::DrawPointer(CFrameInterface* target) const {
  if (!target || !m_PointerSequence || !m_PointerActive) return;
  if (m_UnderFrame) {
    // The blit type is a shared global, so its alpha is put back for its other users.
    const float saved = g_NormalBlitType.GetAlpha();
    g_NormalBlitType.SetAlpha(m_UnderFrameAlpha);
    target->BlitFrameAt(m_UnderFrame, m_X, m_Y, g_NormalBlitType);
    g_NormalBlitType.SetAlpha(saved);
  }
  CFrame* frame = CurrentPointerFrame();
  if (!frame) return;
  CBlitType* type = m_PointerSequence->GetBlitType();
  target->BlitFrameAt(frame, m_X, m_Y, type ? *type : static_cast<CBlitType&>(g_TransparentMaskBlitType));
}

bool CMouseState::GetPointerRect(CRect* rect) const {
  CFrame* frame = CurrentPointerFrame();
  if (!frame) return false;
  CRect bounds;
  frame->GetBounds(&bounds);
  *rect = OffsetRectSaturating(bounds, m_X, m_Y);
  return true;
}

// Applies the cursor rule even when the pointer was already active, unlike SetPointerActive, which
// applies it only on a change.
bool CMouseState::ActivatePointer() {
  const bool previous = m_PointerActive;
  m_PointerActive = true;
  ApplySystemCursor();
  return previous;
}

bool CMouseState::SetPointerActive(bool active) {
  const bool previous = m_PointerActive;
  if (active != previous) {
    m_PointerActive = active;
    ApplySystemCursor();
  }
  return previous;
}

void CMouseState::ApplySystemCursor() {
  // An active pointer without a sequence has nothing to draw, so the system cursor stays visible
  // even when it is not wanted.
  const bool hide = m_PointerActive ? !m_UseSystemCursor && m_PointerSequence : !m_UseSystemCursor;
  if (hide) HideSystemCursor();
  else ShowSystemCursor();
}

CMouseState& GetMouseState() { return s_MouseState; }

void ForgetRememberedCursorForTests() { s_RememberedCursor = nullptr; }

}  // namespace ql
