// Line readers of disk and memory streams: the CR/LF rules of each, long lines,
// lines that end exactly at a read chunk's edge and last lines without a break.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "tests/support/LineBreakCases.h"
#include "tests/support/TestSupport.h"

namespace {

using qltest::LineCase;
using qltest::LineCases;
using qltest::Lines;

class LineReaderTest : public ::testing::TestWithParam<size_t> {
 protected:
  qltest::TempFolder temp_;
};

// Padding the first line moves its break across the 80-byte first chunk: the
// break is then the chunk's last byte, the byte after it, or far beyond.
TEST_P(LineReaderTest, DiskAndMemoryFollowTheirRules) {
  const size_t padLength = GetParam();
  for (const LineCase& c : LineCases()) {
    SCOPED_TRACE(std::string(c.name) + " pad " + std::to_string(padLength));
    const std::string bytes = qltest::PaddedBytes(c, padLength);
    const Lines disk = qltest::PaddedLines(c.disk, padLength);
    const Lines memory = qltest::PaddedLines(c.memory, padLength);

    temp_.WriteFile("lines.txt", bytes);
    ql::CFileHandle file;
    ASSERT_TRUE(file.Open(temp_.Join("lines.txt").c_str(), ql::FileOpenRead | ql::FileOpenAsGiven));
    EXPECT_EQ(disk, qltest::ReadAllLines(&file));
    ql::CTextString after;
    EXPECT_FALSE(file.ReadLine(&after));  // the end stays the end

    void* block = std::malloc(bytes.size() + 1);
    std::memcpy(block, bytes.data(), bytes.size());
    ql::CFileHandle inMemory;
    ASSERT_TRUE(inMemory.Attach(ql::CMemoryStream::ConstructOverBuffer(block, uint32_t(bytes.size())), ql::FileOpenRead));
    EXPECT_EQ(memory, qltest::ReadAllLines(&inMemory));
  }
}

INSTANTIATE_TEST_SUITE_P(Paddings, LineReaderTest, ::testing::ValuesIn(qltest::LinePaddings()));

TEST(LineReader, LinesLongerThanTheFirstChunkAreReadWhole) {
  qltest::TempFolder temp;
  const qltest::LongLineText text = qltest::LongLines();
  temp.WriteFile("long.txt", text.bytes);
  ql::CFileHandle file;
  ASSERT_TRUE(file.Open(temp.Join("long.txt").c_str(), ql::FileOpenRead | ql::FileOpenAsGiven));
  EXPECT_EQ(text.lines, qltest::ReadAllLines(&file));
}

TEST(LineReader, WholeFileOpenUsesTheMemoryRule) {
  qltest::TempFolder temp;
  temp.WriteFile("w.txt", "a\n\rb");
  ql::CFileHandle file;
  ASSERT_TRUE(file.Open(temp.Join("w.txt").c_str(), ql::FileOpenRead | ql::FileOpenAsGiven | ql::FileOpenWholeFile));
  EXPECT_TRUE(file.GetStream()->IsInMemory());
  EXPECT_EQ((Lines{"a", "", "b"}), qltest::ReadAllLines(&file));
}

TEST(LineReader, NonBlankAndBufferedReaders) {
  ql::CFileHandle file;
  const char text[] = " \t\r\n\r\nfirst\n   \nsecond-line";
  void* block = std::malloc(sizeof text);
  std::memcpy(block, text, sizeof text - 1);
  ASSERT_TRUE(file.Attach(ql::CMemoryStream::ConstructOverBuffer(block, sizeof text - 1), ql::FileOpenRead));
  ql::CTextString line;
  ASSERT_TRUE(file.ReadNonBlankLine(&line));
  EXPECT_STREQ("first", line.GetText());

  char big[32];
  ASSERT_TRUE(file.ReadLineInto(big, sizeof big));
  EXPECT_STREQ("   ", big);
  char small[11];  // "second-line" needs 12 bytes with its terminator
  EXPECT_FALSE(file.ReadLineInto(small, sizeof small));
  file.Seek(0);
  ASSERT_TRUE(file.ReadLineInto(big, sizeof big));
  EXPECT_STREQ(" \t", big);
  file.Seek(int64_t(sizeof text - 1));
  EXPECT_FALSE(file.ReadNonBlankLine(&line));
}

TEST(LineReader, ClosedHandleReadsNothing) {
  ql::CFileHandle file;
  ql::CTextString line;
  EXPECT_FALSE(file.ReadLine(&line));
  EXPECT_FALSE(file.ReadNonBlankLine(&line));
}

}  // namespace
