#include "search/time_manager.h"

#include <algorithm>
#include "search/search.h"

namespace tobrik {

TimePlan uci_time_plan(const ClockReading& clock) {
  const int64_t overhead = std::max<int64_t>(clock.overhead, 0);
  int64_t soft = START_MAX_TIME, hard = 0;
  auto limit = [&](int64_t s, int64_t h) {
    soft = std::min(soft, s);
    hard = hard == 0 ? h : std::min(hard, h);
  };
  if (clock.time_left >= 0) {
    // The clock (at most 2^50 ms, as go reads it): the overhead stays on it as the margin for
    // the GUI's and the pipe's delays; the move's share comes out of the rest.
    const int64_t usable = clock.time_left - overhead;
    if (usable <= 0) {
      limit(1, 1);  // the overhead would eat the move: answer at once
    } else {
      const int64_t moves = clock.moves_to_go > 0
                                ? std::min(clock.moves_to_go, MAX_MOVES_TO_GO) + RESERVE_MOVES
                                : SUDDEN_DEATH_MOVES;
      const int64_t increment = std::max<int64_t>(clock.increment, 0);
      const int64_t target = std::min(usable / moves + increment * 3 / 4, usable / TARGET_SHARE);
      const int64_t longest = std::min(target * HARD_TARGET_QUARTERS / 4, usable / HARD_SHARE);
      limit(std::max<int64_t>(target * SOFT_TARGET_TENTHS / 10, 1), std::max<int64_t>(longest, 1));
    }
  }
  if (clock.move_time >= 0) {
    // A fixed time: all of it but the overhead (half of it when it is that short).
    const int64_t t = clock.move_time > 2 * overhead ? clock.move_time - overhead : clock.move_time / 2;
    limit(std::max<int64_t>(t, 1), std::max<int64_t>(t, 1));
  }
  return {static_cast<int32_t>(std::clamp<int64_t>(soft, 1, START_MAX_TIME)), hard};
}

TimePlan console_time_plan(const ClockReading& clock) {
  // xboard's "time" comes in centiseconds: below 8,000 of them the budget is 35/300 of the
  // number, from there 37/300, in milliseconds (the same as 35/3000 and 37/3000 of the
  // clock in milliseconds, truncated alike).
  const int64_t budget = clock.move_time != NOT_READ ? clock.move_time
                         : clock.time_left < 80000   ? clock.time_left * 35 / 3000
                                                     : clock.time_left * 37 / 3000;
  constexpr int64_t lowest = std::numeric_limits<int32_t>::min(), highest = std::numeric_limits<int32_t>::max();
  return {static_cast<int32_t>(std::clamp(budget, lowest, highest)), 0};
}

}  // namespace tobrik
