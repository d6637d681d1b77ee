// Made-up sample data of the list-control tests and scenes: a choice list of
// 25 entries, a folder tree of genres and titles split at "/", and a named
// list whose values feed the tooltips.
#pragma once

#include <string>
#include <vector>

namespace qlgui {

inline std::vector<std::string> SampleChoiceEntries() {
  return {"Amberfield", "Birchwick",  "Cobblemere", "Dunmarrow", "Elderholt", "Fennick Bay", "Gorsedale",
          "Hollowmere", "Ivybridge",  "Juniper Cay", "Kestrel Rise", "Larkspur", "Mossgrove",  "Nettlecombe",
          "Oakhaven",   "Pebblewick", "Quarrytop", "Rushford",   "Sloewater", "Thistlecroft", "Umberlee",
          "Vetchfield", "Willowcrag", "Yarrowby",  "Zephyr Sands"};
}

inline std::vector<std::string> SampleGenreTree() {
  return {"Puzzle/Gear Garden",    "Puzzle/Lantern Lines", "Puzzle/Tile Tidings", "Racing/Kart Dash",
          "Racing/Rally/Moss Run", "Racing/Rally/Dune Hop", "Strategy/Quill Keep", "Strategy/Fern Empire",
          "Arcade/Comet Catch",    "Arcade/Bumper Bees"};
}

// "name=value": the value is the row's tooltip.
inline std::vector<std::string> SampleTooltipList() {
  return {"Easy=Relaxed pace, generous hints", "Normal=The intended challenge", "Hard=Fewer hints, faster rivals",
          "Custom"};
}

}  // namespace qlgui
