// The page-level form controls (see the header).
#include "forms/controls/PageControls.h"

#include "core/FatalError.h"
#include "forms/GUIFormsManager.h"
#include "gui/controls/FrameWindow.h"
#include "image/Frame.h"
#include "image/FrameLibrary.h"
#include "image/ScaledFrameCache.h"

namespace ql {
namespace {

// Builds and closes the windows of a form page. The frame and picture controls each create a
// window, remember it in m_Window and add it to the parent; an embedded form has no window of its
// own and builds the other form's controls straight into the parent. Scopes on the stack, linked
// from this pointer outwards, catch a form that embeds itself. A picture's scaled copy passes to a
// hidden child of its window when that window is closed.
const CFormEmbeddingScope* g_InnermostScope = nullptr;

// Owns one object for as long as its parent window exists; never shown.
class CKeeperWindow : public CJWindow {
 public:
  CKeeperWindow(void* object, void (*destroy)(void*)) : CJWindow(nullptr, nullptr), m_Object(object), m_Destroy(destroy) {}
  ~CKeeperWindow() override { m_Destroy(m_Object); }

 private:
  void* m_Object;
  // Knows the real type behind m_Object. The destructor calls it unchecked, so it must not be
  // null.
  void (*m_Destroy)(void*);
};

}  // namespace

CFormEmbeddingScope::CFormEmbeddingScope(CForm* form, const char* name) : m_Form(form), m_Outer(g_InnermostScope) {
  // Searches the enclosing scopes only, as this one is not linked yet. If B embeds C and C embeds
  // B, the second scope for B passes C, meets the first B and stops. A null form matches nothing.
  for (const CFormEmbeddingScope* scope = m_Outer; scope; scope = scope->m_Outer)
    if (form && scope->m_Form == form) {
      CTextString text;
      text.Format("The form \"%s\" embeds itself, directly or through other forms.", name ? name : "");
      FatalDataError("Fatal Data Error", text.GetText());
    }
  // Linked last: if the fatal handler throws, this destructor never runs, and the list must still
  // start at the outer scope.
  g_InnermostScope = this;
}

// Correct only when scopes end in reverse order of creation, as local variables do.
CFormEmbeddingScope::~CFormEmbeddingScope() { g_InnermostScope = m_Outer; }

void KeepFrameWithWindow(CJWindow* window, CFrame* frame) {
  if (frame) KeepWithWindow(window, frame, [](void* object) { delete static_cast<CFrame*>(object); });
}

// Takes ownership of object in every case, so the caller must not delete it afterwards.
void KeepWithWindow(CJWindow* window, void* object, void (*destroy)(void*)) {
  if (!object) return;
  if (!window) {
    destroy(object);
    return;
  }
  auto* keeper = new CKeeperWindow(object, destroy);
  keeper->Show(false, 0);
  keeper->SetEnabled(false);
  window->AddChild(keeper, PlaceNone, nullptr, 0, 0, kPlaceNoParentGrowth | kPlacePixelOffsets);
}

// ------------------------------------------------------------ frame control

QL_DEFINE_CLASS(CFormFrameControl, 1.0f) {
  r.String("Text", &CFormFrameControl::m_Text);
  r.Bool("Full Screen", &CFormFrameControl::m_FullScreen, false);
  r.Int("Width", &CFormFrameControl::m_Width, 64, 0, 99999);
  r.Int("Height", &CFormFrameControl::m_Height, 64, 0, 99999);
  r.Object("Enter Action", &CFormFrameControl::m_EnterAction);
  r.Object("Exit Action", &CFormFrameControl::m_ExitAction);
  r.Object("Escape Key Action", &CFormFrameControl::m_EscapeAction);
  r.Bool("Is Modal Window", &CFormFrameControl::m_IsModal, false);
}

CJWindow* CFormFrameControl::GetWindow() const { return m_Window; }
void CFormFrameControl::DestroyWindow() { CloseLaterAndForget(m_Window); }

CJWindow* CFormFrameControl::CreateWindow(CJWindow* themeSource, CJWindow* parent) {
  auto* window = new CJFrameWindow(themeSource, m_FullScreen ? "" : m_Text.GetText());
  m_Window = window;
  window->SetPlaceFlags(window->GetPlaceFlags() | kPlaceNoParentGrowth);
  window->SetMovable(false);
  if (m_IsModal) window->SetModal(true);
  // This position is unscaled and provisional; MoveTo at the end sets the final one.
  if (parent) parent->AddChild(window, PlaceContentCorner, nullptr, GetX(), GetY(), kPlacePixelOffsets);
  // A full-screen frame stays at 0, 0 and ignores the control's own position.
  int32_t x = 0, y = 0;
  if (m_FullScreen) {
    window->SetCaptionShown(false);
    window->SetHeight(parent ? parent->GetHeight() : 0);
    window->SetWidth(parent ? parent->GetWidth() : 0);
  } else {
    // Scales local copies, so the members stay in unscaled units and reopening does not scale
    // twice: at a scale of 0.5 a width of 64 gives 32 each time, not 16 the second time.
    int32_t width = m_Width, height = m_Height;
    x = GetX(), y = GetY();
    ScaleByFactor(GetLayoutScale(), &width);
    ScaleByFactor(GetLayoutScale(), &height);
    ScaleByFactor(GetLayoutScale(), &x);
    ScaleByFactor(GetLayoutScale(), &y);
    window->SetHeight(height);
    window->SetWidth(width);
    ApplyPositionMethod(window, GetPositionMethod(), &x, &y);
  }
  window->MoveTo(x, y);
  return window;
}

// Rewrites the stored title but does not touch an open window, whose caption was read in
// CreateWindow. Tags meant for the caption must be replaced before that.
void CFormFrameControl::ReplaceText(const CTextString& tag, const CTextString& value) {
  ReplaceTag(&m_Text, tag, value);
  if (m_EnterAction) m_EnterAction->ReplaceText(tag, value);
  if (m_ExitAction) m_ExitAction->ReplaceText(tag, value);
  if (m_EscapeAction) m_EscapeAction->ReplaceText(tag, value);
  CFormControl::ReplaceText(tag, value);
}

// ------------------------------------------------------------ picture control

QL_DEFINE_CLASS(CFormPictureControl, 1.0f) {
  r.String("Image File Name", &CFormPictureControl::m_ImageFileName);
  // Zero, the default for both sizes, means the image's own size in that direction.
  r.Unsigned("Scaled Width", &CFormPictureControl::m_ScaledWidth, 0);
  r.Unsigned("Scaled Height", &CFormPictureControl::m_ScaledHeight, 0);
}

CFormPictureControl::~CFormPictureControl() { delete m_ScaledCopy; }

CJWindow* CFormPictureControl::GetWindow() const { return m_Window; }

CJWindow* CFormPictureControl::CreateWindow(CJWindow* themeSource, CJWindow* parent) {
  auto* window = new CJPictureWindow(themeSource, nullptr, 0, 0);
  m_Window = window;
  window->SetText("");
  window->SetPlaceFlags(window->GetPlaceFlags() | kPlaceNoParentGrowth);
  if (parent) parent->AddChild(window, PlaceContentCorner, nullptr, 0, 0, kPlacePixelOffsets);
  // Needs m_Window set, or it would return at once; it supplies the picture, size and position
  // that the new window still lacks.
  UpdateWindow();
  return window;
}

void CFormPictureControl::DestroyWindow() {
  if (!m_Window) return;
  // The copy stays with the window, which still draws once before it goes.
  KeepFrameWithWindow(m_Window, m_ScaledCopy);
  // The keeper owns the copy now; leaving the pointer set would make the destructor delete it
  // again.
  m_ScaledCopy = nullptr;
  CloseLaterAndForget(m_Window);
}

void CFormPictureControl::UpdateWindow() {
  if (!m_Window) return;
  int index = g_FrameLibrary.FindWithAliases(m_ImageFileName.GetText(), -1);
  // An unknown image name falls back to the "!None" frame.
  if (index < 0) index = g_FrameLibrary.FindNameTextOrDie("!None", -1);
  CFrame* image = g_FrameLibrary.GetFrame(index);
  const int64_t ownWidth = image ? image->Width() : 0, ownHeight = image ? image->Height() : 0;
  // With m_ScaledWidth 0, an image 100 wide and a scale of 0.5, w is 50; with m_ScaledWidth 200 it
  // is 100.
  const int32_t w = ScaledBy(GetLayoutScale(), m_ScaledWidth ? int64_t(m_ScaledWidth) : ownWidth);
  const int32_t h = ScaledBy(GetLayoutScale(), m_ScaledHeight ? int64_t(m_ScaledHeight) : ownHeight);
  // Deleted only after SetPicture has replaced it, because the window points at it until then.
  CFrame* previous = m_ScaledCopy;
  m_ScaledCopy = nullptr;
  CFrameInterface* shown = image;
  // At its own size the library's frame is shown directly and m_ScaledCopy stays null, so the
  // library's frame is never deleted here. A zero width or height shows no picture.
  if (image && (w != ownWidth || h != ownHeight)) {
    m_ScaledCopy = w > 0 && h > 0 ? MakeScaledFrame(image, w, h) : nullptr;
    shown = m_ScaledCopy;
  }
  m_Window->SetSize(w, h);
  m_Window->SetPicture(shown, 0, 0);
  delete previous;  // the window no longer shows it
  PositionWindow(m_Window);
}

void CFormPictureControl::SetImageFileName(const CTextString& name) {
  m_ImageFileName = name;
  UpdateWindow();
}

// ------------------------------------------------------------ embedded form

QL_DEFINE_CLASS(CFormEmbeddedForm, 1.0f) {
  r.String("Embedded Form File Name", &CFormEmbeddedForm::m_EmbeddedFormFileName);
}

CJWindow* CFormEmbeddedForm::CreateWindow(CJWindow* themeSource, CJWindow* parent) {
  // Cleared first, so that after an early return DestroyWindow does not act on the form of an
  // earlier call.
  m_EmbeddedForm = nullptr;
  if (m_EmbeddedFormFileName.IsEmpty()) return parent;
  CGUIFormsManager& forms = GetGUIFormsManager();
  const int index = forms.FindFormOrDie(m_EmbeddedFormFileName.GetText());
  m_EmbeddedForm = forms.GetForm(index);
  if (!m_EmbeddedForm) return parent;
  // Has to last through the loop, since embedded forms among these controls open their own scopes
  // inside it.
  CFormEmbeddingScope scope(m_EmbeddedForm, m_EmbeddedFormFileName.GetText());
  for (uint32_t i = 0; i < m_EmbeddedForm->GetControlCount(); ++i)
    m_EmbeddedForm->CreateFieldWindows(i, themeSource, parent, GetLayoutScale());
  return parent;
}

void CFormEmbeddedForm::DestroyWindow() {
  if (!m_EmbeddedForm) return;
  for (uint32_t i = 0; i < m_EmbeddedForm->GetControlCount(); ++i) m_EmbeddedForm->DestroyFieldWindows(i);
}

}  // namespace ql
