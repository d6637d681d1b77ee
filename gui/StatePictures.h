// The screen's kept pictures of windows' looks: an area's pixels in each look a
// window turns between (a button hovered and not), so that turning back to a
// look drawn before puts its pixels back instead of drawing the area again.
#pragma once

#include <cstdint>

#include "gui/DamageRegion.h"
#include "image/FrameInterface.h"

namespace ql {

class CFrame;
class CDirtyRectFrame;

class CStatePictures {
 public:
  static constexpr int32_t kPictures = 12;  // kept looks (a few windows' two or three each)
  static constexpr int32_t kChanges = 4;   // look changes of one frame
  static constexpr int32_t kOthers = 16;   // other changes of one frame

  CStatePictures() = default;
  CStatePictures(const CStatePictures&) = delete;
  CStatePictures& operator=(const CStatePictures&) = delete;
  ~CStatePictures();

  // The owner's area goes from look `from` to look `to` in the next frame
  // drawn, and nothing else of the area changes with it (the damage it gives
  // is not another change).
  void NoteChange(const void* owner, const CRect& area, int32_t from, int32_t to);
  // Anything else that changes pixels over rect: kept looks there are
  // dropped, and a look change over it in the same frame is drawn as usual.
  void NoteOtherChange(const CRect& rect);
  void Forget();
  void ForgetOwner(const void* owner);

  // The frame takes the changes noted so far (when it takes its damage);
  // those noted later wait for the next one.
  void TakeFrame();
  // Before the frame's drawing passes (the surface holding the last frame's
  // picture, the pointer taken off): each change of the frame whose area no
  // other change and no drawn area across its edge touches keeps the area's
  // pixels as its `from` look, then puts its `to` look back when one is kept.
  // IsPutBack says whether a drawn area lies in an area put back (its pass is
  // left out).
  void BeginFrame(CDirtyRectFrame* surface, const CDamageRegion& drawn);
  bool IsPutBack(const CRect& drawnArea) const;
  // After the passes: the changes drawn keep their `to` look.
  void EndFrame(CDirtyRectFrame* surface);
  // Areas put back so far.
  uint32_t GetPutBackCount() const { return m_PutBack; }

 private:
  struct CPicture {
    const void* owner = nullptr;
    int32_t look = 0;
    CRect area{};
    CFrame* pixels = nullptr;  // owned, grown and never shrunk
    bool valid = false;
    uint32_t used = 0;
  };
  struct CChange {
    const void* owner;
    CRect area;
    int32_t from, to;
    bool usable;
    bool putBack;
  };
  // The changes of one frame: its look changes and the other changes.
  struct CBatch {
    CChange changes[kChanges];
    int32_t changeCount = 0;
    CRect others[kOthers];
    int32_t otherCount = 0;
    bool overflow = false;  // more than kept, or everything changed: nothing is put back
  };
  CPicture* Find(const void* owner, int32_t look, const CRect& area);
  void Keep(CDirtyRectFrame* surface, const void* owner, int32_t look, const CRect& area);

  CPicture m_Pictures[kPictures];
  CBatch m_Next;   // noted since the last frame took its changes
  CBatch m_Frame;  // the frame being drawn
  uint32_t m_Clock = 0;
  uint32_t m_PutBack = 0;
};

}  // namespace ql
