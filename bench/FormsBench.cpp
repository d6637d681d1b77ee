// The forms: reading every sample form with the bounded reader, and the root
// form's two tag passes over a 500-control page beside a hand-written
// std::string find-and-replace of the same pairs over the same texts.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "forms/Form.h"
#include "forms/FormWindow.h"
#include "forms/GUIFormsManager.h"
#include "object/Object.h"

namespace {

// Reads the files whole before any timing starts, so disk access stays out of the measured loop.
std::vector<std::string> SampleForms() {
  std::vector<std::string> texts;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(QL_SOURCE_DIR "/data/Ludora/Resources/Forms"))
    if (entry.is_regular_file()) {
      // Binary mode keeps the line ends as stored, so the sizes summed later match the files.
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      texts.push_back(s.str());
    }
  return texts;
}

void Forms_LoadEverySampleForm(benchmark::State& state) {
  const std::vector<std::string> texts = SampleForms();
  ql::CReadLimits limits;
  limits.allowDerivedClasses = true;
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& text : texts) {
      ql::EReadResult result;
      // Each form is freed at the end of its own pass through the loop, so the timing covers
      // destruction as well as reading.
      std::unique_ptr<ql::CObject> form(ql::ReadUntrustedObjectFromMemory(
          text.data(), uint32_t(text.size()), ql::CForm::GetStaticClassInfo(), limits, &result));
      if (!form) state.SkipWithError("a sample form did not read");
      benchmark::DoNotOptimize(form.get());
      // Summed text by text because the forms differ in size, which leaves no fixed byte count per
      // iteration to multiply by.
      bytes += int64_t(text.size());
    }
  }
  state.SetBytesProcessed(bytes);
  state.counters["forms"] = double(texts.size());
}
BENCHMARK(Forms_LoadEverySampleForm);

// 500 static controls on one page, each text holding three of the five tags.
constexpr int kControls = 500;
// ControlText uses only the first three; the last two pairs measure a search that finds nothing.
const char* const kTags[][2] = {{"<%ApplicationName%>", "Sample Game"}, {"<%ApplicationID%>", "1001"},
                                {"<%ApplicationPrice%>", "$19.95"}, {"<%LibVersionNumber%>", "6"},
                                {"<%BuildVersionNumber%>", "3"}};

// For i = 7 the text becomes "Item 7: Sample Game (1001) for $19.95" once the pairs are applied.
std::string ControlText(int i) {
  return "Item " + std::to_string(i) + ": <%ApplicationName%> (<%ApplicationID%>) for <%ApplicationPrice%>";
}

// Nests a form, an array of one field, a frame control and its array of children. The four closing
// braces at the end match those levels from the inside out, and the inner Item Count is built from
// kControls, as is the number of child blocks.
std::string PageText() {
  std::string children;
  for (int i = 0; i < kControls; ++i)
    children += "Child Control=CFormStaticControl\r\n{\r\nControl Name=S" + std::to_string(i) + "\r\nText=" +
                ControlText(i) + "\r\n}\r\n";
  return "CForm\r\n{\r\nFields=Array\r\n{\r\nItem Count=1\r\nField=CFormFrameControl\r\n{\r\nControl Name=P\r\n"
         "Child Controls=Array\r\n{\r\nItem Count=" +
         std::to_string(kControls) + "\r\n" + children + "}\r\n}\r\n}\r\n}\r\n";
}

void Forms_TagTable500Controls(benchmark::State& state) {
  const std::string text = PageText();
  ql::CReadLimits limits;
  limits.allowDerivedClasses = true;
  ql::CFormWindow window(nullptr, 1024, 768, 1.0f);
  for (const auto& pair : kTags) window.AddTextSubstitution(ql::CTextString(pair[0]), ql::CTextString(pair[1]));
  for (auto _ : state) {
    // Replacing consumes the tags, so each iteration needs a newly read form; reading it is kept
    // off the clock, though freeing it at the end of the iteration is not.
    state.PauseTiming();
    ql::EReadResult result;
    std::unique_ptr<ql::CObject> form(ql::ReadUntrustedObjectFromMemory(
        text.data(), uint32_t(text.size()), ql::CForm::GetStaticClassInfo(), limits, &result));
    // Index 0 is the page's only field, the frame control that holds the 500 children.
    auto* control = static_cast<ql::CForm*>(form.get())->GetControl(0);
    state.ResumeTiming();
    // None of the values contains a tag, so the second pass has nothing left to replace and costs
    // only the search.
    for (int pass = 0; pass < 2; ++pass)
      for (const auto& pair : kTags) control->ReplaceText(ql::CTextString(pair[0]), ql::CTextString(pair[1]));
    benchmark::DoNotOptimize(control);
  }
  state.SetItemsProcessed(state.iterations() * kControls);
}
BENCHMARK(Forms_TagTable500Controls);

// Works in place and resumes the search after the inserted value, so a value that contains its own
// tag is not expanded again without end. The tag must not be empty: an empty one matches at every
// position and the loop would never finish.
void ReplaceAllPlain(std::string* s, const std::string& tag, const std::string& value) {
  for (size_t at = s->find(tag); at != std::string::npos; at = s->find(tag, at + value.size()))
    s->replace(at, tag.size(), value);
}

void Forms_TagTable500Strings_StdString(benchmark::State& state) {
  std::vector<std::string> texts;
  for (int i = 0; i < kControls; ++i) texts.push_back(ControlText(i));
  for (auto _ : state) {
    state.PauseTiming();
    // Each control holds the text twice (its text and its current text).
    std::vector<std::string> work;
    // Makes 1,000 fresh strings per iteration, since the replacement below alters them in place;
    // the copying is not timed.
    for (const std::string& t : texts) work.push_back(t), work.push_back(t);
    state.ResumeTiming();
    for (int pass = 0; pass < 2; ++pass)
      for (const auto& pair : kTags)
        for (std::string& s : work) ReplaceAllPlain(&s, pair[0], pair[1]);
    benchmark::DoNotOptimize(work.data());
  }
  // Counts the 500 controls rather than the 1,000 strings, so the item rate compares directly with
  // the form benchmark's.
  state.SetItemsProcessed(state.iterations() * kControls);
}
BENCHMARK(Forms_TagTable500Strings_StdString);

}  // namespace
