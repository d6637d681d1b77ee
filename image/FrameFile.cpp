// CFrame's file operations: the ".Frame" container, the ".frm" cache body and
// the load rule between them (a cache is used when its time equals the source's).
#include "image/FrameFile.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/DataLimits.h"
#include "files/CompressedBlock.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "files/PathQueries.h"
#include "image/DepthConversion.h"
#include "image/Frame.h"
#include "image/ImageLoadFilter.h"
#include "image/JpegCoding.h"
#include "image/RunLengthEncode.h"
#include "image/ScaledFrameCache.h"
#include "platform/Platform.h"

namespace ql {

namespace {

// The flag bits a cache header may carry. ReadFrameFile clears FrameBorrowedStorage first and then
// refuses a header with a bit outside this mask.
constexpr uint32_t kStoredFlagMask = FrameFormatMask | FrameRunLengthMask;

// Put together byte by byte, low byte first, so the result depends on neither the machine's byte
// order nor the address: 0x34, 0x12 gives 0x1234.
uint16_t LoadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void StoreU16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void StoreU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Frees its block at whichever return is taken. std::free accepts null, so a guard may be set up
// before the pointer is tested.
struct FreeOnExit {
  void* block;
  ~FreeOnExit() { std::free(block); }
};

// A handle over a growing memory block.
bool OpenMemoryHandle(CFileHandle* handle) { return handle->Attach(new CMemoryStream, FileOpenRead | FileOpenWrite); }
// The cast is unchecked: the handle must come from OpenMemoryHandle. The bytes belong to the
// stream, so they are to be used while the handle is still open.
const uint8_t* MemoryBytes(const CFileHandle& handle) {
  return static_cast<const CMemoryStream*>(handle.GetStream())->GetData();
}

// Leaves in rest the path relative to the cache folder, the form OpenConfined takes in
// WriteCompiledFile. The "/" in the prefix keeps a sibling folder whose name merely begins the
// same from matching.
bool SkipsCacheFolder(const CTextString& path, CTextString* rest) {
  CTextString prefix(GetCacheFolderName());
  prefix += "/";
  *rest = path;
  return rest->StripPrefix(prefix);
}

// The lossless form: mode 1, one block of the R, G, B, A planes, width, height.
bool WriteLosslessContainer(const CFrame& frame, CFileHandle* out) {
  // Pixels are indexed below as one unbroken run of n, which holds because WriteFrameContainer
  // refuses a frame whose pitch differs from its width.
  const uint32_t n = uint32_t(frame.Width()) * uint32_t(frame.Height());
  auto* planes = static_cast<uint8_t*>(std::malloc(size_t(n) * 4 + 1));
  if (!planes) return false;
  FreeOnExit keep{planes};
  static constexpr int kByteOfPlane[4] = {2, 1, 0, 3};  // R, G, B, A of B, G, R, A pixels
  const uint8_t* pixels = frame.Pixels();
  for (int plane = 0; plane < 4; ++plane) {
    uint8_t* to = planes + size_t(plane) * n;
    for (uint32_t i = 0; i < n; ++i) to[i] = pixels[size_t(i) * 4 + size_t(kByteOfPlane[plane])];
    // Each plane is encoded on its own, so its first byte is stored as it is and the reader can
    // decode the planes separately.
    DeltaEncodePlane(to, n);
  }
  out->WriteU8(kFrameContainerLossless);
  bool ok = CCompressor().WriteCompressedBlock(out, planes, n * 4, 9);
  out->WriteU32(uint32_t(frame.Width()));
  out->WriteU32(uint32_t(frame.Height()));
  return ok;
}

// The lossy form: mode 0, the length field (counting itself), JPEG, alpha block.
bool WriteLossyContainer(CFrame& frame, CFileHandle* out, int quality) {
  out->WriteU8(kFrameContainerLossy);
  // The length is known only after the JPEG is written, so a zero holds its place and is
  // overwritten afterwards. It is measured from p and so includes its own 4 bytes: a JPEG of 1000
  // bytes gives 1004.
  const int64_t p = out->Tell();
  out->WriteU32(0);
  const bool jpeg = SaveJpeg(&frame, out, quality);
  const int64_t end = out->Tell();
  const uint32_t length = uint32_t(end - p);
  out->Seek(p);
  out->WriteU32(length);
  // Back to the end, or the alpha block would overwrite the JPEG.
  out->Seek(end);
  const uint32_t n = uint32_t(frame.Width()) * uint32_t(frame.Height());
  auto* alpha = static_cast<uint8_t*>(std::malloc(size_t(n) + 1));
  if (!alpha) return false;
  FreeOnExit keep{alpha};
  // Alpha goes in a block of its own, without loss: the reader takes just three bytes a pixel from
  // the JPEG.
  for (uint32_t i = 0; i < n; ++i) alpha[i] = frame.Pixels()[size_t(i) * 4 + 3];
  DeltaEncodePlane(alpha, n);
  const bool block = CCompressor().WriteCompressedBlock(out, alpha, n, 9);
  return jpeg && block;
}

// A new 32-bit frame of width x height from planes or from B, G, R bytes and alpha.
bool TakeLosslessPlanes(CFrame* frame, const uint8_t* planes, uint32_t width, uint32_t height) {
  frame->Create(int(width), int(height), 32);
  if (!frame->Pixels()) return false;
  // Cannot wrap: ReadLosslessContainer has matched width x height x 4, computed in 64 bits, with a
  // 32-bit size.
  const uint32_t n = width * height;
  // The pitch counts pixels, hence the factor 4 below. The frame's rows step by the pitch, while
  // the planes are packed by width.
  const int pitch = frame->Pitch();
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = frame->Pixels() + size_t(y) * size_t(pitch) * 4;
    for (uint32_t x = 0; x < width; ++x) {
      const size_t i = size_t(y) * width + x;
      // Planes lie in the order R, G, B, A and pixels in B, G, R, A. In a 2 x 1 image n is 2, so
      // the blue of pixel 1 is byte 2 * 2 + 1 = 5.
      row[x * 4 + 0] = planes[2 * size_t(n) + i];
      row[x * 4 + 1] = planes[size_t(n) + i];
      row[x * 4 + 2] = planes[i];
      row[x * 4 + 3] = planes[3 * size_t(n) + i];
    }
  }
  return true;
}

// A width and height read from a file that an image may have.
bool IsImageSize(uint64_t width, uint64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide;
}

// The size fields are all checked before the planes are inflated: the block's
// unpacked size, and the width and height stored after its packed bytes.
bool ReadLosslessContainer(CFrame* frame, CFileHandle* in) {
  const int64_t block = in->Tell();
  uint32_t packed = 0, size = 0, width = 0, height = 0;
  if (block < 0 || !CCompressor().PeekCompressedBlock(in, &packed, &size)) return false;
  // Jumps over the block's header and packed bytes to the two fields behind it, without unpacking
  // anything.
  if (!in->Seek(block + int64_t(kCompressedBlockHeaderSize) + int64_t(packed)) || !in->ReadU32(&width) ||
      !in->ReadU32(&height))
    return false;
  // The product is taken in 64 bits so that large sides cannot wrap round to a matching size.
  // Equality also guarantees that the four planes fill the block exactly.
  if (!IsImageSize(width, height) || uint64_t(size) != uint64_t(width) * height * 4) return false;
  const int64_t end = in->Tell();
  in->Seek(block);
  uint8_t* planes = CCompressor().ReadCompressedBlock(in, &size, size);
  FreeOnExit keep{planes};
  // Leaves the handle behind the height field, the end of the container, instead of at the end of
  // the block.
  if (!planes || !in->Seek(end)) return false;
  const uint32_t n = width * height;
  for (int plane = 0; plane < 4; ++plane) DeltaDecodePlane(planes + size_t(plane) * n, n);
  return TakeLosslessPlanes(frame, planes, width, height);
}

// The alpha block's unpacked size must be the JPEG's width x height: both are
// checked, against each other and the image bound, before the JPEG is decoded.
bool ReadLossyContainer(CFrame* frame, CFileHandle* in) {
  const int64_t p = in->Tell();
  uint32_t length = 0;
  // The length counts its own 4 bytes, so a smaller value is malformed and would make jpegBytes
  // wrap below.
  if (p < 0 || !in->ReadU32(&length) || length < 4) return false;
  // Bounds the length by what remains of the file from p, before it is used to seek or to
  // allocate.
  if (int64_t(length) > int64_t(in->GetLength()) - p) return false;
  const uint32_t jpegBytes = length - 4;
  uint32_t alphaSize = 0;
  // The alpha block starts where the JPEG ends, at p + length. Its header is looked at first
  // because its unpacked size gives the pixel count to expect.
  if (!in->Seek(p + int64_t(length)) || !CCompressor().PeekCompressedBlock(in, nullptr, &alphaSize)) return false;
  if (alphaSize == 0 || alphaSize > kMaxImageSide * kMaxImageSide) return false;
  // Back to the first JPEG byte, just behind the length field.
  in->Seek(p + 4);
  // The extra byte keeps the request above zero when the length is exactly 4 and there are no JPEG
  // bytes.
  auto* jpeg = static_cast<uint8_t*>(std::malloc(size_t(jpegBytes) + 1));
  FreeOnExit keepJpeg{jpeg};
  if (!jpeg || in->Read(jpeg, jpegBytes) != jpegBytes) return false;
  int width = 0, height = 0;
  uint8_t* bgr = DecodeJpeg(jpeg, jpegBytes, &width, &height, alphaSize);
  FreeOnExit keepBgr{bgr};
  if (!bgr || width <= 0 || height <= 0) return false;
  // No seek is needed: reading exactly jpegBytes has left the handle at the start of the alpha
  // block.
  uint8_t* alpha = CCompressor().ReadCompressedBlock(in, &alphaSize, alphaSize);
  FreeOnExit keepAlpha{alpha};
  const uint64_t n = uint64_t(width) * uint64_t(height);
  // One alpha byte for each decoded pixel; the copy loop below indexes alpha by the JPEG's own
  // width and height and relies on this.
  if (!alpha || uint64_t(alphaSize) != n) return false;
  DeltaDecodePlane(alpha, alphaSize);
  frame->Create(width, height, 32);
  if (!frame->Pixels()) return false;
  const int pitch = frame->Pitch();
  for (int y = 0; y < height; ++y) {
    uint8_t* row = frame->Pixels() + size_t(y) * size_t(pitch) * 4;
    const uint8_t* from = bgr + size_t(y) * size_t(width) * 3;
    const uint8_t* a = alpha + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      row[x * 4 + 0] = from[x * 3 + 0];
      row[x * 4 + 1] = from[x * 3 + 1];
      row[x * 4 + 2] = from[x * 3 + 2];
      row[x * 4 + 3] = a[x];
    }
  }
  return true;
}

// The stored size of a frame's plane k (0 = the pixels) as the cache holds it.
uint32_t StoredPlaneSize(const CFrame& frame, int plane) {
  // Index 0 is the pixels and 1 to 4 the extra planes, the same order as the size fields in the
  // header and as PlaneRows.
  const uint8_t* blocks[5] = {frame.Pixels(), frame.PlaneData1(), frame.PlaneData2(), frame.PlaneData3(),
                              frame.PlaneData4()};
  // A missing plane has size 0, which tells writer and reader alike to skip both its data and its
  // row table.
  if (!blocks[plane]) return 0;
  // A frame that is not run-length encoded stores its pixels alone, padding included: pitch 10,
  // height 4 and 2 bytes a pixel make 80.
  if (frame.RunLengthKind() == 0)
    return plane == 0 ? uint32_t(frame.Pitch()) * uint32_t(frame.Height()) * uint32_t(frame.BytesPerPixel()) : 0;
  // A run-length plane begins with its own total size, that word included; ReadFrameFile checks it
  // against the header.
  return LoadU32(blocks[plane]);
}

const int32_t* PlaneRows(const CFrame& frame, int plane) {
  const int32_t* rows[5] = {frame.RowOffsets(), frame.PlaneRowOffsets1(), frame.PlaneRowOffsets2(),
                            frame.PlaneRowOffsets3(), frame.PlaneRowOffsets4()};
  return rows[plane];
}

// The masked bits must equal one of the four formats as a whole, so a header with no format is
// refused before bytesPerPixel is chosen.
bool IsKnownFormat(uint32_t flags) {
  const uint32_t format = flags & FrameFormatMask;
  return format == FrameFormat8 || format == FrameFormat16 || format == FrameFormat24 || format == FrameFormat32;
}

}  // namespace

// ------------------------------------------------------------ names and helpers

CTextString GetFrameSourcePath(const char* folder, const char* name) {
  CTextString path;
  path.Format("%s/%s/%s.%s", GetCacheFolderName(), folder ? folder : "", name ? name : "", kFrameSourceExtension);
  return path;
}

// Each depth has its own file name, so a cache made for one depth is not picked up for another.
// Depths other than 8, 24 and 32 share the default form: folder "a" and name "b" give
// "a/-b.frm16". A null folder counts as empty.
CTextString GetFrameCachePath(const char* folder, const char* name, bool underCache, int depth) {
  CTextString dir;
  if (underCache) {
    dir = GetCacheFolderName();
    dir += "/";
  }
  dir += folder ? folder : "";
  CTextString path;
  switch (depth) {
    case 8:
      path = dir + "/" + (name ? name : "") + ".frm";
      break;
    case 24:
    case 32:
      path.SetCacheFilePath(dir.GetText(), name, depth == 24 ? ".frm24" : ".frm32");
      break;
    default:
      path = dir + "/-" + (name ? name : "") + ".frm16";
      break;
  }
  return path;
}

// Lossless wins while 95% of its length is at most the lossy length plus 200 bytes, so small
// images lean strongly towards it. A lossy length of 1000 allows (100000 + 20000) / 95 = 1263
// bytes, one of 100000 allows 105473.
bool PrefersLosslessContainer(uint64_t losslessLength, uint64_t lossyLength) {
  return losslessLength <= (100 * lossyLength + 20000) / 95;
}

// Runs from the end so that bytes[i - 1] is still the original value when it is subtracted.
// Differences wrap modulo 256: 10, 12, 11 becomes 10, 2, 255. With n of 0 or 1 nothing changes.
void DeltaEncodePlane(uint8_t* bytes, uint32_t n) {
  for (uint32_t i = n; i-- > 1;) bytes[i] = uint8_t(bytes[i] - bytes[i - 1]);
}

// Runs forwards, since each byte needs its predecessor already restored: 10, 2, 255 gives 10, 12
// and then 267 modulo 256 = 11.
void DeltaDecodePlane(uint8_t* bytes, uint32_t n) {
  for (uint32_t i = 1; i < n; ++i) bytes[i] = uint8_t(bytes[i] + bytes[i - 1]);
}

// Opens, writes, closes and stamps in that order, and removes the file if a step fails. The path
// must lie in the cache folder; otherwise it returns false at once, with no removal and no
// message.
bool WriteCompiledFile(const CTextString& path, uint32_t openFlags, CompiledFileWriter writer, const void* context,
                       uint64_t stampTime) {
  CTextString rest;
  if (!SkipsCacheFolder(path, &rest)) return false;
  CFileHandle out;
  // Always the disk: a compiled file held in an archive is shadowed, never rewritten.
  const uint32_t flags = (openFlags & ~(FileOpenArchivesOnly | FileOpenAsGiven)) | FileOpenDiskOnly | FileOpenCreate |
                         FileOpenWrite | FileOpenMakeFolders;
  bool written = out.OpenConfined(GetCacheFolderName(), rest.GetText(), flags) && writer(&out, context);
  // CloseChecked stands first so that the file is closed even when the writer failed, and a
  // failure on closing counts as a failed write. The stamp comes after it, as later writing could
  // change the file's time again.
  written = out.CloseChecked() && written;
  // An unstamped cache would be taken as stale each time; better none.
  if (written && stampTime != 0) written = SetFileTimeByPath(path.GetText(), stampTime, 0, 4);
  if (written) return true;
  // Keeps a half-written or unstamped file from being found later. This is reached when the open
  // failed as well.
  RemoveFile(path.GetText(), 0);
  CTextString line("The compiled file \"");
  line += path;
  line += "\" could not be written\n";
  qlp::DebugOutput(line.GetText());
  return false;
}

// Tries the disk first, then the archives, so a newly written cache takes precedence over a packed
// one. The reader runs only where the time matches exactly; if it fails, the next place is tried.
bool FindFreshCompiledFile(const CTextString& path, uint64_t sourceTime, const CompiledFileReader& read) {
  for (const uint32_t where : {FileOpenDiskOnly, FileOpenArchivesOnly})
    if (GetFileTimeByPath(path.GetText(), where, 0) == sourceTime && read(where)) return true;
  return false;
}

// ------------------------------------------------------------ the container

bool CFrame::ReadFrameContainer(CFileHandle* handle) {
  // The old image goes before anything is read, so a failed read leaves the frame without pixels,
  // not with the previous ones.
  FreePixels();
  DropPalette();
  uint8_t mode = 0;
  if (!handle || !handle->ReadU8(&mode)) return false;
  bool ok = false;
  // A mode byte other than these two leaves ok false and the container is refused.
  if (mode == kFrameContainerLossless)
    ok = ReadLosslessContainer(this, handle);
  else if (mode == kFrameContainerLossy)
    ok = ReadLossyContainer(this, handle);
  if (!ok) FreePixels();
  return ok;
}

bool CFrame::WriteFrameContainer(CFileHandle* handle, int quality, bool forceLossless) {
  // The container takes only plain 32-bit pixels with no padding between rows, because both
  // writers walk them as a single run.
  if (!handle || !m_Pixels || RunLengthKind() != 0 || BitsPerPixel() != 32 || Pitch() != Width() || Width() <= 0 ||
      Height() <= 0)
    return false;
  forceLossless = forceLossless || IsFrameLosslessForced();
  CFileHandle lossless, lossy;
  // Both forms are built in memory, as the choice depends on their finished lengths; the caller's
  // handle then receives just the chosen one. The lossless form is made in either case, the lossy
  // one only when it may be chosen.
  if (!OpenMemoryHandle(&lossless) || !WriteLosslessContainer(*this, &lossless)) return false;
  CFileHandle* chosen = &lossless;
  if (!forceLossless) {
    if (!OpenMemoryHandle(&lossy) || !WriteLossyContainer(*this, &lossy, quality)) return false;
    if (!PrefersLosslessContainer(lossless.GetLength(), lossy.GetLength())) chosen = &lossy;
  }
  const uint32_t length = chosen->GetLength();
  return handle->Write(MemoryBytes(*chosen), length) == length;
}

// A source file is two 32-bit hot spot fields followed by the container.
bool CFrame::LoadFrameSource(const char* folder, const char* name) {
  CFileHandle in;
  if (!in.Open(GetFrameSourcePath(folder, name), FileOpenRead | FileOpenWholeFile)) return false;
  uint32_t x = 0, y = 0;
  if (!in.ReadU32(&x) || !in.ReadU32(&y) || !ReadFrameContainer(&in)) return false;
  // Only the low 16 bits count, taken as signed: 0xffff becomes -1.
  SetHotSpotOffset(int16_t(x & 0xffff), int16_t(y & 0xffff));
  return true;
}

// ------------------------------------------------------------ the cache body

bool CFrame::WriteFrameFile(CFileHandle* handle) const {
  // The reader refuses such caches: none is written.
  if (uint32_t(Width()) > kMaxImageSide || uint32_t(Height()) > kMaxImageSide) return false;
  // Zeroed first, so bytes 10 and 11, which no field uses, are written as zero.
  uint8_t header[kFrameFileHeaderSize] = {};
  header[0] = kFrameFileVersion;
  header[1] = uint8_t(BitsPerPixel());
  // The hot spot is stored negated and negated again on reading: 5 is stored as 0xfffb, read as -5
  // and handed on as 5.
  StoreU16(header + 2, uint16_t(-HotSpotX()));
  StoreU16(header + 4, uint16_t(-HotSpotY()));
  StoreU16(header + 6, uint16_t(Width()));
  StoreU16(header + 8, uint16_t(Height()));
  // Borrowing describes how this frame holds its memory, not the image, so it does not go into the
  // file.
  StoreU32(header + 12, m_Flags & ~FrameBorrowedStorage);
  uint32_t sizes[5];
  for (int k = 0; k < 5; ++k) {
    StoreU32(header + 16 + 4 * k, sizes[k] = StoredPlaneSize(*this, k));
    // All five sizes are checked before the first byte is written.
    if (sizes[k] > kMaxFrameFilePlaneSize) return false;
  }
  bool ok = handle->Write(header, kFrameFileHeaderSize) == kFrameFileHeaderSize;
  const uint8_t* blocks[5] = {m_Pixels, PlaneData1(), PlaneData2(), PlaneData3(), PlaneData4()};
  for (int k = 0; k < 5 && ok; ++k) {
    // Must match the reader, which expects neither data nor row table for a plane of size 0.
    if (sizes[k] == 0) continue;
    ok = handle->Write(blocks[k], sizes[k]) == sizes[k];
    const int32_t* rows = PlaneRows(*this, k);
    const uint32_t rowBytes = uint32_t(Height()) * 4;
    auto* table = static_cast<uint8_t*>(std::malloc(rowBytes + 1));
    FreeOnExit keep{table};
    if (!table) return false;
    // Entries are stored low byte first, which lets MapFramePlane use the table in place on
    // little-endian machines.
    for (int y = 0; y < Height(); ++y) StoreU32(table + 4 * y, uint32_t(rows[y]));
    ok = ok && handle->Write(table, rowBytes) == rowBytes;
  }
  return ok;
}

bool CFrame::ReadFrameFile(CFileHandle* handle) {
  FreePixels();
  DropPalette();
  uint8_t header[kFrameFileHeaderSize];
  if (!handle || handle->Read(header, kFrameFileHeaderSize) != kFrameFileHeaderSize) return false;
  if (header[0] != kFrameFileVersion) return false;
  const uint32_t flags = LoadU32(header + 12) & ~FrameBorrowedStorage;
  const uint32_t width = LoadU16(header + 6), height = LoadU16(header + 8);
  uint32_t sizes[5];
  for (int k = 0; k < 5; ++k) sizes[k] = LoadU32(header + 16 + 4 * k);
  if ((flags & ~kStoredFlagMask) != 0 || !IsKnownFormat(flags)) return false;
  if (width > kMaxImageSide || height > kMaxImageSide) return false;
  const uint32_t kind = flags & FrameRunLengthMask;
  if (kind != 0 && kind != FrameRunLengthFivePlane && kind != FrameRunLengthAlphaPlane) return false;
  const int64_t position = handle->Tell();
  uint64_t needed = 0;
  for (int k = 0; k < 5; ++k) {
    if (sizes[k] > kMaxFrameFilePlaneSize) return false;
    if (sizes[k]) needed += uint64_t(sizes[k]) + uint64_t(height) * 4;
  }
  // Everything the header promises must be present before anything is allocated. The sum is in 64
  // bits: planes of 1000 and 500 bytes at height 100 need 1000 + 400 + 500 + 400 = 2300.
  if (position < 0 || needed > uint64_t(handle->GetLength()) - uint64_t(position)) return false;
  const uint32_t bytesPerPixel = (flags & FrameFormat8)    ? 1
                                 : (flags & FrameFormat16) ? 2
                                 : (flags & FrameFormat24) ? 3
                                                           : 4;
  uint32_t pitch = 0;
  // An image without area may have no planes at all.
  if (width == 0 || height == 0) {
    for (uint32_t size : sizes)
      if (size) return false;
  } else if (kind == 0) {
    for (int k = 1; k < 5; ++k)
      if (sizes[k]) return false;
    // This is the size of one pixel column, so dividing by it gives the pitch: 80 bytes at height
    // 4 and 2 bytes a pixel give 80 / 8 = 10. The division must leave no remainder and the pitch
    // must cover the width.
    const uint32_t rowBytes = height * bytesPerPixel;
    if (sizes[0] == 0 || sizes[0] % rowBytes != 0 || sizes[0] / rowBytes < width) return false;
    pitch = sizes[0] / rowBytes;
  } else if (sizes[0] == 0) {
    return false;
  }

  // The frame's own fields are set only once the header has passed its checks; the steps below
  // rely on them.
  m_Flags = flags;
  SetSize(int(width), int(height));
  UpdateLayout(int(pitch), false);
  SetHotSpotOffset(-int16_t(LoadU16(header + 2)), -int16_t(LoadU16(header + 4)));
  // In place from a file held in memory; plain pixels only where their
  // address suits their size (3-byte pixels are read bytewise).
  const bool mapped = handle->AreMappedReadsAllowed() && handle->GetStream()->IsInMemory();
  const uint32_t alignment = kind != 0 || bytesPerPixel == 3 ? 1 : bytesPerPixel;
  for (int k = 0; k < 5; ++k) {
    if (sizes[k] == 0) continue;
    bool ok = true;
    if (mapped) {
      ok = MapFramePlane(handle, k, sizes[k], height, alignment);
    } else {
      // Copies the plane into blocks of the frame's own, for a file that cannot be read in place.
      auto* data = static_cast<uint8_t*>(std::malloc(sizes[k]));
      int32_t* rows = BuildRowOffsets(0, int32_t(height));
      ok = data && rows && handle->Read(data, sizes[k]) == sizes[k];
      // Testing ok in the loop also keeps a null rows from being written to when an allocation
      // failed.
      for (uint32_t y = 0; y < height && ok; ++y) {
        uint32_t offset = 0;
        ok = handle->ReadU32(&offset);
        rows[y] = int32_t(offset);
      }
      // Both blocks are handed to the frame even after a failed read, so the FreePixels below
      // releases them.
      if (k == 0) {
        m_Pixels = data;
        SetRowOffsetTable(rows);
      } else {
        SetPlane(k, data, rows);
      }
    }
    if (!ok) {
      FreePixels();
      return false;
    }
    const uint8_t* data = k == 0 ? m_Pixels : m_Planes[k - 1].data;
    const int32_t* rows = k == 0 ? m_RowOffsets : m_Planes[k - 1].rowOffsets;
    if (kind == 0) {
      // In plain pixels row y must start at y * pitch, counted in pixels: with pitch 10, row 3
      // starts at 30. A different table could lead the row pointers outside the block.
      for (uint32_t y = 0; y < height; ++y)
        if (uint32_t(rows[y]) != y * pitch) ok = false;
    } else if (sizes[k] < 4 || LoadU32(data) != sizes[k]) {
      ok = false;
    } else {
      // Row offsets point past the size word and no further than the plane's
      // end (a row of the alpha stream may hold no bytes).
      for (uint32_t y = 0; y < height; ++y)
        if (uint32_t(rows[y]) < 4 || uint32_t(rows[y]) > sizes[k]) ok = false;
    }
    if (!ok) {
      FreePixels();
      return false;
    }
  }
  if (kind == 0 && height == 1 && m_RowOffsets) {
    // Pitch () reads entry 1 of the table.
    m_RowOffsets[1] = int32_t(pitch);
  }
  // Comes last, as it looks at the frame as a whole; the size words and row offsets have been
  // bounded by then.
  if (kind != 0 && !ValidateRunLengthFrame(*this)) {
    FreePixels();
    return false;
  }
  return true;
}

bool CFrame::MapFramePlane(CFileHandle* handle, int plane, uint32_t size, uint32_t height, uint32_t alignment) {
  // Row tables are read in place only as the renderers read them: 32-bit
  // little-endian entries at an aligned address, and at least two of them
  // (Pitch reads the second).
  constexpr bool kRowsInPlace = std::endian::native == std::endian::little;
  // Data first, then its row table, the order in which WriteFrameFile lays them down.
  uint8_t* data = handle->MapBytes(size);
  uint8_t* table = data ? handle->MapBytes(height * 4) : nullptr;
  if (!data || !table) return false;
  // Data and rows have separate bits because either may be borrowed while the other is a copy.
  const uint16_t dataBit = plane == 0 ? kBorrowedPixels : BorrowedPlaneData(plane);
  const uint16_t rowsBit = plane == 0 ? kBorrowedRows : BorrowedPlaneRows(plane);
  // Starts from the bits of the planes mapped before and is stored only at the end, so a failure
  // here leaves m_Borrowed as it was.
  uint16_t borrowed = m_Borrowed;
  if (reinterpret_cast<uintptr_t>(data) % alignment == 0) {
    borrowed |= dataBit;
  } else {
    auto* copy = static_cast<uint8_t*>(std::malloc(size));
    if (!copy) return false;
    std::memcpy(copy, data, size);
    data = copy;
  }
  int32_t* rows = nullptr;
  if (kRowsInPlace && height >= 2 && reinterpret_cast<uintptr_t>(table) % alignof(int32_t) == 0) {
    rows = reinterpret_cast<int32_t*>(table);
    borrowed |= rowsBit;
  } else {
    rows = BuildRowOffsets(0, int32_t(height));
    if (!rows) {
      // Only a copy made above is freed; borrowed data lies inside the file's block and must not
      // be passed to free.
      if (!(borrowed & dataBit)) std::free(data);
      return false;
    }
    for (uint32_t y = 0; y < height; ++y) rows[y] = int32_t(LoadU32(table + 4 * size_t(y)));
  }
  if (plane == 0) {
    m_Pixels = data;
    m_RowOffsets = rows;
  } else {
    m_Planes[plane - 1].data = data;
    m_Planes[plane - 1].rowOffsets = rows;
  }
  SetBorrowed(borrowed);
  return true;
}

// ------------------------------------------------------------ the load rule

bool CFrame::Load(const char* folder, const char* name, CImageLoadFilter* chain, bool underCache, uint32_t openFlags) {
  DropScaledFrame(this);
  DropPalette();
  FreePixels();
  const CTextString cachePath = GetFrameCachePath(folder, name, underCache, GetFrameBitDepth());
  const CTextString sourcePath = GetFrameSourcePath(folder, name);
  // Taken before the source is read, and later used to stamp the cache. If the source changes in
  // between, the cache carries the older time and no longer matches.
  const uint64_t sourceTime = GetFileTimeByPath(sourcePath.GetText(), 0, 0);
  // A cache that does not read whole (cut short, another version) is stale.
  if (FindFreshCompiledFile(cachePath, sourceTime, [&](uint32_t where) {
        // The whole file in memory, read in place: the frame keeps the file's block.
        CFileHandle in;
        // The caller's choice between disk and archives is replaced by the place whose time has
        // just matched.
        const uint32_t flags = (openFlags & ~(FileOpenArchivesOnly | FileOpenDiskOnly)) | where | FileOpenRead;
        if (!in.Open(cachePath, flags | FileOpenWholeFile)) return false;
        // Must precede ReadFrameFile, which otherwise copies each plane.
        in.SetAllowMappedReads(true);
        if (!ReadFrameFile(&in)) return false;
        // With a plane pointing into the file's block, the frame has to take that block over
        // before the handle goes out of scope. If everything was copied, the block stays with the
        // handle.
        if (Flags() & FrameBorrowedStorage) TakeFileBlock(in.DetachBuffer());
        return true;
      }))
    return true;
  if (!LoadFrameSource(folder, name)) {
    FreePixels();
    return false;
  }
  bool dither = false;
  // Only two things are taken from the caller's chain: whether to dither and whether to run-length
  // encode. The conversion is then built afresh from these.
  if (chain)
    if (auto* convert = dynamic_cast<CConvertDepthFilter*>(chain->FindFilter(LoadFilterConvertDepth)))
      dither = convert->IsDithered();
  const bool encode = chain && chain->HasFilter(LoadFilterRunLengthEncode);
  CImageLoadFilter conversion;
  conversion.AddFilter(dither ? LoadFilterConvertDepthDithered : LoadFilterConvertDepth);
  if (encode) conversion.AddFilter(LoadFilterRunLengthEncode);
  // Converts the frame in place before the cache is written, so the next load from the cache needs
  // no conversion.
  conversion.Apply(this);
  // The frame just made is used whether or not its cache can be written.
  WriteCompiledFile(
      cachePath, openFlags,
      [](CFileHandle* out, const void* frame) { return static_cast<const CFrame*>(frame)->WriteFrameFile(out); }, this,
      sourceTime);
  return true;
}

}  // namespace ql
