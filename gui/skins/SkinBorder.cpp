// Skin borders: their properties and their drawing (see the header).
#include "gui/skins/SkinBorder.h"

#include <algorithm>

#include "blit/NormalBlitType.h"
#include "blit/TileBlitTypes.h"
#include "gui/JWindow.h"
#include "gui/skins/SkinProperties.h"
#include "image/Frame.h"
#include "image/ProxyFrame.h"

namespace ql {

namespace {

// Paints the background and frame of skinned windows and buttons, and measures what that painting
// touches. DrawBorder is the entry: background first, then the window's own addition to it, then
// the frame, with the classic or the alpha variant picked by the border's class. Alpha borders may
// reach outside their rectangle, so a scope swaps the target's clip for the parent's area while
// they draw. The two measuring functions keep no geometry of their own: they run DrawBorder
// against recording targets, so a change in the drawing carries over to them. The property tables
// at the top fill the index arrays that the drawing reads.
template <class T>
void AddFrame(TClassRegistrar<T>& r, const char* name, int32_t T::*member) {
  r.Add(new CSkinItemPropertyDescriptor(name, MemberLocationOf(member), GetSkinFrameList()));
}

template <class T>
void AddColor(TClassRegistrar<T>& r, const char* name, CColor T::*member, int cr, int cg, int cb, int ca) {
  auto* color = new CColorProperty(name, MemberLocationOf(member), 1, cr, cg, cb, ca, nullptr);
  color->SetHasAlpha(true);
  r.Add(color);
}

// Members of arrays by byte offset: the frame and offset tables are plain int32 runs.
template <class T, size_t N>
CMemberLocation ElementOf(int32_t (T::*member)[N], size_t i) {
  // Element 2 lies 8 bytes past the start of the array, and the location always covers one int32.
  return CMemberLocation{MemberOffsetOf(member) + uint32_t(i * sizeof(int32_t)), uint32_t(sizeof(int32_t))};
}

}  // namespace

QL_DEFINE_ABSTRACT_CLASS(CSkinBorder, 0.0f) {
  auto* texture = new CSkinItemPropertyDescriptor("Texture/Background Texture",
                                                  MemberLocationOf(&CSkinBorder::m_BackgroundTexture),
                                                  GetSkinFrameList());
  texture->SetValueList(new CTileableFrameFilter(GetSkinFrameList()));
  r.Add(texture);
  AddColor(r, "Background Color", &CSkinBorder::m_BackgroundColor, 255, 255, 255, 24);
}

QL_DEFINE_CLASS(CClassicSkinBorder, 0.0f) {
  r.Int("Texture Margin", &CClassicSkinBorder::m_TextureMargin, 0, -kMaxSkinOffset, kMaxSkinOffset).Units("Pixels");
  AddColor(r, "Top Outer Color", &CClassicSkinBorder::m_TopOuter, 255, 255, 255, 24);
  AddColor(r, "Top Inner Color", &CClassicSkinBorder::m_TopInner, 255, 255, 255, 24);
  AddColor(r, "Bottom Inner Color", &CClassicSkinBorder::m_BottomInner, 0, 0, 0, 128);
  AddColor(r, "Bottom Outer Color", &CClassicSkinBorder::m_BottomOuter, 0, 0, 0, 128);
}

QL_DEFINE_CLASS(CAlphaSkinBorder, 0.0f) {
  using B = CAlphaSkinBorder;
  CNamedList* frames = GetSkinFrameList();
  auto frame = [&](const char* name, CMemberLocation at) {
    return r.Add(new CSkinItemPropertyDescriptor(name, at, frames));
  };
  frame("Texture/Top Left Alpha", ElementOf(&B::m_CornerAlpha, TopLeft));
  frame("Texture/Top Right Alpha", ElementOf(&B::m_CornerAlpha, TopRight));
  frame("Texture/Bottom Left Alpha", ElementOf(&B::m_CornerAlpha, BottomLeft));
  frame("Texture/Bottom Right Alpha", ElementOf(&B::m_CornerAlpha, BottomRight));
  // The order is that of m_SideOffset, which FillBorderBackground reads by plain index: 0 left, 1
  // top, 2 right, 3 bottom. Reordering the names would move the offsets to other sides.
  const char* offsets[4] = {"Texture/Left Side Offset", "Texture/Top Side Offset", "Texture/Right Side Offset",
                            "Texture/Bottom Side Offset"};
  for (size_t i = 0; i < 4; ++i)
    r.Add(new CIntPropertyDescriptor(offsets[i], ElementOf(&B::m_SideOffset, i), 1, 0, nullptr, -kMaxSkinOffset,
                                     kMaxSkinOffset))
        .Units("Pixels");
  // A name's position here is its index in m_Highlight, so the order has to agree with the High
  // constants that DrawBorderFrame uses.
  const char* highlights[8] = {"Frame/Top Left Highlight",    "Frame/Top Center Highlight",
                               "Frame/Top Right Highlight",   "Frame/Center Left Highlight",
                               "Frame/Center Right Highlight", "Frame/Bottom Left Highlight",
                               "Frame/Bottom Center Highlight", "Frame/Bottom Right Highlight"};
  for (size_t i = 0; i < 8; ++i) frame(highlights[i], ElementOf(&B::m_Highlight, i));
  r.Bool("Frame/Overlap Corners", &B::m_OverlapCorners, false);
  r.Int("Frame/Top Overlap Ammount", &B::m_TopOverlap, 0, -kMaxSkinOffset, kMaxSkinOffset);
  r.Add(new CSkinItemPropertyDescriptor("Frame/Special Top Right Highlight", MemberLocationOf(&B::m_SpecialTopRight),
                                        frames));
  frame("Decals/Top Center Decal", ElementOf(&B::m_Decal, DecalTop)).Alias("Title Plate");
  frame("Decals/Bottom Center Decal", ElementOf(&B::m_Decal, DecalBottom));
  frame("Decals/Left Center Decal", ElementOf(&B::m_Decal, DecalLeft));
  frame("Decals/Right Center Decal", ElementOf(&B::m_Decal, DecalRight));
}

// ------------------------------------------------------------ the clip

CSkinClipScope::CSkinClipScope(CFrameInterface* target, const CRect& rect) {
  // Another kind of target keeps its clip and m_Proxy is not assigned. MeasurePlainBackground
  // relies on this, as it passes its recorder without a proxy.
  if (!target || !target->IsKindOf(COffsetClippedProxyFrame::GetStaticClassInfo())) return;
  m_Proxy = static_cast<COffsetClippedProxyFrame*>(target);
  m_Saved = m_Proxy->GetClipState();
  // The surface below, in the proxy's coordinates: no clip reaches past it.
  CRect surface{};
  if (CFrameInterface* real = m_Proxy->GetClippedMember().GetTarget()) real->GetBounds(&surface);
  // Moving the surface by the proxy's offset turns it into local coordinates: for a window at 100
  // on an 800 wide screen, unscrolled, the offset is -100 and the surface spans -100 to 700.
  const int64_t ox = m_Proxy->GetOffsetMember().GetOffsetX(), oy = m_Proxy->GetOffsetMember().GetOffsetY();
  surface = MoveRectSaturated(surface, ox, oy);
  CRect clip = rect;
  // With no overlap the clip becomes an empty rectangle, so that nothing is drawn rather than
  // everything.
  if (!ClipRectToBounds(surface, &clip)) clip = CRect{surface.left, surface.top, surface.left, surface.top};
  // The new clip comes from the rectangle and the surface alone, not from the saved clip. It can
  // therefore be wider than before, which lets a border draw beyond its own window.
  m_Proxy->SetClipRect(clip);
}

CSkinClipScope::~CSkinClipScope() {
  // Puts back the state saved on entry, so the window's later drawing is clipped as it was before
  // the border.
  if (m_Proxy) m_Proxy->SetClipState(m_Saved);
}

namespace {

// The parent's client area as seen from the window; a window without a parent
// keeps the target's own bounds.
CRect ParentClip(CJWindow* window, CFrameInterface* target) {
  CRect bounds{};
  if (target) target->GetBounds(&bounds);
  CJWindow* parent = window ? window->GetParent() : nullptr;
  if (!parent) return bounds;
  // For a window at 30 in an unscrolled parent 200 wide this gives -30 to 170. The sums are made
  // in 64 bits and saturated at the end, so extreme scroll positions cannot wrap around.
  const int64_t left = int64_t(parent->GetScrollX()) - window->GetRect().left;
  const int64_t top = int64_t(parent->GetScrollY()) - window->GetRect().top;
  return SaturateRect(CRect64{left, top, left + parent->GetWidth(), top + parent->GetHeight()});
}

CRect BoundsOf(CFrameInterface* frame) {
  // A null frame yields an empty rectangle at 0. The strip arithmetic in DrawBorderFrame counts on
  // that for highlights that did not load.
  CRect b{};
  if (frame) frame->GetBounds(&b);
  return b;
}

// Both rectangles are taken by value because Blit receives them through non-const pointers and
// could change them; the caller's copies stay as they were.
void TileInto(CFrameInterface* target, CFrameInterface* texture, CRect source, CRect destination,
              CBlitType& type) {
  if (destination.left >= destination.right || destination.top >= destination.bottom) return;
  target->Blit(texture, &source, &destination, type);
}

void ClassicBackground(CFrameInterface* target, const CRect& r, CClassicSkinBorder* b) {
  const int32_t m = b->m_TextureMargin;
  // A positive margin shrinks the area and a negative one grows it: a margin of 3 turns 0 to 100
  // into 3 to 97. The same rectangle serves as source and destination, so moving the margin
  // uncovers more or less of the pattern without shifting it.
  const CRect inner{SaturatingAdd(r.left, m), SaturatingAdd(r.top, m), SaturatingAdd(r.right, -int64_t(m)),
                    SaturatingAdd(r.bottom, -int64_t(m))};
  if (CFrameInterface* texture = GetSkinFrame(b->m_BackgroundTexture))
    TileInto(target, texture, inner, inner, g_WrapTileBlitType);
  else if (inner.left < inner.right && inner.top < inner.bottom)
    target->FillRect(inner, b->m_BackgroundColor);
}

void ClassicFrame(CFrameInterface* target, const CRect& r, CClassicSkinBorder* b) {
  const int32_t l = r.left, t = r.top, rr = r.right, bb = r.bottom;
  target->FillRect(CRect{l, t, rr, t + 1}, b->m_TopOuter);
  target->FillRect(CRect{l, t, l + 1, bb}, b->m_TopOuter);
  // The right and bottom lines start one pixel in, which leaves the top right and bottom left
  // corner pixels to the top colour. In a 10 by 10 rectangle the right line covers rows 1 to 8 and
  // the bottom line columns 1 to 9. The inner ring repeats the scheme one pixel further in.
  target->FillRect(CRect{rr - 1, t + 1, rr, bb - 1}, b->m_BottomOuter);
  target->FillRect(CRect{l + 1, bb - 1, rr, bb}, b->m_BottomOuter);
  target->FillRect(CRect{l + 1, t + 1, rr - 1, t + 2}, b->m_TopInner);
  target->FillRect(CRect{l + 1, t + 1, l + 2, bb - 1}, b->m_TopInner);
  target->FillRect(CRect{rr - 2, t + 2, rr - 1, bb - 2}, b->m_BottomInner);
  target->FillRect(CRect{l + 2, bb - 2, rr - 1, bb - 1}, b->m_BottomInner);
}

CRect Moved(const CRect& local, const CRect& r) { return MoveRectSaturated(local, r.left, r.top); }

}  // namespace

void DrawTexturedCorner(CFrameInterface* target, int32_t x, int32_t y, CFrameInterface* corner,
                        CFrameInterface* texture) {
  if (!target || !corner) return;
  const CRect c = BoundsOf(corner);
  // A corner outside the target's clip draws nothing: it is not retextured either.
  if (!RectsIntersect(OffsetRectSaturating(c, x, y), BoundsOf(target))) return;
  if (texture) {
    // The source is the place where the corner will land, so the pattern runs on from there: a
    // corner with bounds -16 to 0 drawn at x = 200 takes texture columns 184 to 199. This writes
    // into the corner frame itself, so its contents fit the last position only and have to be
    // renewed before each blit.
    CRect source = MoveRectSaturated(c, x, y);
    CRect destination = c;
    corner->Blit(texture, &source, &destination, g_WrapTileBlitType);
  }
  target->BlitFrameAt(corner, x, y, g_NormalBlitType);
}

void FillBorderBackground(CJWindow* window, CFrameInterface* target, const CRect& R, CSkinBorder* border) {
  if (!target || !border) return;
  if (border->IsKindOf(CClassicSkinBorder::GetStaticClassInfo())) {
    ClassicBackground(target, R, static_cast<CClassicSkinBorder*>(border));
    return;
  }
  if (!border->IsKindOf(CAlphaSkinBorder::GetStaticClassInfo())) return;
  auto* B = static_cast<CAlphaSkinBorder*>(border);
  // Without this the parts that side offsets push outside the rectangle could be cut at the
  // window's edge. The clip ends with the function, on every return path.
  const CSkinClipScope clip(target, ParentClip(window, target));
  CFrameInterface* T = GetSkinFrame(B->m_BackgroundTexture);
  CFrameInterface* corner[4];
  bool anyCorner = false;
  // The |= does not short-circuit, so all four entries get filled even after the first corner is
  // found; the code below reads each of them.
  for (int i = 0; i < 4; ++i) anyCorner |= (corner[i] = GetSkinFrame(B->m_CornerAlpha[i])) != nullptr;
  const int64_t W = int64_t(R.right) - R.left, H = int64_t(R.bottom) - R.top;
  // Corners are used only together with a texture. If the texture is missing, the corner frames
  // are ignored and the plain colour fills the rectangle.
  if (T && anyCorner) {
    // A corner is placed by its origin on the matching corner of R. Its bounds then tell where it
    // lies, so a right-hand corner has a negative left, which is why W + left is its inner edge
    // below.
    const CPoint anchor[4] = {{R.left, R.top}, {R.right, R.top}, {R.left, R.bottom}, {R.right, R.bottom}};
    CRect cb[4] = {};
    for (int i = 0; i < 4; ++i)
      if (corner[i]) {
        DrawTexturedCorner(target, anchor[i].x, anchor[i].y, corner[i], T);
        cb[i] = BoundsOf(corner[i]);
      }
    using C = CAlphaSkinBorder;
    // Ht is the lower edge of the deepest top corner and Hm the upper edge of the highest bottom
    // corner, both relative to R. They separate the three bands, and without corners on a side
    // they stay at 0 and H.
    int64_t Ht = 0;
    if (corner[C::TopLeft]) Ht = std::max<int64_t>(Ht, cb[C::TopLeft].bottom);
    if (corner[C::TopRight]) Ht = std::max<int64_t>(Ht, cb[C::TopRight].bottom);
    int64_t Hm = H;
    if (corner[C::BottomLeft]) Hm = std::min<int64_t>(Hm, H + cb[C::BottomLeft].top);
    if (corner[C::BottomRight]) Hm = std::min<int64_t>(Hm, H + cb[C::BottomRight].top);
    const int32_t* off = B->m_SideOffset;
    // Middle, top and bottom band. For a rectangle of 200 by 100, corners of 16 and offsets of 4,
    // Ht is 16 and Hm is 84, which gives (-4, 16, 204, 84), (16, -4, 184, 16) and (16, 84, 184,
    // 104). They meet without overlapping, which matters to MeasurePlainBackground: it rejects an
    // area tiled twice.
    const CRect64 bands[3] = {
        {-int64_t(off[0]), Ht, W + off[2], Hm},
        {corner[C::TopLeft] ? cb[C::TopLeft].right : 0, -int64_t(off[1]),
         corner[C::TopRight] ? W + cb[C::TopRight].left : W, Ht},
        {corner[C::BottomLeft] ? cb[C::BottomLeft].right : 0, Hm,
         corner[C::BottomRight] ? W + cb[C::BottomRight].left : W, H + off[3]},
    };
    for (const CRect64& band : bands) {
      // On a small rectangle the corners can use up the whole space between them, and the band
      // comes out empty or inverted.
      if (band.left >= band.right || band.top >= band.bottom) continue;
      const CRect local = SaturateRect(band);
      TileInto(target, T, local, Moved(local, R), g_WrapTileBlitType);
    }
  } else if (T) {
    // Without corner frames the side offsets have no effect, and the texture covers exactly R.
    TileInto(target, T, R, R, g_WrapTileBlitType);
  } else if (R.left < R.right && R.top < R.bottom) {
    target->FillRect(R, B->m_BackgroundColor);
  }
}

void DrawBorderFrame(CJWindow* window, CFrameInterface* target, const CRect& R, CSkinBorder* border,
                     bool hasCloseButton) {
  if (!target || !border) return;
  if (border->IsKindOf(CClassicSkinBorder::GetStaticClassInfo())) {
    ClassicFrame(target, R, static_cast<CClassicSkinBorder*>(border));
    return;
  }
  if (!border->IsKindOf(CAlphaSkinBorder::GetStaticClassInfo())) return;
  auto* B = static_cast<CAlphaSkinBorder*>(border);
  using C = CAlphaSkinBorder;
  int32_t topRightIndex = B->m_Highlight[C::HighTopRight];
  // The special highlight stands in for the usual one only if the window has a close button and
  // the border names such a frame.
  if (hasCloseButton && B->m_SpecialTopRight) topRightIndex = B->m_SpecialTopRight;
  const CSkinClipScope clip(target, ParentClip(window, target));
  // The top-left highlight switches the whole frame on: at 0 the decals at the end are left out as
  // well.
  if (!B->m_Highlight[C::HighTopLeft]) return;
  // With the top-left highlight set, one left at 0 names the collection's first frame.
  auto highlight = [](int32_t index) { return GetSkinFrameOrFirst(index); };
  CFrameInterface* h[8];
  for (int i = 0; i < 8; ++i) h[i] = highlight(B->m_Highlight[i]);
  // Replaces the entry that the loop loaded, so the strips next to this corner are fitted to the
  // bounds of the frame really drawn.
  h[C::HighTopRight] = highlight(topRightIndex);
  // A top-left highlight whose frame does not load counts as not set; any
  // other highlight that does not load is left out.
  if (!h[C::HighTopLeft]) return;
  CRect hb[8];
  for (int i = 0; i < 8; ++i) hb[i] = BoundsOf(h[i]);
  const bool O = B->m_OverlapCorners;
  const int64_t A = B->m_TopOverlap;
  const int64_t W = int64_t(R.right) - R.left, H = int64_t(R.bottom) - R.top;
  struct Strip {
    CFrameInterface* frame;
    CRect64 local;  // relative to R's top-left corner
  };
  // Strips run between the corners, or along the full side when corners overlap. With a width of
  // 200, a left corner ending at 12 and a right one starting at -12, the top strip spans 11 to
  // 188, one pixel under the left corner. A top overlap of 3 stretches it to 8 to 191; the other
  // strips ignore that value.
  const Strip strips[4] = {
      {h[C::HighTopCenter],
       {(O ? 0 : hb[C::HighTopLeft].right - 1) - A, hb[C::HighTopCenter].top,
        W + A + (O ? 0 : hb[C::HighTopRight].left), hb[C::HighTopCenter].bottom}},
      {h[C::HighBottomCenter],
       {O ? 0 : hb[C::HighBottomLeft].right - 1, H + hb[C::HighBottomCenter].top,
        W + (O ? 0 : hb[C::HighBottomRight].left), H + hb[C::HighBottomCenter].bottom}},
      {h[C::HighCenterLeft],
       {hb[C::HighCenterLeft].left, O ? 0 : hb[C::HighTopLeft].bottom - 1, hb[C::HighCenterLeft].right,
        H + (O ? 0 : hb[C::HighBottomLeft].top)}},
      {h[C::HighCenterRight],
       {W + hb[C::HighCenterRight].left - 1, O ? 0 : hb[C::HighTopRight].bottom - 1,
        W + hb[C::HighCenterRight].right, H + (O ? 0 : hb[C::HighBottomRight].top)}},
  };
  for (const Strip& s : strips) {
    if (!s.frame || s.local.left >= s.local.right || s.local.top >= s.local.bottom) continue;
    const CRect local = SaturateRect(s.local);
    TileInto(target, s.frame, local, Moved(local, R), g_FrameTileBlitType);
  }
  // Corners come after the strips so that they cover the strip ends, which with overlapping
  // corners run beneath them. Only the top-left one needs no null test, as the function has
  // already returned without it.
  target->BlitFrameAt(h[C::HighTopLeft], R.left, R.top, g_NormalBlitType);
  if (h[C::HighTopRight]) target->BlitFrameAt(h[C::HighTopRight], R.right, R.top, g_NormalBlitType);
  if (h[C::HighBottomLeft]) target->BlitFrameAt(h[C::HighBottomLeft], R.left, R.bottom, g_NormalBlitType);
  if (h[C::HighBottomRight]) target->BlitFrameAt(h[C::HighBottomRight], R.right, R.bottom, g_NormalBlitType);
  const int32_t halfW = int32_t(W / 2), halfH = int32_t(H / 2);
  // Decals sit with their origin on the middle of a side, in the order top, bottom, left, right,
  // which has to match the Decal constants used to fill m_Decal.
  const CPoint at[4] = {{SaturatingAdd(R.left, halfW), R.top},
                        {SaturatingAdd(R.left, halfW), R.bottom},
                        {R.left, SaturatingAdd(R.top, halfH)},
                        {R.right, SaturatingAdd(R.top, halfH)}};
  for (int i = 0; i < 4; ++i)
    if (CFrameInterface* decal = GetSkinFrame(B->m_Decal[i])) target->BlitFrameAt(decal, at[i].x, at[i].y, g_NormalBlitType);
}

namespace {

// A target that draws nothing and keeps the box of everything that reaches it
// (the proxy in front of it has clipped each call already).
class CReachRecorder : public CProxyFrame {
 public:
  explicit CReachRecorder(const CRect& bounds) : m_Bounds(bounds) {}
  const CRect& GetReach() const { return m_Reach; }

  bool Blit(CFrameInterface*, CRect*, CRect* destination, CBlitType&) override {
    Add(*destination);
    return true;
  }
  void ClearRect(const CRect& rect) override { Add(rect); }
  void FillRect(const CRect& rect, const CColor&) override { Add(rect); }
  void RemapRect(const CRect& rect, const CColorTable&) override { Add(rect); }
  void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor&) override {
    // Both end points belong to the line while rectangles exclude their right and bottom edge,
    // hence the 1 added: a line from 5 to 9 gives 5 to 10.
    Add(CRect{std::min(x0, x1), std::min(y0, y1), SaturatingAdd(std::max(x0, x1), 1), SaturatingAdd(std::max(y0, y1), 1)});
  }
  void DrawLineAA(float x0, float y0, float x1, float y1, const CColor&) override {
    // The conversion cuts off fractions, so the box is widened to stay on the outside of the
    // smoothed edge: 10.7 to 20.2 becomes 9 to 23.
    Add(CRect{int32_t(std::min(x0, x1)) - 1, int32_t(std::min(y0, y1)) - 1, int32_t(std::max(x0, x1)) + 3,
              int32_t(std::max(y0, y1)) + 3});
  }
  void SetPixel(int32_t x, int32_t y, const CColor&) override { Add(CRect{x, y, SaturatingAdd(x, 1), SaturatingAdd(y, 1)}); }
  // CSkinClipScope asks for these bounds as the surface below the proxy, so they must have the
  // size of the real screen for the clip to come out the same.
  void GetBounds(CRect* bounds) const override { *bounds = m_Bounds; }
  int Width() const override { return m_Bounds.right - m_Bounds.left; }
  int Height() const override { return m_Bounds.bottom - m_Bounds.top; }

 private:
  void Add(const CRect& r) {
    CRect c = r;
    // Empty calls are dropped before the union, as their position alone must not stretch the box.
    if (!ClipRectToBounds(m_Bounds, &c) || c.left >= c.right || c.top >= c.bottom) return;
    m_Reach = UnionRect(m_Reach, c);
  }
  CRect m_Bounds;
  CRect m_Reach{};
};

}  // namespace

// Gives the box in screen coordinates that the border touches, found by running DrawBorder itself.
// The first pass joins the rectangles of the calls, which may include fully transparent pixels.
// With exact set, further passes into a real frame shrink that box to the pixels that change.
CRect MeasureBorderReach(CJWindow* window, CSkinBorder* border, bool hasCloseButton, bool exact) {
  if (!window || !border) return CRect{};
  // The screen's surface has the root's size; the window draws through a
  // proxy set up as the drawing pass sets it.
  const CRect& screen = window->GetRoot()->GetRect();
  CReachRecorder recorder(CRect{0, 0, screen.right - screen.left, screen.bottom - screen.top});
  COffsetClippedProxyFrame proxy(&recorder);
  const CRect& a = window->GetAbsoluteRect();
  const CRect local{0, 0, window->GetWidth(), window->GetHeight()};
  // Maps local to screen coordinates: in an unscrolled window at 100 the offset is -100, and local
  // 0 reaches the recorder as 100.
  proxy.SetOffset(window->GetScrollX() - a.left, window->GetScrollY() - a.top);
  proxy.SetClipRect(window->GetClipRect());
  DrawBorder(window, &proxy, local, border, true, hasCloseButton);
  const CRect box = recorder.GetReach();
  const int32_t w = box.right - box.left, h = box.bottom - box.top;
  if (!exact || w <= 0 || h <= 0) return box;
  // One scratch frame serves every call, so two measurements must not run at the same time. The
  // scan below reads 16-bit pixels, hence the test of the depth.
  static CFrame s_Copy;  // grown to the largest box measured
  if (s_Copy.Width() < w || s_Copy.Height() < h || s_Copy.BitsPerPixel() != 16)
    s_Copy.Create(std::max(w, s_Copy.Width()), std::max(h, s_Copy.Height()), 16);
  int32_t left = w, top = h, right = 0, bottom = 0;
  // One fill colour is not enough: black drawn on a black copy changes nothing, but it shows on
  // the copy filled with 0xff. The edges gather what either pass finds.
  for (const int fill : {0x00, 0xff}) {
    s_Copy.FillAllBytes(fill);
    const uint16_t canary = fill ? 0xffff : 0;
    COffsetClippedProxyFrame copy(&s_Copy);
    // Adding the corner of the box moves it to pixel 0, 0 of the copy, so the copy need only be as
    // large as the box and not the screen.
    copy.SetOffset(window->GetScrollX() - a.left + box.left, window->GetScrollY() - a.top + box.top);
    copy.SetClipRect(window->GetClipRect());
    DrawBorder(window, &copy, local, border, true, hasCloseButton);
    for (int32_t y = 0; y < h; ++y) {
      // The row offsets count pixels, not bytes, as they are added after the cast.
      const auto* row = reinterpret_cast<const uint16_t*>(s_Copy.Pixels()) + s_Copy.RowOffsets()[y];
      for (int32_t x = 0; x < w; ++x)
        if (row[x] != canary) {
          left = std::min(left, x), right = std::max(right, x + 1);
          top = std::min(top, y), bottom = std::max(bottom, y + 1);
        }
    }
  }
  if (left >= right) return CRect{};
  // Back from the copy to the screen: a box starting at 90 whose first changed column is 4 gives
  // 94.
  return CRect{box.left + left, box.top + top, box.left + right, box.top + bottom};
}

namespace {

// A target that draws nothing and keeps the rectangles of the calls reaching
// it, marking the plain tiles of one texture (identity mapping, full alpha).
class CPlainTileRecorder : public CProxyFrame {
 public:
  static constexpr int32_t kMaxCalls = 64;
  explicit CPlainTileRecorder(CFrameInterface* texture) : m_Texture(texture) {}
  int32_t GetCount() const { return m_Count; }
  bool Overflowed() const { return m_Overflow; }
  const CRect& Get(int32_t i) const { return m_Calls[i]; }
  bool IsPlain(int32_t i) const { return m_Plain[i]; }

  bool Blit(CFrameInterface* source, CRect* sourceRect, CRect* destination, CBlitType& type) override {
    // Equal source and destination mean that a pixel depends on its position alone. Another border
    // that tiles the same texture in this way therefore puts the same pixel there, which is what
    // makes the area comparable.
    const bool plain = source && source == m_Texture && &type == &g_WrapTileBlitType && type.GetAlpha() == 1.0f &&
                       sourceRect->left == destination->left && sourceRect->top == destination->top &&
                       sourceRect->right == destination->right && sourceRect->bottom == destination->bottom;
    Add(*destination, plain);
    return true;
  }
  void ClearRect(const CRect& rect) override { Add(rect, false); }
  void FillRect(const CRect& rect, const CColor&) override { Add(rect, false); }
  void RemapRect(const CRect& rect, const CColorTable&) override { Add(rect, false); }
  void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor&) override {
    Add(CRect{std::min(x0, x1), std::min(y0, y1), SaturatingAdd(std::max(x0, x1), 1), SaturatingAdd(std::max(y0, y1), 1)},
        false);
  }
  void DrawLineAA(float x0, float y0, float x1, float y1, const CColor&) override {
    Add(CRect{int32_t(std::min(x0, x1)) - 2, int32_t(std::min(y0, y1)) - 2, int32_t(std::max(x0, x1)) + 3,
              int32_t(std::max(y0, y1)) + 3},
        false);
  }
  void SetPixel(int32_t x, int32_t y, const CColor&) override {
    Add(CRect{x, y, SaturatingAdd(x, 1), SaturatingAdd(y, 1)}, false);
  }
  // Calls on the whole surface have no rectangle to keep, so they mark the recording as unusable,
  // just as too many calls do.
  void FillAll(const CColor&) override { m_Overflow = true; }
  void FillAllBytes(int) override { m_Overflow = true; }
  void Clear() override { m_Overflow = true; }
  // Wide enough for ordinary borders to be recorded whole, yet the width of 1 << 30 still fits an
  // int32.
  void GetBounds(CRect* bounds) const override { *bounds = CRect{-(1 << 29), -(1 << 29), 1 << 29, 1 << 29}; }
  int Width() const override { return 1 << 30; }
  int Height() const override { return 1 << 30; }
  int BitsPerPixel() const override { return 16; }

 private:
  void Add(const CRect& r, bool plain) {
    if (m_Count == kMaxCalls) {
      m_Overflow = true;
      return;
    }
    m_Plain[m_Count] = plain;
    m_Calls[m_Count++] = r;
  }
  CFrameInterface* m_Texture;
  CRect m_Calls[kMaxCalls];
  bool m_Plain[kMaxCalls] = {};
  int32_t m_Count = 0;
  bool m_Overflow = false;
};

int64_t AreaOf(const CRect& r) {
  return r.left < r.right && r.top < r.bottom ? (int64_t(r.right) - r.left) * (int64_t(r.bottom) - r.top) : 0;
}

}  // namespace

// Finds a rectangle in which the border shows its background texture alone, tiled once, or returns
// an empty one if it cannot prove that. An empty result is a valid answer that callers must
// expect.
CRect MeasurePlainBackground(CSkinBorder* border, const CRect& rect) {
  if (!border) return CRect{};
  CFrameInterface* texture = GetSkinFrame(border->m_BackgroundTexture);
  if (!texture || (texture->Flags() & FrameRunLengthMask)) return CRect{};
  CPlainTileRecorder recorder(texture);
  // With a null window there is no parent to clip to and PostBackground is skipped, so the result
  // is in the coordinates of rect and ignores what a window adds. The special top-right highlight
  // is left out too.
  DrawBorder(nullptr, &recorder, rect, border, true, false);
  if (recorder.Overflowed()) return CRect{};
  // The box of the plain tiles, cut by every other call that reaches into it
  // (each time on the side that keeps the most); then it must be covered by
  // the plain tiles exactly once.
  CRect hole{};
  for (int32_t i = 0; i < recorder.GetCount(); ++i)
    if (recorder.IsPlain(i)) {
      const CRect& c = recorder.Get(i);
      hole = AreaOf(hole) == 0 ? c
                               : CRect{std::min(hole.left, c.left), std::min(hole.top, c.top),
                                       std::max(hole.right, c.right), std::max(hole.bottom, c.bottom)};
    }
  for (int32_t i = 0; i < recorder.GetCount() && AreaOf(hole) > 0; ++i) {
    const CRect& c = recorder.Get(i);
    if (recorder.IsPlain(i) || !RectsIntersect(c, hole)) continue;
    // What remains of the hole left of, right of, above and below the call. Take the 200 by 100
    // example of the bands: the hole starts as (-4, -4, 204, 104), and the top-left corner leaves
    // 188 by 108 on its right against 208 by 88 below, so the right side wins. The top-right
    // corner then cuts it to (16, -4, 184, 104), which the bottom corners no longer touch.
    const CRect options[4] = {CRect{hole.left, hole.top, c.left, hole.bottom}, CRect{c.right, hole.top, hole.right, hole.bottom},
                              CRect{hole.left, hole.top, hole.right, c.top}, CRect{hole.left, c.bottom, hole.right, hole.bottom}};
    // Sides where the call sticks out of the hole give inverted rectangles of area 0. If the call
    // covers the whole hole, best stays empty and the loop ends.
    CRect best{};
    for (const CRect& option : options)
      if (AreaOf(option) > AreaOf(best)) best = option;
    hole = best;
  }
  if (AreaOf(hole) == 0) return CRect{};
  int64_t covered = 0;
  for (int32_t i = 0; i < recorder.GetCount(); ++i) {
    if (!recorder.IsPlain(i)) continue;
    CRect part = recorder.Get(i);
    if (!ClipRectToBounds(hole, &part)) continue;
    covered += AreaOf(part);
    for (int32_t k = 0; k < i; ++k)
      if (recorder.IsPlain(k)) {
        CRect other = recorder.Get(k);
        // A texture blended twice need not look like one drawn once. Ruling out overlaps also
        // makes the sum of areas a sound test: it equals the hole's area only if no gap is left.
        if (ClipRectToBounds(hole, &other) && RectsIntersect(part, other)) return CRect{};  // drawn twice
      }
  }
  return covered == AreaOf(hole) ? hole : CRect{};
}

// Gathers the window's position, clip, scroll and screen, which MeasureBorderReach reads, so that
// a kept result can be reused while they stay equal. The border and the close button also steer
// the result but are not in the key; whoever keeps a result has to compare those separately.
CBorderReachKey CBorderReachKey::Of(CJWindow* window) {
  CBorderReachKey key;
  if (!window) return key;
  key.absolute = window->GetAbsoluteRect();
  key.clip = window->GetClipRect();
  key.screen = window->GetRoot()->GetRect();
  key.scrollX = window->GetScrollX();
  key.scrollY = window->GetScrollY();
  key.valid = true;
  return key;
}

bool CBorderReachKey::operator==(const CBorderReachKey& o) const {
  // Including valid keeps a key that was never filled from matching one taken from a window.
  return valid == o.valid && SameRect(absolute, o.absolute) && SameRect(clip, o.clip) && SameRect(screen, o.screen) &&
         scrollX == o.scrollX && scrollY == o.scrollY;
}

void DrawBorder(CJWindow* window, CFrameInterface* target, const CRect& rect, CSkinBorder* border,
                bool drawBackground, bool hasCloseButton) {
  if (!border) return;
  if (drawBackground) {
    // The order is fixed: PostBackground draws over the background, and the frame goes over both.
    // Without drawBackground the window's addition is skipped along with the fill.
    FillBorderBackground(window, target, rect, border);
    if (window) window->PostBackground(target);
  }
  DrawBorderFrame(window, target, rect, border, hasCloseButton);
}

}  // namespace ql
