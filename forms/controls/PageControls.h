// The controls that frame a page: CFormFrameControl (the page, or a modal
// window over it), CFormPictureControl (a still image) and CFormEmbeddedForm
// (the pages of another form); CFormPictureSequenceControl is SequenceControl.h.
#pragma once

#include "forms/Form.h"

namespace ql {

class CFrame;
class CJFrameWindow;
class CJPictureWindow;

// While a form's pages are being built, the forms whose pages are being built
// (a form that embeds one of them ends the process).
class CFormEmbeddingScope {
 public:
  CFormEmbeddingScope(CForm* form, const char* name);
  ~CFormEmbeddingScope();
  CFormEmbeddingScope(const CFormEmbeddingScope&) = delete;
  CFormEmbeddingScope& operator=(const CFormEmbeddingScope&) = delete;

 private:
  CForm* m_Form;
  const CFormEmbeddingScope* m_Outer;
};

// A hidden child that owns what its parent window shows (frames, entry lists),
// so that it lives exactly as long as the window (a window closed later still
// draws once). Without a window the object is deleted at once.
void KeepFrameWithWindow(CJWindow* window, CFrame* frame);
void KeepWithWindow(CJWindow* window, void* object, void (*destroy)(void*));

class CFormFrameControl : public CFormControl {
  QL_CLASS(CFormFrameControl, CFormControl)
 public:
  CJWindow* CreateWindow(CJWindow* themeSource, CJWindow* parent) override;
  void DestroyWindow() override;
  void ReplaceText(const CTextString& tag, const CTextString& value) override;
  void UpdateWindow() override {}
  CJWindow* GetWindow() const override;

  bool IsModalWindow() const { return m_IsModal; }
  CFormAction* GetEnterAction() const { return m_EnterAction; }
  CFormAction* GetExitAction() const { return m_ExitAction; }
  CFormAction* GetEscapeKeyAction() const { return m_EscapeAction; }
  const CTextString& GetTitle() const { return m_Text; }

  // Tests and tools.
  void SetModal(bool on) { m_IsModal = on; }
  void SetFullScreen(bool on) { m_FullScreen = on; }
  void SetSize(int32_t width, int32_t height) { m_Width = width, m_Height = height; }
  void SetEnterAction(CFormAction* action) { m_EnterAction.Set(action); }
  void SetExitAction(CFormAction* action) { m_ExitAction.Set(action); }
  void SetEscapeKeyAction(CFormAction* action) { m_EscapeAction.Set(action); }

 private:
  CJFrameWindow* m_Window = nullptr;
  CTextString m_Text;
  bool m_FullScreen;
  int32_t m_Width;
  int32_t m_Height;
  TOwnedObject<CFormAction> m_EnterAction;
  TOwnedObject<CFormAction> m_ExitAction;
  TOwnedObject<CFormAction> m_EscapeAction;
  bool m_IsModal;
};

class CFormPictureControl : public CFormControl {
  QL_CLASS(CFormPictureControl, CFormControl)
 public:
  ~CFormPictureControl() override;
  CJWindow* CreateWindow(CJWindow* themeSource, CJWindow* parent) override;
  void DestroyWindow() override;
  void UpdateWindow() override;
  CJWindow* GetWindow() const override;

  void SetImageFileName(const CTextString& name);
  const CTextString& GetImageFileName() const { return m_ImageFileName; }
  CFrame* GetScaledCopy() const { return m_ScaledCopy; }

 private:
  CJPictureWindow* m_Window = nullptr;
  CTextString m_ImageFileName;
  uint32_t m_ScaledWidth;
  uint32_t m_ScaledHeight;
  CFrame* m_ScaledCopy = nullptr;  // owned while the window shows it
};

class CFormEmbeddedForm : public CFormControl {
  QL_CLASS(CFormEmbeddedForm, CFormControl)
 public:
  CJWindow* CreateWindow(CJWindow* themeSource, CJWindow* parent) override;
  void DestroyWindow() override;
  void UpdateWindow() override {}
  CForm* GetEmbeddedForm() const { return m_EmbeddedForm; }

 private:
  CTextString m_EmbeddedFormFileName;
  CForm* m_EmbeddedForm = nullptr;  // the collection's
};

}  // namespace ql
