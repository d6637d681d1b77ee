// Frame files: the ".Frame" source container (lossless delta-coded planes, or
// JPEG colour with a lossless alpha plane), the compiled ".frm" caches and
// their names. CFrame's file operations (Frame.h) are built on these.
#pragma once

#include <cstdint>
#include <functional>

#include "core/TextString.h"

namespace ql {

inline constexpr uint8_t kFrameFileVersion = 0x32;  // "2"
inline constexpr uint32_t kFrameFileHeaderSize = 36;
inline constexpr uint32_t kMaxFrameFilePlaneSize = 0x400000;
inline constexpr uint8_t kFrameContainerLossy = 0;
inline constexpr uint8_t kFrameContainerLossless = 1;
inline constexpr const char kFrameSourceExtension[] = "Frame";

// "Cache/<folder>/<name>.Frame".
CTextString GetFrameSourcePath(const char* folder, const char* name);
// The cache of depth 8, 16, 24 or 32 (other depths: 16): DIR/name.frm,
// DIR/-name.frm16, and DIR/-name.frm24 / .frm32 with name's folder part kept;
// DIR is "Cache/<folder>" under the cache, else the folder.
CTextString GetFrameCachePath(const char* folder, const char* name, bool underCache, int depth);

// Whether the lossless container is kept against a lossy one: it wins unless it
// is larger than the lossy one by more than about 5 % plus 210 bytes.
bool PrefersLosslessContainer(uint64_t losslessLength, uint64_t lossyLength);

// Delta coding of a byte plane (running across row ends), in place.
void DeltaEncodePlane(uint8_t* bytes, uint32_t n);
void DeltaDecodePlane(uint8_t* bytes, uint32_t n);

// Writes a compiled file below "Cache/" on the disk (never into an archive, even
// one that holds the path): path must start with "Cache/" and the rest must be
// a confined name. The writer fills the handle; a failure (or a path
// elsewhere) leaves no file, is reported to the debugger output and answers
// false. On success the file's last-write time becomes stampTime (when not 0).
class CFileHandle;
using CompiledFileWriter = bool (*)(CFileHandle* handle, const void* context);
bool WriteCompiledFile(const CTextString& path, uint32_t openFlags, CompiledFileWriter writer, const void* context,
                       uint64_t stampTime);

// A compiled file is fresh where its last-write time equals its source's: the
// disk copy first (it shadows a stale one in an archive), then an archive's.
// read (FileOpenDiskOnly or FileOpenArchivesOnly) reads the copy at that
// place; true at the first fresh copy that reads.
using CompiledFileReader = std::function<bool(uint32_t where)>;
bool FindFreshCompiledFile(const CTextString& path, uint64_t sourceTime, const CompiledFileReader& read);

}  // namespace ql
