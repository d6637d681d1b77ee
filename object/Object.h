// CObject, the root of every reflective class, and CObjectStream; loading objects
// from property text files (product data, fatal on errors; outside input, bounded).
#pragma once

#include <cstddef>
#include <cstdint>

#include "object/ClassInfo.h"
#include "files/FileHandle.h"
#include "core/SmallBlockAllocator.h"
#include "core/TextString.h"

namespace ql {

class CBitStreamReader;
class CBitStreamWriter;
class CDynamicValueList;
class CObject;
class CPropertyDescriptor;

// ------------------------------------------------------------ reading outside input
// Why a read of outside input failed (Ok when it did not).
enum class EReadResult : uint8_t {
  Ok,
  OpenFailed,       // the file or stream could not be opened
  TooLarge,         // more bytes than the limit
  UnknownClass,     // a class name that is not registered
  UnexpectedClass,  // a registered class that is not the one expected there
  AbstractClass,    // the class named cannot be created
  UnknownEnumName,  // an enumeration value not in its list
  UnexpectedBrace,  // a "{" where a property line belongs
  BadBlock,         // a block without its "{", its exact "}", or cut short
  TooDeep,          // objects nested deeper than the limit
  TooManyObjects,   // more objects or array items than the limit
  ArrayTooLarge,    // an "Item Count" or "Array Count" above the limit
};
const char* GetReadResultText(EReadResult result);

// Limits of the untrusted mode. Within them, the reader creates only the class
// expected and the classes its members declare (exactly those unless
// allowDerivedClasses), never seeks for "Object ID" or reference-list lines,
// and answers every error as a result instead of ending the process.
struct CReadLimits {
  uint32_t maxBytes = 1u << 20;
  uint32_t maxDepth = 32;
  uint32_t maxObjects = 10000;     // objects made plus array items, over the whole read
  uint32_t maxArrayCount = 10000;  // one declared count
  bool allowDerivedClasses = false;
};

// Depth at which product data stops nesting objects (deeper is a fatal data error).
constexpr uint32_t kMaxProductNesting = 200;
// "Item Count" and "Array Count" values are clamped to 0 .. this.
constexpr uint32_t kMaxDeclaredArrayCount = 100000;

// ------------------------------------------------------------ the object stream
// A file handle used to read and write objects. Every stream of this system is
// plain (no object references); the two reference hooks do nothing then.
class CObjectStream : public CFileHandle {
 public:
  CObjectStream();
  ~CObjectStream() override;

  // CFileHandle::Open; false when the file does not open.
  bool OpenFile(const char* path, uint32_t flags, bool plain = true);
  // Takes ownership of stream (a memory stream holding a reply, for instance).
  bool OpenOnStream(CFileStream* stream, uint32_t flags, bool plain = true);
  void Close() override;
  bool IsPlain() const { return m_Plain; }

  // Reference-stream data in text files: an "Object ID" first line and a
  // "Referenced Object List Location" line. Plain streams ignore both.
  virtual void RecordObjectId(CObject* object, const CTextString& value) {}
  virtual void ReadReferenceListLine(const CTextString& value) {}

  // ------------------------------------------------------------ reader state
  // Switches the stream to the untrusted mode with these limits.
  void SetUntrusted(const CReadLimits& limits);
  bool IsUntrusted() const { return m_Untrusted; }
  const CReadLimits& GetLimits() const { return m_Limits; }
  // The first failure of an untrusted read, or of a binary read, is kept;
  // readers stop at it.
  void Fail(EReadResult result);
  bool HasFailed() const { return m_Result != EReadResult::Ok; }
  EReadResult GetResult() const { return m_Result; }
  void ClearResult() { m_Result = EReadResult::Ok; }
  // Counts count more objects or array items; false (and failed) in the
  // untrusted mode beyond the limit.
  bool ReserveObjects(uint32_t count);
  // A declared array count read from text: clamped to 0 .. kMaxDeclaredArrayCount;
  // in the untrusted mode a count above the limit fails the read (answers 0).
  uint32_t ReadDeclaredCount(const char* text);
  // Nesting of property blocks. False when the block must not be read: the
  // untrusted read has failed, or product data nests beyond kMaxProductNesting
  // (a fatal data error).
  bool EnterBlock(const CObject* object);
  void LeaveBlock() { --m_Depth; }
  // Nesting of binary objects, against the same limits; past them the read
  // fails (TooDeep), never fatally: binary data is rebuilt from its source.
  // Every call is matched by LeaveBlock.
  bool EnterBinaryObject();
  // Whether an object of class found may be stored where expected is declared:
  // registered and derived from it, and in the untrusted mode exactly it unless
  // derived classes are allowed.
  bool AcceptsClass(const CClassInfo* found, const CClassInfo* expected) const;

 private:
  bool m_Plain = true;
  bool m_Finished = false;
  bool m_Untrusted = false;
  EReadResult m_Result = EReadResult::Ok;
  uint32_t m_Depth = 0;
  uint32_t m_ObjectCount = 0;
  CReadLimits m_Limits;
};

// ------------------------------------------------------------ pointer resolvers and visitors
// Handed to after-load hooks, which may store a replacement object through it.
class CPointerResolver {
 public:
  virtual ~CPointerResolver() = default;
  virtual void SetTarget(CObject* object) = 0;
  virtual CObject* GetTarget() const = 0;
  virtual const CClassInfo* GetExpectedClass() const = 0;
};

// Over one member pointer: an object not of the expected class is stored as null.
class CTypedPointerResolver : public CPointerResolver {
 public:
  CTypedPointerResolver(CObject** slot, const CClassInfo* expected) : m_Slot(slot), m_Expected(expected) {}
  void SetTarget(CObject* object) override;
  CObject* GetTarget() const override { return *m_Slot; }
  const CClassInfo* GetExpectedClass() const override { return m_Expected; }

 private:
  CObject** m_Slot;
  const CClassInfo* m_Expected;
};

// Stores every object as null (its class is one nothing derives from).
class CNullPointerResolver : public CPointerResolver {
 public:
  void SetTarget(CObject* object) override {}
  CObject* GetTarget() const override { return nullptr; }
  const CClassInfo* GetExpectedClass() const override;
};
CNullPointerResolver* GetNullPointerResolver();

class CObjectVisitor {
 public:
  virtual ~CObjectVisitor() = default;
  virtual void VisitObject(CObject* object) = 0;
};

// ------------------------------------------------------------ the object base
// Every reflective class derives from CObject as its first base and declares
// itself with QL_CLASS / QL_DEFINE_CLASS (ReflectMacros.h). Objects come from
// the small-block pool; members are built in their empty state (zero, empty,
// null) and get their defaults from ResetProperties, which every read runs first.
class CObject {
 public:
  static void* operator new(size_t size) { return PoolAlloc(size); }
  static void operator delete(void* block, size_t size) { PoolFree(block, size); }

  CObject();
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
  virtual ~CObject();  // destroys the dynamic values

  using QlSelf = CObject;
  static CClassInfo* GetStaticClassInfo();
  virtual CClassInfo* GetClassInfo() const;

  // ------------------------------------------------------------ hooks of derived classes
  virtual void VisitOwnedObjects();
  virtual void AcceptVisitor(CObjectVisitor* visitor);
  virtual void WriteCustomText(CObjectStream* stream) const {}
  virtual bool IndentSavedText() const { return true; }
  // A name the class's table lacks: an extra property's value, else the line is
  // skipped with a following class line and brace block. Overrides handle their
  // own lines and call this for the rest.
  virtual void ReadCustomProperties(const CTextString& name, const CTextString& value, CObjectStream* stream);
  virtual void WriteCustomBinary(CObjectStream* stream) const {}
  virtual bool ReadCustomBinary(CObjectStream* stream) { return true; }
  // Network form (ObjectNetwork.cpp): per property with a network form, one bit
  // telling whether its value equals previous's (0 without a previous object of
  // this class), then the value when it does not. Reading applies such a delta
  // to this object (the receiver's copy of the previous state) and answers
  // whether the message was good; a bad one leaves the object partly read.
  virtual void WriteNetworkDelta(CBitStreamWriter* writer, const CObject* previous) const;
  virtual bool ReadNetworkDelta(CBitStreamReader* reader);
  virtual void BeforeLoad() {}
  virtual void AfterLoad(CPointerResolver* resolver) {}
  virtual void ResetProperties();  // every property's SetDefault, in table order
  virtual void CopyFrom(const CObject* source);
  virtual uint32_t GetInstanceSize() const;
  // The class name without its leading "C", less removeText, a blank, then the
  // texts of at most two properties with non-zero flags, each followed by a blank.
  virtual void Describe(CTextString* text, const char* removeText) const;

  // ------------------------------------------------------------ generic operations
  bool IsKindOf(const CClassInfo* info) const;
  // The construction protocol's two steps. QL_CLASS already builds every class's
  // own members (scalars zeroed, see CPropertyConstruction) and members that hold
  // anything release it themselves, so both are no-ops kept for callers of the
  // protocol: calling them never disturbs members set by a constructor.
  void ConstructOwnProperties() {}
  void DestructOwnProperties() {}
  bool IsEqual(const CObject* other) const;
  // other is of this class and every property with a network form carries equal values.
  bool IsNetworkEqual(const CObject* other) const;
  CObject* CreateSameClass() const;
  CObject* Clone() const;
  CPropertyDescriptorList* GetExtraProperties() const;

  // ------------------------------------------------------------ property text
  void WriteText(CObjectStream* stream, bool withHeader) const;
  // BeforeLoad, ResetProperties, the block, AfterLoad; false when the block fails.
  bool ReadProperties(CObjectStream* stream);
  bool ReadPropertyBlock(CObjectStream* stream, bool inlineBlock);
  // Reads the file (its first line names this class or a base) into this object;
  // when it cannot be opened the properties are reset and false answered.
  bool LoadPropertiesFromFile(const char* path, uint32_t flags);
  // Writes the text to path unless the file already holds exactly it. Disk files
  // are replaced through a temporary file in the same folder; false on any error.
  bool SaveToFile(const char* path, uint32_t flags) const;
  // Outside input into this object (untrusted mode; the first line must name its class).
  bool ReadUntrustedProperties(CObjectStream* stream, const CReadLimits& limits, EReadResult* result);

  // ------------------------------------------------------------ binary form
  bool WriteBinary(CObjectStream* stream) const;
  bool ReadBinary(CObjectStream* stream);

  // ------------------------------------------------------------ dynamic values
  void* GetDynamicValue(const CPropertyDescriptor* descriptor) const;
  void* GetOrAddDynamicValue(const CPropertyDescriptor* descriptor);
  bool HasDynamicValue(const CPropertyDescriptor* descriptor) const;
  bool RemoveDynamicValue(const CPropertyDescriptor* descriptor);
  CDynamicValueList* GetDynamicValues() const { return m_DynamicValues; }

 private:
  friend class CDynamicPropertiesDescriptor;
  CDynamicValueList* m_DynamicValues = nullptr;
};

// The member QL_CLASS adds to every class, before the class's own members: while
// it is built the object's class is already the one under construction, and it
// zeroes the class's own scalar members (strings, owned objects and arrays build
// themselves). It takes no room.
struct CPropertyConstruction {
  explicit CPropertyConstruction(CObject* owner) { ConstructMembersOf(owner); }
  static void ConstructMembersOf(CObject* owner);
};

// The class nothing derives from; the null resolver's expected class.
class CClassThatCanNotBeConstructedOrDerivedFrom;
CClassInfo* GetClassThatCanNotBeConstructedOrDerivedFromInfo();

// ------------------------------------------------------------ loading and saving files
// Reads a whole file into a new object of the class its first line names (an
// unknown or abstract class is a fatal data error); out receives the object
// before its properties are read. With resave, the file is rewritten when its
// text differs from the object's. Null when the file does not open or its block fails.
CObject* LoadObjectFromFile(const char* path, uint32_t flags, bool resave, CObject** out = nullptr);

// Outside input: the first line must name the expected class; every error is a
// result (see CReadLimits). Null on failure, with the reason in result.
CObject* LoadUntrustedObjectFromFile(const char* path, uint32_t flags, const CClassInfo* expected,
                                     const CReadLimits& limits, EReadResult* result);
CObject* ReadUntrustedObject(CObjectStream* stream, const CClassInfo* expected, const CReadLimits& limits,
                             EReadResult* result);
CObject* ReadUntrustedObjectFromMemory(const void* data, uint32_t size, const CClassInfo* expected,
                                       const CReadLimits& limits, EReadResult* result);

}  // namespace ql
