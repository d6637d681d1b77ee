// The frame collection g_FrameLibrary (images named by "TGA" files, or by their
// ".Frame" sources below "Cache"), made as stand-alone frames, and its item
// references, which draw a frame with its own blit type.
#pragma once

#include "image/Frame.h"
#include "object/ResourceCollection.h"

namespace ql {

class CImageLoadFilter;

class CFrameLibrary : public NamedObjectLibrary<CFrame> {
 public:
  CFrameLibrary();
  ~CFrameLibrary() override;

  CFrame* GetFrame(int index) { return GetItem(index); }
  // The item of that name (the file-name part counts: "Referral_Background"
  // finds "Frames/Referral_Background"), made on first use; null when there is
  // none or it does not load.
  CFrame* FindFrame(const char* name);
  // Appends a copy of chain to the collection's chain (which then replaces the
  // default frame chain) for every frame made later.
  void SetLoadFilters(const CImageLoadFilter* chain);
  const CImageLoadFilter* GetLoadFilters() const { return m_Chain; }

  const char* GetFallbackExtension() override;
  CObject* CreateItemFromFile(const char* folder, const char* name, CObject** out) override;
  ItemReferenceFactory GetItemReferenceFactory() override;
  // The ".Frame" source below "Cache" that the item's image is read from.
  void GetItemDataPath(int index, CTextString* path) override;

 private:
  CImageLoadFilter* m_Chain;
  bool m_ChainSet = false;
};

// Constructed at load; the first menu session sets its source ("Frames", "Resources").
extern CFrameLibrary g_FrameLibrary;

// A frame item of a collection, resolved when it is made (the rules of GetItem).
class CFrameReference : public CObject {
  QL_CLASS(CFrameReference, CObject)

 public:
  CFrameReference() = default;
  CFrameReference(CResourceCollection* collection, int index);

  int GetIndex() const { return m_Index; }
  CFrame* GetFrame() const { return m_Frame; }
  // The frame's blit type when it is a stand-alone frame that has one, else
  // "Transparent Mask".
  CBlitType* GetBlitType() const;
  // The frame with its origin at (x, y); nothing without a frame.
  void Draw(CFrameInterface* target, int x, int y) const;

 private:
  int m_Index = 0;
  CFrame* m_Frame = nullptr;
};

CObject* MakeFrameReference(CResourceCollection* collection, int index);

}  // namespace ql
