// The limits of one UCI search, from the arguments of "go".
#pragma once

#include <cstdint>

namespace tobrik::uci {

// What "go" said; -1 (or 0 for the counts) where it said nothing.
struct go_arguments {
  int64_t time[2] = {-1, -1};  // wtime, btime: milliseconds left on the clock
  int64_t increment[2] = {0, 0};
  int64_t moves_to_go = 0;
  int64_t move_time = -1;
  int64_t depth = 0;
  int64_t nodes = 0;
  bool infinite = false;
  int64_t perft = 0;
};

// The search's limits: the iteration limit, the time after which no further iteration
// starts, the hard limit that no iteration passes (0 for none), the node limit (0 for
// none), and whether bestmove waits for "stop".
struct search_plan {
  int32_t depth;
  int32_t soft_ms;
  int64_t hard_ms;
  uint64_t nodes;
  bool wait_for_stop;
};

// Moves still to play in the period when the GUI does not say (sudden death, or with an
// increment): each move plans with this share of what is left.
constexpr int64_t DEFAULT_MOVES_TO_GO = 30;
// The most moves a share is planned for, even when the GUI sends a larger movestogo.
constexpr int64_t MAX_MOVES_TO_GO = 50;
// A further iteration starts only before half the target; an iteration stops at three times
// the target at the latest.
constexpr int64_t HARD_TARGETS = 3;

// side: the side to move (0 White). overhead: milliseconds the GUI and the pipe lose on
// every move (the "Move Overhead" option).
search_plan plan_search(const go_arguments& go, int side, int64_t overhead);

}  // namespace tobrik::uci
