// Fuzz target for the property text reader: any bytes read as outside input
// must load or fail with a result, and read as product data (the fatal handler
// made to throw) must load, fail or report, without faults or leaks.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>

#include "object/ClassRegistry.h"
#include "core/FatalError.h"
#include "files/MemoryStream.h"
#include "object/Object.h"
#include "object/ObjectProperties.h"
#include "object/ReflectMacros.h"
#include "object/ScalarProperties.h"
#include "core/StaticNameList.h"

#include "FuzzSupport.h"

namespace fuzz {

using namespace ql;

const EnumNameRecord kModes[] = {{0, "Off", nullptr}, {1, "On", "Yes"}, {2, "Auto", nullptr}, {0, nullptr, nullptr}};
// Built on the first call, so a caller that runs during static initialisation still gets a
// finished table; later calls return the same one.
CNamedList* Modes() {
  static CEnumNameTable table(kModes);
  return &table;
}

struct Pair {
  int32_t x, y;
};

class CFuzzPart : public CObject {
  QL_CLASS(CFuzzPart, CObject)
 public:
  CTextString m_Name;
  int32_t m_Size;
};
QL_DEFINE_CLASS(CFuzzPart, 1.0f) {
  r.String("Name", &CFuzzPart::m_Name);
  // After the member come the default, the lowest and the highest value: 4, within 0 to 1000.
  r.Int("Size", &CFuzzPart::m_Size, 4, 0, 1000);
}

class CFuzzGear : public CFuzzPart {
  QL_CLASS(CFuzzGear, CFuzzPart)
 public:
  uint32_t m_Teeth;
  // A gear is itself a CFuzzPart, so by type an Inner can hold another gear, and so on without
  // end. This gives the depth limit in ReadAsOutsideInput something to stop.
  TOwnedObject<CFuzzPart> m_Inner;
};
QL_DEFINE_CLASS(CFuzzGear, 1.0f) {
  r.Unsigned("Teeth", &CFuzzGear::m_Teeth, 8, 1, 500);
  r.Object("Inner", &CFuzzGear::m_Inner);
}

class CFuzzRecord : public CObject {
  QL_CLASS(CFuzzRecord, CObject)
 public:
  CTextString m_Title;
  CLocalizedText m_Caption;
  CHeapText m_Note;
  int32_t m_Count;
  uint32_t m_Port;
  bool m_Enabled;
  // One word shared by two properties: Bold is bit value 1 and Italic is 2, so setting either must
  // leave the other's bit alone.
  uint32_t m_Flags;
  int32_t m_Mode;
  float m_Scale;
  Pair m_Offset;
  TOwnedObject<CFuzzPart> m_Part;
  TObjectArray<CFuzzPart> m_Parts;
  TValueArray<uint32_t> m_Ids;
  TValueArray<CTextString> m_Words;
  TEmbeddedArray<CFuzzPart> m_Slots;
};
QL_DEFINE_CLASS(CFuzzRecord, 1.0f) {
  r.String("Title", &CFuzzRecord::m_Title, "untitled");
  r.LocalizedString("Caption", &CFuzzRecord::m_Caption);
  r.CharString("Note", &CFuzzRecord::m_Note);
  r.Int("Count", &CFuzzRecord::m_Count, 64, 0, 99999);
  // The default lies outside the range 0 to 65535 on purpose: it can't be mistaken for a real
  // port, and it has a name of its own for the text.
  r.Unsigned("Port Number", &CFuzzRecord::m_Port, 0xFFFFFFFFu, 0, 65535).NamedValue(0xFFFFFFFFu, "Default Port");
  r.Bool("Enabled", &CFuzzRecord::m_Enabled, true);
  r.BitFlag("Bold", &CFuzzRecord::m_Flags, 1);
  r.BitFlag("Italic", &CFuzzRecord::m_Flags, 2, true);
  // The default is given by name; "Auto" is value 2 in kModes.
  r.Enum("Mode", &CFuzzRecord::m_Mode, Modes(), "Auto");
  r.Float("Scale", &CFuzzRecord::m_Scale, 1.0f, 0.0f, 8.0f);
  r.IntPair("Offset", &CFuzzRecord::m_Offset);
  r.Object("Part", &CFuzzRecord::m_Part);
  r.ObjectArray("Parts", &CFuzzRecord::m_Parts, "Part Item");
  r.ValueArray("Ids", &CFuzzRecord::m_Ids, "Id");
  r.ValueArray("Words", &CFuzzRecord::m_Words, "Word");
  r.EmbeddedArray("Slots", &CFuzzRecord::m_Slots);
}

}  // namespace fuzz

namespace {

using qlfuzz::Check;
using qlfuzz::FatalReport;

// Writes the object's text, as re-saving a loaded file does.
void WriteBack(const ql::CObject* object) {
  ql::CObjectStream out;
  Check(out.OpenOnStream(new ql::CMemoryStream, ql::FileOpenRead | ql::FileOpenWrite));
  object->WriteText(&out, true);
  Check(out.GetLength() > 0);
}

void ReadAsOutsideInput(const uint8_t* data, size_t size) {
  ql::CReadLimits limits;
  // Equal to the largest input the entry point lets through, 65536 bytes, so this limit alone
  // refuses none of them.
  limits.maxBytes = 1u << 16;
  limits.maxObjects = 500;
  limits.maxArrayCount = 500;
  limits.maxDepth = 16;
  ql::EReadResult result = ql::EReadResult::Ok;
  std::unique_ptr<ql::CObject> object(ql::ReadUntrustedObjectFromMemory(
      data, uint32_t(size), fuzz::CFuzzRecord::GetStaticClassInfo(), limits, &result));
  // Checked both ways: an object with a failure result is as wrong as Ok with no object.
  Check((object != nullptr) == (result == ql::EReadResult::Ok));
  if (!object) return;
  // The class must match exactly; an object of another class would fail here even if it loaded
  // well.
  Check(object->GetClassInfo() == fuzz::CFuzzRecord::GetStaticClassInfo());
  WriteBack(object.get());
}

void ReadAsProductData(const uint8_t* data, size_t size) {
  ql::CObjectStream stream;
  // The stream reads the caller's bytes in place, so they must outlive it. The const_cast only
  // satisfies the parameter type, as the stream is opened for reading alone.
  Check(stream.OpenOnStream(ql::CMemoryStream::ConstructOverBorrowedBuffer(const_cast<uint8_t*>(data), uint32_t(size)),
                            ql::FileOpenRead));
  // Owned outside the try block, so the record is freed whether reading succeeds, fails or throws
  // halfway.
  std::unique_ptr<fuzz::CFuzzRecord> record(new fuzz::CFuzzRecord);
  try {
    // The first line names the class or is its "{".
    if (record->ReadProperties(&stream)) WriteBack(record.get());
  } catch (const FatalReport&) {
    // A fatal data report: the end of the process for product data.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  // The static initialiser runs once per process, before the first read, since ReadAsProductData
  // relies on fatal reports being thrown.
  static const bool installed = (qlfuzz::QuietWithThrownFatals(), true);
  (void)installed;
  // No catch surrounds this call: a fatal report raised by outside input escapes and ends the run
  // as a finding, whereas ReadAsProductData accepts one.
  ReadAsOutsideInput(data, size);
  ReadAsProductData(data, size);
  return 0;
}
