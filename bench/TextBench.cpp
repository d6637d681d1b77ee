// Text drawing: a word-wrapped paragraph of 2,000 characters drawn with the
// DejaVu sample font into a 1024 x 768 565 surface per frame, glyph cache
// warm (run-length glyphs through the font's blit type), beside pixman
// compositing the same glyphs' a8 coverage masks at the same places and memcpy
// of the paragraph's rows; the glyph blits alone through both variants. And
// wrapping a text of a megabyte, beside a plain scan of its bytes.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "files/FileHandle.h"
#include "blit/BlitType.h"
#include "blit/TransparentMaskBlitType.h"
#include "core/CpuFeatures.h"
#include "files/FileNameList.h"
#include "image/Frame.h"
#include "text/Font.h"
#include "bench/BenchTiming.h"

using namespace ql;

namespace {

constexpr int kWidth = 1024, kHeight = 768;

using qlbench::SecondsPerCall;

std::string Paragraph() {
  const std::string words =
      "Every menu page is data: forms, skins, fonts and images are read from property files and archives, "
      "laid out at one size and scaled to the game's window. ";
  std::string text;
  while (text.size() < 2000) text += words;
  text.resize(2000);
  return text;
}

// Records where each glyph lands, to give pixman the same work.
class CRecordingFrame : public CFrame {
 public:
  struct Placed {
    CFrameInterface* glyph;
    CRect destination;
  };
  bool Blit(CFrameInterface* source, CRect* sourceRect, CRect* destinationRect, CBlitType& blitType) override {
    placed.push_back({source, *destinationRect});
    return CFrame::Blit(source, sourceRect, destinationRect, blitType);
  }
  std::vector<Placed> placed;
};

void TextParagraph(benchmark::State& state) {
  const std::string savedBase = GetBaseFolder().GetText();
  const int savedDepth = GetFrameBitDepth();
  SetFrameBitDepth(16);  // the session's working depth
  SetBaseFolder(QL_SOURCE_DIR "/data/Ludora");
  ScanTrueTypeFontFiles();
  CFont font;
  font.SetFontFamily(GetTrueTypeFileList().FindNameText(kDefaultFontFamily, -1));
  font.SetPointSize(14.0f);
  const CTextString text(Paragraph().c_str());
  CFrame surface;
  surface.Create(kWidth, kHeight, 16);
  surface.FillAll(CColor(20, 30, 70, 255));
  int lines = 0;
  auto ours = [&] {
    lines = font.DrawWrappedText(&surface, 40, 40, text, 944, 2, JustifyLeft, 30, 0, JustifyLeft, 0, 0);
    benchmark::DoNotOptimize(surface.Pixels());
    benchmark::ClobberMemory();
  };
  ours();  // glyph cache warm
  for (auto _ : state) ours();
  const double oursSeconds = SecondsPerCall(ours);
  // The same layout without drawing (no target: lines are only counted).
  const double layoutSeconds = SecondsPerCall([&] {
    benchmark::DoNotOptimize(font.DrawWrappedText(nullptr, 40, 40, text, 944, 2, JustifyLeft, 30, 0, JustifyLeft, 0, 0));
  });

  // The same glyphs at the same places through pixman: a solid colour OVER
  // an a8 coverage mask per glyph onto r5g6b5.
  CRecordingFrame recorder;
  recorder.Create(kWidth, kHeight, 16);
  font.DrawWrappedText(&recorder, 40, 40, text, 944, 2, JustifyLeft, 30, 0, JustifyLeft, 0, 0);
  std::vector<std::vector<uint8_t>> masks;
  std::vector<pixman_image_t*> maskImages;
  std::vector<CFrameInterface*> glyphs;
  for (const auto& p : recorder.placed) {
    if (std::find(glyphs.begin(), glyphs.end(), p.glyph) != glyphs.end()) continue;
    glyphs.push_back(p.glyph);
    CFrameInterface* g = p.glyph;
    // The glyph's coverage: "Normal" onto a 32-bit frame writes it as alpha.
    CFrame coverage;
    coverage.Create(g->Width(), g->Height(), 32);
    CRect bounds;
    g->GetBounds(&bounds);
    coverage.BlitFrameAt(g, -bounds.left, -bounds.top, *CBlitTypeRegistry::GetInstance().GetBlitType(0));
    const int stride = (g->Width() + 3) & ~3;
    std::vector<uint8_t> mask(size_t(stride) * g->Height());
    for (int y = 0; y < g->Height(); ++y)
      for (int x = 0; x < g->Width(); ++x)
        mask[size_t(y) * stride + x] = coverage.Pixels()[(size_t(y) * size_t(coverage.Pitch()) + size_t(x)) * 4 + 3];
    masks.push_back(std::move(mask));
    maskImages.push_back(pixman_image_create_bits(PIXMAN_a8, g->Width(), g->Height(),
                                                  reinterpret_cast<uint32_t*>(masks.back().data()), stride));
  }
  // Our glyph blits alone: the same frames at the same places through the
  // font's blit type, without the layout and the text walk.
  CBlitType& fontType = *font.GetBlitType();
  const double blitSeconds = SecondsPerCall([&] {
    for (const auto& p : recorder.placed) {
      CRect from, to = p.destination;
      p.glyph->GetBounds(&from);
      surface.Blit(p.glyph, &from, &to, fontType);
    }
    benchmark::ClobberMemory();
  });
  // The same through a "Transparent Mask" built with SSE2 forced off.
  const int savedOverride = CCpuFeatures::GetOverride();
  CCpuFeatures::SetOverride(kCpuPlain);
  CTransparentMaskBlitType plainType;
  CCpuFeatures::SetOverride(savedOverride);
  const double plainBlitSeconds = SecondsPerCall([&] {
    for (const auto& p : recorder.placed) {
      CRect from, to = p.destination;
      p.glyph->GetBounds(&from);
      surface.Blit(p.glyph, &from, &to, plainType);
    }
    benchmark::ClobberMemory();
  });
  std::vector<uint16_t> peerPixels(size_t(kWidth) * kHeight, 0x18e8);
  pixman_image_t* destination = pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight,
                                                         reinterpret_cast<uint32_t*>(peerPixels.data()), kWidth * 2);
  pixman_color_t white = {0xffff, 0xffff, 0xffff, 0xffff};
  pixman_image_t* solid = pixman_image_create_solid_fill(&white);
  const double pixmanSeconds = SecondsPerCall([&] {
    for (const auto& p : recorder.placed) {
      const size_t i = size_t(std::find(glyphs.begin(), glyphs.end(), p.glyph) - glyphs.begin());
      pixman_image_composite32(PIXMAN_OP_OVER, solid, maskImages[i], destination, 0, 0, 0, 0, p.destination.left,
                               p.destination.top, p.glyph->Width(), p.glyph->Height());
    }
    benchmark::ClobberMemory();
  });
  for (pixman_image_t* image : maskImages) pixman_image_unref(image);
  pixman_image_unref(solid);
  pixman_image_unref(destination);

  // memcpy of the rows the paragraph covers.
  const size_t bytes = size_t(font.GetWrappedTextHeight(text, 944, 2, JustifyLeft, 30, 0, JustifyLeft, 0, 0)) *
                       kWidth * 2;
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  const double memcpySeconds = SecondsPerCall([&] {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  });

  state.counters["lines"] = lines;
  state.counters["glyphs"] = double(recorder.placed.size());
  state.counters["ours_us"] = oursSeconds * 1e6;
  state.counters["layout_us"] = layoutSeconds * 1e6;
  state.counters["blits_us"] = blitSeconds * 1e6;
  state.counters["blits_plain_us"] = plainBlitSeconds * 1e6;
  state.counters["pixman_us"] = pixmanSeconds * 1e6;
  state.counters["memcpy_us"] = memcpySeconds * 1e6;
  state.counters["pixman/ours"] = pixmanSeconds / oursSeconds;
  SetBaseFolder(savedBase.c_str());
  SetFrameBitDepth(savedDepth);
}

BENCHMARK(TextParagraph)->Name("Text/Paragraph2000")->Unit(benchmark::kMicrosecond);

// A megabyte of words, a line feed every 600 characters or so and now and
// then a word longer than a line.
std::string Megabyte() {
  const std::string words = Paragraph();
  std::string text;
  size_t sinceBreak = 0;
  for (size_t i = 0; text.size() < (1u << 20); ++i) {
    const char c = words[i % words.size()];
    text += c;
    if (++sinceBreak >= 600 && c == ' ') text += '\n', sinceBreak = 0;
    if (i % 50000 == 0) text.append(300, 'w');
  }
  text.resize(1u << 20);
  return text;
}

void TextWrapMegabyte(benchmark::State& state) {
  const std::string savedBase = GetBaseFolder().GetText();
  SetBaseFolder(QL_SOURCE_DIR "/data/Ludora");
  ScanTrueTypeFontFiles();
  CFont font;
  font.SetFontFamily(GetTrueTypeFileList().FindNameText(kDefaultFontFamily, -1));
  font.SetPointSize(14.0f);
  const std::string bytes = Megabyte();
  const CTextString text(bytes.c_str());
  size_t wrappedLength = 0;
  auto wrap = [&] {
    const CTextString wrapped = font.WrapText(text, 944);
    wrappedLength = size_t(wrapped.GetLength());
    benchmark::DoNotOptimize(wrapped.GetText());
  };
  wrap();  // glyph cache warm
  for (auto _ : state) wrap();
  const double wrapSeconds = SecondsPerCall(wrap);
  int width = 944, lines = 0;
  const double measureSeconds = SecondsPerCall([&] {
    width = width == 944 ? 943 : 944;  // a new layout every call
    benchmark::DoNotOptimize(font.GetWrappedTextHeight(text, width, 2, JustifyLeft, 30, 0, JustifyLeft, 0, 0));
    lines = font.GetWrappedLineCount();
  });
  // The floor: every byte read once through a width table.
  uint8_t widths[256];
  for (int c = 0; c < 256; ++c) widths[c] = uint8_t(font.GetCharWidth(c));
  const double scanSeconds = SecondsPerCall([&] {
    uint32_t sum = 0;
    for (const char c : bytes) sum += widths[uint8_t(c)];
    benchmark::DoNotOptimize(sum);
  });
  state.counters["lines"] = lines;
  state.counters["wrapped_bytes"] = double(wrappedLength);
  state.counters["wrap_ms"] = wrapSeconds * 1e3;
  state.counters["measure_ms"] = measureSeconds * 1e3;
  state.counters["scan_ms"] = scanSeconds * 1e3;
  state.counters["wrap/scan"] = wrapSeconds / scanSeconds;
  SetBaseFolder(savedBase.c_str());
}

BENCHMARK(TextWrapMegabyte)->Name("Text/WrapMegabyte")->Unit(benchmark::kMillisecond);

}  // namespace
