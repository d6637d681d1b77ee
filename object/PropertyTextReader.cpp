// The property text reader: property blocks, lines the class does not know, and
// loading files into objects, for product data (fatal) and outside input (bounded).
#include <cstring>

#include "object/ClassRegistry.h"
#include "core/DataSourceName.h"
#include "core/FatalError.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "files/PathQueries.h"
#include "object/Object.h"
#include "object/PropertyDescriptor.h"
#include "platform/Platform.h"

namespace ql {

namespace {

// Reads objects from their text form: a class line, then a brace block of name=value lines.
// ReadProperties resets the object, has ReadPropertyBlock hand each line to a descriptor, and runs
// AfterLoad once the block is complete. Lines no descriptor takes go to ReadCustomProperties.
// Product files enter through LoadObjectFromFile or LoadPropertiesFromFile; outside input enters
// through the Untrusted functions, which set limits on the stream first and report an EReadResult.
// The stream position is shared by all of them, so code that reads a line too far must seek back.
bool IsExactly(const char* text, const char* expected) { return std::strcmp(text, expected) == 0; }

// Leaves the nesting level of a block however the block ends.
class CBlockNesting {
 public:
  CBlockNesting(CObjectStream* stream, const CObject* object)
      : m_Stream(stream), m_Entered(stream->EnterBlock(object)) {}
  // Runs even when EnterBlock refused, so the two calls stay paired on that path too.
  ~CBlockNesting() { m_Stream->LeaveBlock(); }
  bool Entered() const { return m_Entered; }

 private:
  CObjectStream* m_Stream;
  bool m_Entered;
};

// Deletes a loaded object (and clears the caller's pointer) unless released.
class CObjectGuard {
 public:
  CObjectGuard(CObject* object, CObject** out) : m_Object(object), m_Out(out) {}
  // Covers every early return of a load. Release disarms it, after which the caller owns the
  // object.
  ~CObjectGuard() {
    if (!m_Object) return;
    delete m_Object;
    if (m_Out) *m_Out = nullptr;
  }
  CObject* Release() {
    CObject* object = m_Object;
    m_Object = nullptr;
    return object;
  }

 private:
  CObject* m_Object;
  CObject** m_Out;
};

}  // namespace

// ------------------------------------------------------------ the block reader

bool CObject::ReadProperties(CObjectStream* stream) {
  CompleteStartupRegistration();
  BeforeLoad();
  // Properties the block does not mention keep their reset values. If the block then fails, the
  // object stays partly read and AfterLoad is not run.
  ResetProperties();
  if (!ReadPropertyBlock(stream, false)) return false;
  AfterLoad(GetNullPointerResolver());
  return true;
}

bool CObject::ReadPropertyBlock(CObjectStream* stream, bool inlineBlock) {
  CompleteStartupRegistration();
  CBlockNesting nesting(stream, this);
  if (!nesting.Entered()) return false;
  CClassInfo* info = GetClassInfo();
  CTextString line;
  // An inline block has no class line or opening brace of its own; its property lines stand
  // directly in the owner's block.
  if (!inlineBlock) {
    if (!stream->ReadNonBlankLine(&line)) return false;
    const char* text = SkipWhitespace(line.GetText());
    if (!IsExactly(text, "{")) {
      // A class line first: this object must be of that class or derived from it.
      CClassInfo* named = GetClassRegistry().FindClass(text);
      if (!named || !IsKindOf(named)) return false;
      if (!stream->ReadNonBlankLine(&line) || !IsExactly(SkipWhitespace(line.GetText()), "{")) return false;
    }
  }

  bool firstLine = true;
  const CPropertyDescriptor* firstFound = nullptr;
  for (;;) {
    // Descriptors return nothing from ReadLine, so a failure inside a nested value shows up only
    // here, before the next line is read.
    if (stream->HasFailed()) return false;
    // Taken before the line is read, so that an inline item can give the line back to its owner.
    const int64_t lineStart = stream->Tell();
    // Running out of lines before a closing brace is a failure, for inline blocks too.
    if (!stream->ReadNonBlankLine(&line)) return false;
    const char* text = SkipWhitespace(line.GetText());
    if (std::strncmp(text, "----------", 10) == 0) continue;
    if (*text == '}') {
      // The brace must stand alone; "} x" fails the block. For an inline item the brace closes the
      // owner's block, so it is put back below.
      if (!inlineBlock) return IsExactly(text, "}");
      stream->Seek(lineStart);
      return true;
    }
    if (*text == '{') {
      // A descriptor whose value is a block reads the braces itself, so a brace met here belongs
      // to no property. Outside input only fails the stream; product data stops with a fatal
      // error.
      if (stream->IsUntrusted()) {
        stream->Fail(EReadResult::UnexpectedBrace);
        return false;
      }
      CTextString message;
      message.Format(
          "Found unexpected '{' while parsing class \"%s\" in file \"%s\".  ReadCustomProperties was likely "
          "overridden without calling through to the base class for unhandled properties.",
          info->GetTypeName(), CurrentDataSourceName().GetText());
      FatalDataError("Fatal Error", message.GetText());
    }
    const char* equals = std::strchr(text, '=');
    if (!equals) continue;
    // Split at the first "=": "Name=a=b" gives the name "Name" and the value "a=b". Blanks around
    // the sign are kept.
    CTextString name(text, int(equals - text));
    const CTextString value(equals + 1);

    // Special only until a property line has been handled; after that the name is looked up like
    // any other.
    if (firstLine && name.CompareNoCaseText("Object ID") == 0) {
      // The object's identity in a reference stream; outside input never records it.
      if (!stream->IsUntrusted()) stream->RecordObjectId(this, value);
      firstLine = false;
      continue;
    }
    CPropertyDescriptor* descriptor = info->FindPropertyByName(name);
    // Asked second, so a property's own name wins over a descriptor that merely accepts foreign
    // names.
    if (!descriptor) descriptor = info->FindPropertyAcceptingName(name);
    if (descriptor) {
      if (inlineBlock) {
        // The item's first property seen again starts the next item.
        if (!firstFound)
          firstFound = descriptor;
        else if (descriptor == firstFound) {
          // With the lines X, Y, X the second X is put back and ends this item; the owner then
          // reads it as the first line of the next.
          stream->Seek(lineStart);
          return true;
        }
      }
      firstLine = false;
      descriptor->ReadLine(this, &name, value, stream, lineStart);
      continue;
    }
    const int qualifier = name.FindText("::");
    if (qualifier >= 0) {
      // "Class::Property": the name after the qualifier.
      name = name.Tail(qualifier + 2);
      if (CPropertyDescriptor* qualified = info->FindPropertyByName(name)) qualified->SetFromText(this, value, stream);
    }
    if (name.CompareNoCaseText("Referenced Object List Location") == 0) {
      // Read in a reference stream only; outside input never seeks for it.
      if (!stream->IsUntrusted()) stream->ReadReferenceListLine(value);
      continue;
    }
    firstLine = false;
    if (inlineBlock) {
      // A name the item does not know ends the item; the owner reads the line.
      stream->Seek(lineStart);
      return true;
    }
    // An override must pass on names it does not handle, or a block after such a line stays unread
    // and its "{" ends up in the brace check above.
    ReadCustomProperties(name, value, stream);
  }
}

void CObject::ReadCustomProperties(const CTextString& name, const CTextString& value, CObjectStream* stream) {
  CPropertyDescriptorList* extras = GetExtraProperties();
  CPropertyDescriptor* descriptor = extras ? extras->Find(name) : nullptr;
  // An empty value or "0" creates no dynamic value: "Extra=5" is stored, while "Extra=0" falls
  // through to the skipping below.
  if (descriptor && value.IsNotEmpty() && value.CompareText("0") != 0) {
    descriptor->SetFromText(GetOrAddDynamicValue(descriptor), value, stream);
    return;
  }
  if (!stream) return;
  // Skip the line with what may belong to it: a class line and a brace block.
  const int64_t mark = stream->Tell();
  CTextString line;
  if (!stream->ReadNonBlankLine(&line)) {
    stream->Seek(mark);
    return;
  }
  const char* text = SkipWhitespace(line.GetText());
  // A leading "C" without "=" is taken for a class line, so "Color=1" is not mistaken for one.
  if (*text == 'C' && !std::strchr(text, '=')) {
    if (!stream->ReadNonBlankLine(&line)) {
      stream->Seek(mark);
      return;
    }
    text = SkipWhitespace(line.GetText());
  }
  if (*text != '{') {
    stream->Seek(mark);
    return;
  }
  // The opening brace is already read, so the count starts at 1. A nested "{" makes it 2, its "}"
  // 1 again, and the next "}" ends the loop. Only a line's first character counts, so braces
  // inside values do not matter.
  int depth = 1;
  while (depth > 0 && stream->ReadNonBlankLine(&line)) {
    text = SkipWhitespace(line.GetText());
    if (*text == '{')
      ++depth;
    else if (*text == '}')
      --depth;
  }
}

// ------------------------------------------------------------ product data

namespace {

// Brings a loaded file to the object's current text where it may be written. A
// member of a mounted archive is the product's data and never written by a
// load; a disk file that cannot be replaced stays as it was, and says so.
void ResaveLoadedObject(const CObject& object, const char* path) {
  const uint32_t flags = IsAbsoluteFilePath(path) ? FileOpenAsGiven : 0;
  if (IsMountedArchiveMember(path, flags) || !IsPathWritable(path, flags)) return;
  // A failed save is only reported; the load itself still succeeds.
  if (object.SaveToFile(path, 0)) return;
  CTextString line("The file \"");
  line += path;
  line += "\" could not be brought up to date; it is left as it was\n";
  qlp::DebugOutput(line.GetText());
}

}  // namespace

CObject* LoadObjectFromFile(const char* path, uint32_t flags, bool resave, CObject** out) {
  CompleteStartupRegistration();
  // Cleared first, so a file that does not open leaves null here.
  if (out) *out = nullptr;
  CObjectStream stream;
  if (!stream.OpenFile(path, flags | FileOpenRead | FileOpenWholeFile, true)) return nullptr;
  // Names the file for messages raised during the read, such as the one for an unexpected brace.
  CDataSourceNameScope source(path);
  CTextString className;
  stream.ReadNonBlankLine(&className);
  CObject* object = GetClassRegistry().CreateObject(className.GetText());
  // Set before reading, so the pointer is already valid while the properties load; the guard
  // clears it again on failure.
  if (out) *out = object;
  CObjectGuard guard(object, out);
  const bool read = object->ReadProperties(&stream);
  // Closed before the resave, which may write to the same path.
  stream.Close();
  if (!read) return nullptr;
  if (resave) ResaveLoadedObject(*object, path);
  return guard.Release();
}

bool CObject::LoadPropertiesFromFile(const char* path, uint32_t flags) {
  CObjectStream stream;
  if (!stream.OpenFile(path, flags | FileOpenRead, true)) {
    // A file that cannot be opened still leaves the object reset, not with its earlier values.
    ResetProperties();
    return false;
  }
  CDataSourceNameScope source(path);
  return ReadProperties(&stream);
}

// ------------------------------------------------------------ outside input

namespace {

bool FitsLimits(CObjectStream* stream, const CReadLimits& limits) {
  // Only the bytes from the current position on count: at position 40 of 150, 110 are left, and a
  // limit of 100 refuses them.
  const int64_t position = stream->Tell();
  const int64_t left = position < 0 ? 0 : int64_t(stream->GetLength()) - position;
  return left <= int64_t(limits.maxBytes);
}

// Stores the reason if the caller asked for it and passes the object through, so each exit is a
// single statement.
CObject* Finish(CObject* object, EReadResult reason, EReadResult* result) {
  if (result) *result = reason;
  return object;
}

}  // namespace

CObject* ReadUntrustedObject(CObjectStream* stream, const CClassInfo* expected, const CReadLimits& limits,
                             EReadResult* result) {
  CompleteStartupRegistration();
  if (!stream || !stream->IsOpen()) return Finish(nullptr, EReadResult::OpenFailed, result);
  // Must come before the first read, because the block reader asks the stream whether its input is
  // untrusted. An earlier result is cleared so it cannot count against this read.
  stream->SetUntrusted(limits);
  stream->ClearResult();
  if (!FitsLimits(stream, limits)) return Finish(nullptr, EReadResult::TooLarge, result);
  CTextString className;
  if (!stream->ReadNonBlankLine(&className)) return Finish(nullptr, EReadResult::BadBlock, result);
  CClassInfo* found = GetClassRegistry().FindClass(className);
  if (!found) return Finish(nullptr, EReadResult::UnknownClass, result);
  // The class is checked before an instance exists, so no constructor runs for a refused one.
  if (!stream->AcceptsClass(found, expected)) return Finish(nullptr, EReadResult::UnexpectedClass, result);
  if (found->IsAbstract() || !found->CanCreateInstance()) return Finish(nullptr, EReadResult::AbstractClass, result);
  stream->ReserveObjects(1);
  CObject* object = found->CreateInstance();
  if (!object) return Finish(nullptr, EReadResult::AbstractClass, result);
  CObjectGuard owner(object, nullptr);
  // The reader can return false without failing the stream, for instance on a missing brace; that
  // becomes BadBlock, while a reason already set is kept.
  if (!object->ReadProperties(stream) && !stream->HasFailed()) stream->Fail(EReadResult::BadBlock);
  // Tested apart from the return value, so a stream that failed rejects the object even if
  // ReadProperties returned true; the guard then deletes it.
  if (stream->HasFailed()) return Finish(nullptr, stream->GetResult(), result);
  return Finish(owner.Release(), EReadResult::Ok, result);
}

CObject* LoadUntrustedObjectFromFile(const char* path, uint32_t flags, const CClassInfo* expected,
                                     const CReadLimits& limits, EReadResult* result) {
  CObjectStream stream;
  // The whole-file flag is removed so that the length is checked before the contents are read into
  // memory.
  if (!stream.OpenFile(path, (flags | FileOpenRead) & ~FileOpenWholeFile, true))
    return Finish(nullptr, EReadResult::OpenFailed, result);
  if (stream.GetLength() > limits.maxBytes) return Finish(nullptr, EReadResult::TooLarge, result);
  CMemoryStream* memory = ReadWholeFileIntoMemoryStream(&stream);
  // The same stream object is opened again, now over the memory copy, and the object is read from
  // there.
  if (!memory || !stream.OpenOnStream(memory, FileOpenRead, true))
    return Finish(nullptr, EReadResult::OpenFailed, result);
  CDataSourceNameScope source(path);
  return ReadUntrustedObject(&stream, expected, limits, result);
}

CObject* ReadUntrustedObjectFromMemory(const void* data, uint32_t size, const CClassInfo* expected,
                                       const CReadLimits& limits, EReadResult* result) {
  CObjectStream stream;
  // The reader never writes, so the caller's block is only borrowed.
  if (!stream.OpenOnStream(CMemoryStream::ConstructOverBorrowedBuffer(const_cast<void*>(data), size), FileOpenRead,
                           true))
    return Finish(nullptr, EReadResult::OpenFailed, result);
  return ReadUntrustedObject(&stream, expected, limits, result);
}

// Fills an existing object, which the caller keeps either way; after a failed read it may be
// partly filled.
bool CObject::ReadUntrustedProperties(CObjectStream* stream, const CReadLimits& limits, EReadResult* result) {
  // The comma drops the null pointer Finish returns and makes the result false.
  if (!stream || !stream->IsOpen()) return Finish(nullptr, EReadResult::OpenFailed, result), false;
  stream->SetUntrusted(limits);
  stream->ClearResult();
  // Refused before ReadProperties, so the object has not been reset and keeps its values.
  if (!FitsLimits(stream, limits)) return Finish(nullptr, EReadResult::TooLarge, result), false;
  if (!ReadProperties(stream) && !stream->HasFailed()) stream->Fail(EReadResult::BadBlock);
  Finish(nullptr, stream->GetResult(), result);
  return !stream->HasFailed();
}

}  // namespace ql
