// TGA reading and writing. Every size and count read from a file is checked
// against the frame and the bytes left before it is used.
#include "image/TgaFile.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "blit/Color.h"
#include "blit/NormalBlitType.h"
#include "files/FileHandle.h"
#include "image/Frame.h"

namespace ql {

namespace {

constexpr uint32_t kMaxTgaFileBytes = uint32_t(kMaxFramePixelBytes);

uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

CTgaHeader ParseHeader(const uint8_t* p) {
  CTgaHeader h;
  h.idLength = p[0];
  h.colorMapType = p[1];
  h.imageType = p[2];
  h.firstEntry = ReadU16(p + 3);
  h.colorMapLength = ReadU16(p + 5);
  h.colorMapEntrySize = p[7];
  h.xOrigin = ReadU16(p + 8);
  h.yOrigin = ReadU16(p + 10);
  h.width = ReadU16(p + 12);
  h.height = ReadU16(p + 14);
  h.pixelDepth = p[16];
  h.descriptor = p[17];
  return h;
}

// Bounded reads over the file's bytes.
struct Reader {
  const uint8_t* data;
  uint32_t length;
  uint32_t position;
  const uint8_t* Take(uint32_t n) {
    if (n > length - position) return nullptr;
    const uint8_t* p = data + position;
    position += n;
    return p;
  }
};

// One row of raw pixels or run-length packets into out (width x bytes).
bool DecodeRow(Reader& in, uint8_t* out, uint32_t width, uint32_t bytes, bool packed) {
  if (!packed) {
    const uint8_t* p = in.Take(width * bytes);
    if (!p) return false;
    std::memcpy(out, p, size_t(width) * bytes);
    return true;
  }
  for (uint32_t x = 0; x < width;) {
    const uint8_t* h = in.Take(1);
    if (!h) return false;
    const uint32_t count = (h[0] & 0x7fu) + 1;
    if (count > width - x) return false;  // a packet never crosses its row
    if (h[0] & 0x80) {
      const uint8_t* p = in.Take(bytes);
      if (!p) return false;
      for (uint32_t i = 0; i < count; ++i) std::memcpy(out + size_t(x + i) * bytes, p, bytes);
    } else {
      const uint8_t* p = in.Take(count * bytes);
      if (!p) return false;
      std::memcpy(out + size_t(x) * bytes, p, size_t(count) * bytes);
    }
    x += count;
  }
  return true;
}

bool Fail(CFrame* frame) {
  frame->FreePixels();
  return false;
}

// ------------------------------------------------------------ writing

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

// Equal pixels from p on, at most the rest of the row and 128.
uint32_t RunLength(const uint8_t* p, uint32_t left, uint32_t bytes) {
  uint32_t n = 1;
  while (n < left && n < 128 && std::memcmp(p, p + size_t(n) * bytes, bytes) == 0) ++n;
  return n;
}

void EncodeRow(std::vector<uint8_t>& out, const uint8_t* row, uint32_t width, uint32_t bytes, uint32_t minRun) {
  for (uint32_t x = 0; x < width;) {
    const uint32_t run = RunLength(row + size_t(x) * bytes, width - x, bytes);
    if (run >= minRun) {
      out.push_back(uint8_t(0x80 | (run - 1)));
      out.insert(out.end(), row + size_t(x) * bytes, row + size_t(x + 1) * bytes);
      x += run;
      continue;
    }
    uint32_t end = x + 1;
    while (end < width && end - x < 128 && RunLength(row + size_t(end) * bytes, width - end, bytes) < minRun) ++end;
    out.push_back(uint8_t(end - x - 1));
    out.insert(out.end(), row + size_t(x) * bytes, row + size_t(end) * bytes);
    x = end;
  }
}

}  // namespace

bool DecodeTga(CFrame* frame, const uint8_t* data, uint32_t length) {
  if (!frame) return false;
  if (!data || length < kTgaHeaderSize) return Fail(frame);
  const CTgaHeader h = ParseHeader(data);
  Reader in{data, length, kTgaHeaderSize};
  if (!in.Take(h.idLength)) return Fail(frame);

  const bool mapped = h.colorMapType == 1;
  const bool packed = h.imageType == 9 || h.imageType == 10;
  uint32_t bits;
  if (!mapped && h.colorMapType == 0 && (h.imageType == 2 || h.imageType == 10) &&
      (h.pixelDepth == 24 || h.pixelDepth == 32))
    bits = h.pixelDepth;
  else if (mapped && (h.imageType == 1 || h.imageType == 9) && h.pixelDepth == 8 && h.colorMapEntrySize == 24 &&
           h.firstEntry == 0 && h.colorMapLength >= 1 && h.colorMapLength <= 256)
    bits = 8;
  else
    return Fail(frame);

  const uint8_t* map = nullptr;
  if (mapped && !(map = in.Take(uint32_t(h.colorMapLength) * 3))) return Fail(frame);
  if (h.width == 0 || h.height == 0) return Fail(frame);
  const uint32_t bytes = bits / 8;
  // A raw image must fit in what is left of the file; a packed one needs at
  // least two bytes per packet, one packet per 128 pixels of each row.
  const uint64_t pixels = uint64_t(h.width) * h.height;
  const uint64_t least = packed ? uint64_t(h.height) * ((h.width + 127u) / 128u) * (1 + bytes) : pixels * bytes;
  if (least > length - in.position) return Fail(frame);

  frame->Create(h.width, h.height, int(bits));
  if (!frame->Pixels() || frame->Width() != h.width || frame->Height() != h.height) return Fail(frame);
  const CBlitSurface surface = frame->PixelSurface();
  const bool topFirst = (h.descriptor & kTgaTopRowFirst) != 0;
  for (uint32_t r = 0; r < h.height; ++r) {
    const uint32_t y = topFirst ? r : h.height - 1 - r;
    if (!DecodeRow(in, surface.PixelAt(0, int32_t(y)), h.width, bytes, packed)) return Fail(frame);
  }
  if (mapped) {
    CColorTable palette;
    palette.SetType(ColorTablePalette);
    for (uint32_t i = 0; i < 256; ++i) {
      const uint8_t* e = i < h.colorMapLength ? map + i * 3 : nullptr;
      palette.SetPaletteEntry(int(i), e ? e[2] : 0, e ? e[1] : 0, e ? e[0] : 0);
    }
    frame->SetPalette(palette);
  }
  return true;
}

bool LoadTGA(CFrame* frame, const char* path, const CColorTable* colorTable, uint32_t openFlags) {
  if (!frame || !path) return false;
  CFileHandle file;
  if (!file.Open(path, openFlags | FileOpenRead)) return false;
  const uint32_t length = file.GetLength();
  if (length < kTgaHeaderSize || length > kMaxTgaFileBytes) return Fail(frame);
  std::vector<uint8_t> data(length);
  if (file.Read(data.data(), length) != length) return Fail(frame);
  if (!DecodeTga(frame, data.data(), length)) return false;
  if (colorTable && colorTable->HasData()) frame->SetPalette(*colorTable);
  return frame->Pixels() != nullptr;
}

bool WriteCompressedTga(CFrame* frame, CFileHandle* output) {
  if (!frame || !output || !frame->Pixels() || frame->Width() <= 0 || frame->Height() <= 0) return false;
  CFrame copy;
  CFrame* source = frame;
  if (frame->RunLengthKind() != 0 || frame->BitsPerPixel() == 16) {
    copy.Create(frame->Width(), frame->Height(), frame->BitsPerPixel() == 16 ? 24 : frame->BitsPerPixel());
    CRect bounds;
    frame->GetBounds(&bounds);
    copy.BlitFrameAt(frame, -bounds.left, -bounds.top, g_NormalBlitType);
    if (const CColorTable* palette = frame->GetPalette()) copy.SetPalette(*palette);
    source = &copy;
  }
  const int bits = source->BitsPerPixel();
  if ((bits != 8 && bits != 24 && bits != 32) || !source->Pixels()) return false;
  const uint32_t width = uint32_t(source->Width()), height = uint32_t(source->Height());
  const uint32_t bytes = uint32_t(bits) / 8;

  std::vector<uint8_t> out;
  out.reserve(kTgaHeaderSize + 768 + size_t(width) * height * bytes / 2);
  out.push_back(0);                        // identifier length
  out.push_back(bits == 8 ? 1 : 0);        // colour-map type
  out.push_back(bits == 8 ? 9 : 10);       // image type
  Put16(out, 0);                           // first entry
  Put16(out, bits == 8 ? 256 : 0);         // colour-map length
  out.push_back(bits == 8 ? 24 : 0);       // entry size
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, width);
  Put16(out, height);
  out.push_back(uint8_t(bits));
  out.push_back(0);  // bottom row first
  if (bits == 8) {
    const CColorTable* palette = source->GetPalette();
    const uint8_t* stored = palette && palette->HasData() && palette->GetType() == ColorTablePalette
                                ? palette->GetData()
                                : nullptr;
    for (uint32_t i = 0; i < 256; ++i)
      for (uint32_t c = 0; c < 3; ++c) out.push_back(stored ? stored[i * 3 + c] : uint8_t(i));
  }
  const CBlitSurface surface = source->PixelSurface();
  for (uint32_t r = height; r-- > 0;) EncodeRow(out, surface.PixelAt(0, int32_t(r)), width, bytes, bits == 8 ? 3 : 2);
  return output->Write(out.data(), uint32_t(out.size())) == out.size();
}

bool SaveCompressedTGA(CFrame* frame, const char* path, uint32_t openFlags) {
  if (!path) return false;
  CFileHandle file;
  if (!file.Open(path, openFlags | FileOpenCreate | FileOpenWrite)) return false;
  const bool written = WriteCompressedTga(frame, &file);
  return file.CloseChecked() && written;
}

}  // namespace ql
