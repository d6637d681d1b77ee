// CSharedFolderWatch: what the shared-folder pass looked at last. The paths
// of the files a pass reads (the shared and the own Ludora pair and
// "Channel.dat"), their sizes and write times when it last did its work, and
// the shared copies it refused. A pass whose files did not change does nothing
// but look (a few file-status calls, no allocation), and it looks at most once
// in kSharedFolderLookMs of the frame clock.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace ql {

// The frame clock's milliseconds (qlp::TickCount) between two looks.
inline constexpr uint32_t kSharedFolderLookMs = 2000;

enum EWatchedFile : uint8_t {
  WatchedSharedLibrary,
  WatchedSharedLudora,
  WatchedSharedChannel,
  WatchedOwnLibrary,
  WatchedOwnLudora,
  WatchedOwnChannel,
  kWatchedFileCount
};

// One look: each file's stamp and, for a missing one, its folder's (making a
// file in a folder changes the folder's write time); the own versions too.
struct CSharedFolderLook {
  qlp::FileStamp files[kWatchedFileCount];
  qlp::FileStamp folders[kWatchedFileCount];
  int32_t ownLudoraVersion = 0;
  int32_t ownChannelVersion = 0;
  bool operator==(const CSharedFolderLook& other) const;
};

class CSharedFolderWatch {
 public:
  // The paths for the shared folders of the channel (GetSharedLudoraFolder,
  // GetSharedChannelFolder) and the own files in the current folder.
  void Locate(int32_t channel);
  bool IsLocatedFor(int32_t channel) const { return located_ && channel_ == channel; }
  const std::string& Path(EWatchedFile file) const { return paths_[file]; }

  void Look(CSharedFolderLook* out) const;
  // True when a pass did its work and nothing it reads changed since.
  bool Unchanged(const CSharedFolderLook& look) const { return remembered_ && look == last_; }
  // The look to compare the next ones with, taken at the clock's ticks.
  void Remember(const CSharedFolderLook& look, uint32_t ticks);
  // True while a look remembered less than kSharedFolderLookMs ago stands.
  bool LookedLately(uint32_t ticks) const { return remembered_ && ticks - lookTicks_ < kSharedFolderLookMs; }
  void Looked(uint32_t ticks) { lookTicks_ = ticks; }
  // The next pass does its work again (a new session); the refusals stay.
  void ForgetLook();

  // A refused shared copy stays refused while its files keep the stamps they
  // had in the look that found it newer.
  void RefuseLudoraPair(const CSharedFolderLook& look);
  bool IsLudoraPairRefused(const CSharedFolderLook& look) const;
  void RefuseChannel(const CSharedFolderLook& look);
  bool IsChannelRefused(const CSharedFolderLook& look) const;

  // Everything forgotten, the paths too.
  void Reset();

 private:
  bool located_ = false;
  int32_t channel_ = 0;
  std::string paths_[kWatchedFileCount];
  std::string folders_[kWatchedFileCount];
  bool remembered_ = false;
  uint32_t lookTicks_ = 0;
  CSharedFolderLook last_;
  bool ludoraRefused_ = false;
  qlp::FileStamp refusedLibrary_, refusedLudora_;
  bool channelRefused_ = false;
  qlp::FileStamp refusedChannel_;
};

CSharedFolderWatch& GetSharedFolderWatch();

}  // namespace ql
