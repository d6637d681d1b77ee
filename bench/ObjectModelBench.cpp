// The cost of the object model at start-up: a property file of 5,000 property
// lines with nested objects and arrays loaded and saved, and 100,000 objects
// created by class name.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "object/ClassRegistry.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "object/Object.h"
#include "object/ObjectProperties.h"
#include "object/ReflectMacros.h"
#include "platform/Platform.h"

namespace bench {

using namespace ql;

// The fields have no initializers here; MakeLeaf calls ResetProperties before it sets them. m_On
// is the one field it leaves as the reset made it.
class CBenchLeaf : public CObject {
  QL_CLASS(CBenchLeaf, CObject)
 public:
  CTextString m_Name;
  int32_t m_Value;
  float m_Weight;
  bool m_On;
  uint32_t m_Flags;
};
// Binds each field to the name it has in the property file, so renaming a string here changes the
// file's format.
QL_DEFINE_CLASS(CBenchLeaf, 1.0f) {
  r.String("Name", &CBenchLeaf::m_Name, "leaf");
  r.Int("Value", &CBenchLeaf::m_Value, 0, -1000000, 1000000);
  r.Float("Weight", &CBenchLeaf::m_Weight, 1.0f);
  r.Bool("On", &CBenchLeaf::m_On, true);
  r.Unsigned("Flags", &CBenchLeaf::m_Flags);
}

// Holds one owned object, an array of objects and an array of plain values, so that loading and
// saving go through each of these forms.
class CBenchGroup : public CObject {
  QL_CLASS(CBenchGroup, CObject)
 public:
  CTextString m_Title;
  int32_t m_Order;
  TOwnedObject<CBenchLeaf> m_Leaf;
  TObjectArray<CBenchLeaf> m_Leaves;
  TValueArray<uint32_t> m_Ids;
};
QL_DEFINE_CLASS(CBenchGroup, 1.0f) {
  r.String("Title", &CBenchGroup::m_Title);
  r.Int("Order", &CBenchGroup::m_Order);
  r.Object("Leaf", &CBenchGroup::m_Leaf);
  r.ObjectArray("Leaves", &CBenchGroup::m_Leaves, "Leaf Item");
  r.ValueArray("Ids", &CBenchGroup::m_Ids, "Id");
}

class CBenchRoot : public CObject {
  QL_CLASS(CBenchRoot, CObject)
 public:
  CTextString m_Name;
  TObjectArray<CBenchGroup> m_Groups;
};
QL_DEFINE_CLASS(CBenchRoot, 1.0f) {
  r.String("Name", &CBenchRoot::m_Name);
  r.ObjectArray("Groups", &CBenchRoot::m_Groups, "Group");
}

}  // namespace bench

namespace {

using namespace bench;

constexpr int kPropertyLines = 5000;
constexpr int kObjectsByName = 100000;

// Creates the leaf by name, as a loader would, so the string must match the registered class. For
// i = 20 it gives "leaf 20", value -4260, weight 0.75 and flags 20. The weights are multiples of
// 0.25, which a float holds exactly. The caller takes over the raw pointer.
CBenchLeaf* MakeLeaf(int i) {
  auto* leaf = static_cast<CBenchLeaf*>(ql::GetClassRegistry().CreateObject("CBenchLeaf"));
  leaf->ResetProperties();
  leaf->m_Name.Format("leaf %d", i);
  leaf->m_Value = i * 37 - 5000;
  leaf->m_Weight = float(i % 17) * 0.25f;
  leaf->m_Flags = uint32_t(i);
  return leaf;
}

// Counts the '=' characters, which equals the number of property lines as long as no name or value
// contains one; the generated texts do not.
size_t CountPropertyLines(const std::string& text) {
  size_t lines = 0;
  for (char c : text) lines += c == '=';
  return lines;
}

std::string TextOf(const ql::CObject& object) {
  ql::CObjectStream stream;
  stream.OpenOnStream(new ql::CMemoryStream, ql::FileOpenRead | ql::FileOpenWrite);
  object.WriteText(&stream, true);
  // The cast is valid because this is the very stream handed over above. The bytes are copied into
  // the string while the stream still exists.
  auto* memory = static_cast<ql::CMemoryStream*>(stream.GetStream());
  return std::string(reinterpret_cast<const char*>(memory->GetData()), memory->GetLength());
}

// The file, written once by the library's own writer.
struct PropertyFile {
  std::string path;
  // Kept after writing, so the save benchmarks can write the same tree again.
  std::unique_ptr<CBenchRoot> root;
  size_t lines = 0;

  PropertyFile() {
    std::string temp;
    qlp::GetTempFolder(&temp);
    const std::string folder = temp + "ql-object-bench";
    qlp::CreateFolder(folder.c_str());
    path = folder + "/groups.txt";
    root.reset(static_cast<CBenchRoot*>(ql::GetClassRegistry().CreateObject("CBenchRoot")));
    root->ResetProperties();
    root->m_Name = "bench";
    // Adds groups until the text has at least 5,000 property lines; the last group may take it
    // past that. The whole tree is written out anew for each test, which is slow but happens once,
    // before any timed loop.
    for (int g = 0; CountPropertyLines(TextOf(*root)) < size_t(kPropertyLines); ++g) {
      auto* group = static_cast<CBenchGroup*>(ql::GetClassRegistry().CreateObject("CBenchGroup"));
      group->ResetProperties();
      group->m_Title.Format("group %d", g);
      group->m_Order = g;
      // Group 3 gets leaf 3 here, leaves 30 to 32 in its array and ids 300 to 303.
      group->m_Leaf.Set(MakeLeaf(g));
      for (int k = 0; k < 3; ++k) group->m_Leaves.Add(MakeLeaf(g * 10 + k));
      for (int k = 0; k < 4; ++k) group->m_Ids.Add(uint32_t(g * 100 + k));
      root->m_Groups.Add(group);
    }
    // The real count, not the 5,000 aimed at, goes into the counters.
    lines = CountPropertyLines(TextOf(*root));
    root->SaveToFile(path.c_str(), ql::FileOpenAsGiven);
  }
};

// Built at the first call and shared by the load and save benchmarks. They call it before their
// loops, so building the file is not timed.
PropertyFile& File() {
  static PropertyFile file;
  return file;
}

void BM_LoadPropertyFile(benchmark::State& state) {
  PropertyFile& file = File();
  for (auto _ : state) {
    // The pointer is released at the end of each iteration, so the time includes destroying the
    // loaded tree.
    std::unique_ptr<ql::CObject> object(ql::LoadObjectFromFile(file.path.c_str(), ql::FileOpenAsGiven, false));
    if (!object) state.SkipWithError("the file did not load");
    benchmark::DoNotOptimize(object.get());
  }
  state.counters["properties"] = double(file.lines);
  // The library multiplies the value by the iterations and divides by the time: 5,000 lines in 2
  // ms would show as 2.5 million per second.
  state.counters["properties/s"] = benchmark::Counter(double(file.lines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LoadPropertyFile)->Unit(benchmark::kMillisecond);

// The text is built and compared with the file; the file is left alone.
void BM_SavePropertyFileUnchanged(benchmark::State& state) {
  // Relies on the file still matching the tree in memory, which the constructor and the end of
  // BM_SavePropertyFileChanged both ensure.
  PropertyFile& file = File();
  for (auto _ : state)
    if (!file.root->SaveToFile(file.path.c_str(), ql::FileOpenAsGiven)) state.SkipWithError("save failed");
  state.counters["properties"] = double(file.lines);
}
BENCHMARK(BM_SavePropertyFileUnchanged)->Unit(benchmark::kMillisecond);

// One value changes each time, so the file is replaced each time.
void BM_SavePropertyFileChanged(benchmark::State& state) {
  PropertyFile& file = File();
  int32_t order = 0;
  for (auto _ : state) {
    // The first group was saved with order 0, so starting at 1 and counting up makes each text
    // differ from the one on disk.
    file.root->m_Groups[0]->m_Order = ++order;
    if (!file.root->SaveToFile(file.path.c_str(), ql::FileOpenAsGiven)) state.SkipWithError("save failed");
  }
  // Puts back the original value and saves it, outside the timed loop, because the library may
  // call this function again and the other benchmarks share the tree and the file.
  file.root->m_Groups[0]->m_Order = 0;
  file.root->SaveToFile(file.path.c_str(), ql::FileOpenAsGiven);
  state.counters["properties"] = double(file.lines);
}
BENCHMARK(BM_SavePropertyFileChanged)->Unit(benchmark::kMillisecond);

// Each iteration creates (and deletes) 100,000 objects by class name.
void BM_CreateObjectsByName(benchmark::State& state, const char* className, bool reset) {
  ql::CClassRegistry& registry = ql::GetClassRegistry();
  for (auto _ : state) {
    for (int i = 0; i < kObjectsByName; ++i) {
      ql::CObject* object = registry.CreateObject(className);
      if (reset) object->ResetProperties();
      benchmark::DoNotOptimize(object);
      // Deletes through the base pointer within the timed loop, so the rate covers creation and
      // destruction together.
      delete object;
    }
  }
  state.counters["objects/s"] = benchmark::Counter(double(kObjectsByName), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(BM_CreateObjectsByName, Exact, "CBenchLeaf", false)->Unit(benchmark::kMillisecond);
// Asks for the class without its leading C, to compare that lookup with the exact name. AndReset
// against Exact shows the cost of ResetProperties.
BENCHMARK_CAPTURE(BM_CreateObjectsByName, WithoutPrefix, "BenchLeaf", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CreateObjectsByName, AndReset, "CBenchLeaf", true)->Unit(benchmark::kMillisecond);

}  // namespace
