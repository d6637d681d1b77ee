// Fixture of the catalogue tests: a fresh current folder with nothing mounted,
// whose "Resources" files the catalogue collections and the name/value lists
// scan at their first use.
#pragma once

#include <string>

#include "object/Object.h"
#include "tests/support/TestSupport.h"

namespace qlcat {

// An object's property text as the writer gives it.
std::string WriteToText(const ql::CObject* object);
// The object the text describes (null when it does not read), made through a file.
ql::CObject* ReadFromText(const qltest::TempFolder& folder, const std::string& text);
// Lines joined with the property files' CR LF.
std::string Lines(std::initializer_list<const char*> lines);

class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes Resources/<name> (folders made).
  void AddResource(const std::string& name, const std::string& text) const;
  // Every catalogue collection and the name/value lists scan "Resources" again.
  void Rescan();

  qltest::TempFolder folder_;
  std::string savedFolder_;
  qltest::FatalCapture fatal_;  // an unexpected fatal report fails the test instead of ending the program
};

}  // namespace qlcat
