// The time a move may take, from the clock values a door reads: one rule for each door's
// protocol, the UCI program's (and the web page's) and the console's.
#pragma once

#include <cstdint>
#include <limits>

namespace tobrik {

// A clock value the door did not read (any value it reads, negative ones included, is
// above it).
constexpr int64_t NOT_READ = std::numeric_limits<int64_t>::min();

// The milliseconds a UCI door keeps back on every move for the GUI's and the pipe's delays
// unless told otherwise (tobrik-uci's Move Overhead; the web page's own delays).
constexpr int64_t DEFAULT_MOVE_OVERHEAD_MS = 30;

// What the door read of the side to move's clock, in milliseconds; NOT_READ (or 0 for the
// increment and the moves to go) where it said nothing.
struct ClockReading {
  int64_t time_left = NOT_READ;  // on the clock
  int64_t increment = 0;         // added after each move
  int64_t moves_to_go = 0;       // to the next time control; 0 in sudden death
  int64_t move_time = NOT_READ;  // a fixed time for this move
  int64_t overhead = 0;          // lost on every move by the GUI and the pipe
};

// The search's clock: the time after which no further iteration starts, and the hard limit
// that no iteration passes (0 for none but the search's own).
struct TimePlan {
  int32_t soft_ms;
  int64_t hard_ms;
};

// The UCI plan. What is usable is the clock less the overhead; a move's target is the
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

// The UCI plan of a move (tobrik-uci's "go", the web page's clock). With neither a clock
// nor a fixed time (an infinite search), or with negative ones: no limit but the search's longest budget.
TimePlan uci_time_plan(const ClockReading& clock);

// The console's and xboard's budget: a fixed time ("st") whole, when one was read; otherwise of xboard's
// "time", about an eightieth of the clock, a little less below 80 seconds. No hard limit:
// the search stops an iteration at four times the budget. Saturated to the budget's range.
TimePlan console_time_plan(const ClockReading& clock);

}  // namespace tobrik
