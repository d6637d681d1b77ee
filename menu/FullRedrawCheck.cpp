// The full-redraw check (see the header).
#include "menu/FullRedrawCheck.h"

#include <cstdio>
#include <cstring>

#include "core/TextString.h"
#include "gui/ScreenWindow.h"
#include "platform/Platform.h"

namespace ql {

// Redraws each finished frame from nothing into a second surface and compares it row by row with
// the one drawn piecemeal, writing differences to a text file. The single instance keeps the
// file's path, the spare surface and the counts; an empty path turns CheckFrame and EndSession
// into no-ops.
CFullRedrawCheck& CFullRedrawCheck::Get() {
  static CFullRedrawCheck check;
  return check;
}

bool CFullRedrawCheck::IsOn() {
  // m_Read is set before the lookup, so a missing variable is not looked up again on later frames.
  if (!m_Read) {
    m_Read = true;
    if (!qlp::GetEnvironmentText(kFullRedrawCheckVariable, &m_Record)) m_Record.clear();
  }
  return !m_Record.empty();
}

// Marking the setting as read keeps IsOn from replacing this path with the environment's.
void CFullRedrawCheck::SetRecordForTests(const char* path) {
  m_Read = true;
  m_Record = path ? path : "";
  m_Compared = m_Differing = 0;
}

// Opened and closed for each line, so lines already written survive a crash. If the file can't be
// opened the line is dropped.
void CFullRedrawCheck::Append(const char* line) {
  FILE* file = qlp::OpenFile(m_Record.c_str(), "ab");
  if (!file) return;
  std::fputs(line, file);
  std::fclose(file);
}

void CFullRedrawCheck::CheckFrame(CScreenWindow& screen, CDirtyRectFrame& surface, uint32_t frame) {
  if (!IsOn()) return;
  const int32_t width = surface.Width(), height = surface.Height();
  // The spare surface is rebuilt only when size or depth changes.
  if (m_Whole.Width() != width || m_Whole.Height() != height || m_Whole.BitsPerPixel() != surface.BitsPerPixel()) {
    m_Whole.SetHistoryCount(1);
    m_Whole.Resize(width, height, surface.BitsPerPixel());
  }
  // The background whole, as the first frame has it, then everything on it.
  m_Whole.SetBackground(surface.GetBackground());
  m_Whole.RestoreBackground(CRect{0, 0, width, height});
  screen.RenderWholeInto(&m_Whole);
  ++m_Compared;
  const int bytes = surface.BytesPerPixel();
  for (int32_t y = 0; y < height; ++y) {
    // Row offsets count pixels, hence the factor; each surface uses its own, as their rows may lie
    // differently.
    const uint8_t* drawn = surface.Pixels() + intptr_t(surface.RowOffsets()[y]) * bytes;
    const uint8_t* whole = m_Whole.Pixels() + intptr_t(m_Whole.RowOffsets()[y]) * bytes;
    if (std::memcmp(drawn, whole, size_t(width) * bytes) == 0) continue;
    int32_t x = 0;
    while (x < width && std::memcmp(drawn + x * bytes, whole + x * bytes, size_t(bytes)) == 0) ++x;
    // Reached once per frame at most, since the first differing row ends the check. The 21st
    // differing frame is counted but not written.
    if (++m_Differing <= kMaxReportedFrames) {
      CTextString line;
      line.Format("full-redraw check: frame %u differs at (%d, %d): drawn 0x%x, whole 0x%x\n", frame, x, y,
                  surface.GetPixelValue(x, y), m_Whole.GetPixelValue(x, y));
      Append(line.GetText());
    }
    return;
  }
}

void CFullRedrawCheck::EndSession() {
  if (!IsOn()) return;
  CTextString line;
  line.Format("full-redraw check: %u frames compared, %u differing\n", m_Compared, m_Differing);
  Append(line.GetText());
  m_Compared = m_Differing = 0;
}

}  // namespace ql
