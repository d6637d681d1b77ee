// The web transfers' bounds (see the header).
#include "menu/TransferBounds.h"

namespace ql {
namespace {
const CTransferBounds kDefaultBounds;
const CTransferBounds* g_TestBounds = nullptr;  // game thread only
}  // namespace

const CTransferBounds& GetTransferBounds() { return g_TestBounds ? *g_TestBounds : kDefaultBounds; }

void SetTransferBoundsForTests(const CTransferBounds* bounds) { g_TestBounds = bounds; }

}  // namespace ql
