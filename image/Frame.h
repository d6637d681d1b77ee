// CFrame, the raster image that owns its pixels (or run-length planes), and the
// process-wide frame settings; base of stand-alone frames and the menu surface.
#pragma once

#include <cstdint>

#include "blit/Color.h"
#include "image/FrameInterface.h"

namespace ql {

class CFileHandle;
class CImageLoadFilter;
class CPaletteHolder;

// Flags word of a frame: run-length kind (FrameRunLengthMask, 0x0e), format
// (FrameFormat8..32, blit/BlitSurface.h) and storage borrowed from a file in memory.
inline constexpr uint32_t FrameRunLengthFivePlane = 2;
inline constexpr uint32_t FrameRunLengthAlphaPlane = 4;
inline constexpr uint32_t FrameBorrowedStorage = 0x4000;

// Largest pixel array a frame allocates (sizes come from files).
inline constexpr uint64_t kMaxFramePixelBytes = uint64_t(256) << 20;

// ------------------------------------------------------------ process-wide settings
// The working depth: 8 until set (QL_Initialize sets 16).
int GetFrameBitDepth();
void SetFrameBitDepth(int bits);
bool IsFrameSourceMode();      // always on: collections scan for "FRAME" sources
bool IsFrameLosslessForced();  // always off
// "FRAME" in source mode, else "frm", "frm16", "frm24", "frm32" by depth (null otherwise).
const char* GetFrameFileExtension();
// The load-filter requests of the default frame chain, in order: 3, 6, 7, then
// 11 at depth 8 or 12 otherwise, then 8. Answers the count (5).
int GetDefaultFrameLoadFilterRequests(int32_t requests[5]);

// Row tables (general heap): max(count, 2) entries, entry i = i x pitch.
int32_t* BuildRowOffsets(int32_t pitch, int32_t count);
void FreeRowOffsets(int32_t** table);
// The low byte of value into count bytes.
void FillBytes(void* address, uint32_t value, uint32_t count);

// Rectangles in pixel coordinates. For a blit type that reads the source 1:1
// from the source rectangle's corner, the destination is cut to the source
// pixels that corner reaches, whatever the source rectangle's right and
// bottom say (they are set to match); false when the source has no pixels or
// nothing is left. Other blit types get the rectangles unchanged.
bool ClipBlitToSource(CFrameInterface* source, const CBlitType& blitType, CRect* sourceRect, CRect* destinationRect);
bool ClipBlitToSource(CFrameInterface* source, const CBlitType& blitType, CRect64* sourceRect,
                      CRect64* destinationRect);

// ------------------------------------------------------------ CFrame
// Pixel arrays, planes and row tables come from the general heap (std::malloc)
// and are freed with the frame, except blocks borrowed from a file held in
// memory (a mapped ReadFrameFile; FrameBorrowedStorage is then set): those are
// only forgotten, by every operation that drops or replaces storage. The
// memory they point into is kept alive by its owner: a compiled sequence, or
// the frame itself once it takes the file's block (TakeFileBlock).
class CFrame : public CFrameInterface {
  QL_CLASS(CFrame, CFrameInterface)

 public:
  CFrame() = default;
  ~CFrame() override;

  // ------------------------------------------------------------ storage
  // Allocate, then a layout with that pitch and a new row table.
  void Create(int width, int height, int bitsPerPixel);
  // Same size, format and plain pixels: nothing changes, the pitch is answered.
  // Otherwise a zeroed array (none for 0 pixels or an unknown format); sizes
  // beyond 65535 or kMaxFramePixelBytes leave an empty frame. Answers the pitch.
  int Allocate(int width, int height, int bitsPerPixel);
  // Hot spot (0, 0), log2 sizes; with rebuildRows a new row table of that pitch.
  void UpdateLayout(int pitch, bool rebuildRows);
  void SetBitsPerPixel(int bits);
  // Frees (or forgets, when borrowed) pixels, planes and row tables, and frees
  // the file block the frame took; size 0 x 0.
  void FreePixels();
  // The block of the file the frame's borrowed storage points into, taken over
  // (freed with the storage); null gives nothing.
  void TakeFileBlock(uint8_t* block);
  void SetHotSpotOffset(int x, int y);
  void OffsetHotSpot(int dx, int dy);

  // A foreign buffer (the game's) shown as this frame's pixels; callers clear it
  // with SetPixels(nullptr) before the frame is destroyed.
  void SetPixels(uint8_t* pixels) {
    DropSolidCoverage();
    m_Pixels = pixels;
  }
  void SetSize(int width, int height);
  void SetFlags(uint32_t flags) {
    DropSolidCoverage();
    m_Flags = flags;
  }
  // Takes over a row table (and frees the previous one unless it was borrowed).
  void SetRowOffsetTable(int32_t* table);
  // Plane 1..4 block and row table, taken over (the previous ones are freed
  // unless they were borrowed).
  void SetPlane(int plane, uint8_t* data, int32_t* rowOffsets);

  // This frame := the rectangle (source frame coordinates) of source through
  // "Normal", with its alpha plane and palette; hot spot (0, 0).
  void CopyRegionFrom(CFrameInterface* source, const CRect& rect);
  // The whole source, keeping its hot spot.
  void CopyFrom(CFrameInterface* source);
  // A 16-bit alpha-plane frame whose pixels are all one colour (a glyph) keeps
  // coverage rows beside its planes, through which it is drawn whole (blit/
  // SolidCoverage.h); true when it has them. Any change of the storage drops them.
  bool BuildSolidCoverage();
  bool HasSolidCoverage() const { return m_SolidCoverage != nullptr; }
  // Frees them: the frame is drawn through its planes again.
  void DropSolidCoverage();

  // Pixel coordinates of the box around the opaque pixels ({0, 0, 0, 0} for none).
  void GetOpaqueBounds(CRect* bounds) const;
  bool HasVisiblePixels() const;

  // The palette kept in the dynamic "Palette" value, if any.
  CColorTable* GetPalette() const override;
  void SetPalette(const CColorTable& table);
  CPaletteHolder* EnsurePalette();
  void DropPalette();

  // Instance size plus the pixel array or the run-length blocks.
  uint32_t GetInstanceSize() const override;
  uint32_t GetMemorySize() const { return GetInstanceSize(); }

  // ------------------------------------------------------------ files (FrameFile.cpp)
  // The compiled cache when its last-write time equals the ".Frame" source's,
  // else the source decoded, converted (the chain's dither flag and whether it
  // encodes run lengths) and written as a new cache stamped with the source's
  // time. A cache that does not read whole is rebuilt. openFlags go to both
  // opens of the cache.
  virtual bool Load(const char* folder, const char* name, CImageLoadFilter* chain, bool underCache,
                    uint32_t openFlags);
  // "Cache/<folder>/<name>.Frame": x, y (low 16 bits signed: the hot spot), container.
  bool LoadFrameSource(const char* folder, const char* name);
  // The ".Frame" container (mode 1 lossless planes, mode 0 JPEG and alpha plane).
  bool ReadFrameContainer(CFileHandle* handle);
  // Plain 32-bit frames whose pitch is their width only.
  bool WriteFrameContainer(CFileHandle* handle, int quality, bool forceLossless);
  // The ".frm" body: false for anything that does not describe a frame the
  // renderers may draw (the frame is then empty).
  bool ReadFrameFile(CFileHandle* handle);
  // False, with nothing written, for a frame the reader refuses (a side past
  // kMaxImageSide, a plane past kMaxFrameFilePlaneSize).
  bool WriteFrameFile(CFileHandle* handle) const;

  // ------------------------------------------------------------ TGA files (TgaFile.cpp)
  // The whole file read into the process-wide TGA buffer; an uncompressed one
  // rewritten compressed in place first (fatal when it cannot be written);
  // then decoded at the file's depth, put through the chain (the default
  // frame chain when null) and, with a colour table, given a palette from it.
  // True when the decode succeeded and the frame has pixels. A load started
  // while another runs, and a run-length packet crossing its row's end, are
  // fatal data errors.
  virtual bool LoadTGA(const char* path, CImageLoadFilter* chain, const CColorTable* colorTable, uint32_t openFlags);

  // ------------------------------------------------------------ frame operations
  bool Blit(CFrameInterface* source, CRect* sourceRect, CRect* destinationRect, CBlitType& blitType) override;
  void ClearRect(const CRect& rect) override;
  void Clear() override;
  void FillAll(const CColor& color) override;
  void FillAllBytes(int value) override;
  void FillRect(const CRect& rect, const CColor& color) override;
  int BitsPerPixel() const override { return BitsOfFrameFlags(m_Flags); }
  int BytesPerPixel() const override { return BitsPerPixel() >> 3; }
  uint8_t* Pixels() const override { return m_Pixels; }
  uint8_t* PlaneData1() const override { return m_Planes[0].data; }
  uint8_t* PlaneData2() const override { return m_Planes[1].data; }
  uint8_t* PlaneData3() const override { return m_Planes[2].data; }
  uint8_t* PlaneData4() const override { return m_Planes[3].data; }
  void GetBounds(CRect* bounds) const override;
  uint32_t Flags() const override { return m_Flags; }
  int Height() const override { return m_Height; }
  int Pitch() const override { return m_RowOffsets ? m_RowOffsets[1] : 0; }
  int Log2Width() const override { return m_Log2Width; }
  int Log2Height() const override { return m_Log2Height; }
  int HotSpotX() const override { return m_HotSpotX; }
  int HotSpotY() const override { return m_HotSpotY; }
  int Width() const override { return m_Width; }
  const int32_t* RowOffsets() const override { return m_RowOffsets; }
  const int32_t* PlaneRowOffsets1() const override { return m_Planes[0].rowOffsets; }
  const int32_t* PlaneRowOffsets2() const override { return m_Planes[1].rowOffsets; }
  const int32_t* PlaneRowOffsets3() const override { return m_Planes[2].rowOffsets; }
  const int32_t* PlaneRowOffsets4() const override { return m_Planes[3].rowOffsets; }
  void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor& color) override;
  void DrawLineAA(float x0, float y0, float x1, float y1, const CColor& color) override;
  bool GetPixelColor(int32_t x, int32_t y, CColor* color) const override;
  uint32_t GetPixelValue(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, const CColor& color) override;
  bool HitTest(int32_t x, int32_t y) const override;
  void RemapRect(const CRect& rect, const CColorTable& remap) override;

  // Source and destination rectangles in pixel coordinates, already clipped:
  // the blit type's routine for the two formats, or nothing. When the source's
  // pixels overlap the destination's (a frame blitted onto itself), a 1:1 type
  // reads from a copy of the source rectangle, and a type that reads the
  // source elsewhere (tiling, scaling) from a copy of the whole source.
  virtual void BlitThroughType(CFrameInterface* source, const CRect& sourceRect, const CRect& destinationRect,
                               CBlitType& blitType);

  uint32_t RunLengthKind() const { return m_Flags & FrameRunLengthMask; }
  // Pixel coordinates {0, 0, Width, Height}.
  CRect PixelBounds() const { return CRect{0, 0, m_Width, m_Height}; }
  // This frame's pixels for the line and blit routines (every field given, so
  // that the description made for each blit is a plain series of stores).
  CBlitSurface PixelSurface() const {
    const int32_t bits = BitsOfFrameFlags(m_Flags);
    return CBlitSurface{m_Pixels,
                        (m_RowOffsets ? m_RowOffsets[1] : 0) * (bits >> 3),
                        m_Width,
                        m_Height,
                        bits,
                        m_Flags,
                        m_RowOffsets,
                        {m_Planes[0].data, m_Planes[1].data, m_Planes[2].data, m_Planes[3].data},
                        {m_Planes[0].rowOffsets, m_Planes[1].rowOffsets, m_Planes[2].rowOffsets,
                         m_Planes[3].rowOffsets},
                        nullptr,
                        m_SolidCoverage,
                        const_cast<CFrame*>(this)};
  }
  CBlitSurface DescribeForBlit() override { return PixelSurface(); }

 private:
  struct CPlane {
    uint8_t* data = nullptr;
    int32_t* rowOffsets = nullptr;
  };

  // Pixels that the drawing operations may write: a plain array with a row
  // table and a format. Run-length planes are not pixel arrays: drawing onto
  // such a frame does nothing.
  bool HasDrawablePixels() const;
  // Clips a copy of rect to the bounds and moves it to pixel coordinates
  // (false for a frame without drawable pixels).
  bool ToPixelRect(const CRect& rect, CRect* pixelRect) const;

  // Bits of m_Borrowed: which blocks point into memory the frame does not own.
  static constexpr uint16_t kBorrowedPixels = 1, kBorrowedRows = 2;
  static constexpr uint16_t BorrowedPlaneData(int plane) { return uint16_t(4u << (2 * (plane - 1))); }
  static constexpr uint16_t BorrowedPlaneRows(int plane) { return uint16_t(8u << (2 * (plane - 1))); }
  // Frees the block unless it is borrowed, then forgets it either way.
  template <typename T>
  void ReleaseBlock(T** block, uint16_t bit);
  void SetBorrowed(uint16_t bits);
  // A plane (0 = the pixels) of a cache file held in memory: in place where it
  // may be read in place, else copied; false when the bytes are not there.
  bool MapFramePlane(CFileHandle* handle, int plane, uint32_t size, uint32_t rows, uint32_t alignment);

  int16_t m_HotSpotX = 0;
  int16_t m_HotSpotY = 0;
  uint8_t* m_Pixels = nullptr;
  uint8_t m_Log2Width = 0;
  uint8_t m_Log2Height = 0;
  uint16_t m_Width = 0;
  uint16_t m_Height = 0;
  int32_t* m_RowOffsets = nullptr;
  CPlane m_Planes[4];
  uint32_t m_Flags = 0;
  uint16_t m_Borrowed = 0;
  uint8_t* m_FileBlock = nullptr;  // owned; what borrowed blocks may point into
  uint8_t* m_SolidCoverage = nullptr;  // std::malloc'd, never borrowed
};

// Pixels kept aside to be put back (the pixels under the pointer, a cut span
// drawn apart, a window's kept look): the area of source copied as it is to
// (0, 0) of kept, which is grown to hold it in source's pixel size (at least
// minSide wide and high; never shrunk, so the same size again allocates
// nothing). True when the whole area was copied.
bool KeepArea(CFrame* kept, CFrameInterface* source, const CRect& area, int32_t minSide = 0);
// What KeepArea kept for area copied back over it; true when all of it was.
bool PutAreaBack(CFrameInterface* target, CFrame* kept, const CRect& area);

}  // namespace ql
