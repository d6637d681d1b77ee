// The "GUI Forms" collection and its registration at load.
#include "forms/GUIFormsManager.h"

namespace ql {
namespace {

CResourceCollection* GUIFormsCollection() { return &GetGUIFormsManager(); }

const CCollectionRegistration s_GUIForms(40, "GUI Forms", "Resources", &GUIFormsCollection);

}  // namespace

CGUIFormsManager& GetGUIFormsManager() {
  static CGUIFormsManager manager;
  return manager;
}

}  // namespace ql
