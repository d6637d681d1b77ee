// Clipboard blocks written without their terminating 0: what is read back is
// still a terminated text of exactly the bytes given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "files/Clipboard.h"

namespace {

TEST(ClipboardBlock, UnterminatedBlockReadsBackTerminated) {
  // A heap block with no 0 in it or after it, so a reader that ran on would be seen.
  const std::string text = "no terminator here";
  char* block = static_cast<char*>(std::malloc(text.size()));
  std::memcpy(block, text.data(), text.size());
  ASSERT_TRUE(ql::WriteClipboardData("Text", block, uint32_t(text.size())));
  std::free(block);

  uint32_t size = 0;
  char* data = ql::ReadClipboardData("TEXT", &size);
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(text.size(), size);
  EXPECT_EQ(0, data[size]);
  EXPECT_EQ(text, std::string(data));
  std::free(data);
  EXPECT_EQ(text, std::string(ql::GetClipboard().GetText()));
}

}  // namespace
