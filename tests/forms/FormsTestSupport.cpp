// The forms tests' pieces (see the header).
#include "tests/forms/FormsTestSupport.h"

#include "files/FileHandle.h"
#include "forms/GUIFormsManager.h"
#include "object/Object.h"
#include "platform/Platform.h"

namespace qlforms {

// The line break is part of the result. The other builders join such pieces without adding
// separators, so a piece lacking it would run into the next.
std::string P(const std::string& name, const std::string& value) { return name + "=" + value + "\r\n"; }

// The properties must be finished text. Obj("CForm", {P("Width", "5")}) gives four lines: CForm,
// an opening brace, Width=5 and a closing brace.
std::string Obj(const std::string& className, const Lines& properties) {
  std::string out = className + "\r\n{\r\n";
  for (const std::string& p : properties) out += p;
  return out + "}\r\n";
}

// Adds no line break of its own, since the object's text already ends with one.
std::string PObj(const std::string& name, const std::string& object) { return name + "=" + object; }

// The count is taken from the vector, so it agrees with the items written after it.
std::string PArr(const std::string& name, const std::string& itemName, const Lines& objects) {
  std::string out = name + "=Array\r\n{\r\n" + P("Item Count", std::to_string(objects.size()));
  for (const std::string& o : objects) out += itemName + "=" + o;
  return out + "}\r\n";
}

std::string FormText(const Lines& pages) { return Obj("CForm", {PArr("Fields", "Field", pages)}); }

std::string Page(const std::string& name, const Lines& extra, const Lines& children) {
  // The text equals the name, which is why ChildTitles() can be compared with page names. Extra
  // properties are appended later, so a page can give Text a second time; the tag test expects
  // that later value to win.
  Lines properties = {P("Control Name", name), P("Text", name), P("Width", "200"), P("Height", "100")};
  if (!children.empty()) properties.push_back(PArr("Child Controls", "Child Control", children));
  properties.insert(properties.end(), extra.begin(), extra.end());
  return Obj("CFormFrameControl", properties);
}

std::string Static(const std::string& name, const std::string& text, const Lines& extra) {
  Lines properties = {P("Control Name", name), P("Text", text)};
  properties.insert(properties.end(), extra.begin(), extra.end());
  return Obj("CFormStaticControl", properties);
}

std::string Edit(const std::string& name, const std::string& defaultText, const Lines& extra) {
  Lines properties = {P("Control Name", name), P("Default Text", defaultText)};
  properties.insert(properties.end(), extra.begin(), extra.end());
  return Obj("CFormEditControl", properties);
}

std::string CheckBox(const std::string& name, const std::string& label, const std::string& unchecked, bool state) {
  return Obj("CFormCheckBoxControl", {P("Control Name", name), P("Default Label", label),
                                       P("UnChecked Label", unchecked), P("Default State", state ? "1" : "0")});
}

QL_DEFINE_CLASS(CTestRecordAction, 1.0f) {
  r.String("Name", &CTestRecordAction::m_Name);
  r.Bool("Answer", &CTestRecordAction::m_Answer, true);
}

std::vector<std::string>& RecordLog() {
  static std::vector<std::string> log;
  return log;
}

std::map<std::string, std::function<void()>>& Hooks() {
  static std::map<std::string, std::function<void()>> hooks;
  return hooks;
}

// Logs before running the hook, so entries made by actions the hook sets off come after this one.
bool CTestRecordAction::Execute() {
  // Both members are copied first because a hook can switch pages or load forms, and this action
  // might not outlive that. Nothing after the hook touches the object.
  const std::string name = m_Name.GetText();
  const bool answer = m_Answer;
  RecordLog().push_back(name);
  auto hook = Hooks().find(name);
  if (hook != Hooks().end()) {
    std::function<void()> run = hook->second;  // the hook may replace itself
    run();
  }
  return answer;
}

std::string Record(const std::string& name, bool answer) {
  return Obj("CTestRecordAction", {P("Name", name), P("Answer", answer ? "1" : "0")});
}

// The caller owns the form. The read result is not passed on, so a test that needs the reason for
// a failure has to call the reader itself.
std::unique_ptr<ql::CForm> ReadForm(const std::string& text) {
  ql::CReadLimits limits;
  limits.allowDerivedClasses = true;
  ql::EReadResult result;
  ql::CObject* object = ql::ReadUntrustedObjectFromMemory(text.data(), uint32_t(text.size()),
                                                          ql::CForm::GetStaticClassInfo(), limits, &result);
  return std::unique_ptr<ql::CForm>(static_cast<ql::CForm*>(object));
}

// Saves the current folder before leaving it, because TearDown returns there. Both the current and
// the base folder then point at the test's own folder.
void FormsTest::SetUp() {
  WindowTest::SetUp();
  RecordLog().clear();
  Hooks().clear();
  qlp::GetCurrentFolder(&savedFolder_);
  ASSERT_TRUE(qlp::SetCurrentFolder(folder_.Path().c_str()));
  ql::SetBaseFolder(folder_.Path().c_str());
  // Writing a file makes sure the Resources folder exists before the manager is pointed at it.
  folder_.WriteFile("Resources/.keep", "");
  ql::GetGUIFormsManager().RemoveAllItems();
  ql::GetGUIFormsManager().SetSource("GUI Forms", "Resources", 0);
}

void FormsTest::TearDown() {
  // The window goes first, while the packaged forms and the hooks are still there for anything its
  // destruction sets off.
  window_.reset();
  ql::GetGUIFormsManager().RemoveAllItems();
  ql::SetBaseFolder(".");
  qlp::SetCurrentFolder(savedFolder_.c_str());
  Hooks().clear();
  WindowTest::TearDown();
}

void FormsTest::WriteDiskForm(const std::string& name, const std::string& text) const {
  folder_.WriteFile("Ludora/" + name + ".guiform.txt", text);
}

void FormsTest::WriteCollectionForm(const std::string& name, const std::string& text) {
  folder_.WriteFile("Resources/" + name + ".guiform.txt", text);
  // Emptying the manager and setting its source again makes it take up the new file, even if an
  // item of that name was held before.
  ql::GetGUIFormsManager().RemoveAllItems();
  ql::GetGUIFormsManager().SetSource("GUI Forms", "Resources", 0);
}

ql::CFormWindow* FormsTest::MakeWindow(float scale, int32_t width, int32_t height) {
  // The old window is destroyed before the new one is built. The fixture owns the result, so a
  // pointer from an earlier call is dead from here on.
  window_.reset();
  window_ = std::make_unique<ql::CFormWindow>(nullptr, width, height, scale);
  return window_.get();
}

void FormsTest::Settle() {
  if (window_) window_->Update(0);
}

// Needs a window from MakeWindow, as there is no null check. A modal M1 over C reads "M1,C", and
// no children give an empty string.
std::string FormsTest::ChildTitles() const {
  std::string out;
  for (const ql::CJWindow* c = window_->GetFirstChild(); c; c = c->GetNextSibling()) {
    if (!out.empty()) out += ",";
    out += c->GetText();
  }
  return out;
}

}  // namespace qlforms
