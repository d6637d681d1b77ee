// CSequence, the animated image (frames, rate, blit type, bounds), with its
// editable ".Sequence" files (a compressed header of frame cells over one strip
// image) and its compiled ".seq16" files (the binary object form with the
// frames' ".frm" bodies); CFrameInfo and CSequenceFrameInfoList are the header.
#pragma once

#include <cstdint>
#include <vector>

#include "image/Frame.h"
#include "object/ObjectProperties.h"
#include "object/ReflectMacros.h"

namespace ql {

class CBlitType;
class CFileHandle;
class CImageLoadFilter;

// Bits of a sequence's load flags.
enum ESequenceLoadFlags : uint32_t {
  SequenceCenterHotSpot = 1,
  SequenceBlendedWithBlack = 2,
  SequenceCropColor0 = 4,
  SequenceUse8BitAlpha = 8,
  SequenceDoDither = 16,
  SequenceLossLess = 32,
};

// One frame's cell in the strip (right and bottom exclusive) and its hot spot.
class CFrameInfo : public CObject {
  QL_CLASS(CFrameInfo, CObject)

 public:
  int32_t m_Left = 0, m_Top = 0, m_Right = 0, m_Bottom = 0;
  int32_t m_UpperLeftXOffset = 0, m_UpperLeftYOffset = 0;
};

class CSequenceFrameInfoList : public CObject {
  QL_CLASS(CSequenceFrameInfoList, CObject)

 public:
  TObjectArray<CFrameInfo> m_ChildList;  // entries may be null
  bool m_WasRLE = false;
  uint32_t m_Flags = 0;
  uint32_t m_BlitType = 0;
  float m_FPS = 0.0f;
};

class CSequence : public CObject {
  QL_CLASS(CSequence, CObject)

 public:
  CSequence();
  ~CSequence() override;

  // ------------------------------------------------------------ frames
  // Null past the count and for null entries.
  CFrame* GetFrame(uint32_t index) const;
  CFrame* GetFrameAt(uint32_t index) const { return GetFrame(index); }
  // The frame for the global clock (GetTicks24).
  CFrame* GetFrameAtCurrentTime() const;
  // The frame for a tick count t (24 bits): t x fps / 1000 rounded to the
  // nearest (ties to even), modulo the frame count; null without frames.
  CFrame* GetFrameAtTicks(uint32_t ticks) const;
  // count x f truncated; an index past the end or below 0 gives the last frame.
  CFrame* GetFrameAtFraction(float fraction) const;
  uint32_t GetFrameCount() const { return uint32_t(m_Frames.size()); }
  float GetFramesPerSecond() const { return m_FramesPerSecond; }
  float GetReservedValue1() const { return 0.0f; }
  float GetReservedValue2() const { return 0.0f; }
  // Centres (filter 2) and crops (filter 6) when asked, appends, takes
  // ownership, recalculates the bounds. A null frame is kept as a null entry.
  // (A frame read from a compiled file may borrow that file's block, which the
  // sequence keeps until ClearFrames; frames are never handed out to own.)
  void AddFrame(CFrame* frame, bool crop, bool centre);
  void ClearFrames();
  // OffsetHotSpot (-dx, -dy) on every frame unless both are 0.
  void OffsetHotSpots(int32_t dx, int32_t dy);
  void GetBounds(CRect* bounds) const { *bounds = m_Bounds; }
  // The union of the frames' bounds, from {99999, 999999, -999999, -999999}.
  void RecalculateBounds();
  void ApplyRenderOffset();

  // The registry's blit type at the index; null for -1 and other non-indices.
  CBlitType* GetBlitType() const;
  int32_t GetBlitTypeIndex() const { return m_BlitTypeIndex; }
  uint32_t GetLoadFlags() const { return m_LoadFlags; }
  uint32_t GetQuality() const { return m_Quality; }
  int32_t GetXOffset() const { return m_XOffset; }
  int32_t GetYOffset() const { return m_YOffset; }

  // ------------------------------------------------------------ files
  // The compiled file when its time equals the source's, else the source (and
  // a new compiled file stamped with the source's time). The chain gives only
  // the depth of the compiled file's name.
  bool Load(const char* folder, const char* name, CImageLoadFilter* chain);
  bool LoadCompiled(const char* folder, const char* name);
  // The source; after a good read the compiled file is rewritten (not stamped).
  bool LoadSource(const char* folder, const char* name);
  bool SaveSource(const char* folder, const char* name, int quality, bool forceLossless, bool wasRLE);
  // The binary object form to a file below "Cache/"; false anywhere else.
  bool SaveCompiled(const char* path) const;
  bool ReadSourceBody(CFileHandle* handle);
  bool WriteSourceBody(CFileHandle* handle, int quality, bool forceLossless, bool wasRLE);

  // Set for sequences the sequence library made: only they rewrite their data
  // files when a property changes.
  void SetOwnedByLibrary(bool owned) { m_OwnedByLibrary = owned ? 1 : 0; }
  bool IsOwnedByLibrary() const { return m_OwnedByLibrary != 0; }
  using PropertyChangeHook = void (*)(CSequence* sequence);
  PropertyChangeHook GetPropertyChangeHook() const;

  // ------------------------------------------------------------ property setters
  void SetBlitTypeIndex(int32_t index);
  void SetXOffset(int32_t offset);
  void SetYOffset(int32_t offset);
  void SetQuality(uint32_t quality);
  void SetFramesPerSecond(float fps) { m_FramesPerSecond = fps; }
  void SetLoadFlag(uint32_t bit, bool on);
  template <uint32_t Bit>
  void SetLoadFlagBit(bool on) {
    SetLoadFlag(Bit, on);
  }

  // ------------------------------------------------------------ CObject
  void ReadCustomProperties(const CTextString& name, const CTextString& value, CObjectStream* stream) override;
  void WriteCustomBinary(CObjectStream* stream) const override;
  bool ReadCustomBinary(CObjectStream* stream) override;
  void ResetProperties() override;
  uint32_t GetInstanceSize() const override;

  bool IsHookSuppressed() const { return m_SuppressHook != 0; }

 private:
  friend class CSequenceHookScope;
  void CallPropertyChangeHook();
  bool WriteCompiled(const CTextString& path, uint64_t stampTime) const;
  // The compiled file at path, opened with where (FileOpenDiskOnly, FileOpenArchivesOnly or 0) added.
  bool LoadCompiledFile(const CTextString& path, uint32_t where);

  std::vector<CFrame*> m_Frames;
  uint8_t* m_FileBuffer = nullptr;  // the compiled file's block the frames read in place; owned
  CRect m_Bounds{99999, 999999, -999999, -999999};
  uint32_t m_SuppressHook = 0;  // resets and reads
  uint8_t m_OwnedByLibrary = 0;

 public:  // reflected members
  uint32_t m_LoadFlags = 0;
  int32_t m_BlitTypeIndex = 0;
  float m_FramesPerSecond = 0.0f;
  uint32_t m_FrameCount = 0;  // mirrors the frame list for the binary form
  int32_t m_XOffset = 0;
  int32_t m_YOffset = 0;
  uint32_t m_Quality = 0;
};

// "SEQUENCE".
const char* GetSequenceFileExtension();
// "Cache/<folder>/<name>.Sequence".
CTextString GetSequenceSourcePath(const char* folder, const char* name);
// The compiled file of depth 8, 16, 24 or 32 (others: 16).
CTextString GetSequenceCompiledPath(const char* folder, const char* name, int depth);

}  // namespace ql
