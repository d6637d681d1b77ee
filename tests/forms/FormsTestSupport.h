// The forms tests' pieces: property text built from small helpers (the form
// files' own format), a recording action, and a fixture with a form window in
// a folder of its own, where disk forms ("Ludora/<name>.guiform.txt") and the
// "GUI Forms" collection ("Resources/<name>.guiform.txt") are written.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/Form.h"
#include "forms/FormWindow.h"
#include "tests/gui/WindowTestSupport.h"
#include "tests/support/TestSupport.h"

namespace qlforms {

using Lines = std::vector<std::string>;

// "Name=value".
std::string P(const std::string& name, const std::string& value);
// An object block: its class line, then the property lines in braces.
std::string Obj(const std::string& className, const Lines& properties);
// "Name=" followed by an object block.
std::string PObj(const std::string& name, const std::string& object);
// An array of object items.
std::string PArr(const std::string& name, const std::string& itemName, const Lines& objects);
// A form: its pages as the "Fields" array.
std::string FormText(const Lines& pages);
// A frame-control page named name; extra property lines and children.
std::string Page(const std::string& name, const Lines& extra = {}, const Lines& children = {});
std::string Static(const std::string& name, const std::string& text, const Lines& extra = {});
std::string Edit(const std::string& name, const std::string& defaultText, const Lines& extra = {});
std::string CheckBox(const std::string& name, const std::string& label, const std::string& unchecked,
                     bool state);

// A recording action: appends its name to the shared log, then runs its hook
// (set by name in Hooks()), answering "Answer".
class CTestRecordAction : public ql::CFormAction {
  QL_CLASS(CTestRecordAction, ql::CFormAction)
 public:
  bool Execute() override;
  void ReplaceText(const ql::CTextString& tag, const ql::CTextString& value) override {
    m_Name.ReplaceAll(tag, value);
  }
  ql::CTextString m_Name;
  bool m_Answer;
};
std::vector<std::string>& RecordLog();
std::map<std::string, std::function<void()>>& Hooks();
// The record action's text: name and answer.
std::string Record(const std::string& name, bool answer = true);

// Reads a form from text (derived classes allowed); null when it does not read.
std::unique_ptr<ql::CForm> ReadForm(const std::string& text);

class FormsTest : public qlgui::WindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Ludora/<name>.guiform.txt in the current folder.
  void WriteDiskForm(const std::string& name, const std::string& text) const;
  // Resources/<name>.guiform.txt, and the collection rescanned.
  void WriteCollectionForm(const std::string& name, const std::string& text);
  // A new form window over the folder (the old one deleted first).
  ql::CFormWindow* MakeWindow(float scale = 1.0f, int32_t width = 1024, int32_t height = 768);
  // Deletes windows asked to close.
  void Settle();
  // The names of the form window's child windows from the top.
  std::string ChildTitles() const;

  qltest::TempFolder folder_;
  std::string savedFolder_;
  std::unique_ptr<ql::CFormWindow> window_;
};

}  // namespace qlforms
