// The form window (see the header). Page changes never nest: one asked for by
// an Enter or Exit action while another runs waits in a short queue and runs
// after it; those asked for while ClosePages runs Exit actions are dropped.
#include "forms/FormWindow.h"

#include <cstring>
#include <new>

#include "core/SmallBlockAllocator.h"
#include "files/FileHandle.h"
#include "files/PathQueries.h"
#include "forms/GUIFormsManager.h"
#include "forms/controls/InputControls.h"
#include "forms/controls/PageControls.h"
#include "object/Object.h"
#include "platform/Platform.h"

namespace ql {
namespace {

// Runs one form inside a window: reads the form, writes the tag values into it, shows its pages
// and runs their actions. SwitchPage, Back and LoadNewForm pass through RequestChange, which runs
// a change at once, queues it or drops it, depending on m_ChangeDepth and m_ClosingPages; LoadForm
// tests the same two itself. The Do methods do the actual work and rely on their caller having
// raised the depth. Tags belong before the load: one added later reaches the controls only through
// another ApplySubstitutionsToForm call.
CFormWindow* g_CurrentFormWindow = nullptr;

constexpr const char kFormSuffix[] = ".guiform.txt";
constexpr const char kDiskFolder[] = "Ludora/";

// A counted block of strings: the count, then count strings.
CTextString* NewTextStringArray(uint32_t count) {
  // One extra slot of string size goes in front for the count, which keeps the strings aligned: 5
  // strings take 6 slots. The caller gets the address of the first string, so only
  // DeleteTextStringArray can free the block.
  void* block = ::operator new(sizeof(CTextString) * (size_t(count) + 1));
  *static_cast<uint32_t*>(block) = count;
  CTextString* strings = static_cast<CTextString*>(block) + 1;
  for (uint32_t i = 0; i < count; ++i) new (strings + i) CTextString();
  return strings;
}

void DeleteTextStringArray(CTextString* strings) {
  if (!strings) return;
  CTextString* block = strings - 1;
  const uint32_t count = *reinterpret_cast<uint32_t*>(block);
  for (uint32_t i = count; i-- > 0;) strings[i].~CTextString();
  ::operator delete(block);
}

// Raises a counter or flag for its life, also when a fatal report unwinds.
template <class T>
class CScopedValue {
 public:
  // The old value is saved and put back, not counted down, so scopes on the same variable must end
  // in reverse order.
  CScopedValue(T& value, T during) : m_Value(value), m_Saved(value) { m_Value = during; }
  ~CScopedValue() { m_Value = m_Saved; }
  CScopedValue(const CScopedValue&) = delete;
  CScopedValue& operator=(const CScopedValue&) = delete;

 private:
  T& m_Value;
  T m_Saved;
};

CFormFrameControl* AsPage(CFormControl* control) {
  if (!control || !control->IsKindOf(CFormFrameControl::GetStaticClassInfo())) return nullptr;
  return static_cast<CFormFrameControl*>(control);
}

}  // namespace

bool IsFormFile(const char* path, const CClassInfo* classInfo) {
  if (!path || !classInfo) return false;
  CFileHandle file;
  if (!file.Open(path, FileOpenRead | FileOpenAsGiven)) return false;
  CTextString line;
  if (!file.ReadNonBlankLine(&line)) return false;
  const char* name = classInfo->GetTypeName();
  const size_t length = std::strlen(name);
  // A line shorter than the name cannot match, and the loop below relies on this to stay within
  // the line.
  if (size_t(line.GetLength()) < length) return false;
  const char* text = line.GetText();
  for (size_t i = 0; i < length; ++i) {
    char a = text[i], b = name[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

CFormWindow* GetCurrentFormWindow() { return g_CurrentFormWindow; }

CFormWindow::CFormWindow(CJWindow* themeSource, int32_t width, int32_t height, float layoutScale)
    : CJDialog(themeSource, nullptr), m_LayoutScale(layoutScale) {
  SetHeight(height);
  SetWidth(width);
  SetPlaceFlags(GetPlaceFlags() | kPlaceNoParentGrowth | kPlaceGrowWithoutMargin);
  SetCaptionShown(false);
  g_CurrentFormWindow = this;
}

CFormWindow::~CFormWindow() {
  // The pages are not touched: a collection form may already be gone (a new
  // start-up rescans the collection). The session closes its pages first.
  m_ModalPage = m_CurrentPage = m_PreviousPage = nullptr;
  // A window built later has taken over the pointer, and the end of an older one must not clear
  // it.
  if (g_CurrentFormWindow == this) g_CurrentFormWindow = nullptr;
  delete m_EmbeddedForm;
  // No later Update will come to retry, so the in-use checks are skipped here.
  FreeRetiredForms(true);
  DeleteTextStringArray(m_Tags);
  DeleteTextStringArray(m_Values);
}

void CFormWindow::Update(float seconds) {
  // A window asked to close deletes itself at the end of the base Update.
  const bool closing = IsClosingLater();
  CJDialog::Update(seconds);
  // Retired forms that were still in use are tried again on each Update.
  if (!closing) FreeRetiredForms(false);
}

void CFormWindow::Draw(COffsetClippedProxyFrame* target) { CJWindow::Draw(target); }

bool CFormWindow::OnKey(uint8_t code) {
  // 27 is the Escape key. It counts as handled even without a page or an action, and the action
  // comes from m_CurrentPage also while a modal page is open.
  if (code != 27) return CJWindow::OnKey(code);
  if (m_CurrentPage) RunPageAction(m_CurrentPage->GetEscapeKeyAction());
  return true;
}

void CFormWindow::OnChildNotify(CJWindow* child, int32_t code) { CJWindow::OnChildNotify(child, code); }

// ------------------------------------------------------------ tags

void CFormWindow::AddTextSubstitution(const CTextString& tag, const CTextString& value) {
  if (m_TagCount == m_TagCapacity) {
    // Growth by a fifth is cut to a whole number, so small capacities would not grow at all: 4
    // gives 4 and is raised to 5, while 10 gives 12.
    uint32_t capacity = uint32_t(float(m_TagCapacity) * 1.2f);
    if (capacity < m_TagCount + 1) capacity = m_TagCount + 1;
    CTextString* tags = NewTextStringArray(capacity);
    CTextString* values = NewTextStringArray(capacity);
    for (uint32_t i = 0; i < m_TagCount; ++i) tags[i] = m_Tags[i], values[i] = m_Values[i];
    DeleteTextStringArray(m_Tags);
    DeleteTextStringArray(m_Values);
    m_Tags = tags, m_Values = values, m_TagCapacity = capacity;
  }
  m_Tags[m_TagCount] = tag;
  m_Values[m_TagCount] = value;
  ++m_TagCount;
}

void CFormWindow::ApplyTextSubstitutions(CTextString* text) const {
  if (!text) return;
  // The second pass resolves tags that a later pair's value brought in. With the pairs A to x and
  // B to A, the text B becomes A in the first pass and x in the second.
  for (int pass = 0; pass < 2; ++pass)
    for (uint32_t i = 0; i < m_TagCount; ++i)
      if (m_Tags[i].IsNotEmpty()) ReplaceTag(text, m_Tags[i], m_Values[i]);
}

void CFormWindow::ApplySubstitutionsToForm() {
  // The replacement writes into the form object itself. For a collection form that is the object
  // the collection hands out, not a private copy.
  if (!m_CurrentForm) return;
  for (int pass = 0; pass < 2; ++pass)
    for (uint32_t c = 0; c < m_CurrentForm->GetControlCount(); ++c)
      if (CFormControl* control = m_CurrentForm->GetControl(c))
        for (uint32_t i = 0; i < m_TagCount; ++i)
          if (m_Tags[i].IsNotEmpty()) control->ReplaceText(m_Tags[i], m_Values[i]);
}

// ------------------------------------------------------------ loading

bool CFormWindow::LoadForm(const char* formName, const char* pageName) {
  // Inside a page change the new form waits for it, as a form action's would.
  if (m_ChangeDepth || m_ClosingPages) return RequestChange(ChangeLoadNewForm, formName);
  // The names are copied because the pointers may lead into texts that the load changes, such as
  // an action's own string or a queue slot.
  CTextString name(formName), page(pageName);
  DiscardPendingChanges();
  bool loaded;
  {
    // The raised depth makes changes asked for by the new page's Enter action wait in the queue.
    // The scope has to end before RunPendingChanges runs them.
    CScopedValue<uint32_t> changing(m_ChangeDepth, m_ChangeDepth + 1);
    loaded = DoLoadForm(name.GetText(), page.GetText());
  }
  RunPendingChanges();
  return loaded;
}

bool CFormWindow::ReadNamedForm(const char* formName, CForm** diskForm, CForm** form) const {
  *diskForm = *form = nullptr;
  CTextString name(formName);
  CTextString fileName = name;
  fileName += kFormSuffix;
  // For the name Main this gives Ludora/Main.guiform.txt. Such a file goes before the collection,
  // and once it exists, a wrong first line or a failed read ends in false without trying the
  // collection.
  CTextString diskPath(kDiskFolder);
  diskPath += fileName;
  if (IsConfinedName(fileName.GetText(), size_t(fileName.GetLength())) &&
      FileExists(diskPath.GetText(), FileOpenAsGiven)) {
    if (!IsFormFile(diskPath.GetText(), CForm::GetStaticClassInfo())) return false;
    CReadLimits limits;
    limits.allowDerivedClasses = true;
    EReadResult result;
    CObject* read = LoadUntrustedObjectFromFile(diskPath.GetText(), FileOpenRead | FileOpenAsGiven,
                                                CForm::GetStaticClassInfo(), limits, &result);
    if (!read) {
      CTextString note;
      note.Format("Form file \"%s\" could not be read; the form is unchanged.\n", diskPath.GetText());
      qlp::DebugOutput(note.GetText());
      return false;
    }
    *diskForm = *form = static_cast<CForm*>(read);
    return true;
  }
  CGUIFormsManager& forms = GetGUIFormsManager();
  // A name the collection lacks is fatal here, so false for a collection form means that it is
  // there but could not be read.
  const int index = forms.FindFormOrDie(name.GetText());
  *form = forms.GetForm(index);
  return *form != nullptr;
}

bool CFormWindow::CanReadForm(const char* formName) const {
  CForm* diskForm = nullptr;
  CForm* form = nullptr;
  const bool readable = ReadNamedForm(formName, &diskForm, &form);
  // Only a disk form belongs to this call. For a collection form the pointer is null and nothing
  // is deleted.
  delete diskForm;
  return readable;
}

bool CFormWindow::DoLoadForm(const char* formName, const char* pageName) {
  CForm* diskForm = nullptr;
  CForm* form = nullptr;
  // Reading comes before any member changes, so a failed load leaves the current form and page
  // pointers as they were.
  if (!ReadNamedForm(formName, &diskForm, &form)) return false;
  if (diskForm) {
    // The old disk form may still run the action that loads this one, or have
    // windows waiting to close: it is freed once neither holds.
    if (m_EmbeddedForm) m_RetiredForms.Add(m_EmbeddedForm);
    // Loading a collection form does not come through here, so the last disk form stays alive
    // until another one replaces it or the window ends.
    m_EmbeddedForm = diskForm;
  }
  m_CurrentForm = form;
  // Tags are replaced before DoSwitchPage builds the windows, so these start with the final texts.
  ApplySubstitutionsToForm();
  // These pointers lead into the old form. They are cleared without running Exit actions; a caller
  // that wants those runs ClosePages first, as RunChange does.
  m_ModalPage = m_CurrentPage = m_PreviousPage = nullptr;
  DoSwitchPage(pageName);
  return true;
}

bool CFormWindow::LoadNewForm(const char* formName) { return RequestChange(ChangeLoadNewForm, formName); }

void CFormWindow::FreeRetiredForms(bool all) {
  // Going backwards, RemoveAt shifts only entries that were already looked at.
  for (uint32_t i = m_RetiredForms.GetCount(); i-- > 0;) {
    CForm* form = static_cast<CForm*>(m_RetiredForms.GetAt(i));
    if (!all && (CFormActionRun::GetDepth() || form->HasAnyWindow())) continue;
    m_RetiredForms.RemoveAt(i);
    delete form;
  }
}

// ------------------------------------------------------------ page changes

void CFormWindow::SwitchPage(const char* name) { RequestChange(ChangeSwitch, name); }

void CFormWindow::Back() { RequestChange(ChangeBack, nullptr); }

void CFormWindow::ReportDropped(const char* what, const char* name) {
  ++m_DroppedChanges;
  CTextString note;
  note.Format("Form window: %s \"%s\" dropped.\n", what, name ? name : "");
  qlp::DebugOutput(note.GetText());
}

bool CFormWindow::RequestChange(EChange kind, const char* name) {
  // Indexed by EChange, so the texts must keep the order of the enum.
  static const char* const kWhat[] = {"page switch to", "Back", "form load of"};
  // This test must come before the depth test: a form load closes the pages with the depth raised,
  // and its Exit actions' requests would otherwise be queued.
  if (m_ClosingPages) {
    ReportDropped(kWhat[kind], name);
    return false;
  }
  if (m_ChangeDepth) {
    // m_QueuedThisChange does not go down when a queued change runs. Two pages whose Enter actions
    // switch to each other therefore stop after 16 queued changes instead of going on forever.
    if (m_QueuedThisChange >= kMaxQueuedPageChanges || m_PendingCount >= kMaxQueuedPageChanges) {
      ReportDropped(kWhat[kind], name);
      return false;
    }
    // A form load waits for the running change, but its answer is known now:
    // whether the form can be read (an If acting on it takes the right
    // branch). It is queued either way, as a direct load closes the pages
    // before it fails.
    const bool answer = kind != ChangeLoadNewForm || CanReadForm(name);
    ++m_QueuedThisChange;
    // The first free place of the ring: head 2 with 3 waiting gives slot 5.
    CPendingChange& slot = m_Pending[(m_PendingHead + m_PendingCount) % kMaxQueuedPageChanges];
    slot.kind = kind;
    slot.name = name;
    ++m_PendingCount;
    // A queued switch or Back answers true before it has run.
    return answer;
  }
  DiscardPendingChanges();
  // The caller gets the answer of its own change; those of the queued changes run afterwards are
  // ignored.
  const bool answer = RunChange(kind, name);
  RunPendingChanges();
  return answer;
}

// An outer change starts with an empty queue (a fatal report in tests can
// leave one behind).
void CFormWindow::DiscardPendingChanges() {
  for (CPendingChange& slot : m_Pending) slot.name.Empty();
  m_PendingHead = m_PendingCount = m_QueuedThisChange = 0;
}

void CFormWindow::RunPendingChanges() {
  while (m_PendingCount) {
    CPendingChange& slot = m_Pending[m_PendingHead];
    // The entry is copied and taken out first, because the change it starts may add entries to the
    // same ring. The loop runs those too.
    const EChange next = slot.kind;
    CTextString nextName = slot.name;
    slot.name.Empty();
    m_PendingHead = (m_PendingHead + 1) % kMaxQueuedPageChanges;
    --m_PendingCount;
    RunChange(next, nextName.GetText());
  }
}

bool CFormWindow::RunChange(EChange kind, const char* name) {
  CScopedValue<uint32_t> changing(m_ChangeDepth, m_ChangeDepth + 1);
  bool answer = true;
  switch (kind) {
    case ChangeSwitch:
      DoSwitchPage(name);
      break;
    case ChangeBack:
      DoBack();
      break;
    case ChangeLoadNewForm: {
      CTextString formName(name);
      // The pages close before the form is read, so a failed read leaves the old form loaded with
      // no page open.
      ClosePages();
      // The empty page name matches no control, so FindPage takes the form's first one.
      answer = DoLoadForm(formName.GetText(), "");
      break;
    }
  }
  return answer;
}

void CFormWindow::RunPageAction(CFormAction* action) {
  if (!action) return;
  // While this counter is raised, FreeRetiredForms(false) frees nothing, so an action can replace
  // the disk form that holds it.
  CFormActionRun running;
  action->Execute();
}

CFormFrameControl* CFormWindow::FindPage(const char* name) const {
  if (!m_CurrentForm || !m_CurrentForm->GetControlCount()) return nullptr;
  CFormControl* found = m_CurrentForm->FindControl(CTextString(name));
  // An unknown name and a control that is no page both fall back to the first top-level control.
  // The result is null when that is no page either.
  if (CFormFrameControl* page = AsPage(found)) return page;
  return AsPage(m_CurrentForm->GetControl(0));
}

void CFormWindow::ClosePage(CFormFrameControl* page) {
  // The Exit action runs while the page's windows still exist, so it can still work with its
  // controls.
  RunPageAction(page->GetExitAction());
  DestroyPageWindows(page);
}

void CFormWindow::DoSwitchPage(const char* name) {
  CFormFrameControl* page = FindPage(name);
  if (!page) return;
  if (page->IsModalWindow()) {
    // m_CurrentPage and its windows stay in place below the modal page. A modal page already open
    // is closed first, even when it is the same one.
    if (m_ModalPage) ClosePage(m_ModalPage);
    m_ModalPage = page;
    CreatePageWindows(page);
    if (CJWindow* bottom = GetLastChild()) {
      RemoveChild(bottom);
      AddChildOnTop(bottom, PlaceNone, nullptr, kDefaultDistance, kDefaultDistance, 0);
    }
  } else {
    if (m_ModalPage) {
      CFormFrameControl* modal = m_ModalPage;
      m_ModalPage = nullptr;
      ClosePage(modal);
    }
    // Asking for the page already shown closes a modal page above it but does not rebuild its
    // windows.
    if (page != m_CurrentPage) {
      if (m_CurrentPage) ClosePage(m_CurrentPage);
      // Only one step is remembered: after A, then B, Back shows A and makes B the previous page,
      // so a second Back returns to B.
      m_PreviousPage = m_CurrentPage;
      m_CurrentPage = page;
      CreatePageWindows(page);
    }
  }
  // The windows exist by now. This also runs for a page that was already current, as when Back
  // closes a modal page.
  RunPageAction(page->GetEnterAction());
}

void CFormWindow::DoBack() {
  if (m_ModalPage) {
    if (m_CurrentPage) {
      // Switching to the page already below closes the modal one. The page is looked up by name,
      // so two controls sharing a name would lead to the first hit.
      DoSwitchPage(m_CurrentPage->GetControlName().GetText());
    } else {
      // Only a modal page: it closes alone.
      CFormFrameControl* modal = m_ModalPage;
      m_ModalPage = nullptr;
      ClosePage(modal);
    }
    return;
  }
  if (m_PreviousPage) DoSwitchPage(m_PreviousPage->GetControlName().GetText());
}

void CFormWindow::ClosePages() {
  CScopedValue<bool> closing(m_ClosingPages, true);
  if (m_ModalPage) {
    CFormFrameControl* modal = m_ModalPage;
    m_ModalPage = nullptr;
    ClosePage(modal);
  }
  if (m_CurrentPage) {
    CFormFrameControl* current = m_CurrentPage;
    m_CurrentPage = nullptr;
    ClosePage(current);
  }
  // With no page left to return to, a later Back does nothing.
  m_PreviousPage = nullptr;
}

void CFormWindow::CreatePageWindows(CFormControl* control) {
  if (!m_CurrentForm) return;
  const int32_t index = m_CurrentForm->IndexOf(control);
  // Only top-level controls have an index; a nested one is left without any action here.
  if (index < 0) return;
  m_CurrentForm->CreateFieldWindows(uint32_t(index), this, this, m_LayoutScale);
}

void CFormWindow::DestroyPageWindows(CFormControl* control) {
  if (!m_CurrentForm) return;
  const int32_t index = m_CurrentForm->IndexOf(control);
  if (index < 0) return;
  m_CurrentForm->DestroyFieldWindows(uint32_t(index));
}

// ------------------------------------------------------------ controls

void CFormWindow::ForgetRunTimeActions() {
  // Controls do not own these actions, so this has to run before their owner frees them.
  if (!m_CurrentForm) return;
  for (uint32_t i = 0; i < m_CurrentForm->GetControlCount(); ++i)
    if (CFormControl* control = m_CurrentForm->GetControl(i)) control->ForgetRunTimeActions();
}

CFormControl* CFormWindow::FindControl(const CTextString& name) const {
  if (!m_CurrentForm || name.IsEmpty()) return nullptr;
  return m_CurrentForm->FindControl(name);
}

void CFormWindow::SetStaticControlText(const CTextString& controlName, const CTextString& text) {
  // A name that is missing or belongs to another class of control changes nothing.
  if (CFormStaticControl* control = FindControlOf<CFormStaticControl>(controlName)) control->SetText(text);
}

void CFormWindow::SetPictureControlImage(const CTextString& controlName, const CTextString& imageName) {
  if (CFormPictureControl* control = FindControlOf<CFormPictureControl>(controlName))
    control->SetImageFileName(imageName);
}

}  // namespace ql
