// The load-filter chain: insertion by id, removal, copies, the request table
// and the default chains.
#include "image/ImageLoadFilter.h"

#include "image/DepthConversion.h"
#include "image/Frame.h"
#include "image/LoadFilters.h"

namespace ql {

namespace {
// Keeps load filters as a linked chain sorted by id, in which each node owns its successor and the
// head does no work of its own. AddFilter turns a request into a node and InsertNode places it;
// CopyTo sends its clones through the same insertion, so the order and the limit of one node per
// id hold there too. Some requests depend on the target depth, which is read from the chain as it
// stands at that moment. Applying a chain walks it from the node the call is made on, and the
// default chains are static heads refilled on each call.
constinit RunLengthEncodeFilterMaker g_RunLengthEncodeFilterMaker = nullptr;
}  // namespace

// The hook is constant-initialised, so a maker registered by another file's load-time initialiser
// is not reset afterwards.
void SetRunLengthEncodeFilterMaker(RunLengthEncodeFilterMaker maker) { g_RunLengthEncodeFilterMaker = maker; }
RunLengthEncodeFilterMaker GetRunLengthEncodeFilterMaker() { return g_RunLengthEncodeFilterMaker; }

CImageLoadFilter::~CImageLoadFilter() {
  // Iterative, so that a long chain does not recurse once per node.
  CImageLoadFilter* node = m_Next;
  m_Next = nullptr;
  while (node) {
    CImageLoadFilter* next = node->m_Next;
    // With the link cut, the node's own destructor finds no successor and the recursion stays one
    // level deep.
    node->m_Next = nullptr;
    delete node;
    node = next;
  }
}

CImageLoadFilter* CImageLoadFilter::Clone() const { return NewLoadFilterNode<CImageLoadFilter>(0); }

bool CImageLoadFilter::Apply(CFrame*, const CRect&) { return true; }

bool CImageLoadFilter::Apply(CFrame* frame) {
  if (!frame) return false;
  const CRect rect{0, 0, frame->Width(), frame->Height()};
  bool result = true;
  // Apply stands to the left of &&, so later nodes still run after one has failed; with the
  // operands swapped, the first false would skip them.
  for (CImageLoadFilter* node = this; node; node = node->m_Next) result = node->Apply(frame, rect) && result;
  return result;
}

bool CImageLoadFilter::AddFilter(int32_t request) {
  // This compares the request number, not the node's id. Request 12 with node 11 present gets past
  // it, and the new node is refused by InsertNode below.
  if (IsLocked() || HasFilter(request)) return false;
  CImageLoadFilter* node = nullptr;
  switch (request) {
    case LoadFilterCenterHotSpot: node = NewLoadFilterNode<CCenterHotSpotFilter>(); break;
    case LoadFilterAlphaThreshold: node = NewLoadFilterNode<CAlphaThresholdFilter>(5.0f / 255.0f); break;
    // The inner AddFilter may answer false because node 7 is already there, so its answer is not
    // used. Node 7 runs after node 4 although it is added first, since the chain is sorted by id.
    case LoadFilterBlendedWithBlack:
      // Un-premultiplying comes with it unless the chain ends at 8 bits.
      if (GetTargetDepth() != 8) AddFilter(LoadFilterUnpremultiply);
      node = NewLoadFilterNode<CBlendedWithBlackFilter>();
      break;
    case LoadFilterCropColorThreshold: node = NewLoadFilterNode<CCropColorThresholdFilter>(15); break;
    case LoadFilterCropToBounds: node = NewLoadFilterNode<CCropToBoundsFilter>(); break;
    case LoadFilterUnpremultiply: node = NewLoadFilterNode<CUnpremultiplyFilter>(); break;
    case LoadFilterRunLengthEncode:
    case LoadFilterRunLengthEncodeAlpha: {
      // The run-length encoder's node, made by the hook it registers.
      const int32_t mode = request == LoadFilterRunLengthEncode && GetTargetDepth() == 8 ? 0 : 1;
      if (g_RunLengthEncodeFilterMaker) node = g_RunLengthEncodeFilterMaker(mode);
      break;
    }
    case LoadFilterOptimalPalette: node = NewLoadFilterNode<COptimalPaletteFilter>(); break;
    case LoadFilterConvertDepth:
    case LoadFilterConvertDepthDithered:
      node = NewLoadFilterNode<CConvertDepthFilter>(request == LoadFilterConvertDepthDithered, GetFrameBitDepth());
      break;
    default: return false;
  }
  if (!node) return false;
  // A refused node still belongs to the caller, so it is deleted here.
  if (!InsertNode(node)) {
    delete node;
    return false;
  }
  return true;
}

bool CImageLoadFilter::InsertNode(CImageLoadFilter* node) {
  if (!node || IsLocked() || HasFilter(node->m_Id)) return false;
  // Finds the last node whose id is not larger. Putting 6 into 0, 3, 7 stops at 3 and gives 0, 3,
  // 6, 7.
  CImageLoadFilter* at = this;
  while (at->m_Next && at->m_Next->m_Id <= node->m_Id) at = at->m_Next;
  // A node inserted alone: whatever it held after it stays its own.
  CImageLoadFilter* rest = node->m_Next;
  node->m_Next = nullptr;
  delete rest;
  node->m_Next = at->m_Next;
  at->m_Next = node;
  return true;
}

bool CImageLoadFilter::RemoveFilter(int32_t id) {
  if (IsLocked()) return false;
  // Walks by predecessor so that the link can be closed; the node the call is made on is never a
  // candidate itself.
  for (CImageLoadFilter* at = this; at->m_Next; at = at->m_Next) {
    CImageLoadFilter* node = at->m_Next;
    if (node->m_Id != id) continue;
    at->m_Next = node->m_Next;
    // Without this, deleting the node would also free its successors, which now hang from its
    // predecessor.
    node->m_Next = nullptr;
    delete node;
    return true;
  }
  return false;
}

CImageLoadFilter* CImageLoadFilter::FindFilter(int32_t id) const {
  for (CImageLoadFilter* node = m_Next; node; node = node->m_Next)
    if (node->m_Id == id) return node;
  return nullptr;
}

void CImageLoadFilter::CopyTo(CImageLoadFilter* other) const {
  if (!other || other == this) return;
  for (const CImageLoadFilter* node = m_Next; node; node = node->m_Next) {
    // A clone that could not be made is skipped and the copy goes on with the next node. One that
    // other refuses, because it is locked or has that id, is freed here.
    CImageLoadFilter* copy = node->Clone();
    if (copy && !other->InsertNode(copy)) delete copy;
  }
}

void CImageLoadFilter::DeleteNext() {
  CImageLoadFilter* rest = m_Next;
  m_Next = nullptr;
  delete rest;
}

int32_t CImageLoadFilter::GetTargetDepth() const {
  for (const CImageLoadFilter* node = m_Next; node; node = node->m_Next)
    if (auto* convert = dynamic_cast<const CConvertDepthFilter*>(node)) return convert->GetTargetBits();
  return GetFrameBitDepth();
}

// ------------------------------------------------------------ default chains

namespace {
// Constant-initialised, so usable from other files' load-time initialisers.
constinit CImageLoadFilter g_DefaultFrameLoadFilters;
constinit CImageLoadFilter g_DefaultSequenceLoadFilters;

CImageLoadFilter* RebuildChain(CImageLoadFilter* chain, const int32_t* requests, int count) {
  // Emptying comes first because AddFilter refuses ids already present, and an old conversion node
  // would keep the depth it was made with.
  chain->DeleteNext();
  for (int i = 0; i < count; ++i) chain->AddFilter(requests[i]);
  return chain;
}
}  // namespace

CImageLoadFilter* GetDefaultFrameLoadFilters() {
  int32_t requests[5];
  const int count = GetDefaultFrameLoadFilterRequests(requests);
  return RebuildChain(&g_DefaultFrameLoadFilters, requests, count);
}

CImageLoadFilter* GetDefaultSequenceLoadFilters() {
  // The list order is not the running order: conversion (11) is requested before run-length
  // encoding (8), but InsertNode sorts them, so the nodes run as 3, 6, 7, 8, 11.
  static constexpr int32_t kRequests[5] = {LoadFilterAlphaThreshold, LoadFilterCropToBounds, LoadFilterUnpremultiply,
                                           LoadFilterConvertDepth, LoadFilterRunLengthEncode};
  return RebuildChain(&g_DefaultSequenceLoadFilters, kRequests, 5);
}

}  // namespace ql
