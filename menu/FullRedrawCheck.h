// CFullRedrawCheck, the test setting that guards drawing only what changed:
// when the environment variable QL_FULL_REDRAW_CHECK names a file (read once,
// when the first frame is drawn), every frame is also drawn whole into a
// second surface and compared with the one the damage drew. A frame that
// differs appends a line naming it and its first differing pixel; every
// session that completes appends how many frames it compared and how many
// differed. The scripted host sessions run under it.
#pragma once

#include <cstdint>
#include <string>

#include "image/DirtyRectFrame.h"

namespace ql {

class CScreenWindow;

inline constexpr const char* kFullRedrawCheckVariable = "QL_FULL_REDRAW_CHECK";

class CFullRedrawCheck {
 public:
  // Lines of differing frames one session writes at most (the count goes on).
  static constexpr uint32_t kMaxReportedFrames = 20;

  static CFullRedrawCheck& Get();

  bool IsOn();
  // After the screen drew the frame into the surface: the whole frame into
  // the check's own surface, then the comparison. frame: the session's frame number.
  void CheckFrame(CScreenWindow& screen, CDirtyRectFrame& surface, uint32_t frame);
  // The session's summary line; the counts start again.
  void EndSession();

  uint32_t GetComparedFrames() const { return m_Compared; }
  uint32_t GetDifferingFrames() const { return m_Differing; }
  // Tests: the record file (null: off), instead of the environment.
  void SetRecordForTests(const char* path);

 private:
  void Append(const char* line);

  bool m_Read = false;
  std::string m_Record;  // empty: off
  CDirtyRectFrame m_Whole;
  uint32_t m_Compared = 0;
  uint32_t m_Differing = 0;
};

}  // namespace ql
