// The fixed stacks at their limits: the generator at the end of the move stack, and a
// search line that has reached the deepest ply below its root.
#include <vector>

#include "eval/evaluate.h"
#include "eval/pst.h"
#include "position/capacity.h"
#include "position/movegen.h"
#include "search/search.h"
#include "support.h"

namespace tobrik::testing {
namespace {

std::vector<Move> moves_from(int first) {
  std::vector<Move> moves;
  for (int i = first; i < move_sp; i++) moves.push_back(move_stack[i].move);
  return moves;
}

// Every path that appends a move: plain moves, double steps, en passant, the four
// promotions, castling.
constexpr const char* crowded_positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "4k3/PPPPPPPP/8/8/8/8/pppppppp/4K3 w - -",
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -",
    "4k3/8/8/3pP3/8/8/8/4K3 w - d",
    "qqqqkqqq/qq6/8/8/8/8/QQ6/QQQQKQQQ w - -",
};

TEST(MoveStackRoom, GenerationKeepsWhatFitsAndWritesNothingBeyond) {
  for (const char* fen : crowded_positions) {
    load(fen);
    move_sp = 0;
    generate_moves(0);
    const std::vector<Move> all = moves_from(0);
    for (int room : {0, 1, 3, 8}) {
      SCOPED_TRACE(std::string(fen) + ", room " + std::to_string(room));
      const int first = MOVE_STACK_SIZE - room;
      move_sp = first;
      generate_moves(0);
      const int kept = std::min<int>(room, static_cast<int>(all.size()));
      ASSERT_EQ(move_sp, first + kept);
      EXPECT_EQ(moves_from(first), std::vector<Move>(all.begin(), all.begin() + kept));
    }
  }
  move_sp = 0;
}

class DeepestPly : public ::testing::Test {
 protected:
  // White's queen can win a loose rook: the quiescence search finds more than the
  // static score, unless the line is already as deep as a search may go.
  void SetUp() override {
    load("4k3/8/8/3r4/8/8/3Q4/4K3 w - -");
    prepare_pst();
    move_sp = 0;
    hash_history[ply] = hash_key();
    static_score_ = evaluate();
  }
  void TearDown() override { root_ply = ply; }
  int32_t static_score_ = 0;
};

TEST_F(DeepestPly, QuiescenceStandsPatThere) {
  root_ply = ply - (MAX_SEARCH_PLY - 1);
  nodes = 0;
  EXPECT_GT(qsearch(-INF_SCORE, INF_SCORE), static_score_ + 400);

  compute_attacks();  // the search left the maps of a child position
  root_ply = ply - MAX_SEARCH_PLY;
  nodes = 0;
  EXPECT_EQ(qsearch(-INF_SCORE, INF_SCORE), static_score_);
  EXPECT_EQ(nodes, 1u);
  EXPECT_EQ(move_sp, 0);
}

TEST_F(DeepestPly, FullWidthSearchHandsOverToTheStaticScore) {
  root_ply = ply - MAX_SEARCH_PLY;
  clear_search_tables();
  nodes = 0;
  EXPECT_EQ(search(6, -INF_SCORE, INF_SCORE), static_score_);
  EXPECT_EQ(nodes, 1u);
  EXPECT_EQ(move_sp, 0);
}

}  // namespace
}  // namespace tobrik::testing
