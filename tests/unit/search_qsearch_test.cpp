// The quiescence search: stand pat, fail-soft results, no mate scores, cut-offs that leave
// the move stack as they found it, and captures that would expose the king.
#include <cstring>

#include "eval/evaluate.h"
#include "eval/pst.h"
#include "position/make_move.h"
#include "position/movegen.h"
#include "search/search.h"
#include "support.h"

namespace tobrik::testing {
namespace {

class QsearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_seed_ = rand_seed;
    rand_seed = 4711;
  }
  void TearDown() override { rand_seed = saved_seed_; }

  // The position as the root of a search, the stack empty up to base.
  void start(const char* fen, int base = 0) {
    load(fen);
    prepare_pst();
    root_ply = ply;
    nodes = 0;
    move_sp = base;
    std::memcpy(&before_, &position, sizeof before_);
    ply_before_ = ply;
    undo_before_ = undo_sp;
  }

  static int32_t stand_pat() {
    hash_history[ply] = hash_key();
    return evaluate();
  }

  void expect_unchanged(int base) const {
    EXPECT_EQ(std::memcmp(&before_, &position, sizeof before_), 0);
    EXPECT_EQ(ply, ply_before_);
    EXPECT_EQ(undo_sp, undo_before_);
    EXPECT_EQ(move_sp, base);
  }

  int32_t saved_seed_ = 1;
  Position before_{};
  int ply_before_ = 0, undo_before_ = 0;
};

constexpr uint16_t SENTINEL = 0xBEEF;

TEST_F(QsearchTest, StandPatAtBetaReturnsItWithoutGenerating) {
  // The pawn could take the queen, but the static value already reaches beta.
  const int base = 10;
  start("4k3/8/8/3q4/4P3/8/8/4K3 w - -", base);
  const int32_t s = stand_pat();
  for (int i = base; i < base + 20; i++) move_stack[i] = {SENTINEL, SENTINEL};

  EXPECT_EQ(qsearch(s - 1, s), s);
  EXPECT_EQ(nodes, 1u);
  for (int i = base; i < base + 20; i++) ASSERT_EQ(move_stack[i].move, SENTINEL) << i;
  expect_unchanged(base);

  // One more point of beta and the capture is searched (and written to the stack).
  nodes = 0;
  EXPECT_GT(qsearch(s - 1, s + 1), s + 800);
  EXPECT_EQ(nodes, 2u);  // the node and the one after the capture
  EXPECT_NE(move_stack[base].move, SENTINEL);
  expect_unchanged(base);
}

TEST_F(QsearchTest, NothingToCaptureReturnsTheStaticValueWhateverTheWindow) {
  start("4k3/8/8/8/8/8/4P3/4K3 w - -");
  const int32_t s = stand_pat();
  struct Window {
    int32_t alpha, beta;
  };
  for (Window w : {Window{-INF_SCORE, INF_SCORE}, Window{s, s + 1}, Window{s + 1, s + 2},
                   Window{s + 1000, s + 2000}}) {
    nodes = 0;
    hash_history[ply] = hash_key() ^ 1;  // the node records its own key for the noise
    EXPECT_EQ(qsearch(w.alpha, w.beta), s) << w.alpha;
    EXPECT_EQ(nodes, 1u);
    expect_unchanged(0);
  }
}

TEST_F(QsearchTest, CheckmatedSideStillStandsPat) {
  start("7k/8/8/8/8/8/1r6/r6K w - -");  // White is mated and has nothing to capture
  const int32_t s = stand_pat();
  EXPECT_GT(s, -MATE_SCORE + 1000);
  EXPECT_EQ(qsearch(-INF_SCORE, INF_SCORE), s);
  EXPECT_EQ(nodes, 1u);
}

TEST_F(QsearchTest, CutOffReturnsTheMovesScoreAndLeavesTheStackAtItsBase) {
  // The pawn can take the queen or the rook; the queen comes first and is enough.
  const int base = 7;
  start("4k3/8/8/2q1r3/3P4/8/8/7K w - -", base);
  const int32_t s = stand_pat();
  const int32_t beta = s + 1;
  const int32_t score = qsearch(s, beta);
  EXPECT_GT(score, beta);  // fail-soft: the capture's own score, not beta
  expect_unchanged(base);
  const uint64_t cut_nodes = nodes;

  // With the full window the rook capture is searched as well.
  nodes = 0;
  EXPECT_GE(qsearch(-INF_SCORE, INF_SCORE), score);
  EXPECT_GT(nodes, cut_nodes);
  expect_unchanged(base);
}

TEST_F(QsearchTest, CaptureThatExposesTheKingIsSkipped) {
  // The bishop on e2 is pinned by the rook on e8 and may not take the queen.
  start("4r2k/8/8/8/8/3q4/4B3/4K3 w - -");
  const int32_t s = stand_pat();
  EXPECT_EQ(qsearch(-INF_SCORE, INF_SCORE), s);
  EXPECT_EQ(nodes, 1u);
  expect_unchanged(0);

  // Without the pin it takes the queen.
  start("7k/8/8/8/8/3q4/4B3/4K3 w - -");
  const int32_t free = stand_pat();
  EXPECT_GT(qsearch(-INF_SCORE, INF_SCORE), free + 800);
  EXPECT_GT(nodes, 1u);
  expect_unchanged(0);
}

}  // namespace
}  // namespace tobrik::testing

namespace tobrik::testing {
namespace {

// Below one leaf the quiescence search expands at most its node budget; the nodes beyond
// it only score as they stand, so a board full of pieces that can take each other or
// promote ends quickly, and a fresh leaf starts with the whole budget again.
TEST_F(QsearchTest, NodeBudgetBoundsOneLeaf) {
  start("4k3/PPPPPPPP/8/8/8/8/pppppppp/4K3 w - -");
  const int32_t score = qsearch_leaf(-INF_SCORE, INF_SCORE);
  EXPECT_GT(score, -INF_SCORE);
  EXPECT_LT(score, INF_SCORE);
  EXPECT_EQ(qsearch_nodes_left, 0u);
  // Each expanded node pushes at most a few dozen moves, each tried once more.
  EXPECT_GT(nodes, QSEARCH_NODE_BUDGET);
  EXPECT_LT(nodes, 64u * QSEARCH_NODE_BUDGET);
  expect_unchanged(0);

  // A quiet position never comes near the budget.
  start(START_POSITION);
  qsearch_leaf(-INF_SCORE, INF_SCORE);
  EXPECT_EQ(nodes, 1u);
  EXPECT_EQ(qsearch_nodes_left, QSEARCH_NODE_BUDGET - 1);
}

}  // namespace
}  // namespace tobrik::testing

namespace tobrik::testing {
namespace {

// A stop noticed in a child (its node is the one that looks at the clock) ends the parent
// too: it returns 0 at once, with the position and the move stack as it found them.
TEST_F(QsearchTest, AStopInAChildEndsTheParent) {
  const int base = 5;
  start("4k3/8/8/3p4/4P3/8/8/4K3 w - -", base);
  qsearch_nodes_left = QSEARCH_NODE_BUDGET;
  nodes = STOP_POLL_INTERVAL - 2;  // the root is node 1023, its first child 1024
  hard_deadline = 1;               // long past
  const int32_t score = qsearch(-INF_SCORE, INF_SCORE);
  const bool stopped = search_stopped;
  search_stopped = false;
  hard_deadline = 0;
  EXPECT_TRUE(stopped);
  EXPECT_EQ(score, 0);
  EXPECT_EQ(nodes, STOP_POLL_INTERVAL);
  expect_unchanged(base);
}

}  // namespace
}  // namespace tobrik::testing
