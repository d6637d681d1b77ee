// CFrame storage, fills, pixel reads and writes, remaps, region copies and blits;
// the frame settings (depth, source mode) and the row-table helpers.
#include "image/Frame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "blit/BlitType.h"
#include "blit/ExpandTables.h"
#include "blit/NormalBlitType.h"
#include "blit/PixelRows.h"
#include "blit/SolidCoverage.h"
#include "core/CpuFeatures.h"
#include "image/LineDrawing.h"

namespace ql {

// ------------------------------------------------------------ settings

namespace {
// Keeps an image as a block of pixels reached through a table of row offsets counted in pixels,
// and fills, blends, copies, remaps and reads it. Create allocates the block and then builds the
// table; the drawing methods need both. Callers use frame coordinates, which start at the hot
// spot, and the methods subtract it to get pixel coordinates before they touch memory. Blit clips
// to the frame and to the source, then BlitThroughType looks up a routine and runs it. Run-length
// frames can be read and blitted from, but the fills, pixel writes and lines leave them alone.
int32_t g_FrameBitDepth = 0;
constexpr bool kFrameSourceMode = true;
constexpr bool kFrameLosslessForced = false;
}  // namespace

// Zero means no depth was set, so 8 is answered until SetFrameBitDepth stores another value.
int GetFrameBitDepth() { return g_FrameBitDepth ? g_FrameBitDepth : 8; }
void SetFrameBitDepth(int bits) { g_FrameBitDepth = bits; }
bool IsFrameSourceMode() { return kFrameSourceMode; }
bool IsFrameLosslessForced() { return kFrameLosslessForced; }

const char* GetFrameFileExtension() {
  if (IsFrameSourceMode()) return "FRAME";
  switch (GetFrameBitDepth()) {
    case 8: return "frm";
    case 16: return "frm16";
    case 24: return "frm24";
    case 32: return "frm32";
    default: return nullptr;
  }
}

// The caller's array needs room for five entries. At a depth of 8 the list is 3, 6, 7, 11, 8; at
// other depths the fourth entry is 12.
int GetDefaultFrameLoadFilterRequests(int32_t requests[5]) {
  const int32_t list[5] = {3, 6, 7, GetFrameBitDepth() == 8 ? 11 : 12, 8};
  std::memcpy(requests, list, sizeof(list));
  return 5;
}

// Entry i is i x pitch, in whatever unit the pitch has; CFrame passes pixels. A pitch of 100 and a
// count of 3 give 0, 100, 200. At least two entries are made, even for one row. The caller owns
// the table, which is null when memory runs out.
int32_t* BuildRowOffsets(int32_t pitch, int32_t count) {
  const int32_t entries = count > 2 ? count : 2;
  auto* table = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(entries)));
  if (!table) return nullptr;
  for (int32_t i = 0; i < entries; ++i) table[i] = int32_t(int64_t(i) * pitch);
  return table;
}

void FreeRowOffsets(int32_t** table) {
  std::free(*table);
  *table = nullptr;
}

// Only the low byte of the value counts: 0x1FF fills with 0xFF.
void FillBytes(void* address, uint32_t value, uint32_t count) { std::memset(address, int(value & 0xff), count); }

// ------------------------------------------------------------ classes and the palette property

QL_DEFINE_ABSTRACT_CLASS(CFrameInterface, 2.0f) {}
QL_DEFINE_CLASS(CFrame, 2.0f) {}

namespace {

CObjectPropertyDescriptor* NewPaletteDescriptor() {
  return new CObjectPropertyDescriptor("Palette", CMemberLocation{0, uint32_t(sizeof(CObject*))},
                                       CPaletteHolder::GetStaticClassInfo(), 1, nullptr, nullptr);
}
// A frame has a palette exactly when it holds a CPaletteHolder under this one.
CObjectPropertyDescriptor* const g_FramePaletteDescriptor = NewPaletteDescriptor();
// Has to stay below the descriptor: objects at namespace scope in one source file are initialised
// in the order of their definitions, and this one is handed the pointer.
const CAttachedPropertyRegistration s_FramePaletteProperty(&CFrame::GetStaticClassInfo, "CFrame",
                                                           g_FramePaletteDescriptor);

// ------------------------------------------------------------ spans and pixels

int BytesOfBits(int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32 ? bits / 8 : 0; }

// One pixel value repeated over a block whose length is a multiple of both 16
// and the pixel size (64 bytes; 48 for 3-byte pixels); built once per fill.
struct CSpanPattern {
  // The alignment is needed by the aligned SSE2 loads in FillSpan.
  alignas(16) uint8_t block[64];
  size_t blockBytes;
  int pixelBytes;
};

CSpanPattern MakeSpanPattern(const uint8_t* pixel, int bytes) {
  CSpanPattern pattern;
  pattern.pixelBytes = bytes;
  // A block must end on a pixel boundary, or the colour channels would shift from one block to the
  // next. 64 is not a multiple of 3, but 48 is.
  pattern.blockBytes = bytes == 3 ? 48 : 64;
  // All 64 bytes are filled even when only 48 are used, since FillSpan loads the whole block.
  for (size_t i = 0; i < sizeof(pattern.block); ++i) pattern.block[i] = pixel[i % size_t(bytes)];
  return pattern;
}

// count pixels of the pattern from p: 16-byte stores, the tail from the block's start.
void FillSpan(uint8_t* p, int32_t count, const CSpanPattern& pattern) {
  // The count must not be negative, as it would turn into a huge size here.
  size_t bytes = size_t(count) * size_t(pattern.pixelBytes);
  if (pattern.pixelBytes == 1) {
    std::memset(p, pattern.block[0], bytes);
    return;
  }
  const size_t blockBytes = pattern.blockBytes;
#if defined(__SSE2__)
  const __m128i* lanes = reinterpret_cast<const __m128i*>(pattern.block);
  const __m128i a = _mm_load_si128(lanes), b = _mm_load_si128(lanes + 1), c = _mm_load_si128(lanes + 2);
  const __m128i d = _mm_load_si128(lanes + 3);
  for (; bytes >= blockBytes; bytes -= blockBytes, p += blockBytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), c);
    // A 48-byte block ends before this store; writing it anyway could run past the end of the
    // span.
    if (blockBytes == 64) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 48), d);
  }
#else
  for (; bytes >= blockBytes; bytes -= blockBytes, p += blockBytes) std::memcpy(p, pattern.block, blockBytes);
#endif
  // Fewer than blockBytes remain, and they start on a pixel boundary. Twenty 3-byte pixels are 60
  // bytes: one block of 48, then 12 bytes or four pixels from here.
  std::memcpy(p, pattern.block, bytes);
}

// A translucent 565 fill narrower than one group of four: every pixel blends on
// its own as Blend565Pixel does. With SSE2, eight rows of a column at a time
// in 16-bit lanes (each channel's sum stays below 4096); without it, past a
// few hundred pixels (a bevel's lines down a bar), each channel's 32 or 64
// results come from a table made first.
void BlendNarrow565(uint8_t* pixels, const int32_t* rowOffsets, const CRect& r, uint32_t c, int32_t alpha) {
  // Alpha 0..255 is reduced to weights of 0..31 for red and blue and 0..63 for green, the
  // channels' own precision. Alpha 128 gives 16 and 32, so a red of 31 over a red of 0 becomes (0
  // x 16 + 31 x 16) >> 5 = 15.
  const int32_t a5 = alpha >> 3, a6 = alpha >> 2, w = r.right - r.left;
  // Row offsets count pixels, so they are added to a 16-bit pointer without scaling.
  auto row = [&](int32_t y) { return reinterpret_cast<uint16_t*>(pixels) + intptr_t(rowOffsets[y]) + r.left; };
  int32_t top = r.top;
#if defined(__SSE2__)
  // The weights and the colour's share are the same for every pixel, so they are worked out once
  // and only the destination's share is multiplied in the loop.
  const __m128i keep5 = _mm_set1_epi16(int16_t(32 - a5)), keep6 = _mm_set1_epi16(int16_t(64 - a6));
  const __m128i addR = _mm_set1_epi16(int16_t((c >> 11 & 31) * uint32_t(a5)));
  const __m128i addG = _mm_set1_epi16(int16_t((c >> 5 & 63) * uint32_t(a6)));
  const __m128i addB = _mm_set1_epi16(int16_t((c & 31) * uint32_t(a5)));
  const __m128i mask5 = _mm_set1_epi16(31), mask6 = _mm_set1_epi16(63);
  // Eight rows are gathered into one register per column, because the area is too narrow to fill a
  // register along a row. Rows left over when the height is not a multiple of eight go to the loop
  // at the end.
  for (; top + 8 <= r.bottom; top += 8) {
    uint16_t* p[8];
    for (int k = 0; k < 8; ++k) p[k] = row(top + k);
    for (int32_t x = 0; x < w; ++x) {
      const __m128i d = _mm_setr_epi16(int16_t(p[0][x]), int16_t(p[1][x]), int16_t(p[2][x]), int16_t(p[3][x]),
                                       int16_t(p[4][x]), int16_t(p[5][x]), int16_t(p[6][x]), int16_t(p[7][x]));
      // Red needs no mask: the shift by 11 leaves just its five bits. Green and blue still have
      // neighbouring bits to remove.
      const __m128i red = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(d, 11), keep5), addR), 5);
      const __m128i green = _mm_srli_epi16(
          _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(d, 5), mask6), keep6), addG), 6);
      const __m128i blue = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(d, mask5), keep5), addB), 5);
      const __m128i out =
          _mm_or_si128(_mm_or_si128(_mm_slli_epi16(red, 11), _mm_slli_epi16(green, 5)), blue);
      p[0][x] = uint16_t(_mm_extract_epi16(out, 0));
      p[1][x] = uint16_t(_mm_extract_epi16(out, 1));
      p[2][x] = uint16_t(_mm_extract_epi16(out, 2));
      p[3][x] = uint16_t(_mm_extract_epi16(out, 3));
      p[4][x] = uint16_t(_mm_extract_epi16(out, 4));
      p[5][x] = uint16_t(_mm_extract_epi16(out, 5));
      p[6][x] = uint16_t(_mm_extract_epi16(out, 6));
      p[7][x] = uint16_t(_mm_extract_epi16(out, 7));
    }
  }
#else
  // Building the tables costs 128 blends, so they are made only when at least 256 pixels will use
  // them.
  if (int64_t(w) * (r.bottom - r.top) >= 256) {
    uint16_t red[32], green[64], blue[32];
    for (uint32_t i = 0; i < 32; ++i) {
      // The blend also puts the colour's share into the other two channels; the mask keeps just
      // the channel this table is for, so that the three results can be joined with an or.
      red[i] = uint16_t(Blend565Pixel(c, i << 11, a5, a6) & 0xf800);
      blue[i] = uint16_t(Blend565Pixel(c, i, a5, a6) & 0x1f);
    }
    for (uint32_t i = 0; i < 64; ++i) green[i] = uint16_t(Blend565Pixel(c, i << 5, a5, a6) & 0x7e0);
    for (; top < r.bottom; ++top) {
      uint16_t* p = row(top);
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t d = p[x];
        p[x] = uint16_t(red[d >> 11] | green[d >> 5 & 0x3f] | blue[d & 0x1f]);
      }
    }
    return;
  }
#endif
  // With SSE2 these are the last rows, at most seven; without it, the areas too small for the
  // tables.
  for (; top < r.bottom; ++top) {
    uint16_t* p = row(top);
    for (int32_t x = 0; x < w; ++x) p[x] = uint16_t(Blend565Pixel(c, p[x], a5, a6));
  }
}

// The bytes of a colour as a pixel of the format (8 bits: the palette index).
void PixelBytesOf(const CColor& color, int bytes, uint8_t out[4]) {
  // The buffer must hold four bytes even for 24-bit pixels, since the last case writes alpha as
  // well. The stored order is blue, green, red, alpha, and 565 values go low byte first.
  switch (bytes) {
    case 1: out[0] = color.HasCachedIndex() ? color.CachedIndex() : color.GetPaletteIndex(); break;
    case 2: out[0] = uint8_t(color.Value565()), out[1] = uint8_t(color.Value565() >> 8); break;
    default: out[0] = color.Blue(), out[1] = color.Green(), out[2] = color.Red(), out[3] = color.Alpha(); break;
  }
}

// Puts the value together low byte first, one byte at a time, so the address needs no alignment:
// bytes 0x34, 0x12 give 0x1234.
uint32_t ReadPixel(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

uint32_t ReadU32(const uint8_t* p) { return ReadPixel(p, 4); }

// A raw pixel of the format as a colour with the given alpha (8 bits: the main palette).
void DecodePixel(uint32_t v, int bits, int alpha, CColor* color) {
  switch (bits) {
    case 8: color->SetFromPalette(int(v & 0xff)); break;
    case 16:
      color->Set(int(Expand5To8Table[v >> 11 & 0x1f]), int(Expand6To8Table[v >> 5 & 0x3f]),
                 int(Expand5To8Table[v & 0x1f]), alpha);
      break;
    case 24: color->Set(int(v >> 16 & 0xff), int(v >> 8 & 0xff), int(v & 0xff), alpha); break;
    // The pixel's own alpha byte is used here and the alpha argument is ignored.
    case 32: color->Set(int(v >> 16 & 0xff), int(v >> 8 & 0xff), int(v & 0xff), int(v >> 24)); break;
    default: color->Set(0, 0, 0, 0); break;
  }
}

// ------------------------------------------------------------ run-length rows
// The run of a coded row that covers column x: its pixel (the literal's own,
// or the fill's one) and, for the alpha stream of the alpha-plane form, how many
// alpha bytes of the row come before that pixel's byte.
struct CRunHit {
  const uint8_t* pixel = nullptr;
  int32_t alphaOffset = 0;
};

// Walks the row's control bytes from column 0. With bit 0x80 set, the low seven bits count columns
// without pixels; with 0x40, the low six count literal pixels that follow; otherwise they count
// repeats of the one pixel that follows. For 0x83, 0x42 p q, 0x05 r the columns 0..2 are empty, 3
// and 4 are p and q, and 5..9 are r. Column 4 hits q with alpha offset 1, column 7 hits r with
// offset 2.
bool FindCoveringRun(const uint8_t* block, const int32_t* rows, int32_t y, int32_t width, int32_t x, int pixelBytes,
                     CRunHit* hit) {
  if (!block || !rows || pixelBytes <= 0) return false;
  // Rows never read past the block's recorded size (data may come from files).
  const uint32_t size = ReadU32(block);
  const uint32_t start = uint32_t(rows[y]);
  // The first four bytes hold the block's size, so no row can start inside them.
  if (start < 4 || start >= size) return false;
  const uint8_t* p = block + start;
  const uint8_t* end = block + size;
  int32_t pos = 0, alphaBytes = 0;
  while (pos < width && p < end) {
    const uint8_t c = *p++;
    if (c & 0x80) {
      const int32_t n = c & 0x7f;
      // The column lies in a gap, so nothing covers it and the rest of the row need not be walked.
      if (x < pos + n) return false;
      pos += n;
      continue;
    }
    const int32_t n = c & 0x3f;
    const bool literal = (c & 0x40) != 0;
    const int32_t pixelCount = literal ? n : 1;
    // Tested before the pixel pointer is handed out, so a hit always has its whole run inside the
    // block.
    if (p + intptr_t(pixelCount) * pixelBytes > end) return false;
    if (x < pos + n) {
      const int32_t k = literal ? x - pos : 0;
      hit->pixel = p + intptr_t(k) * pixelBytes;
      hit->alphaOffset = alphaBytes + k;
      return true;
    }
    p += intptr_t(pixelCount) * pixelBytes;
    // The alpha stream has one byte per stored pixel, not per column: a fill of any length adds
    // just one.
    alphaBytes += pixelCount;
    pos += n;
  }
  return false;
}

}  // namespace

// ------------------------------------------------------------ storage

CFrame::~CFrame() {
  DropPalette();
  FreePixels();
}

// Allocate's return value is the pitch in pixels, from which UpdateLayout makes the row table. The
// hot spot goes back to (0, 0).
void CFrame::Create(int width, int height, int bitsPerPixel) {
  UpdateLayout(Allocate(width, height, bitsPerPixel), true);
}

// A plain frame that already has this size and depth keeps its block and the pixels in it;
// otherwise the new block starts zeroed. Returns the pitch in pixels, or 0 when the size or depth
// is refused.
int CFrame::Allocate(int width, int height, int bitsPerPixel) {
  if (width == m_Width && height == m_Height && bitsPerPixel == BitsPerPixel() && m_Pixels && RunLengthKind() == 0)
    return Pitch();
  // The old storage goes before the checks, so a refused size leaves an empty frame of 0 x 0.
  FreePixels();
  const int bytes = BytesOfBits(bitsPerPixel);
  // Multiplied in 64 bits because 65535 x 65535 x 4 does not fit in 32, and a wrapped product
  // could pass the limit.
  const uint64_t size = uint64_t(width < 0 ? 0 : width) * uint64_t(height < 0 ? 0 : height) * uint64_t(bytes);
  if (width < 0 || height < 0 || width > 65535 || height > 65535 || size > kMaxFramePixelBytes) return 0;
  m_Width = uint16_t(width);
  m_Height = uint16_t(height);
  SetBitsPerPixel(bitsPerPixel);
  // With an unsupported depth the frame keeps its new width and height but has no pixels.
  if (!bytes) return 0;
  // Zeroed memory. If the allocation fails the width is still returned, so callers test m_Pixels
  // and not the result.
  if (size) m_Pixels = static_cast<uint8_t*>(std::calloc(size_t(size), 1));
  return width;
}

void CFrame::UpdateLayout(int pitch, bool rebuildRows) {
  m_HotSpotX = m_HotSpotY = 0;
  // The logarithm is rounded down: 640 gives 9, and both 0 and 1 give 0.
  auto log2 = [](uint32_t v) {
    uint8_t n = 0;
    while (v >= 2) v >>= 1, ++n;
    return n;
  };
  m_Log2Width = log2(m_Width);
  m_Log2Height = log2(m_Height);
  if (m_Height > 0 && rebuildRows) {
    // The old table is released first, and freed only if it was not borrowed; the new one belongs
    // to the frame.
    ReleaseBlock(&m_RowOffsets, kBorrowedRows);
    m_RowOffsets = BuildRowOffsets(pitch, m_Height);
  }
}

namespace {
// Format bits by bits per pixel / 8.
constexpr uint32_t kFormatOfBytes[5] = {0, FrameFormat8, FrameFormat16, FrameFormat24, FrameFormat32};
}  // namespace

// Changes just the format flags and converts no pixels. An unsupported depth clears the format,
// after which the drawing methods do nothing. The solid coverage is dropped because it was built
// for the earlier format.
void CFrame::SetBitsPerPixel(int bits) {
  DropSolidCoverage();
  m_Flags = (m_Flags & ~FrameFormatMask) | kFormatOfBytes[BytesOfBits(bits)];
}

template <typename T>
void CFrame::ReleaseBlock(T** block, uint16_t bit) {
  // A borrowed block belongs to someone else, so the pointer is only forgotten.
  if (!(m_Borrowed & bit)) std::free(*block);
  *block = nullptr;
  // The slot counts as owned from here on: the next block put into it will be freed by the frame
  // unless it is marked as borrowed again.
  SetBorrowed(uint16_t(m_Borrowed & ~bit));
}

// The flag in m_Flags repeats whether any block is borrowed, so the bits are changed only through
// here to keep the two in step.
void CFrame::SetBorrowed(uint16_t bits) {
  m_Borrowed = bits;
  m_Flags = bits ? m_Flags | FrameBorrowedStorage : m_Flags & ~FrameBorrowedStorage;
}

// Leaves the frame without size, format, rows, planes and file block. The palette and the hot spot
// stay.
void CFrame::FreePixels() {
  DropSolidCoverage();
  m_Width = m_Height = 0;
  ReleaseBlock(&m_Pixels, kBorrowedPixels);
  ReleaseBlock(&m_RowOffsets, kBorrowedRows);
  for (int k = 1; k <= 4; ++k) {
    ReleaseBlock(&m_Planes[k - 1].data, BorrowedPlaneData(k));
    ReleaseBlock(&m_Planes[k - 1].rowOffsets, BorrowedPlaneRows(k));
  }
  // Comes after the releases, which need the bits to tell owned blocks from borrowed ones.
  SetBorrowed(0);
  std::free(m_FileBlock);
  m_FileBlock = nullptr;
  m_Flags &= ~uint32_t(FrameFormatMask | 0x06);
}

void CFrame::TakeFileBlock(uint8_t* block) {
  // Taking the same block twice must not free it.
  if (block == m_FileBlock) return;
  // The frame owns the block from now on and releases it with free, so it has to come from malloc
  // or calloc.
  std::free(m_FileBlock);
  m_FileBlock = block;
}

// Stored in 16 bits, so offsets have to lie within -32768..32767.
void CFrame::SetHotSpotOffset(int x, int y) {
  m_HotSpotX = int16_t(x);
  m_HotSpotY = int16_t(y);
}

void CFrame::OffsetHotSpot(int dx, int dy) { SetHotSpotOffset(m_HotSpotX + dx, m_HotSpotY + dy); }

// Changes the recorded size alone, held to 0..65535; pixels and row table are untouched. The
// caller must supply storage that matches, because reads and fills trust these numbers.
void CFrame::SetSize(int width, int height) {
  DropSolidCoverage();
  m_Width = uint16_t(width < 0 ? 0 : width > 65535 ? 65535 : width);
  m_Height = uint16_t(height < 0 ? 0 : height > 65535 ? 65535 : height);
}

void CFrame::SetRowOffsetTable(int32_t* table) {
  DropSolidCoverage();
  // Setting the table it already has keeps the borrowed bit. Any other table becomes the frame's
  // own and will be freed by it, unless it is marked as borrowed afterwards.
  if (table != m_RowOffsets) ReleaseBlock(&m_RowOffsets, kBorrowedRows);
  m_RowOffsets = table;
}

void CFrame::SetPlane(int plane, uint8_t* data, int32_t* rowOffsets) {
  // Planes are numbered from 1. With a number outside 1..4 nothing is taken, so the blocks stay
  // with the caller.
  if (plane < 1 || plane > 4) return;
  DropSolidCoverage();
  CPlane& p = m_Planes[plane - 1];
  // Data and rows are compared separately, so one can be replaced while the other stays in place
  // with its ownership unchanged.
  if (p.data != data) ReleaseBlock(&p.data, BorrowedPlaneData(plane));
  if (p.rowOffsets != rowOffsets) ReleaseBlock(&p.rowOffsets, BorrowedPlaneRows(plane));
  p.data = data;
  p.rowOffsets = rowOffsets;
}

uint32_t CFrame::GetInstanceSize() const {
  uint32_t size = CFrameInterface::GetInstanceSize();
  // A plain frame counts width x height x pixel size.
  if (RunLengthKind() == 0) return size + uint32_t(m_Width) * m_Height * uint32_t(BytesPerPixel());
  // Coded blocks have no size that follows from the dimensions, so the size each one records in
  // its first four bytes is added, plus four bytes per row at the end.
  const uint8_t* blocks[5] = {m_Pixels, m_Planes[0].data, m_Planes[1].data, m_Planes[2].data, m_Planes[3].data};
  for (const uint8_t* block : blocks)
    if (block) size += ReadU32(block);
  if (m_SolidCoverage) size += ReadU32(m_SolidCoverage);
  return size + uint32_t(m_Height) * 4;
}

bool CFrame::BuildSolidCoverage() {
  DropSolidCoverage();
  // The prefix is needed: without it the name would find this method and not the free function.
  // The frame owns the result and releases it with free.
  m_SolidCoverage = ql::BuildSolidCoverage(PixelSurface());
  return m_SolidCoverage != nullptr;
}

void CFrame::DropSolidCoverage() {
  std::free(m_SolidCoverage);
  m_SolidCoverage = nullptr;
}

// ------------------------------------------------------------ palette

CColorTable* CFrame::GetPalette() const {
  // Null when the frame has no palette. The table lies inside the holder, so the pointer must not
  // be used after DropPalette.
  auto* holder = static_cast<CPaletteHolder*>(g_FramePaletteDescriptor->GetDynamicObject(this));
  return holder ? &holder->GetTable() : nullptr;
}

// Creates and attaches the holder on first use, so the result can be used without a test for null.
CPaletteHolder* CFrame::EnsurePalette() {
  auto* holder = static_cast<CPaletteHolder*>(g_FramePaletteDescriptor->GetDynamicObject(this));
  if (!holder) {
    holder = new CPaletteHolder;
    g_FramePaletteDescriptor->SetDynamicObject(this, holder);
  }
  return holder;
}

void CFrame::SetPalette(const CColorTable& table) {
  CPaletteHolder* holder = EnsurePalette();
  // The contents are copied, so the caller keeps its table. Passing the frame's own palette is
  // allowed and does nothing.
  if (&holder->GetTable() != &table) holder->GetTable().CopyFrom(table);
}

void CFrame::DropPalette() {
  if (HasDynamicValue(g_FramePaletteDescriptor)) RemoveDynamicValue(g_FramePaletteDescriptor);
}

// ------------------------------------------------------------ blits

// The routines of 1:1 types walk the destination's size from the source
// rectangle's corner. Computed in 64 bits: the rectangles may hold any values.
bool ClipBlitToSource(CFrameInterface* source, const CBlitType& blitType, CRect64* sourceRect,
                      CRect64* destinationRect) {
  if (!source->Pixels()) return false;
  // Other types do not pair source and destination pixels one to one, so neither rectangle can be
  // cut by the same amount; both are left as they are.
  if (!blitType.ReadsSourceOneToOne()) return true;
  CRect64& s = *sourceRect;
  CRect64& d = *destinationRect;
  // What is cut off the source's left is cut off the destination too, so the remaining pixels keep
  // their places. For a source 100 wide, source left -10 and destination 0..50 become source 0..40
  // and destination 10..50.
  if (s.left < 0) d.left -= s.left, s.left = 0;
  if (s.top < 0) d.top -= s.top, s.top = 0;
  const int64_t right = d.left + (source->Width() - s.left), bottom = d.top + (source->Height() - s.top);
  if (d.right > right) d.right = right;
  if (d.bottom > bottom) d.bottom = bottom;
  if (d.right <= d.left || d.bottom <= d.top) return false;
  // The source takes its size from the clipped destination; its right and bottom as passed in play
  // no part.
  s.right = s.left + (d.right - d.left);
  s.bottom = s.top + (d.bottom - d.top);
  return true;
}

bool ClipBlitToSource(CFrameInterface* source, const CBlitType& blitType, CRect* sourceRect, CRect* destinationRect) {
  CRect64 s = ToRect64(*sourceRect), d = ToRect64(*destinationRect);
  // On false the caller's rectangles are unchanged; they are written only after a successful clip.
  if (!ClipBlitToSource(source, blitType, &s, &d)) return false;
  // Inside the source, and between the caller's destination edges.
  *sourceRect = SaturateRect(s);
  *destinationRect = SaturateRect(d);
  return true;
}

// Returns whether the destination rectangle reached the frame, which can be true with nothing
// drawn. Both rectangles are overwritten with what was left after clipping; KeepArea and
// PutAreaBack compare them afterwards to learn whether anything was cut.
bool CFrame::Blit(CFrameInterface* source, CRect* sourceRect, CRect* destinationRect, CBlitType& blitType) {
  if (!m_Pixels) return false;
  // The source rectangle is turned into pixel coordinates at once, while the destination stays in
  // frame coordinates until it has been clipped against GetBounds.
  CRect64 s = OffsetRect64(ToRect64(*sourceRect), -source->HotSpotX(), -source->HotSpotY());
  CRect64 d = ToRect64(*destinationRect);
  CRect bounds;
  GetBounds(&bounds);
  const bool inside = ClipBlitRects(bounds, &s, &d);
  if (inside) {
    // Has to come before the clip to the source, whose results go to BlitThroughType as pixel
    // coordinates.
    d = OffsetRect64(d, -m_HotSpotX, -m_HotSpotY);
    // A destination that no source pixel reaches is drawn as nothing, still true.
    if (ClipBlitToSource(source, blitType, &s, &d)) {
      *sourceRect = SaturateRect(s);
      *destinationRect = SaturateRect(d);
      BlitThroughType(source, *sourceRect, *destinationRect, blitType);
      return true;
    }
  }
  *sourceRect = SaturateRect(s);
  *destinationRect = SaturateRect(d);
  return inside;
}

namespace {

// The bytes of a surface's rows first..last (of width pixels from column left).
void RowSpan(const CBlitSurface& f, const CRect& r, int64_t height, uintptr_t* first, uintptr_t* end) {
  const int64_t width = int64_t(r.right) - r.left;
  // With a negative pitch the top row has the higher address, so the first and last rows are both
  // located and then put in order. The height must be at least 1.
  const uintptr_t top = reinterpret_cast<uintptr_t>(f.PixelAt(r.left, r.top));
  const uintptr_t bottom = reinterpret_cast<uintptr_t>(f.PixelAt(r.left, int32_t(r.top + height - 1)));
  *first = std::min(top, bottom);
  *end = std::max(top, bottom) + uintptr_t(width * f.BytesPerPixel());
}

// Whether the pixels a 1:1 routine reads (the destination's size from the
// source rectangle's corner) share bytes with those it writes.
bool SourceOverlapsDestination(const CBlitSurface& from, const CRect& s, const CBlitSurface& to, const CRect& d) {
  const int64_t width = int64_t(d.right) - d.left, height = int64_t(d.bottom) - d.top;
  // On one and the same surface the rectangles themselves are compared, which is exact. Columns
  // 0..10 and 20..30 of the same rows do not overlap, although their address ranges do.
  if (from.pixels == to.pixels && from.pitch == to.pitch && from.bitsPerPixel == to.bitsPerPixel)
    return s.left < d.right && d.left < s.left + width && s.top < d.bottom && d.top < s.top + height;
  // Surfaces described differently are compared by address range. This may report an overlap
  // between pixels that merely interleave, which costs a needless copy but never misses a real
  // one.
  uintptr_t fromFirst, fromEnd, toFirst, toEnd;
  RowSpan(from, CRect{s.left, s.top, int32_t(s.left + width), int32_t(s.top + height)}, height, &fromFirst, &fromEnd);
  RowSpan(to, d, height, &toFirst, &toEnd);
  return fromFirst < toEnd && toFirst < fromEnd;
}

// Whether any pixel of a whole plain source shares bytes with the destination rectangle.
bool WholeSourceOverlapsDestination(const CBlitSurface& from, const CBlitSurface& to, const CRect& d) {
  // RowSpan needs at least one row, so an empty source is answered first.
  if (from.width <= 0 || from.height <= 0) return false;
  uintptr_t fromFirst, fromEnd, toFirst, toEnd;
  RowSpan(from, CRect{0, 0, from.width, from.height}, from.height, &fromFirst, &fromEnd);
  RowSpan(to, d, int64_t(d.bottom) - d.top, &toFirst, &toEnd);
  return fromFirst < toEnd && toFirst < fromEnd;
}

// The routine called with a packed copy of the source's rectangle r (the
// routine's source rectangle moved by minus r's corner).
void BlitFromCopy(BlitCallback routine, const CBlitSurface& from, const CRect& r, const CRect& sourceRect,
                  const CBlitSurface& to, const CRect& destinationRect, CBlitType& blitType) {
  // The rectangle r must lie inside the source, as its rows are copied without any clipping.
  const int32_t width = r.Width(), height = r.Height();
  const size_t rowBytes = size_t(width) * size_t(from.BytesPerPixel());
  auto* copy = static_cast<uint8_t*>(std::malloc(rowBytes * size_t(height)));
  // Without memory for the copy nothing is drawn.
  if (!copy) return;
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(copy + rowBytes * size_t(y), from.PixelAt(r.left, r.top + y), rowBytes);
  // Takes over the format and other settings; only what describes the memory layout is replaced
  // below.
  CBlitSurface scratch = from;
  scratch.pixels = copy;
  scratch.pitch = int32_t(rowBytes);
  scratch.width = width;
  scratch.height = height;
  // The source's table belongs to its old pitch and would lead to wrong rows in the packed copy.
  scratch.rowOffsets = nullptr;
  const CRect moved{sourceRect.left - r.left, sourceRect.top - r.top, sourceRect.right - r.left,
                    sourceRect.bottom - r.top};
  // The copy is freed right after this, so the routine must be done with it when it returns.
  routine(scratch, moved, to, destinationRect, blitType);
  std::free(copy);
}

}  // namespace

void CFrame::BlitThroughType(CFrameInterface* source, const CRect& sourceRect, const CRect& destinationRect,
                             CBlitType& blitType) {
  // Works in pixel coordinates and does no clipping: callers pass rectangles already cut to both
  // surfaces, as Blit does.
  if (!m_Pixels) return;
  const CBlitSurface from = source->DescribeForBlit();
  if (!from.pixels) return;
  const CBlitSurface to = PixelSurface();
  BlitCallback routine = blitType.GetBlitFunction(from, to);
  // Without a routine for this pair of formats nothing is drawn.
  if (!routine) return;
  // A frame blitted onto itself: rows written before they are read would
  // smear, so the routine reads a copy.
  if (from.RunLengthKind() == 0 && to.RunLengthKind() == 0) {
    if (!blitType.ReadsSourceOneToOne()) {
      // A tiling or scaling source rectangle is a phase: the routine may read any of the source.
      if (WholeSourceOverlapsDestination(from, to, destinationRect)) {
        BlitFromCopy(routine, from, CRect{0, 0, from.width, from.height}, sourceRect, to, destinationRect, blitType);
        return;
      }
    } else if (SourceOverlapsDestination(from, sourceRect, to, destinationRect)) {
      // The area read has the destination's size; the right and bottom of sourceRect may say
      // something else.
      const CRect read{sourceRect.left, sourceRect.top, sourceRect.left + destinationRect.Width(),
                       sourceRect.top + destinationRect.Height()};
      BlitFromCopy(routine, from, read, sourceRect, to, destinationRect, blitType);
      return;
    }
  }
  routine(from, sourceRect, to, destinationRect, blitType);
}

// ------------------------------------------------------------ fills

void CFrame::GetBounds(CRect* bounds) const {
  *bounds = CRect{m_HotSpotX, m_HotSpotY, m_HotSpotX + int32_t(m_Width), m_HotSpotY + int32_t(m_Height)};
}

// The fills, pixel writes and lines test this first. Run-length rows have no fixed place per
// pixel, so writing at a computed offset would destroy their coding.
bool CFrame::HasDrawablePixels() const {
  return m_Pixels && m_RowOffsets && BytesPerPixel() != 0 && RunLengthKind() == 0;
}

// Clips in frame coordinates, then subtracts the hot spot. With a 16 x 16 frame and hot spot (-8,
// -8), the rectangle {-10, 0, 4, 20} is cut to {-8, 0, 4, 8} and becomes pixels {0, 8, 12, 16}. On
// false the output is not written.
bool CFrame::ToPixelRect(const CRect& rect, CRect* pixelRect) const {
  if (!HasDrawablePixels()) return false;
  CRect r = rect, bounds;
  GetBounds(&bounds);
  if (!ClipRectToBounds(bounds, &r)) return false;
  *pixelRect = CRect{r.left - m_HotSpotX, r.top - m_HotSpotY, r.right - m_HotSpotX, r.bottom - m_HotSpotY};
  return true;
}

void CFrame::Clear() {
  const int bytes = BytesPerPixel();
  if (!HasDrawablePixels()) return;
  // One call covers all rows, as they lie one after another in the block. The pitch counts pixels,
  // hence the factor for the pixel size.
  std::memset(m_Pixels, 0, size_t(Pitch()) * m_Height * size_t(bytes));
}

void CFrame::ClearRect(const CRect& rect) {
  CRect r;
  if (!ToPixelRect(rect, &r)) return;
  const int bytes = BytesPerPixel();
  for (int32_t y = r.top; y < r.bottom; ++y)
    std::memset(m_Pixels + (intptr_t(m_RowOffsets[y]) + r.left) * bytes, 0, size_t(r.Width()) * size_t(bytes));
}

// Every byte gets the value, not every pixel: 0x12 in a 16-bit frame gives pixels of 0x1212.
void CFrame::FillAllBytes(int value) {
  if (!HasDrawablePixels()) return;
  FillBytes(m_Pixels, uint32_t(value), uint32_t(m_Width) * m_Height * uint32_t(BytesPerPixel()));
}

void CFrame::FillAll(const CColor& color) {
  CRect bounds;
  GetBounds(&bounds);
  CRect r;
  // The whole frame always survives the clip unless it is empty, so this mainly tests for drawable
  // pixels.
  if (!ToPixelRect(bounds, &r)) return;
  const int bytes = BytesPerPixel();
  uint8_t pixel[4];
  PixelBytesOf(color, bytes, pixel);
  // The colour replaces what was there even when it is translucent, unlike FillRect on a 16-bit
  // frame.
  const CSpanPattern pattern = MakeSpanPattern(pixel, bytes);
  for (int32_t y = 0; y < m_Height; ++y) FillSpan(m_Pixels + intptr_t(m_RowOffsets[y]) * bytes, m_Width, pattern);
}

void CFrame::FillRect(const CRect& rect, const CColor& color) {
  CRect r;
  if (!ToPixelRect(rect, &r)) return;
  const int bytes = BytesPerPixel();
  auto row = [&](int32_t y) { return m_Pixels + (intptr_t(m_RowOffsets[y]) + r.left) * bytes; };
  // Blending happens at 16 bits only. At other depths the colour overwrites the pixels, and a
  // 32-bit frame stores its alpha as well.
  if (bytes == 2 && color.Alpha() < 255) {
    if (r.Width() < 4) {
      // No whole group of four: every pixel blends on its own, as both row
      // routines blend the pixels after their groups (a bevel's lines).
      BlendNarrow565(m_Pixels, m_RowOffsets, r, color.Value565(), color.Alpha());
      return;
    }
    // Translucent 565: the SSE2 form (groups of four) is chosen on every call.
    auto blend = GetCpuFeatures().HasSSE2() ? BlendFill565RowSSE2 : BlendFill565Row;
    for (int32_t y = r.top; y < r.bottom; ++y)
      blend(reinterpret_cast<uint16_t*>(row(y)), r.Width(), color.Value565(), color.Alpha());
    return;
  }
  uint8_t pixel[4];
  PixelBytesOf(color, bytes, pixel);
  const CSpanPattern pattern = MakeSpanPattern(pixel, bytes);
  for (int32_t y = r.top; y < r.bottom; ++y) FillSpan(row(y), r.Width(), pattern);
}

// ------------------------------------------------------------ pixels

void CFrame::SetPixel(int32_t x, int32_t y, const CColor& color) {
  // The 64-bit difference cannot overflow, so positions at the ends of the int32 range are
  // rejected correctly. The colour is stored without blending.
  const int64_t px = int64_t(x) - m_HotSpotX, py = int64_t(y) - m_HotSpotY;
  const int bytes = BytesPerPixel();
  if (!HasDrawablePixels() || px < 0 || px >= m_Width || py < 0 || py >= m_Height) return;
  uint8_t pixel[4];
  PixelBytesOf(color, bytes, pixel);
  std::memcpy(m_Pixels + (intptr_t(m_RowOffsets[py]) + px) * bytes, pixel, size_t(bytes));
}

uint32_t CFrame::GetPixelValue(int32_t x, int32_t y) const {
  // Unsigned differences: exact for every x, y (the hot spot is 16-bit), and a
  // position left of or above the frame wraps past its size.
  const uint32_t px = uint32_t(x) - uint32_t(int32_t(m_HotSpotX)), py = uint32_t(y) - uint32_t(int32_t(m_HotSpotY));
  const int bytes = BytesPerPixel();
  if (!m_Pixels || !m_RowOffsets || !bytes || px >= m_Width || py >= m_Height) return 0;
  const uint32_t kind = RunLengthKind();
  if (kind == 0) return ReadPixel(m_Pixels + (intptr_t(m_RowOffsets[py]) + px) * bytes, bytes);
  // Run-length frames answer coverage only; planes are walked with the
  // frame's pixel size (1, 2 or 3 bytes).
  if (bytes == 4) return 0;
  // Plane 4 directly follows the main block, so a frame with two coded blocks needs just the first
  // two entries and the five-plane form uses all of them.
  const uint8_t* blocks[5] = {m_Pixels, m_Planes[3].data, m_Planes[2].data, m_Planes[1].data, m_Planes[0].data};
  const int32_t* rows[5] = {m_RowOffsets, m_Planes[3].rowOffsets, m_Planes[2].rowOffsets, m_Planes[1].rowOffsets,
                            m_Planes[0].rowOffsets};
  const int planes = kind == FrameRunLengthFivePlane ? 5 : 2;
  CRunHit hit;
  for (int i = 0; i < planes; ++i)
    if (FindCoveringRun(blocks[i], rows[i], int32_t(py), m_Width, int32_t(px), bytes, &hit)) return 0xFFFFFFFF;
  return 0;
}

// A plain pixel whose value is 0 counts as a miss, so black in a 16-bit frame is not hit. In
// run-length frames coverage decides, whatever the colour.
bool CFrame::HitTest(int32_t x, int32_t y) const { return GetPixelValue(x, y) != 0; }

bool CFrame::GetPixelColor(int32_t x, int32_t y, CColor* color) const {
  const uint32_t px = uint32_t(x) - uint32_t(int32_t(m_HotSpotX)), py = uint32_t(y) - uint32_t(int32_t(m_HotSpotY));
  const int bits = BitsPerPixel(), bytes = bits >> 3;
  if (!m_Pixels || !m_RowOffsets || !bytes || px >= m_Width || py >= m_Height) {
    // Outside the frame the answer is false with transparent black. Inside it the answer is true
    // even where nothing is drawn, so callers must look at the colour's alpha.
    color->Set(0, 0, 0, 0);
    return false;
  }
  const uint32_t kind = RunLengthKind();
  if (kind == 0) {
    DecodePixel(ReadPixel(m_Pixels + (intptr_t(m_RowOffsets[py]) + px) * bytes, bytes), bits, 255, color);
    return true;
  }
  CRunHit hit;
  if (kind == FrameRunLengthFivePlane && bytes < 4) {
    const uint8_t* blocks[5] = {m_Pixels, m_Planes[3].data, m_Planes[2].data, m_Planes[1].data, m_Planes[0].data};
    const int32_t* rows[5] = {m_RowOffsets, m_Planes[3].rowOffsets, m_Planes[2].rowOffsets, m_Planes[1].rowOffsets,
                              m_Planes[0].rowOffsets};
    for (int i = 0; i < 5; ++i) {
      if (!FindCoveringRun(blocks[i], rows[i], int32_t(py), m_Width, int32_t(px), bytes, &hit)) continue;
      const uint32_t v = ReadPixel(hit.pixel, bytes);
      // A covering pixel of value 0 does not settle the colour; the search goes on with the next
      // plane.
      if (v) {
        DecodePixel(v, bits, 255, color);
        return true;
      }
    }
    if (bits == 8)
      color->SetFromPalette(0);
    else
      color->Set(0, 0, 0, 0);
    return true;
  }
  if (kind == FrameRunLengthAlphaPlane && bytes < 4) {
    // The main block is opaque and is tried first. Only where it gives nothing do the colours of
    // plane 4 count, with their alpha from plane 3.
    if (FindCoveringRun(m_Pixels, m_RowOffsets, int32_t(py), m_Width, int32_t(px), bytes, &hit)) {
      const uint32_t v = ReadPixel(hit.pixel, bytes);
      if (v) {
        DecodePixel(v, bits, 255, color);
        return true;
      }
    }
    const CPlane& colours = m_Planes[3];
    const CPlane& alphas = m_Planes[2];
    if (alphas.data && alphas.rowOffsets &&
        FindCoveringRun(colours.data, colours.rowOffsets, int32_t(py), m_Width, int32_t(px), bytes, &hit)) {
      // The row's start in the alpha block plus the number of pixels stored before this one: a
      // start of 40 and an offset of 2 read byte 42.
      const uint32_t at = uint32_t(alphas.rowOffsets[py]) + uint32_t(hit.alphaOffset);
      // An offset inside the size field or past the block's end counts as alpha 0, which leads to
      // transparent black below.
      const uint8_t alpha = at >= 4 && at < ReadU32(alphas.data) ? alphas.data[at] : 0;
      if (alpha) {
        DecodePixel(ReadPixel(hit.pixel, bytes), bits, alpha, color);
        return true;
      }
    }
  }
  color->Set(0, 0, 0, 0);
  return true;
}

// ------------------------------------------------------------ remap

namespace {
// The ratio that g_RemapTable was last built for. Its starting value fits the zeroed table, since
// a ratio of 0 maps every byte to 0. All frames share the one table.
float g_RemapRatio = 0.0f;
uint8_t g_RemapTable[256];

// How much the remap brightens the main palette's middle grey (1 when the
// palette has no data or the grey's blue is 0).
float RemapBrightnessRatio(const CColorTable& remap) {
  const int i = g_MainPalette.FindNearest(128, 128, 128, 0, 256);
  int r, g, blueBefore, blueAfter;
  g_MainPalette.GetPaletteEntry(i, &r, &g, &blueBefore);
  // Only the blue of the grey is compared, before and after the remap: 128 turning into 64 gives a
  // ratio of 0.5.
  g_MainPalette.GetPaletteEntry(remap.RemapEntry(i), &r, &g, &blueAfter);
  return blueBefore ? float(blueAfter) / float(blueBefore) : 1.0f;
}
}  // namespace

void CFrame::RemapRect(const CRect& rect, const CColorTable& remap) {
  CRect r;
  if (!ToPixelRect(rect, &r)) return;
  const int bytes = BytesPerPixel();
  // Palette indices are remapped exactly. The other depths have no index to look up and are just
  // darkened or brightened by the remap's effect on middle grey.
  if (bytes == 1) {
    for (int32_t y = r.top; y < r.bottom; ++y) {
      uint8_t* p = m_Pixels + intptr_t(m_RowOffsets[y]) + r.left;
      for (int32_t x = 0; x < r.Width(); ++x) p[x] = remap.RemapEntry(p[x]);
    }
    return;
  }
  const float b = RemapBrightnessRatio(remap);
  if (bytes == 2) {
    if (b <= 1.0f) {
      // Darkens by blending black over the area: a ratio of 0.75 gives alpha 63. The caller's
      // rectangle is passed, not r, because FillRect subtracts the hot spot itself.
      FillRect(rect, CColor(0, 0, 0, int((1.0f - b) * 255.0f)));
    } else {
      // Brightening blends white at a fifth of the excess: a ratio of 2 gives t = 0.2 and alpha
      // 51. From a ratio of 6 on, t is held at 1 and the area turns white.
      float t = (b - 1.0f) * 0.2f;
      if (t > 1.0f) t = 1.0f;
      FillRect(rect, CColor(255, 255, 255, int(t * 255.0f)));
    }
    return;
  }
  // 24 and 32 bits: each colour byte through a table of the ratio.
  if (b != g_RemapRatio) {
    for (int i = 0; i < 256; ++i) {
      float v = std::nearbyint(b * float(i));
      // Held at 255, as a larger value would not fit in a byte: with a ratio of 1.5, 100 becomes
      // 150 and 200 becomes 255.
      g_RemapTable[i] = uint8_t(v > 255.0f ? 255.0f : v);
    }
    g_RemapRatio = b;
  }
  // Just the first three bytes of a pixel change, so the alpha of 32-bit frames stays.
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* p = m_Pixels + (intptr_t(m_RowOffsets[y]) + r.left) * bytes;
    for (int32_t x = 0; x < r.Width(); ++x, p += bytes)
      p[0] = g_RemapTable[p[0]], p[1] = g_RemapTable[p[1]], p[2] = g_RemapTable[p[2]];
  }
}

// ------------------------------------------------------------ lines

void CFrame::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor& color) {
  if (!HasDrawablePixels()) return;
  // Held to the int32 range: end points within 32768 of its limits move by at most that.
  const int64_t hx = -int64_t(m_HotSpotX), hy = -int64_t(m_HotSpotY);
  // The end points are passed on unclipped, in pixel coordinates.
  DrawLinePixels(PixelSurface(), SaturatingAdd(x0, hx), SaturatingAdd(y0, hy), SaturatingAdd(x1, hx),
                 SaturatingAdd(y1, hy), color);
}

void CFrame::DrawLineAA(float x0, float y0, float x1, float y1, const CColor& color) {
  if (!HasDrawablePixels()) return;
  const float hx = float(m_HotSpotX), hy = float(m_HotSpotY);
  DrawLineAAPixels(PixelSurface(), x0 - hx, y0 - hy, x1 - hx, y1 - hy, color);
}

// ------------------------------------------------------------ copies and bounds

void CFrame::CopyRegionFrom(CFrameInterface* source, const CRect& rect) {
  if (source == this) {
    // Re-allocating would free the pixels being read: go through a copy.
    CFrame copy;
    copy.CopyRegionFrom(this, rect);
    // The copy's hot spot is (0, 0) after its Create, so its whole area starts there. Its source
    // is another frame, so the call does not come back to this branch.
    CopyRegionFrom(&copy, CRect{0, 0, copy.Width(), copy.Height()});
    return;
  }
  // Sizes beyond a frame's (65535) leave the frame empty.
  auto extent = [](int32_t low, int32_t high) {
    const int64_t n = int64_t(high) - low;
    return n <= 0 ? 0 : n > INT32_MAX ? INT32_MAX : int32_t(n);
  };
  const int32_t width = extent(rect.left, rect.right), height = extent(rect.top, rect.bottom);
  // Takes over the source's depth and sets the hot spot to (0, 0); CopyFrom puts the source's hot
  // spot back afterwards.
  Create(width, height, source->BitsPerPixel());
  const CRect s = OffsetRectSaturating(rect, -int64_t(source->HotSpotX()), -int64_t(source->HotSpotY()));
  if (m_Pixels) {
    CRect from = s, to{0, 0, width, height};
    // Only the part of the rectangle that lies inside the source is drawn; the rest of this frame
    // is not touched by the blit.
    if (ClipBlitToSource(source, g_NormalBlitType, &from, &to)) BlitThroughType(source, from, to, g_NormalBlitType);
  }
  const uint8_t* alpha = source->PlaneData4();
  const int32_t* sourceRows = source->RowOffsets();
  // A plain 16-bit pixel has no room for alpha, so such a source may keep it in plane 4. The blit
  // does not fill that plane here, so it is copied separately.
  if ((source->Flags() & FrameRunLengthMask) == 0 && source->BitsPerPixel() == 16 && alpha && sourceRows &&
      m_Pixels) {
    auto* plane = static_cast<uint8_t*>(std::calloc(size_t(width) * size_t(height), 1));
    if (plane) {
      for (int32_t y = 0; y < height; ++y) {
        const int64_t sy2 = int64_t(s.top) + y;
        // Rows and columns outside the source keep the alpha 0 that calloc gave them.
        if (sy2 < 0 || sy2 >= source->Height()) continue;
        for (int32_t x = 0; x < width; ++x) {
          const int64_t sx2 = int64_t(s.left) + x;
          // The source's alpha is found through the same row table as its pixels, while the new
          // plane is packed at this frame's width.
          if (sx2 >= 0 && sx2 < source->Width()) plane[y * width + x] = alpha[sourceRows[sy2] + sx2];
        }
      }
      // The frame owns the plane from here on. It gets no row table of its own.
      SetPlane(4, plane, nullptr);
    }
  }
  // When the source has no palette, one this frame already had stays.
  if (const CColorTable* palette = source->GetPalette()) SetPalette(*palette);
}

void CFrame::CopyFrom(CFrameInterface* source) {
  CRect bounds;
  source->GetBounds(&bounds);
  // Read before the copy, which resets this frame's hot spot: when source is this frame, the
  // values would be lost.
  const int32_t hx = source->HotSpotX(), hy = source->HotSpotY();
  CopyRegionFrom(source, bounds);
  SetHotSpotOffset(hx, hy);
}

void CFrame::GetOpaqueBounds(CRect* bounds) const {
  const int bytes = BytesPerPixel();
  // In a plain 32-bit frame the alpha byte decides, so coloured pixels with alpha 0 do not count.
  // Elsewhere the test is a non-zero answer from GetPixelValue.
  const bool byAlpha = bytes == 4 && RunLengthKind() == 0;
  auto opaque = [&](int32_t x, int32_t y) {
    if (byAlpha) return m_Pixels[(intptr_t(m_RowOffsets[y]) + x) * 4 + 3] != 0;
    // The loops use pixel coordinates and GetPixelValue subtracts the hot spot, so it is added
    // first. The box returned is in pixel coordinates too.
    return GetPixelValue(x + m_HotSpotX, y + m_HotSpotY) != 0;
  };
  auto rowHas = [&](int32_t y) {
    for (int32_t x = 0; x < m_Width; ++x)
      if (opaque(x, y)) return true;
    return false;
  };
  auto columnHas = [&](int32_t x, int32_t top, int32_t bottom) {
    for (int32_t y = top; y < bottom; ++y)
      if (opaque(x, y)) return true;
    return false;
  };
  *bounds = CRect{0, 0, 0, 0};
  if (!m_Pixels || !m_RowOffsets || !bytes) return;
  int32_t top = 0;
  while (top < m_Height && !rowHas(top)) ++top;
  // Nothing is opaque, so the empty box stands. From here on at least one opaque pixel exists,
  // which is why the three searches below need no limit of their own.
  if (top == m_Height) return;
  int32_t bottom = m_Height;
  while (!rowHas(bottom - 1)) --bottom;
  int32_t left = 0;
  while (!columnHas(left, top, bottom)) ++left;
  int32_t right = m_Width;
  while (!columnHas(right - 1, top, bottom)) --right;
  *bounds = CRect{left, top, right, bottom};
}

bool KeepArea(CFrame* kept, CFrameInterface* source, const CRect& area, int32_t minSide) {
  if (!kept || !source || IsEmptyRect(area)) return false;
  // The source's depth is kept so that the area can be put back unchanged.
  const int32_t w = area.right - area.left, h = area.bottom - area.top, bits = source->BitsPerPixel();
  // The kept frame only grows while the depth stays the same, and never below minSide, so areas of
  // varying size seldom need a new block. A 40 x 20 area with minSide 64 makes it 64 x 64.
  if (kept->Width() < w || kept->Height() < h || kept->BitsPerPixel() != bits)
    kept->Create(std::max({w, kept->Width(), minSide}), std::max({h, kept->Height(), minSide}), bits);
  CRect from = area, to{0, 0, w, h};
  // Blit shrinks the rectangle to what it could read, so a difference means that part of the area
  // was not kept, and the answer is false.
  return kept->Pixels() && kept->Blit(source, &from, &to, PlainCopyBlitType()) && SameRect(from, area);
}

bool PutAreaBack(CFrameInterface* target, CFrame* kept, const CRect& area) {
  if (!target || !kept || IsEmptyRect(area)) return false;
  // The counterpart of KeepArea, which stored the area at the kept frame's top left corner; the
  // same area must be given. True only if nothing was clipped.
  CRect from{0, 0, area.right - area.left, area.bottom - area.top}, to = area;
  return target->Blit(kept, &from, &to, PlainCopyBlitType()) && SameRect(to, area);
}

bool CFrame::HasVisiblePixels() const {
  const int bytes = BytesPerPixel();
  // 16-bit frames answer false (their visibility is the alpha plane's).
  if (!m_Pixels || !m_RowOffsets || !bytes || bytes == 2 || RunLengthKind() != 0) return false;
  // At 8 and 24 bits any byte other than 0 makes the frame visible, so one that is all index 0 or
  // all black counts as having nothing to show.
  for (int32_t y = 0; y < m_Height; ++y) {
    const uint8_t* p = m_Pixels + intptr_t(m_RowOffsets[y]) * bytes;
    for (int32_t i = 0; i < m_Width * bytes; ++i) {
      // 32 bits: only the alpha bytes count.
      if (bytes == 4 && (i & 3) != 3) continue;
      if (p[i]) return true;
    }
  }
  return false;
}

}  // namespace ql
