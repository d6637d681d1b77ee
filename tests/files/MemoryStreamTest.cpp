// Memory streams: growth, reads and maps near and past the end, owned and
// borrowed blocks, detaching, comparing and copying.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "files/FileHandle.h"
#include "files/MemoryStream.h"

namespace {

using ql::CMemoryStream;

// The block comes from malloc because the stream takes it over and releases it as such. The extra
// byte keeps the request above zero for an empty string; the stream is not told of it.
std::unique_ptr<CMemoryStream> StreamOver(const std::string& bytes) {
  void* block = std::malloc(bytes.size() + 1);
  std::memcpy(block, bytes.data(), bytes.size());
  return std::unique_ptr<CMemoryStream>(CMemoryStream::ConstructOverBuffer(block, uint32_t(bytes.size())));
}

// The new capacity is the largest of capacity plus half, capacity plus 4 and the size needed. From
// 10 with 11 needed these are 15, 14 and 11, so 15 is taken. From 4 with 101 needed they are 6, 8
// and 101.
TEST(MemoryStream, GrowsByHalfItsCapacityAtLeast) {
  CMemoryStream stream;
  ASSERT_TRUE(stream.ResetWithCapacity(10));
  EXPECT_EQ(10u, stream.GetCapacity());
  const char ten[] = "0123456789";
  // Filling the block exactly does not make it grow; the eleventh byte does.
  EXPECT_EQ(10u, stream.Write(ten, 10));
  EXPECT_EQ(10u, stream.GetCapacity());
  EXPECT_EQ(1u, stream.Write("x", 1));
  EXPECT_EQ(15u, stream.GetCapacity());
  EXPECT_EQ(11u, stream.GetLength());

  CMemoryStream empty;
  EXPECT_EQ(1u, empty.Write("y", 1));
  EXPECT_EQ(4u, empty.GetCapacity());  // capacity + 4 from nothing
  EXPECT_EQ(100u, empty.Write(std::string(100, 'z').data(), 100));
  EXPECT_EQ(101u, empty.GetCapacity());  // the needed size when it is the largest
}

TEST(MemoryStream, SeekPastTheEndReadsNothingAndWritesZeroTheGap) {
  auto stream = StreamOver("abcdef");
  // Seeking past the end succeeds and moves the position but leaves the length alone. Reads, lines
  // and maps from there find nothing.
  EXPECT_TRUE(stream->Seek(100));
  EXPECT_EQ(100, stream->Tell());
  char buffer[8] = {};
  EXPECT_EQ(0u, stream->Read(buffer, sizeof buffer));
  ql::CTextString line;
  EXPECT_FALSE(stream->ReadLine(&line));
  EXPECT_EQ(nullptr, stream->MapBytes(1));

  // The length is 6 and the position 9, so the write zeroes bytes 6 to 8, puts "XY" at 9 and 10
  // and leaves a length of 11.
  EXPECT_TRUE(stream->Seek(9));
  EXPECT_EQ(2u, stream->Write("XY", 2));
  EXPECT_EQ(11u, stream->GetLength());
  EXPECT_EQ(0, std::memcmp(stream->GetData(), "abcdef\0\0\0XY", 11));

  EXPECT_FALSE(stream->Seek(-1));
  EXPECT_TRUE(stream->Seek(2));
  // 2 - 3 would be negative, so the seek is refused and the position stays at 2. Going back by
  // exactly 2 reaches 0, which is allowed.
  EXPECT_FALSE(stream->SeekRelative(-3));
  EXPECT_EQ(2, stream->Tell());
  EXPECT_TRUE(stream->SeekRelative(-2));
  EXPECT_EQ(0, stream->Tell());
}

TEST(MemoryStream, ReadIsCutAtTheEnd) {
  auto stream = StreamOver("abcdef");
  stream->Seek(4);
  // The zeroed buffer supplies the terminator for the comparison below, as Read stores just the 2
  // bytes that remain.
  char buffer[8] = {};
  EXPECT_EQ(2u, stream->Read(buffer, sizeof buffer));
  EXPECT_STREQ("ef", buffer);
}

TEST(MemoryStream, MapBytesAnswersNullWhenFewerBytesRemain) {
  auto stream = StreamOver("0123456789");
  ql::CFileHandle handle;
  // release() gives up the test's ownership, because the handle takes the stream over.
  ASSERT_TRUE(handle.Attach(stream.release(), ql::FileOpenRead));
  uint8_t* first = handle.MapBytes(4);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(0, std::memcmp(first, "0123", 4));
  EXPECT_EQ(4, handle.Tell());
  // 6 of the 10 bytes remain, so 7 are refused outright and not cut to 6 as Read would do.
  EXPECT_EQ(nullptr, handle.MapBytes(7));
  EXPECT_EQ(4, handle.Tell());  // a refused map does not move
  uint8_t* rest = handle.MapBytes(6);
  ASSERT_NE(nullptr, rest);
  // Maps point into the stream's own block without copying, so consecutive maps are adjacent in
  // memory.
  EXPECT_EQ(first + 4, rest);
  // At the end an empty map still gives a pointer, so null means refused and not empty.
  EXPECT_NE(nullptr, handle.MapBytes(0));
  EXPECT_EQ(nullptr, handle.MapBytes(1));
}

TEST(MemoryStream, DiskStreamsDoNotMap) {
  // The stream has not been opened, so the position is -1 and the length 0.
  ql::CFileStream disk;
  EXPECT_FALSE(disk.SupportsMapping());
  EXPECT_EQ(nullptr, disk.MapBytes(1));
  EXPECT_EQ(nullptr, disk.DetachBuffer());
  EXPECT_EQ(-1, disk.Tell());
  EXPECT_EQ(0u, disk.GetLength());
  EXPECT_EQ(0u, disk.ReservedOperation(1, 2));
}

TEST(MemoryStream, DetachHandsTheBlockOver) {
  auto stream = StreamOver("payload");
  const uint8_t* data = stream->GetData();
  uint8_t* detached = stream->DetachBuffer();
  // An owned block is handed over as it is, without a copy, and the stream is left empty.
  EXPECT_EQ(data, detached);
  EXPECT_EQ(0u, stream->GetLength());
  EXPECT_EQ(nullptr, stream->GetData());
  EXPECT_EQ(0, std::memcmp(detached, "payload", 7));
  std::free(detached);  // ours now; the stream must not free it again
}

TEST(MemoryStream, BorrowedBlockIsNeverFreedByTheStream) {
  char block[16] = "borrowed";
  {
    // The stream is told of 8 bytes although the array has 16, and it treats those 8 as its whole
    // capacity.
    std::unique_ptr<CMemoryStream> stream(CMemoryStream::ConstructOverBorrowedBuffer(block, 8));
    EXPECT_FALSE(stream->OwnsData());
    char buffer[9] = {};
    EXPECT_EQ(8u, stream->Read(buffer, 8));
    EXPECT_STREQ("borrowed", buffer);
    stream->Seek(0);
    EXPECT_EQ(1u, stream->Write("B", 1));  // in place, no growth
    EXPECT_EQ('B', block[0]);
    uint8_t* copy = stream->DetachBuffer();  // a copy: the block stays the caller's
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(reinterpret_cast<uint8_t*>(block), copy);
    EXPECT_EQ(0, std::memcmp(copy, "Borrowed", 8));
    std::free(copy);
  }
  {
    std::unique_ptr<CMemoryStream> stream(CMemoryStream::ConstructOverBorrowedBuffer(block, 8));
    stream->Seek(8);
    // 8 + 3 exceeds the 8 bytes lent, so the contents move to an owned block before the new bytes
    // are added. The spare room in the caller's array is not used.
    EXPECT_EQ(3u, stream->Write("!!!", 3));  // grows into a block of its own
    EXPECT_TRUE(stream->OwnsData());
    EXPECT_NE(reinterpret_cast<uint8_t*>(block), stream->GetData());
    EXPECT_EQ(0, std::memcmp(stream->GetData(), "Borrowed!!!", 11));
  }
  // The array outlives both streams. It shows the in-place "B" of the first but none of the "!!!"
  // written after the second had moved away.
  EXPECT_STREQ("Borrowed", block);
}

TEST(MemoryStream, EqualityAndCopy) {
  auto a = StreamOver("same bytes");
  auto b = StreamOver("same bytes");
  auto c = StreamOver("same bytez");
  EXPECT_TRUE(a->IsEqual(*b));
  EXPECT_FALSE(a->IsEqual(*c));
  CMemoryStream empty1, empty2;
  EXPECT_FALSE(empty1.IsEqual(empty2));  // no blocks: not equal

  CMemoryStream copy;
  copy.Write("old content that is longer", 26);
  // The 26 old bytes are replaced, not overwritten in part: the length drops to 10. The position
  // ends up behind the copied bytes, so a following write would append.
  copy.CopyFrom(*c);
  EXPECT_TRUE(copy.IsEqual(*c));
  EXPECT_EQ(10, copy.Tell());
  copy.Reset();
  EXPECT_EQ(0u, copy.GetLength());
  EXPECT_GE(copy.GetCapacity(), 26u);  // Reset keeps the block
}

TEST(MemoryStream, HandleWritersProduceTheStoredForms) {
  ql::CFileHandle handle;
  ASSERT_TRUE(handle.Attach(new CMemoryStream, ql::FileOpenWrite));
  // Integers are stored lowest byte first, and WriteU8 keeps the low 8 bits, so 0x1ff becomes
  // 0xff. WriteText adds neither length nor terminator, while the prefixed form puts a 4-byte
  // count first. Together that makes 4 + 1 + 1 + 3 + 4 + 3 = 16 bytes.
  handle.WriteU32(0x04030201).WriteU8(0x1ff).WriteChar('c').WriteText("txt").WriteLengthPrefixedText("abc");
  auto* memory = static_cast<CMemoryStream*>(handle.GetStream());
  const uint8_t expected[] = {1, 2, 3, 4, 0xff, 'c', 't', 'x', 't', 3, 0, 0, 0, 'a', 'b', 'c'};
  ASSERT_EQ(sizeof expected, memory->GetLength());
  EXPECT_EQ(0, std::memcmp(expected, memory->GetData(), sizeof expected));

  // Reads and writes share one position, which stands at the end after the writers.
  handle.Seek(0);
  uint32_t value = 0;
  uint8_t byte = 0;
  EXPECT_TRUE(handle.ReadU32(&value));
  EXPECT_EQ(0x04030201u, value);
  EXPECT_TRUE(handle.ReadU8(&byte));
  EXPECT_EQ(0xff, byte);
  handle.Seek(14);
  EXPECT_FALSE(handle.ReadU32(&value));  // two bytes left
}

TEST(MemoryStream, OutdentOverwritesTheLastTab) {
  ql::CFileHandle handle;
  ASSERT_TRUE(handle.Attach(new CMemoryStream, ql::FileOpenWrite));
  handle.WriteText("{");
  handle.Indent();
  handle.Indent();  // level 2: two tabs written
  // The line break is followed at once by the next line's two tabs. Outdent steps back over the
  // last of them, so "}" lands on it and one tab remains.
  handle.WriteLine("x");
  handle.Outdent();
  handle.WriteText("}");
  auto* memory = static_cast<CMemoryStream*>(handle.GetStream());
  EXPECT_EQ(std::string("{\t\tx\r\n\t}"), std::string(reinterpret_cast<const char*>(memory->GetData()), memory->GetLength()));
  EXPECT_EQ(1u, handle.GetIndentLevel());

  handle.DisableIndenting();
  // With indenting off, the break is no longer followed by tabs, and the level stays at 1.
  handle.WriteLine("y");
  handle.Outdent();  // no effect without indenting
  EXPECT_EQ(1u, handle.GetIndentLevel());
  EXPECT_EQ(std::string("{\t\tx\r\n\t}y\r\n"),
            std::string(reinterpret_cast<const char*>(memory->GetData()), memory->GetLength()));
}

}  // namespace
