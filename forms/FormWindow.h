// CFormWindow, the window that runs one form: loading it (disk override or the
// "GUI Forms" collection), tag substitution, one page at a time with at most one
// modal page above it, the pages' Enter, Exit and Escape actions, finding
// controls by name, and the form string. GetCurrentFormWindow reaches it.
#pragma once

#include <cstdint>

#include "core/PtrArray.h"
#include "core/TextString.h"
#include "forms/Form.h"
#include "gui/controls/FrameWindow.h"

namespace ql {

class CFormFrameControl;

// Whether the file's first non-blank line begins with the class's name (ASCII
// case ignored); false when it does not open.
bool IsFormFile(const char* path, const CClassInfo* classInfo);

// Page changes asked for while one runs wait for it; at most this many per
// outer change, later ones are dropped.
inline constexpr uint32_t kMaxQueuedPageChanges = 16;

class CFormWindow : public CJDialog {
 public:
  CFormWindow(CJWindow* themeSource, int32_t width, int32_t height, float layoutScale);
  ~CFormWindow() override;

  void Update(float seconds) override;
  void Draw(COffsetClippedProxyFrame* target) override;
  bool OnKey(uint8_t code) override;
  void OnChildNotify(CJWindow* child, int32_t code) override;

  // ------------------------------------------------------------ tags
  void AddTextSubstitution(const CTextString& tag, const CTextString& value);
  // Every pair in order, then a second pass.
  void ApplyTextSubstitutions(CTextString* text) const;
  void ApplySubstitutionsToForm();
  uint32_t GetSubstitutionCount() const { return m_TagCount; }
  // Pair index's tag and value (index below the count).
  const CTextString& GetSubstitutionTag(uint32_t index) const { return m_Tags[index]; }
  const CTextString& GetSubstitutionValue(uint32_t index) const { return m_Values[index]; }

  // ------------------------------------------------------------ forms and pages
  bool LoadForm(const char* formName, const char* pageName);
  void SwitchPage(const char* name);
  void Back();
  // Exit actions of the modal and current pages, their windows destroyed;
  // page changes those actions ask for are dropped.
  void ClosePages();
  // What CFormActionLoadNewForm does: ClosePages, then LoadForm (name, "").
  // The answer is LoadForm's; queued behind a running page change, whether
  // the form can be read now (it is read again when the load runs).
  bool LoadNewForm(const char* formName);
  // Every control of the form drops the actions it was given at run time.
  void ForgetRunTimeActions();
  void CreatePageWindows(CFormControl* control);
  void DestroyPageWindows(CFormControl* control);

  // ------------------------------------------------------------ controls
  CFormControl* FindControl(const CTextString& name) const;
  // The control of that name when it is of the class (or derived), else null.
  template <class T>
  T* FindControlOf(const CTextString& name) const;
  void SetStaticControlText(const CTextString& controlName, const CTextString& text);
  void SetPictureControlImage(const CTextString& controlName, const CTextString& imageName);

  // ------------------------------------------------------------ state
  CTextString& GetFormString() { return m_FormString; }
  float GetLayoutScale() const { return m_LayoutScale; }
  CForm* GetCurrentForm() const { return m_CurrentForm; }
  CFormFrameControl* GetCurrentPage() const { return m_CurrentPage; }
  CFormFrameControl* GetPreviousPage() const { return m_PreviousPage; }
  CFormFrameControl* GetModalPage() const { return m_ModalPage; }
  uint32_t GetDroppedPageChanges() const { return m_DroppedChanges; }

 private:
  enum EChange : uint8_t { ChangeSwitch, ChangeBack, ChangeLoadNewForm };
  struct CPendingChange {
    EChange kind;
    CTextString name;
  };

  bool RequestChange(EChange kind, const char* name);
  bool RunChange(EChange kind, const char* name);
  void RunPendingChanges();
  void DiscardPendingChanges();
  void DoSwitchPage(const char* name);
  void DoBack();
  bool DoLoadForm(const char* formName, const char* pageName);
  // The form LoadForm would take: a disk form read anew (*diskForm, owned by
  // the caller) or the collection's; false when it cannot be read.
  bool ReadNamedForm(const char* formName, CForm** diskForm, CForm** form) const;
  bool CanReadForm(const char* formName) const;
  void RunPageAction(CFormAction* action);
  void ClosePage(CFormFrameControl* page);
  CFormFrameControl* FindPage(const char* name) const;
  void FreeRetiredForms(bool all);
  void ReportDropped(const char* what, const char* name);

  CTextString m_FormString;
  CTextString* m_Tags = nullptr;
  CTextString* m_Values = nullptr;
  uint32_t m_TagCount = 0;
  uint32_t m_TagCapacity = 0;
  float m_LayoutScale;
  CForm* m_CurrentForm = nullptr;  // not owned
  CFormFrameControl* m_CurrentPage = nullptr;
  CFormFrameControl* m_PreviousPage = nullptr;
  CFormFrameControl* m_ModalPage = nullptr;
  CForm* m_EmbeddedForm = nullptr;  // owned: the form read from disk
  CPtrArray m_RetiredForms;         // owned: disk forms replaced while in use

  // Page changes.
  uint32_t m_ChangeDepth = 0;
  bool m_ClosingPages = false;
  CPendingChange m_Pending[kMaxQueuedPageChanges];
  uint32_t m_PendingHead = 0;
  uint32_t m_PendingCount = 0;
  uint32_t m_QueuedThisChange = 0;
  uint32_t m_DroppedChanges = 0;
};

CFormWindow* GetCurrentFormWindow();

template <class T>
T* CFormWindow::FindControlOf(const CTextString& name) const {
  CFormControl* control = FindControl(name);
  if (!control || !control->IsKindOf(T::GetStaticClassInfo())) return nullptr;
  return static_cast<T*>(control);
}

}  // namespace ql
