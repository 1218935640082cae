// The stacks at their limits: the most crowded boards against the room of one position's
// moves, searches on them against the room of the search's own stacks, and a search line
// that has reached the deepest ply below its root.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "eval/evaluate.h"
#include "eval/pst.h"
#include "position/capacity.h"
#include "position/movegen.h"
#include "search/search.h"
#include "search/table.h"
#include "support.h"

namespace tobrik::testing {
namespace {

// Every path that appends a move (plain moves, double steps, en passant, the four
// promotions, castling), and boards far more crowded than a game reaches: a ring of queens
// that gives more moves than any position of a real game (218), every square filled, 32
// queens a side, pawns that promote by taking on every square they can.
constexpr const char* crowded_positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "4k3/PPPPPPPP/8/8/8/8/pppppppp/4K3 w - -",
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -",
    "4k3/8/8/3pP3/8/8/8/4K3 w - d",
    "qqqqkqqq/qq6/8/8/8/8/QQ6/QQQQKQQQ w - -",
    "BQQQQQQB/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/QQQQQQQQ w - -",
    "BQQQQQQB/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/QQQQQQQQ b - -",
    "qqqqqqqq/qqqqqqqq/qqqqqqqq/qqqqqqqq/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ w - -",
    "rnbqkbnr/PPPPPPPP/QQQQQQQQ/8/8/qqqqqqqq/pppppppp/RNBQKBNR w KQkq -",
    "n1n1n1n1/PPPPPPPP/8/8/8/8/pppppppp/1N1N1N1N b - -",
};

// The entries the generator gives at threshold 0, written into a buffer one entry longer
// than MAX_MOVES: the count, and whether the last entry stayed as it was.
struct Generated {
  long count;
  bool room_kept;
};
Generated generate_all(const Position& pos) {
  constexpr MoveEntry UNTOUCHED{0xFFFF, 0xFFFF};
  std::vector<MoveEntry> buffer(MAX_MOVES + 1, UNTOUCHED);
  const MoveEntry* end = generate_moves(pos, attacked_squares(pos, pos.side_to_move() ^ 1), 0, NO_HISTORY,
                                        buffer.data());
  return {end - buffer.data(), buffer[MAX_MOVES].move == UNTOUCHED.move && buffer[MAX_MOVES].key == UNTOUCHED.key};
}

TEST(MoveStackRoom, CrowdedBoardsGiveAtMostMaxMovesEntries) {
  long most = 0;
  for (const char* fen : crowded_positions) {
    SCOPED_TRACE(fen);
    for (const bool knightmate : {false, true}) {
      GamePosition pos = position_of(fen, knightmate);
      const Generated g = generate_all(pos);
      EXPECT_LE(g.count, MAX_MOVES);
      EXPECT_TRUE(g.room_kept);
      EXPECT_LE(LegalMoves(pos).size(), g.count);
      most = std::max(most, g.count);
    }
  }
  // The boards are the test only if one of them gives more moves than a real game can.
  EXPECT_GT(most, 218);
}

// A Search in memory with a guard zone behind it (its move stack is its last member): a
// search that wrote beyond its stacks would change the guard.
class GuardedSearch {
 public:
  explicit GuardedSearch(TranspositionTable& table) : memory_(std::make_unique<Memory>()) {
    std::memset(memory_->guard, GUARD_BYTE, sizeof memory_->guard);
    search_ = new (memory_->search) Search(table);
  }
  ~GuardedSearch() { search_->~Search(); }
  Search& operator*() { return *search_; }
  Search* operator->() { return search_; }
  bool guard_intact() const {
    for (const unsigned char b : memory_->guard)
      if (b != GUARD_BYTE) return false;
    return true;
  }

 private:
  static constexpr unsigned char GUARD_BYTE = 0xA5;
  struct Memory {
    alignas(Search) unsigned char search[sizeof(Search)];
    unsigned char guard[64 * 1024];
  };
  std::unique_ptr<Memory> memory_;
  Search* search_;
};

TEST(MoveStackRoom, SearchesOnCrowdedBoardsStayWithinTheirStacks) {
  TranspositionTable table;
  GuardedSearch search(table);
  SearchRequest request;
  request.limits.depth = 4;
  request.limits.node_limit = 300000;
  for (const char* fen : crowded_positions) {
    SCOPED_TRACE(fen);
    GamePosition pos = position_of(fen);
    const Move m = search->run(pos, request);
    if (m != 0) EXPECT_TRUE(is_legal_move(pos, m));
    else EXPECT_FALSE(has_legal_move(pos));
    EXPECT_TRUE(search.guard_intact());
  }
}

// A search line that has reached the deepest ply below its root: one ply above it the
// search still takes what it can, at it the static score stands. White's queen can win a
// loose rook; on a board filled with queens every queen can take.
constexpr const char* deep_positions[] = {
    "4k3/8/8/3r4/8/8/3Q4/4K3 w - -",
    crowded_positions[7],
};

class DeepestPly : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    pos_ = position_of(GetParam());
    prepare_pst(pos_, pst_);
    PawnCache pawns;
    EvalContext context{pawns, 0};  // the noise seed of a search that has not run
    static_score_ = evaluate(pos_, context);
  }
  void TearDown() override { EXPECT_TRUE(search_.guard_intact()); }
  TranspositionTable table_;
  GuardedSearch search_{table_};
  GamePosition pos_;
  SquareValues pst_;  // lent to pos_
  int32_t static_score_ = 0;
};

TEST_P(DeepestPly, QuiescenceStandsPatThere) {
  EXPECT_GT(search_->quiescence(pos_, -INF_SCORE, INF_SCORE, MAX_SEARCH_PLY - 1), static_score_ + 400);
  EXPECT_EQ(search_->quiescence(pos_, -INF_SCORE, INF_SCORE, MAX_SEARCH_PLY), static_score_);
  EXPECT_EQ(search_->nodes(), 1u);
}

TEST_P(DeepestPly, FullWidthSearchHandsOverToTheStaticScore) {
  EXPECT_GT(search_->alpha_beta(pos_, 6, -INF_SCORE, INF_SCORE, MAX_SEARCH_PLY - 1), static_score_ + 400);
  table_.clear();
  EXPECT_EQ(search_->alpha_beta(pos_, 6, -INF_SCORE, INF_SCORE, MAX_SEARCH_PLY), static_score_);
  EXPECT_EQ(search_->nodes(), 1u);
}

INSTANTIATE_TEST_SUITE_P(LooseRookAndFullBoard, DeepestPly, ::testing::ValuesIn(deep_positions));

}  // namespace
}  // namespace tobrik::testing
