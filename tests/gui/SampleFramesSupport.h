// A frame collection over copies of some of the sample product's frames (their
// TGA name files, sources and caches) in a folder of its own, at the menu
// surface's depth; the toolkit tests give it to the window base as its icon
// and skin-texture library.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "files/FileHandle.h"
#include "image/Frame.h"
#include "image/FrameLibrary.h"
#include "tests/support/TestSupport.h"

namespace qlgui {

class SampleFrames {
 public:
  explicit SampleFrames(std::initializer_list<const char*> names) {
    const std::string data = std::string(QL_TEST_SOURCE_DIR) + "/data/Ludora";
    for (const char* name : names) {
      for (const std::string& path : {std::string("Resources/") + name + ".TGA", std::string("Resources/") + name + ".txt",
                                      std::string("Cache/Resources/") + name + ".Frame"}) {
        const std::string bytes = qltest::ReadWholeFile(data + "/" + path);
        EXPECT_FALSE(bytes.empty()) << path;
        folder_.WriteFile(path, bytes);
      }
    }
    savedBase_ = ql::GetBaseFolder().GetText();
    savedDepth_ = ql::GetFrameBitDepth();
    ql::SetBaseFolder(folder_.Path().c_str());
    ql::SetFrameBitDepth(16);
    library_ = std::make_unique<ql::CFrameLibrary>();
    library_->SetSource(nullptr, "Resources", 0);
  }
  ~SampleFrames() {
    library_.reset();
    ql::SetFrameBitDepth(savedDepth_);
    ql::SetBaseFolder(savedBase_.c_str());
  }
  SampleFrames(const SampleFrames&) = delete;
  SampleFrames& operator=(const SampleFrames&) = delete;

  ql::CFrameLibrary* Library() { return library_.get(); }
  int IndexOf(const char* name) { return library_->FindNameText(name, -1); }

 private:
  qltest::TempFolder folder_;
  std::string savedBase_;
  int savedDepth_ = 8;
  std::unique_ptr<ql::CFrameLibrary> library_;
};

}  // namespace qlgui
