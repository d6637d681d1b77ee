// TGA reading and writing. Every size and count read from a file is checked
// against the frame and the bytes left before it is used.
#include "image/TgaFile.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "blit/Color.h"
#include "blit/NormalBlitType.h"
#include "core/FatalError.h"
#include "files/FileHandle.h"
#include "files/PathQueries.h"
#include "image/Frame.h"
#include "image/ImageLoadFilter.h"

namespace ql {

namespace {

// Decodes TGA bytes into a CFrame and encodes a CFrame back as run-length TGA. CFrame::LoadTGA
// reads the file into one shared buffer, rewrites the file compressed when its image type is 1 or
// 2, then decodes the same bytes into the frame and applies the load filters. DecodeTga checks the
// header, steps over the identifier and colour map, and hands the rows to DecodeRow. Writing goes
// the other way: WriteCompressedTga builds the whole image in memory through EncodeRow and
// SaveCompressedTGA supplies the file. The shared buffer allows one load at a time, guarded by its
// busy flag.
constexpr uint32_t kMaxTgaFileBytes = uint32_t(kMaxFramePixelBytes);

// Low byte first, whatever the machine's byte order: bytes 0x40 0x01 give 0x0140, or 320.
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Reads 18 bytes unchecked; both callers compare the length with kTgaHeaderSize first.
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
    // Position stays at or below length, so the subtraction cannot wrap, whereas position + n
    // could. Taking 0 bytes succeeds even at the end, which a file without an identifier relies
    // on.
    if (n > length - position) return nullptr;
    const uint8_t* p = data + position;
    position += n;
    return p;
  }
};

// One row of raw pixels or run-length packets into out (width x bytes); a
// packet crossing the row's end sets *overrun.
bool DecodeRow(Reader& in, uint8_t* out, uint32_t width, uint32_t bytes, bool packed, bool* overrun) {
  if (!packed) {
    const uint8_t* p = in.Take(width * bytes);
    if (!p) return false;
    std::memcpy(out, p, size_t(width) * bytes);
    return true;
  }
  for (uint32_t x = 0; x < width;) {
    const uint8_t* h = in.Take(1);
    if (!h) return false;
    // The low seven bits hold the count less one, so 0x83 is a run of 4 pixels and 0x03 is 4 raw
    // pixels. A count is at least 1, so the loop ends.
    const uint32_t count = (h[0] & 0x7fu) + 1;
    if (count > width - x) {  // a packet never crosses its row
      *overrun = true;
      return false;
    }
    if (h[0] & 0x80) {
      // A run stores its pixel once, and the loop below repeats it count times.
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

// Empties the frame and returns false, so a failed decode leaves no half-filled image behind.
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

// Each step emits either a run or a raw packet. With minRun 2, the row A A A B C becomes 0x82 A,
// then 0x01 B C. Packets stop at the row's end, as DecodeRow demands.
void EncodeRow(std::vector<uint8_t>& out, const uint8_t* row, uint32_t width, uint32_t bytes, uint32_t minRun) {
  for (uint32_t x = 0; x < width;) {
    const uint32_t run = RunLength(row + size_t(x) * bytes, width - x, bytes);
    if (run >= minRun) {
      out.push_back(uint8_t(0x80 | (run - 1)));
      out.insert(out.end(), row + size_t(x) * bytes, row + size_t(x + 1) * bytes);
      x += run;
      continue;
    }
    // The pixel at x is already known to start no long enough run, so the search begins one
    // further on. The raw packet ends where such a run starts, at 128 pixels or at the row's end.
    uint32_t end = x + 1;
    while (end < width && end - x < 128 && RunLength(row + size_t(end) * bytes, width - end, bytes) < minRun) ++end;
    out.push_back(uint8_t(end - x - 1));
    out.insert(out.end(), row + size_t(x) * bytes, row + size_t(end) * bytes);
    x = end;
  }
}

}  // namespace

bool ReadTgaHeader(const uint8_t* data, uint32_t length, CTgaHeader* header) {
  if (!data || length < kTgaHeaderSize) return false;
  *header = ParseHeader(data);
  return true;
}

bool DecodeTga(CFrame* frame, const uint8_t* data, uint32_t length, int32_t* overrunRow) {
  // Set before the first check, so the early failures also report -1.
  if (overrunRow) *overrunRow = -1;
  if (!frame) return false;
  if (!data || length < kTgaHeaderSize) return Fail(frame);
  const CTgaHeader h = ParseHeader(data);
  Reader in{data, length, kTgaHeaderSize};
  // Steps over the identifier, which lies between the header and the colour map.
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
  // The map must be taken before the pixels because it precedes them in the file. The pointer
  // leads into data, so those bytes must stay in place until the palette is filled below.
  if (mapped && !(map = in.Take(uint32_t(h.colorMapLength) * 3))) return Fail(frame);
  if (h.width == 0 || h.height == 0) return Fail(frame);
  const uint32_t bytes = bits / 8;
  // A raw image must fit in what is left of the file; a packed one needs at
  // least two bytes per packet, one packet per 128 pixels of each row.
  const uint64_t pixels = uint64_t(h.width) * h.height;
  // For a packed 8-bit row 300 pixels wide, (300 + 127) / 128 gives 3 packets of 2 bytes, so 6
  // bytes at least. The sums are 64-bit because width x height x bytes can exceed 32 bits. Testing
  // before Create keeps a tiny file with huge dimensions from causing a large allocation.
  const uint64_t least = packed ? uint64_t(h.height) * ((h.width + 127u) / 128u) * (1 + bytes) : pixels * bytes;
  if (least > length - in.position) return Fail(frame);

  frame->Create(h.width, h.height, int(bits));
  // Create's outcome is judged by the frame itself: the rows below are written by the header's
  // dimensions, so the frame must have exactly those.
  if (!frame->Pixels() || frame->Width() != h.width || frame->Height() != h.height) return Fail(frame);
  const CBlitSurface surface = frame->PixelSurface();
  const bool topFirst = (h.descriptor & kTgaTopRowFirst) != 0;
  for (uint32_t r = 0; r < h.height; ++r) {
    // r counts rows in file order and y is the frame's row. In a bottom-first image of height 4, r
    // = 0 fills row 3.
    const uint32_t y = topFirst ? r : h.height - 1 - r;
    bool overrun = false;
    if (!DecodeRow(in, surface.PixelAt(0, int32_t(y)), h.width, bytes, packed, &overrun)) {
      // Only a crossing packet sets the row. Data that is cut short leaves -1, which is how
      // DecodeOrDie tells the two apart.
      if (overrun && overrunRow) *overrunRow = int32_t(r);
      return Fail(frame);
    }
  }
  if (mapped) {
    CColorTable palette;
    palette.SetType(ColorTablePalette);
    // Fills all 256 entries, those past the file's map with black, so a pixel index beyond a short
    // map still has a defined colour. The file stores blue, green, red, hence the reversed order.
    for (uint32_t i = 0; i < 256; ++i) {
      const uint8_t* e = i < h.colorMapLength ? map + i * 3 : nullptr;
      palette.SetPaletteEntry(int(i), e ? e[2] : 0, e ? e[1] : 0, e ? e[0] : 0);
    }
    frame->SetPalette(palette);
  }
  return true;
}

namespace {

// The one buffer every TGA load reads its file into: it grows to the larger of
// twice its capacity and the file's length (at least 64 KiB) and lives until
// the process ends. Busy while a load runs.
struct CTgaLoadBuffer {
  uint8_t* data = nullptr;
  uint32_t capacity = 0;
  bool busy = false;
  ~CTgaLoadBuffer() { std::free(data); }
  // From a capacity of 65536, a length of 70000 grows it to 131072 and a length of 200000 to
  // exactly 200000.
  bool Reserve(uint32_t length) {
    if (length <= capacity) return true;
    uint64_t grown = uint64_t(capacity) * 2;
    if (grown < length) grown = length;
    if (grown < 65536) grown = 65536;
    auto* bigger = static_cast<uint8_t*>(std::realloc(data, size_t(grown)));
    // A failed realloc leaves the old block valid, so data and capacity still match.
    if (!bigger) return false;
    data = bigger;
    capacity = uint32_t(grown);
    return true;
  }
};

CTgaLoadBuffer& TgaLoadBuffer() {
  static CTgaLoadBuffer buffer;
  return buffer;
}

// Clears the busy flag however the load ends.
struct CTgaLoadScope {
  CTgaLoadBuffer& buffer;
  ~CTgaLoadScope() { buffer.busy = false; }
};

[[noreturn]] void WriteProtectedTga(const char* path) {
  CTextString text;
  text.Format("'%s' is an uncompressed TGA and is write protected.", path);
  text += "  The game automatically creates compressed TGAs when it finds uncompressed ones.";
  text += "  This TGA was checked into source safe without being run in the game.";
  text += "  You need to check it out and re-run the game.";
  FatalDataError("Fatal Error loading a frame", text.GetText());
}

[[noreturn]] void CorruptTga(const char* path, int32_t row) {
  CTextString text;
  text.Format("The TGA you loaded '%s' is corrupt (line %d).", path, int(row));
  FatalDataError("FATAL ERROR", text.GetText());
}

// Decodes, making a packet that crosses its row fatal.
bool DecodeOrDie(CFrame* frame, const uint8_t* data, uint32_t length, const char* path) {
  int32_t overrunRow = -1;
  const bool decoded = DecodeTga(frame, data, length, &overrunRow);
  // Tested before the result is returned, so a crossing packet ends in the fatal error while other
  // bad data is an ordinary false.
  if (overrunRow >= 0) CorruptTga(path, overrunRow);
  return decoded;
}

}  // namespace

CTgaLoadBufferState GetTgaLoadBufferState() { return {TgaLoadBuffer().capacity, TgaLoadBuffer().busy}; }

bool CFrame::LoadTGA(const char* path, CImageLoadFilter* chain, const CColorTable* colorTable, uint32_t openFlags) {
  if (!path) return false;
  CTgaLoadBuffer& buffer = TgaLoadBuffer();
  // A nested load would overwrite or move the bytes the outer one is decoding. The flag stays set
  // while the filters run, so a filter that loads a TGA ends here too.
  if (buffer.busy) FatalDataError("Fatal Error loading a Frame", "There was load recursion in the TGA loader");
  buffer.busy = true;
  CTgaLoadScope scope{buffer};

  uint32_t length = 0;
  {
    // The inner block ends the read handle's life before the same path may be opened for writing
    // below.
    CFileHandle file;
    // A file that does not open leaves the frame as it was; the failures after this point empty
    // it.
    if (!file.Open(path, openFlags | FileOpenRead)) return false;
    length = file.GetLength();
    // The order matters: Reserve must provide the room before Read fills it. The lower bound also
    // means ReadTgaHeader below cannot fail.
    if (length < kTgaHeaderSize || length > kMaxTgaFileBytes || !buffer.Reserve(length) ||
        file.Read(buffer.data, length) != length) {
      FreePixels();
      return false;
    }
  }
  CTgaHeader header;
  ReadTgaHeader(buffer.data, length, &header);
  // An uncompressed image is rewritten compressed where it lies.
  if (header.imageType == 1 || header.imageType == 2) {
    // A separate frame holds the image as stored, so the rewritten file contains neither the
    // filters' changes nor the caller's colour table.
    CFrame raw;
    if (DecodeOrDie(&raw, buffer.data, length, path)) {
      if (MountedFileExists(path, openFlags) || !IsPathWritable(path, openFlags)) WriteProtectedTga(path);
      SaveCompressedTGA(&raw, path, openFlags & ~uint32_t(FileOpenRead));
    }
  }
  // Decodes from the buffer again, which still holds the original bytes, so the rewrite does not
  // affect this load.
  if (!DecodeOrDie(this, buffer.data, length, path)) return false;
  (chain ? chain : GetDefaultFrameLoadFilters())->Apply(this);
  // Comes after the filters, so the caller's colours replace any palette the file or the chain
  // set.
  if (colorTable && colorTable->HasData()) SetPalette(*colorTable);
  return Pixels() != nullptr;
}

bool WriteCompressedTga(CFrame* frame, CFileHandle* output) {
  if (!frame || !output || !frame->Pixels() || frame->Width() <= 0 || frame->Height() <= 0) return false;
  CFrame copy;
  CFrame* source = frame;
  // EncodeRow needs plain rows of whole-byte pixels, so run-length frames are unpacked by a blit
  // and 16-bit ones widened to 24.
  if (frame->RunLengthKind() != 0 || frame->BitsPerPixel() == 16) {
    copy.Create(frame->Width(), frame->Height(), frame->BitsPerPixel() == 16 ? 24 : frame->BitsPerPixel());
    CRect bounds;
    frame->GetBounds(&bounds);
    // The negated corner moves the frame's bounds to the copy's origin: with left = -10 the blit
    // goes to x = 10.
    copy.BlitFrameAt(frame, -bounds.left, -bounds.top, g_NormalBlitType);
    if (const CColorTable* palette = frame->GetPalette()) copy.SetPalette(*palette);
    source = &copy;
  }
  const int bits = source->BitsPerPixel();
  // 16-bit frames have become 24-bit by now. This also catches a copy whose pixels could not be
  // created.
  if ((bits != 8 && bits != 24 && bits != 32) || !source->Pixels()) return false;
  const uint32_t width = uint32_t(source->Width()), height = uint32_t(source->Height());
  const uint32_t bytes = uint32_t(bits) / 8;

  std::vector<uint8_t> out;
  // Only a guess at half the raw size, with 768 bytes for a colour map; the vector grows if the
  // packets need more.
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
    // A colour table of another type, or one without data, is passed over in favour of the grey
    // ramp.
    const uint8_t* stored = palette && palette->HasData() && palette->GetType() == ColorTablePalette
                                ? palette->GetData()
                                : nullptr;
    for (uint32_t i = 0; i < 256; ++i)
      for (uint32_t c = 0; c < 3; ++c) out.push_back(stored ? stored[i * 3 + c] : uint8_t(i));
  }
  const CBlitSurface surface = source->PixelSurface();
  // Rows go out last to first to match the descriptor of 0. At 8 bits a run of two costs as much
  // as two raw pixels and would split a raw packet: A B B C takes 5 bytes as one packet but 6 as
  // three, hence the minimum of 3.
  for (uint32_t r = height; r-- > 0;) EncodeRow(out, surface.PixelAt(0, int32_t(r)), width, bytes, bits == 8 ? 3 : 2);
  return output->Write(out.data(), uint32_t(out.size())) == out.size();
}

bool SaveCompressedTGA(CFrame* frame, const char* path, uint32_t openFlags) {
  if (!path) return false;
  CFileHandle file;
  if (!file.Open(path, openFlags | FileOpenCreate | FileOpenWrite)) return false;
  const bool written = WriteCompressedTga(frame, &file);
  // CloseChecked comes first so that it runs even when the writing failed; success needs both.
  return file.CloseChecked() && written;
}

}  // namespace ql
