// Border descriptions of skins: CSkinBorder (a background texture or colour),
// CClassicSkinBorder (a two-pixel bevel in four colours) and CAlphaSkinBorder (a
// tiled background cut by alpha corners, framed by highlight images and decals),
// and the border drawing shared by the themes' painters.
#pragma once

#include <cstdint>

#include "blit/Color.h"
#include "image/FrameInterface.h"
#include "image/ProxyFrame.h"
#include "object/Object.h"
#include "object/ReflectMacros.h"

namespace ql {

class CJWindow;

class CSkinBorder : public CObject {
  QL_CLASS(CSkinBorder, CObject)

 public:
  int32_t m_BackgroundTexture = 0;
  CColor m_BackgroundColor;
};

class CClassicSkinBorder : public CSkinBorder {
  QL_CLASS(CClassicSkinBorder, CSkinBorder)

 public:
  CColor m_TopOuter, m_TopInner, m_BottomInner, m_BottomOuter;
  int32_t m_TextureMargin = 0;
};

class CAlphaSkinBorder : public CSkinBorder {
  QL_CLASS(CAlphaSkinBorder, CSkinBorder)

 public:
  enum ECorner : int32_t { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };
  enum EHighlight : int32_t {
    HighTopLeft = 0,
    HighTopCenter,
    HighTopRight,
    HighCenterLeft,
    HighCenterRight,
    HighBottomLeft,
    HighBottomCenter,
    HighBottomRight
  };
  enum EDecal : int32_t { DecalTop = 0, DecalBottom, DecalLeft, DecalRight };

  int32_t m_CornerAlpha[4] = {};
  int32_t m_SideOffset[4] = {};  // left, top, right, bottom
  int32_t m_Highlight[8] = {};
  int32_t m_Decal[4] = {};
  int32_t m_SpecialTopRight = 0;
  bool m_OverlapCorners = false;
  int32_t m_TopOverlap = 0;
};

// The border drawing of the alpha theme's painters. The rectangle is the
// window's own area in the target's coordinates; a null border draws nothing.
void DrawBorder(CJWindow* window, CFrameInterface* target, const CRect& rect, CSkinBorder* border,
                bool drawBackground, bool hasCloseButton);
void FillBorderBackground(CJWindow* window, CFrameInterface* target, const CRect& rect, CSkinBorder* border);
void DrawBorderFrame(CJWindow* window, CFrameInterface* target, const CRect& rect, CSkinBorder* border,
                     bool hasCloseButton);
// Every screen pixel DrawBorder (with the background) can touch for the
// window as it stands: an alpha border draws past the window, clipped to its
// parent's area. Measured by drawing it into a recorder of the rectangles its
// calls cover; exact: then drawn into a 565 copy of that box over pixels all
// zero and all one, keeping the box of the pixels it changed (a pixel its
// drawing changes at all leaves one of the two), for small windows whose
// frames leave much of their rectangles clear. Empty for a null border or a
// window not in a screen.
CRect MeasureBorderReach(CJWindow* window, CSkinBorder* border, bool hasCloseButton, bool exact = false);
// Where DrawBorder (with the background) of the border over rect (the
// window's own coordinates, without a window to clip to) draws one plain
// tile of the background texture, read where it lands, and nothing else:
// borders with the same texture draw the same pixels there. Empty when the
// texture is missing or run-length.
CRect MeasurePlainBackground(CSkinBorder* border, const CRect& rect);
// What a measured reach depends on: the window's place, size, clip and scroll
// and the screen's size. A reach is measured again only when it differs.
struct CBorderReachKey {
  CRect absolute{}, clip{}, screen{};
  int32_t scrollX = 0, scrollY = 0;
  bool valid = false;
  static CBorderReachKey Of(CJWindow* window);
  bool operator==(const CBorderReachKey& other) const;
};

// The corner frame retextured in place with the background that lies under it
// (anchored at x, y), then drawn there with "Normal".
void DrawTexturedCorner(CFrameInterface* target, int32_t x, int32_t y, CFrameInterface* corner,
                        CFrameInterface* texture);

// Sets the clip of an offset-clipped target to rect (its own coordinates)
// within the surface below it, and puts the previous clip back when it ends.
// Other targets are left alone (they clip to themselves).
class CSkinClipScope {
 public:
  CSkinClipScope(CFrameInterface* target, const CRect& rect);
  ~CSkinClipScope();
  CSkinClipScope(const CSkinClipScope&) = delete;
  CSkinClipScope& operator=(const CSkinClipScope&) = delete;

 private:
  COffsetClippedProxyFrame* m_Proxy = nullptr;
  COffsetClippedProxyFrame::CClipState m_Saved;
};

}  // namespace ql
