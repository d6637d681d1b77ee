// Colours and colour tables: CColor, CColorTable with the nearest-colour search and
// inverse tables, the process-wide tables, CPaletteHolder and CColorProperty.
#pragma once

#include <cstdint>

#include "object/PropertyDescriptor.h"
#include "object/ReflectMacros.h"

namespace ql {

class CColorTable;
struct CColorHistogram;

// Rounded, saturated 8-bit channels to 565 and 555. Arguments are unsigned:
// negative values wrap to large numbers and saturate (below -4 for 5-bit, -2 for 6-bit).
constexpr uint32_t Index565(uint32_t r, uint32_t g, uint32_t b) {
  uint32_t r5 = (r + 4) >> 3, g6 = (g + 2) >> 2, b5 = (b + 4) >> 3;
  if (r5 > 31) r5 = 31;
  if (g6 > 63) g6 = 63;
  if (b5 > 31) b5 = 31;
  return r5 << 11 | g6 << 5 | b5;
}
constexpr uint32_t Index555(uint32_t r, uint32_t g, uint32_t b) {
  uint32_t r5 = (r + 4) >> 3, g5 = (g + 4) >> 3, b5 = (b + 4) >> 3;
  if (r5 > 31) r5 = 31;
  if (g5 > 31) g5 = 31;
  if (b5 > 31) b5 = 31;
  return r5 << 10 | g5 << 5 | b5;
}

// One colour: B, G, R, A bytes, a B, G, R copy in 24-bit pixel order, the 565
// value and a lazily resolved palette index. A plain 16-byte value.
class CColor {
 public:
  static constexpr uint32_t kIndexCached = 1;      // the palette index is resolved
  static constexpr uint32_t kUseConversion = 2;    // resolve through g_ConversionColorTable

  CColor() = default;
  CColor(int r, int g, int b, int a = 255) { Set(r, g, b, a); }

  // Stores the low bytes and Index565 of the unreduced values; sets
  // kUseConversion. The cached palette index (and its flag) is left as it was.
  void Set(int r, int g, int b, int a);
  // The same stores, clearing kUseConversion.
  void SetPaletteRelative(int r, int g, int b, int a);
  // The main palette's entry index with alpha 255; the index is cached.
  void SetFromPalette(int index);
  // The cached index, else resolved (entry 0 of the main palette never chosen).
  uint8_t GetPaletteIndex() const;

  uint8_t Blue() const { return m_Blue; }
  uint8_t Green() const { return m_Green; }
  uint8_t Red() const { return m_Red; }
  uint8_t Alpha() const { return m_Alpha; }
  // B, G, R as a 24-bit pixel holds them.
  const uint8_t* Bgr() const { return m_Bgr; }
  uint16_t Value565() const { return m_565; }
  uint32_t Flags() const { return m_Flags; }
  bool HasCachedIndex() const { return (m_Flags & kIndexCached) != 0; }
  uint8_t CachedIndex() const { return m_PaletteIndex; }

  bool SameComponents(const CColor& other) const {
    return m_Blue == other.m_Blue && m_Green == other.m_Green && m_Red == other.m_Red && m_Alpha == other.m_Alpha;
  }

 private:
  void Store(int r, int g, int b, int a);

  uint8_t m_Blue = 0, m_Green = 0, m_Red = 0, m_Alpha = 0;
  uint8_t m_Bgr[3] = {0, 0, 0};
  uint16_t m_565 = 0;
  mutable uint8_t m_PaletteIndex = 0;
  mutable uint32_t m_Flags = 0;
};
static_assert(sizeof(CColor) == 16, "CColor is a 16-byte value");

// Type codes of CColorTable.
enum EColorTableType : uint32_t {
  ColorTableEmpty = 0,
  ColorTablePalette = 1,     // 256 x B, G, R
  ColorTableRemap = 2,       // 256 indices
  ColorTableUnused3 = 3,     // 1024 bytes, no meaning
  ColorTable565Bytes = 4,    // 65536 bytes, nothing fills it
  ColorTableInverse555 = 5,  // palette index by Index555
  ColorTableLazy555 = 6,     // Index555, filled on demand from the fallback palette
  ColorTableInverse565 = 7,  // palette index by Index565
};

struct CColorLightnessRemapParams {
  const CColorTable* sourcePalette = nullptr;
  int32_t factor = 128;  // 128 = unchanged
  int32_t factor2 = 128, factor3 = 128;  // not read
  int32_t first = 0, end = 256;          // remapped entries [first, end)
  int32_t searchFirst = 0, searchEnd = 256;
  const CColorTable* searchPalette = nullptr;  // null: the source palette
};

// A typed block of bytes: a palette, a remap or an inverse lookup table. Owns
// its block (general heap); copied only through CopyFrom.
class CColorTable {
 public:
  constexpr CColorTable() = default;
  CColorTable(const CColorTable&) = delete;
  CColorTable& operator=(const CColorTable&) = delete;
  ~CColorTable() { Free(); }

  static uint32_t GetTypeSize(uint32_t type);

  // Frees the block; the type is kept.
  void Free();
  // A new type (or 0) frees the block; a missing block is made with byte i = i
  // mod 256. The same non-zero type keeps the bytes.
  void SetType(uint32_t type);
  // The other's type and bytes (not its fallback); nothing when it has no data.
  void CopyFrom(const CColorTable& other);

  // Palette entries. A table without data reads as black and ignores writes.
  void SetPaletteEntry(int index, int r, int g, int b);
  void GetPaletteEntry(int index, int* r, int* g, int* b) const;

  // The palette index nearest to (r, g, b); see the type table. A palette
  // without data searches as all black; inverse tables without data answer 0.
  // Const: type-6 tables fill their entries on demand.
  uint8_t FindNearest(int r, int g, int b, int first, int end) const;

  // This table := a type-2 remap changing each entry's lightness by factor / 128.
  void BuildLightnessRemap(CColorLightnessRemapParams params);
  // This table := a palette, black but entry 255 white, with entries first to
  // first + count - 1 the quantised colours of the histogram (fewer when it holds
  // fewer; the rest stay black). False when memory is short (table unchanged).
  // Defined with the quantiser (ColorQuantizer.cpp).
  bool BuildPaletteFromHistogram(const CColorHistogram& histogram, int first, int count);

  uint8_t* GetData() const { return m_Data; }
  uint32_t GetType() const { return m_Type; }
  bool HasData() const { return m_Data != nullptr; }
  const CColorTable* GetFallback() const { return m_Fallback; }
  void SetFallback(const CColorTable* table) { m_Fallback = table; }
  // Entry index of a remap (identity without data).
  uint8_t RemapEntry(int index) const { return m_Data ? m_Data[index & 0xff] : uint8_t(index); }

 private:
  void DataChanged();

  uint8_t* m_Data = nullptr;
  uint32_t m_Type = 0;
  const CColorTable* m_Fallback = nullptr;
};

// Table := type 7, entry v the index of the palette entry nearest to the 565
// value v (probe (R5 x 8, G6 x 4, B5 x 8), all 256 entries, first minimum).
// Keeps no pointer to the palette, which callers pass as a temporary.
void BuildInverse565Table(CColorTable& table, const CColorTable& palette);

// Process-wide tables, constructed empty at load.
extern CColorTable g_MainPalette;           // palette of 8-bit frames; nothing loads it
extern CColorTable g_ConversionColorTable;  // index lookups of flagged colours; stays empty
extern CColorTable g_GamePaletteInverse;    // type 7, built from the game's palette
extern CColorTable g_BlendTable1;           // 8-bit blend tables; stay empty
extern CColorTable g_BlendTable2;
CColorTable* GetMainPalette();

// HSL helpers of the lightness remap (channels 0..1, hue in degrees).
void RGBToHSL(float r, float g, float b, float* h, float* s, float* l);
void HSLToRGB(float h, float s, float l, float* r, float* g, float* b);
float HueToChannel(float m1, float m2, float hue);
void ClampUnitRGB(float* r, float* g, float* b);

// The reflective holder through which a frame keeps a palette among its
// dynamic values; the table is not written to property files.
class CPaletteHolder : public CObject {
  QL_CLASS(CPaletteHolder, CObject)

 public:
  CPaletteHolder() = default;
  ~CPaletteHolder() override = default;

  CColorTable& GetTable() { return m_Table; }
  const CColorTable& GetTable() const { return m_Table; }

 private:
  CColorTable m_Table;
};

// ------------------------------------------------------------ colour properties
// A CColor member of a reflective class. Text "r,g,b" or, with alpha, "r,g,b,a";
// binary B, G, R (and A) bytes.
class CColorProperty : public CPropertyDescriptor {
 public:
  using SetterValue = CColor;

  CColorProperty(const char* name, CMemberLocation member, uint32_t flags, int r, int g, int b, int a,
                 PropertySetter setter);

  CPropertyDescriptor* Clone() const override { return new CColorProperty(*this); }
  void CopyValue(void* destination, const void* source, const CPropertyDescriptor* sourceDescriptor) const override;
  void SetDefault(void* object) const override;
  void GetText(const void* object, CTextString* text) const override;
  void SetFromText(void* object, const CTextString& value, CObjectStream* stream) const override;
  bool WriteBinary(const void* object, CObjectStream* stream) const override;
  bool ReadBinary(void* object, CObjectStream* stream) const override;
  // ColorNetwork.cpp.
  void WriteNetwork(const void* object, CBitStreamWriter* writer, const void* previous) const override;
  void ReadNetwork(void* object, CBitStreamReader* reader) const override;
  bool HasNetworkForm() const override { return true; }
  bool NetworkValuesEqual(const void* object, const void* other,
                          const CPropertyDescriptor* otherDescriptor) const override;

  // Through the setter when there is one, else a copy of the 16 bytes.
  void CopyValue(void* object, const CColor& color) const;

  void SetSetter(PropertySetter setter) { m_Setter = setter; }
  void SetHasAlpha(bool hasAlpha) { m_HasAlpha = hasAlpha ? 1 : 0; }
  bool HasAlpha() const { return m_HasAlpha != 0; }
  const CColor& GetDefault() const { return m_Default; }

 protected:
  CColorProperty(const CColorProperty& other) = default;

 private:
  CColor m_Default;
  PropertySetter m_Setter;
  uint8_t m_HasAlpha = 0;
};

// Up to four decimal numbers separated by commas (as "%d,%d,%d,%d" scans them);
// answers how many were read. Values beyond int32 saturate.
int ScanColorNumbers(const char* text, int32_t values[4], int maxCount);

}  // namespace ql
