// The picture sequence control (see the header).
#include "forms/controls/SequenceControl.h"

#include "gui/controls/SequenceWindow.h"
#include "image/Frame.h"
#include "image/ScaledFrameCache.h"
#include "image/Sequence.h"
#include "image/SequenceLibrary.h"

namespace ql {

// Shows an animated sequence from the library through a copy of its own, scaled to the layout. The
// first CreateWindow builds that copy and later ones reuse it, because DestroyWindow closes only
// the window. The control owns the copy until its destructor, so it must outlive any window still
// drawing it.
QL_DEFINE_CLASS(CFormPictureSequenceControl, 1.0f) {
  r.String("Sequence File Name", &CFormPictureSequenceControl::m_SequenceFileName);
}

CFormPictureSequenceControl::~CFormPictureSequenceControl() { delete m_ScaledSequence; }

CJWindow* CFormPictureSequenceControl::GetWindow() const { return m_Window; }
void CFormPictureSequenceControl::DestroyWindow() { CloseLaterAndForget(m_Window); }

CJWindow* CFormPictureSequenceControl::CreateWindow(CJWindow* themeSource, CJWindow* parent) {
  // A later change of layout scale or file name has no effect once the copy exists.
  if (!m_ScaledSequence) {
    CSequence* source =
        g_SequenceLibrary.GetSequence(g_SequenceLibrary.FindNameTextOrDie(m_SequenceFileName.GetText(), -1));
    // Created even when the source is null, so the window then gets an empty sequence instead of a
    // null one.
    m_ScaledSequence = new CSequence;
    if (source) {
      m_ScaledSequence->SetFramesPerSecond(source->GetFramesPerSecond());
      m_ScaledSequence->SetBlitTypeIndex(source->GetBlitTypeIndex());
      for (uint32_t i = 0; i < source->GetFrameCount(); ++i) {
        CFrame* frame = source->GetFrame(i);
        if (!frame) continue;
        const int32_t w = ScaledBy(GetLayoutScale(), frame->Width());
        const int32_t h = ScaledBy(GetLayoutScale(), frame->Height());
        // Frames that scale down to nothing are dropped, so the copy can have fewer frames than
        // the source.
        if (w <= 0 || h <= 0) continue;
        if (CFrame* scaled = MakeScaledFrame(frame, w, h)) m_ScaledSequence->AddFrame(scaled, false, false);
      }
    }
  }
  int32_t x = GetX(), y = GetY();
  ScaleByFactor(GetLayoutScale(), &x);
  ScaleByFactor(GetLayoutScale(), &y);
  auto* window = new CJSequenceWindow(themeSource, m_ScaledSequence, "");
  m_Window = window;
  ApplyPositionMethod(window, GetPositionMethod(), &x, &y);
  if (parent) parent->AddChild(window, PlaceContentCorner, nullptr, x, y, kPlacePixelOffsets);
  return window;
}

}  // namespace ql
