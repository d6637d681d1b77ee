// The bounds of every web transfer in one place: how much a download or a
// post's reply may hold, how long a transfer may take and wait for a byte, and
// how many redirects a download follows. The internet client enforces them.
#pragma once

#include <cstdint>

namespace ql {

struct CTransferBounds {
  // Any download, update packages included; a larger announced length fails
  // at once, and no download may pass the length its server announced.
  uint32_t MaxDownloadBytes = 256u << 20;
  // The reply of a form post (held in memory).
  uint32_t MaxPostReplyBytes = 1u << 20;
  // From the start of a transfer to its end, redirects and the retry included.
  uint32_t MaxTransferMilliseconds = 10 * 60 * 1000;
  // Without a byte of the body (or the reply's headers) arriving.
  uint32_t MaxStallMilliseconds = 30 * 1000;
  // Redirects a download follows (same scheme and host only); a post follows none.
  int MaxRedirects = 5;
};

// The bounds in force.
const CTransferBounds& GetTransferBounds();
// Tests: other bounds while set; null restores the defaults.
void SetTransferBoundsForTests(const CTransferBounds* bounds);

}  // namespace ql
