// Iterative deepening at the root under a depth limit and a time budget.
#pragma once

#include <cstdint>

#include "position/capacity.h"
#include "position/move.h"

namespace tobrik {

inline int32_t last_score;  // best score of the last root search, side to move's view

// The deepest iteration any search runs; tools that must stay quick lower it.
inline int32_t depth_ceiling = MAX_SEARCH_DEPTH;

// Returns the chosen move, or 0 when the side to move has no legal move (or depth < 1).
Move root_search(int32_t depth);

// Wall-clock milliseconds.
int64_t clock_ms();

// "test [N]": searches the current position without playing.
void test_command(const char* line);

}  // namespace tobrik
