#include "uci/time_control.h"

#include <algorithm>

#include "position/capacity.h"
#include "search/search.h"

namespace tobrik::uci {

SearchPlan plan_search(const GoArguments& go, int side, int64_t overhead) {
  SearchPlan plan{MAX_SEARCH_DEPTH, START_MAX_TIME, 0, 0, go.infinite};
  if (go.depth > 0) plan.depth = static_cast<int32_t>(std::min<int64_t>(go.depth, MAX_SEARCH_DEPTH));
  if (go.nodes > 0) plan.nodes = static_cast<uint64_t>(go.nodes);
  overhead = std::max<int64_t>(overhead, 0);

  int64_t soft = START_MAX_TIME, hard = 0;
  auto limit = [&](int64_t s, int64_t h) {
    soft = std::min(soft, s);
    hard = hard == 0 ? h : std::min(hard, h);
  };
  if (!go.infinite && go.time[side] >= 0) {
    // The clock (at most 2^50 ms, as go reads it): the overhead stays on it as the margin for
    // the GUI's and the pipe's delays; the move's share comes out of the rest.
    const int64_t usable = go.time[side] - overhead;
    if (usable <= 0) {
      limit(1, 1);  // the overhead would eat the move: answer at once
    } else {
      const int64_t moves = go.moves_to_go > 0
                                ? std::min(go.moves_to_go, MAX_MOVES_TO_GO) + RESERVE_MOVES
                                : SUDDEN_DEATH_MOVES;
      const int64_t increment = std::max<int64_t>(go.increment[side], 0);
      const int64_t target = std::min(usable / moves + increment * 3 / 4, usable / TARGET_SHARE);
      const int64_t longest = std::min(target * HARD_TARGET_QUARTERS / 4, usable / HARD_SHARE);
      limit(std::max<int64_t>(target * SOFT_TARGET_TENTHS / 10, 1), std::max<int64_t>(longest, 1));
    }
  }
  if (!go.infinite && go.move_time >= 0) {
    // A fixed time: all of it but the overhead (half of it when it is that short).
    const int64_t t = go.move_time > 2 * overhead ? go.move_time - overhead : go.move_time / 2;
    limit(std::max<int64_t>(t, 1), std::max<int64_t>(t, 1));
  }
  plan.soft_ms = static_cast<int32_t>(std::clamp<int64_t>(soft, 1, START_MAX_TIME));
  plan.hard_ms = hard;
  return plan;
}

}  // namespace tobrik::uci
