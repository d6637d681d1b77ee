// Sequences: properties and setters, frames by index, fraction and clock, the
// ".Sequence" body, the compiled binary form and the property-change hook.
#include "image/Sequence.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "blit/BlitType.h"
#include "blit/NormalBlitType.h"
#include "core/DataSourceName.h"
#include "core/Message.h"
#include "core/PlatformHelpers.h"
#include "files/CompressedBlock.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "files/PathQueries.h"
#include "image/FrameFile.h"
#include "image/ImageLoadFilter.h"
#include "image/LoadFilters.h"
#include "object/ReflectMacros.h"
#include "object/ResourceCollection.h"

namespace ql {

// Keeps a sequence's property-change hook quiet while alive.
class CSequenceHookScope {
 public:
  // A counter and not a flag, because the scopes nest: a load that opens one scope may reset
  // properties, which opens another, and the hook must stay quiet until the outermost scope ends.
  explicit CSequenceHookScope(CSequence* sequence) : m_Sequence(sequence) { ++m_Sequence->m_SuppressHook; }
  ~CSequenceHookScope() { --m_Sequence->m_SuppressHook; }
  // A copy would run the destructor's decrement twice for one increment; the unsigned counter
  // would wrap from 0 to 4294967295 and mute the hook for good.
  CSequenceHookScope(const CSequenceHookScope&) = delete;
  CSequenceHookScope& operator=(const CSequenceHookScope&) = delete;

 private:
  CSequence* m_Sequence;
};

namespace {

// One flag for the whole process: while one sequence is being saved and reloaded by the hook,
// property changes on every other sequence skip it as well.
bool g_HookRunning = false;

// The header of a ".Sequence" file is read as outside input: bounded, and
// every error an answer.
CReadLimits HeaderLimits() {
  CReadLimits limits;
  // 4u << 20 is 4194304 bytes. ReadSourceBody gives the same limit to the block reader and to the
  // object reader, so raising it here raises both.
  limits.maxBytes = 4u << 20;
  // Kept above maxArrayCount, so that a list of 65536 entries with one object each, plus the list
  // object itself (65537), still fits.
  limits.maxObjects = 70000;
  limits.maxArrayCount = 65536;
  return limits;
}

void BroadcastChangedAntiAliasing() {
  CMessage message(GetMessageId("CChangedAntiAliasingMessage"));
  GetMessageListeners().Broadcast(message);
}

// Loaded sequences rewrite their data when a property changes.
void SequencePropertyChangeHook(CSequence* sequence) {
  // The null test must come first, as the others read the sequence. Sequences the library did not
  // make stop here and just keep the new value in memory.
  if (!sequence || sequence->IsHookSuppressed() || g_HookRunning || !sequence->IsOwnedByLibrary()) return;
  CTextString path;
  if (!FindObjectSourceFile(sequence, &path)) return;
  g_HookRunning = true;
  // The save has to run while the frames are still in memory: ClearFrames below deletes them and
  // Load then builds new ones. A frame pointer taken from the sequence earlier is dead after this,
  // and a failed load leaves the sequence without frames.
  SaveObjectToSourceFile(sequence);
  CTextString folder, file, parent, last;
  path.SplitPath(&folder, &file);
  folder.SplitPath(&parent, &last);
  const CTextString name = last.Tail(1);
  sequence->ClearFrames();
  sequence->Load(parent.GetText(), name.GetText(), nullptr);
  g_HookRunning = false;
}

// Both ends are included. ReadSourceBody uses it to turn down hot spots from a file before any
// frame receives them.
bool FitsInt16(int32_t v) { return v >= -32768 && v <= 32767; }

}  // namespace

// ------------------------------------------------------------ classes

QL_DEFINE_CLASS(CFrameInfo, 3.0f) {
  r.Long("Left", &CFrameInfo::m_Left);
  r.Long("Top", &CFrameInfo::m_Top);
  r.Long("Right", &CFrameInfo::m_Right);
  r.Long("Bottom", &CFrameInfo::m_Bottom);
  r.Long("UpperLeftXOffset", &CFrameInfo::m_UpperLeftXOffset);
  r.Long("UpperLeftYOffset", &CFrameInfo::m_UpperLeftYOffset);
}

QL_DEFINE_CLASS(CSequenceFrameInfoList, 2.0f) {
  r.ObjectArray("Frame Infos", &CSequenceFrameInfoList::m_ChildList, "Frame Info").MemberName("m_ChildList");
  r.Bool("WasRLE", &CSequenceFrameInfoList::m_WasRLE, false);
  r.Unsigned("Flags", &CSequenceFrameInfoList::m_Flags, 0);
  // Carries the signed blit type index bit for bit: "no blit type", -1, is stored as 4294967295,
  // and ReadSourceBody casts it back.
  r.Unsigned("BlitType", &CSequenceFrameInfoList::m_BlitType, 0);
  r.Float("FPS", &CSequenceFrameInfoList::m_FPS, 0.0f);
}

QL_DEFINE_CLASS(CSequence, 119.0f) {
  // The binary form has no other frame count: ReadCustomBinary takes the number of entries from
  // this member, so it has to equal the length of the frame list whenever a sequence is written.
  r.Unsigned("", &CSequence::m_FrameCount, 0);
  r.Float("Image/Frames Per Second", &CSequence::m_FramesPerSecond, 15.0f);
  r.Enum("Render/Blit Type", &CSequence::m_BlitTypeIndex, &CBlitTypeRegistry::GetInstance(), "Transparent Mask")
      .Setter<&CSequence::SetBlitTypeIndex>();
  r.Int("Render/X Offset", &CSequence::m_XOffset, 0).Setter<&CSequence::SetXOffset>();
  r.Int("Render/Y Offset", &CSequence::m_YOffset, 0).Setter<&CSequence::SetYOffset>();
  // The six flags share the one word m_LoadFlags. Each setter is an instantiation of
  // SetLoadFlagBit that hands its own bit to SetLoadFlag, so a change to one flag leaves the other
  // bits alone.
  r.BitFlag("Load/Center Hot Spot", &CSequence::m_LoadFlags, SequenceCenterHotSpot, true)
      .Setter<&CSequence::SetLoadFlagBit<SequenceCenterHotSpot>>();
  r.BitFlag("Load/Blended With Black", &CSequence::m_LoadFlags, SequenceBlendedWithBlack, true)
      .Setter<&CSequence::SetLoadFlagBit<SequenceBlendedWithBlack>>();
  r.BitFlag("Load/Crop Clor 0", &CSequence::m_LoadFlags, SequenceCropColor0, true)
      .Setter<&CSequence::SetLoadFlagBit<SequenceCropColor0>>();
  r.BitFlag("Load/Use 8 Bit Alpha", &CSequence::m_LoadFlags, SequenceUse8BitAlpha, false)
      .Setter<&CSequence::SetLoadFlagBit<SequenceUse8BitAlpha>>();
  r.BitFlag("Load/Do Dither", &CSequence::m_LoadFlags, SequenceDoDither, true)
      .Setter<&CSequence::SetLoadFlagBit<SequenceDoDither>>();
  r.BitFlag("Image/Loss Less", &CSequence::m_LoadFlags, SequenceLossLess, false)
      .Setter<&CSequence::SetLoadFlagBit<SequenceLossLess>>()
      .Help(
          "This controls if the image is saved with lossy or loss less   compression.  Lossy compression makes a lower "
          "quality image   and a smaller file size, Loss Less is perfect quality but a   larger file size.");
  r.Unsigned("Image/Quality", &CSequence::m_Quality, 65, 0, 100)
      .Setter<&CSequence::SetQuality>()
      .Help(
          "This controls the quality of the lossy compression.  A higher number makes a higher quality image with a "
          "larger file size.  A lower number will make a lower quality image with a smaller file size.");
}

// ------------------------------------------------------------ names

const char* GetSequenceFileExtension() { return "SEQUENCE"; }

CTextString GetSequenceSourcePath(const char* folder, const char* name) {
  CTextString path;
  // A null folder or name is replaced by an empty string because %s must not be given a null
  // pointer.
  path.Format("%s/%s/%s.Sequence", GetCacheFolderName(), folder ? folder : "", name ? name : "");
  return path;
}

CTextString GetSequenceCompiledPath(const char* folder, const char* name, int depth) {
  CTextString dir(GetCacheFolderName());
  dir += "/";
  dir += folder ? folder : "";
  CTextString path;
  // The depths differ in the shape of the name and not just the extension. For folder "Fx" and
  // name "Fire", depth 8 gives "Fx/Fire.seq" below the cache folder and depth 16 gives
  // "Fx/-Fire.seq16" with a leading hyphen; 24 and 32 leave the path to SetCacheFilePath. A depth
  // not tested here is named like 16.
  if (depth == 8)
    path = dir + "/" + (name ? name : "") + ".seq";
  else if (depth == 24 || depth == 32)
    path.SetCacheFilePath(dir.GetText(), name, depth == 24 ? ".seq24" : ".seq32");
  else
    path = dir + "/-" + (name ? name : "") + ".seq16";
  return path;
}

// ------------------------------------------------------------ construction

CSequence::CSequence() {
  // The registered setters of the blit type, flags and quality end in the property-change hook,
  // which must not run on a half-built object.
  CSequenceHookScope quiet(this);
  CObject::ResetProperties();
  // Replaces the registered flag defaults, which add up to 1 + 2 + 4 + 16 = 23, with
  // SequenceCenterHotSpot alone.
  m_LoadFlags = 1;
  // -1 is no index of the registry, so GetBlitType answers null until a load or a setter chooses a
  // type.
  m_BlitTypeIndex = -1;
  m_XOffset = m_YOffset = 0;
  m_FrameCount = 0;
}

CSequence::~CSequence() { ClearFrames(); }

void CSequence::ResetProperties() {
  CSequenceHookScope quiet(this);
  CObject::ResetProperties();
  // The registered default of the count is 0, but a reset keeps the frames. Without this line a
  // later binary save would announce 0 entries and still write the frames after them.
  m_FrameCount = GetFrameCount();
}

uint32_t CSequence::GetInstanceSize() const {
  uint32_t size = CObject::GetInstanceSize();
  for (const CFrame* frame : m_Frames)
    if (frame) size += frame->GetInstanceSize();
  // Adds 4 bytes for each list entry, null entries included.
  return size + 4 * GetFrameCount();
}

// ------------------------------------------------------------ frames

CFrame* CSequence::GetFrame(uint32_t index) const { return index < m_Frames.size() ? m_Frames[index] : nullptr; }

CFrame* CSequence::GetFrameAtCurrentTime() const { return GetFrameAtTicks(GetTicks24()); }

CFrame* CSequence::GetFrameAtTicks(uint32_t ticks) const {
  const uint32_t n = GetFrameCount();
  if (n == 0) return nullptr;
  // Example: 1040 ticks at 15 frames per second give about 15.6, which rounds to 16; with 8 frames
  // that is 16 % 8 = frame 0. Rounding to the nearest makes each change fall halfway between two
  // whole frame positions.
  const float x = float(static_cast<long double>(ticks) * static_cast<long double>(m_FramesPerSecond) *
                        static_cast<long double>(0.001f));
  // Out-of-range rates (infinite, NaN, beyond 2^62 frames) show frame 0.
  if (!std::isfinite(x) || std::fabs(x) > 4.6e18f) return GetFrame(0);
  const int64_t index = std::llrint(x);  // the default mode: nearest, ties to even
  // A negative rate gives a negative index. The cast to unsigned adds 2^64, so the remainder still
  // lies in 0 to n - 1: index -1 with 8 frames gives frame 7.
  return GetFrame(uint32_t(uint64_t(index) % n));
}

CFrame* CSequence::GetFrameAtFraction(float fraction) const {
  const uint32_t n = GetFrameCount();
  if (n == 0) return nullptr;
  const double x = double(n) * double(fraction);
  // Written as !(x > -1.0) so that NaN, which fails every comparison, also ends at the last frame.
  // With 8 frames, 0.5 gives frame 4, 1.0 gives x = 8 and so frame 7, and a slightly negative x
  // such as -0.5 truncates to frame 0.
  if (!(x > -1.0) || x >= double(n)) return GetFrame(n - 1);
  return GetFrame(uint32_t(int64_t(x)));
}

void CSequence::AddFrame(CFrame* frame, bool crop, bool centre) {
  if (frame) {
    // Taken once, before either filter runs, so centring and cropping both get the bounds of the
    // untouched frame. Centring goes first and therefore works on the full image and not on the
    // cropped one.
    const CRect whole = frame->PixelBounds();
    if (centre) CCenterHotSpotFilter().Apply(frame, whole);
    if (crop) CCropToBoundsFilter().Apply(frame, whole);
  }
  // From here the sequence owns the frame, and ClearFrames deletes it. The load flags are not
  // looked at: the caller decides about cropping and centring.
  m_Frames.push_back(frame);
  m_FrameCount = GetFrameCount();
  RecalculateBounds();
}

void CSequence::ClearFrames() {
  // The frames first: they only forget what they borrowed from the file's block.
  for (CFrame* frame : m_Frames) delete frame;
  m_Frames.clear();
  // Whoever needs the old count must copy it before calling, as ReadCustomBinary does. The bounds
  // are not reset here and keep their last value until they are recalculated or read.
  m_FrameCount = 0;
  // The block came from DetachBuffer in LoadCompiledFile. It is null when no frame borrowed from a
  // file, which free accepts, so clearing an empty sequence or clearing twice does no harm.
  std::free(m_FileBuffer);
  m_FileBuffer = nullptr;
}

// Moves the hot spots only. Callers that need matching bounds call RecalculateBounds afterwards,
// which lets the offset setters make two moves and recalculate once.
void CSequence::OffsetHotSpots(int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0) return;
  for (CFrame* frame : m_Frames)
    if (frame) frame->OffsetHotSpot(-dx, -dy);
}

void CSequence::RecalculateBounds() {
  // Starts inside out, so the first frame replaces all four edges: bounds {-10, -10, 10, 10} and
  // {0, -20, 5, 5} together give {-10, -20, 10, 10}. Without a non-null frame the rectangle stays
  // inside out, with left greater than right.
  m_Bounds = CRect{99999, 999999, -999999, -999999};
  for (const CFrame* frame : m_Frames) {
    if (!frame) continue;
    CRect b;
    frame->GetBounds(&b);
    if (b.left < m_Bounds.left) m_Bounds.left = b.left;
    if (b.top < m_Bounds.top) m_Bounds.top = b.top;
    if (b.right > m_Bounds.right) m_Bounds.right = b.right;
    if (b.bottom > m_Bounds.bottom) m_Bounds.bottom = b.bottom;
  }
}

void CSequence::ApplyRenderOffset() {
  // Adds the offsets to whatever the hot spots hold already, so a second call on the same frames
  // shifts them again. SetXOffset and SetYOffset first take the current offsets off and so rely on
  // their having been applied.
  OffsetHotSpots(m_XOffset, m_YOffset);
  RecalculateBounds();
}

CBlitType* CSequence::GetBlitType() const {
  CBlitTypeRegistry& registry = CBlitTypeRegistry::GetInstance();
  // The index may come unchecked from a file header, so the range test is made here at each use,
  // and callers must expect null.
  return m_BlitTypeIndex >= 0 && m_BlitTypeIndex < registry.GetCount() ? registry.GetBlitType(m_BlitTypeIndex)
                                                                       : nullptr;
}

// ------------------------------------------------------------ setters and the hook

CSequence::PropertyChangeHook CSequence::GetPropertyChangeHook() const { return &SequencePropertyChangeHook; }

void CSequence::CallPropertyChangeHook() { GetPropertyChangeHook()(this); }

void CSequence::SetBlitTypeIndex(int32_t index) {
  if (index == m_BlitTypeIndex) return;
  // Stored before the hook runs, because the hook saves the sequence with its current values. For
  // a library sequence the hook also reloads, which replaces all frames; the early return spares
  // that work when nothing changes.
  m_BlitTypeIndex = index;
  CallPropertyChangeHook();
}

void CSequence::SetQuality(uint32_t quality) {
  if (quality == m_Quality) return;
  m_Quality = quality;
  CallPropertyChangeHook();
}

void CSequence::SetLoadFlag(uint32_t bit, bool on) {
  // Example: flags 1 with bit 4 switched on become 5, and switched off again become 1. Comparing
  // the whole word afterwards shows whether the call changed anything.
  const uint32_t flags = on ? m_LoadFlags | bit : m_LoadFlags & ~bit;
  if (flags == m_LoadFlags) return;
  m_LoadFlags = flags;
  CallPropertyChangeHook();
}

void CSequence::SetXOffset(int32_t offset) {
  // Takes the old offset off before the new one goes on. From 10 to 25 the hot spots move by +10
  // and then by -25, a net -15; the y part is removed and put back unchanged.
  OffsetHotSpots(-m_XOffset, -m_YOffset);
  m_XOffset = offset;
  OffsetHotSpots(m_XOffset, m_YOffset);
  RecalculateBounds();
  // The offset setters announce the change with a message and do not call the property-change
  // hook, so no file is rewritten and the frames stay the same objects.
  BroadcastChangedAntiAliasing();
}

void CSequence::SetYOffset(int32_t offset) {
  OffsetHotSpots(-m_XOffset, -m_YOffset);
  m_YOffset = offset;
  OffsetHotSpots(m_XOffset, m_YOffset);
  RecalculateBounds();
  BroadcastChangedAntiAliasing();
}

void CSequence::ReadCustomProperties(const CTextString& name, const CTextString& value, CObjectStream* stream) {
  // This name is not among the registered properties. A non-zero value selects the "Blend Black
  // Bias" blit type; zero is accepted and changes nothing, as does a registry without that type.
  if (name.CompareNoCaseText("Load Black Bias") == 0) {
    if (std::atoi(value.GetText()) != 0) {
      const int index = CBlitTypeRegistry::GetInstance().FindNameText("Blend Black Bias", -1);
      // Assigned directly, since SetBlitTypeIndex would call the hook in the middle of a read.
      if (index >= 0) m_BlitTypeIndex = index;
    }
    return;
  }
  CObject::ReadCustomProperties(name, value, stream);
}

// ------------------------------------------------------------ the compiled form

void CSequence::WriteCustomBinary(CObjectStream* stream) const {
  // Layout: four 32-bit bounds, then for each entry one present byte, followed by the frame's body
  // when that byte is 1. The number of entries is not written here; ReadCustomBinary expects it in
  // m_FrameCount. Any change must be made in both methods.
  const int32_t bounds[4] = {m_Bounds.left, m_Bounds.top, m_Bounds.right, m_Bounds.bottom};
  for (int32_t v : bounds) stream->WriteU32(uint32_t(v));
  for (const CFrame* frame : m_Frames) {
    // A frame with no width or no height is written like a null entry and comes back as null; the
    // entries after it keep their index.
    const bool present = frame && frame->Width() > 0 && frame->Height() > 0;
    stream->WriteU8(present ? 1 : 0);
    if (present) frame->WriteFrameFile(stream);
  }
}

bool CSequence::ReadCustomBinary(CObjectStream* stream) {
  // Copied first because ClearFrames sets m_FrameCount to 0.
  const uint32_t count = m_FrameCount;
  ClearFrames();
  uint32_t bounds[4];
  for (uint32_t& v : bounds)
    if (!stream->ReadU32(&v)) return false;
  // Every entry takes at least its present byte.
  const int64_t position = stream->Tell();
  // With 100 bytes left, a count of 101 is refused before reserve allocates for it. The test for a
  // negative position must precede the unsigned casts.
  if (position < 0 || uint64_t(count) > uint64_t(stream->GetLength()) - uint64_t(position)) return false;
  m_Frames.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t present = 0;
    if (!stream->ReadU8(&present)) {
      ClearFrames();
      return false;
    }
    CFrame* frame = nullptr;
    if (present) {
      frame = new CFrame;
      if (!frame->ReadFrameFile(stream)) {
        // The frame is not in the list yet, so ClearFrames would not reach it.
        delete frame;
        ClearFrames();
        return false;
      }
    }
    // Absent entries are kept as null so that later frames keep their index.
    m_Frames.push_back(frame);
  }
  m_FrameCount = count;
  m_Bounds = CRect{int32_t(bounds[0]), int32_t(bounds[1]), int32_t(bounds[2]), int32_t(bounds[3])};
  return true;
}

bool CSequence::WriteCompiled(const CTextString& path, uint64_t stampTime) const {
  return WriteCompiledFile(
      path, 0,
      [](CFileHandle* out, const void* sequence) {
        // The whole object is built in memory first, so a failing WriteBinary has put nothing into
        // the output file. The lambda captures nothing; the sequence reaches it through the
        // context pointer.
        CObjectStream stream;
        if (!stream.OpenOnStream(new CMemoryStream, FileOpenRead | FileOpenWrite, true)) return false;
        if (!static_cast<const CSequence*>(sequence)->WriteBinary(&stream)) return false;
        const uint32_t length = stream.GetLength();
        const auto* memory = static_cast<const CMemoryStream*>(stream.GetStream());
        return out->Write(memory->GetData(), length) == length;
      },
      this, stampTime);
}

bool CSequence::SaveCompiled(const char* path) const { return WriteCompiled(CTextString(path), 0); }

bool CSequence::LoadCompiled(const char* folder, const char* name) {
  return LoadCompiledFile(GetSequenceCompiledPath(folder, name, GetFrameBitDepth()), 0);
}

bool CSequence::LoadCompiledFile(const CTextString& path, uint32_t where) {
  // Values arriving from the file must not start the hook, which would save and reload the
  // sequence while it is being read.
  CSequenceHookScope quiet(this);
  ClearFrames();
  CObjectStream stream;
  if (!stream.OpenFile(path.GetText(), where | FileOpenRead | FileOpenWholeFile, true)) return false;
  // Frames read in place point into the file's block, which the sequence keeps.
  stream.SetAllowMappedReads(true);
  CDataSourceNameScope source(path);
  const bool read = ReadBinary(&stream);
  if (!read) {
    // The stream still owns the block at this point and releases it on return, so frames that
    // point into it have to go first.
    ClearFrames();
    return false;
  }
  for (const CFrame* frame : m_Frames)
    if (frame && (frame->Flags() & FrameBorrowedStorage)) {
      // One borrowing frame is enough: all frames read in place share this block, and detaching it
      // keeps it alive after the stream is gone. ClearFrames frees it.
      m_FileBuffer = stream.DetachBuffer();
      break;
    }
  return true;
}

// ------------------------------------------------------------ the source form

bool CSequence::ReadSourceBody(CFileHandle* handle) {
  CSequenceHookScope quiet(this);
  ClearFrames();
  uint32_t size = 0;
  uint8_t* text = CCompressor().ReadCompressedBlock(handle, &size, HeaderLimits().maxBytes);
  if (!text) return false;
  EReadResult result = EReadResult::Ok;
  CObject* object =
      ReadUntrustedObjectFromMemory(text, size, CSequenceFrameInfoList::GetStaticClassInfo(), HeaderLimits(), &result);
  std::free(text);
  auto* header = static_cast<CSequenceFrameInfoList*>(object);
  if (!header) return false;
  // The header is read until the last loop ends, and this deletes it on every way out, including
  // the refusal of a bad cell.
  struct Owner {
    CObject* object;
    ~Owner() { delete object; }
  } owner{header};

  m_LoadFlags = header->m_Flags;
  m_BlitTypeIndex = int32_t(header->m_BlitType);
  m_FramesPerSecond = header->m_FPS;
  const uint32_t entries = header->m_ChildList.GetCount();
  bool anyCell = false;
  // A list of only null entries has no strip image behind it, since WriteSourceBody stops after
  // the header in that case.
  for (uint32_t i = 0; i < entries; ++i) anyCell = anyCell || header->m_ChildList[i] != nullptr;
  CFrame strip;
  if (!anyCell || !strip.ReadFrameContainer(handle)) {
    // With no strip to cut from, each entry becomes a null frame and the read still succeeds, so
    // the sequence keeps its frame count.
    for (uint32_t i = 0; i < entries; ++i) AddFrame(nullptr, false, false);
    return true;
  }
  // Every cell lies inside the strip and every hot spot fits a frame.
  for (uint32_t i = 0; i < entries; ++i) {
    const CFrameInfo* cell = header->m_ChildList[i];
    if (!cell) continue;
    // All cells are checked before the first frame is made, so a refusal leaves the list empty and
    // not half filled. In a strip 96 wide, a cell from 64 to 96 passes and one from 64 to 97
    // refuses the whole file. Equal edges pass here and become null frames below.
    if (cell->m_Left < 0 || cell->m_Top < 0 || cell->m_Right < cell->m_Left || cell->m_Bottom < cell->m_Top ||
        cell->m_Right > strip.Width() || cell->m_Bottom > strip.Height() || !FitsInt16(cell->m_UpperLeftXOffset) ||
        !FitsInt16(cell->m_UpperLeftYOffset))
      return false;
  }
  const bool dither = (m_LoadFlags & SequenceDoDither) != 0;
  for (uint32_t i = 0; i < entries; ++i) {
    const CFrameInfo* cell = header->m_ChildList[i];
    if (!cell || cell->m_Right == cell->m_Left || cell->m_Bottom == cell->m_Top) {
      AddFrame(nullptr, false, false);
      continue;
    }
    auto* frame = new CFrame;
    // The strip is a local that ends with this method, so each frame needs pixels of its own.
    frame->CopyRegionFrom(&strip, CRect{cell->m_Left, cell->m_Top, cell->m_Right, cell->m_Bottom});
    CImageLoadFilter chain;
    chain.AddFilter(dither ? LoadFilterConvertDepthDithered : LoadFilterConvertDepth);
    if (header->m_WasRLE) chain.AddFilter(LoadFilterRunLengthEncode);
    chain.Apply(frame);
    // Set after the chain has run, so the stored hot spot stands whatever the filters did to it.
    frame->SetHotSpotOffset(cell->m_UpperLeftXOffset, cell->m_UpperLeftYOffset);
    // No cropping or centring here: the cell already holds the final size and hot spot.
    AddFrame(frame, false, false);
  }
  return true;
}

bool CSequence::WriteSourceBody(CFileHandle* handle, int quality, bool forceLossless, bool wasRLE) {
  CSequenceFrameInfoList header;
  header.ResetProperties();
  header.m_WasRLE = wasRLE;
  header.m_Flags = m_LoadFlags;
  header.m_BlitType = uint32_t(m_BlitTypeIndex);
  header.m_FPS = GetFramesPerSecond();
  int32_t stripWidth = 0, stripHeight = 0;
  for (const CFrame* frame : m_Frames) {
    if (!frame) {
      header.m_ChildList.Add(nullptr);
      continue;
    }
    auto* cell = new CFrameInfo;
    // Cells stand side by side and top stays 0. Frames of 32x20, null and 16x40 give the cells 0
    // to 32, null and 32 to 48, in a strip 48 wide and 40 high.
    cell->m_Left = stripWidth;
    cell->m_Right = stripWidth + frame->Width();
    cell->m_Bottom = frame->Height();
    cell->m_UpperLeftXOffset = frame->HotSpotX();
    cell->m_UpperLeftYOffset = frame->HotSpotY();
    stripWidth = cell->m_Right;
    if (frame->Height() > stripHeight) stripHeight = frame->Height();
    header.m_ChildList.Add(cell);
  }
  CObjectStream text;
  if (!text.OpenOnStream(new CMemoryStream, FileOpenRead | FileOpenWrite, true)) return false;
  header.WriteText(&text, true);
  const auto* memory = static_cast<const CMemoryStream*>(text.GetStream());
  if (!CCompressor().WriteCompressedBlock(handle, memory->GetData(), text.GetLength(), 9)) return false;
  // Without pixels the file ends after the header, and ReadSourceBody then restores the entries as
  // null frames.
  if (stripWidth == 0 || stripHeight == 0) return true;
  CFrame strip;
  // The strip has 32 bits per pixel whatever the depth of the frames; ReadSourceBody converts each
  // cell after cutting it out.
  strip.Create(stripWidth, stripHeight, 32);
  // The result of Create is not looked at, so missing pixels are the sign that the strip could not
  // be made.
  if (!strip.Pixels()) return false;
  for (uint32_t i = 0; i < header.m_ChildList.GetCount(); ++i) {
    const CFrameInfo* cell = header.m_ChildList[i];
    // Null frames were added as null cells, so index i means the same frame in both lists.
    // Subtracting the hot spot cancels the one the blit applies, which puts the frame's pixels
    // exactly at the cell's left and top.
    if (cell)
      strip.BlitFrameAt(m_Frames[i], cell->m_Left - m_Frames[i]->HotSpotX(), cell->m_Top - m_Frames[i]->HotSpotY(),
                        g_NormalBlitType);
  }
  return strip.WriteFrameContainer(handle, quality, forceLossless);
}

bool CSequence::SaveSource(const char* folder, const char* name, int quality, bool forceLossless, bool wasRLE) {
  CObjectStream out;
  if (!out.OpenFile(GetSequenceSourcePath(folder, name).GetText(), FileOpenCreate | FileOpenWrite | FileOpenMakeFolders,
                    true))
    return false;
  const bool written = WriteSourceBody(&out, quality, forceLossless, wasRLE);
  // CloseChecked stands first so that the file is closed even after a failed write; success needs
  // both.
  return out.CloseChecked() && written;
}

bool CSequence::LoadSource(const char* folder, const char* name) {
  const CTextString path = GetSequenceSourcePath(folder, name);
  CDataSourceNameScope source(path);
  CObjectStream in;
  if (!in.OpenFile(path.GetText(), FileOpenRead | FileOpenWholeFile, true)) return false;
  // Only reads: the compiled file is written by Load, not here.
  return ReadSourceBody(&in);
}

bool CSequence::Load(const char* folder, const char* name, CImageLoadFilter* chain) {
  const int depth = chain ? chain->GetTargetDepth() : GetFrameBitDepth();
  const CTextString compiled = GetSequenceCompiledPath(folder, name, depth);
  const CTextString source = GetSequenceSourcePath(folder, name);
  // This time is both what a compiled file is compared with and the stamp a new one gets, so the
  // two stay tied together.
  const uint64_t sourceTime = GetFileTimeByPath(source.GetText(), 0, 0);
  // The compiled file is read at the frame depth, as LoadCompiled has it.
  const CTextString readPath = GetSequenceCompiledPath(folder, name, GetFrameBitDepth());
  // The helper chooses the place to open, passed as where, and LoadCompiledFile does the reading.
  // The chain's depth decides which name is checked, while the frame depth decides which file is
  // read.
  if (FindFreshCompiledFile(compiled, sourceTime, [&](uint32_t where) { return LoadCompiledFile(readPath, where); }))
    return true;
  if (!LoadSource(folder, name)) {
    CSequenceHookScope quiet(this);
    ClearFrames();
    return false;
  }
  // A good source read: the compiled file is rewritten and stamped (a stale
  // one too) on the disk; a failed write leaves none.
  WriteCompiled(readPath, sourceTime);
  // The outcome of the write does not matter to the caller, because the frames are already in
  // memory.
  return true;
}

}  // namespace ql
