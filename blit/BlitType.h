// CBlitType, the drawing effect with one routine per pair of pixel formats, and
// CBlitTypeRegistry, the names by which fonts, sequences and frames pick one.
#pragma once

#include <cstdint>

#include "blit/AlphaProduct.h"
#include "blit/BlitSurface.h"
#include "core/StringPairList.h"
#include "blit/Color.h"

namespace ql {

class CBlitType;
class CFileStream;

// A blit routine: source, source rectangle (its left and top give the pixel that
// lands on the destination's top-left corner), destination, destination
// rectangle (already clipped, at least one pixel each way), the blit type.
using BlitCallback = void (*)(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                              const CBlitRect& destinationRect, CBlitType& blitType);

struct BlitFunctionKey {
  int32_t sourceBits;
  int32_t sourceKind;  // run-length kind: 0 plain, 2 five-plane, 4 alpha-plane
  int32_t destinationBits;
  int32_t destinationKind;
  BlitCallback routine;
};

// The routine list: grows to the larger of count + 1 and 1.2 x capacity.
class CBlitFunctionKeyArray {
 public:
  CBlitFunctionKeyArray() = default;
  CBlitFunctionKeyArray(const CBlitFunctionKeyArray&) = delete;
  CBlitFunctionKeyArray& operator=(const CBlitFunctionKeyArray&) = delete;
  ~CBlitFunctionKeyArray() { Free(); }

  int32_t Add(const BlitFunctionKey& key);  // index of the new record
  void Clear() { m_Count = 0; }
  void Free();  // storage freed, count and capacity 0

  int32_t GetCount() const { return m_Count; }
  int32_t GetCapacity() const { return m_Capacity; }
  BlitFunctionKey& operator[](int32_t i) { return m_Storage[i]; }
  const BlitFunctionKey& operator[](int32_t i) const { return m_Storage[i]; }

 private:
  BlitFunctionKey* m_Storage = nullptr;
  int32_t m_Count = 0;
  int32_t m_Capacity = 0;
};

// Abstract base of every blit type. The objects live for the whole process:
// constructed at load, destroyed at exit.
class CBlitType {
 public:
  CBlitType();
  CBlitType(const CBlitType&) = delete;
  CBlitType& operator=(const CBlitType&) = delete;
  virtual ~CBlitType() = 0;

  // The routine for the two formats, or null (then nothing is drawn). One-entry
  // cache keyed by the format and run-length bits of both flags words.
  virtual BlitCallback GetBlitFunction(const CBlitSurface& source, const CBlitSurface& destination);
  // The alpha float as 4 bytes, and back through SetAlpha.
  virtual void WriteAlpha(CFileStream& stream) const;
  virtual void ReadAlpha(CFileStream& stream);

  // Replaces the routine of an existing record with the same four values,
  // else appends one. The lookup cache is left as it is.
  void Register(int32_t sourceBits, int32_t sourceKind, int32_t destinationBits, int32_t destinationKind,
                BlitCallback routine);
  BlitCallback FindFunction(int32_t sourceBits, int32_t sourceKind, int32_t destinationBits,
                            int32_t destinationKind) const;
  // The lookup on flags words alone (format bits 0x20..0x100, kind bits 0x0e).
  BlitCallback GetBlitFunctionForFlags(uint32_t sourceFlags, uint32_t destinationFlags);

  // alpha255 := alpha x 255 in single precision, rounded to nearest with ties
  // to even (0.5 gives 128) and kept within 0..255; level shift from
  // AlphaLevelShiftTable.
  void SetAlpha(float alpha);
  float GetAlpha() const { return m_Alpha; }
  int32_t GetAlpha255() const { return m_Alpha255; }
  int32_t GetLevelShift() const { return m_LevelShift; }
  // Routines call this first: when the alpha is not exactly 1.0 it selects the
  // alpha row (CurrentAlphaRow) and answers true (draw the alpha variant).
  bool BeginAlpha() const {
    if (m_Alpha == 1.0f) return false;
    SelectAlphaRow(m_Alpha255);
    return true;
  }

  // True for types whose routines read the source 1:1 from the source
  // rectangle's corner (the blit then cuts the destination to the source's
  // pixels); a type that scales or tiles answers false and reads the whole
  // source rectangle itself.
  virtual bool ReadsSourceOneToOne() const { return true; }

  // The colour table: for 8-bit sources the palette (B, G, R triples) that
  // gives their 24- and 32-bit pixels; empty at construction.
  virtual CColorTable* GetColorTable() { return &m_ColorTable; }
  // Its data when it holds at least the given number of bytes, else null.
  const uint8_t* GetColorTableData(uint32_t bytes) const {
    return m_ColorTable.HasData() && CColorTable::GetTypeSize(m_ColorTable.GetType()) >= bytes ? m_ColorTable.GetData()
                                                                                               : nullptr;
  }

  const CBlitFunctionKeyArray& GetRoutines() const { return m_Routines; }

 private:
  CColorTable m_ColorTable;
  CBlitFunctionKeyArray m_Routines;
  float m_Alpha = 1.0f;
  int32_t m_LevelShift = 0;
  int32_t m_Alpha255 = 255;
  uint32_t m_CachedKey = 0;
  BlitCallback m_CachedRoutine = nullptr;
};

// Names of the named blit types, in registry order.
inline constexpr const char* kNamedBlitTypes[] = {"Normal", "Transparent Mask", "Blend Black Bias", "Blend Test Light",
                                                  "Blend Amplify Light"};

// The process-wide list from name to blit type, items {name, empty value,
// enabled, data = the blit type}; it never owns the blit types. Items keep the
// order of kNamedBlitTypes (other names after them, in registration order)
// whatever order the load-time initialisers of different files run in.
class CBlitTypeRegistry : public CStringPairList {
 public:
  static CBlitTypeRegistry& GetInstance();

  // Adds an item (a name registered twice gets two) and answers its index.
  int32_t Register(const char* name, CBlitType* blitType);

  CBlitType* GetBlitType(int index) { return reinterpret_cast<CBlitType*>(GetItemData(index)); }
  int FindBlitType(const CBlitType* blitType) { return FindByData(reinterpret_cast<intptr_t>(blitType)); }
  // The blit type of a registered name; a name not registered ends in the
  // named lists' fatal not-found report.
  CBlitType* FindBlitTypeOrDie(const char* name) { return GetBlitType(FindNameTextOrDie(name, -1)); }

 private:
  CBlitTypeRegistry() = default;
  ~CBlitTypeRegistry() override;
};

}  // namespace ql
