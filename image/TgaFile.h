// TGA files of frames: the reader (uncompressed and run-length true-colour
// images, and our own colour-mapped 8-bit files) and the run-length writer.
#pragma once

#include <cstdint>

namespace ql {

class CColorTable;
class CFileHandle;
class CFrame;

// The 18-byte header.
struct CTgaHeader {
  uint8_t idLength = 0, colorMapType = 0, imageType = 0;
  uint16_t firstEntry = 0, colorMapLength = 0;
  uint8_t colorMapEntrySize = 0;
  uint16_t xOrigin = 0, yOrigin = 0, width = 0, height = 0;
  uint8_t pixelDepth = 0, descriptor = 0;
};
inline constexpr uint32_t kTgaHeaderSize = 18;
inline constexpr uint8_t kTgaTopRowFirst = 0x20;

// Decodes a whole file in memory into the frame at the file's depth (24 or 32
// bits; 8 bits with the file's colour map as the frame's palette). False, the
// frame emptied, for anything that is not such a file or is cut short, and
// for run-length packets that cross the end of a row (whose index, counted
// in the file's order, goes to overrunRow when given; else it stays -1).
bool DecodeTga(CFrame* frame, const uint8_t* data, uint32_t length, int32_t* overrunRow = nullptr);
// The header of a whole file in memory; false when it is shorter than one.
bool ReadTgaHeader(const uint8_t* data, uint32_t length, CTgaHeader* header);

// The process-wide buffer CFrame::LoadTGA reads files into (tests look at it).
struct CTgaLoadBufferState {
  uint32_t capacity;
  bool busy;
};
CTgaLoadBufferState GetTgaLoadBufferState();

// Writes the frame as a run-length TGA at the handle's position: 8 bits with a
// colour map (the frame's palette, else a grey ramp), 24 and 32 bits as they
// are; 16-bit frames go through a 24-bit copy. Other depths fail.
bool WriteCompressedTga(CFrame* frame, CFileHandle* output);
// The same into a file created at path (FileOpenCreate | FileOpenWrite added).
bool SaveCompressedTGA(CFrame* frame, const char* path, uint32_t openFlags);

}  // namespace ql
