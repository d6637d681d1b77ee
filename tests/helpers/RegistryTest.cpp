// Registry DWORD helpers: the current user wins reads, the local machine takes
// writes first, and a write is never hidden by an older user value.
#include <sys/stat.h>

#include "core/PlatformHelpers.h"
#include "tests/helpers/HelpersTestSupport.h"

namespace {

using qlp::RegRoot;

// Sets the ql helpers, which look at both registry roots, against the qlp calls, which address one
// named root. A test seeds a root through qlp, acts through ql, then looks at each root again to
// see which one answered or was written. The fixture's PrivateRegistry supplies the key used
// throughout, and SetRegistryWriteBlocked makes a chosen root refuse writes so that the fallback
// paths run.
class RegistryTest : public ::testing::Test {
 protected:
  qlhelpers::PrivateRegistry registry_;
  const char* Key() const { return registry_.Key(); }
  // Reads one root directly, without the user-first lookup of ql::RegReadDword. The value starts
  // at 0 so that a failed read still has something defined to return; use present to tell that
  // from a stored 0.
  uint32_t Raw(RegRoot root, const char* name, bool* present) {
    uint32_t value = 0;
    *present = qlp::RegReadDword(root, Key(), name, &value);
    return value;
  }
};

TEST_F(RegistryTest, ReadsUserFirstThenMachine) {
  ASSERT_TRUE(qlp::RegWriteDword(RegRoot::CurrentUser, Key(), "Both", 11));
  ASSERT_TRUE(qlp::RegWriteDword(RegRoot::LocalMachine, Key(), "Both", 22));
  ASSERT_TRUE(qlp::RegWriteDword(RegRoot::LocalMachine, Key(), "MachineOnly", 33));

  bool found = false;
  EXPECT_EQ(11u, ql::RegReadDword(Key(), "Both", &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(33u, ql::RegReadDword(Key(), "MachineOnly", &found));
  EXPECT_TRUE(found);
  // Set to true beforehand so that the check proves a failed read clears the flag.
  found = true;
  EXPECT_EQ(0u, ql::RegReadDword(Key(), "Neither", &found));
  EXPECT_FALSE(found);
  // The flag pointer is optional, but without it a missing value and a stored 0 look the same.
  EXPECT_EQ(0u, ql::RegReadDword(Key(), "Neither", nullptr));
  EXPECT_EQ(11u, ql::RegReadDword(Key(), "Both", nullptr));
}

TEST_F(RegistryTest, NonDwordUserValueReadsAsAbsent) {
  ASSERT_TRUE(qlp::RegWriteString(RegRoot::CurrentUser, Key(), "Mixed", "12"));
  ASSERT_TRUE(qlp::RegWriteDword(RegRoot::LocalMachine, Key(), "Mixed", 44));
  ASSERT_TRUE(qlp::RegWriteString(RegRoot::CurrentUser, Key(), "TextOnly", "5"));
  bool found = false;
  // The user's text value does not end the search: the lookup goes on to the machine root and
  // finds 44. The text "12" is not converted to a number.
  EXPECT_EQ(44u, ql::RegReadDword(Key(), "Mixed", &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(0u, ql::RegReadDword(Key(), "TextOnly", &found));
  EXPECT_FALSE(found);
}

TEST_F(RegistryTest, WriteGoesToMachineOnly) {
  EXPECT_TRUE(ql::RegWriteDword(Key(), "Setting", 7));
  bool present = false;
  EXPECT_EQ(7u, Raw(RegRoot::LocalMachine, "Setting", &present));
  EXPECT_TRUE(present);
  // Only the flag matters here, so the returned value is dropped.
  Raw(RegRoot::CurrentUser, "Setting", &present);
  EXPECT_FALSE(present);
  EXPECT_EQ(7u, ql::RegReadDword(Key(), "Setting", nullptr));
}

TEST_F(RegistryTest, WriteFallsBackToUserWhenMachineIsBlocked) {
  qlp::SetRegistryWriteBlocked(RegRoot::LocalMachine, true);
  EXPECT_TRUE(ql::RegWriteDword(Key(), "Setting", 9));
  bool present = false;
  EXPECT_EQ(9u, Raw(RegRoot::CurrentUser, "Setting", &present));
  EXPECT_TRUE(present);
  Raw(RegRoot::LocalMachine, "Setting", &present);
  EXPECT_FALSE(present);

  // With both roots blocked there is nowhere left to write, so the call must return false.
  qlp::SetRegistryWriteBlocked(RegRoot::CurrentUser, true);
  EXPECT_FALSE(ql::RegWriteDword(Key(), "Other", 1));
  bool found = true;
  ql::RegReadDword(Key(), "Other", &found);
  EXPECT_FALSE(found);
}

#ifndef _WIN32
// The Linux store without write bits refuses writes even to root.
TEST_F(RegistryTest, WriteFallsBackToUserWhenMachineFileIsReadOnly) {
  ASSERT_TRUE(qlp::RegWriteDword(RegRoot::LocalMachine, Key(), "Seed", 1));
  const std::string machineFile = registry_.Folder() + "/machine.reg";
  ASSERT_EQ(0, chmod(machineFile.c_str(), 0444));
  EXPECT_TRUE(ql::RegWriteDword(Key(), "Seed", 5));
  EXPECT_EQ(5u, ql::RegReadDword(Key(), "Seed", nullptr));
  bool present = false;
  // The machine file keeps its 1, so the 5 read above came from the user root, which is asked
  // first.
  EXPECT_EQ(1u, Raw(RegRoot::LocalMachine, "Seed", &present));
  // Gives the owner the write bit back so that the test does not leave a read-only file behind.
  chmod(machineFile.c_str(), 0644);
}
#endif

// An older user value would hide the machine's new one: it is updated too.
TEST_F(RegistryTest, WriteUpdatesAnExistingUserValue) {
  ASSERT_TRUE(qlp::RegWriteDword(RegRoot::CurrentUser, Key(), "Mode", 1));
  EXPECT_TRUE(ql::RegWriteDword(Key(), "Mode", 4));
  bool present = false;
  EXPECT_EQ(4u, Raw(RegRoot::LocalMachine, "Mode", &present));
  EXPECT_EQ(4u, Raw(RegRoot::CurrentUser, "Mode", &present));
  EXPECT_EQ(4u, ql::RegReadDword(Key(), "Mode", nullptr));

  // When the user value cannot be updated the write is reported as failed,
  // since a read still answers the old value.
  qlp::SetRegistryWriteBlocked(RegRoot::CurrentUser, true);
  // The machine root is not blocked here. The failure comes from the user's 4, which would still
  // win reads, and the test claims nothing about what the machine root now holds.
  EXPECT_FALSE(ql::RegWriteDword(Key(), "Mode", 6));
  EXPECT_EQ(4u, ql::RegReadDword(Key(), "Mode", nullptr));
}

}  // namespace
