// The UCI time plan: a share of the clock with most of the increment, never more than a small
// share of what is left (not even just before a time control), the overhead kept on the
// clock; a fixed time used whole, and the other limits passed through.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "position/capacity.h"
#include "search/search.h"
#include "uci/time_control.h"

namespace tobrik::uci {
namespace {

GoArguments clock(int64_t white, int64_t black, int64_t inc = 0, int64_t moves = 0) {
  GoArguments go;
  go.time[0] = white;
  go.time[1] = black;
  go.increment[0] = go.increment[1] = inc;
  go.moves_to_go = moves;
  return go;
}

TEST(UciTimeControl, TheClockGivesATargetAndAHardLimit) {
  struct Case { const char* what; GoArguments go; int side; int32_t soft; int64_t hard; };
  const Case cases[] = {
      // 40 moves in 2 minutes: 119,970 usable over 40 + 2 moves, a target of 2,856.
      {"40/120, first move", clock(120000, 1, 0, 40), 0, 856, 4998},
      {"Black's own clock", clock(1, 120000, 0, 40), 1, 856, 4998},
      {"movestogo above 50 counts as 50", clock(120000, 120000, 0, 90), 0, 692, 4037},
      // The last moves before the control: a twelfth of the 7,845 usable at most, an eighth
      // as the hard limit, however soon the clock is filled again.
      {"movestogo 1", clock(7875, 7875, 0, 1), 0, 195, 980},
      {"movestogo 2", clock(10750, 10750, 0, 2), 0, 267, 1340},
      {"movestogo 5", clock(20000, 20000, 0, 5), 0, 499, 2496},
      // Sudden death: a fiftieth of what is usable.
      {"5 minutes", clock(300000, 300000), 0, 1799, 10498},
      {"1 second", clock(1000, 1000), 1, 5, 33},
      // An increment: three quarters of it on top, within the twelfth and the eighth.
      {"10 s + 1 s", clock(10000, 10000, 1000), 0, 249, 1246},
      {"1 s + 0.1 s", clock(1000, 1000, 100), 0, 24, 121},
      {"60 s + 1 s", clock(60000, 60000, 1000), 0, 584, 3410},
      {"an increment beyond the clock", clock(1000, 1000, 100000), 0, 24, 121},
      // No more than the overhead left: move at once.
      {"20 ms", clock(20, 20), 0, 1, 1},
      {"30 ms, the overhead", clock(30, 30, 1000), 0, 1, 1},
      {"an empty clock", clock(0, 0), 1, 1, 1},
      {"31 ms", clock(31, 31), 0, 1, 1},
      // A clock of 2^50 ms (go's ceiling): the target beyond the longest budget of a search.
      {"a huge clock", clock(int64_t{1} << 50, 1, int64_t{1} << 50), 0, START_MAX_TIME,
       std::min<int64_t>(((int64_t{1} << 50) - 30) / 8, ((int64_t{1} << 50) - 30) / 12 * 7 / 4)},
  };
  for (const Case& c : cases) {
    const SearchPlan plan = plan_search(c.go, c.side, 30);
    EXPECT_EQ(plan.soft_ms, c.soft) << c.what;
    EXPECT_EQ(plan.hard_ms, c.hard) << c.what;
    EXPECT_EQ(plan.depth, MAX_SEARCH_DEPTH) << c.what;
    EXPECT_FALSE(plan.wait_for_stop) << c.what;
  }
}

TEST(UciTimeControl, InSuddenDeathAMoveTakesAtMostThreeAndAHalfPercentOfTheClock) {
  // A GUI's blitz game (go wtime/btime, no movestogo, no increment): no move past 3.5 % of
  // the clock, and a further iteration starts only within 0.6 % of it.
  for (int64_t left = 1000; left <= 10800000; left = left * 3 / 2) {
    const SearchPlan plan = plan_search(clock(left, left), 0, 30);
    EXPECT_LE(plan.hard_ms * 1000, left * 35) << left;
    EXPECT_LE(plan.soft_ms * 1000, left * 6) << left;
  }
}

TEST(UciTimeControl, NoMoveTakesMoreThanAnEighthOfWhatIsLeft) {
  // Every combination of clock, increment, moves to go and overhead: the hard limit is within
  // an eighth of the clock less the overhead, and a further iteration starts only well
  // before it.
  for (int64_t left : {0, 1, 29, 31, 45, 100, 250, 1000, 7875, 60000, 300000, 10800000})
    for (int64_t inc : {0, 10, 100, 1000, 30000})
      for (int64_t moves : {0, 1, 2, 3, 10, 40, 1000})
        for (int64_t overhead : {0, 30, 500}) {
          const SearchPlan plan = plan_search(clock(left, left, inc, moves), 0, overhead);
          const int64_t usable = left - overhead;
          EXPECT_GE(plan.soft_ms, 1);
          EXPECT_GE(plan.hard_ms, 1);
          EXPECT_LE(plan.hard_ms, std::max<int64_t>(usable / HARD_SHARE, 1))
              << left << " + " << inc << " movestogo " << moves << " overhead " << overhead;
          EXPECT_LE(plan.soft_ms * 2, std::max<int64_t>(plan.hard_ms, 2));
        }
}

// Plays `count` moves of one side on the plan, each taking `spend` of its plan (the target
// its soft limit stands for, or the hard limit) plus `lag` ms that the GUI and the pipe lose;
// the clock is filled by `base` after every `per_period` moves. Returns the lowest clock seen
// after a move, and the clock left just before each control in `at_controls`.
enum class Spend { target, hard };
int64_t play(int64_t base, int64_t inc, int64_t per_period, int count, Spend spend, int64_t lag,
             std::vector<int64_t>* at_controls = nullptr) {
  int64_t left = base, lowest = base;
  for (int n = 0; n < count; n++) {
    const int64_t to_go = per_period ? per_period - n % per_period : 0;
    const SearchPlan plan = plan_search(clock(left, left, inc, to_go), 0, 30);
    left -= (spend == Spend::target ? int64_t{plan.soft_ms} * 10 / SOFT_TARGET_TENTHS : plan.hard_ms) + lag;
    lowest = std::min(lowest, left);
    left += inc;
    if (to_go == 1) {
      if (at_controls) at_controls->push_back(left);
      left += base;
    }
  }
  return lowest;
}

TEST(UciTimeControl, AGameOnThePlanKeepsTimeOnTheClock) {
  // 40 moves in 2 minutes, three periods, each move taking its target: every control is
  // reached with a good part of the period still on the clock (the plan that spent the rest
  // on the last moves reached them with a second or less).
  std::vector<int64_t> controls;
  play(120000, 0, 40, 120, Spend::target, 5, &controls);
  ASSERT_EQ(controls.size(), 3u);
  for (int64_t left : controls) {
    EXPECT_GE(left, 6000);
    EXPECT_LE(left, 30000);  // and not most of it unused
  }
  // Sudden death, 5 minutes: after 80 moves at the target more than a tenth is left, after
  // 150 still some seconds.
  EXPECT_GE(play(300000, 0, 0, 80, Spend::target, 5), 30000);
  EXPECT_GE(play(300000, 0, 0, 150, Spend::target, 5), 3000);
  // With an increment the clock holds up: 1 s + 0.1 s over 200 moves.
  EXPECT_GE(play(1000, 100, 0, 200, Spend::target, 5), 500);
  EXPECT_GE(play(10000, 1000, 0, 200, Spend::target, 5), 5000);

  // The worst case, every move running to its hard limit and losing a further 20 ms: no
  // flag where the clock is filled again, by the control or the increment.
  EXPECT_GT(play(120000, 0, 40, 200, Spend::hard, 20), 0);
  EXPECT_GT(play(2000, 0, 2, 200, Spend::hard, 20), 0);
  EXPECT_GT(play(1000, 100, 0, 200, Spend::hard, 20), 0);
  // In sudden death nothing fills the clock: it shrinks by a share on every move and lasts
  // as long as the delays leave it; moves at their target with 5 ms lost on each last 200.
  EXPECT_GT(play(300000, 0, 0, 200, Spend::target, 5), 0);
  EXPECT_GT(play(60000, 0, 0, 200, Spend::target, 5), 0);
}

TEST(UciTimeControl, FixedTimeDepthNodesAndInfinite) {
  GoArguments go;
  go.move_time = 300;
  SearchPlan plan = plan_search(go, 0, 30);
  EXPECT_EQ(plan.soft_ms, 270);
  EXPECT_EQ(plan.hard_ms, 270);
  go.move_time = 40;  // shorter than twice the overhead: half of it
  EXPECT_EQ(plan_search(go, 0, 30).hard_ms, 20);

  // With the clock too, the tighter limit holds.
  go = clock(1000, 1000);
  go.move_time = 5000;
  EXPECT_EQ(plan_search(go, 0, 30).hard_ms, 33);
  go.move_time = 50;
  EXPECT_EQ(plan_search(go, 0, 30).hard_ms, 25);

  go = GoArguments{};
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
