// CBatchedProxyFrame: a proxy that records the drawing calls made on it into an
// in-memory command stream and replays them onto its target later; queries and
// whole-frame operations pass straight through.
#pragma once

#include <cstdint>

#include "image/ProxyFrame.h"

namespace ql {

class CMemoryStream;

// Command stream: records of an opcode word (32-bit, little-endian) and their
// argument words. Numbers are 32-bit words; references to frames, blit types
// and remap tables are pointer-sized words. Opcode 0 ends a recording.
enum EBatchedCommand : uint32_t {
  BatchedEnd = 0,
  BatchedBlit,        // source, source rect, destination rect, blit type, alpha
  BatchedClearRect,   // rect
  BatchedFillRect,    // rect, colour word
  BatchedDrawLine,    // x0, y0, x1, y1, colour word
  BatchedDrawLineAA,  // x0, y0, x1, y1 as float bits, colour word
  BatchedSetPixel,    // x, y, colour word
  BatchedRemapRect,   // rect, remap table
  BatchedCommandCount
};

class CBatchedProxyFrame : public CProxyFrame {
  QL_CLASS(CBatchedProxyFrame, CProxyFrame)

 public:
  CBatchedProxyFrame();
  ~CBatchedProxyFrame() override;

  // Recorded, not drawn; the recorded Blit answers true and leaves the
  // caller's rectangles as they are.
  bool Blit(CFrameInterface* source, CRect* sourceRect, CRect* destinationRect, CBlitType& blitType) override;
  void ClearRect(const CRect& rect) override;
  void FillRect(const CRect& rect, const CColor& color) override;
  void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor& color) override;
  void DrawLineAA(float x0, float y0, float x1, float y1, const CColor& color) override;
  void SetPixel(int32_t x, int32_t y, const CColor& color) override;
  void RemapRect(const CRect& rect, const CColorTable& remap) override;

  // Appends the end word.
  void EndCommands();
  // From the start until an end word (or the stream's end), each record drawn
  // onto the current target. Replayed colours are opaque (R, G, B, 255); a
  // blit draws with its blit type's alpha as recorded and leaves it as it was.
  void Replay();
  // Empties the stream (its block is kept).
  void ClearCommands();

  const CMemoryStream& GetCommands() const { return *m_Commands; }

 private:
  void BeginRecord(EBatchedCommand command);
  void WriteWord(uint32_t word);
  void WriteReference(const void* object);
  void WriteRect(const CRect& rect);
  void WriteColor(const CColor& color);

  CMemoryStream* m_Commands;
};

// The colour word of a colour: its B, G, R, A bytes as one little-endian word.
uint32_t BatchedColorWord(const CColor& color);

}  // namespace ql
