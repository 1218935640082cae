#include "uci/time_control.h"

#include <algorithm>

#include "position/capacity.h"
#include "search/search.h"

namespace tobrik::uci {

search_plan plan_search(const go_arguments& go, int side, int64_t overhead) {
  search_plan plan{MAX_SEARCH_DEPTH, START_MAX_TIME, 0, 0, go.infinite};
  if (go.depth > 0) plan.depth = static_cast<int32_t>(std::min<int64_t>(go.depth, MAX_SEARCH_DEPTH));
  if (go.nodes > 0) plan.nodes = static_cast<uint64_t>(go.nodes);
  overhead = std::max<int64_t>(overhead, 0);

  int64_t soft = START_MAX_TIME, hard = 0;
  auto limit = [&](int64_t s, int64_t h) {
    soft = std::min(soft, s);
    hard = hard == 0 ? h : std::min(hard, h);
  };
  if (!go.infinite && go.time[side] >= 0) {
    // The clock: keep the overhead and a twentieth of what is left as the margin for the
    // GUI's delays, and plan a share of the rest plus most of the increment.
    const int64_t left = go.time[side];
    const int64_t usable = std::max<int64_t>(left - overhead - left / 20, 1);
    const int64_t moves = go.moves_to_go > 0 ? std::min(go.moves_to_go, MAX_MOVES_TO_GO)
                                             : DEFAULT_MOVES_TO_GO;
    const int64_t increment = std::max<int64_t>(go.increment[side], 0);
    // No move spends more than half of what is usable, not even the last one before the
    // time control, when the clock is filled again: the GUI's delays would be all that is left.
    const int64_t cap = std::max<int64_t>(usable / 2, 1);
    const int64_t target = std::min(usable / moves + increment * 3 / 4, cap);
    limit(std::max<int64_t>(target / 2, 1), std::max<int64_t>(std::min(target * HARD_TARGETS, cap), 1));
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
