// The catalogue queries the menus use: the two fixed records ("Main" and
// "QLManagerData"), the game record for an ApplicationID, the featured, top and
// other games of "Main" and its filters. They keep no state of their own; the
// session state offers the first four as its operations.
#pragma once

#include <cstdint>

#include "catalog/ApplicationInformation.h"
#include "catalog/ApplicationList.h"
#include "catalog/ManagerData.h"

namespace ql {

// The list "Main" and the portal configuration "QLManagerData", loaded on first
// use. Missing, or present but unreadable, is a fatal data error.
CLudoraApplicationList& GetMainApplicationList();
CLudoraManagerData& GetManagerData();

// The first record in collection order (item names sorted ignoring case) whose
// ApplicationID is id; null when none. Linear: every record before it is
// loaded on the way, and an absent id loads every game file.
CLudoraApplicationInformation* FindApplicationInformation(uint32_t id);

uint32_t GetFeaturedApplicationID();
// Entry n mod count of "Top ApplicationID List" (the list repeats); 0 for an empty list.
uint32_t GetTopApplicationID(uint32_t n);
// The same on "Other ApplicationID List".
uint32_t GetOtherApplicationID(uint32_t n);
// Entries in each list, for callers that leave an empty list's buttons alone.
uint32_t GetTopApplicationCount();
uint32_t GetOtherApplicationCount();

// The featured game's record, or an empty record (every text empty) when the
// catalogue holds none for it. Read once by the root form's tag table.
const CLudoraApplicationInformation& GetFeaturedApplicationRecord();

// Filters of "Main": their number, and filter index (null past the list, for a
// negative index and for an empty item).
uint32_t GetApplicationSubsetCount();
CLudoraApplicationSubset* GetApplicationSubset(int32_t index);
// The filter's games: 0 rows past the list.
uint32_t GetSubsetApplicationCount(int32_t filter);
// Row row's ApplicationID of the filter; 0 past the filter or its rows.
uint32_t GetSubsetApplicationID(int32_t filter, uint32_t row);

}  // namespace ql
