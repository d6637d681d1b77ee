// The choice box: a one-row list box showing one entry of a named list with a
// drop button beside it; the button (or, in the form variant, the entry) opens
// a drop-down list over the screen, where the user picks another entry.
#pragma once

#include <cstdint>

#include "gui/lists/ListBox.h"

namespace ql {

class CJButton;
class CJChoiceBox;

// A list box added to the root window while a choice box is open: modal,
// focused, closing on a choice or a press elsewhere.
class CJDropDownList : public CJListBox {
 public:
  CJDropDownList(CJWindow* themeSource, CJChoiceBox* owner, CVirtualArray* source, CListBoxFilter* filter);
  ~CJDropDownList() override;

  CJChoiceBox* GetOwner() const { return m_Owner; }
  // The owner is being destroyed, or has let this list go.
  void ForgetOwner() { m_Owner = nullptr; }

  void Draw(COffsetClippedProxyFrame* target) override;
  bool MouseDown(int32_t button, const CPoint& point) override;
  bool MouseUp(int32_t button, const CPoint& point) override;
  bool OnKey(uint8_t code) override;
  void SetFocus(bool focus) override;
  void NotifyParent(int32_t code) override;
  void ExpandRow(int32_t row) override;

 private:
  void Choose();
  void Cancel();

  CJChoiceBox* m_Owner;  // not owned
  bool m_ExpansionGuard = false;
};

class CJChoiceBox : public CJWindow {
 public:
  CJChoiceBox(CJWindow* themeSource, CNamedList* list, int32_t widthUnits, CListBoxFilter* filter);
  ~CJChoiceBox() override;

  virtual int32_t GetSelectedItem() const;
  virtual CTextString GetSelectedText();
  virtual int32_t Reserved0() { return 0; }
  virtual CJButton* CreateDropButton(CJWindow* themeSource);
  virtual int32_t Reserved1() { return 0; }
  virtual int32_t Reserved2() { return 0; }
  virtual int32_t Reserved3() { return 0; }
  virtual int32_t Reserved4() { return 0; }

  void SetSource(CNamedList* list, CListBoxFilter* filter);
  void SelectItem(int32_t node, bool quiet);
  void SetSortMode(int32_t mode);
  void SetBevelStyles(int32_t displayStyle, int32_t dropDownStyle);
  void OpenDropDown();
  // keep false: the entry from before the opening comes back. The list is
  // hidden and closed later, never deleted here (this may run inside its own
  // event handling).
  void CloseDropDown(bool keep);
  void Layout();
  void SetClickOpens(bool on) { m_ClickOpens = on; }
  void SetEnterNotifies(bool on) { m_EnterNotifies = on; }

  CJListBox* GetDisplayList() const { return m_Display; }
  CJDropDownList* GetDropDown() const { return m_DropDown; }
  CJButton* GetDropButton() const { return m_Button; }
  // Called by the drop-down list as it is destroyed.
  void DropDownDestroyed(CJDropDownList* list);

  bool MouseDown(int32_t button, const CPoint& point) override;
  bool MouseUp(int32_t button, const CPoint& point) override;
  bool OnKey(uint8_t code) override;
  void OnChildNotify(CJWindow* child, int32_t code) override;
  void BringToFront(CJWindow* child) override;
  void SetText(const char* text) override;
  const char* GetText() const override;
  void SetRect(const CRect& rect) override;

 protected:
  CJListBox* m_Display = nullptr;
  CJDropDownList* m_DropDown = nullptr;
  CJButton* m_Button = nullptr;
  int32_t m_Width = 0;
  int32_t m_DisplayBevelStyle = 0;
  int32_t m_DropDownBevelStyle = 1;
  bool m_ClickOpens = false;
  bool m_EnterNotifies = false;
  int32_t m_SavedItem = -1;
};

// The choice box that form controls create: a press on the shown entry opens it too.
class CJFormChoiceBox : public CJChoiceBox {
 public:
  CJFormChoiceBox(CJWindow* themeSource, CNamedList* list, int32_t widthUnits, CListBoxFilter* filter);
  // The display list shows no caret while presses on it open the list.
  void SetClickOpens(bool on);
};

}  // namespace ql
