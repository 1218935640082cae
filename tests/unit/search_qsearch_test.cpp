// The quiescence search: stand pat, fail-soft results, no mate scores, cut-offs, captures
// that would expose the king, the node budget of a leaf, the deepest ply and a stop.
#include "eval/evaluate.h"
#include "search_helpers.h"

namespace tobrik::testing {
namespace {

constexpr uint32_t SEED = 4711;

class QsearchTest : public ::testing::Test {
 protected:
  void SetUp() override { engine_.set_noise_seed(SEED); }

  // The position as the root of a search.
  void start(const char* fen) {
    pos_ = position_of(fen);
    prepare_pst(pos_, pst_);
    before_ = PositionSnapshot::of(pos_);
  }

  int32_t stand_pat() {
    EvalContext ctx{*cache_, SEED};
    return evaluate(pos_, ctx);
  }
  int32_t qsearch(int32_t alpha, int32_t beta, int plies_below_root = 0) {
    return engine_.search->quiescence(pos_, alpha, beta, plies_below_root);
  }
  uint64_t nodes() const { return engine_.search->nodes(); }

  void expect_unchanged() const { EXPECT_TRUE(PositionSnapshot::of(pos_) == before_); }

  Engine engine_;
  std::unique_ptr<PawnCache> cache_ = std::make_unique<PawnCache>();
  GamePosition pos_;
  SquareValues pst_;  // lent to pos_
  PositionSnapshot before_{};
};

// A board full of pieces that can take each other or promote.
constexpr char CROWDED[] = "4k3/PPPPPPPP/8/8/8/8/pppppppp/4K3 w - -";

TEST_F(QsearchTest, StandPatAtBetaReturnsItWithoutGenerating) {
  // The pawn could take the queen, but the static value already reaches beta.
  start("4k3/8/8/3q4/4P3/8/8/4K3 w - -");
  const int32_t s = stand_pat();
  EXPECT_EQ(qsearch(s - 1, s), s);
  EXPECT_EQ(nodes(), 1u);
  expect_unchanged();

  // One more point of beta and the capture is searched.
  EXPECT_GT(qsearch(s - 1, s + 1), s + 800);
  EXPECT_EQ(nodes(), 2u);  // the node and the one after the capture
  expect_unchanged();
}

TEST_F(QsearchTest, NothingToCaptureReturnsTheStaticValueWhateverTheWindow) {
  start("4k3/8/8/8/8/8/4P3/4K3 w - -");
  const int32_t s = stand_pat();
  struct Window {
    int32_t alpha, beta;
  };
  for (Window w : {Window{-INF_SCORE, INF_SCORE}, Window{s, s + 1}, Window{s + 1, s + 2},
                   Window{s + 1000, s + 2000}}) {
    EXPECT_EQ(qsearch(w.alpha, w.beta), s) << w.alpha;
    EXPECT_EQ(nodes(), 1u);
    expect_unchanged();
  }
}

TEST_F(QsearchTest, CheckmatedSideStillStandsPat) {
  start("7k/8/8/8/8/8/1r6/r6K w - -");  // White is mated and has nothing to capture
  const int32_t s = stand_pat();
  EXPECT_GT(s, -MATE_SCORE + 1000);
  EXPECT_EQ(qsearch(-INF_SCORE, INF_SCORE), s);
  EXPECT_EQ(nodes(), 1u);
}

TEST_F(QsearchTest, CutOffReturnsTheMovesScore) {
  // The pawn can take the queen or the rook; the queen comes first and is enough.
  start("4k3/8/8/2q1r3/3P4/8/8/7K w - -");
  const int32_t s = stand_pat();
  const int32_t beta = s + 1;
  const int32_t score = qsearch(s, beta);
  EXPECT_GT(score, beta);  // fail-soft: the capture's own score, not beta
  expect_unchanged();
  const uint64_t cut_nodes = nodes();

  // With the full window the rook capture is searched as well.
  EXPECT_GE(qsearch(-INF_SCORE, INF_SCORE), score);
  EXPECT_GT(nodes(), cut_nodes);
  expect_unchanged();
  // And the search that cut gives the same again.
  EXPECT_EQ(qsearch(s, beta), score);
  EXPECT_EQ(nodes(), cut_nodes);
}

TEST_F(QsearchTest, CaptureThatExposesTheKingIsSkipped) {
  // The bishop on e2 is pinned by the rook on e8 and may not take the queen.
  start("4r2k/8/8/8/8/3q4/4B3/4K3 w - -");
  const int32_t s = stand_pat();
  EXPECT_EQ(qsearch(-INF_SCORE, INF_SCORE), s);
  EXPECT_EQ(nodes(), 1u);
  expect_unchanged();

  // Without the pin it takes the queen.
  start("7k/8/8/8/8/3q4/4B3/4K3 w - -");
  const int32_t free = stand_pat();
  EXPECT_GT(qsearch(-INF_SCORE, INF_SCORE), free + 800);
  EXPECT_GT(nodes(), 1u);
  expect_unchanged();
}

// Below one leaf the quiescence search expands at most its node budget; the nodes beyond
// it only score as they stand, so a crowded board ends quickly, and each search starts with
// the whole budget again.
TEST_F(QsearchTest, NodeBudgetBoundsOneLeaf) {
  start(CROWDED);
  const int32_t score = qsearch(-INF_SCORE, INF_SCORE);
  EXPECT_GT(score, -INF_SCORE);
  EXPECT_LT(score, INF_SCORE);
  // Each expanded node pushes at most a few dozen moves, each tried once more.
  const uint64_t first = nodes();
  EXPECT_GT(first, QSEARCH_NODE_BUDGET);
  EXPECT_LT(first, 64u * QSEARCH_NODE_BUDGET);
  expect_unchanged();
  EXPECT_EQ(qsearch(-INF_SCORE, INF_SCORE), score);
  EXPECT_EQ(nodes(), first);

  // A quiet position never comes near the budget.
  start(START_POSITION);
  qsearch(-INF_SCORE, INF_SCORE);
  EXPECT_EQ(nodes(), 1u);
}

// A node as far below the root as any line may go scores as it stands; one ply less and it
// still searches its captures.
TEST_F(QsearchTest, TheDeepestPlyStandsPat) {
  start("4k3/8/8/2q1r3/3P4/8/8/7K w - -");
  const int32_t s = stand_pat();
  EXPECT_EQ(qsearch(-INF_SCORE, INF_SCORE, MAX_SEARCH_PLY), s);
  EXPECT_EQ(nodes(), 1u);
  EXPECT_GT(qsearch(-INF_SCORE, INF_SCORE, MAX_SEARCH_PLY - 1), s + 800);
  EXPECT_EQ(nodes(), 3u);  // the node and its two captures, which stand pat
}

// A stop noticed in a child (the node that looks at the clock, every STOP_POLL_INTERVAL
// nodes) ends the parent too: every node returns 0 at once, and no node follows.
TEST_F(QsearchTest, AStopInAChildEndsTheParent) {
  start(CROWDED);
  engine_.stop = true;
  const int32_t score = qsearch(-INF_SCORE, INF_SCORE);
  engine_.stop = false;
  EXPECT_EQ(score, 0);
  EXPECT_EQ(nodes(), STOP_POLL_INTERVAL);
  expect_unchanged();
  // Once the request is cleared the same search runs to its end.
  EXPECT_NE(qsearch(-INF_SCORE, INF_SCORE), 0);
  EXPECT_GT(nodes(), QSEARCH_NODE_BUDGET);
}

}  // namespace
}  // namespace tobrik::testing
