// Number texts under a C locale with a decimal comma: Format, the float
// placeholder and ToFloat must read and write exactly as in the "C" locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/TextString.h"
#include "tests/support/TestSupport.h"

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {

using ql::CTextString;

// The texts and values whose locale independence is checked.
struct NumberTexts {
  std::vector<std::string> texts;
  std::vector<float> values;
};

NumberTexts Produce() {
  NumberTexts out;
  CTextString s;
  s.Format("%g|%e|%f|%.3g|%G|%10.2f|%-8.1e|%g", 2.5, 1234.5, 0.125, 1e-5, 1e20, 3.14159, 0.5, 123456789.0);
  out.texts.push_back(s.GetText());
  s = "x=";
  s.AppendFormat("%.2f;%g", 1.75, -0.25);
  out.texts.push_back(s.GetText());
  s.Format("%'d", 1234567);  // no grouping, whatever the locale says
  out.texts.push_back(s.GetText());
  CTextString placeholder("scale %f");
  placeholder.ReplaceFloatPlaceholder(0.5f);
  out.texts.push_back(placeholder.GetText());
  CTextString padded("[%g]");
  padded.ReplaceFloatPlaceholder(1.5f, 1, 6, 2);
  out.texts.push_back(padded.GetText());
  for (const char* text : {"1.75", "2,5", "  -0.125e1", "3.", ".5"}) out.values.push_back(CTextString(text).ToFloat());
  return out;
}

const NumberTexts kExpected = {
    {"2.5|1.234500e+03|0.125000|1e-05|1E+20|      3.14|5.0e-01 |1.23457e+08", "x=1.75;-0.25", "1234567", "scale 0.5",
     "[0001.5]"},
    {1.75f, 2.0f, -1.25f, 3.0f, 0.5f},
};

#ifndef _WIN32
// A locale of our own with "," as the decimal point, compiled by localedef
// (part of the C library's tools) from a small ASCII character map, so that
// no installed locale is needed.
class CommaLocale {
 public:
  CommaLocale() {
    std::string charmap = "<code_set_name> QLCOMMA\n<comment_char> %\n<escape_char> /\nCHARMAP\n";
    for (int code = 0; code < 128; ++code) {
      char line[32];
      std::snprintf(line, sizeof line, "<U%04X> /x%02x\n", code, code);
      charmap += line;
    }
    charmap += "END CHARMAP\n";
    folder_.WriteFile("charmap", charmap);
    folder_.WriteFile("source",
                      "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\nEND LC_NUMERIC\n");
    const std::string output = folder_.Join("qlcomma");
    const std::string map = folder_.Join("charmap"), source = folder_.Join("source");
    std::vector<std::string> args = {"localedef", "-c", "-f", map, "-i", source, output};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    if (posix_spawnp(&child, "localedef", &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      waitpid(child, &status, 0);  // warnings give a non-zero status; the output decides
    }
    posix_spawn_file_actions_destroy(&actions);
    struct stat st;
    if (stat((output + "/LC_NUMERIC").c_str(), &st) != 0) return;
    if (const char* old = std::getenv("LOCPATH")) savedPath_ = old, hadPath_ = true;
    setenv("LOCPATH", folder_.Path().c_str(), 1);
    active_ = std::setlocale(LC_NUMERIC, "qlcomma") != nullptr;
  }
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, "C");
    if (hadPath_)
      setenv("LOCPATH", savedPath_.c_str(), 1);
    else
      unsetenv("LOCPATH");
  }
  bool Active() const { return active_ && std::localeconv()->decimal_point[0] == ','; }

 private:
  qltest::TempFolder folder_;
  std::string savedPath_;
  bool hadPath_ = false;
  bool active_ = false;
};
#else
// The Windows C runtime knows its locales by name.
class CommaLocale {
 public:
  CommaLocale() {
    for (const char* name : {"German", "de-DE", "French", "fr-FR"})
      if (std::setlocale(LC_NUMERIC, name) && std::localeconv()->decimal_point[0] == ',') return;
    std::setlocale(LC_NUMERIC, "C");
  }
  ~CommaLocale() { std::setlocale(LC_NUMERIC, "C"); }
  bool Active() const { return std::localeconv()->decimal_point[0] == ','; }
};
#endif

TEST(TextStringLocale, NumbersReadAndWriteAsInTheCLocale) {
  const NumberTexts plain = Produce();
  EXPECT_EQ(kExpected.texts, plain.texts);
  EXPECT_EQ(kExpected.values, plain.values);

  NumberTexts comma;
  bool active = false;
  {
    CommaLocale locale;
    active = locale.Active();
    if (active) comma = Produce();
  }
  ASSERT_TRUE(active) << "no C locale with a decimal comma could be set up";
  EXPECT_EQ(kExpected.texts, comma.texts);
  EXPECT_EQ(kExpected.values, comma.values);
}

}  // namespace
