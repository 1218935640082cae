// The modern evaluation's trace, which the tuner (tools/tune.cpp) fits: the counts it gives,
// times the values, are the evaluation, in every position and both variants. A term that
// added to the score without telling the trace would be fitted wrongly.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "eval/modern_eval.h"
#include "eval/modern_eval_terms.h"
#include "position/movegen.h"
#include "support.h"
#include "tools/bench_positions.h"

namespace tobrik::testing {
namespace {

// The evaluation against its trace, in a position and in each one a move away.
void expect_traced(const char* fen, bool km) {
  const GamePosition root = position_of(fen, km);
  std::vector<GamePosition> positions{root};
  for (const MoveEntry& e : LegalMoves(root)) {
    GamePosition next = root;
    next.make_move(e.move);
    positions.push_back(next);
  }
  const modern::EvalParams& params = modern::EVAL_PARAMS[km];
  for (const Position& pos : positions) {
    modern::terms::CountingTrace trace(params);
    const int32_t score = km ? modern::terms::evaluate<true>(pos, trace) : modern::terms::evaluate<false>(pos, trace);
    EXPECT_EQ(score, modern::evaluate(pos)) << fen;
    const int32_t traced = std::clamp(modern::terms::traced_score(trace, params, modern::game_phase(pos)),
                                      -modern::EVAL_BOUND, modern::EVAL_BOUND);
    EXPECT_EQ(pos.side_to_move() == 0 ? traced : -traced, score) << fen << (km ? " knightmate" : "");
  }
}

TEST(ModernEvaluation, TraceGivesTheScore) {
  for (const BenchPosition& p : bench_positions) expect_traced(p.fen, p.knightmate);
  // The king under attack (the fixed part), leads that material cannot win (the divisors),
  // passed pawns with their kings, in both variants.
  const char* fens[] = {
      "r1b2rk1/ppq2ppp/2n1p3/3pP1N1/3P2Q1/2PB4/P4PPP/R1B2RK1 w - -",
      "8/8/4k3/8/8/3BK3/8/8 w - -",
      "8/8/4k3/3r4/8/3RK3/3N4/8 b - -",
      "8/5k2/8/2P5/8/8/5K2/8 w - -",
      "6k1/5ppp/8/1P6/8/8/5PPP/6K1 b - -",
  };
  for (const char* fen : fens)
    for (const bool km : {false, true}) expect_traced(fen, km);
}

}  // namespace
}  // namespace tobrik::testing
