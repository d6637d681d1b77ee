// Shared test helpers: temporary folders, captured message boxes, debugger
// output and shell launches, and fatal data errors turned into exceptions.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qltest {

// Thrown by the fatal handler that tests install.
struct FatalError : std::runtime_error {
  std::string caption, text;
  FatalError(std::string c, std::string t) : std::runtime_error(c + ": " + t), caption(std::move(c)), text(std::move(t)) {}
};

// While alive, fatal data errors throw FatalError instead of ending the process.
class FatalCapture {
 public:
  FatalCapture();
  ~FatalCapture();
 private:
  void* previous_;
};

// Message boxes shown so far (the test main installs the capturing hook).
struct CapturedBox {
  std::string caption, text;
};
std::vector<CapturedBox>& CapturedBoxes();

// Debugger output lines, captured while a DebugCapture is alive.
class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  const std::vector<std::string>& Lines() const;
  std::string All() const;
  void Clear();
 private:
  void* previous_;
};

// Shell launches asked for (the test main refuses them all with result 2).
struct CapturedLaunch {
  std::string file, parameters;
};
std::vector<CapturedLaunch>& CapturedLaunches();
void SetLaunchResult(int result);

// A fresh empty folder below the test temporary root, removed at destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& Path() const { return path_; }
  std::string Join(const std::string& name) const { return path_ + "/" + name; }
  void WriteFile(const std::string& name, const std::string& bytes) const;  // makes folders
  std::string ReadFile(const std::string& name) const;
 private:
  std::string path_;
};

// Whole file as bytes (empty when missing); writing makes the parent folders.
std::string ReadWholeFile(const std::string& path);

// Fills the disk holding folder with the file folder/filler, leaving about
// leave bytes free (the disk-full tests; the caller removes the filler).
void FillDiskLeaving(const std::string& folder, uint64_t leave);
void WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace qltest

// Runs the statement and expects a fatal data error with this caption whose
// text contains the given part.
#define EXPECT_FATAL(statement, caption_, textPart_)                                   \
  do {                                                                                 \
    ::qltest::FatalCapture qlFatalCapture_;                                            \
    bool qlThrew_ = false;                                                             \
    try {                                                                              \
      statement;                                                                       \
    } catch (const ::qltest::FatalError& e) {                                          \
      qlThrew_ = true;                                                                 \
      EXPECT_EQ(std::string(caption_), e.caption);                                     \
      EXPECT_NE(std::string::npos, e.text.find(textPart_)) << "text: " << e.text;      \
    }                                                                                  \
    EXPECT_TRUE(qlThrew_) << "no fatal error from: " #statement;                       \
  } while (0)
