// Fuzz target for the outline font path: a TrueType file from the input, then
// measuring, wrapping and drawing a text with it. Input: one byte for the
// point size (3 + byte % 70), the text up to the first 0 (at most 64
// characters), then the font file. Bad font files end in the font's fatal
// report (caught here); anything else must hold: every glyph frame within
// the font's size bound, the glyph cache within its limit.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/FatalError.h"
#include "files/FileNameList.h"
#include "image/Frame.h"
#include "platform/Platform.h"
#include "text/Font.h"

namespace {

struct FontFatal {};

void ThrowFatal(const char*, const char*) { throw FontFatal(); }
void SilentBox(const char*, const char*) {}

// A folder of its own as the base folder, with Resources/fuzz.ttf in it.
struct Setup {
  std::filesystem::path folder;
  Setup() {
    folder = std::filesystem::temp_directory_path() / ("ql-outline-font-fuzz-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder / "Resources");
    std::ofstream(folder / "Resources" / "fuzz.ttf").put(0);
    ql::SetBaseFolder(folder.string().c_str());
    ql::ResetTrueTypeFileListForTests();
    ql::ScanTrueTypeFontFiles();  // the one file, rewritten for every input
    ql::SetFrameBitDepth(16);
    ql::SetFatalHandler(ThrowFatal);
    qlp::SetMessageBoxHook(SilentBox);
  }
  ~Setup() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

void Check(ql::CFont& font, int code) {
  ql::CFrame* glyph = font.GetGlyph(code);
  if (glyph && (glyph->Width() > font.GetGlyphSizeBound() || glyph->Height() > font.GetGlyphSizeBound()))
    std::abort();
  if (font.GetGlyphCacheBytes() > ql::CFont::GetGlyphCacheLimit()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  static Setup setup;
  const float pointSize = float(3 + data[0] % 70);
  size_t end = 1;
  while (end < size && data[end] != 0 && end < 65) ++end;
  const std::string text(reinterpret_cast<const char*>(data + 1), end - 1);
  const size_t fontAt = end < size && data[end] == 0 ? end + 1 : end;
  {
    std::ofstream out(setup.folder / "Resources" / "fuzz.ttf", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + fontAt), std::streamsize(size - fontAt));
  }
  ql::CFont font;
  font.SetFontFamily(ql::GetTrueTypeFileList().FindNameText("fuzz.ttf", -1));
  font.SetPointSize(pointSize);
  try {
    ql::CFrame surface;
    surface.Create(320, 160, 16);
    font.DrawText(&surface, 4, 4, text.c_str(), ql::JustifyCenter, 0);
    font.DrawWrappedText(&surface, 0, 30, text.c_str(), 120, 1, ql::JustifyLeft, 10, 0, ql::JustifyRight, 0, 5);
    font.GetWrappedTextHeight(text.c_str(), 90, 2, ql::JustifyCenter, 0, 0, ql::JustifyLeft, 4, 4);
    font.GetMultiLineTextWidth(text.c_str());
    if (font.GetLineHeight() > font.GetGlyphSizeBound() + 1) std::abort();
    for (unsigned char c : text) Check(font, c);
    // A few wide codes from the text, past the first table.
    for (size_t i = 0; i + 1 < text.size() && i < 8; i += 2)
      Check(font, int(uint8_t(text[i])) << 8 | uint8_t(text[i + 1]));
  } catch (const FontFatal&) {
    // A file that is not a font (or has no Unicode map): the font's own report.
  }
  return 0;
}
