// The full-width search: repetition draws, the transposition table's entries and bounds,
// mate and stalemate, the check extension, the history counters and the order of equal moves.
#include <cstring>

#include "eval/pst.h"
#include "position/make_move.h"
#include "position/movegen.h"
#include "search/search.h"
#include "support.h"

namespace tobrik::testing {
namespace {

Move mv(const char* from, const char* to) { return make_move_code(sq(from), sq(to)); }

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_seed_ = rand_seed;
    rand_seed = 4711;
    clear_search_tables();
  }
  void TearDown() override {
    clear_search_tables();
    rand_seed = saved_seed_;
  }

  void start(const char* fen, int base = 0) {
    load(fen);
    root_here(base);
  }

  // Makes the current position the root of a search.
  void root_here(int base = 0) {
    prepare_pst();
    root_ply = ply;
    nodes = 0;
    move_sp = base;
    std::memcpy(&before_, &position, sizeof before_);
    ply_before_ = ply;
    undo_before_ = undo_sp;
  }

  // A game move, recorded as the move handler records it.
  static void play(Move m) {
    make_move(m);
    compute_attacks();
    hash_history[ply] = hash_key();
  }

  static tt_entry& slot() { return tt[hash_key() >> 16].entry; }
  static uint16_t check_bits() { return static_cast<uint16_t>(hash_key()); }

  static void plant(int8_t bound, int16_t score, int8_t depth, Move move = 0) {
    mark_slot_written(hash_key() >> 16);
    slot() = tt_entry{check_bits(), move, score, bound, depth};
  }

  void expect_unchanged(int base = 0) const {
    EXPECT_EQ(std::memcmp(&before_, &position, sizeof before_), 0);
    EXPECT_EQ(ply, ply_before_);
    EXPECT_EQ(undo_sp, undo_before_);
    EXPECT_EQ(move_sp, base);
  }

  int32_t saved_seed_ = 1;
  Position before_{};
  int ply_before_ = 0, undo_before_ = 0;
};

TEST_F(SearchTest, ThirdOccurrenceSinceTheLastIrreversibleMoveIsADraw) {
  // White is a queen up; the knights go out and back.
  load("4k1n1/8/8/8/8/8/8/1N1QK3 w - -");
  const Move shuffle[] = {mv("b1", "c3"), mv("g8", "f6"), mv("c3", "b1"), mv("f6", "g8")};

  for (Move m : shuffle) play(m);
  root_here();  // the position stood once before, at ply 0
  EXPECT_GT(search(1, -INF_SCORE, INF_SCORE), 500);

  for (Move m : shuffle) play(m);
  root_here();  // twice before: plies 0 and 4
  uint16_t history_before[4096];
  std::memcpy(history_before, history, sizeof history);
  const tt_entry entry_before = slot();
  pv_sp = 5;
  nodes = 0;
  EXPECT_EQ(search(1, -INF_SCORE, INF_SCORE), 0);
  EXPECT_EQ(nodes, 1u);
  EXPECT_EQ(pv_sp, 0);  // a wide window empties it, and nothing is pushed
  EXPECT_EQ(std::memcmp(&entry_before, &slot(), sizeof entry_before), 0);
  EXPECT_EQ(std::memcmp(history_before, history, sizeof history), 0);
  expect_unchanged();

  // The occurrence at ply 0 lies before the last irreversible move: one left, no draw.
  position.irreversible_ply = 1;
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
    const tt_entry planted = slot();
    struct Window {
      int32_t alpha, beta;
    };
    for (Window w : {Window{-INF_SCORE, INF_SCORE}, Window{800, 900}, Window{0, 1},
                     Window{-900, -800}}) {
      nodes = 0;
      EXPECT_EQ(search(1, w.alpha, w.beta), 777) << w.alpha;
      EXPECT_EQ(nodes, 1u);
    }
    EXPECT_EQ(std::memcmp(&planted, &slot(), sizeof planted), 0);
    for (uint16_t h : history) ASSERT_EQ(h, 0);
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
    clear_search_tables();
    plant(c.bound, c.score, c.depth);
    nodes = 0;
    const int32_t score = search(2, c.alpha, c.beta);
    if (c.cuts) {
      EXPECT_EQ(score, c.score);
      EXPECT_EQ(nodes, 1u);
      EXPECT_EQ(slot().depth, c.depth);  // left as it was
    } else {
      EXPECT_GT(nodes, 1u);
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

  clear_search_tables();
  plant(EXACT_BOUND, 12345, 0, planted);
  nodes = 0;
  const int32_t score = search(1, -10000, -9999);
  EXPECT_NE(score, 12345);
  EXPECT_EQ(nodes, 2u);  // the node and its first child
  EXPECT_EQ(slot().move, planted);
  EXPECT_EQ(slot().depth, 1);
  EXPECT_EQ(slot().bound, LOWER_BOUND);
  EXPECT_EQ(history[planted], 1);  // credited, and its mark is gone
  expect_unchanged();
}

TEST_F(TableEntryTest, NarrowedWindowIsSearchedButTheBoundUsesTheEntryWindow) {
  const int32_t value = search(1, -INF_SCORE, INF_SCORE);
  EXPECT_EQ(slot().bound, EXACT_BOUND);
  EXPECT_EQ(slot().score, value);

  // A lower bound above the true value raises alpha without cutting; every move then
  // fails low against the raised alpha but lies inside the window the node was called with.
  clear_search_tables();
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
  // The slots a clear must reach: those of the search's nodes and the book's entries, the
  // first and last slot among them.
  for (int round = 0; round < 2; round++) {
    clear_search_tables();
    search(3, -INF_SCORE, INF_SCORE);
    for (uint32_t i : {0u, 1u, 63u, 64u, 4097u, uint32_t{TT_SLOTS_USED - 1}}) {
      mark_slot_written(i);
      tt[i].book = book_entry{0x12345678u + i, mv("e2", "e4"), 7};
    }
    const tt_slot empty{};
    int written = 0;
    for (int i = 0; i < TT_SLOTS_USED; i++) written += std::memcmp(&tt[i], &empty, sizeof empty) != 0;
    EXPECT_GT(written, 50);

    clear_search_tables();
    for (int i = 0; i < TT_SLOTS_USED; i++)
      ASSERT_EQ(std::memcmp(&tt[i], &empty, sizeof empty), 0) << "slot " << i << " round " << round;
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
    clear_search_tables();
    start(c.fen);
    pv_sp = 3;
    hash_history[ply] = hash_key() ^ 1;
    EXPECT_EQ(search(c.depth, -INF_SCORE, INF_SCORE), c.score);
    EXPECT_EQ(nodes, 1u);
    EXPECT_EQ(hash_history[ply], hash_key());  // every node records its key
    const tt_entry& e = slot();
    EXPECT_EQ(e.check, check_bits());
    EXPECT_EQ(e.move, 0);
    EXPECT_EQ(e.score, c.score);
    EXPECT_EQ(e.bound, EXACT_BOUND);
    EXPECT_EQ(e.depth, c.depth);
    EXPECT_EQ(history[0], c.depth * c.depth);  // counter 0 takes the credit
    EXPECT_EQ(pv_sp, 0);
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
    clear_search_tables();
    start(c.fen);
    EXPECT_EQ(search(c.depth, -INF_SCORE, INF_SCORE), c.score) << c.fen;
    expect_unchanged();
  }
}

TEST_F(SearchTest, SideInCheckAtDepthOneSearchesItsEvasionsInFull) {
  // In check from the rook: the three king moves are searched with search, whose nodes
  // store table entries; from a quiet node the children go to the quiescence search,
  // which stores nothing.
  struct Case {
    const char* fen;
    bool in_check;
  };
  for (Case c : {Case{"4k3/8/8/8/8/8/8/r3K3 w - -", true}, Case{"4k3/8/8/8/8/8/r7/4K3 w - -", false}}) {
    SCOPED_TRACE(c.fen);
    clear_search_tables();
    start(c.fen);
    search(1, -INF_SCORE, INF_SCORE);
    expect_unchanged();

    compute_attacks();
    generate_moves(0);
    const int count = move_sp;
    int legal = 0;
    for (int i = 0; i < count; i++) {
      make_move(move_stack[i].move);
      compute_attacks();
      if (!mover_in_check()) {
        legal++;
        const tt_entry& e = slot();
        if (c.in_check) {
          EXPECT_EQ(e.check, check_bits()) << move_stack[i].move;
          EXPECT_EQ(e.depth, 1);
        } else {
          EXPECT_EQ(e.depth, 0) << move_stack[i].move;
          EXPECT_EQ(e.check, 0);
        }
      }
      unmake_move();
    }
    move_sp = 0;
    EXPECT_EQ(legal, c.in_check ? 3 : 2);
  }
}

TEST_F(SearchTest, HistoryRescalesOnlyAbove511) {
  // h2-h3 is White's one legal move; at depth 1 it gains 1.
  const char* fen = "7k/1r6/8/8/7p/p7/P6P/K7 w - -";
  const Move only = mv("h2", "h3");
  auto pattern = [](int i) { return static_cast<uint16_t>((i * 7) % 500); };
  for (uint16_t before : {510, 511}) {
    SCOPED_TRACE(before);
    clear_search_tables();
    start(fen);
    for (int i = 0; i < 4096; i++) history[i] = pattern(i);
    history[only] = before;
    search(1, -INF_SCORE, INF_SCORE);
    EXPECT_EQ(slot().move, only);
    const bool rescaled = before + 1 > 511;
    EXPECT_EQ(history[only], rescaled ? (before + 1) >> 4 : before + 1);
    for (int i = 0; i < 4096; i++) {
      if (i == only) continue;
      ASSERT_EQ(history[i], rescaled ? pattern(i) >> 4 : pattern(i)) << i;
    }
  }
}

// Two rooks that each mate at once: whichever the history puts first is kept.
TEST_F(SearchTest, FirstOfEqualScoresIsKeptAndCredited) {
  const Move a = mv("a1", "a8"), b = mv("b1", "b8");
  struct Case {
    uint16_t history_a, history_b;
    Move first, second;
  };
  for (Case c : {Case{200, 100, a, b}, Case{100, 200, b, a}}) {
    clear_search_tables();
    start("7k/8/6K1/8/8/8/8/RR6 w - -");
    history[a] = c.history_a;
    history[b] = c.history_b;
    const uint16_t first_before = history[c.first], second_before = history[c.second];
    EXPECT_EQ(search(2, -INF_SCORE, INF_SCORE), MATE_SCORE);
    EXPECT_EQ(slot().move, c.first);
    EXPECT_EQ(history[c.first], first_before + 4);
    EXPECT_EQ(history[c.second], second_before);
    ASSERT_GT(pv_sp, 0);
    EXPECT_EQ(pv_stack[pv_sp - 1], c.first);
    expect_unchanged();
  }
}

TEST_F(SearchTest, ScoreEqualToBetaCutsOff) {
  const Move a = mv("a1", "a8");
  const int base = 4;
  struct Case {
    int32_t beta;
    bool cuts;
  };
  for (Case c : {Case{MATE_SCORE, true}, Case{MATE_SCORE + 1, false}}) {
    SCOPED_TRACE(c.beta);
    clear_search_tables();
    start("7k/8/6K1/8/8/8/8/RR6 w - -", base);
    history[a] = 200;  // the mate on a8 is tried first
    EXPECT_EQ(search(2, 29000, c.beta), MATE_SCORE);
    EXPECT_EQ(slot().move, a);
    if (c.cuts) {
      EXPECT_EQ(nodes, 2u);  // the node and the mated one; the other moves are dropped
      EXPECT_EQ(slot().bound, LOWER_BOUND);
    } else {
      EXPECT_GT(nodes, 10u);
      EXPECT_EQ(slot().bound, EXACT_BOUND);
    }
    expect_unchanged(base);
  }
}

}  // namespace
}  // namespace tobrik::testing
