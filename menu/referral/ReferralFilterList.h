// The catalogue menu's filter list: CFormReferralFilterListControl, the form
// control that offers the filters of the list "Main" as a column of radio
// entries, and CRadioListWindow, the window with one button per entry that
// draws the radio images beside them.
#pragma once

#include <cstdint>

#include "core/PtrArray.h"
#include "forms/Form.h"
#include "gui/Callback.h"
#include "gui/controls/FrameWindow.h"

namespace ql {

class CJButton;

class CRadioListWindow : public CJFrameWindow {
 public:
  // Lengths in pixels: above the first entry, below the last, between the
  // tops of two entries. The window is that high for the names.
  CRadioListWindow(CJWindow* themeSource, const CTextString* names, uint32_t count, int32_t above, int32_t below,
                   int32_t entryHeight, float layoutScale);
  ~CRadioListWindow() override;

  // The frame's look, then "Main_Radio_Pressed" beside the selected entry and
  // "Main_Radio_Normal" beside the others (scaled copies when the scale changes
  // their size), then the buttons.
  void Draw(COffsetClippedProxyFrame* target) override;
  // A press of an entry selects it and runs the change callback (without one,
  // the parent is told); other codes go to the parent.
  void OnChildNotify(CJWindow* child, int32_t code) override;

  void SetSelectedIndex(uint32_t index) { ChangeLook(m_Selected, index); }
  uint32_t GetSelectedIndex() const { return m_Selected; }
  // Owned; the previous one is deleted.
  void SetChangeCallback(CCallback* callback);
  uint32_t GetEntryCount() const { return m_Entries.GetCount(); }
  CJButton* GetEntry(uint32_t index) const { return static_cast<CJButton*>(m_Entries[index]); }
  // Where entry i's radio image is drawn, relative to the window.
  CPoint GetRadioPosition(uint32_t index) const;

 private:
  int32_t m_FirstTop;
  int32_t m_EntryHeight;
  CPtrArray m_Entries;  // the entry buttons, children of the window
  uint32_t m_Selected = 0;
  CCallback* m_ChangeCallback = nullptr;
  float m_LayoutScale;
};

class CFormReferralFilterListControl : public CFormControl {
  QL_CLASS(CFormReferralFilterListControl, CFormControl)
 public:
  CJWindow* CreateWindow(CJWindow* themeSource, CJWindow* parent) override;
  void DestroyWindow() override;
  void UpdateWindow() override;
  CJWindow* GetWindow() const override;

  virtual void SetSelectedFilter(uint32_t index);
  uint32_t GetSelectedFilter() const { return m_SelectedFilter; }
  bool OnSelectionChanged();
  CRadioListWindow* GetRadioList() const { return m_Window; }

  // Tests and tools.
  void SetGeometry(uint32_t above, uint32_t below, uint32_t entryHeight, uint32_t width) {
    m_SpaceAbove = above, m_SpaceBelow = below, m_EntryHeight = entryHeight, m_Width = width;
  }

 private:
  uint32_t m_SpaceAbove;
  uint32_t m_SpaceBelow;
  uint32_t m_EntryHeight;
  uint32_t m_Width;
  CTextString m_Title;
  CRadioListWindow* m_Window = nullptr;
  uint32_t m_SelectedFilter = 0;
};

}  // namespace ql
