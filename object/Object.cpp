// CObject's generic operations (construction of members, reset, copy, compare,
// describe, dynamic values), the root class records and the object stream.
#include "object/Object.h"

#include <cstring>

#include "object/ClassRegistry.h"
#include "core/DataSourceName.h"
#include "core/FatalError.h"
#include "object/ObjectProperties.h"
#include "object/ReflectMacros.h"
#include "object/ScalarProperties.h"

namespace ql {

// ------------------------------------------------------------ the root classes

CClassInfo* CObject::GetStaticClassInfo() {
  // A plain pointer rather than a static initialised by the new expression: the constructor stores
  // the record here before it runs the registration function, so a nested call to this getter
  // finds it set. A nested call during a static's own initialisation would be undefined.
  static CClassInfo* s_Info = nullptr;
  if (!s_Info) {
    auto registerProperties = [](CClassInfo* info) {
      // As the root's first property this has index 0, and derived classes clone their parent's
      // table, so the dynamic values take part in their reset, copy and compare as well.
      info->AddProperty(
          new CDynamicPropertiesDescriptor("Dynamic Properties", MemberLocationOf(&CObject::m_DynamicValues), 1));
    };
    // The result of new is not kept because the constructor writes it to s_Info. The final true is
    // noParent; without it the null parent would be taken to mean CObject itself.
    new CClassInfo(&s_Info, "CObject", 0.0f, nullptr, uint32_t(sizeof(CObject)), true, nullptr, nullptr, nullptr,
                   registerProperties, true);
  }
  return s_Info;
}

CClassInfo* CObject::GetClassInfo() const { return GetStaticClassInfo(); }

// The one class nothing derives from: no instance of it can be made.
class CClassThatCanNotBeConstructedOrDerivedFrom final : public CObject {
  QL_CLASS(CClassThatCanNotBeConstructedOrDerivedFrom, CObject)
 public:
  CClassThatCanNotBeConstructedOrDerivedFrom() = delete;
};

QL_DEFINE_ABSTRACT_CLASS(CClassThatCanNotBeConstructedOrDerivedFrom, 0.0f) {}

// Gives a class record that no object can have, for places that need an expected class but must
// accept no object.
CClassInfo* GetClassThatCanNotBeConstructedOrDerivedFromInfo() {
  return CClassThatCanNotBeConstructedOrDerivedFrom::GetStaticClassInfo();
}

namespace {
// Constructing these statics normally only queues the class and its attachment; the CObject record
// is built when start-up registration completes.
const CClassRegistration s_ObjectRegistration(&CObject::GetStaticClassInfo, "CObject");
// Every object may carry a comment, kept among its dynamic values.
const CAttachedPropertyRegistration s_CommentProperty(
    &CObject::GetStaticClassInfo, "CObject",
    new CStringPropertyDescriptor("Comment", CMemberLocation{0, uint32_t(sizeof(CTextString))}, 1, nullptr, nullptr));
}  // namespace

// ------------------------------------------------------------ construction

CObject::CObject() {
  // CObject's own property (its dynamic values) is the member initialised here.
}

CObject::~CObject() { delete m_DynamicValues; }

// Handles only the properties the class adds to its parent's: with 3 inherited and 5 in all,
// indices 3 and 4. The inherited ones are not constructed again here, and descriptors that manage
// their member's lifetime are skipped.
void CPropertyConstruction::ConstructMembersOf(CObject* owner) {
  CClassInfo* info = owner->GetClassInfo();
  for (uint32_t i = info->GetInheritedCount(); i < info->GetPropertyCount(); ++i) {
    const CPropertyDescriptor* descriptor = info->GetProperty(i);
    if (!descriptor->ManagesMemberLifetime()) descriptor->ConstructValue(owner);
  }
}

// ------------------------------------------------------------ generic operations

void CObject::VisitOwnedObjects() {
  // Covers the whole table, inherited properties included; each descriptor decides what it owns in
  // this object.
  CClassInfo* info = GetClassInfo();
  for (uint32_t i = 0; i < info->GetPropertyCount(); ++i) info->GetProperty(i)->VisitOwned(this);
}

void CObject::AcceptVisitor(CObjectVisitor* visitor) {
  // The object itself is reported before its properties, so a visitor sees the owner first.
  visitor->VisitObject(this);
  CClassInfo* info = GetClassInfo();
  for (uint32_t i = 0; i < info->GetPropertyCount(); ++i) info->GetProperty(i)->AcceptVisitor(this, visitor);
}

void CObject::ResetProperties() {
  CClassInfo* info = GetClassInfo();
  for (uint32_t i = 0; i < info->GetPropertyCount(); ++i) info->GetProperty(i)->SetDefault(this);
}

// Finds the class both objects share, copies its properties and sets the rest to their defaults,
// so nothing of the old state remains in them. A null source leaves the object unchanged.
void CObject::CopyFrom(const CObject* source) {
  if (!source) return;
  CClassInfo* own = GetClassInfo();
  // Climbs from the source's class. For siblings B and C under A, with this a B, C fails both
  // tests and A is taken. A source derived from this object's class passes at once through the
  // second test.
  CClassInfo* common = source->GetClassInfo();
  while (common && !IsKindOf(common) && !common->IsDerivedFrom(own)) common = common->GetParent();
  if (!common) return;
  // A derived table starts with its parent's properties, so an index below both counts means the
  // same property on each side. With 4 in the common class and 6 here, 0 to 3 are copied and 4 and
  // 5 get defaults. The smaller count matters when the source's class is the derived one.
  const uint32_t shared =
      common->GetPropertyCount() < own->GetPropertyCount() ? common->GetPropertyCount() : own->GetPropertyCount();
  for (uint32_t i = 0; i < own->GetPropertyCount(); ++i) {
    CPropertyDescriptor* descriptor = own->GetProperty(i);
    if (i < shared)
      descriptor->CopyValue(this, source, descriptor);
    else
      descriptor->SetDefault(this);
  }
}

uint32_t CObject::GetInstanceSize() const { return GetClassInfo()->GetInstanceSize(); }

void CObject::Describe(CTextString* text, const char* removeText) const {
  CClassInfo* info = GetClassInfo();
  const char* name = info->GetTypeName();
  // Drops the prefix only before a capital: "CImage" becomes "Image", while "Cylinder" keeps its
  // C.
  if (name[0] == 'C' && name[1] >= 'A' && name[1] <= 'Z') ++name;
  CTextString result(name);
  // A name equal to removeText is kept, since removing it would leave nothing. An ending is
  // preferred to a match elsewhere: for "TextObject" and "Object", tail is 10 - 6 = 4, and "Text"
  // remains.
  if (removeText && *removeText && result.CompareText(removeText) != 0) {
    const int length = int(std::strlen(removeText));
    const int tail = result.GetLength() - length;
    if (tail >= 0 && std::strcmp(result.GetText() + tail, removeText) == 0) {
      result.Delete(tail, length);
    } else {
      const int at = result.FindText(removeText);
      if (at >= 0) result.Delete(at, length);
    }
  }
  result += " ";
  int shown = 0;
  CTextString value;
  // Adds the texts of the first two properties with non-zero flags. Each is followed by a space,
  // so the result ends in one.
  for (uint32_t i = 0; i < info->GetPropertyCount() && shown < 2; ++i) {
    const CPropertyDescriptor* descriptor = info->GetProperty(i);
    if (descriptor->GetFlags() == 0) continue;
    descriptor->GetText(this, &value);
    result += value;
    result += " ";
    ++shown;
  }
  *text = result;
}

bool CObject::IsKindOf(const CClassInfo* info) const { return GetClassInfo()->IsDerivedFrom(info); }

// This object's table drives the comparison of both sides, so other should be of this class or one
// derived from it. Properties that only a derived other has are not compared.
bool CObject::IsEqual(const CObject* other) const {
  if (!other) return false;
  CClassInfo* info = GetClassInfo();
  for (uint32_t i = 0; i < info->GetPropertyCount(); ++i) {
    const CPropertyDescriptor* descriptor = info->GetProperty(i);
    if (!descriptor->ValuesEqual(this, other, descriptor)) return false;
  }
  return true;
}

CObject* CObject::CreateSameClass() const { return GetClassInfo()->CreateInstance(); }

// Both objects have the same class, so CopyFrom covers every property and the defaults that a new
// instance lacks are not needed. Returns null when no instance could be made.
CObject* CObject::Clone() const {
  CObject* copy = CreateSameClass();
  if (copy) copy->CopyFrom(this);
  return copy;
}

CPropertyDescriptorList* CObject::GetExtraProperties() const { return GetClassInfo()->GetExtraProperties(); }

// ------------------------------------------------------------ dynamic values

void* CObject::GetDynamicValue(const CPropertyDescriptor* descriptor) const {
  // A lookup never creates the list; null means that the object has no value for this descriptor.
  return m_DynamicValues ? m_DynamicValues->Find(descriptor) : nullptr;
}

void* CObject::GetOrAddDynamicValue(const CPropertyDescriptor* descriptor) {
  // The list is made on first need, so objects without dynamic values pay only for the pointer.
  if (!m_DynamicValues) m_DynamicValues = new CDynamicValueList();
  return m_DynamicValues->FindOrAdd(descriptor);
}

bool CObject::HasDynamicValue(const CPropertyDescriptor* descriptor) const {
  return GetDynamicValue(descriptor) != nullptr;
}

bool CObject::RemoveDynamicValue(const CPropertyDescriptor* descriptor) {
  if (!m_DynamicValues || !m_DynamicValues->Remove(descriptor)) return false;
  if (m_DynamicValues->GetCount() == 0) {
    delete m_DynamicValues;  // the list exists only while it holds values
    m_DynamicValues = nullptr;
  }
  return true;
}

// ------------------------------------------------------------ resolvers

void CTypedPointerResolver::SetTarget(CObject* object) {
  // An object of the wrong class is stored as null, so the slot never receives a pointer its
  // declared type does not fit.
  if (object && !object->IsKindOf(m_Expected)) object = nullptr;
  *m_Slot = object;
}

// No object can be of this class, so a class check against it turns away whatever object is
// offered.
const CClassInfo* CNullPointerResolver::GetExpectedClass() const {
  return GetClassThatCanNotBeConstructedOrDerivedFromInfo();
}

CNullPointerResolver* GetNullPointerResolver() {
  static CNullPointerResolver resolver;
  return &resolver;
}

// ------------------------------------------------------------ the object stream

const char* GetReadResultText(EReadResult result) {
  // Indexed by the numeric value of EReadResult, so the order must follow the enumeration. A value
  // past the end gives "unknown error" instead of reading outside the table.
  static const char* const kTexts[] = {
      "no error",
      "the data could not be opened",
      "the data is larger than allowed",
      "a class name is not known",
      "a class is not the one expected there",
      "a class cannot be created",
      "an enumeration value is not known",
      "a \"{\" stands where a property belongs",
      "a block is incomplete or badly closed",
      "objects are nested too deeply",
      "there are too many objects or items",
      "an array count is larger than allowed",
  };
  const size_t index = size_t(result);
  return index < sizeof kTexts / sizeof kTexts[0] ? kTexts[index] : "unknown error";
}

CObjectStream::CObjectStream() = default;

CObjectStream::~CObjectStream() { Close(); }

bool CObjectStream::OpenFile(const char* path, uint32_t flags, bool plain) {
  // Both flags are set before opening and stay set if it fails. Clearing m_Finished lets the same
  // object be opened again after Close.
  m_Plain = plain;
  m_Finished = false;
  return Open(path, flags);
}

bool CObjectStream::OpenOnStream(CFileStream* stream, uint32_t flags, bool plain) {
  m_Plain = plain;
  m_Finished = false;
  return Attach(stream, flags);
}

void CObjectStream::Close() {
  // A plain stream's reference table has nothing to finish.
  if (IsOpen()) m_Finished = true;
  CFileHandle::Close();
}

// From here on the given limits apply in place of the built-in nesting limit, and exceeding one is
// recorded as a result instead of ending the process.
void CObjectStream::SetUntrusted(const CReadLimits& limits) {
  m_Untrusted = true;
  m_Limits = limits;
}

void CObjectStream::Fail(EReadResult result) {
  // Keeps the first failure, so later errors that follow from it do not hide the cause.
  if (m_Result == EReadResult::Ok) m_Result = result;
}

bool CObjectStream::ReserveObjects(uint32_t count) {
  // The sum stops at the maximum instead of wrapping: 0xFFFFFFF0 plus 0x20 would wrap to 0x10 and
  // pass the limit below. The count is kept in both modes.
  m_ObjectCount = count > 0xFFFFFFFFu - m_ObjectCount ? 0xFFFFFFFFu : m_ObjectCount + count;
  if (!m_Untrusted) return true;
  if (HasFailed()) return false;
  if (m_ObjectCount > m_Limits.maxObjects) {
    Fail(EReadResult::TooManyObjects);
    return false;
  }
  return true;
}

// Zero, negative and refused counts all give 0, so a caller tells a refusal apart by the stream's
// failed state. Without a limit violation, a count above kMaxDeclaredArrayCount is cut down to it
// silently.
uint32_t CObjectStream::ReadDeclaredCount(const char* text) {
  const int64_t value = ParseLeadingInteger(text);
  if (value <= 0) return 0;
  if (m_Untrusted && value > int64_t(m_Limits.maxArrayCount)) {
    Fail(EReadResult::ArrayTooLarge);
    return 0;
  }
  return value > int64_t(kMaxDeclaredArrayCount) ? kMaxDeclaredArrayCount : uint32_t(value);
}

bool CObjectStream::EnterBlock(const CObject* object) {
  // The depth rises before any test, so a refused block has been counted too. With a limit of 3
  // the third level passes and the fourth does not.
  ++m_Depth;
  if (HasFailed()) return false;
  const uint32_t limit = m_Untrusted ? m_Limits.maxDepth : kMaxProductNesting;
  if (m_Depth <= limit) return true;
  if (m_Untrusted) {
    Fail(EReadResult::TooDeep);
    return false;
  }
  CTextString message;
  message.Format("Found objects nested too deeply while parsing class \"%s\" in file \"%s\".",
                 object->GetClassInfo()->GetTypeName(), CurrentDataSourceName().GetText());
  // Reached only without caller-given limits. The call ends the process, which is why no return
  // follows.
  FatalDataError("Fatal Error", message.GetText());
}

// Unlike EnterBlock, this records TooDeep in both modes and does not look at an earlier failure.
bool CObjectStream::EnterBinaryObject() {
  ++m_Depth;
  const uint32_t limit = m_Untrusted ? m_Limits.maxDepth : kMaxProductNesting;
  if (m_Depth <= limit) return true;
  Fail(EReadResult::TooDeep);
  return false;
}

bool CObjectStream::AcceptsClass(const CClassInfo* found, const CClassInfo* expected) const {
  // The null tests are needed because IsDerivedFrom answers true for null, so a missing expected
  // class would otherwise accept anything.
  if (!found || !expected || !found->IsDerivedFrom(expected)) return false;
  // With limits set and allowDerivedClasses off, a derived class is refused even though it would
  // fit; only the expected class itself passes.
  return !m_Untrusted || m_Limits.allowDerivedClasses || found == expected;
}

}  // namespace ql
