// The skin tests' fixture: a copy of the sample product data (and the skin
// fixtures of tests/gui/data) as the base folder, with the frame, font and
// skin-theme collections pointed at its "Resources".
#pragma once

#include <filesystem>
#include <string>

#include "files/FileHandle.h"
#include "gui/skins/SkinThemeList.h"
#include "image/Frame.h"
#include "image/FrameLibrary.h"
#include "tests/gui/WindowTestSupport.h"
#include "tests/support/TestSupport.h"
#include "text/FontLibrary.h"

namespace qlgui {

inline std::string SampleData() { return std::string(QL_TEST_SOURCE_DIR) + "/data/Ludora"; }
inline std::string SkinFixtures() { return std::string(QL_TEST_SOURCE_DIR) + "/tests/gui/data"; }

class SkinDataTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    savedBase_ = ql::GetBaseFolder().GetText();
    savedDepth_ = ql::GetFrameBitDepth();
    ql::SetFrameBitDepth(16);
    namespace fs = std::filesystem;
    // File by file: copying a tree into an existing folder is not portable.
    const fs::path from(SampleData());
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
      if (!entry.is_regular_file()) continue;
      const fs::path to = fs::path(folder_.Path()) / fs::relative(entry.path(), from);
      fs::create_directories(to.parent_path());
      fs::copy_file(entry.path(), to);
    }
    for (const auto& entry : fs::directory_iterator(fs::path(SkinFixtures())))
      if (entry.path().extension() == ".JWindowSkin")
        fs::copy_file(entry.path(), fs::path(folder_.Path()) / "Resources" / "Skin Themes" / entry.path().filename());
    ql::SetBaseFolder(folder_.Path().c_str());
    Point("Resources");
  }
  void TearDown() override {
    Point("Resources/-none");  // nothing below the real base folder is scanned
    ql::SetBaseFolder(savedBase_.c_str());
    ql::SetFrameBitDepth(savedDepth_);
    WindowTest::TearDown();
  }
  static void Point(const char* folder) {
    ql::g_FrameLibrary.SetSource("Frames", folder, 0);
    ql::g_FontLibrary.SetSource("Fonts", folder, 0);
    ql::GetSkinThemeList().SetSource("Skin Themes", folder, 0);
  }
  std::string ReadCopy(const std::string& path) const { return qltest::ReadWholeFile(folder_.Join(path)); }

  qltest::TempFolder folder_;
  std::string savedBase_;
  int savedDepth_ = 16;
};

}  // namespace qlgui
