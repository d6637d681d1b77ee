// The catalogue-menu tests' fixture: a form window (the forms tests' fixture)
// over a small catalogue of our own written into its folder — three games, one
// in a subfolder with an empty name; filters "All" (5, 7, 5), "Empty" and
// "Subfolder" (42 and an ID without a file); a portal record — and the frames
// and the skin theme the catalogue pages need, all made here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "blit/Color.h"
#include "core/TextString.h"
#include "forms/controls/InputControls.h"
#include "forms/controls/PageControls.h"
#include "tests/forms/FormsTestSupport.h"

namespace qlref {

using qlforms::Lines;
using qlforms::Obj;
using qlforms::P;
using qlforms::PArr;

// A frame source (".Frame") of one colour.
std::string FlatFrameSource(int32_t width, int32_t height, const ql::CColor& color);

inline const ql::CColor kPressedRadio{200, 0, 0, 255};
inline const ql::CColor kNormalRadio{0, 0, 200, 255};
inline const ql::CColor kPictureColor{0, 160, 0, 255};

// The short description of game 5: wraps to three lines at 400 pixels of the
// tests' fixed font (ten pixels a character).
inline const char kLongShortDescription[] =
    "Stack the crates before the tide comes in and the gulls take the rest of the harbour away for good";

// An application list: filters (name and IDs), featured, top and other games.
struct MainList {
  std::vector<std::pair<std::string, std::vector<uint32_t>>> filters;
  uint32_t featured = 7;
  std::vector<uint32_t> top, other;
};
MainList DefaultMainList();
std::string MainListText(const MainList& list);

// Launches OpenUrl was asked for while a ReferralTest runs.
std::vector<std::string>& OpenedUrls();

class ReferralTest : public qlforms::FormsTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  void WriteMainList(const MainList& list);
  // The catalogue collections scan the folder again (after a change).
  void Rescan();
  // A form of the given pages in the "GUI Forms" collection, opened in a new
  // form window at the scale (its first page shown).
  ql::CFormWindow* OpenForm(const Lines& pages, float scale = 1.0f);
  // The window drawn into a new frame (32 bits unless given) where the screen has it; the
  // frame point of the window's top-left corner.
  ql::CPoint DrawInto(ql::CJWindow* window, ql::CFrame* frame, int bits = 32);

  int savedDepth_ = 16;
  void* savedUrlHook_ = nullptr;
};

// Form pieces.
std::string GameListControl(uint32_t width, uint32_t rows, uint32_t rowHeight, int32_t x = 0, int32_t y = 0);
std::string FilterListControl(uint32_t above, uint32_t below, uint32_t entry, uint32_t width);
std::string ButtonControl(const std::string& name, const std::string& text, const Lines& extra = {});
std::string ImageButtonControl(const std::string& name, const std::string& image);
std::string PictureControl(const std::string& name);

}  // namespace qlref
