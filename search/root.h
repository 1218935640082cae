// Iterative deepening at the root under a depth limit and a time budget.
#pragma once

#include <cstdint>

#include "position/capacity.h"
#include "position/move.h"

namespace tobrik {

constexpr int32_t START_MAX_TIME = 33554432;  // milliseconds, 2 to the power 25
constexpr int32_t START_MAX_DEPTH = 4;

// The search limits: the computer's iteration limit and its time budget per move, in
// milliseconds from the start of the root search.
inline int32_t max_time = START_MAX_TIME;
inline int32_t max_depth = START_MAX_DEPTH;

inline int32_t last_score;  // best score of the last root search, side to move's view

// The deepest iteration any search runs; tools that must stay quick lower it.
inline int32_t depth_ceiling = MAX_SEARCH_DEPTH;

// An iteration after the first that is still running at this many times max_time since the
// start of the search is abandoned.
constexpr int64_t HARD_LIMIT_FACTOR = 4;

// Returns the chosen move, or 0 when the side to move has no legal move (or depth < 1).
Move root_search(int32_t depth);

// Wall-clock milliseconds.
int64_t clock_ms();
// The clock the root search and its stop guard read; a test may put a clock of its own here.
inline int64_t (*search_clock)() = clock_ms;

}  // namespace tobrik
