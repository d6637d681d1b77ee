// Depth conversion of frames in place: plain pixel arrays (with the optional
// ditherer) and the coded planes of run-length frames, whose blocks only shrink.
#include "image/DepthConversion.h"

#include <cstdlib>
#include <cstring>

#include "blit/Color.h"
#include "blit/ExpandTables.h"
#include "image/FloydSteinbergDitherer.h"
#include "image/Frame.h"

namespace ql {

namespace {

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Store565(uint8_t* out, uint32_t v) { out[0] = uint8_t(v), out[1] = uint8_t(v >> 8); }

// 8-bit channels of a pixel of 2 (565), 3 or 4 (B, G, R, A) bytes.
void ChannelsOf(const uint8_t* p, int bytes, int* r, int* g, int* b) {
  if (bytes == 2) {
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
    *r = int(Expand5To8Table[v >> 11]), *g = int(Expand6To8Table[v >> 5 & 63]), *b = int(Expand5To8Table[v & 31]);
  } else {
    *r = p[2], *g = p[1], *b = p[0];
  }
}

uint8_t NearestConversionIndex(int r, int g, int b) { return g_ConversionColorTable.FindNearest(r, g, b, 1, 255); }

// ------------------------------------------------------------ plain frames

// Rewrites every pixel of a plain frame at the same pixel index, from inBytes
// to outBytes (not more), in row order; fn(in, out) reads a copy of the input.
template <class Fn>
void RewritePlain(CFrame* frame, int inBytes, int outBytes, Fn fn) {
  uint8_t* pixels = frame->Pixels();
  const int32_t* rows = frame->RowOffsets();
  if (!pixels || !rows) return;
  for (int32_t y = 0; y < frame->Height(); ++y) {
    const intptr_t row = rows[y];
    for (int32_t x = 0; x < frame->Width(); ++x) {
      uint8_t in[4];
      std::memcpy(in, pixels + (row + x) * inBytes, size_t(inBytes));
      fn(in, pixels + (row + x) * outBytes);
    }
  }
}

bool AllAlphasAtLeast(CFrame* frame, uint8_t least) {
  const uint8_t* pixels = frame->Pixels();
  const int32_t* rows = frame->RowOffsets();
  for (int32_t y = 0; y < frame->Height(); ++y)
    for (int32_t x = 0; x < frame->Width(); ++x)
      if (pixels[(intptr_t(rows[y]) + x) * 4 + 3] < least) return false;
  return true;
}

// ------------------------------------------------------------ run-length planes

struct CPlaneRef {
  uint8_t* block = nullptr;
  const int32_t* rows = nullptr;
  int index = 0;  // 0 = the main plane, 1..4
};

CPlaneRef PlaneOf(CFrame* frame, int index) {
  switch (index) {
    case 0: return {frame->Pixels(), frame->RowOffsets(), 0};
    case 1: return {frame->PlaneData1(), frame->PlaneRowOffsets1(), 1};
    case 2: return {frame->PlaneData2(), frame->PlaneRowOffsets2(), 2};
    case 3: return {frame->PlaneData3(), frame->PlaneRowOffsets3(), 3};
    default: return {frame->PlaneData4(), frame->PlaneRowOffsets4(), 4};
  }
}

// Whether every row's codes stay inside the block's recorded size, cover the
// width, and follow the previous row's codes (which the in-place rewrite needs).
bool PlaneHoldsTogether(const CPlaneRef& plane, int32_t width, int32_t height, int pixelBytes) {
  if (!plane.rows) return false;
  const uint32_t size = ReadU32(plane.block);
  uint32_t previousEnd = 4;
  for (int32_t y = 0; y < height; ++y) {
    uint32_t at = uint32_t(plane.rows[y]);
    if (at < previousEnd || at > size) return false;
    int32_t covered = 0;
    while (covered < width) {
      if (at >= size) return false;
      const uint8_t c = plane.block[at++];
      if (c & 0x80) {
        covered += c & 0x7f;
        continue;
      }
      const uint32_t pixels = (c & 0x40) ? uint32_t(c & 0x3f) : 1u;
      if (uint64_t(at) + uint64_t(pixels) * uint32_t(pixelBytes) > size) return false;
      at += pixels * uint32_t(pixelBytes);
      covered += c & 0x3f;
    }
    if (covered != width) return false;
    previousEnd = at;
  }
  return true;
}

enum class EPlaneOutput { KeepCodes, AlphaOnly };

// Rewrites one plane in its own block: codes kept (or dropped, for bare alpha
// bytes), each pixel of inBytes written as fn(in, out) makes it; the new row
// offsets go to rowsOut and the new total size to the block's first 4 bytes.
template <class Fn>
void RewritePlane(const CPlaneRef& plane, int32_t width, int32_t height, int inBytes, EPlaneOutput output, int outBytes,
                  int32_t* rowsOut, Fn fn) {
  uint8_t* block = plane.block;
  uint32_t out = 4;
  for (int32_t y = 0; y < height; ++y) {
    uint32_t at = uint32_t(plane.rows[y]);
    rowsOut[y] = int32_t(out);
    int32_t covered = 0;
    while (covered < width) {
      const uint8_t c = block[at++];
      if (c & 0x80) {
        if (output == EPlaneOutput::KeepCodes) block[out++] = c;
        covered += c & 0x7f;
        continue;
      }
      if (output == EPlaneOutput::KeepCodes) block[out++] = c;
      const int32_t pixels = (c & 0x40) ? (c & 0x3f) : 1;
      for (int32_t i = 0; i < pixels; ++i, at += uint32_t(inBytes)) {
        uint8_t in[4];
        std::memcpy(in, block + at, size_t(inBytes));
        if (output == EPlaneOutput::AlphaOnly)
          block[out++] = in[3];
        else
          fn(in, block + out), out += uint32_t(outBytes);
      }
      covered += c & 0x3f;
    }
  }
  // Row tables of one-row frames keep a second entry (the end).
  if (height < 2) rowsOut[1] = int32_t(out);
  WriteU32(block, out);
}

// One plane's part in a run-length conversion.
struct CPlaneJob {
  int index;
  EPlaneOutput output;
};

// Checks every plane first, so that a frame is rewritten whole or not at all;
// absent planes are skipped. False leaves the frame as it was.
template <class Fn>
bool ConvertPlanes(CFrame* frame, const CPlaneJob* jobs, int jobCount, int inBytes, int outBytes, Fn fn) {
  const int32_t width = frame->Width(), height = frame->Height();
  int32_t* tables[5] = {};
  bool ok = true;
  for (int j = 0; j < jobCount && ok; ++j) {
    const CPlaneRef plane = PlaneOf(frame, jobs[j].index);
    if (!plane.block) continue;
    ok = PlaneHoldsTogether(plane, width, height, inBytes);
    if (ok) {
      tables[j] = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(height > 2 ? height : 2)));
      ok = tables[j] != nullptr;
    }
  }
  if (!ok) {
    for (int32_t* table : tables) std::free(table);
    return false;
  }
  for (int j = 0; j < jobCount; ++j) {
    const CPlaneRef plane = PlaneOf(frame, jobs[j].index);
    if (!plane.block) continue;
    RewritePlane(plane, width, height, inBytes, jobs[j].output, outBytes, tables[j], fn);
    if (plane.index == 0)
      frame->SetRowOffsetTable(tables[j]);
    else
      frame->SetPlane(plane.index, plane.block, tables[j]);
  }
  return true;
}

constexpr CPlaneJob kAlphaPlaneJobs[3] = {
    {0, EPlaneOutput::KeepCodes}, {4, EPlaneOutput::KeepCodes}, {3, EPlaneOutput::AlphaOnly}};
// Plane 3 of a frame whose pixels are already 3 bytes holds bare alpha bytes.
constexpr CPlaneJob kAlphaPlaneJobsConverted[2] = {{0, EPlaneOutput::KeepCodes}, {4, EPlaneOutput::KeepCodes}};
constexpr CPlaneJob kFivePlaneJobs[5] = {{0, EPlaneOutput::KeepCodes},
                                         {1, EPlaneOutput::KeepCodes},
                                         {2, EPlaneOutput::KeepCodes},
                                         {3, EPlaneOutput::KeepCodes},
                                         {4, EPlaneOutput::KeepCodes}};

auto To565 = [](const uint8_t* in, uint8_t* out) { Store565(out, Index565(in[2], in[1], in[0])); };

// ------------------------------------------------------------ by target

void ConvertTo16(CFrame* frame, bool dither) {
  const int bytes = frame->BytesPerPixel();
  const uint32_t kind = frame->RunLengthKind();
  if (kind == 0 && (bytes == 3 || bytes == 4)) {
    if (!dither) {
      RewritePlain(frame, bytes, 2, To565);
    } else {
      CFloydSteinbergDitherer ditherer(uint32_t(frame->Width()), 0.5f, nullptr, nullptr);
      static constexpr int kLevels[3] = {31, 31, 31};
      RewritePlain(frame, bytes, 2, [&ditherer](const uint8_t* in, uint8_t* out) {
        uint8_t r = in[2], g = in[1], b = in[0];
        ditherer.QuantizeToLevels(&r, &g, &b, kLevels);
        Store565(out, Index565(r, g, b));
      });
    }
  } else if (kind == FrameRunLengthAlphaPlane && bytes == 4) {
    if (!ConvertPlanes(frame, kAlphaPlaneJobs, 3, 4, 2, To565)) return;
  } else if (kind == FrameRunLengthAlphaPlane && bytes == 3) {
    if (!ConvertPlanes(frame, kAlphaPlaneJobsConverted, 2, 3, 2, To565)) return;
  } else {
    return;
  }
  frame->SetBitsPerPixel(16);
}

void ConvertTo24(CFrame* frame) {
  const uint32_t kind = frame->RunLengthKind();
  if (frame->BitsPerPixel() != 32) return;
  auto copy3 = [](const uint8_t* in, uint8_t* out) { std::memcpy(out, in, 3); };
  if (kind == 0) {
    // Translucent pixels anywhere keep the whole frame at 32 bits.
    if (!AllAlphasAtLeast(frame, 250)) return;
    RewritePlain(frame, 4, 3, copy3);
  } else if (kind == FrameRunLengthAlphaPlane) {
    if (!ConvertPlanes(frame, kAlphaPlaneJobs, 3, 4, 3, copy3)) return;
  } else {
    return;
  }
  frame->SetBitsPerPixel(24);
}

void ConvertTo8(CFrame* frame, bool dither) {
  const int bytes = frame->BytesPerPixel();
  const uint32_t kind = frame->RunLengthKind();
  if (bytes < 2) return;
  if (kind == 0) {
    if (!dither) {
      RewritePlain(frame, bytes, 1, [bytes](const uint8_t* in, uint8_t* out) {
        int r, g, b;
        ChannelsOf(in, bytes, &r, &g, &b);
        *out = NearestConversionIndex(r, g, b);
      });
    } else {
      CFloydSteinbergDitherer ditherer(uint32_t(frame->Width()), 0.5f, &g_MainPalette, &g_ConversionColorTable);
      RewritePlain(frame, bytes, 1, [bytes, &ditherer](const uint8_t* in, uint8_t* out) {
        int r, g, b;
        ChannelsOf(in, bytes, &r, &g, &b);
        *out = ditherer.MapToPalette(r, g, b);
      });
    }
  } else if (kind == FrameRunLengthFivePlane) {
    auto nearest = [bytes](const uint8_t* in, uint8_t* out) {
      int r, g, b;
      ChannelsOf(in, bytes, &r, &g, &b);
      *out = NearestConversionIndex(r, g, b);
    };
    if (!ConvertPlanes(frame, kFivePlaneJobs, 5, bytes, 1, nearest)) return;
  } else {
    // Alpha-plane frames have no 8-bit form: they stay as they are.
    return;
  }
  frame->SetBitsPerPixel(8);
}

}  // namespace

void ConvertFrameDepth(CFrame* frame, int32_t targetBits, bool dither) {
  if (!frame) return;
  if (!frame->Pixels()) {
    frame->SetBitsPerPixel(targetBits);
    return;
  }
  // Storage borrowed from a file in memory is not ours to rewrite; pixels
  // without a row table cannot be walked.
  if (frame->BitsPerPixel() == targetBits || (frame->Flags() & FrameBorrowedStorage) || !frame->RowOffsets()) return;
  switch (targetBits) {
    case 16: ConvertTo16(frame, dither); break;
    case 24: ConvertTo24(frame); break;
    case 8: ConvertTo8(frame, dither); break;
    default: break;
  }
}

CImageLoadFilter* CConvertDepthFilter::Clone() const {
  return NewLoadFilterNode<CConvertDepthFilter>(IsDithered(), m_TargetBits);
}

bool CConvertDepthFilter::Apply(CFrame* frame, const CRect&) {
  ConvertFrameDepth(frame, m_TargetBits, IsDithered());
  return true;
}

}  // namespace ql
