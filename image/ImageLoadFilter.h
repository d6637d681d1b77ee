// CImageLoadFilter, the chain of load filters applied to a frame after it is
// decoded (a head of id 0 and nodes in ascending id order), the request table
// that makes the nodes, and the default chains of frames and sequences.
#pragma once

#include <cstdint>
#include <new>

#include "core/SmallBlockAllocator.h"
#include "image/FrameInterface.h"

namespace ql {

class CFrame;

// Request ids of AddFilter. Requests 8 and 9 both make node 8, 11 and 12 node 11.
enum EImageLoadFilterRequest : int32_t {
  LoadFilterCenterHotSpot = 2,
  LoadFilterAlphaThreshold = 3,
  LoadFilterBlendedWithBlack = 4,
  LoadFilterCropColorThreshold = 5,
  LoadFilterCropToBounds = 6,
  LoadFilterUnpremultiply = 7,
  LoadFilterRunLengthEncode = 8,       // five-plane at target depth 8, else alpha-plane
  LoadFilterRunLengthEncodeAlpha = 9,  // alpha-plane
  LoadFilterOptimalPalette = 10,
  LoadFilterConvertDepth = 11,
  LoadFilterConvertDepthDithered = 12,
};

// One node of a chain; a node of id 0 is a chain head. Nodes come from the
// small-block pool and own the nodes after them: deleting a node deletes the
// rest of its chain (RemoveFilter unlinks the one node first).
class CImageLoadFilter {
 public:
  QL_POOL_ALLOCATED

  constexpr explicit CImageLoadFilter(int32_t id = 0) : m_Id(id) {}
  CImageLoadFilter(const CImageLoadFilter&) = delete;
  CImageLoadFilter& operator=(const CImageLoadFilter&) = delete;
  virtual ~CImageLoadFilter();

  // A new node of the same kind and parameters, without successor; a head's
  // clone is a new empty head. Null when memory is short.
  virtual CImageLoadFilter* Clone() const;
  // This node's work on the frame; rect is {0, 0, Width, Height} of the frame
  // as it was when the chain started. A head does nothing and answers true.
  virtual bool Apply(CFrame* frame, const CRect& rect);

  // Every node's Apply from this one on, in order; the AND of the answers.
  bool Apply(CFrame* frame);

  // Makes the node of a request (2 to 12) and inserts it. False when locked,
  // when a node of the request's id is present, for other requests, or when the
  // node cannot be made or inserted.
  bool AddFilter(int32_t request);
  // Takes over node and puts it before the first node of a larger id; false
  // (node not taken) when locked or a node of its id is present.
  bool InsertNode(CImageLoadFilter* node);
  // Unlinks and deletes the one node of that id; false when locked or absent.
  bool RemoveFilter(int32_t id);
  bool HasFilter(int32_t id) const { return FindFilter(id) != nullptr; }
  // The node of that id after this one, or null.
  CImageLoadFilter* FindFilter(int32_t id) const;
  // A clone of every node after this one inserted into other (ids already there dropped).
  void CopyTo(CImageLoadFilter* other) const;
  // Deletes the nodes after this one.
  void DeleteNext();
  // The target bits of the first depth conversion after this node, else the frame depth.
  int32_t GetTargetDepth() const;

  int32_t GetId() const { return m_Id; }
  CImageLoadFilter* GetNext() const { return m_Next; }
  // -1 for every node the system makes.
  int32_t GetOwnTargetDepth() const { return m_TargetDepth; }
  bool IsLocked() const { return m_Locked != 0; }
  void SetLocked(bool locked) { m_Locked = locked ? 1 : 0; }

 private:
  CImageLoadFilter* m_Next = nullptr;
  int32_t m_Id;
  int32_t m_TargetDepth = -1;
  uint8_t m_Locked = 0;
};

// The run-length encoder's node (id 8, mode 0 five-plane, 1 alpha-plane) is made
// through this hook, which the encoder registers; until then requests 8 and 9
// answer false.
using RunLengthEncodeFilterMaker = CImageLoadFilter* (*)(int32_t mode);
void SetRunLengthEncodeFilterMaker(RunLengthEncodeFilterMaker maker);
RunLengthEncodeFilterMaker GetRunLengthEncodeFilterMaker();

// A new pool node, or null when memory is short (the pool throws).
template <class Node, class... Args>
Node* NewLoadFilterNode(Args&&... args) {
  try {
    return new Node(static_cast<Args&&>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The process-wide default chains, emptied and rebuilt on every call (so not
// while a chain they returned is being applied): frames 3, 6, 7, 11 at frame
// depth 8 or 12 otherwise, 8; sequences 3, 6, 7, 11, 8.
CImageLoadFilter* GetDefaultFrameLoadFilters();
CImageLoadFilter* GetDefaultSequenceLoadFilters();

}  // namespace ql
