// Stand-alone frames: their properties, the load chain made from their options
// and the frame library's entry LoadFrameResource.
#include "image/StandAloneFrame.h"

#include "blit/BlitType.h"
#include "core/FatalError.h"
#include "image/ImageLoadFilter.h"
#include "image/RunLengthEncode.h"
#include "object/ReflectMacros.h"

namespace ql {

namespace {

// Gives -1 for an unregistered name, where FindNameTextOrDie treats it as fatal.
int32_t RegistryIndexOf(const char* name) { return CBlitTypeRegistry::GetInstance().FindNameText(name, -1); }

}  // namespace

// The on/off options are bits of the one field m_LoadFlags. "Load Black Biased" and "Blit Type"
// describe overlapping state, so both go through setters that update each other's field.
QL_DEFINE_CLASS(CStandAloneFrame, 7.0f) {
  r.BitFlag("Run Length Encode", &CStandAloneFrame::m_LoadFlags, StandAloneRunLengthEncode, true)
      .Help(
          "This controls if the image is held in memory in a compressed format.  Images with tanslucency must be RLE "
          "to see the tanslucency.           Images that are designed to wrap (like window background textures) or "
          "that draw directly to the screen (like a load spinner) cannont be RLE encoded.");
  r.BitFlag("RLE All Copy", &CStandAloneFrame::m_LoadFlags, StandAloneRleAllCopy, false)
      .Help(
          "This forces a frame that is RLEed to have no Fills in it.  Fills are   when the same pixel is repeated many "
          "times.  Things like JWindow Skin Alpha channels should set this so that they get the correct texture.   ");
  r.BitFlag("Crop Color 0", &CStandAloneFrame::m_LoadFlags, StandAloneCropColor0, true);
  r.BitFlag("Do Dither", &CStandAloneFrame::m_LoadFlags, StandAloneDoDither, true);
  r.BitFlag("Loss Less", &CStandAloneFrame::m_LoadFlags, StandAloneLossLess, false)
      .Help(
          "This controls if the image is saved with lossy or loss less   compression.  Lossy compression makes a lower "
          "quality image   and a smaller file size, Loss Less is perfect quality but a   larger file size.");
  r.Unsigned("Quality", &CStandAloneFrame::m_Quality, 65, 0, 100)
      .Setter<&CStandAloneFrame::SetQuality>()
      .Help(
          "This controls the quality of the lossy compression.  A higher number makes a higher quality image with a "
          "larger file size.  A lower number will make a lower quality image with a smaller file size.");
  r.BitFlag("Center Hot Spot", &CStandAloneFrame::m_LoadFlags, StandAloneCenterHotSpot, false);
  r.BitFlag("Load Black Biased", &CStandAloneFrame::m_LoadFlags, StandAloneLoadBlackBiased, false)
      .Setter<&CStandAloneFrame::SetLoadBlackBiased>();
  r.Enum("Blit Type", &CStandAloneFrame::m_BlitTypeIndex, &CBlitTypeRegistry::GetInstance(), "Normal")
      .Setter<&CStandAloneFrame::SetBlitTypeIndex>();
}

// The stored index is checked against the registry at each call; an index outside it, such as -1,
// gives null, so callers must be ready for that.
CBlitType* CStandAloneFrame::GetBlitType() const {
  CBlitTypeRegistry& registry = CBlitTypeRegistry::GetInstance();
  return m_BlitTypeIndex >= 0 && m_BlitTypeIndex < registry.GetCount() ? registry.GetBlitType(m_BlitTypeIndex)
                                                                       : nullptr;
}

// Does nothing when the flag already has this value, so writing false to an unbiased frame keeps
// its chosen blit type. A real change replaces the type, and switching off selects "Transparent
// Mask", not the type used before. The index is written directly, without going through
// SetBlitTypeIndex.
void CStandAloneFrame::SetLoadBlackBiased(bool on) {
  if (HasFlag(StandAloneLoadBlackBiased) == on) return;
  m_LoadFlags = on ? m_LoadFlags | StandAloneLoadBlackBiased : m_LoadFlags & ~StandAloneLoadBlackBiased;
  CBlitTypeRegistry& registry = CBlitTypeRegistry::GetInstance();
  m_BlitTypeIndex = registry.FindNameTextOrDie(on ? "Blend Black Bias" : "Transparent Mask", -1);
}

void CStandAloneFrame::SetBlitTypeIndex(int32_t index) {
  if (index == m_BlitTypeIndex) return;
  m_BlitTypeIndex = index;
  const int32_t blackBias = RegistryIndexOf("Blend Black Bias");
  // The >= 0 test matters when the name is not registered: blackBias is then -1, and an index of
  // -1 would otherwise count as biased.
  const bool biased = blackBias >= 0 && index == blackBias;
  m_LoadFlags = biased ? m_LoadFlags | StandAloneLoadBlackBiased : m_LoadFlags & ~StandAloneLoadBlackBiased;
}

// The flag wins over a blit type index that disagrees with it after loading.
// SetLoadBlackBiased(true) could not repair this, because it returns early when the flag is
// already on.
void CStandAloneFrame::AfterLoad(CPointerResolver* resolver) {
  CFrame::AfterLoad(resolver);
  if (HasFlag(StandAloneLoadBlackBiased))
    m_BlitTypeIndex = CBlitTypeRegistry::GetInstance().FindNameTextOrDie("Blend Black Bias", -1);
}

// Returns a new chain that the caller must delete; the options are applied to a copy, so the chain
// passed in is not edited. A null chain stands for the default frame filters.
CImageLoadFilter* CStandAloneFrame::ComposeLoadFilters(const CImageLoadFilter* chain) const {
  auto* composed = new CImageLoadFilter;
  (chain ? chain : GetDefaultFrameLoadFilters())->CopyTo(composed);
  // Both are taken out first so that this frame's own options, not the incoming chain, decide
  // below whether and how they run.
  composed->RemoveFilter(LoadFilterRunLengthEncode);
  composed->RemoveFilter(LoadFilterConvertDepth);
  if (HasFlag(StandAloneLoadBlackBiased)) {
    composed->RemoveFilter(LoadFilterUnpremultiply);
    composed->AddFilter(LoadFilterBlendedWithBlack);
  }
  composed->AddFilter(HasFlag(StandAloneDoDither) ? LoadFilterConvertDepthDithered : LoadFilterConvertDepth);
  if (HasFlag(StandAloneRunLengthEncode)) composed->AddFilter(LoadFilterRunLengthEncode);
  // Handled in both directions, so the option also overrides a chain that already centres the hot
  // spot.
  if (HasFlag(StandAloneCenterHotSpot))
    composed->AddFilter(LoadFilterCenterHotSpot);
  else
    composed->RemoveFilter(LoadFilterCenterHotSpot);
  return composed;
}

bool CStandAloneFrame::Load(const char* folder, const char* name, CImageLoadFilter* chain, bool underCache,
                            uint32_t openFlags) {
  CImageLoadFilter* composed = ComposeLoadFilters(chain);
  // The threshold is not a member but a setting reached through free functions, so it is saved
  // here and put back whether or not the load succeeds; otherwise one frame's "RLE All Copy" would
  // affect the frames encoded after it.
  const int32_t threshold = GetRunLengthFillThreshold();
  if (HasFlag(StandAloneRunLengthEncode) && HasFlag(StandAloneRleAllCopy)) SetRunLengthFillThreshold(64);
  const bool loaded = CFrame::Load(folder, name, composed, underCache, openFlags);
  SetRunLengthFillThreshold(threshold);
  delete composed;
  return loaded;
}

// Builds the frame object first and loads its image second. Folder "Art" and name "Tree" look for
// "Art/Tree.txt", which can choose the class and properties. The caller owns the returned frame;
// null means that no instance could be made or that the image did not load.
CFrame* LoadFrameResource(const char* folder, const char* name, CImageLoadFilter* chain, bool underCache,
                          uint32_t openFlags, CClassInfo* objectClass) {
  CTextString path(folder ? folder : "");
  path += "/";
  path += name ? name : "";
  path += ".txt";
  CObject* object = LoadObjectFromFile(path.GetText(), openFlags, false);
  if (object && !object->IsKindOf(CFrame::GetStaticClassInfo())) {
    // The message is put together before the delete because it takes the type name from the
    // object.
    CTextString text("The file \"");
    text += path;
    text += "\" names the class \"";
    text += object->GetClassInfo()->GetTypeName();
    text += "\", which is not a frame class.";
    delete object;
    FatalDataError("Fatal Error", text.GetText());
  }
  if (!object) {
    // Without an object from the file, the class comes from objectClass, or is plain CFrame, and
    // ResetProperties supplies the property values. objectClass must derive from CFrame: the class
    // test above covers only objects read from the file, and the cast below is unchecked.
    CClassInfo* info = objectClass ? objectClass : CFrame::GetStaticClassInfo();
    object = info->CreateInstance();
    if (!object) return nullptr;
    object->ResetProperties();
  }
  auto* frame = static_cast<CFrame*>(object);
  // Properties have to be in place by now, since CStandAloneFrame::Load reads its flags to compose
  // the chain.
  if (!frame->Load(folder, name, chain, underCache, openFlags)) {
    delete frame;
    return nullptr;
  }
  return frame;
}

}  // namespace ql
