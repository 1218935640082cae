/*
 * Turns a rating into search parameters, and later a random draw into one of the search's best
 * root moves. The parameters from the first step feed the second, whose cutoff and weights come
 * from them. Neither step keeps any state, so equal inputs give equal choices.
 */
#include "search/modern/level.h"

#include <algorithm>
#include <cmath>

namespace tobrik::modern {

namespace {

constexpr int TABLE_ROWS = static_cast<int>(sizeof(LEVEL_TABLE) / sizeof(LEVEL_TABLE[0]));
// The draw's span: the random generator's states lie in [1, 2^31 - 2].
constexpr double DRAW_SPAN = 2147483647.0;

// The budget a row stands for in the interpolation: full strength's, nominally.
double nominal_nodes(const LevelParameters& p) {
  return static_cast<double>(p.nodes == 0 ? FULL_STRENGTH_NODES : p.nodes);
}

// a + (b - a) * t, rounded to the nearest whole number.
int blend(int a, int b, double t) { return static_cast<int>(std::lround(a + (b - a) * t)); }

}  // namespace

LevelParameters level_parameters(int elo) {
  elo = std::clamp(elo, MIN_LEVEL_ELO, MAX_LEVEL_ELO);
  int i = 0;
  while (i + 1 < TABLE_ROWS && LEVEL_TABLE[i + 1].elo <= elo) i++;
  const LevelRow& low = LEVEL_TABLE[i];
  // Exact rows return unblended, so only the top rating yields the 0 that means no budget.
  if (i + 1 == TABLE_ROWS || low.elo == elo) return low.parameters;
  const LevelRow& high = LEVEL_TABLE[i + 1];
  const double t = static_cast<double>(elo - low.elo) / (high.elo - low.elo);
  const LevelParameters& a = low.parameters;
  const LevelParameters& b = high.parameters;
  // For 1600, t is 0.5 between 8000 and 34000 nodes, giving about 16492, with 4 lines, temperature
  // 36 and margin 71.
  const double nodes = nominal_nodes(a) * std::pow(nominal_nodes(b) / nominal_nodes(a), t);
  return {static_cast<uint64_t>(std::llround(nodes)), blend(a.lines, b.lines, t),
          blend(a.temperature, b.temperature, t), blend(a.margin, b.margin, t)};
}

int level_choice(const RootLine* lines, int count, const LevelParameters& level, uint32_t draw) {
  if (count <= 1 || level.temperature <= 0) return 0;
  count = std::min({count, std::max(level.lines, 1), MAX_MULTI_PV});
  const int64_t best = lines[0].score;
  double weights[MAX_MULTI_PV];
  double total = 0;
  for (int k = 0; k < count; k++) {
    const int64_t worse = best - lines[k].score;
    // A line scoring above the first counts as its equal, so no weight exceeds 1.
    const double below = static_cast<double>(std::max<int64_t>(worse, 0));
    weights[k] = worse > level.margin ? 0.0 : std::exp(-below / level.temperature);
    total += weights[k];
  }
  double point = static_cast<double>(draw % 2147483647u) / DRAW_SPAN * total;
  int chosen = 0;
  for (int k = 0; k < count; k++) {
    if (weights[k] == 0.0) continue;
    // Set before the test, so if rounding leaves point past the last weight, the last move within
    // the margin is still chosen.
    chosen = k;
    if (point < weights[k]) break;
    point -= weights[k];
  }
  return chosen;
}

}  // namespace tobrik::modern
