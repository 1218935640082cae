// The engine's search against the plain reference search of tests/reference: both must find
// the same nodes, score, best move and line at every iteration.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "position_helpers.h"
#include "reference/reference_search.h"
#include "search/search.h"
#include "tools/bench_positions.h"

namespace tobrik::testing {
namespace {

// An iteration as both searches report it.
struct Step {
  int depth;
  int32_t score;
  uint64_t nodes;
  Move best_move;
  std::vector<Move> line;
  bool operator==(const Step&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Step& s) {
  out << "depth " << s.depth << " score " << s.score << " nodes " << s.nodes << " best " << s.best_move << " line";
  for (const Move m : s.line) out << ' ' << m;
  return out;
}

class Recorder : public SearchObserver {
 public:
  std::vector<Step> steps;
  void iteration_done(const Iteration& it) override {
    steps.push_back({it.depth, it.score, it.nodes, it.best_move, std::vector<Move>(it.line, it.line + it.line_length)});
  }
};

// What one search of a position gave.
struct Outcome {
  Move move;
  int32_t score;
  uint64_t nodes;
  std::vector<Step> steps;
};

// The engine's search and the reference, each with the console's table and its own history
// counters, searching as the computer's turn (clear first) or as "test" (no clearing).
struct BothSearches {
  std::unique_ptr<TranspositionTable> table = std::make_unique<TranspositionTable>();
  std::unique_ptr<Search> fast = std::make_unique<Search>(*table);
  std::unique_ptr<reference::ReferenceSearch> plain = std::make_unique<reference::ReferenceSearch>();

  void clear() {
    table->clear();
    fast->clear_history();
    plain->clear();
  }

  Outcome run_fast(const GamePosition& pos, int depth, uint32_t seed) {
    SearchRequest request;
    request.limits.depth = depth;
    request.limits.max_time = 2147483647;
    request.game.noise_seed = seed;
    Recorder recorder;
    const Move m = fast->run(pos, request, &recorder);
    return {m, fast->last_score(), fast->nodes(), recorder.steps};
  }

  Outcome run_plain(const GamePosition& pos, int depth, uint32_t seed) {
    const Move m = plain->run(pos, depth, seed);
    Outcome o{m, plain->score(), plain->nodes(), {}};
    for (const reference::Iteration& it : plain->iterations())
      o.steps.push_back({it.depth, it.score, it.nodes, it.best_move, it.line});
    return o;
  }

  // Searches the position with both and expects the same at every iteration; returns the
  // nodes of the engine's search.
  uint64_t expect_same(const GamePosition& pos, int depth, uint32_t seed, const std::string& name) {
    const Outcome fast_outcome = run_fast(pos, depth, seed);
    const Outcome plain_outcome = run_plain(pos, depth, seed);
    EXPECT_EQ(plain_outcome.steps, fast_outcome.steps) << name;
    EXPECT_EQ(plain_outcome.move, fast_outcome.move) << name;
    EXPECT_EQ(plain_outcome.score, fast_outcome.score) << name;
    EXPECT_EQ(plain_outcome.nodes, fast_outcome.nodes) << name;
    EXPECT_TRUE(std::equal(fast->history(), fast->history() + 4096, plain->history())) << name;
    // The root's moves in their order, with the node-count keys of the last iteration.
    const std::vector<MoveEntry>& plain_root = plain->root_moves();
    EXPECT_EQ(plain_root.size(), static_cast<size_t>(fast->root_move_count())) << name;
    for (size_t i = 0; i < plain_root.size() && i < static_cast<size_t>(fast->root_move_count()); i++) {
      EXPECT_EQ(plain_root[i].move, fast->root_moves()[i].move) << name << ", root move " << i;
      EXPECT_EQ(plain_root[i].key, fast->root_moves()[i].key) << name << ", root move " << i;
    }
    return fast_outcome.nodes;
  }
};

// The bench at depth 4, as tobrik-bench searches it: the same at every iteration of every
// position, and the bench's node total.
TEST(ReferenceSearch, MatchesTheBenchAtDepth4) {
  BothSearches both;
  uint64_t total = 0;
  for (const BenchPosition& p : bench_positions) {
    both.clear();
    total += both.expect_same(position_of(p.fen, p.knightmate), 4, BENCH_SEED, p.name);
  }
  EXPECT_EQ(total, 150323u);
}

// Each bench position in the other variant too, one ply deeper, with another seed.
TEST(ReferenceSearch, MatchesTheBenchPositionsInTheOtherVariant) {
  BothSearches both;
  for (const BenchPosition& p : bench_positions) {
    both.clear();
    both.expect_same(position_of(p.fen, !p.knightmate), 5, 987654321, p.name);
  }
}

// Positions where the rarer rules decide: mates (the distance adjustment), check
// extensions, promotions (four moves with one history counter, the table's mark on all of
// them), en passant at the leaves, castling in the quiescence search, stalemate, a root
// with one legal move or none, a crowded board, and positions repeated in the game before
// the root.
TEST(ReferenceSearch, MatchesOnTheRarerRules) {
  struct Case {
    const char* name;
    bool knightmate;
    const char* fen;
    const char* moves;  // played before the search
    int depth;
  };
  const Case cases[] = {
      {"mate in three", false, "3k4/8/4K3/8/8/8/8/7R w - -", "", 5},
      {"mated in two", false, "3k4/8/4K3/8/8/8/8/7R b - -", "", 5},
      {"mate in one", false, "6k1/5ppp/8/8/8/8/r4PPP/6K1 b - -", "", 4},
      {"checkmated", false, "R5k1/5ppp/8/8/8/8/8/6K1 b - -", "", 4},
      {"stalemate", false, "7k/5Q2/6K1/8/8/8/8/8 b - -", "", 4},
      {"one legal move", false, "7k/1r6/8/8/7p/p7/P6P/K7 w - -", "", 4},
      {"checks and evasions", false, "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq -", "", 4},
      {"promotions", false, "3r4/2P3k1/8/8/8/8/5Kp1/8 w - -", "", 5},
      {"en passant in the tree", false, "4k3/8/8/8/1p1p4/8/P1P1P3/4K3 w - -", "", 5},
      {"en passant at the root", false, "4k3/8/8/8/1p1p4/8/P1P1P3/4K3 w - -", "e2e4", 4},
      {"castling", false, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "", 4},
      // Leaves whose quiescence searches run out of their node budget.
      {"crowded", false, "k7/8/8/1qqqqqq1/1QQQQQQ1/8/8/K7 w - -", "", 2},
      {"repetition", false, "4k3/8/8/8/8/8/4P3/R3K3 w - -", "a1a2 e8d8 a2a1 d8e8 a1a2 e8d8 a2a1", 5},
      {"knightmate checks", true, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -", "e1d3 e8d6", 4},
      {"knightmate late game", true, "8/3n4/2k5/8/3P4/2N2K2/8/8 w - -", "", 5},
  };
  BothSearches both;
  for (const Case& c : cases) {
    GamePosition pos = position_of(c.fen, c.knightmate);
    play(pos, c.moves);
    both.clear();
    both.expect_same(pos, c.depth, BENCH_SEED, c.name);
  }
}

// The "test" command's searches do not clear the table or the history counters: a game's
// searches one after another, each learning from the ones before.
TEST(ReferenceSearch, MatchesAcrossSearchesThatKeepTheirTables) {
  BothSearches both;
  both.clear();
  GamePosition pos = position_of(START_POSITION);
  for (const char* move : {"", "e2e4", "e7e5", "g1f3", "b8c6", "f1b5"}) {
    play(pos, move);
    both.expect_same(pos, 4, 42, std::string("after ") + move);
  }
}

}  // namespace
}  // namespace tobrik::testing
