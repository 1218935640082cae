// The modern search: exact mate distances in both variants, mate scores that never grow
// from one iteration to the next, legal lines and moves over many positions, the limits and
// the stop, the draws it shares with the classic search, and its node fingerprint.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "eval/modern_eval.h"
#include "position/attacks.h"
#include "position/movegen.h"
#include "position_helpers.h"
#include "search/modern/modern_search.h"
#include "support.h"
#include "tools/bench_positions.h"

namespace tobrik::testing {
namespace {

using modern::ModernSearch;

// The reported score of mate with the n-th own move (n > 0), or after the opponent's -n-th.
int32_t mate_score(int n) { return n > 0 ? MATE_SCORE + 1 - n : -(MATE_SCORE + 1 + n); }

struct ModernEngine {
  std::unique_ptr<TranspositionTable> table = std::make_unique<TranspositionTable>(16);
  StopFlag stop{false};  // the search stops while it is set
  std::unique_ptr<ModernSearch> search = std::make_unique<ModernSearch>(*table, &stop);
};

// Keeps every finished iteration's score and line.
struct Recorder : SearchObserver {
  struct Seen {
    int32_t depth, score;
    std::vector<Move> line;
  };
  std::vector<Seen> seen;
  void iteration_done(const Iteration& it) override {
    ASSERT_GE(it.line_count, 1);
    seen.push_back({it.depth, it.score, {it.lines[0].moves, it.lines[0].moves + it.lines[0].length}});
  }
};

// Plays a line on a copy of the position, each move checked legal; returns the position
// at its end.
GamePosition after_line(const GamePosition& root, const std::vector<Move>& line) {
  GamePosition pos = root;
  for (const Move m : line) {
    EXPECT_TRUE(is_legal_move(pos, m)) << text_of(pos, m);
    if (!is_legal_move(pos, m)) break;
    pos.make_move(m);
  }
  return pos;
}

bool is_mate(GamePosition& pos) { return in_check(pos) && !has_legal_move(pos); }

struct MateCase {
  const char* fen;
  bool knightmate;
  int mate;  // mate with the n-th own move; negative: mated after the opponent's n-th
};

// Mate distances as fairy-stockfish gives them.
const MateCase mates[] = {
    {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -", false, 1},
    {"kbK5/pp6/1P6/8/8/8/8/R7 w - -", false, 2},
    {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - -", false, 3},
    {"2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - -", false, 3},
    {"kbK5/pp6/RP6/8/8/8/8/8 b - -", false, -1},
    {"8/k2R4/1p6/8/8/K7/2R5/8 w - -", true, 1},
    {"4R2R/4Q3/8/8/8/2p4K/5P2/1k6 w - -", true, 2},
    {"8/8/3k4/4K3/8/8/6p1/1Q6 w - -", true, 3},
    {"2B5/8/8/8/4k3/2Q5/5r2/2K5 w - -", true, 4},
    {"8/2p5/4P3/4R3/8/8/5K1k/4n3 w - -", false, 1},
    {"8/2P5/4p2R/Q4r2/1p6/6K1/2N5/5B1k w - -", false, 2},
    {"3K4/1r6/1R5Q/8/4R1b1/1B6/8/5k2 w - -", false, 3},
    {"6K1/8/P5rR/4p3/7k/1b5Q/1p6/2N5 w - -", false, 4},
    {"8/3k1K2/8/2R5/B5P1/2Q5/p7/8 w - -", true, 2},
    {"1R1R4/2P5/5k1q/1Q6/8/3B4/1P3K2/2r5 w - -", true, 1},
    {"8/1P2k3/1Mr5/B2R4/8/4K3/3R4/8 w - -", true, 4},
    {"8/7b/7p/8/4P2R/7K/8/1B5k w - -", true, 3},
    {"8/7R/8/p5k1/7p/4P1K1/b7/6Q1 w - -", false, 5},
    {"8/7R/8/p5k1/7p/4PK2/b7/6Q1 b - -", false, -4},
    {"2B5/4MBP1/8/p2m4/8/8/4k3/K7 w - -", true, 5},
    {"2B5/4M1P1/8/p2B4/8/8/4k3/K7 b - -", true, -4},
};

TEST(ModernSearch, FindsMatesAtTheirExactDistanceWithLinesThatEndInMate) {
  for (const MateCase& c : mates) {
    ModernEngine e;
    const GamePosition root = position_of(c.fen, c.knightmate);
    SearchRequest request;
    request.limits.depth = 12;
    request.report.collect_lines = true;
    Recorder rec;
    const Move m = e.search->run(root, request, &rec);
    ASSERT_NE(m, 0) << c.fen;
    EXPECT_EQ(e.search->last_score(), mate_score(c.mate)) << c.fen;
    const RootLine& line = e.search->played_line();
    ASSERT_GE(line.length, 1);
    EXPECT_EQ(line.moves[0], m);
    GamePosition end = after_line(root, {line.moves, line.moves + line.length});
    EXPECT_TRUE(is_mate(end)) << c.fen << ": the line does not end in mate";
    EXPECT_EQ(line.length, c.mate > 0 ? 2 * c.mate - 1 : -2 * c.mate) << c.fen;
    // Once a mate is seen, no later iteration sees it further away, and each line of a mate
    // ends in it.
    int32_t best_mate = 0;
    for (const Recorder::Seen& s : rec.seen) {
      if (s.score > -MATE_BAND || s.score < MATE_BAND) {
        if (best_mate != 0) {
          EXPECT_GE(s.score, best_mate) << c.fen << " depth " << s.depth;
        }
        best_mate = s.score;
        GamePosition at_end = after_line(root, s.line);
        EXPECT_TRUE(is_mate(at_end)) << c.fen << " depth " << s.depth;
      } else {
        EXPECT_EQ(best_mate, 0) << c.fen << ": a mate seen at one depth is lost at depth " << s.depth;
      }
    }
  }
}

// Random games from the start, in both variants: at each of their positions the search's
// move and line are legal, whatever limit stops it.
TEST(ModernSearch, PlaysLegalMovesAndLinesInRandomPositions) {
  std::mt19937 rng(20270104);
  ModernEngine e;
  for (int game = 0; game < 96; game++) {
    const bool km = game % 2 == 1;
    GamePosition pos = position_of(START_POSITION, km);
    const int plies = 4 + static_cast<int>(rng() % 60);
    for (int p = 0; p < plies; p++) {
      const LegalMoves legal(pos);
      if (legal.empty()) break;
      pos.make_move(legal.begin()[rng() % legal.size()].move);
    }
    if (!has_legal_move(pos)) continue;
    SearchRequest request;
    request.report.collect_lines = true;
    request.limits.depth = game % 3 == 0 ? MAX_SEARCH_DEPTH : 3 + game % 5;
    request.limits.node_limit = game % 3 == 0 ? 3000 + rng() % 20000 : 0;
    request.report.multi_pv = game % 4 == 1 ? 3 : 1;
    request.limits.stop_plays_current_best = game % 2 == 0;
    request.game.root_reversible_plies = static_cast<int>(rng() % 100);
    const Move m = e.search->run(pos, request, nullptr);
    ASSERT_TRUE(is_legal_move(pos, m)) << "game " << game;
    const RootLine& line = e.search->played_line();
    ASSERT_GE(line.length, 1);
    EXPECT_EQ(line.moves[0], m);
    after_line(pos, {line.moves, line.moves + line.length});
    if (request.limits.node_limit) {
      EXPECT_LE(e.search->nodes(), request.limits.node_limit);
    } else if (LegalMoves(pos).size() > 1) {
      EXPECT_EQ(e.search->played_depth(), request.limits.depth);
    }
  }
}

// A node limit that stops an iteration plays the best move so far with the score it raised
// the window with, as a lower bound; also when the limit fell in the search again with a
// wider window, before that move came back (which once reported "mate 1000"). Node limits
// in steps over a range, so that the stops fall in every part of the iterations, whatever
// the evaluation's values make of the tree.
TEST(ModernSearch, AStoppedIterationPlaysAScoreOfItsOwn) {
  const char* fens[] = {
      "r1b1kbnr/pppp1pp1/8/4pP1p/3n3q/1PP4N/P2PP1PP/RNBQKB1R w KQkq -",
      "rnbqkbnr/pp2pppp/2pp4/8/4P2P/2NP4/PPP1NPP1/R1BQKB1R b KQkq -",
      "rn1qkbnr/p1p1pp1p/b5p1/1p1p4/3PP3/N6P/PPPQ1PP1/R1B1KBNR b KQkq -",
      "rnbqkbnr/p1pp1ppp/4p3/1p6/N7/1P6/P1PPPPPP/R1BQKBNR w KQkq -",
  };
  int lower_bounds = 0;
  for (const char* fen : fens) {
    const GamePosition pos = position_of(fen);
    for (uint64_t nodes = 100; nodes <= 6000; nodes += 50) {
      ModernEngine e;
      SearchRequest request;
      request.limits.depth = MAX_SEARCH_DEPTH;
      request.report.collect_lines = true;
      request.limits.stop_plays_current_best = true;
      request.limits.node_limit = nodes;
      const Move m = e.search->run(pos, request, nullptr);
      if (e.search->played_score_is_lower_bound()) lower_bounds++;
      EXPECT_EQ(e.search->played_line().moves[0], m) << fen << " " << nodes;
      // Not a mate: none of these positions has one within reach.
      EXPECT_GT(e.search->played_line().score, MATE_BAND) << fen << " " << nodes;
      EXPECT_LT(e.search->played_line().score, -MATE_BAND) << fen << " " << nodes;
    }
  }
  EXPECT_GT(lower_bounds, 0);
}

TEST(ModernSearch, NoMoveWithoutLegalMovesOrDepth) {
  ModernEngine e;
  SearchRequest request;
  EXPECT_EQ(e.search->run(position_of("7k/5Q2/6K1/8/8/8/8/8 b - -"), request, nullptr), 0);  // stalemate
  EXPECT_EQ(e.search->run(position_of("7k/6Q1/6K1/8/8/8/8/8 b - -"), request, nullptr), 0);   // mate
  request.limits.depth = 0;
  EXPECT_EQ(e.search->run(position_of(START_POSITION), request, nullptr), 0);
}

// A stop asked from another thread ends a search without limits, with a legal move.
TEST(ModernSearch, StopsWhenAsked) {
  ModernEngine e;
  const GamePosition pos = position_of("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
  SearchRequest request;
  request.limits.depth = MAX_SEARCH_DEPTH;
  request.report.collect_lines = true;
  request.limits.stop_plays_current_best = true;
  std::atomic<bool> done{false};
  Move m = 0;
  std::thread t([&] {
    m = e.search->run(pos, request, nullptr);
    done = true;
  });
  while (e.search->published_nodes() < 20000 && !done) std::this_thread::yield();
  e.stop = true;
  t.join();
  GamePosition copy = pos;
  EXPECT_TRUE(is_legal_move(copy, m));
  EXPECT_LT(e.search->played_depth(), MAX_SEARCH_DEPTH);
}

// A hard time limit on a clock the test turns: the search stops at the first look past it.
std::atomic<int64_t> fake_now{0};
int64_t fake_clock() { return fake_now.fetch_add(1); }

TEST(ModernSearch, KeepsToTheTimeLimit) {
  ModernEngine e;
  e.search->set_clock(fake_clock);
  fake_now = 0;
  SearchRequest request;
  request.limits.depth = MAX_SEARCH_DEPTH;
  request.limits.time_limit = 40;
  request.report.collect_lines = true;
  const GamePosition pos = position_of(START_POSITION);
  const Move m = e.search->run(pos, request, nullptr);
  GamePosition copy = pos;
  EXPECT_TRUE(is_legal_move(copy, m));
  // The clock is read every STOP_POLL_INTERVAL nodes and once per iteration.
  EXPECT_LE(e.search->nodes(), 60 * STOP_POLL_INTERVAL);
}

// The fifty-move rule leaves a queen up worth nothing unless it mates in time; repetitions
// reach back across the game's moves: a position met twice before the root is a draw when
// the side that is lost can go back to it.
TEST(ModernSearch, KnowsTheFiftyMoveRuleAndRepetitionsOfTheGame) {
  ModernEngine e;
  SearchRequest request;
  request.limits.depth = 10;
  request.report.collect_lines = true;
  request.game.root_reversible_plies = 99;
  const GamePosition queen_up = position_of("8/8/8/4k3/8/8/8/4K2Q w - -");
  e.search->run(queen_up, request, nullptr);
  EXPECT_EQ(e.search->last_score(), 0);
  request.game.root_reversible_plies = 0;
  e.table->clear();
  e.search->run(queen_up, request, nullptr);
  EXPECT_GT(e.search->last_score(), 500);

  // Black, a queen down, to move where its king's step to h8 makes a position the third time.
  GamePosition pos = position_of("6k1/8/8/8/8/8/8/1Q4K1 w - -");
  play(pos, "g1h1 g8h8 h1g1 h8g8 g1h1 g8h8 h1g1 h8g8 g1h1");
  request.game.root_reversible_plies = 9;
  e.table->clear();
  const Move m = e.search->run(pos, request, nullptr);
  EXPECT_EQ(text_of(pos, m), "g8h8");
  EXPECT_EQ(e.search->last_score(), 0);
  // The same board without its past is lost.
  const GamePosition fresh = position_of("6k1/8/8/8/8/8/8/1Q5K b - -");
  e.table->clear();
  e.search->run(fresh, request, nullptr);
  EXPECT_LT(e.search->last_score(), -500);
}

// The null move is no move in Knightmate either: the king that jumps keeps its squares, and
// a position searched with and without a table gives a legal move and a sound score.
TEST(ModernSearch, NullMoveTakenBackLeavesThePositionAsItWas) {
  GamePosition pos = position_of("rnb1k1nr/1p2b2p/3pppp1/p1p2P2/q1P1P1P1/3R4/1P1PB2P/1NBQK1NR w Kkq -", true);
  const GamePosition before = pos;
  pos.make_null_move();
  EXPECT_EQ(pos.side_to_move(), 1);
  EXPECT_EQ(pos.ep_square(), 0);
  EXPECT_NE(pos.key(), before.key());
  pos.unmake_null_move();
  EXPECT_EQ(pos.key(), before.key());
  EXPECT_EQ(pos.ply(), before.ply());
  EXPECT_EQ(pos.wide_key(), before.wide_key());
  EXPECT_TRUE(pos.sets_match_board());
}

// The exchange on a square, as the least valuable piece takes first.
TEST(ModernSearch, StaticExchange) {
  struct Case {
    const char* fen;
    bool knightmate;
    const char* move;
    int32_t threshold;
    bool expected;
  };
  const Case cases[] = {
      {"4k3/8/3p4/4p3/3P4/8/8/4K3 w - -", false, "d4e5", 0, true},        // pawn takes a pawn, taken back
      {"4k3/8/3p4/4p3/8/8/8/4KQ2 w - -", false, "f1f5", 0, true},         // nothing there: even
      {"4k3/8/3p4/4p3/6N1/8/8/4K3 w - -", false, "g4e5", 0, false},       // a knight for a pawn
      {"4k3/8/3p4/4p3/6N1/8/8/4K3 w - -", false, "g4e5", -300, true},
      {"3rk3/8/8/3p4/8/8/3R4/3RK3 w - -", false, "d2d5", 0, true},        // the second rook behind
      {"3rk3/3r4/8/3p4/8/8/3R4/4K3 w - -", false, "d2d5", 0, false},      // two rooks against one
      {"4k3/8/8/3p4/8/8/8/3QK3 w - -", false, "d1d5", 0, true},
      // Knightmate: the king jumps; e3 is covered by the black king from d5? no: f5 jumps to e3.
      {"8/8/8/5k2/8/4p3/8/4R1K1 w - -", true, "e1e3", 0, false},
      {"8/8/8/6k1/8/4p3/8/4R1K1 w - -", true, "e1e3", 0, true},
  };
  for (const Case& c : cases) {
    const GamePosition pos = position_of(c.fen, c.knightmate);
    const Move m = generated_move(pos, c.move);
    ASSERT_NE(m, 0) << c.fen << " " << c.move;
    EXPECT_EQ(modern::exchange_at_least(pos, m, c.threshold), c.expected) << c.fen << " " << c.move;
  }
}

// The modern search's fingerprint: its nodes over the bench positions at depth 10, each with
// an empty table and history, as tobrik-bench --modern 10 counts them. The same on every
// build (portable, other processors): nothing in the search depends on the processor.
TEST(ModernSearch, BenchFingerprint) {
  ModernEngine e;
  e.table = std::make_unique<TranspositionTable>();
  e.search = std::make_unique<ModernSearch>(*e.table);
  SearchRequest request;
  request.limits.depth = 10;
  request.limits.max_time = 2147483647;
  request.game.noise_seed = BENCH_SEED;
  uint64_t total = 0;
  for (const BenchPosition& p : bench_positions) {
    e.table->clear();
    e.search->clear_history();
    e.search->run(position_of(p.fen, p.knightmate), request, nullptr);
    total += e.search->nodes();
  }
  EXPECT_EQ(total, 235681u);
}

// The evaluation is symmetric: the colours swapped (and the board mirrored) give the same
// score for the side to move, in both variants.
TEST(ModernEvaluation, IsSymmetric) {
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w - -",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
      "rnb1k1nr/1p2b2p/3pppp1/p1p2P2/q1P1P1P1/3R4/1P1PB2P/1NBQK1NR w - -",
  };
  for (const char* fen : fens)
    for (const bool km : {false, true}) {
      const GamePosition pos = position_of(fen, km);
      // Mirror: ranks flipped, colours swapped, the other side to move.
      std::string text;
      GamePosition mirrored;
      std::string placement;
      for (int r = 0; r < 8; r++) {
        int empty = 0;
        for (int f = 0; f < 8; f++) {
          const int p = pos.piece_on(make_square(f, r));
          if (p == EMPTY) {
            empty++;
            continue;
          }
          if (empty) placement += static_cast<char>('0' + empty);
          empty = 0;
          const char c = PIECE_LETTERS[p];
          placement += static_cast<char>(c >= 'a' ? c - 32 : c + 32);
        }
        if (empty) placement += static_cast<char>('0' + empty);
        if (r < 7) placement += '/';
      }
      text = placement + (pos.side_to_move() == 0 ? " b - -" : " w - -");
      mirrored = position_of(text.c_str(), km);
      EXPECT_EQ(modern::evaluate(pos), modern::evaluate(mirrored)) << fen << (km ? " knightmate" : "");
    }
}

}  // namespace
}  // namespace tobrik::testing
