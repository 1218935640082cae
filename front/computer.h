// The computer's turn and the end-of-game report.
#pragma once

#include <cstdint>

namespace tobrik {

// A game that reaches this ply on the computer's turn is a draw.
constexpr int PLY_LIMIT = 1000;

// The most searches the computer runs, counting each move it plays and each "test"; once
// they are used up it stops playing both sides, as after "force", and "test" does nothing.
// 0 (as the program keeps it) sets no limit. Tools that must stay quick (the fuzzer) set
// it and reset the count.
inline int32_t computer_search_ceiling = 0;
inline int32_t computer_searches = 0;

// Counts one search against the ceiling; false when none is left.
inline bool take_computer_search() {
  if (computer_search_ceiling <= 0) return true;
  if (computer_searches >= computer_search_ceiling) return false;
  computer_searches++;
  return true;
}

// Plays the computer's moves until the user is to move or the game is over.
void computer_turn();

}  // namespace tobrik
