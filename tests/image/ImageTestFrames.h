// Small hand-made frames for the load-filter and depth-conversion tests: plain
// frames from pixel lists, run-length frames from code rows, pixel reads, and
// the frame-depth and process-table guards.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "blit/Color.h"
#include "image/Frame.h"

namespace ql::test {

struct Bgra {
  uint8_t b, g, r, a;
};

// A plain frame of the given bits whose pixels (row order) are the bytes of
// values: each value is little-endian in BytesPerPixel bytes.
inline void FillPlain(CFrame* frame, int width, int height, int bits, const std::vector<uint32_t>& values) {
  frame->Create(width, height, bits);
  const int bytes = bits / 8;
  for (size_t i = 0; i < values.size() && i < size_t(width) * size_t(height); ++i)
    for (int k = 0; k < bytes; ++k) frame->Pixels()[i * size_t(bytes) + size_t(k)] = uint8_t(values[i] >> (8 * k));
}

inline uint32_t PackBgra(Bgra p) {
  return uint32_t(p.b) | uint32_t(p.g) << 8 | uint32_t(p.r) << 16 | uint32_t(p.a) << 24;
}

inline void FillPlain32(CFrame* frame, int width, int height, const std::vector<Bgra>& pixels) {
  std::vector<uint32_t> values;
  for (const Bgra& p : pixels) values.push_back(PackBgra(p));
  FillPlain(frame, width, height, 32, values);
}

// Pixel i of a plain frame (pitch = width), bytes little-endian.
inline uint32_t PlainPixel(const CFrame& frame, int i) {
  const int bytes = frame.BytesPerPixel();
  uint32_t v = 0;
  for (int k = 0; k < bytes; ++k) v |= uint32_t(frame.Pixels()[size_t(i) * size_t(bytes) + size_t(k)]) << (8 * k);
  return v;
}

// A run-length block (u32 size, then the rows' codes in order) and its row table.
struct CodedPlane {
  std::vector<uint8_t> bytes;
  std::vector<int32_t> rows;
};

inline CodedPlane MakePlane(const std::vector<std::vector<uint8_t>>& rowCodes) {
  CodedPlane plane;
  plane.bytes.resize(4);
  for (const auto& row : rowCodes) {
    plane.rows.push_back(int32_t(plane.bytes.size()));
    plane.bytes.insert(plane.bytes.end(), row.begin(), row.end());
  }
  const uint32_t size = uint32_t(plane.bytes.size());
  for (int k = 0; k < 4; ++k) plane.bytes[size_t(k)] = uint8_t(size >> (8 * k));
  return plane;
}

// Heap copies that a frame takes over (row tables keep at least two entries).
inline uint8_t* HeapBlock(const CodedPlane& plane) {
  auto* block = static_cast<uint8_t*>(std::malloc(plane.bytes.size()));
  std::memcpy(block, plane.bytes.data(), plane.bytes.size());
  return block;
}
inline int32_t* HeapRows(const CodedPlane& plane) {
  const size_t n = plane.rows.size() < 2 ? 2 : plane.rows.size();
  auto* rows = static_cast<int32_t*>(std::calloc(n, sizeof(int32_t)));
  std::memcpy(rows, plane.rows.data(), plane.rows.size() * sizeof(int32_t));
  return rows;
}

// planes[0] is the main plane, planes[1..4] planes 1 to 4 (empty: absent).
inline void MakeRunLengthFrame(CFrame* frame, int width, int height, int bits, uint32_t kind,
                               const CodedPlane* planes[5]) {
  frame->FreePixels();
  frame->SetSize(width, height);
  frame->SetFlags(kind);
  frame->SetBitsPerPixel(bits);
  frame->SetPixels(HeapBlock(*planes[0]));
  frame->SetRowOffsetTable(HeapRows(*planes[0]));
  for (int i = 1; i <= 4; ++i)
    if (planes[i]) frame->SetPlane(i, HeapBlock(*planes[i]), HeapRows(*planes[i]));
}

inline std::vector<uint8_t> BlockBytes(const uint8_t* block) {
  if (!block) return {};
  const uint32_t size =
      uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 | uint32_t(block[3]) << 24;
  return std::vector<uint8_t>(block, block + size);
}

inline std::vector<int32_t> RowTable(const int32_t* rows, int height) {
  return rows ? std::vector<int32_t>(rows, rows + height) : std::vector<int32_t>();
}

// Sets the frame depth while alive.
class FrameDepthScope {
 public:
  explicit FrameDepthScope(int bits) : previous_(GetFrameBitDepth()) { SetFrameBitDepth(bits); }
  ~FrameDepthScope() { SetFrameBitDepth(previous_); }

 private:
  int previous_;
};

// Fills a process-wide table with a palette while alive, then empties it.
class PaletteScope {
 public:
  PaletteScope(CColorTable& table, const std::vector<Bgra>& entries) : table_(table) {
    table_.SetType(ColorTablePalette);
    std::memset(table_.GetData(), 0, 768);
    for (size_t i = 0; i < entries.size(); ++i)
      table_.SetPaletteEntry(int(i), entries[i].r, entries[i].g, entries[i].b);
  }
  ~PaletteScope() { table_.SetType(ColorTableEmpty); }

 private:
  CColorTable& table_;
};

}  // namespace ql::test
