// Paths never reach memory: a "~CFileBuf 0x" name spelling a live memory
// stream's address is an ordinary (missing or new) disk file, never that stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "tests/support/TestSupport.h"

namespace {

// The old name form: the address's bytes, lowest first, two hex digits each.
std::string MemoryFileName(const void* address) {
  uintptr_t value = reinterpret_cast<uintptr_t>(address);
  std::string name = "~CFileBuf 0x";
  for (size_t i = 0; i < sizeof value; ++i) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", unsigned(value & 0xff));
    name += digits;
    value >>= 8;
  }
  return name;
}

TEST(MemoryFileName, NamesAStreamButOpensNothingOfIt) {
  qltest::TempFolder temp;
  const std::string savedBase = ql::GetBaseFolder().GetText();
  ql::SetBaseFolder(temp.Path().c_str());
  auto stream = std::make_unique<ql::CMemoryStream>();
  ASSERT_EQ(6u, stream->Write("secret", 6));
  const std::string name = MemoryFileName(stream.get());

  ql::CFileHandle handle;
  EXPECT_FALSE(handle.Open(name.c_str(), ql::FileOpenRead));
  EXPECT_FALSE(handle.Open(name.c_str(), ql::FileOpenRead | ql::FileOpenAsGiven));
  EXPECT_FALSE(handle.Open(name.c_str(), ql::FileOpenRead | ql::FileOpenWholeFile));
  // A write makes a disk file of that name; the stream is neither adopted nor freed.
  ASSERT_TRUE(handle.Open(name.c_str(), ql::FileOpenCreate | ql::FileOpenWrite));
  EXPECT_NE(static_cast<ql::CFileStream*>(stream.get()), handle.GetStream());
  EXPECT_FALSE(handle.GetStream()->IsInMemory());
  handle.WriteText("disk");
  EXPECT_TRUE(handle.CloseChecked());
  EXPECT_EQ("disk", temp.ReadFile(name));

  ASSERT_EQ(6u, stream->GetLength());
  EXPECT_EQ(0, std::memcmp("secret", stream->GetData(), 6));
  ql::SetBaseFolder(savedBase.c_str());
}

}  // namespace
