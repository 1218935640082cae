// Helpers of the search tests: a search with its own table and stop flag, and ways to give it
// the noise seed and the history counters a test needs through its public interface.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "eval/pst.h"
#include "position_helpers.h"
#include "search/search.h"
#include "search/table.h"

namespace tobrik::testing {

struct Engine {
  std::unique_ptr<TranspositionTable> table = std::make_unique<TranspositionTable>();
  StopFlag stop{false};  // the search stops while it is set
  std::unique_ptr<Search> search = std::make_unique<Search>(*table, &stop);

  // The quiescence and full-width searches by themselves evaluate with the noise seed of
  // the last run: a run that searches nothing sets it.
  void set_noise_seed(uint32_t seed) {
    SearchRequest request;
    request.limits.depth = 0;
    request.game.noise_seed = seed;
    search->run(GamePosition(), request);
  }

  // An empty table and empty history counters.
  void clear() {
    table->clear();
    search->clear_history();
  }

  // Raises the history counter of the one legal move of the position by `times`: each
  // full-width search of depth 1 credits its best move once (and a node in check, which
  // extends, its child's best move too). The table is left empty.
  void credit(const char* fen, const char* move, int times) {
    GamePosition pos = position_of(fen);
    SquareValues pos_pst;
    prepare_pst(pos, pos_pst);
    const LegalMoves legal(pos);
    ASSERT_EQ(legal.size(), 1) << fen;
    ASSERT_EQ(text_of(pos, legal.begin()->move), move) << fen;
    const Move m = legal.begin()->move;
    const uint16_t before = search->history()[m & SQUARES_MASK];
    for (int i = 0; i < times; i++) {
      table->clear();
      search->alpha_beta(pos, 1, -INF_SCORE, INF_SCORE);
    }
    table->clear();
    ASSERT_EQ(search->history()[m & SQUARES_MASK], before + times) << move;
  }
};

// Positions with one legal move each, for Engine::credit.
constexpr char ONLY_H2H3[] = "7k/1r6/8/8/7p/p7/P6P/K7 w - -";
constexpr char ONLY_A2A3[] = "7k/6r1/8/8/p7/7p/P6P/7K w - -";
// White in check from the rook on a8 (or b8), the king on h8 shut in by the rook and the
// black king: only the rook on a1 (or b1) answers, by taking.
constexpr char ONLY_A1A8[] = "r6K/8/7k/8/8/8/8/R7 w - -";
constexpr char ONLY_B1B8[] = "1r5K/8/7k/8/8/8/8/1R6 w - -";

}  // namespace tobrik::testing
