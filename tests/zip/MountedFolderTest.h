// The fixture of the mount and archive-member tests: each test runs in its own
// current folder with nothing mounted, and leaves nothing mounted behind.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "files/MountList.h"
#include "core/PlatformHelpers.h"
#include "platform/Platform.h"
#include "tests/support/TestSupport.h"

namespace qltest {

class MountedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qlp::GetCurrentFolder(&savedFolder_));
    ASSERT_TRUE(qlp::SetCurrentFolder(folder_.Path().c_str()));
    ql::ResetArchiveMounts();
    // The test program itself is no archive; point the module path at a file
    // that is none either, so the product archive comes from the data files.
    folder_.WriteFile("Program.exe", "MZ not an archive");
    ql::SetModulePathOverride(folder_.Join("Program.exe").c_str());
  }
  void TearDown() override {
    ql::ResetArchiveMounts();
    ql::SetModulePathOverride("");
    qlp::SetCurrentFolder(savedFolder_.c_str());
  }

  TempFolder folder_;
  std::string savedFolder_;
};

}  // namespace qltest
