// Fuzz target for object network deltas: any bytes read as a delta into a fresh
// and into a populated record must succeed or fail with a result, and whatever
// the record then holds must travel whole: written again and read back equal.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/StaticNameList.h"
#include "object/BitStream.h"
#include "object/ClassRegistry.h"
#include "object/Object.h"
#include "object/ObjectProperties.h"
#include "object/ReflectMacros.h"
#include "object/ScalarProperties.h"

namespace fuzz {

using namespace ql;

// The record with the null name closes the table; its 0 is not a fourth tone.
const EnumNameRecord kTones[] = {
    {0, "Low", nullptr}, {1, "Mid", nullptr}, {2, "High", nullptr}, {0, nullptr, nullptr}};
// The table is built on the first call and lives until the process ends, so the registered Tone
// property can keep the pointer.
CNamedList* Tones() {
  static CEnumNameTable table(kTones);
  return &table;
}

struct Pair {
  int32_t x, y;
};

// A part owns another part of its own type, so a delta can nest objects until the reader stops
// with TooDeep.
class CFuzzNetPart : public CObject {
  QL_CLASS(CFuzzNetPart, CObject)
 public:
  CTextString m_Name;
  int32_t m_Size;
  TOwnedObject<CFuzzNetPart> m_Inner;
};
QL_DEFINE_CLASS(CFuzzNetPart, 1.0f) {
  r.String("Name", &CFuzzNetPart::m_Name);
  r.Int("Size", &CFuzzNetPart::m_Size, 4, -8, 1000);
  r.Object("Inner", &CFuzzNetPart::m_Inner);
}

// Derives from the part, so a property typed as a part can also hold an object with one property
// more than its declared type has.
class CFuzzNetGear : public CFuzzNetPart {
  QL_CLASS(CFuzzNetGear, CFuzzNetPart)
 public:
  uint32_t m_Teeth;
};
QL_DEFINE_CLASS(CFuzzNetGear, 1.0f) { r.Unsigned("Teeth", &CFuzzNetGear::m_Teeth, 8, 1, 500); }

// Registered as abstract and never created here, so only the input could ask for one.
class CFuzzNetAbstract : public CFuzzNetPart {
  QL_CLASS(CFuzzNetAbstract, CFuzzNetPart)
};
QL_DEFINE_ABSTRACT_CLASS(CFuzzNetAbstract, 1.0f) {}

class CFuzzNetSlot : public CObject {
  QL_CLASS(CFuzzNetSlot, CObject)
 public:
  CTextString m_Label;
  float m_Level;
};
QL_DEFINE_CLASS(CFuzzNetSlot, 1.0f) {
  r.String("Label", &CFuzzNetSlot::m_Label);
  r.Float("Level", &CFuzzNetSlot::m_Level, 0.5f, 0.0f, 1.0f);
}

class CFuzzNetRecord : public CObject {
  QL_CLASS(CFuzzNetRecord, CObject)
 public:
  CTextString m_Title;
  CLocalizedText m_Caption;
  CHeapText m_Note;
  int32_t m_Count;
  int32_t m_Offset;
  uint32_t m_Port;
  bool m_Enabled;
  uint32_t m_Flags;
  int32_t m_Tone;
  float m_Scale;
  Pair m_Pair;
  TOwnedObject<CFuzzNetPart> m_Part;
  TOwnedObject<CFuzzNetPart> m_Spare;
  TObjectArray<CFuzzNetPart> m_Parts;
  TValueArray<uint32_t> m_Ids;
  TValueArray<CTextString> m_Words;
  TEmbeddedArray<CFuzzNetSlot> m_Slots;
};
QL_DEFINE_CLASS(CFuzzNetRecord, 1.0f) {
  r.String("Title", &CFuzzNetRecord::m_Title, "untitled");
  r.LocalizedString("Caption", &CFuzzNetRecord::m_Caption);
  r.CharString("Note", &CFuzzNetRecord::m_Note);
  r.Int("Count", &CFuzzNetRecord::m_Count, 64, 0, 99999);
  r.Int("Offset", &CFuzzNetRecord::m_Offset);
  // The default 0xFFFFFFFF lies outside the range 0 to 65535 and has a name of its own, so a reset
  // record holds a port that no ordinary number in the range stands for.
  r.Unsigned("Port Number", &CFuzzNetRecord::m_Port, 0xFFFFFFFFu, 0, 65535).NamedValue(0xFFFFFFFFu, "Default Port");
  r.Bool("Enabled", &CFuzzNetRecord::m_Enabled, true);
  // Bold and Italic share m_Flags, so reading one must leave the other's bit as it was.
  r.BitFlag("Bold", &CFuzzNetRecord::m_Flags, 1);
  r.BitFlag("Italic", &CFuzzNetRecord::m_Flags, 2, true);
  r.Enum("Tone", &CFuzzNetRecord::m_Tone, Tones(), "Mid");
  r.Float("Scale", &CFuzzNetRecord::m_Scale, 1.0f, 0.0f, 8.0f);
  r.IntPair("Pair", &CFuzzNetRecord::m_Pair);
  r.Object("Part", &CFuzzNetRecord::m_Part);
  r.Object("Spare", &CFuzzNetRecord::m_Spare).DefaultClass<CFuzzNetPart>();
  r.ObjectArray("Parts", &CFuzzNetRecord::m_Parts, "Part Item");
  r.ValueArray("Ids", &CFuzzNetRecord::m_Ids, "Id");
  r.ValueArray("Words", &CFuzzNetRecord::m_Words, "Word");
  r.EmbeddedArray("Slots", &CFuzzNetRecord::m_Slots);
}

// Gain has no member in the record: its location is offset 0 with the size of a float, and its
// value is set through SetDynamicValue. The static inside the function means the descriptor exists
// at the first call, whichever static initialiser makes it.
CFloatPropertyDescriptor* Gain() {
  static CFloatPropertyDescriptor* gain =
      new CFloatPropertyDescriptor("Gain", CMemberLocation{0, uint32_t(sizeof(float))}, 1, 1.0f, nullptr, 0, 0);
  return gain;
}
const CAttachedPropertyRegistration s_Gain(&CFuzzNetRecord::GetStaticClassInfo, "CFuzzNetRecord", Gain());

}  // namespace fuzz

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The members have no initialisers in the class, so ResetProperties gives them their registered
// defaults before a delta changes some of them.
std::unique_ptr<fuzz::CFuzzNetRecord> FreshRecord() {
  auto record = std::make_unique<fuzz::CFuzzNetRecord>();
  record->ResetProperties();
  return record;
}

// A record that holds something in every property, for deltas to land on.
std::unique_ptr<fuzz::CFuzzNetRecord> PopulatedRecord() {
  auto record = FreshRecord();
  record->m_Title = "held";
  record->m_Count = 5;
  // A derived object with a part inside it gives the delta an existing class and an existing
  // nested object to change or replace.
  auto* gear = new fuzz::CFuzzNetGear;
  gear->ResetProperties();
  gear->m_Inner.Set(new fuzz::CFuzzNetPart);
  gear->m_Inner->ResetProperties();
  record->m_Part.Set(gear);
  auto* item = new fuzz::CFuzzNetPart;
  item->ResetProperties();
  record->m_Parts.Add(item);
  // A null element must keep its place in the array when the record is written and read back.
  record->m_Parts.Add(nullptr);
  record->m_Ids.Add(3);
  record->m_Words.Add(ql::CTextString("word"));
  fuzz::Gain()->SetDynamicValue(record.get(), 0.25f);
  return record;
}

// Reads data as a delta into target; then target must travel whole.
void ReadInto(fuzz::CFuzzNetRecord* target, const uint8_t* data, size_t size) {
  ql::CBitStreamReader reader(data, uint32_t(size));
  const bool ok = target->ReadNetworkDelta(&reader);
  // The return value and the reader's state must agree, and a failure must also leave a result
  // other than Ok.
  Check(ok == reader.IsOk());
  Check(ok || reader.GetResult() != ql::EBitStreamResult::Ok);

  // This runs after a failed read too: whatever part of the delta was applied must still be a
  // record that can be written.
  ql::CBitStreamWriter writer;
  target->WriteNetworkDelta(&writer, nullptr);
  // Objects made at the nesting limit may hold defaults one level deeper than
  // a message may carry.
  if (reader.GetResult() == ql::EBitStreamResult::TooDeep) return;
  ql::CBitStreamReader again(writer.GetData(), writer.GetLength());
  auto copy = FreshRecord();
  Check(copy->ReadNetworkDelta(&again));
  // The reader must end exactly where the writer did; equal records alone would not show bytes
  // left over.
  Check(again.GetPosition() == writer.GetLength());
  Check(copy->IsNetworkEqual(target));

  // Against an equal previous object only the delta bits travel.
  ql::CBitStreamWriter unchanged;
  // The copy was just found equal, so it serves as the previous object. One bit per property is
  // then the whole message: an unchanged array or nested object costs a single bit, however much
  // it holds.
  target->WriteNetworkDelta(&unchanged, copy.get());
  Check(unchanged.GetBitCount() == fuzz::CFuzzNetRecord::GetStaticClassInfo()->GetPropertyCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 14)) return 0;
  // The temporary owner lives until the end of the full expression, so the raw pointer stays valid
  // throughout the call.
  ReadInto(FreshRecord().get(), data, size);
  ReadInto(PopulatedRecord().get(), data, size);
  return 0;
}
