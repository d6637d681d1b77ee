// The batched proxy: recording into the command stream and the replay, one
// routine per opcode.
#include "image/BatchedProxyFrame.h"

#include <cstring>

#include "blit/BlitType.h"
#include "blit/Color.h"
#include "files/MemoryStream.h"

namespace ql {

// Records drawing calls as a byte stream and later replays them, in order, on a target frame. Each
// record is an opcode word followed by its arguments, and the replay routine for that opcode must
// read exactly what the recording method wrote, in the same order, because records carry no
// length. Rectangles, coordinates and colours are stored by value, while frames, blit types and
// colour tables are stored as pointers and must outlive the replay. Replay starts at the beginning
// and stops at the end record, an unknown opcode or a record cut short.
QL_DEFINE_CLASS(CBatchedProxyFrame, 0.0f) {}

// Puts blue in the lowest byte and alpha in the highest: red 0x11, green 0x22, blue 0x33, alpha
// 0x44 gives 0x44112233.
uint32_t BatchedColorWord(const CColor& color) {
  return uint32_t(color.Blue()) | uint32_t(color.Green()) << 8 | uint32_t(color.Red()) << 16 |
         uint32_t(color.Alpha()) << 24;
}

// The frame owns this stream and frees it in the destructor.
CBatchedProxyFrame::CBatchedProxyFrame() : m_Commands(new CMemoryStream) {}

CBatchedProxyFrame::~CBatchedProxyFrame() { delete m_Commands; }

// ------------------------------------------------------------ recording

void CBatchedProxyFrame::WriteWord(uint32_t word) {
  // Low byte first whatever the host's byte order, as CCommandReader::Word expects: 0x01020304 is
  // stored as 04 03 02 01.
  const uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
  m_Commands->Write(bytes, 4);
}

// Stores the address itself, so the record's size follows the pointer size and the stream means
// something only within this process.
void CBatchedProxyFrame::WriteReference(const void* object) {
  const uintptr_t word = reinterpret_cast<uintptr_t>(object);
  uint8_t bytes[sizeof(uintptr_t)];
  for (size_t i = 0; i < sizeof(uintptr_t); ++i) bytes[i] = uint8_t(word >> (8 * i));
  m_Commands->Write(bytes, uint32_t(sizeof(bytes)));
}

void CBatchedProxyFrame::WriteRect(const CRect& r) {
  WriteWord(uint32_t(r.left));
  WriteWord(uint32_t(r.top));
  WriteWord(uint32_t(r.right));
  WriteWord(uint32_t(r.bottom));
}

void CBatchedProxyFrame::WriteColor(const CColor& color) { WriteWord(BatchedColorWord(color)); }

// Records always go to the end, also after a replay left the position inside.
void CBatchedProxyFrame::BeginRecord(EBatchedCommand command) {
  m_Commands->Seek(m_Commands->GetLength());
  WriteWord(command);
}

namespace {
// Keeps the exact bit pattern, where a cast would drop the fraction: 1.5f becomes 0x3FC00000.
uint32_t FloatBits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits;
}
}  // namespace

// The result says only that the blit was recorded; what the target's Blit returns at replay is
// dropped. Both rectangles are copied, so the caller may change them afterwards.
bool CBatchedProxyFrame::Blit(CFrameInterface* source, CRect* sourceRect, CRect* destinationRect,
                              CBlitType& blitType) {
  BeginRecord(BatchedBlit);
  WriteReference(source);
  WriteRect(*sourceRect);
  WriteRect(*destinationRect);
  WriteReference(&blitType);
  // The blit type is held by pointer and its alpha may change before the replay, so the alpha of
  // this moment goes into the record.
  blitType.WriteAlpha(*m_Commands);
  return true;
}

void CBatchedProxyFrame::ClearRect(const CRect& rect) {
  BeginRecord(BatchedClearRect);
  WriteRect(rect);
}

void CBatchedProxyFrame::FillRect(const CRect& rect, const CColor& color) {
  BeginRecord(BatchedFillRect);
  WriteRect(rect);
  WriteColor(color);
}

void CBatchedProxyFrame::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor& color) {
  BeginRecord(BatchedDrawLine);
  WriteWord(uint32_t(x0));
  WriteWord(uint32_t(y0));
  WriteWord(uint32_t(x1));
  WriteWord(uint32_t(y1));
  WriteColor(color);
}

void CBatchedProxyFrame::DrawLineAA(float x0, float y0, float x1, float y1, const CColor& color) {
  BeginRecord(BatchedDrawLineAA);
  WriteWord(FloatBits(x0));
  WriteWord(FloatBits(y0));
  WriteWord(FloatBits(x1));
  WriteWord(FloatBits(y1));
  WriteColor(color);
}

void CBatchedProxyFrame::SetPixel(int32_t x, int32_t y, const CColor& color) {
  BeginRecord(BatchedSetPixel);
  WriteWord(uint32_t(x));
  WriteWord(uint32_t(y));
  WriteColor(color);
}

// Only the table's address is recorded, so the replay uses whatever the table holds by then.
void CBatchedProxyFrame::RemapRect(const CRect& rect, const CColorTable& remap) {
  BeginRecord(BatchedRemapRect);
  WriteRect(rect);
  WriteReference(&remap);
}

// Records added after this marker are not reached by a replay, which stops at the first one.
void CBatchedProxyFrame::EndCommands() { BeginRecord(BatchedEnd); }

void CBatchedProxyFrame::ClearCommands() { m_Commands->Reset(); }

// ------------------------------------------------------------ replay

namespace {

// Reads the argument words of one record; a record cut short stops the replay.
class CCommandReader {
 public:
  explicit CCommandReader(CMemoryStream& stream) : m_Stream(stream) {}

  bool Ok() const { return m_Ok; }
  uint32_t Word() {
    uint8_t b[4] = {0, 0, 0, 0};
    // A failed read is remembered for good, so a routine can read all its arguments and check Ok()
    // once before drawing.
    if (m_Stream.Read(b, 4) != 4) m_Ok = false;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  int32_t Int() { return int32_t(Word()); }
  float Float() {
    const uint32_t bits = Word();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  CRect Rect() {
    CRect r;
    // The comma operator fixes the reading order, which must match WriteRect.
    r.left = Int(), r.top = Int(), r.right = Int(), r.bottom = Int();
    return r;
  }
  template <class T>
  T* Reference() {
    uint8_t b[sizeof(uintptr_t)] = {};
    if (m_Stream.Read(b, uint32_t(sizeof(b))) != sizeof(b)) m_Ok = false;
    uintptr_t word = 0;
    for (size_t i = 0; i < sizeof(uintptr_t); ++i) word |= uintptr_t(b[i]) << (8 * i);
    return reinterpret_cast<T*>(word);
  }
  // The replay colour: rebuilt opaque from the word's R, G, B when the word
  // differs from the previous one.
  const CColor& Color() {
    // The starting colour and word agree, so an opaque black first word needs no rebuild. Both
    // last across replays, and the returned reference changes with the next differing word.
    static CColor s_Color(0, 0, 0, 255);
    static uint32_t s_Word = 0xff000000u;
    const uint32_t word = Word();
    if (word != s_Word) {
      s_Color = CColor(int(word >> 16 & 0xff), int(word >> 8 & 0xff), int(word & 0xff), 255);
      s_Word = word;
    }
    return s_Color;
  }
  CMemoryStream& Stream() { return m_Stream; }

 private:
  CMemoryStream& m_Stream;
  bool m_Ok = true;
};

// The blit type's alpha while a recorded blit runs (made on first use).
CMemoryStream& SavedAlphaStream() {
  static CMemoryStream stream;
  return stream;
}

using ReplayRoutine = bool (*)(CCommandReader& in, CFrameInterface* target);

bool ReplayBlit(CCommandReader& in, CFrameInterface* target) {
  auto* source = in.Reference<CFrameInterface>();
  CRect sourceRect = in.Rect(), destinationRect = in.Rect();
  auto* blitType = in.Reference<CBlitType>();
  // Without a blit type nothing can read past the alpha data that follows, so the replay has to
  // stop here.
  if (!in.Ok() || !blitType) return false;
  CMemoryStream& saved = SavedAlphaStream();
  saved.Reset();
  blitType->WriteAlpha(saved);
  // Reads straight from the command stream and must consume just what WriteAlpha recorded, or the
  // next opcode is read from the wrong place.
  blitType->ReadAlpha(in.Stream());
  target->Blit(source, &sourceRect, &destinationRect, *blitType);
  // Gives the blit type back the alpha it had before this record.
  saved.Seek(0);
  blitType->ReadAlpha(saved);
  return in.Ok();
}

bool ReplayClearRect(CCommandReader& in, CFrameInterface* target) {
  const CRect rect = in.Rect();
  if (in.Ok()) target->ClearRect(rect);
  return in.Ok();
}

bool ReplayFillRect(CCommandReader& in, CFrameInterface* target) {
  const CRect rect = in.Rect();
  const CColor& color = in.Color();
  if (in.Ok()) target->FillRect(rect, color);
  return in.Ok();
}

bool ReplayDrawLine(CCommandReader& in, CFrameInterface* target) {
  // Separate declarators are evaluated left to right; Int() calls placed directly in the argument
  // list would have no fixed order.
  const int32_t x0 = in.Int(), y0 = in.Int(), x1 = in.Int(), y1 = in.Int();
  const CColor& color = in.Color();
  if (in.Ok()) target->DrawLine(x0, y0, x1, y1, color);
  return in.Ok();
}

bool ReplayDrawLineAA(CCommandReader& in, CFrameInterface* target) {
  const float x0 = in.Float(), y0 = in.Float(), x1 = in.Float(), y1 = in.Float();
  const CColor& color = in.Color();
  if (in.Ok()) target->DrawLineAA(x0, y0, x1, y1, color);
  return in.Ok();
}

bool ReplaySetPixel(CCommandReader& in, CFrameInterface* target) {
  const int32_t x = in.Int(), y = in.Int();
  const CColor& color = in.Color();
  if (in.Ok()) target->SetPixel(x, y, color);
  return in.Ok();
}

bool ReplayRemapRect(CCommandReader& in, CFrameInterface* target) {
  const CRect rect = in.Rect();
  auto* remap = in.Reference<CColorTable>();
  // A null table skips the drawing but not the replay, since the record has been read in full.
  if (in.Ok() && remap) target->RemapRect(rect, *remap);
  return in.Ok();
}

// Indexed by opcode, so the order must follow EBatchedCommand, and a new opcode needs its routine
// at the matching place.
constexpr ReplayRoutine kReplayRoutines[BatchedCommandCount] = {
    nullptr,         ReplayBlit,     ReplayClearRect, ReplayFillRect, ReplayDrawLine, ReplayDrawLineAA,
    ReplaySetPixel, ReplayRemapRect,
};

}  // namespace

// Removes no records, so calling it again draws the same commands again.
void CBatchedProxyFrame::Replay() {
  if (!m_Target) return;
  m_Commands->Seek(0);
  CCommandReader in(*m_Commands);
  for (;;) {
    const uint32_t command = in.Word();
    // Tested before the table lookup, which keeps the index in range. A stream without an end
    // record stops here too, when the next word cannot be read.
    if (!in.Ok() || command == BatchedEnd || command >= BatchedCommandCount) return;
    if (!kReplayRoutines[command](in, m_Target)) return;
  }
}

}  // namespace ql
