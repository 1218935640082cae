// The levels: the table from rating to parameters, and the rule that chooses among the best
// root moves (the margin's floor, the temperature, the draw).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "position/hash.h"
#include "search/modern/level.h"

namespace tobrik::testing {
namespace {

using modern::level_choice;
using modern::level_parameters;
using modern::LevelParameters;

// Lines with the given scores, best first, each of one made-up move.
std::vector<RootLine> lines_of(const std::vector<int32_t>& scores) {
  std::vector<RootLine> lines;
  for (size_t k = 0; k < scores.size(); k++) lines.push_back({scores[k], 1, {static_cast<Move>(k + 1)}});
  return lines;
}

// How often each line is chosen over draws from the generator's states.
std::vector<int> choices(const std::vector<RootLine>& lines, const LevelParameters& p, int draws) {
  std::vector<int> count(lines.size(), 0);
  Random random(12345);
  for (int i = 0; i < draws; i++)
    count[level_choice(lines.data(), static_cast<int>(lines.size()), p, static_cast<uint32_t>(random.next()))]++;
  return count;
}

TEST(LevelTable, RowsRiseInStrengthAndTheTopIsFullStrength) {
  const auto& table = modern::LEVEL_TABLE;
  EXPECT_EQ(table[0].elo, modern::MIN_LEVEL_ELO);
  const auto& top = table[std::size(table) - 1];
  EXPECT_EQ(top.elo, modern::MAX_LEVEL_ELO);
  EXPECT_EQ(top.parameters.nodes, 0u);
  EXPECT_EQ(top.parameters.temperature, 0);
  for (size_t i = 1; i + 1 < std::size(table); i++) {
    const LevelParameters &a = table[i - 1].parameters, &b = table[i].parameters;
    EXPECT_LT(table[i - 1].elo, table[i].elo);
    EXPECT_LT(a.nodes, b.nodes);
    EXPECT_GE(a.temperature, b.temperature);
    EXPECT_GE(a.margin, b.margin);
    EXPECT_GE(a.lines, b.lines);
    EXPECT_LE(a.lines, modern::MAX_LEVEL_LINES);
  }
}

TEST(LevelTable, InterpolatesBetweenRowsAndClampsOutside) {
  const auto& table = modern::LEVEL_TABLE;
  for (const auto& row : table) {
    const LevelParameters p = level_parameters(row.elo);
    EXPECT_EQ(p.nodes, row.parameters.nodes) << row.elo;
    EXPECT_EQ(p.temperature, row.parameters.temperature) << row.elo;
    EXPECT_EQ(p.margin, row.parameters.margin) << row.elo;
    EXPECT_EQ(p.lines, row.parameters.lines) << row.elo;
  }
  EXPECT_EQ(level_parameters(0).nodes, table[0].parameters.nodes);
  EXPECT_EQ(level_parameters(-100000).nodes, table[0].parameters.nodes);
  EXPECT_EQ(level_parameters(100000).nodes, 0u);
  // Every rating in the span: the budget never falls as the rating rises (below full
  // strength), nor do the temperature and the margin rise.
  LevelParameters last = level_parameters(modern::MIN_LEVEL_ELO);
  for (int elo = modern::MIN_LEVEL_ELO + 1; elo < modern::MAX_LEVEL_ELO; elo++) {
    const LevelParameters p = level_parameters(elo);
    ASSERT_GE(p.nodes, last.nodes) << elo;
    ASSERT_GT(p.nodes, 0u) << elo;
    ASSERT_LE(p.temperature, last.temperature) << elo;
    ASSERT_LE(p.margin, last.margin) << elo;
    ASSERT_GE(p.lines, 1) << elo;
    last = p;
  }
  // Halfway between two rows, the budget is the geometric mean.
  const auto &a = table[1], &b = table[2];
  const double mean = std::sqrt(static_cast<double>(a.parameters.nodes) * static_cast<double>(b.parameters.nodes));
  EXPECT_NEAR(static_cast<double>(level_parameters((a.elo + b.elo) / 2).nodes), mean, 1.0);
}

TEST(LevelChoice, NeverAMoveWorseThanTheMargin) {
  const LevelParameters p{1000, 5, 200, 60};
  // The best move, one within the margin, one just past it, and two far below.
  const auto lines = lines_of({40, 0, -21, -300, -30000});
  const std::vector<int> seen = choices(lines, p, 20000);
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_EQ(seen[2], 0);
  EXPECT_EQ(seen[3], 0);
  EXPECT_EQ(seen[4], 0);
  // A mate is beyond any margin: it is always played.
  const auto mating = lines_of({MATE_SCORE - 2, 500, 490});
  EXPECT_EQ(choices(mating, {1000, 5, 10000, 1000}, 2000)[0], 2000);
}

TEST(LevelChoice, WeightsFollowTheTemperature) {
  // Equal scores: each line about equally often; 50 cp worse at a temperature of 50: 1/e as
  // often as the best.
  const std::vector<int> even = choices(lines_of({10, 10, 10, 10}), {1000, 4, 50, 100}, 40000);
  for (int n : even) EXPECT_NEAR(n, 10000, 500);
  const std::vector<int> tilted = choices(lines_of({10, -40}), {1000, 2, 50, 100}, 40000);
  EXPECT_NEAR(static_cast<double>(tilted[1]) / tilted[0], 0.3679, 0.03);
  // No temperature, one line or one candidate: the best.
  EXPECT_EQ(choices(lines_of({10, 10}), {1000, 2, 0, 100}, 100)[0], 100);
  EXPECT_EQ(choices(lines_of({10}), {1000, 3, 50, 100}, 100)[0], 100);
  // Only the level's own number of lines counts, whatever more the search reported.
  EXPECT_EQ(choices(lines_of({10, 10, 10}), {1000, 1, 50, 100}, 100)[0], 100);
}

TEST(LevelChoice, AHigherLevelPlaysTheBestMoveMoreOften) {
  const auto lines = lines_of({30, 22, 10, -10, -40});
  int last = -1;
  for (const int elo : {800, 1200, 1600, 2000, 2100, 2200}) {
    const int best = choices(lines, level_parameters(elo), 10000)[0];
    EXPECT_GT(best, last) << elo;
    last = best;
  }
  EXPECT_EQ(last, 10000);
}

TEST(LevelChoice, TheDrawDecidesAlone) {
  const auto lines = lines_of({0, 0, 0});
  const LevelParameters p{1000, 3, 100, 100};
  EXPECT_EQ(level_choice(lines.data(), 3, p, 0), 0);
  EXPECT_EQ(level_choice(lines.data(), 3, p, 2147483646u), 2);
  EXPECT_EQ(level_choice(lines.data(), 3, p, 0xffffffffu), level_choice(lines.data(), 3, p, 0xffffffffu));
}

}  // namespace
}  // namespace tobrik::testing
