// "Blend Amplify Light": amplify tables and kernels, its run-length routines
// and the load-time object.
#include "blit/AmplifyLightBlitType.h"

#include <cstring>

#include "blit/AlphaProduct.h"
#include "blit/BlendBlitType.h"
#include "blit/NormalBlitType.h"
#include "blit/RunLength24Render.h"
#include "blit/RunLengthRender.h"
#include "core/CpuFeatures.h"

namespace ql {

// All zero until the constructor runs BuildAmplifyTables; an amplify kernel used earlier would
// write black.
uint16_t g_AmplifyTableR[32 * 32];
uint16_t g_AmplifyTableG[32 * 32];
uint16_t g_AmplifyTableB[32 * 32];

namespace {

// This type's own kernel tables.
SpanKernelRow g_AmplifyCopyTable, g_AmplifyFillTable;
// These take the kernel signature with a second source, because WhiteRow walks an alpha plane
// beside the codes.
AlphaSpanKernelRow g_WhiteCopyTable, g_WhiteFillTable;
SpanKernelRow g_AmplifyLevelCopyTables[5], g_AmplifyLevelFillTables[5];

// The destination channel picks the table row, the source channel the column. Green is looked up
// by its upper five bits, so bit 5 of the result is always 0.
inline uint32_t Amplify(uint32_t s, uint32_t d) {
  return uint32_t(g_AmplifyTableR[(d >> 11) * 32 + (s >> 11)]) |
         g_AmplifyTableG[((d >> 6) & 31) * 32 + ((s >> 6) & 31)] | g_AmplifyTableB[(d & 31) * 32 + (s & 31)];
}
// Copied through memcpy, so p needs no 16-bit alignment.
inline uint32_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Store16(uint8_t* p, uint32_t v) {
  const uint16_t w = uint16_t(v);
  std::memcpy(p, &w, 2);
}

CSpanTablePair AmplifyTables() { return {&g_AmplifyCopyTable, &g_AmplifyFillTable}; }
CAlphaSpanTablePair WhiteTables() { return {&g_WhiteCopyTable, &g_WhiteFillTable}; }
// A copy row is always followed by its fill row in the shared table, so one number names the pair.
CSpanTablePair SpanRows(int row) { return {&SpanKernelTables[size_t(row)], &SpanKernelTables[size_t(row) + 1]}; }

// Opaque-plane row through the amplify kernels (kRow 0) or span rows kRow,
// kRow + 1; translucent rows white.
template <int kRow, bool kClip>
void OpaqueRow(const uint8_t* codes, const uint8_t*, const CBlitRect& sr, uint8_t* row, const CBlitRect& dr) {
  // Row 0 stands for the amplify kernels here, so shared span row 0 cannot be chosen through this
  // template.
  WalkRunLengthRow<2, 2, kClip>(codes, nullptr, sr, row, dr, kRow ? SpanRows(kRow) : AmplifyTables());
}
template <bool kClip>
void WhiteRow(const uint8_t* codes, const uint8_t* alpha, const CBlitRect& sr, uint8_t* row, const CBlitRect& dr) {
  WalkRunLengthRow<2, 2, kClip>(codes, alpha, sr, row, dr, WhiteTables());
}

// Two passes: the opaque plane, amplified or, when BeginAlpha returns true, blended through row
// kAlphaRow; then the translucent plane in white, whatever the alpha.
template <int kAlphaRow>
void AmplifyRle16(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                  CBlitType& type) {
  const bool alpha = type.BeginAlpha();
  // Rows taken whole need no clipping, so the walker without the clip code is chosen.
  const bool whole = CoversWholeRows(s, sr);
  RunRowFunc opaque = alpha ? (whole ? OpaqueRow<kAlphaRow, false> : OpaqueRow<kAlphaRow, true>)
                            : (whole ? OpaqueRow<0, false> : OpaqueRow<0, true>);
  DrawRunLengthPlane(s.pixels, s.rowOffsets, nullptr, nullptr, s, sr, d, dr, opaque);
  // Plane 3 supplies the codes and plane 2 the alpha; if either is missing, the translucent pass
  // is skipped.
  if (s.planes[3] && s.planes[2])
    DrawRunLengthPlane(s.planes[3], s.planeRowOffsets[3], s.planes[2], s.planeRowOffsets[2], s, sr, d, dr,
                       whole ? WhiteRow<false> : WhiteRow<true>);
}

}  // namespace

void BuildAmplifyTables() {
  const float factor = 1.0f / 31.0f;
  for (int i = 0; i < 32; ++i)
    for (int j = 0; j < 32; ++j) {
      // Adding 0.5 before the cut rounds to nearest: i = 16, j = 10 gives 5.16 + 16.5 = 21.66, so
      // 21. With i = 0 the result is 0, so black stays black.
      int v = int(double(i) * double(j) * double(factor) + double(i) + 0.5);
      // i = 20, j = 31 gives 40, which would spill into the neighbouring field once shifted.
      if (v > 31) v = 31;
      g_AmplifyTableR[i * 32 + j] = uint16_t(v << 11);
      g_AmplifyTableG[i * 32 + j] = uint16_t(v << 6);
      g_AmplifyTableB[i * 32 + j] = uint16_t(v);
    }
}

void AmplifySpanCopy(uint8_t* d, SpanSource s, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) Store16(d + 2 * i, Amplify(Load16(s.pixels + 2 * i), Load16(d + 2 * i)));
}
void AmplifySpanFill(uint8_t* d, SpanSource s, uint32_t n) {
  // Without the mask, higher bits of the value would push the red index past the end of the table.
  const uint32_t v = s.value & 0xffff;
  for (uint32_t i = 0; i < n; ++i) Store16(d + 2 * i, Amplify(v, Load16(d + 2 * i)));
}
// White is 0xFFFF, the same in both bytes, so a byte fill will do; both sources are ignored.
void WhiteSpanFill(uint8_t* d, SpanSource, SpanSource, uint32_t n) { std::memset(d, 0xff, size_t(n) * 2); }

void AmplifyBlitRle2To8(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                        CBlitType& type) {
  DrawBlendRle2(s, sr, d, dr, type, g_AmplifyLevelCopyTables, g_AmplifyLevelFillTables);
}
void AmplifyBlitRle16Mmx(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                         CBlitType& type) {
  AmplifyRle16<SpanRowGlobalAlpha565MMX>(s, sr, d, dr, type);
}
void AmplifyBlitRle16(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                      CBlitType& type) {
  AmplifyRle16<SpanRowGlobalAlpha565>(s, sr, d, dr, type);
}

CAmplifyLightBlitType::CAmplifyLightBlitType() {
  CompleteSpanKernelTables();
  BuildAmplifyTables();
  // Every entry gets the same kernel, so it does not matter which one the row walker picks.
  g_AmplifyCopyTable.fill(AmplifySpanCopy);
  g_AmplifyFillTable.fill(AmplifySpanFill);
  g_WhiteCopyTable.fill(WhiteSpanFill);
  g_WhiteFillTable.fill(WhiteSpanFill);
  FillBlendSpanTables(g_AmplifyLevelCopyTables, g_AmplifyLevelFillTables);
  // Read once: the choice is fixed for the object's life, and a later change of the CPU override
  // does not reach it.
  const bool fast = GetCpuFeatures().HasSSE2();
  // Serves only as a source of functions for the formats this type does not draw itself.
  CNormalBlitType normal;
  Register(8, 0, 8, 0, BlendBlit8To8);
  Register(16, 0, 16, 0, fast ? BlendBlit565 : normal.FindFunction(16, 0, 16, 0));
  Register(24, 0, 24, 0, normal.FindFunction(24, 0, 24, 0));
  Register(32, 0, 24, 0, normal.FindFunction(32, 0, 24, 0));
  Register(32, 0, 32, 0, normal.FindFunction(32, 0, 32, 0));
  Register(8, 2, 8, 0, AmplifyBlitRle2To8);
  // Both run AmplifyRle16 and differ only in the span rows used for the global alpha.
  Register(16, 4, 16, 0, fast ? AmplifyBlitRle16Mmx : AmplifyBlitRle16);
  Register(24, 4, 24, 0, BlitRle24To24);
}

CAmplifyLightBlitType::~CAmplifyLightBlitType() = default;

// Must stay above the registration below: objects in one source file are initialised in order, so
// this one is complete before its address is handed out.
CAmplifyLightBlitType g_BlendAmplifyLightBlitType;

namespace {
// Exists for its initialiser, which registers the type at load time.
const int32_t kAmplifyRegistryIndex =
    CBlitTypeRegistry::GetInstance().Register("Blend Amplify Light", &g_BlendAmplifyLightBlitType);
}  // namespace

}  // namespace ql
