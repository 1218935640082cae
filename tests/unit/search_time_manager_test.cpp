// The time manager's plans. The UCI one: a share of the clock with most of the increment,
// never more than a small share of what is left (not even just before a time control), the
// overhead kept on the clock; a fixed time used whole. The console's: xboard's "time" and
// "st" as the console program has always turned them into its budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "position/capacity.h"
#include "search/search.h"
#include "search/time_manager.h"

namespace tobrik {
namespace {

ClockReading clock(int64_t left, int64_t inc = 0, int64_t moves = 0, int64_t overhead = 30) {
  ClockReading c;
  c.time_left = left;
  c.increment = inc;
  c.moves_to_go = moves;
  c.overhead = overhead;
  return c;
}

TEST(UciTimePlan, TheClockGivesATargetAndAHardLimit) {
  struct Case { const char* what; ClockReading clock; int32_t soft; int64_t hard; };
  const Case cases[] = {
      // 40 moves in 2 minutes: 119,970 usable over 40 + 2 moves, a target of 2,856.
      {"40/120, first move", clock(120000, 0, 40), 856, 4998},
      {"movestogo above 50 counts as 50", clock(120000, 0, 90), 692, 4037},
      // The last moves before the control: a twelfth of the 7,845 usable at most, an eighth
      // as the hard limit, however soon the clock is filled again.
      {"movestogo 1", clock(7875, 0, 1), 195, 980},
      {"movestogo 2", clock(10750, 0, 2), 267, 1340},
      {"movestogo 5", clock(20000, 0, 5), 499, 2496},
      // Sudden death: a fiftieth of what is usable.
      {"5 minutes", clock(300000), 1799, 10498},
      {"1 second", clock(1000), 5, 33},
      // An increment: three quarters of it on top, within the twelfth and the eighth.
      {"10 s + 1 s", clock(10000, 1000), 249, 1246},
      {"1 s + 0.1 s", clock(1000, 100), 24, 121},
      {"60 s + 1 s", clock(60000, 1000), 584, 3410},
      {"an increment beyond the clock", clock(1000, 100000), 24, 121},
      // No more than the overhead left: move at once.
      {"20 ms", clock(20), 1, 1},
      {"30 ms, the overhead", clock(30, 1000), 1, 1},
      {"an empty clock", clock(0), 1, 1},
      {"31 ms", clock(31), 1, 1},
      // A clock of 2^50 ms (go's ceiling): the target beyond the longest budget of a search.
      {"a huge clock", clock(int64_t{1} << 50, int64_t{1} << 50), START_MAX_TIME,
       std::min<int64_t>(((int64_t{1} << 50) - 30) / 8, ((int64_t{1} << 50) - 30) / 12 * 7 / 4)},
  };
  for (const Case& c : cases) {
    const TimePlan plan = uci_time_plan(c.clock);
    EXPECT_EQ(plan.soft_ms, c.soft) << c.what;
    EXPECT_EQ(plan.hard_ms, c.hard) << c.what;
  }
}

TEST(UciTimePlan, InSuddenDeathAMoveTakesAtMostThreeAndAHalfPercentOfTheClock) {
  // A GUI's blitz game (go wtime/btime, no movestogo, no increment): no move past 3.5 % of
  // the clock, and a further iteration starts only within 0.6 % of it.
  for (int64_t left = 1000; left <= 10800000; left = left * 3 / 2) {
    const TimePlan plan = uci_time_plan(clock(left));
    EXPECT_LE(plan.hard_ms * 1000, left * 35) << left;
    EXPECT_LE(plan.soft_ms * 1000, left * 6) << left;
  }
}

TEST(UciTimePlan, NoMoveTakesMoreThanAnEighthOfWhatIsLeft) {
  // Every combination of clock, increment, moves to go and overhead: the hard limit is within
  // an eighth of the clock less the overhead, and a further iteration starts only well
  // before it.
  for (int64_t left : {0, 1, 29, 31, 45, 100, 250, 1000, 7875, 60000, 300000, 10800000})
    for (int64_t inc : {0, 10, 100, 1000, 30000})
      for (int64_t moves : {0, 1, 2, 3, 10, 40, 1000})
        for (int64_t overhead : {0, 30, 500}) {
          const TimePlan plan = uci_time_plan(clock(left, inc, moves, overhead));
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
    const TimePlan plan = uci_time_plan(clock(left, inc, to_go));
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

TEST(UciTimePlan, AGameOnThePlanKeepsTimeOnTheClock) {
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

TEST(UciTimePlan, FixedTimeAndNoClock) {
  ClockReading c;
  c.overhead = 30;
  c.move_time = 300;
  TimePlan plan = uci_time_plan(c);
  EXPECT_EQ(plan.soft_ms, 270);
  EXPECT_EQ(plan.hard_ms, 270);
  c.move_time = 40;  // shorter than twice the overhead: half of it
  EXPECT_EQ(uci_time_plan(c).hard_ms, 20);

  // With the clock too, the tighter limit holds.
  c = clock(1000);
  c.move_time = 5000;
  EXPECT_EQ(uci_time_plan(c).hard_ms, 33);
  c.move_time = 50;
  EXPECT_EQ(uci_time_plan(c).hard_ms, 25);

  // Neither (an infinite search, or depth and nodes alone): the longest budget, no hard limit.
  plan = uci_time_plan(ClockReading{});
  EXPECT_EQ(plan.hard_ms, 0);
  EXPECT_EQ(plan.soft_ms, START_MAX_TIME);
}

TEST(ConsoleTimePlan, XboardsTimeAndStGiveTheConsolesBudget) {
  // "time N" (centiseconds, read saturated to 32 bits, negative ones too): 35/300 of N below
  // 8,000, 37/300 from there, as the console has always planned; no hard limit.
  for (int64_t n : {int64_t{-2147483648}, int64_t{-8000}, int64_t{-5}, int64_t{0}, int64_t{1}, int64_t{299},
                    int64_t{7999}, int64_t{8000}, int64_t{12000}, int64_t{2147483647}}) {
    ClockReading c;
    c.time_left = n * 10;
    const TimePlan plan = console_time_plan(c);
    EXPECT_EQ(plan.soft_ms, n < 8000 ? n * 35 / 300 : n * 37 / 300) << n;
    EXPECT_EQ(plan.hard_ms, 0) << n;
  }
  ClockReading c;
  c.time_left = 12000 * 10;  // 40 moves in 2 minutes: about an eightieth
  EXPECT_EQ(console_time_plan(c).soft_ms, 1480);
  // "st N": N seconds whole, saturated to the budget's 32 bits; a fixed time wins over a clock.
  const struct { int64_t ms; int32_t budget; } fixed[] = {
      {5000, 5000}, {0, 0}, {-3000, -3000}, {int64_t{2147483647} * 1000, 2147483647},
      {int64_t{-2147483648} * 1000, -2147483647 - 1}};
  for (const auto& f : fixed) {
    ClockReading st;
    st.move_time = f.ms;
    st.time_left = 100000;
    EXPECT_EQ(console_time_plan(st).soft_ms, f.budget) << f.ms;
  }
}

}  // namespace
}  // namespace tobrik
