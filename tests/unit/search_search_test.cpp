// The full-width search: repetition draws, the transposition table's entries and bounds,
// mate and stalemate, the check extension, the history counters, the order of equal moves,
// the deepest ply and a stop.
#include <cstring>
#include <vector>

#include "book_loader.h"
#include "search_helpers.h"

namespace tobrik::testing {
namespace {

Move mv(const char* from, const char* to) { return make_move_code(sq(from), sq(to)); }

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override { engine_.set_noise_seed(4711); }

  void start(const char* fen) {
    pos_ = position_of(fen);
    root_here();
  }
  // Makes the position as it stands the root of a search.
  void root_here() {
    prepare_pst(pos_, pst_);
    before_ = PositionSnapshot::of(pos_);
  }

  int32_t search(int32_t depth, int32_t alpha, int32_t beta) {
    return engine_.search->alpha_beta(pos_, depth, alpha, beta);
  }
  uint64_t nodes() const { return engine_.search->nodes(); }
  const uint16_t* history() const { return engine_.search->history(); }
  std::vector<uint16_t> history_copy() const { return {history(), history() + 4096}; }

  TableEntry slot() const { return engine_.table->entry(pos_.wide_key()); }
  uint16_t check_bits() const { return static_cast<uint16_t>(pos_.key()); }
  void plant(int8_t bound, int16_t score, int8_t depth, Move move = 0) {
    engine_.table->store(pos_.wide_key(), move, score, bound, depth);
  }

  void expect_unchanged() const { EXPECT_TRUE(PositionSnapshot::of(pos_) == before_); }

  Engine engine_;
  GamePosition pos_;
  SquareValues pst_;  // lent to pos_
  PositionSnapshot before_{};
};

TEST_F(SearchTest, ThirdOccurrenceSinceTheLastIrreversibleMoveIsADraw) {
  // White is a queen up; the knights go out and back.
  const char* fen = "4k1n1/8/8/8/8/8/8/1N1QK3 w - -";
  const char* shuffle = "b1c3 g8f6 c3b1 f6g8";
  pos_ = position_of(fen);
  play(pos_, shuffle);
  root_here();  // the position stood once before, at ply 0
  EXPECT_GT(search(1, -INF_SCORE, INF_SCORE), 500);
  EXPECT_GT(engine_.search->pv_size(), 0);

  play(pos_, shuffle);
  root_here();  // twice before: plies 0 and 4
  const std::vector<uint16_t> history_before = history_copy();
  const TableEntry entry_before = slot();
  EXPECT_EQ(search(1, -INF_SCORE, INF_SCORE), 0);
  EXPECT_EQ(nodes(), 1u);
  EXPECT_EQ(engine_.search->pv_size(), 0);  // a wide window empties it, and nothing is pushed
  const TableEntry entry_after = slot();
  EXPECT_EQ(std::memcmp(&entry_before, &entry_after, sizeof entry_before), 0);
  EXPECT_EQ(history_copy(), history_before);
  expect_unchanged();

  // The occurrence at ply 0 lies before the last irreversible move: one left, no draw. (A
  // setup with Black to move marks ply 1 irreversible, and "white" keeps the mark.)
  pos_ = position_of("4k1n1/8/8/8/8/8/8/1N1QK3 b - -");
  pos_.give_move_to(0);
  ASSERT_EQ(pos_.irreversible_ply(), 1);
  play(pos_, std::string(shuffle) + " " + shuffle);
  root_here();
  EXPECT_GT(search(1, -INF_SCORE, INF_SCORE), 500);
}

class TableEntryTest : public SearchTest {
 protected:
  // A quiet position, White a pawn up, nobody in check.
  void SetUp() override {
    SearchTest::SetUp();
    start("4k3/pp3ppp/8/8/8/8/PPP2PPP/4K3 w - -");
  }
};

TEST_F(TableEntryTest, ExactEntryOfEnoughDepthReturnsItsScoreWhateverTheWindow) {
  for (int8_t depth : {1, 5}) {
    plant(EXACT_BOUND, 777, depth, mv("e1", "d1"));
    const TableEntry planted = slot();
    struct Window {
      int32_t alpha, beta;
    };
    for (Window w : {Window{-INF_SCORE, INF_SCORE}, Window{800, 900}, Window{0, 1},
                     Window{-900, -800}}) {
      EXPECT_EQ(search(1, w.alpha, w.beta), 777) << w.alpha;
      EXPECT_EQ(nodes(), 1u);
    }
    const TableEntry after = slot();
    EXPECT_EQ(std::memcmp(&planted, &after, sizeof planted), 0);
    EXPECT_EQ(engine_.table->move_for(pos_.wide_key()), mv("e1", "d1"));
    for (int i = 0; i < 4096; i++) ASSERT_EQ(history()[i], 0) << i;
    expect_unchanged();
  }
}

TEST_F(TableEntryTest, BoundsCutOnlyOnTheirOwnSide) {
  struct Case {
    int8_t bound;
    int16_t score;
    int8_t depth;
    int32_t alpha, beta;
    bool cuts;
  };
  const Case cases[] = {
      {LOWER_BOUND, 500, 2, -100, 400, true},
      {LOWER_BOUND, 500, 2, -100, 500, true},   // equal to beta
      {LOWER_BOUND, 500, 2, -100, 501, false},
      {LOWER_BOUND, 500, 2, 600, 700, false},   // at or below alpha says nothing
      {UPPER_BOUND, -500, 2, -400, 100, true},
      {UPPER_BOUND, -500, 2, -500, 100, true},  // equal to alpha
      {UPPER_BOUND, -500, 2, -501, 100, false},
      {UPPER_BOUND, -500, 2, -700, -600, false},
      {LOWER_BOUND, 500, 1, -100, 400, false},  // not deep enough for depth 2
      {UPPER_BOUND, -500, 1, -400, 100, false},
      {EXACT_BOUND, 500, 1, -100, 400, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.bound) << " " << c.score << " depth "
                                      << int(c.depth) << " (" << c.alpha << ", " << c.beta << ")");
    engine_.clear();
    plant(c.bound, c.score, c.depth);
    const int32_t score = search(2, c.alpha, c.beta);
    if (c.cuts) {
      EXPECT_EQ(score, c.score);
      EXPECT_EQ(nodes(), 1u);
      EXPECT_EQ(slot().depth, c.depth);  // left as it was
    } else {
      EXPECT_GT(nodes(), 1u);
      EXPECT_EQ(slot().depth, 2);  // searched and stored
      EXPECT_EQ(slot().score, score);
    }
    expect_unchanged();
  }
}

TEST_F(TableEntryTest, ShallowEntrySuppliesOnlyItsMove) {
  // Far below the score every move fails high, so the first move tried is the one stored.
  search(1, -10000, -9999);
  const Move natural_first = slot().move;
  const Move planted = mv("e1", "d1");
  ASSERT_NE(natural_first, planted);

  engine_.clear();
  plant(EXACT_BOUND, 12345, 0, planted);
  const int32_t score = search(1, -10000, -9999);
  EXPECT_NE(score, 12345);
  EXPECT_EQ(nodes(), 2u);  // the node and its first child
  EXPECT_EQ(slot().move, planted);
  EXPECT_EQ(slot().depth, 1);
  EXPECT_EQ(slot().bound, LOWER_BOUND);
  EXPECT_EQ(history()[planted], 1);  // credited, and its mark is gone
  expect_unchanged();
}

TEST_F(TableEntryTest, NarrowedWindowIsSearchedButTheBoundUsesTheEntryWindow) {
  const int32_t value = search(1, -INF_SCORE, INF_SCORE);
  EXPECT_EQ(slot().bound, EXACT_BOUND);
  EXPECT_EQ(slot().score, value);

  // A lower bound above the true value raises alpha without cutting; every move then
  // fails low against the raised alpha but lies inside the window the node was called with.
  engine_.clear();
  plant(LOWER_BOUND, static_cast<int16_t>(value + 50), 1);
  const int32_t score = search(1, value - 100, value + 100);
  EXPECT_GE(score, value);
  EXPECT_LE(score, value + 50);
  EXPECT_EQ(slot().score, score);
  EXPECT_EQ(slot().bound, EXACT_BOUND);
  EXPECT_EQ(slot().check, check_bits());
  expect_unchanged();
}

TEST_F(TableEntryTest, ClearingEmptiesEverySlotTheSearchOrTheBookWrote) {
  // The slots a clear must reach: those of a book, those of the search's nodes, and others
  // written by hand, the first and last slot among them.
  TranspositionTable& table = *engine_.table;
  const TableEntry empty{};
  const auto written = [&] {
    int n = 0;
    for (uint64_t i = 0; i < table.slot_count(); i++) {
      const TableEntry e = table.entry(i << 48);
      n += std::memcmp(&e, &empty, sizeof empty) != 0;
    }
    return n;
  };
  for (int round = 0; round < 2; round++) {
    std::vector<BookEntry> book;
    for (uint32_t i = 0; i < 100; i++) book.push_back({i * 1000, mv("e2", "e4"), 7});
    load_book(table, book.data(), static_cast<int32_t>(book.size()));
    search(3, -INF_SCORE, INF_SCORE);
    for (uint64_t i : {uint64_t{0}, uint64_t{1}, uint64_t{63}, uint64_t{64}, uint64_t{4097}, table.slot_count() - 1})
      table.store(i << 48 | uint64_t{0x1234} << 32, mv("e2", "e4"), 7, EXACT_BOUND, 3);
    EXPECT_GT(written(), 150) << "round " << round;

    table.clear();
    EXPECT_EQ(table.book_size(), 0);
    for (uint64_t i = 0; i < table.slot_count(); i++) {
      const TableEntry e = table.entry(i << 48);
      ASSERT_EQ(std::memcmp(&e, &empty, sizeof empty), 0) << "slot " << i << " round " << round;
    }
  }
}

TEST_F(SearchTest, MateAndStalemateStoreNoMove) {
  struct Case {
    const char* fen;
    int32_t depth, score;
  };
  const Case cases[] = {
      {"7k/8/8/8/8/8/1r6/r6K w - -", 1, -MATE_SCORE},  // mated
      {"7k/8/8/8/8/8/1r6/r6K w - -", 3, -MATE_SCORE},
      {"7k/5Q2/6K1/8/8/8/8/8 b - -", 1, 0},  // stalemated
      {"7k/5Q2/6K1/8/8/8/8/8 b - -", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fen << " depth " << c.depth);
    engine_.clear();
    // A search before, which leaves its line on the principal-variation stack.
    start(START_POSITION);
    search(1, -INF_SCORE, INF_SCORE);
    ASSERT_GT(engine_.search->pv_size(), 0);
    engine_.clear();

    start(c.fen);
    EXPECT_EQ(search(c.depth, -INF_SCORE, INF_SCORE), c.score);
    EXPECT_EQ(nodes(), 1u);
    const TableEntry e = slot();
    EXPECT_EQ(e.check, check_bits());
    EXPECT_EQ(e.move, 0);
    EXPECT_EQ(e.score, c.score);
    EXPECT_EQ(e.bound, EXACT_BOUND);
    EXPECT_EQ(e.depth, c.depth);
    EXPECT_EQ(history()[0], c.depth * c.depth);  // counter 0 takes the credit
    EXPECT_EQ(engine_.search->pv_size(), 0);
    expect_unchanged();
  }
}

TEST_F(SearchTest, MateScoresCountTheDistance) {
  struct Case {
    const char* fen;
    int32_t depth, score;
  };
  const Case cases[] = {
      {"7k/8/6K1/8/8/8/8/R7 w - -", 2, MATE_SCORE},       // Ra8 mates at once
      {"7k/8/6K1/8/8/8/8/R7 b - -", 3, -(MATE_SCORE - 1)},  // Kg8 only, then Ra8
  };
  for (const Case& c : cases) {
    engine_.clear();
    start(c.fen);
    EXPECT_EQ(search(c.depth, -INF_SCORE, INF_SCORE), c.score) << c.fen;
    expect_unchanged();
  }
}

TEST_F(SearchTest, SideInCheckAtDepthOneSearchesItsEvasionsInFull) {
  // In check from the rook: the three king moves are searched full-width, whose nodes
  // store table entries; from a quiet node the children go to the quiescence search,
  // which stores nothing.
  struct Case {
    const char* fen;
    bool in_check;
  };
  for (Case c : {Case{"4k3/8/8/8/8/8/8/r3K3 w - -", true}, Case{"4k3/8/8/8/8/8/r7/4K3 w - -", false}}) {
    SCOPED_TRACE(c.fen);
    engine_.clear();
    start(c.fen);
    search(1, -INF_SCORE, INF_SCORE);
    expect_unchanged();

    int legal = 0;
    for (const MoveEntry& m : LegalMoves(pos_)) {
      legal++;
      pos_.make_move(m.move);
      const TableEntry e = slot();
      if (c.in_check) {
        EXPECT_EQ(e.check, check_bits()) << text_of(pos_, m.move);
        EXPECT_EQ(e.depth, 1);
      } else {
        EXPECT_EQ(e.depth, 0) << text_of(pos_, m.move);
        EXPECT_EQ(e.check, 0);
      }
      pos_.unmake_move();
    }
    EXPECT_EQ(legal, c.in_check ? 3 : 2);
  }
}

TEST_F(SearchTest, HistoryRescalesOnlyAbove511) {
  // h2-h3 is White's one legal move; at depth 1 it gains 1.
  const Move only = mv("h2", "h3");
  for (uint16_t before : {510, 511}) {
    SCOPED_TRACE(before);
    engine_.clear();
    // Other counters of their own: a2-a3, and those of the rooks' captures and the replies
    // to them.
    engine_.credit(ONLY_A2A3, "a2a3", 100);
    engine_.credit(ONLY_A1A8, "a1a8", 37);
    engine_.credit(ONLY_B1B8, "b1b8", 300);
    engine_.credit(ONLY_H2H3, "h2h3", before);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<uint16_t> pattern = history_copy();
    ASSERT_EQ(pattern[only], before);

    start(ONLY_H2H3);
    search(1, -INF_SCORE, INF_SCORE);
    EXPECT_EQ(slot().move, only);
    const bool rescaled = before + 1 > 511;
    EXPECT_EQ(history()[only], rescaled ? (before + 1) >> 4 : before + 1);
    int nonzero = 0;
    for (int i = 0; i < 4096; i++) {
      nonzero += pattern[i] != 0;
      if (i == only) continue;
      ASSERT_EQ(history()[i], rescaled ? pattern[i] >> 4 : pattern[i]) << i;
    }
    EXPECT_GE(nonzero, 4);
  }
}

// Two rooks that each mate at once: whichever the history puts first is kept.
TEST_F(SearchTest, FirstOfEqualScoresIsKeptAndCredited) {
  const Move a = mv("a1", "a8"), b = mv("b1", "b8");
  struct Case {
    int credit_a, credit_b;
    Move first, second;
  };
  for (Case c : {Case{2, 1, a, b}, Case{1, 2, b, a}}) {
    engine_.clear();
    engine_.credit(ONLY_A1A8, "a1a8", c.credit_a);
    engine_.credit(ONLY_B1B8, "b1b8", c.credit_b);
    ASSERT_FALSE(HasFatalFailure());
    start("7k/8/6K1/8/8/8/8/RR6 w - -");
    const uint16_t first_before = history()[c.first], second_before = history()[c.second];
    EXPECT_EQ(search(2, -INF_SCORE, INF_SCORE), MATE_SCORE);
    EXPECT_EQ(slot().move, c.first);
    EXPECT_EQ(history()[c.first], first_before + 4);
    EXPECT_EQ(history()[c.second], second_before);
    ASSERT_GT(engine_.search->pv_size(), 0);
    EXPECT_EQ(engine_.search->pv_stack()[engine_.search->pv_size() - 1], c.first);
    expect_unchanged();
  }
}

TEST_F(SearchTest, ScoreEqualToBetaCutsOff) {
  const Move a = mv("a1", "a8");
  struct Case {
    int32_t beta;
    bool cuts;
  };
  for (Case c : {Case{MATE_SCORE, true}, Case{MATE_SCORE + 1, false}}) {
    SCOPED_TRACE(c.beta);
    engine_.clear();
    engine_.credit(ONLY_A1A8, "a1a8", 2);  // the mate on a8 is tried first
    ASSERT_FALSE(HasFatalFailure());
    start("7k/8/6K1/8/8/8/8/RR6 w - -");
    EXPECT_EQ(search(2, 29000, c.beta), MATE_SCORE);
    EXPECT_EQ(slot().move, a);
    if (c.cuts) {
      EXPECT_EQ(nodes(), 2u);  // the node and the mated one; the other moves are dropped
      EXPECT_EQ(slot().bound, LOWER_BOUND);
    } else {
      EXPECT_GT(nodes(), 10u);
      EXPECT_EQ(slot().bound, EXACT_BOUND);
    }
    expect_unchanged();
  }
}

// A node as far below the root as any line may go is scored as it stands, by the
// quiescence search, and stores nothing; one ply nearer the root it is searched in full.
TEST_F(SearchTest, TheDeepestPlyScoresAsItStands) {
  start("4k3/8/8/2q1r3/3P4/8/8/7K w - -");
  const int32_t q = engine_.search->quiescence(pos_, -INF_SCORE, INF_SCORE, MAX_SEARCH_PLY);
  EXPECT_EQ(nodes(), 1u);
  EXPECT_EQ(engine_.search->alpha_beta(pos_, 4, -INF_SCORE, INF_SCORE, MAX_SEARCH_PLY), q);
  EXPECT_EQ(nodes(), 1u);
  EXPECT_EQ(slot().check, 0);
  EXPECT_GT(engine_.search->alpha_beta(pos_, 4, -INF_SCORE, INF_SCORE, MAX_SEARCH_PLY - 1), q + 800);
  EXPECT_EQ(slot().check, check_bits());
  EXPECT_EQ(slot().depth, 4);
}

// A stop ends every node at once: the search returns 0, stores nothing and counts no node
// past the one that noticed it.
TEST_F(SearchTest, AStopEndsTheSearchAtOnce) {
  start("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
  engine_.stop = true;
  EXPECT_EQ(search(4, -INF_SCORE, INF_SCORE), 0);
  engine_.stop = false;
  EXPECT_EQ(nodes(), STOP_POLL_INTERVAL);
  EXPECT_EQ(slot().check, 0);
  expect_unchanged();
}

// A search stopped by a node limit in the middle of nodes that have put moves aside for later
// leaves nothing behind for the next one: after each of many stopped searches, a search of
// depth 1 that cuts on its first move, and a whole search of another position, count the
// nodes and choose the move of a fresh search.
TEST(StoppedSearch, LeavesNothingForTheNextSearch) {
  auto run = [](Engine& engine, const char* fen, int depth, uint64_t node_limit) {
    const GamePosition pos = position_of(fen);
    engine.clear();
    SearchRequest request;
    request.limits.depth = depth;
    request.limits.max_time = 2147483647;
    request.limits.node_limit = node_limit;
    request.game.noise_seed = 12345;
    const Move m = engine.search->run(pos, request);
    return std::pair{m, engine.search->nodes()};
  };
  const GamePosition quiet = position_of("4k3/8/8/8/8/8/8/K7 w - -");  // king moves of the lowest codes
  auto cut_on_first_move = [&](Engine& engine) {
    engine.clear();
    engine.search->alpha_beta(quiet, 1, -INF_SCORE, -MATE_SCORE / 2);
    return engine.search->nodes();
  };
  const char* next_fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
  Engine fresh;
  const uint64_t cut_nodes = cut_on_first_move(fresh);
  const auto expected = run(fresh, next_fen, 4, 0);
  Engine reused;
  for (uint64_t limit = STOP_POLL_INTERVAL; limit <= 12 * STOP_POLL_INTERVAL; limit += STOP_POLL_INTERVAL) {
    SCOPED_TRACE(limit);
    EXPECT_EQ(run(reused, START_POSITION, 5, limit).second, limit);
    EXPECT_EQ(cut_on_first_move(reused), cut_nodes);
    EXPECT_EQ(run(reused, START_POSITION, 5, limit).second, limit);
    EXPECT_EQ(run(reused, next_fen, 4, 0), expected);
  }
}

}  // namespace
}  // namespace tobrik::testing

namespace tobrik::testing {
namespace {

// The fifty-move rule as tobrik-uci asks for it: a node 100 reversible plies after the last
// capture or pawn move is a draw, unless the move that got there mated; and a table filled
// while the count was low lends no score to the same positions once it is high.
TEST(FiftyMoveRule, DrawAtTheCountMateBeforeItAndNoStaleTableScores) {
  TranspositionTable table;
  const auto search = std::make_unique<Search>(table);
  const auto run = [&](const char* fen, int reversible, int32_t depth) {
    SearchRequest request;
    request.limits.depth = depth;
    request.game.root_reversible_plies = reversible;
    search->run(position_of(fen, false), request);
    return search->last_score();
  };
  const char* rook = "8/8/8/4k3/8/8/8/R3K3 w - -";
  const char* mate = "6k1/8/6K1/8/8/8/8/R7 w - -";
  EXPECT_GT(run(rook, 0, 4), 400);  // the table now holds the rook's worth
  EXPECT_EQ(run(rook, 98, 4), 0);
  EXPECT_EQ(run(rook, 99, 2), 0);
  EXPECT_EQ(run(rook, 98, 2), 0);  // the leaves stand at the count
  EXPECT_EQ(run(mate, 99, 3), MATE_SCORE);  // Ra8 mates on the hundredth ply
  EXPECT_GT(run(rook, -1, 4), 400);         // no rule: the console's search
}

}  // namespace
}  // namespace tobrik::testing
