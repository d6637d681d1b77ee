// CFormPictureSequenceControl: an animated sequence of the sequence collection,
// scaled once to the layout and shown in a sequence window.
#pragma once

#include "forms/Form.h"

namespace ql {

class CJSequenceWindow;
class CSequence;

class CFormPictureSequenceControl : public CFormControl {
  QL_CLASS(CFormPictureSequenceControl, CFormControl)
 public:
  ~CFormPictureSequenceControl() override;
  CJWindow* CreateWindow(CJWindow* themeSource, CJWindow* parent) override;
  void DestroyWindow() override;
  void UpdateWindow() override {}
  CJWindow* GetWindow() const override;
  CSequence* GetScaledSequence() const { return m_ScaledSequence; }

 private:
  CJSequenceWindow* m_Window = nullptr;
  CTextString m_SequenceFileName;
  CSequence* m_ScaledSequence = nullptr;  // owned; built once
};


}  // namespace ql
