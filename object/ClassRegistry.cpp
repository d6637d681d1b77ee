// The class registry: registration with version rules, lookup by name (with the
// "C" retry), creation by name, and the order-independent load-time registration.
#include "object/ClassRegistry.h"

#include <algorithm>

#include "core/FatalError.h"
#include "core/Localization.h"
#include "object/Object.h"
#include "object/PropertyDescriptor.h"

namespace ql {

namespace {

QL_DEFINE_LOCALIZABLE_STRING(CorruptedCaptionText, "FATAL ERROR!", "Caption of the box shown before the program stops");
QL_DEFINE_LOCALIZABLE_STRING(CorruptedMessageText,
                             "The executable or data file appears to have become corrupted. Please reinstall the "
                             "product, or contact the vendor for assistance.",
                             "Shown when a data file names a class the program does not have");

}  // namespace

// ------------------------------------------------------------ the registry

CClassRegistry::~CClassRegistry() {
  // Deletes only the records still in the list. One taken out by RemoveAt, such as a class
  // replaced by a higher version, is not destroyed here.
  for (CClassInfo* info : m_Entries) delete info;
}

// The scan carries on after a hit, so with matches at 2 and 5 it returns 5. Its cost grows with
// the number of classes.
int CClassRegistry::FindExact(const char* name) const {
  int found = -1;
  for (size_t i = 0; i < m_Entries.size(); ++i)
    if (CompareNameText(m_Entries[i]->GetTypeName(), name) == 0) found = int(i);
  return found;
}

// A null name is searched as an empty one. "Widget" is tried as it stands and then as "CWidget";
// the test for the leading letter is case-sensitive, so an unmatched "cWidget" is retried as
// "CcWidget". indexOut is written on failure too, with -1.
CClassInfo* CClassRegistry::FindClass(const char* name, int* indexOut) {
  if (!name) name = "";
  int index = FindExact(name);
  if (index < 0 && name[0] != 'C') {
    CTextString prefixed("C");
    prefixed += name;
    index = FindExact(prefixed.GetText());
  }
  if (indexOut) *indexOut = index;
  return index >= 0 ? m_Entries[size_t(index)] : nullptr;
}

bool CClassRegistry::Register(CClassInfo* info, intptr_t moduleId) {
  if (!info) return false;
  int existing = -1;
  // The version test is strict: against a registered 1.0, another 1.0 is refused and 1.1 takes
  // over. The old record leaves the list but is not deleted, so pointers to it held by derived
  // classes or getters stay usable. The replacement goes to the end, which shifts down the index
  // of each class behind the old one.
  if (CClassInfo* old = FindClass(info->GetTypeName(), &existing)) {
    if (old == info || !(info->GetVersion() > old->GetVersion())) return false;
    RemoveAt(existing);
  }
  info->SetModuleId(moduleId);
  SetSorted(false);
  m_Entries.push_back(info);
  return true;
}

CObject* CClassRegistry::CreateObject(const char* className) {
  CClassInfo* info = FindClass(className);
  // The three failures share one fatal message, and the process ends there, so info is known to be
  // non-null and creatable at the return below.
  if (!info || info->IsAbstract() || !info->CanCreateInstance())
    FatalDataError(CorruptedCaptionText().GetText(), CorruptedMessageText().GetText());
  return info->CreateInstance();
}

int CClassRegistry::IndexOf(const CClassInfo* info) const {
  for (size_t i = 0; i < m_Entries.size(); ++i)
    if (m_Entries[i] == info) return int(i);
  return -1;
}

CClassInfo* CClassRegistry::GetAt(int index) const {
  // The negative test comes first because the cast to size_t would turn -1 into a huge index.
  return index >= 0 && size_t(index) < m_Entries.size() ? m_Entries[size_t(index)] : nullptr;
}

const char* CClassRegistry::GetName(int index) {
  CClassInfo* info = GetAt(index);
  return info ? info->GetTypeName() : nullptr;
}

CTextString CClassRegistry::GetNameString(int index) { return CTextString(GetName(index)); }

void CClassRegistry::RemoveAt(int index) {
  // Modules other than this library's own (id 0) would be released here when
  // no other entry holds them; this library registers only its own classes.
  if (index >= 0 && size_t(index) < m_Entries.size()) m_Entries.erase(m_Entries.begin() + index);
}

// ------------------------------------------------------------ load-time registration

namespace {

// The name is only a sort key and may be null while queued; CompleteStartupRegistration then takes
// it from the record.
struct PendingClass {
  ClassInfoGetter getter;
  const char* name;
};

struct PendingAttachment {
  ClassInfoGetter getter;
  const char* className;
  CPropertyDescriptor* descriptor;
  intptr_t data;
  const char* helpText;
};

// Filled by static initialisers in whatever order C++ runs them; emptied once.
std::vector<PendingClass>& PendingClasses() {
  // Being a function-local static, the queue is built by the first registrar that asks for it, so
  // it exists even when that registrar runs before this file's own initialisers.
  static std::vector<PendingClass>* pending = new std::vector<PendingClass>();
  return *pending;
}
std::vector<PendingAttachment>& PendingAttachments() {
  static std::vector<PendingAttachment>* pending = new std::vector<PendingAttachment>();
  return *pending;
}

// Initialised with a constant, so it already reads false when the earliest static registrar tests
// it.
bool g_StartupRegistrationDone = false;

// The registry itself, never destroyed: objects released by exit-time
// destructors elsewhere may still ask for their class records.
CClassRegistry& RegistryInstance() {
  static CClassRegistry* registry = new CClassRegistry();
  return *registry;
}

}  // namespace

// The getter is stored, not called, while the queue is in use: calling it would build the record,
// and with it the parent's derived list, in static initialisation order.
void RegisterClassAtStartup(ClassInfoGetter getter, const char* className) {
  if (!getter) return;
  if (g_StartupRegistrationDone) {
    RegistryInstance().Register(getter(), 0);
    return;
  }
  PendingClasses().push_back(PendingClass{getter, className});
}

void AttachPropertyAtStartup(ClassInfoGetter getter, const char* className, CPropertyDescriptor* descriptor,
                             intptr_t data, const char* helpText) {
  // A null getter or descriptor is dropped silently. Once start-up registration is done, the
  // attachment walks the class tree immediately instead of being queued.
  if (!getter || !descriptor) return;
  if (g_StartupRegistrationDone) {
    AttachPropertyToClassTree(descriptor, getter(), data, helpText);
    return;
  }
  PendingAttachments().push_back(PendingAttachment{getter, className, descriptor, data, helpText});
}

void CompleteStartupRegistration() {
  if (g_StartupRegistrationDone) return;
  g_StartupRegistrationDone = true;  // registration functions may use the registry already

  // Classes: built in name order (a getter builds its parents first), then
  // registered parents first.
  std::vector<PendingClass> classes;
  // Swapping moves the queue into a local and leaves the shared one empty. The flag is already
  // set, so a class registered while the getters below run goes straight to the registry and
  // cannot disturb this loop.
  classes.swap(PendingClasses());
  for (PendingClass& pending : classes)
    if (!pending.name) pending.name = pending.getter()->GetTypeName();
  // Calling the getters in name order fixes the order in which records join their parents' derived
  // lists, whatever order the registrars ran in.
  std::stable_sort(classes.begin(), classes.end(),
                   [](const PendingClass& a, const PendingClass& b) { return CompareNameText(a.name, b.name) < 0; });
  std::vector<CClassInfo*> records;
  records.reserve(classes.size());
  for (const PendingClass& pending : classes)
    if (CClassInfo* info = pending.getter()) records.push_back(info);
  // The stable sort keeps the name order among classes of equal depth, so registry indices come
  // out the same on each run.
  std::stable_sort(records.begin(), records.end(),
                   [](const CClassInfo* a, const CClassInfo* b) { return a->GetDepth() < b->GetDepth(); });
  CClassRegistry& registry = RegistryInstance();
  for (CClassInfo* info : records) registry.Register(info, 0);

  // Extra properties, in (class name, property name) order.
  std::vector<PendingAttachment> attachments;
  // Attachments wait until the queued classes are built, so that the walk down the derived classes
  // reaches them all.
  attachments.swap(PendingAttachments());
  for (PendingAttachment& pending : attachments)
    if (!pending.className) pending.className = pending.getter()->GetTypeName();
  // The class name decides first: "Zoom" on "CA" comes before "Angle" on "CB". Within a class the
  // property name decides, ignoring case.
  std::stable_sort(attachments.begin(), attachments.end(), [](const PendingAttachment& a, const PendingAttachment& b) {
    const int byClass = CompareNameText(a.className, b.className);
    if (byClass != 0) return byClass < 0;
    return a.descriptor->GetName().CompareNoCase(b.descriptor->GetName()) < 0;
  });
  for (const PendingAttachment& pending : attachments)
    AttachPropertyToClassTree(pending.descriptor, pending.getter(), pending.data, pending.helpText);
}

// After the first call the completion step is a single flag test. Code running inside the
// completion gets the registry as filled so far, without recursion.
CClassRegistry& GetClassRegistry() {
  CompleteStartupRegistration();
  return RegistryInstance();
}

}  // namespace ql
