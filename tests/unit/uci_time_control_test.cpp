// The UCI time plan: a share of the clock with most of the increment, a hard limit inside
// the clock less its margin, a fixed time used whole, and the other limits passed through.
#include <gtest/gtest.h>

#include "position/capacity.h"
#include "search/search.h"
#include "uci/time_control.h"

namespace tobrik::uci {
namespace {

go_arguments clock(int64_t white, int64_t black, int64_t inc = 0, int64_t moves = 0) {
  go_arguments go;
  go.time[0] = white;
  go.time[1] = black;
  go.increment[0] = go.increment[1] = inc;
  go.moves_to_go = moves;
  return go;
}

TEST(UciTimeControl, TheClockGivesATargetAndAHardLimitInsideIt) {
  struct Case { go_arguments go; int side; int32_t soft; int64_t hard; };
  const Case cases[] = {
      // 120 s for 40 moves: 113,970 usable (less the overhead and a twentieth), a target of 2,849.
      {clock(120000, 1, 0, 40), 0, 1424, 8547},
      {clock(1, 120000, 0, 40), 1, 1424, 8547},     // Black's own clock
      // Sudden death, 1 s: 920 usable over 30 moves.
      {clock(1000, 1000), 0, 15, 90},
      // An increment: three quarters of it on top of the share.
      {clock(10000, 10000, 1000), 0, (9470 / 30 + 750) / 2, (9470 / 30 + 750) * 3},
      // Even the last move of a period spends at most half of what is usable.
      {clock(2000, 2000, 0, 1), 0, 467, 935},
      // Less than the overhead: move at once.
      {clock(20, 20), 0, 1, 1},
      {clock(0, 0), 1, 1, 1},
      // An increment beyond the clock is capped at half of what is usable.
      {clock(1000, 1000, 100000), 0, 230, 460},
  };
  for (const Case& c : cases) {
    const search_plan plan = plan_search(c.go, c.side, 30);
    EXPECT_EQ(plan.soft_ms, c.soft) << c.go.time[c.side];
    EXPECT_EQ(plan.hard_ms, c.hard) << c.go.time[c.side];
    EXPECT_LT(plan.hard_ms, std::max<int64_t>(c.go.time[c.side], 2));
    EXPECT_EQ(plan.depth, MAX_SEARCH_DEPTH);
    EXPECT_FALSE(plan.wait_for_stop);
  }
}

TEST(UciTimeControl, FixedTimeDepthNodesAndInfinite) {
  go_arguments go;
  go.move_time = 300;
  search_plan plan = plan_search(go, 0, 30);
  EXPECT_EQ(plan.soft_ms, 270);
  EXPECT_EQ(plan.hard_ms, 270);
  go.move_time = 40;  // shorter than twice the overhead: half of it
  EXPECT_EQ(plan_search(go, 0, 30).hard_ms, 20);

  // With the clock too, the tighter limit holds.
  go = clock(1000, 1000);
  go.move_time = 5000;
  EXPECT_EQ(plan_search(go, 0, 30).hard_ms, 90);

  go = go_arguments{};
  go.depth = 100;
  go.nodes = 5000;
  plan = plan_search(go, 0, 30);
  EXPECT_EQ(plan.depth, MAX_SEARCH_DEPTH);
  EXPECT_EQ(plan.nodes, 5000u);
  EXPECT_EQ(plan.hard_ms, 0);
  EXPECT_EQ(plan.soft_ms, START_MAX_TIME);

  // Infinite: no time limit whatever the clock says, and bestmove waits for stop.
  go = clock(1000, 1000);
  go.infinite = true;
  go.depth = 3;
  plan = plan_search(go, 0, 30);
  EXPECT_EQ(plan.depth, 3);
  EXPECT_EQ(plan.hard_ms, 0);
  EXPECT_TRUE(plan.wait_for_stop);
}

}  // namespace
}  // namespace tobrik::uci
