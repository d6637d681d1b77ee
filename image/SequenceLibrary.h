// The sequence collection g_SequenceLibrary (folders "-Name", or ".Sequence"
// sources below "Cache"), and its item references, which keep a playing
// position and draw the frame there with the sequence's blit type.
#pragma once

#include "image/Sequence.h"
#include "object/ResourceCollection.h"

namespace ql {

class CFrameInterface;
class CImageLoadFilter;

class CSequenceLibrary : public NamedObjectLibrary<CSequence> {
 public:
  CSequenceLibrary();
  ~CSequenceLibrary() override;

  CSequence* GetSequence(int index) { return GetItem(index); }
  // The item of that name (or of that file-name part); null when there is none.
  CSequence* FindSequence(const char* name);

  const char* GetFallbackExtension() override { return GetSequenceFileExtension(); }
  // A new sequence (kept, empty, when its files do not load).
  CObject* CreateItemFromFile(const char* folder, const char* name, CObject** out) override;
  // folder/sub/-name/Properties.txt.
  void GetItemPath(int index, CTextString* path) override;
  ItemReferenceFactory GetItemReferenceFactory() override;

 private:
  CImageLoadFilter* m_Chain;
  bool m_ChainSet = false;
};

// Constructed at load; the first menu session sets its source ("Sequences", "Resources").
extern CSequenceLibrary g_SequenceLibrary;

// A sequence item with a playing position in frames.
class CSequenceReference : public CObject {
  QL_CLASS(CSequenceReference, CObject)

 public:
  CSequenceReference() = default;
  CSequenceReference(CResourceCollection* collection, int index);

  int GetIndex() const { return m_Index; }
  CSequence* GetSequence() const { return m_Sequence; }
  float GetPosition() const { return m_Position; }
  // position += rate x seconds, wrapped into [0, frame count) (0 without frames).
  void Advance(float seconds);
  // The frame at the position with the sequence's blit type ("Transparent Mask"
  // when it has none), its origin at (x, y).
  void Draw(CFrameInterface* target, int x, int y) const;

 private:
  int m_Index = 0;
  CSequence* m_Sequence = nullptr;
  float m_Position = 0.0f;
};

CObject* MakeSequenceReference(CResourceCollection* collection, int index);

}  // namespace ql
