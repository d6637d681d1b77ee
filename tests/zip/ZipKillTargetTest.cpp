// The process that scripts/kill-zip-loop ends with SIGKILL: it rewrites the
// members of one archive and appends to it over and over. Runs only when
// QL_ZIP_KILL_FOLDER names the folder holding the archive a.zip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "files/FileHandle.h"
#include "files/ZipArchive.h"

namespace {

// What the loop writes: the first line names the round and the member, the
// rest repeats it (the script checks every byte).
std::string Content(int round, int member) {
  const std::string line = "round " + std::to_string(round) + " of m" + std::to_string(member) + "\n";
  std::string content;
  while (content.size() < 300000) content += line;
  content.resize(300000);
  return content;
}

bool Rewrite(const std::string& archivePath, int round, int member) {
  ql::CZipArchive archive;
  if (!archive.Open(archivePath.c_str(), true, "", true, ql::FileOpenAsGiven)) return false;
  const std::string name = "m" + std::to_string(member) + ".bin";
  ql::CFileHandle out;
  if (!out.Attach(archive.OpenMember(name.c_str(), ql::FileOpenCreate | ql::FileOpenWrite), ql::FileOpenWrite))
    return false;
  const std::string content = Content(round, member);
  // In pieces, as the object writers write.
  bool ok = true;
  for (size_t at = 0; at < content.size(); at += 4096) {
    const uint32_t n = uint32_t(std::min<size_t>(4096, content.size() - at));
    ok = out.Write(content.data() + at, n) == n && ok;
  }
  return out.CloseChecked() && ok;
}

bool Append(const std::string& archivePath, int round) {
  ql::CFileHandle out;
  const std::string target = archivePath + ";added/" + std::to_string(round) + ".txt";
  if (!out.Open(target.c_str(), ql::FileOpenCreate | ql::FileOpenWrite)) return false;
  out.WriteText(("appended in round " + std::to_string(round) + "\n").c_str());
  return out.CloseChecked();
}

}  // namespace

TEST(ZipKillTarget, RewritesAndAppendsOverAndOver) {
  const char* folder = std::getenv("QL_ZIP_KILL_FOLDER");
  if (!folder || !*folder) GTEST_SKIP() << "run by scripts/kill-zip-loop";
  const char* roundsText = std::getenv("QL_ZIP_KILL_ROUNDS");
  const int rounds = roundsText ? std::atoi(roundsText) : 1;
  const char* firstText = std::getenv("QL_ZIP_KILL_FIRST_ROUND");
  const int first = firstText ? std::atoi(firstText) : 0;
  const std::string archive = std::string(folder) + "/a.zip";
  for (int round = first; round < first + rounds; ++round) {
    ASSERT_TRUE(Rewrite(archive, round, round % 3)) << "round " << round;
    if (round % 4 == 3) ASSERT_TRUE(Append(archive, round)) << "round " << round;
  }
}
