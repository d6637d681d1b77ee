// Colours, colour tables, the nearest-colour searches and the colour property;
// the process-wide tables that frames, blits and the game palette use.
#include "blit/Color.h"

#include <cstdlib>
#include <cstring>

#include "blit/NormalBlitType.h"
#include "blit/SpanKernels.h"
#include "object/Object.h"

namespace ql {

// Keeps colours in several forms at once and turns them into palette indices, by a weighted search
// over the palette or by a lookup in a table. BuildInverse565Table repeats the distance of
// SearchPalette in a faster form, so the two have to change together. The blit routines read four
// of the process-wide tables through raw pointers; SetType, Free and CopyFrom therefore end in
// DataChanged, which publishes the pointers again. The HSL conversions serve BuildLightnessRemap,
// and CColorProperty at the end carries colours to and from text and streams.
constinit CColorTable g_MainPalette;
// constinit guarantees initialisation at compile time, so load-time constructors in any file find
// these tables in a valid empty state.
constinit CColorTable g_ConversionColorTable;
constinit CColorTable g_GamePaletteInverse;
constinit CColorTable g_BlendTable1;
constinit CColorTable g_BlendTable2;

CColorTable* GetMainPalette() { return &g_MainPalette; }

namespace {

// k x k for the nearest-colour distance, indexed by the absolute difference.
struct CSquareTable {
  uint32_t value[256];
  constexpr CSquareTable() : value() {
    for (uint32_t k = 0; k < 256; ++k) value[k] = k * k;
  }
};
constexpr CSquareTable kSquares;

int ClampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
// The result indexes kSquares, so both arguments must lie in 0..255; callers clamp the colour
// before they search.
uint32_t AbsDiff(int a, int b) { return uint32_t(a > b ? a - b : b - a); }

// Offset (from first) of the first entry at the least weighted distance among
// count palette entries; a distance of 0 ends the search. Null data is black.
int32_t SearchPalette(const uint8_t* bgr, int r, int g, int b, int32_t first, int32_t count) {
  static constexpr uint8_t kBlack[3] = {0, 0, 0};
  uint32_t best = UINT32_MAX;
  int32_t found = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* e = bgr ? bgr + 3 * (first + i) : kBlack;
    // The weights sum to 100, so the largest distance is 100 x 65025 = 6502500, far inside 32
    // bits. A difference of 10 costs 5900 in green, 3000 in red and 1100 in blue.
    uint32_t distance = 59 * kSquares.value[AbsDiff(g, e[1])] + 30 * kSquares.value[AbsDiff(r, e[2])] +
                        11 * kSquares.value[AbsDiff(b, e[0])];
    if (distance < best) {
      found = i;
      if (distance == 0) break;
      best = distance;
    }
  }
  return found;
}

// The blit routines read the data of the process-wide tables directly.
void PublishProcessTables() {
  // A table too small for its role is published as null, so no routine gets a pointer to fewer
  // bytes than it indexes.
  auto sized = [](const CColorTable& t, uint32_t bytes) -> const uint8_t* {
    return t.HasData() && CColorTable::GetTypeSize(t.GetType()) >= bytes ? t.GetData() : nullptr;
  };
  g_NormalBlitTables.gamePaletteInverse = sized(g_GamePaletteInverse, 65536);
  g_NormalBlitTables.conversionTable = sized(g_ConversionColorTable, 32768);
  g_NormalBlitTables.blendTable = sized(g_BlendTable1, 65536);
  g_SpanBlendTables.table1 = g_NormalBlitTables.blendTable;
  g_SpanBlendTables.table2 = sized(g_BlendTable2, 65536);
}

}  // namespace

// ------------------------------------------------------------ CColor

void CColor::Store(int r, int g, int b, int a) {
  m_Red = uint8_t(r);
  m_Green = uint8_t(g);
  m_Blue = uint8_t(b);
  m_Alpha = uint8_t(a);
  // The triple repeats the channels in palette byte order, as the search and the three-byte stream
  // form use it.
  m_Bgr[0] = m_Blue;
  m_Bgr[1] = m_Green;
  m_Bgr[2] = m_Red;
  m_565 = uint16_t(Index565(uint32_t(r), uint32_t(g), uint32_t(b)));
}

void CColor::Set(int r, int g, int b, int a) {
  Store(r, g, b, a);
  // This flag steers GetPaletteIndex to the conversion table; SetPaletteRelative clears it, and
  // the main palette is searched instead when it has data.
  m_Flags |= kUseConversion;
}

void CColor::SetPaletteRelative(int r, int g, int b, int a) {
  Store(r, g, b, a);
  m_Flags &= ~kUseConversion;
}

void CColor::SetFromPalette(int index) {
  int r, g, b;
  g_MainPalette.GetPaletteEntry(index, &r, &g, &b);
  Set(r, g, b, 255);
  // Keeping the given index avoids a search that could answer another entry of the same colour.
  // Both the read and the cast keep the low 8 bits, so 260 means entry 4.
  m_PaletteIndex = uint8_t(index);
  m_Flags |= kIndexCached;
}

uint8_t CColor::GetPaletteIndex() const {
  if (m_Flags & kIndexCached) return m_PaletteIndex;
  // The search in the main palette starts at 1 and so leaves out entry 0; the one in the
  // conversion table passes the full range.
  if ((m_Flags & kUseConversion) || !g_MainPalette.HasData())
    m_PaletteIndex = g_ConversionColorTable.FindNearest(m_Bgr[2], m_Bgr[1], m_Bgr[0], 0, 256);
  else
    m_PaletteIndex = g_MainPalette.FindNearest(m_Bgr[2], m_Bgr[1], m_Bgr[0], 1, 256);
  m_Flags |= kIndexCached;
  return m_PaletteIndex;
}

// ------------------------------------------------------------ CColorTable

uint32_t CColorTable::GetTypeSize(uint32_t type) {
  static constexpr uint32_t kSizes[8] = {0, 768, 256, 1024, 65536, 32768, 32768, 65536};
  // An unknown type counts as 0 bytes: SetType gives it no storage, and the size checks treat it
  // as too small.
  return type < 8 ? kSizes[type] : 0;
}

void CColorTable::DataChanged() {
  // Tables are recognised by address, so changes to any other table, the main palette included,
  // publish nothing.
  if (this == &g_GamePaletteInverse || this == &g_ConversionColorTable || this == &g_BlendTable1 ||
      this == &g_BlendTable2)
    PublishProcessTables();
}

void CColorTable::Free() {
  std::free(m_Data);
  // Cleared before DataChanged, so that the published pointer becomes null too. The type stays,
  // and SetType with the same type allocates again.
  m_Data = nullptr;
  DataChanged();
}

void CColorTable::SetType(uint32_t type) {
  // Storage and contents survive a call with the same non-zero type; callers that need fresh bytes
  // must write them.
  if (type != m_Type || type == 0) {
    std::free(m_Data);
    m_Data = nullptr;
  }
  m_Type = type;
  const uint32_t size = GetTypeSize(type);
  if (!m_Data && size) {
    m_Data = static_cast<uint8_t*>(std::malloc(size));
    // New storage starts as a repeating ramp: byte 5 holds 5 and byte 300 holds 44. For a 256-byte
    // remap this is the identity.
    for (uint32_t i = 0; i < size; ++i) m_Data[i] = uint8_t(i);
  }
  DataChanged();
}

void CColorTable::CopyFrom(const CColorTable& other) {
  // An empty source leaves this table as it was rather than clearing it.
  if (!other.m_Data || &other == this) return;
  SetType(other.m_Type);
  if (m_Data) std::memcpy(m_Data, other.m_Data, GetTypeSize(m_Type));
  DataChanged();
}

void CColorTable::SetPaletteEntry(int index, int r, int g, int b) {
  if (!m_Data || GetTypeSize(m_Type) < 768) return;
  // The mask wraps the index, so 256 means entry 0 and the last byte touched is 3 x 255 + 2 = 767.
  uint8_t* e = m_Data + 3 * (index & 0xff);
  e[0] = uint8_t(b);
  e[1] = uint8_t(g);
  e[2] = uint8_t(r);
}

void CColorTable::GetPaletteEntry(int index, int* r, int* g, int* b) const {
  // Without a full palette the answer is black, so callers need no check of their own.
  if (!m_Data || GetTypeSize(m_Type) < 768) {
    *r = *g = *b = 0;
    return;
  }
  const uint8_t* e = m_Data + 3 * (index & 0xff);
  *b = e[0];
  *g = e[1];
  *r = e[2];
}

uint8_t CColorTable::FindNearest(int r, int g, int b, int first, int end) const {
  r = ClampByte(r);
  g = ClampByte(g);
  b = ClampByte(b);
  switch (m_Type) {
    case ColorTablePalette: {
      // Entries outside the 256 of the palette are not searched.
      int32_t from = first < 0 ? 0 : first > 256 ? 256 : first;
      int32_t to = end > 256 ? 256 : end;
      // With first 1 and end 256 the count is 255, and a search offset of 9 means palette index
      // 10.
      int32_t count = to > from ? to - from : 0;
      // An empty range answers first (the search finds nothing, offset 0).
      return uint8_t(from + SearchPalette(m_Data, r, g, b, from, count));
    }
    case ColorTableInverse555:
      return m_Data ? m_Data[Index555(r, g, b)] : 0;
    case ColorTableLazy555: {
      if (!m_Data) return 0;
      uint8_t& v = m_Data[Index555(r, g, b)];
      // Zero marks a cell not yet computed. The first colour asked for in a cell decides its
      // answer, and later colours of that cell share it. The fallback is asked for entries 1 to
      // 254 only; an answer of 0 is not remembered and is searched again.
      if (v == 0 && m_Fallback) v = m_Fallback->FindNearest(r, g, b, 1, 255);
      return v;
    }
    case ColorTableInverse565:
      return m_Data ? m_Data[Index565(r, g, b)] : 0;
    default:
      return 0;
  }
}

void CColorTable::BuildLightnessRemap(CColorLightnessRemapParams params) {
  // Copies of the palettes read, so that this table may be one of them.
  uint8_t source[768] = {}, search[768] = {};
  // Without a search palette of its own, the darkened or lightened colour is matched against the
  // source palette.
  const CColorTable* searchTable = params.searchPalette ? params.searchPalette : params.sourcePalette;
  if (params.sourcePalette && params.sourcePalette->m_Data && GetTypeSize(params.sourcePalette->m_Type) >= 768)
    std::memcpy(source, params.sourcePalette->m_Data, 768);
  const bool searchIsPalette = searchTable && searchTable->m_Type == ColorTablePalette;
  if (searchIsPalette && searchTable->m_Data) std::memcpy(search, searchTable->m_Data, 768);

  SetType(ColorTableRemap);
  // SetType keeps the old bytes of a table that already was a remap, so the identity is written
  // here. Entries outside first..end keep it.
  for (int i = 0; i < 256; ++i) m_Data[i] = uint8_t(i);
  const int32_t first = params.first < 0 ? 0 : params.first, end = params.end > 256 ? 256 : params.end;
  // Factor 128 means unchanged lightness, so the identity is already the result.
  if (params.factor == 128) return;
  int32_t from = params.searchFirst < 0 ? 0 : params.searchFirst > 256 ? 256 : params.searchFirst;
  int32_t to = params.searchEnd > 256 ? 256 : params.searchEnd;
  int32_t count = to > from ? to - from : 0;
  for (int32_t i = first; i < end; ++i) {
    float r = source[3 * i + 2] / 255.0f, g = source[3 * i + 1] / 255.0f, b = source[3 * i] / 255.0f;
    float h, s, l;
    RGBToHSL(r, g, b, &h, &s, &l);
    // Factor 64 halves the lightness and 256 doubles it. The product can pass 1, which is why the
    // channels are clamped before they become bytes.
    l = l * float(params.factor) / 128.0f;
    HSLToRGB(h, s, l, &r, &g, &b);
    ClampUnitRGB(&r, &g, &b);
    // Adding 0.5 rounds to nearest: a channel of 0.5 gives 128.0 and so 128.
    int ri = int(r * 255.0f + 0.5f), gi = int(g * 255.0f + 0.5f), bi = int(b * 255.0f + 0.5f);
    // Any other search table answers as its FindNearest does (an inverse table
    // looks the colour up); this table, already a remap, answers 0.
    if (searchIsPalette)
      m_Data[i] = uint8_t(from + SearchPalette(search, ri, gi, bi, from, count));
    else
      m_Data[i] = searchTable && searchTable != this
                      ? searchTable->FindNearest(ri, gi, bi, params.searchFirst, params.searchEnd)
                      : 0;
  }
}

void BuildInverse565Table(CColorTable& table, const CColorTable& palette) {
  uint8_t bgr[768] = {};  // read once: table and palette may be the same object
  if (palette.HasData() && CColorTable::GetTypeSize(palette.GetType()) >= 768)
    std::memcpy(bgr, palette.GetData(), 768);
  table.SetType(ColorTableInverse565);
  table.SetFallback(nullptr);
  // Fetched after SetType, which may have replaced the storage.
  uint8_t* out = table.GetData();
  // The search of SearchPalette with the red and green terms summed once per
  // (R5, G6): the same distances, the same first minimum.
  uint32_t redGreen[256];
  // Each cell is searched with its low bits zero, so the brightest cell stands for red 248, green
  // 252, blue 248.
  for (int r5 = 0; r5 < 32; ++r5)
    for (int g6 = 0; g6 < 64; ++g6) {
      for (int e = 0; e < 256; ++e)
        redGreen[e] = 59 * kSquares.value[AbsDiff(g6 * 4, bgr[3 * e + 1])] +
                      30 * kSquares.value[AbsDiff(r5 * 8, bgr[3 * e + 2])];
      for (int b5 = 0; b5 < 32; ++b5) {
        uint32_t best = UINT32_MAX;
        int found = 0;
        for (int e = 0; e < 256; ++e) {
          const uint32_t distance = redGreen[e] + 11 * kSquares.value[AbsDiff(b5 * 8, bgr[3 * e])];
          if (distance < best) {
            found = e;
            if (distance == 0) break;
            best = distance;
          }
        }
        // Red 1, green 2, blue 3 land at 2048 + 64 + 3 = 2115; the last cell is 65535.
        out[r5 * 2048 + g6 * 32 + b5] = uint8_t(found);
      }
    }
}

// ------------------------------------------------------------ HSL

void RGBToHSL(float r, float g, float b, float* h, float* s, float* l) {
  float max = r > g ? r : g, min = r < g ? r : g;
  if (b > max) max = b;
  if (b < min) min = b;
  *l = (max + min) / 2.0f;
  // Greys leave here because the hue and saturation formulas would divide by a zero delta.
  if (max == min) {
    *s = 0.0f;
    *h = 0.0f;
    return;
  }
  const float delta = max - min;
  *s = *l <= 0.5f ? delta / (max + min) : delta / (2.0f - max - min);
  float hue;
  if (r == max)
    hue = (g - b) / delta;
  else if (g == max)
    hue = 2.0f + (b - r) / delta;
  else
    hue = 4.0f + (r - g) / delta;
  hue *= 60.0f;
  // Hue is in degrees. Red 1, green 0, blue 0.5 gives -0.5 x 60 = -30, brought to 330.
  if (hue < 0.0f) hue += 360.0f;
  *h = hue;
}

float HueToChannel(float m1, float m2, float hue) {
  constexpr float kSixtieth = 0.016666668f;
  // One turn of correction is enough, since HSLToRGB shifts a hue of 0..360 by at most 120.
  if (hue > 360.0f)
    hue -= 360.0f;
  else if (hue < 0.0f)
    hue += 360.0f;
  // The channel climbs from m1 to m2 over 60 degrees, stays at m2 until 180, falls back by 240 and
  // rests at m1. With m1 0 and m2 1, hue 30 gives 0.5.
  if (hue < 60.0f) return m1 + (m2 - m1) * hue * kSixtieth;
  if (hue < 180.0f) return m2;
  if (hue < 240.0f) return m1 + (m2 - m1) * (240.0f - hue) * kSixtieth;
  return m1;
}

void HSLToRGB(float h, float s, float l, float* r, float* g, float* b) {
  if (s == 0.0f) {
    *r = *g = *b = l;
    return;
  }
  // m2 is the highest channel and m1 the lowest, with l halfway between them. Hue 330, s 1, l 0.5
  // gives m2 1 and m1 0, and the three shifted hues 90, 330 and 210 return red 1, green 0, blue
  // 0.5.
  const float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
  const float m1 = 2.0f * l - m2;
  *r = HueToChannel(m1, m2, h + 120.0f);
  *g = HueToChannel(m1, m2, h);
  *b = HueToChannel(m1, m2, h - 120.0f);
}

void ClampUnitRGB(float* r, float* g, float* b) {
  for (float* c : {r, g, b}) *c = *c < 0.0f ? 0.0f : *c > 1.0f ? 1.0f : *c;
}

// ------------------------------------------------------------ CPaletteHolder

QL_DEFINE_CLASS(CPaletteHolder, 1.0f) {}

// ------------------------------------------------------------ CColorProperty

int ScanColorNumbers(const char* text, int32_t values[4], int maxCount) {
  if (!text) return 0;
  const char* p = text;
  int count = 0;
  while (count < maxCount) {
    if (count > 0) {
      // A comma must follow a number directly, while blanks may follow the comma: "10, 20" holds
      // two numbers, "10 ,20" only one. Slots not reached keep the caller's values.
      if (*p != ',') break;
      ++p;
    }
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') break;
    // Digits past 2^32 are read but no longer added, so the sum cannot overflow; 99999999999 ends
    // as INT32_MAX.
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
      if (v < int64_t(1) << 32) v = v * 10 + (*p - '0');
    if (negative) v = -v;
    values[count++] = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
  }
  return count;
}

CColorProperty::CColorProperty(const char* name, CMemberLocation member, uint32_t flags, int r, int g, int b, int a,
                               PropertySetter setter)
    : CPropertyDescriptor(name, nullptr, member.offset, member.size, flags), m_Setter(setter) {
  m_Default.SetPaletteRelative(r, g, b, a);
}

void CColorProperty::CopyValue(void* object, const CColor& color) const {
  // A setter lets the object react to the new colour. Without one the whole CColor is copied as
  // bytes, cached index and flags included, so the class must stay trivially copyable.
  if (m_Setter)
    m_Setter(object, &color);
  else
    std::memcpy(&MemberOf<CColor>(object), &color, sizeof(CColor));
}

void CColorProperty::CopyValue(void* destination, const void* source,
                               const CPropertyDescriptor* sourceDescriptor) const {
  CopyValue(destination, MemberAt<CColor>(source, sourceDescriptor));
}

void CColorProperty::SetDefault(void* object) const {
  // Written straight into the member; the setter is not called for a default.
  std::memcpy(&MemberOf<CColor>(object), &m_Default, sizeof(CColor));
}

void CColorProperty::GetText(const void* object, CTextString* text) const {
  const CColor& c = MemberOf<CColor>(object);
  if (m_HasAlpha)
    text->Format("%d,%d,%d,%d", int(c.Red()), int(c.Green()), int(c.Blue()), int(c.Alpha()));
  else
    text->Format("%d,%d,%d", int(c.Bgr()[2]), int(c.Bgr()[1]), int(c.Bgr()[0]));
}

void CColorProperty::SetFromText(void* object, const CTextString& value, CObjectStream* stream) const {
  // Numbers the text does not hold: 0 for the colour, 255 for alpha.
  int32_t v[4] = {0, 0, 0, 255};
  // "12,34" gives red 12, green 34, blue 0 and alpha 255.
  ScanColorNumbers(value.GetText(), v, m_HasAlpha ? 4 : 3);
  CColor color = MemberOf<CColor>(object);
  color.Set(v[0], v[1], v[2], v[3]);
  CopyValue(object, color);
}

bool CColorProperty::WriteBinary(const void* object, CObjectStream* stream) const {
  const CColor& c = MemberOf<CColor>(object);
  // The stream holds blue first, unlike the text, which starts with red. Nothing in it tells three
  // bytes from four, so reader and writer must agree on m_HasAlpha.
  const uint8_t bytes[4] = {c.Blue(), c.Green(), c.Red(), c.Alpha()};
  if (m_HasAlpha)
    stream->Write(bytes, 4);
  else
    stream->Write(c.Bgr(), 3);
  return true;
}

bool CColorProperty::ReadBinary(void* object, CObjectStream* stream) const {
  // The preset 255 makes a colour opaque when only three bytes are read.
  uint8_t bytes[4] = {0, 0, 0, 255};
  stream->Read(bytes, m_HasAlpha ? 4 : 3);
  CColor color = MemberOf<CColor>(object);
  color.Set(bytes[2], bytes[1], bytes[0], bytes[3]);
  CopyValue(object, color);
  return true;
}

}  // namespace ql
