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

// 0: the guard above. Otherwise a hard limit in milliseconds from the start of the search,
// armed from the first iteration on: no iteration, the first included, runs past it.
inline int64_t time_limit;

// A finished iteration: its depth, best score (side to move's view), milliseconds since the
// start of the search, nodes so far and best move.
struct iteration_result {
  int32_t depth;
  int32_t score;
  int64_t elapsed;
  uint64_t nodes;
  Move best_move;
};
// The search lines as the xboard protocol has them (set in xboard mode): the score in
// centipawns and the time in centiseconds.
inline bool xboard_search_lines;

// Null: every finished iteration prints its search line. Otherwise this is called in its
// place, on the searching thread, with the position at the root and the tables as the
// iteration left them; it must leave the position, the move stack above the root moves and
// the tables as it found them.
inline void (*iteration_sink)(const iteration_result&);

// What a search stopped inside an iteration (by the guard, the node limit or a stop request)
// plays. False, as the console and xboard program has it: the best move of the last finished
// iteration. True (the UCI program): the best move of the stopped iteration when its first
// root move has been searched, else that of the last finished one. Either way the first legal
// root move when no iteration has finished.
inline bool stop_plays_current_best;

// Returns the chosen move, or 0 when the side to move has no legal move (or depth < 1).
Move root_search(int32_t depth);

// Wall-clock milliseconds.
int64_t clock_ms();
// The clock the root search and its stop guard read; a test may put a clock of its own here.
inline int64_t (*search_clock)() = clock_ms;

}  // namespace tobrik
