// Linux stand-in for ShellExecuteA "open": documents and addresses go to
// xdg-open, programs given arguments start directly; argument vectors, never a shell.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/PosixCommon.h"

extern char** environ;

namespace qlp {
namespace {

// ShellExecuteA's answers: above 32 is success.
constexpr int kLaunched = 42;
constexpr int kFileNotFound = 2;  // SE_ERR_FNF
constexpr int kAccessDenied = 5;  // SE_ERR_ACCESSDENIED
constexpr int kOutOfMemory = 8;   // SE_ERR_OOM
constexpr int kNoProgram = 31;    // SE_ERR_NOASSOC

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// An address: a scheme of letters, digits, "+", "-" or "." before "://" or "mailto:".
bool IsAddress(const char* file) {
  const char* p = file;
  if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))) return false;
  while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '+' || *p == '-' || *p == '.') ++p;
  if (std::strncmp(p, "://", 3) == 0) return true;
  return *p == ':' && internal::EqualsNoCase(std::string_view(file, static_cast<size_t>(p - file)), "mailto");
}

// The program's full path: as given when it names a path, else the first
// executable of that name along PATH.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = (end > start ? folders.substr(start, end - start) : std::string(".")) + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

std::vector<std::string> SplitOnBlanks(const char* text) {
  std::vector<std::string> words;
  std::string word;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == ' ' || *p == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += *p;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

int ResultOfErrno(int error) {
  if (error == ENOENT || error == ENOTDIR) return kFileNotFound;
  if (error == EACCES || error == EPERM) return kAccessDenied;
  return kOutOfMemory;
}

// Starts the program detached (a grandchild, so no zombie is left) and answers
// once it has been executed. A close-on-exec pipe carries exec's error back.
int Launch(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return kOutOfMemory;
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return kOutOfMemory;
  }
  if (child == 0) {
    close(report[0]);
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      setsid();
      const int devNull = open("/dev/null", O_RDONLY);
      if (devNull >= 0) {
        dup2(devNull, STDIN_FILENO);
        if (devNull != STDIN_FILENO) close(devNull);
      }
      execve(program.c_str(), argv.data(), environ);
      const int error = errno;
      (void)!write(report[1], &error, sizeof error);
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t n;
  while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return kOutOfMemory;
  if (n == static_cast<ssize_t>(sizeof error)) return ResultOfErrno(error);
  return kLaunched;
}

}  // namespace

namespace internal {

int NativeShellOpen(const char* file, const char* parameters) {
  if (!file || !*file) return kFileNotFound;
  std::string target;
  if (IsAddress(file)) {
    target = file;
  } else {
    // Only a program given arguments is started; a file named alone goes to its
    // viewer even with an execute bit (every file has one on FAT and NTFS mounts).
    const std::vector<std::string> words = SplitOnBlanks(parameters);
    const bool start = !words.empty();
    target = ResolvePath(file);
    struct stat st;
    if (stat(target.c_str(), &st) != 0) {
      // A bare program name is looked for along PATH, as the shell's open does.
      const bool bare = !std::strchr(file, '/') && !std::strchr(file, '\\');
      const std::string program = start && bare ? FindProgram(file) : std::string();
      if (program.empty()) return kFileNotFound;
      target = program;
    }
    if (start && IsExecutableFile(target)) {
      if (target.find('/') == std::string::npos) target = "./" + target;
      std::vector<std::string> arguments{target};
      arguments.insert(arguments.end(), words.begin(), words.end());
      return Launch(target, arguments);
    }
    if (target[0] == '-') target = "./" + target;  // never read as an option
  }
  const std::string opener = FindProgram("xdg-open");
  if (opener.empty()) return kNoProgram;
  return Launch(opener, {opener, target});
}

}  // namespace internal
}  // namespace qlp
