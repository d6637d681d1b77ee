// The product's form actions (see the header).
#include "menu/ProductActions.h"

#include <string>

#include "core/PlatformHelpers.h"
#include "files/FileHandle.h"
#include "forms/FormWindow.h"
#include "menu/MenuSessionState.h"
#include "menu/Startup.h"
#include "platform/Platform.h"

namespace ql {
namespace {

// Carries out the form actions: each Execute does its work at once and returns a bool, which for
// the two flag getters is the flag itself. The flags live in the menu session state, shared with
// the rest of the menu. The mail-order action is the one with several steps: it reads the form
// text, has the current form window fill in its tags, writes the result to a new ".txt" file and
// opens that through the shell.
constexpr const char kMailOrderFormPath[] = "Resources/Forms/Purchasing Form/Assets/MailOrderForm.txt";
// New temporary names tried when a ".txt" of that name is already there.
constexpr int kMailOrderNameTries = 8;

bool IsAsciiLetterOrDigit(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool ReadMailOrderForm(CTextString* text) {
  CFileHandle file;
  if (!file.Open(kMailOrderFormPath, FileOpenRead | FileOpenWholeFile)) return false;
  std::string bytes(file.GetLength(), '\0');
  // Cuts the buffer to the count Read returns, so a short read leaves no zero bytes at the end of
  // the text.
  bytes.resize(file.Read(bytes.data(), uint32_t(bytes.size())));
  file.Close();
  *text = CTextString(bytes.data(), int(bytes.size()));
  return true;
}

}  // namespace

QL_DEFINE_CLASS(CFormActionReturnToGame, 1.0f) {}
QL_DEFINE_CLASS(CFormActionOpenPayByMailForm, 1.0f) {}
QL_DEFINE_CLASS(CFormActionSetAlwaysConnectedToInternetFlagState, 1.0f) {
  r.Bool("New State", &CFormActionSetAlwaysConnectedToInternetFlagState::m_NewState, false);
}
QL_DEFINE_CLASS(CFormActionGetAlwaysConnectedToInternetFlagState, 1.0f) {}
QL_DEFINE_CLASS(CFormActionSetLastWebAccessSuccessFlagState, 1.0f) {
  r.Bool("New State", &CFormActionSetLastWebAccessSuccessFlagState::m_NewState, false);
}
QL_DEFINE_CLASS(CFormActionGetLastWebAccessSuccessFlagState, 1.0f) {}
QL_DEFINE_CLASS(CFormActionMinimizeApplication, 1.0f) {}

bool CFormActionReturnToGame::Execute() {
  GetMenuSessionState().EndMenuSession();
  return true;
}

// "Bob's Game 2!" gives "BobsGame2"; a name without ASCII letters or digits gives an empty prefix.
CTextString MailOrderFilePrefix(const CTextString& applicationName) {
  CTextString prefix;
  const char* name = applicationName.GetText();
  for (int i = 0; i < applicationName.GetLength(); ++i)
    if (IsAsciiLetterOrDigit(static_cast<unsigned char>(name[i]))) prefix += name[i];
  return prefix;
}

CTextString WriteTextBesideTempFile(const CTextString& tempPath, const CTextString& text) {
  if (tempPath.IsEmpty()) return CTextString();
  std::string path(tempPath.GetText());
  ReplaceExtension(&path, ".txt");
  // A temporary name already ending in ".txt" comes back unchanged, so nothing is written and the
  // call fails. Otherwise "ab1.tmp" leads to "ab1.txt", and the temporary file is removed only
  // after that write.
  const bool written = path != tempPath.GetText() && qlp::WriteNewFile(path.c_str(), text.GetText(), size_t(text.GetLength()));
  qlp::DeleteFile(tempPath.GetText());
  return written ? CTextString(path.c_str()) : CTextString();
}

bool CFormActionOpenPayByMailForm::Execute() {
  CTextString text;
  if (!ReadMailOrderForm(&text)) return false;
  // Without a current form window the tags stay as written and the form still opens.
  if (CFormWindow* window = GetCurrentFormWindow()) window->ApplyTextSubstitutions(&text);
  const CTextString prefix = MailOrderFilePrefix(GetMenuSessionState().ApplicationName);
  // An empty path doesn't say why the write failed, so every such failure uses up one of the eight
  // tries; failing to get a temporary name ends the action at once.
  for (int attempt = 0; attempt < kMailOrderNameTries; ++attempt) {
    const CTextString temp = GetTempFilePath(prefix.GetText());
    if (temp.IsEmpty()) return false;
    const CTextString path = WriteTextBesideTempFile(temp, text);
    // The first file written settles the answer: if the shell can't open it, no other name is
    // tried and the file stays.
    if (path.IsNotEmpty()) return ShellOpen(path.GetText());
  }
  return false;
}

// The setting is stored as 1 or 0, and QL_Initialize takes only 1 as on at the next start.
bool CFormActionSetAlwaysConnectedToInternetFlagState::Execute() {
  GetMenuSessionState().AlwaysConnected = m_NewState;
  // A failed write changes this process only.
  RegWriteDword(GetProductRegistryKeyPath().GetText(), "AlwaysConnected", m_NewState ? 1 : 0);
  return true;
}

bool CFormActionGetAlwaysConnectedToInternetFlagState::Execute() { return GetMenuSessionState().AlwaysConnected; }

// Kept in the session state only; nothing is written to the registry here.
bool CFormActionSetLastWebAccessSuccessFlagState::Execute() {
  GetMenuSessionState().LastWebAccessSuccess = m_NewState;
  return true;
}

bool CFormActionGetLastWebAccessSuccessFlagState::Execute() { return GetMenuSessionState().LastWebAccessSuccess; }

bool CFormActionMinimizeApplication::Execute() {
  BringDesktopToFront();
  return true;
}

}  // namespace ql
