// Process services of the platform layer: module paths and folders, temporary
// file names, the clipboard, the recursive mutex, pointer checks, CPUID, libraries.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>

#include "platform/Platform.h"
#include "tests/platform/PlatformTestHelpers.h"
#include "tests/support/RecursiveMutexCheck.h"
#include "tests/support/TestSupport.h"

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// Runs the process-level services against the test program itself: its own path, its working
// folder, its threads and memory pages, and the processor it runs on. Three small helpers fold
// case and separators first, so that one comparison serves both builds. The working folder and the
// environment belong to the whole process, so tests that change them put them back at their end,
// or the later tests would start from another place. Refusals are checked beside the successes,
// mostly on the same objects.
std::string Lower(std::string text) {
  // The cast matters for bytes above 0x7f: a plain char may be negative there, and std::tolower is
  // defined for unsigned char values and EOF alone.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Lower case with "/" separators, for comparing paths of either build.
std::string Normal(std::string path) {
  for (char& c : path) c = c == '\\' ? '/' : c;
  return Lower(path);
}

// The size test comes first because text.size() - end.size() would wrap for a shorter text. For
// "a1.tmp" and ".tmp" the comparison starts at 6 - 4 = 2. An empty end matches every text.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(ModulePathTest, HostProgramAndThisModuleAreTheTestProgram) {
  std::string host, module;
  ASSERT_TRUE(qlp::GetHostProgramPath(&host));
  ASSERT_TRUE(qlp::GetThisModulePath(&module));
#ifdef _WIN32
  EXPECT_TRUE(EndsWith(Lower(host), "ql_tests_platform.exe")) << host;
#else
  // The slash in front makes the whole file name count, so a program whose longer name has the
  // same ending does not pass.
  EXPECT_TRUE(EndsWith(host, "/ql_tests_platform")) << host;
  EXPECT_EQ('/', host[0]);
#endif
  EXPECT_EQ(Lower(host), Lower(module));  // the platform objects are linked into the test program
}

TEST(FolderTest, CurrentFolderIsSetAndRead) {
  qltest::TempFolder folder;
  std::string before, now;
  ASSERT_TRUE(qlp::GetCurrentFolder(&before));
  ASSERT_TRUE(qlp::SetCurrentFolder(folder.Path().c_str()));
  ASSERT_TRUE(qlp::GetCurrentFolder(&now));
  folder.WriteFile("here.txt", "x");
  qlp::FileAttributes attributes;
  // A relative name is resolved by the system against the working folder, so finding the file
  // proves the switch itself and not just a remembered string.
  EXPECT_TRUE(qlp::GetFileAttributes("here.txt", &attributes));
  ASSERT_TRUE(qlp::SetCurrentFolder(before.c_str()));
  // The same relative name must stop resolving here; otherwise the hit above could have come from
  // the starting folder.
  EXPECT_FALSE(qlp::GetFileAttributes("here.txt", &attributes));
  EXPECT_FALSE(qlp::SetCurrentFolder(folder.Join("missing").c_str()));
}

// Held folders switch the working folder and tell folders apart; a folder
// removed and made again under its name is a new folder once held again.
TEST(FolderTest, HeldFoldersSwitchAndTellFoldersApart) {
  qltest::TempFolder a, b;
  std::string before;
  ASSERT_TRUE(qlp::GetCurrentFolder(&before));
  // library will hold folder a, while game and again each take their own hold on b, so sameness is
  // tested between two separate holds.
  qlp::CHeldFolder library, game, again;
  ASSERT_TRUE(qlp::SetCurrentFolder(a.Path().c_str()));
  ASSERT_TRUE(library.HoldCurrent());
  ASSERT_TRUE(qlp::SetCurrentFolder(b.Path().c_str()));
  ASSERT_TRUE(game.HoldCurrent());
  ASSERT_TRUE(again.HoldCurrent());
  EXPECT_FALSE(game.IsSameFolder(library));
  EXPECT_TRUE(game.IsSameFolder(again));

  a.WriteFile("in-a.txt", "x");
  qlp::FileAttributes attributes;
  // Read right before the switch, because the check after it expects exactly one more change.
  const uint32_t changes = qlp::CurrentFolderChanges();
  ASSERT_TRUE(library.MakeCurrent());
  EXPECT_EQ(changes + 1, qlp::CurrentFolderChanges());
  EXPECT_TRUE(qlp::GetFileAttributes("in-a.txt", &attributes));
  // An object that already holds a folder may hold another: again moves from b to a and now
  // matches library.
  ASSERT_TRUE(again.HoldCurrent());
  EXPECT_TRUE(again.IsSameFolder(library));
  ASSERT_TRUE(game.MakeCurrent());
  EXPECT_FALSE(qlp::GetFileAttributes("in-a.txt", &attributes));

  // The game's folder goes and comes back with other files.
  qltest::TempFolder c;
  const std::string gone = c.Join("game");
  ASSERT_TRUE(qlp::CreateFolder(gone.c_str()));
  ASSERT_TRUE(qlp::SetCurrentFolder(gone.c_str()));
  // This hold is on the first folder of that name, which is removed below.
  ASSERT_TRUE(game.HoldCurrent());
  // The process has to leave the folder before it is removed, since Windows refuses to remove a
  // folder that is some process's working folder.
  ASSERT_TRUE(library.MakeCurrent());
  ASSERT_TRUE(qlp::RemoveFolder(gone.c_str()));
  ASSERT_TRUE(qlp::CreateFolder(gone.c_str()));
  c.WriteFile("game/new.txt", "x");
  ASSERT_TRUE(qlp::SetCurrentFolder(gone.c_str()));
  // Holding once more replaces the hold on the removed folder. Without this step game would still
  // stand for the old one, and new.txt would not be found through it.
  ASSERT_TRUE(game.HoldCurrent());
  ASSERT_TRUE(library.MakeCurrent());
  ASSERT_TRUE(game.MakeCurrent());
  EXPECT_TRUE(qlp::GetFileAttributes("new.txt", &attributes));

  // By path: the folder itself, and none for a missing one.
  qlp::CHeldFolder byPath, missing;
  // HoldPath takes a folder that is not the current one; at this point the working folder is still
  // the remade one.
  ASSERT_TRUE(byPath.HoldPath(a.Path().c_str()));
  ASSERT_TRUE(byPath.MakeCurrent());
  EXPECT_TRUE(qlp::GetFileAttributes("in-a.txt", &attributes));
  EXPECT_FALSE(missing.HoldPath(a.Join("missing").c_str()));
  EXPECT_FALSE(missing.IsHeld());
  EXPECT_FALSE(missing.MakeCurrent());
  // Nothing is held, so there is no folder to compare, and even the comparison with itself has to
  // be false.
  EXPECT_FALSE(missing.IsSameFolder(missing));
  // Leaves folder a while the temporary folder objects are still alive; they end with this scope.
  ASSERT_TRUE(qlp::SetCurrentFolder(before.c_str()));
}

TEST(FolderTest, TempAndProgramFilesFolders) {
  std::string temp, programFiles;
  ASSERT_TRUE(qlp::GetTempFolder(&temp));
  ASSERT_FALSE(temp.empty());
  // The closing separator lets a caller append a file name directly.
  EXPECT_TRUE(temp.back() == '/' || temp.back() == '\\') << temp;
  ASSERT_TRUE(qlp::GetProgramFilesFolder(&programFiles));
  EXPECT_FALSE(programFiles.empty());
#ifndef _WIN32
  {
    // The value has no closing slash, so the expected "/var/tmp/" shows that the call adds one.
    // The braces end the override before the next case.
    qltest::ScopedEnv tmp("TMPDIR", "/var/tmp");
    ASSERT_TRUE(qlp::GetTempFolder(&temp));
    EXPECT_EQ("/var/tmp/", temp);
  }
  {
    qltest::ScopedEnv shared("QL_PROGRAM_FILES", "/opt/shared");
    ASSERT_TRUE(qlp::GetProgramFilesFolder(&programFiles));
    EXPECT_EQ("/opt/shared", programFiles);
  }
  // A null value unsets the variable, which forces the fallback below HOME even if the machine
  // running the tests has it set.
  qltest::ScopedEnv shared("QL_PROGRAM_FILES", nullptr);
  qltest::ScopedEnv home("HOME", "/home/player");
  ASSERT_TRUE(qlp::GetProgramFilesFolder(&programFiles));
  EXPECT_EQ("/home/player/.local/share/QuillmossLudora/ProgramFiles", programFiles);
#endif
}

TEST(TempFileTest, NamesFollowGetTempFileName) {
  qltest::TempFolder folder;
  std::set<std::string> seen;
  // "QLDLONG" is cut to "QLD" and so competes for names with the first prefix; the empty prefix
  // leaves nothing but digits before the extension.
  for (const char* prefix : {"QLD", "QLDLONG", "", "Q"}) {
    std::string path;
    ASSERT_TRUE(qlp::MakeTempFile(folder.Path().c_str(), prefix, &path)) << prefix;
    const std::string kept = std::string(prefix).substr(0, 3);
    const std::string name = path.substr(path.find_last_of("/\\") + 1);
    ASSERT_TRUE(EndsWith(Lower(name), ".tmp")) << name;
    ASSERT_EQ(0u, name.find(kept)) << name;
    // Takes off the kept prefix in front and the four characters of ".tmp" behind. "QLD1A2F.tmp"
    // has 11 characters, so 11 - 3 - 4 = 4 digits remain: "1A2F".
    const std::string digits = name.substr(kept.size(), name.size() - kept.size() - 4);
    EXPECT_GE(digits.size(), 1u) << name;
    EXPECT_LE(digits.size(), 4u) << name;
    for (char c : digits) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << name;
    EXPECT_EQ(Normal(folder.Join(name)), Normal(path));
    qlp::FileAttributes attributes;
    ASSERT_TRUE(qlp::GetFileAttributes(path.c_str(), &attributes));
    EXPECT_EQ(0u, attributes.size);  // a new empty file
    // Names are compared in lower case because two that differ in case alone are one file on
    // Windows.
    EXPECT_TRUE(seen.insert(Lower(name)).second) << name;
  }
  std::string path;
  // A missing folder is an error; it is not made on the way.
  EXPECT_FALSE(qlp::MakeTempFile(folder.Join("missing").c_str(), "QLD", &path));
}

TEST(ClipboardTest, TextRoundTripsUpToLengthAndZero) {
  ASSERT_TRUE(qlp::ClipboardSetText("Order Number 1234", 12));  // only that many characters
  std::string text;
  ASSERT_TRUE(qlp::ClipboardGetText(&text));
  EXPECT_EQ("Order Number", text);
  const char withZero[] = "ab\0cd";
  // Passes all five characters, the zero among them; the text read back ends at that zero.
  ASSERT_TRUE(qlp::ClipboardSetText(withZero, 5));
  ASSERT_TRUE(qlp::ClipboardGetText(&text));
  EXPECT_EQ("ab", text);
  // Empty text is still text: reading it succeeds and gives "", whereas the read after
  // ClipboardClear at the end fails.
  ASSERT_TRUE(qlp::ClipboardSetText("", 0));
  ASSERT_TRUE(qlp::ClipboardGetText(&text));
  EXPECT_EQ("", text);
  // Longer than 16 bits can count: a length cut to 16 bits would leave 100000 - 65536 = 34464
  // characters.
  const std::string big(100000, 'w');
  ASSERT_TRUE(qlp::ClipboardSetText(big.c_str(), big.size()));
  ASSERT_TRUE(qlp::ClipboardGetText(&text));
  EXPECT_EQ(big, text);
  ASSERT_TRUE(qlp::ClipboardClear());
  EXPECT_FALSE(qlp::ClipboardGetText(&text));
}

TEST(MutexTest, HeldUntilEveryLockIsUnlocked) {
  qlp::MutexHandle* mutex = qlp::MutexCreate();
  ASSERT_NE(nullptr, mutex);
  if (qltest::ExpectRecursiveMutexHolds([mutex] { qlp::MutexLock(mutex); }, [mutex] { qlp::MutexUnlock(mutex); }))
    qlp::MutexDestroy(mutex);  // else a thread may still wait on it
}

TEST(MutexTest, SameThreadLocksAgainAndOthersWait) {
  qlp::MutexHandle* mutex = qlp::MutexCreate();
  ASSERT_NE(nullptr, mutex);
  long counter = 0;  // guarded by the mutex only
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      qlp::MutexLock(mutex);
      qlp::MutexLock(mutex);  // recursive
      // Reading and writing in two steps makes a missing lock visible: two threads that read the
      // same number would lose one increment.
      const long seen = counter;
      counter = seen + 1;
      qlp::MutexUnlock(mutex);
      qlp::MutexUnlock(mutex);
    }
  };
  std::thread a(work), b(work);
  // This thread works along with the other two, which gives 3 * 20000 = 60000. Both are joined
  // before the counter is read and the mutex destroyed.
  work();
  a.join();
  b.join();
  EXPECT_EQ(60000, counter);
  qlp::MutexDestroy(mutex);
}

// Constant data at namespace scope lies in a read-only page, which gives the test memory that can
// be read but not written.
const char kConstantText[] = "constant";

TEST(PointerCheckTest, NullStackHeapAndConstantData) {
  char stack[64] = {};
  // Large enough to span many pages, 25 or more of 4096 bytes, so the check has to walk a range
  // and not just look at its first page.
  std::vector<char> heap(100000);
  EXPECT_TRUE(qlp::IsBadReadPointer(nullptr, 1));
  EXPECT_TRUE(qlp::IsBadWritePointer(nullptr, 1));
  EXPECT_FALSE(qlp::IsBadReadPointer(nullptr, 0));  // zero bytes are never bad
  EXPECT_FALSE(qlp::IsBadReadPointer(stack, sizeof stack));
  EXPECT_FALSE(qlp::IsBadWritePointer(stack, sizeof stack));
  EXPECT_FALSE(qlp::IsBadReadPointer(heap.data(), heap.size()));
  EXPECT_FALSE(qlp::IsBadWritePointer(heap.data(), heap.size()));
  EXPECT_FALSE(qlp::IsBadReadPointer(kConstantText, sizeof kConstantText));
  // The const_cast serves the parameter type; the expected answer is "bad", and the test itself
  // writes nothing there.
  EXPECT_TRUE(qlp::IsBadWritePointer(const_cast<char*>(kConstantText), 1));
  EXPECT_TRUE(qlp::IsBadReadPointer(reinterpret_cast<void*>(16), 1));  // the first page is never mapped
}

#ifndef _WIN32
TEST(PointerCheckTest, PagesWithoutAccessAreBadAcrossARange) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Three pages in a row become read-write, read-only and no access, so a range can be made to
  // cross each border.
  char* block = static_cast<char*>(mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  // mmap reports failure with MAP_FAILED, which is not a null pointer.
  ASSERT_NE(MAP_FAILED, static_cast<void*>(block));
  ASSERT_EQ(0, mprotect(block + page, page, PROT_READ));
  ASSERT_EQ(0, mprotect(block + 2 * page, page, PROT_NONE));
  EXPECT_FALSE(qlp::IsBadWritePointer(block, page));
  // Two neighbouring pages with different protection are both readable, so the range as a whole is
  // good.
  EXPECT_FALSE(qlp::IsBadReadPointer(block, 2 * page));
  EXPECT_TRUE(qlp::IsBadWritePointer(block, page + 1));  // one byte into the read-only page
  // Starts in the read-only page; its last byte is the first byte of the page without access.
  EXPECT_TRUE(qlp::IsBadReadPointer(block + page, page + 1));
  EXPECT_TRUE(qlp::IsBadReadPointer(block + 2 * page + 100, 1));
  EXPECT_TRUE(qlp::IsBadReadPointer(block, static_cast<size_t>(-1)));  // wraps the address space
  munmap(block, 3 * page);
}
#endif

TEST(ProcessorTest, CpuidAndInstructionProbes) {
#if defined(__i386__) || defined(__x86_64__)
  uint32_t regs[4];
  ASSERT_TRUE(qlp::CpuId(0, regs));
  EXPECT_GE(regs[0], 1u);
  // Leaf 0 spreads the vendor text over EBX, EDX and ECX, lowest byte first, hence the register
  // order 1, 3, 2. The zero at the end lets it be printed as a string.
  const char vendor[13] = {static_cast<char>(regs[1]), static_cast<char>(regs[1] >> 8), static_cast<char>(regs[1] >> 16),
                           static_cast<char>(regs[1] >> 24), static_cast<char>(regs[3]), static_cast<char>(regs[3] >> 8),
                           static_cast<char>(regs[3] >> 16), static_cast<char>(regs[3] >> 24), static_cast<char>(regs[2]),
                           static_cast<char>(regs[2] >> 8), static_cast<char>(regs[2] >> 16), static_cast<char>(regs[2] >> 24), 0};
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(std::isprint(static_cast<unsigned char>(vendor[i]))) << vendor;
  // Kept apart because regs is passed to the next calls as their output.
  const uint32_t highest = regs[0];
  // A leaf above the highest basic one must be refused: if that is 0x16, 0x17 is asked for. The
  // limit keeps the number below 0x80000000, where the extended leaves begin.
  EXPECT_FALSE(qlp::CpuId(highest + 1 < 0x80000000u ? highest + 1 : 0x7fffffffu, regs));
  ASSERT_TRUE(qlp::CpuId(1, regs));
  EXPECT_NE(0u, regs[3] & (1u << 23));  // every processor that runs these builds has MMX and SSE2
  EXPECT_NE(0u, regs[3] & (1u << 26));
  EXPECT_TRUE(qlp::ProbeSse2Instruction());
  // The MMX probe is the one routine that touches the MMX registers: without
  // its EMMS the x87 stack stays full and the arithmetic after it gives NaN.
  EXPECT_TRUE(qlp::ProbeMmxInstruction());
  // volatile keeps the compiler from working out the product beforehand, so the multiplication
  // really runs after the probe.
  volatile long double x = 1.5L;
  x = x * 2.0L;
  EXPECT_EQ(double(x), 3.0);
#else
  GTEST_SKIP() << "not an x86 build";
#endif
}

TEST(LibraryTest, LoadsSystemLibrariesAndFindsSymbols) {
#ifdef _WIN32
  const char* name = "kernel32.dll";
  const char* symbol = "GetTickCount";
#else
  const char* name = "libm.so.6";
  const char* symbol = "cos";
#endif
  void* library = qlp::LoadLibraryByName(name);
  ASSERT_NE(nullptr, library);
  void* found = qlp::GetLibrarySymbol(library, symbol);
  EXPECT_NE(nullptr, found);
#ifndef _WIN32
  double (*cosine)(double);
  // Copies the address because C++ does not guarantee a cast from an object pointer to a function
  // pointer; on POSIX systems both have the same size.
  std::memcpy(&cosine, &found, sizeof found);
  EXPECT_EQ(std::cos(0.5), cosine(0.5));
#endif
  // An unknown name gives null and leaves the library loaded. It is freed afterwards, once the
  // found symbol has been called.
  EXPECT_EQ(nullptr, qlp::GetLibrarySymbol(library, "NoSuchSymbolHere"));
  qlp::FreeLibraryHandle(library);
  EXPECT_EQ(nullptr, qlp::LoadLibraryByName("no-such-library-here.dll"));
}

}  // namespace
