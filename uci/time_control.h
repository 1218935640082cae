// The limits of one UCI search, from the arguments of "go".
#pragma once

#include <cstdint>

namespace tobrik::uci {

// What "go" said; -1 (or 0 for the counts) where it said nothing.
struct GoArguments {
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
struct SearchPlan {
  int32_t depth;
  int32_t soft_ms;
  int64_t hard_ms;
  uint64_t nodes;
  bool wait_for_stop;
};

// The clock plan. What is usable is the clock less the overhead; a move's target is the
// usable time over the moves it must last for, plus three quarters of the increment; no
// further iteration starts after SOFT_TARGET_TENTHS tenths of the target, and an iteration
// stops at HARD_TARGET_QUARTERS quarters of it.
//
// In sudden death (with or without an increment) the clock must last for this many moves:
// each move plans with this share of what is left, so the clock shrinks geometrically and
// lasts however long the game.
constexpr int64_t SUDDEN_DEATH_MOVES = 50;
// With a number of moves to the next time control: at most this many are counted, and
// this many more, so that the last moves before the control still find time left.
constexpr int64_t MAX_MOVES_TO_GO = 50;
constexpr int64_t RESERVE_MOVES = 2;
// Whatever the moves to go and the increment: the target is at most a twelfth of what is
// usable, and no move runs past an eighth of it. This holds also for the last move before a
// time control, when the clock is about to be filled again: the GUI's delays are not known.
constexpr int64_t TARGET_SHARE = 12;
constexpr int64_t HARD_SHARE = 8;
// An iteration still running at seven quarters of the target stops: in sudden death no move
// takes more than 3.5 % of the clock, and a move that began an iteration late costs less
// than twice a plain one.
constexpr int64_t HARD_TARGET_QUARTERS = 7;
// An iteration takes two to six times the one before: one that begins before three tenths
// of the target mostly ends before the target, so that in a game a move takes less than the
// target more often than not (in sudden death a median of about 1.5 % of the clock).
constexpr int64_t SOFT_TARGET_TENTHS = 3;

// side: the side to move (0 White). overhead: milliseconds the GUI and the pipe lose on
// every move (the "Move Overhead" option).
SearchPlan plan_search(const GoArguments& go, int side, int64_t overhead);

}  // namespace tobrik::uci
