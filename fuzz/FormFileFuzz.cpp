// Fuzz target for form files from outside: the bytes are read as a CForm with
// the bounded reader, then as a disk form of a form window (tags replaced,
// every page opened, one frame drawn, every page action run, Back,
// ClosePages). Fatal data errors throw and are an accepted end; a crash, a
// sanitizer report, a leak or a hang is not.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "core/FatalError.h"
#include "files/FileHandle.h"
#include "forms/Form.h"
#include "forms/FormWindow.h"
#include "forms/controls/PageControls.h"
#include "gui/JWindow.h"
#include "image/Frame.h"
#include "image/ProxyFrame.h"
#include "object/Object.h"
#include "platform/Platform.h"
#include "text/Font.h"

namespace {

struct FatalReport : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void ThrowFatal(const char*, const char* text) { throw FatalReport(text ? text : ""); }
void SilentBox(const char*, const char*) {}
void SilentOutput(const char*) {}
bool NoLaunch(const char*) { return true; }

// Every glyph a 6 x 10 block: the windows measure and draw without font files.
class BlockFont : public ql::CFont {
 public:
  BlockFont() { SetAscent(10); }
  ~BlockFont() override {
    for (auto& entry : m_Glyphs) delete entry.second;
  }
  ql::CFrame* GetGlyph(int code) override {
    auto found = m_Glyphs.find(code);
    if (found != m_Glyphs.end()) return found->second;
    auto* glyph = new ql::CFrame;
    glyph->Create(6, 10, 32);
    glyph->FillAll(ql::CColor(255, 255, 255, 255));
    ql::ConvertGlyphFrame(glyph, 16);
    m_Glyphs[code] = glyph;
    return glyph;
  }

 private:
  std::map<int, ql::CFrame*> m_Glyphs;
};

struct Setup {
  Setup() {
    ql::SetFatalHandler(&ThrowFatal);
    qlp::SetMessageBoxHook(&SilentBox);
    qlp::SetDebugOutputHook(&SilentOutput);
    qlp::SetOpenUrlHook(&NoLaunch);
    root = std::filesystem::temp_directory_path() / ("ql-form-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "Ludora");
    ql::SetBaseFolder(root.string().c_str());
    ql::SetDefaultWindowFont(&font);
  }
  std::filesystem::path root;
  BlockFont font;
};

void RunForm(const std::filesystem::path& root, const uint8_t* data, size_t size) {
  ql::CReadLimits limits;
  limits.maxBytes = 1u << 16;
  limits.allowDerivedClasses = true;
  ql::EReadResult result;
  std::unique_ptr<ql::CObject> read(ql::ReadUntrustedObjectFromMemory(data, uint32_t(size),
                                                                      ql::CForm::GetStaticClassInfo(), limits, &result));
  if (!read) return;

  {
    FILE* file = std::fopen((root / "Ludora" / "Fuzz.guiform.txt").string().c_str(), "wb");
    if (!file) return;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  ql::CFrame surface;
  surface.Create(320, 240, 16);
  ql::CFormWindow window(nullptr, 320, 240, 0.3125f);
  window.AddTextSubstitution(ql::CTextString("<%ApplicationName%>"), ql::CTextString("Fuzz <%ApplicationID%>"));
  window.AddTextSubstitution(ql::CTextString("<%ApplicationID%>"), ql::CTextString("7"));
  try {
    if (!window.LoadForm("Fuzz", "")) return;
    ql::CForm* form = window.GetCurrentForm();
    ql::COffsetClippedProxyFrame proxy(&surface);
    for (uint32_t i = 0; form && i < form->GetControlCount() && i < 64; ++i) {
      ql::CFormControl* control = form->GetControl(i);
      if (!control) continue;
      window.SwitchPage(control->GetControlName().GetText());
      window.Update(0.02f);
      window.Draw(&proxy);
      if (control->IsKindOf(ql::CFormFrameControl::GetStaticClassInfo())) {
        auto* page = static_cast<ql::CFormFrameControl*>(control);
        for (ql::CFormAction* action : {page->GetEnterAction(), page->GetExitAction(), page->GetEscapeKeyAction()})
          if (action) ql::RunFormAction(reinterpret_cast<uintptr_t>(action));
        form = window.GetCurrentForm();  // an action may load another form
      }
      window.OnKey(27);
    }
    window.Back();
    window.ClosePages();
    window.Update(0.02f);
  } catch (const FatalReport&) {
    window.ClosePages();
  }
  window.Update(0.02f);
}

}  // namespace

// The form window reads "Ludora/<name>" below the current folder: the run
// moves into the scratch folder and back (the fuzzer reads its corpus by
// relative paths).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size > (1u << 16)) return 0;
  std::string saved;
  qlp::GetCurrentFolder(&saved);
  qlp::SetCurrentFolder(setup.root.string().c_str());
  try {
    RunForm(setup.root, data, size);
  } catch (const FatalReport&) {
  }
  qlp::SetCurrentFolder(saved.c_str());
  return 0;
}
