// The static evaluation: table sum, pawn and rook terms, square control, the noise from the
// key and the seed, the sign for the side to move and the bound on the sum.
#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "eval/evaluate.h"
#include "eval/pst.h"
#include "position/movegen.h"
#include "search/lookahead.h"
#include "position_helpers.h"

namespace tobrik::testing {
namespace {

class EvaluateTest : public ::testing::Test {
 protected:
  int32_t evaluate_here(const Position& p, uint32_t seed) {
    EvalContext ctx{*cache_, seed};
    return evaluate(p, ctx);
  }
  // The same with attack counts as given instead of those of the board.
  int32_t evaluate_with(const Position& p, uint32_t seed, const AttackCounts& white, const AttackCounts& black) {
    EvalContext ctx{*cache_, seed};
    return evaluate(p, white, black, ctx);
  }

  // Attack counts from one count per square.
  static AttackCounts counts_of(const uint8_t (&per_square)[64]) {
    AttackCounts c{};
    for (int s = 0; s < 64; s++)
      for (int i = 0; i < 5; i++)
        if (per_square[s] & (1 << i)) c.plane[i] |= uint64_t{1} << s;
    return c;
  }

  static int32_t noise(const Position& p, uint32_t seed) {
    return static_cast<int32_t>((p.key() ^ seed) % 17) - 8;
  }

  // A seed for which the key of the position draws a noise of exactly 0.
  static uint32_t silent_seed(const Position& p) { return p.key() ^ 8u; }

  // The position with a zero table, the control term taken out (no attack counts) and no
  // noise: pawn and rook terms alone.
  int32_t structure_terms(const char* fen) {
    GamePosition p = position_of(fen);
    p.use_square_values(NO_SQUARE_VALUES);
    return evaluate_with(p, silent_seed(p), AttackCounts{}, AttackCounts{});
  }

  std::unique_ptr<PawnCache> cache_ = std::make_unique<PawnCache>();
};

TEST_F(EvaluateTest, StartPositionScoresTheNoiseAlone) {
  for (bool km : {false, true}) {
    SCOPED_TRACE(km ? "knightmate" : "normal");
    GamePosition pos = position_of(START_POSITION, km);
    SquareValues pos_pst;
    prepare_pst(pos, pos_pst);
    std::set<int32_t> seen;
    for (int32_t seed = -200; seed < 3000; seed += 3) {
      const int32_t score = evaluate_here(pos, static_cast<uint32_t>(seed));
      ASSERT_EQ(score, noise(pos, static_cast<uint32_t>(seed))) << "seed " << seed;
      ASSERT_GE(score, -8);
      ASSERT_LE(score, 8);
      seen.insert(score);
    }
    EXPECT_EQ(seen.size(), 17u);  // every value from -8 to +8 turns up
  }
}

TEST_F(EvaluateTest, NoiseComesFromTheKeyOfThePosition) {
  // The knights out and back: the same key, the same noise, however the position was reached;
  // the same board with the other side to move has a key of its own.
  GamePosition pos = position_of(START_POSITION);
  SquareValues pos_pst;
  prepare_pst(pos, pos_pst);
  const int32_t at_start = evaluate_here(pos, 12345);
  play(pos, "g1f3 g8f6 f3g1 f6g8");
  EXPECT_EQ(evaluate_here(pos, 12345), at_start);
  EXPECT_EQ(at_start, static_cast<int32_t>((pos.key() ^ 12345u) % 17) - 8);
  GamePosition black = position_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -");
  SquareValues black_pst;
  prepare_pst(black, black_pst);
  EXPECT_EQ(evaluate_here(black, 12345), -noise(black, 12345));
}

TEST_F(EvaluateTest, WholeScoreOfASmallPositionAndItsSignForBlack) {
  // Table 2000 - 2000 + 90 (pawn d2 on a file without black pawns), isolated pawn -45,
  // control +7 for White (a2 b1 b2 c3 e3) and -3 for Black (g8 g7 h7, weights g1 g2 h2).
  const int32_t sum = 2000 - 2000 + 90 - 45 + 7 - 3;
  const uint32_t seed = 987654321;

  GamePosition white = position_of("7k/8/8/8/8/8/3P4/K7 w - -");
  SquareValues white_pst;
  prepare_pst(white, white_pst);
  EXPECT_EQ(evaluate_here(white, seed), sum + noise(white, seed));
  // The counts given are those the evaluation counts itself.
  EXPECT_EQ(evaluate_with(white, seed, count_attacks(white, 0), count_attacks(white, 1)),
            evaluate_here(white, seed));

  // The same board with Black to move: the sum and its own noise, negated.
  GamePosition black = position_of("7k/8/8/8/8/8/3P4/K7 b - -");
  SquareValues black_pst;
  prepare_pst(black, black_pst);
  EXPECT_EQ(evaluate_here(black, seed), -(sum + noise(black, seed)));
}

TEST_F(EvaluateTest, PawnStructure) {
  struct Case {
    const char* fen;
    int32_t terms;
  };
  const Case cases[] = {
      {"4k3/8/8/8/4P3/8/8/4K3 w - -", -45},               // isolated, no black pawn: n = 3
      {"4k3/4p3/8/8/4P3/8/8/4K3 w - -", -20 + 20},        // each n = 2
      {"4k3/3ppp2/8/8/4P3/8/8/4K3 w - -", -20 + 20 + 0 + 20},
      {"4k3/8/8/8/3PP3/8/8/4K3 w - -", -20 - 20},         // one free neighbour each
      {"4k3/8/8/8/2PPP3/8/8/4K3 w - -", -20 - 5 - 20},    // the middle pawn: n = 1
      {"4k3/8/8/4P3/4P3/8/8/4K3 w - -", 2 * (-15 - 45)},  // doubled and isolated
      {"4k3/8/8/8/3PPP2/4P3/8/4K3 w - -", -20 - 15 - 5 - 15 - 5 - 20},
      {"4k3/8/8/8/P7/8/8/4K3 w - -", -45},                // no file beyond a
      {"4k3/8/8/8/PP6/8/8/4K3 w - -", -20 - 20},
      {"4k3/8/8/7p/8/8/8/4K3 w - -", +45},                // no file beyond h
      {"4k3/8/4p3/4p3/8/8/8/4K3 w - -", 2 * (15 + 45)},
      {"4k3/8/4p3/4p3/8/8/8/4K3 b - -", -2 * (15 + 45)},  // Black's own view
  };
  // Twice through, the second time from the pawn cache.
  for (int round = 0; round < 2; round++)
    for (const Case& c : cases) EXPECT_EQ(structure_terms(c.fen), c.terms) << c.fen << " round " << round;
}

// The pawn terms counted file by file, each file's pawns alike: 15 each when doubled, and
// 5 n n each for n of: no own pawn on the left file, none on the right, no enemy pawn here.
int32_t pawn_terms_by_files(Bitboard white_pawns, Bitboard black_pawns) {
  std::array<int, 10> w{}, b{};  // [f + 1] for file f, with [0] and [9] empty
  for (int f = 0; f < 8; f++) {
    w[f + 1] = std::popcount((white_pawns >> (8 * f)) & 0xFF);
    b[f + 1] = std::popcount((black_pawns >> (8 * f)) & 0xFF);
  }
  const auto file_terms = [](int here, int left, int right, int enemy) {
    const int n = (left == 0) + (right == 0) + (enemy == 0);
    return here * ((here > 1 ? 15 : 0) + 5 * n * n);
  };
  int32_t sum = 0;
  for (int i = 1; i <= 8; i++)
    sum += file_terms(b[i], b[i - 1], b[i + 1], w[i]) - file_terms(w[i], w[i - 1], w[i + 1], b[i]);
  return sum;
}

TEST(PawnTerms, AgreeWithTheFileByFileCountOnRandomSets) {
  std::mt19937_64 random(20240611);
  // Sets thin and thick, on the pawns' ranks and anywhere, sharing squares or not; full
  // files test the largest counts.
  for (int i = 0; i < 200000; i++) {
    Bitboard w = random(), b = random();
    for (int thin = i % 4; thin > 0; thin--) {
      w &= random();
      b &= random();
    }
    if (i % 3 == 0) {
      w &= 0x7E7E7E7E7E7E7E7EULL;
      b &= 0x7E7E7E7E7E7E7E7EULL & ~w;
    }
    if (i % 7 == 0) w |= FILE_A << (8 * (i % 8));
    ASSERT_EQ(pawn_terms(w, b), pawn_terms_by_files(w, b)) << std::hex << w << " " << b;
  }
  EXPECT_EQ(pawn_terms(0, 0), 0);
  // Every file full, no enemy pawn: n = 1 inside, 2 on the edge files.
  EXPECT_EQ(pawn_terms(~Bitboard{0}, 0), -8 * (6 * (15 + 5) + 2 * (15 + 20)));
}

// The placement of a position text without its rooks.
std::string without_rooks(const char* fen) {
  std::string t(fen);
  for (char& c : t) {
    if (c == ' ') break;
    if (c == 'R' || c == 'r') c = '1';
  }
  return t;
}

TEST_F(EvaluateTest, RookFiles) {
  struct Case {
    const char* fen;
    int32_t pawns_alone;  // the pawns' own terms
    int32_t with_rook;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/3RK3 w - -", 0, 20},              // open file
      {"4k3/3p4/8/8/8/8/8/3RK3 w - -", 45, 45 + 10},      // black pawn only
      {"4k3/8/8/8/8/8/3P4/3RK3 w - -", -45, -45},         // own pawn
      {"4k3/3p4/8/8/8/8/3P4/3RK3 w - -", -20 + 20, 0},    // both
      {"3rk3/8/8/8/8/8/8/4K3 w - -", 0, -20},
      {"3rk3/8/8/8/8/8/3P4/4K3 w - -", -45, -45 - 10},
      {"3rk3/3p4/8/8/8/8/8/4K3 w - -", 45, 45},
      {"3rk3/8/8/8/8/8/8/R3K3 w - -", 0, 20 - 20},        // one of each
      {"3rk3/8/8/8/8/8/8/4K3 b - -", 0, 20},              // Black's own view
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    EXPECT_EQ(structure_terms(c.fen), c.with_rook);
    // Without the rooks only the pawns' terms remain.
    const std::string bare = without_rooks(c.fen);
    EXPECT_EQ(structure_terms(bare.c_str()), position_of(c.fen).side_to_move() ? -c.pawns_alone : c.pawns_alone);
  }
}

TEST_F(EvaluateTest, SquareControlComparesTheAttackCounts) {
  struct Count {
    const char* square;
    uint8_t white, black;
  };
  struct Case {
    std::vector<Count> counts;
    int32_t control;
  };
  const std::vector<Case> cases = {
      {{{"d5", 1, 0}}, 6},
      {{{"d4", 0, 1}}, -6},  // Black's weight is that of the mirrored square, d5
      {{{"d5", 2, 1}}, 6},
      {{{"d5", 1, 1}}, 0},
      {{{"d5", 3, 3}, {"e4", 2, 2}}, 0},
      {{{"a8", 1, 0}}, 2},
      {{{"a1", 0, 2}}, -2},
      {{{"a1", 1, 0}}, 1},
      {{{"c5", 1, 0}, {"f4", 0, 4}, {"h8", 0, 1}}, 3 - 3 - 1},
      // The planes compare as digits: the higher plane where they differ decides.
      {{{"d5", 4, 3}, {"c6", 8, 7}, {"d4", 1, 16}}, 6 + 3 - 6},
  };
  const GamePosition empty = position_of("8/8/8/8/8/8/8/8 w - -");  // no table entries, no pawns
  const uint32_t seed = silent_seed(empty);
  for (const Case& c : cases) {
    uint8_t white[64] = {}, black[64] = {};
    for (const Count& n : c.counts) {
      white[sq(n.square)] = n.white;
      black[sq(n.square)] = n.black;
    }
    EXPECT_EQ(evaluate_with(empty, seed, counts_of(white), counts_of(black)), c.control) << c.counts[0].square;
  }
  // Every square held by White adds up the whole table; counts of up to 16 compare whole.
  uint8_t ones[64], none[64] = {}, many[64], fewer[64];
  std::memset(ones, 1, sizeof ones);
  std::memset(many, 16, sizeof many);
  std::memset(fewer, 15, sizeof fewer);
  EXPECT_EQ(evaluate_with(empty, seed, counts_of(ones), counts_of(none)), 124);
  EXPECT_EQ(evaluate_with(empty, seed, counts_of(none), counts_of(ones)), -124);
  EXPECT_EQ(evaluate_with(empty, seed, counts_of(many), counts_of(fewer)), 124);
  EXPECT_EQ(evaluate_with(empty, seed, counts_of(fewer), counts_of(many)), -124);
  int32_t table = 0;
  for (int s = 0; s < 64; s++) table += control_weight[s];
  EXPECT_EQ(table, 124);
}

TEST_F(EvaluateTest, SumIsBoundedBeforeTheSignIsApplied) {
  // Two dozen kings of one side would score far beyond any window of the search.
  struct Case {
    const char* fen;
    int32_t score;
  };
  const Case cases[] = {
      {"KKKKKKKK/KKKKKKKK/KKKKKKKK/8/8/8/8/7k w - -", 25000},
      {"KKKKKKKK/KKKKKKKK/KKKKKKKK/8/8/8/8/7k b - -", -25000},
      {"7K/8/8/8/8/kkkkkkkk/kkkkkkkk/kkkkkkkk w - -", -25000},
      {"7K/8/8/8/8/kkkkkkkk/kkkkkkkk/kkkkkkkk b - -", 25000},
  };
  for (const Case& c : cases) {
    GamePosition pos = position_of(c.fen);
    SquareValues pos_pst;
    prepare_pst(pos, pos_pst);
    for (uint32_t seed : {1u, 77u, 123456789u}) EXPECT_EQ(evaluate_here(pos, seed), c.score) << c.fen << " seed " << seed;
  }
  EXPECT_EQ(EVAL_LIMIT, 25000);
}

// The view of the position after a move, taken before it, is the view of the position once
// the move is made: captures and quiet moves, pawns and rooks among movers and victims,
// castling both ways, promotions to a rook and to other pieces with and without a capture,
// a double step, both sides to move, both variants.
TEST(EvalViewTest, ViewAfterAMoveIsTheViewOfTheMadePosition) {
  const std::pair<const char*, bool> cases[] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", false},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq -", false},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", false},
      {"r3k2r/1P4P1/8/8/8/8/1p4p1/R3K2R w KQkq -", false},
      {"r3k2r/1P4P1/8/8/8/8/1p4p1/R3K2R b KQkq -", false},
      {"rnbq3r/ppp1pBn1/5k1b/3p2p1/1B1P3p/P3P3/1PP2PPP/RN1QK1NR w KQ -", true},
  };
  for (const auto& [fen, km] : cases) {
    SCOPED_TRACE(fen);
    GamePosition pos = position_of(fen, km);
    SquareValues pos_pst;
    prepare_pst(pos, pos_pst);
    int plain = 0, special = 0, kept_structure = 0;
    for (const MoveEntry& e : generated(pos)) {
      const Move m = e.move;
      const int piece = pos.piece_on(move_from(m)), victim = pos.piece_on(move_to(m));
      if (kind_of(m, piece) == MoveKind::EN_PASSANT) continue;
      (m & MOVE_SPECIAL ? special : plain)++;
      const EvalView ahead = eval_view_after(pos, m, piece, victim);
      pos.make_move(m);
      const EvalView made = eval_view(pos);
      pos.unmake_move();
      SCOPED_TRACE(text_of(pos, m));
      const auto expect_made = [&made](const EvalView& v) {
        EXPECT_EQ(v.white_pawns, made.white_pawns);
        EXPECT_EQ(v.black_pawns, made.black_pawns);
        EXPECT_EQ(v.white_rooks, made.white_rooks);
        EXPECT_EQ(v.black_rooks, made.black_rooks);
        EXPECT_EQ(v.value_sum, made.value_sum);
        EXPECT_EQ(v.key, made.key);
        EXPECT_EQ(v.ply, made.ply);
      };
      expect_made(ahead);
      if (!(m & MOVE_SPECIAL) && keeps_structure(piece) && keeps_structure(victim)) {
        // A move of no pawn and no rook that takes neither: its pawns and rooks are the node's.
        expect_made(eval_view_after_keeping_structure(pos, move_from(m), move_to(m), piece, victim));
        kept_structure++;
      }
    }
    EXPECT_GT(kept_structure, 2);
    EXPECT_GT(plain, 10);
    if (pos.castle_flags()) {
      EXPECT_GE(special, 1);  // castling at least
    }
  }
}

// The evaluation is its two parts put together, and the control term reaches its bound
// exactly when one side alone attacks every square: the bound the search skips children by.
TEST_F(EvaluateTest, PartsMakeTheScoreAndTheControlTermStaysWithinItsBound) {
  GamePosition pos = position_of("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq -");
  SquareValues pos_pst;
  prepare_pst(pos, pos_pst);
  const BothCounts counts = count_both(pos);
  EvalContext ctx{*cache_, 12345};
  const EvalView view = eval_view(pos);
  const int32_t terms = static_terms(view, ctx);
  EXPECT_EQ(evaluate(pos, counts.side[0], counts.side[1], ctx),
            side_score(view, terms + control_term(counts.side[0], counts.side[1])));
  for (int side = 0; side < 2; side++)
    EXPECT_LE(side == pos.side_to_move() ? evaluate(pos, counts.side[0], counts.side[1], ctx)
                                         : -evaluate(pos, counts.side[0], counts.side[1], ctx),
              score_bound(terms, side));

  const AttackCounts everywhere{{~Bitboard{0}, 0, 0, 0, 0}}, nowhere{};
  EXPECT_EQ(control_term(everywhere, nowhere), CONTROL_BOUND);
  EXPECT_EQ(control_term(nowhere, everywhere), -CONTROL_BOUND);
  EXPECT_EQ(control_term(everywhere, everywhere), 0);
}

// The bound on the square control after a quiet move is never below the control the move
// leaves (the mover's view, counted afresh in the made position), in games of random moves
// from openings, middle games and a board of sliders in both variants; and it is tighter
// than the whole control bound for most moves, which is what it is for.
TEST(QuietControlBoundTest, HoldsForEveryQuietMoveAndIsMostlyTight) {
  const std::pair<const char*, bool> starts[] = {
      {START_POSITION, false},
      {START_POSITION, true},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", false},
      {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -", false},
      {"rnb1k1nr/1p2b2p/3pppp1/p1p2P2/q1P1P1P1/3R4/1P1PB2P/1NBQK1NR w Kkq -", true},
      {"1q2k1r1/2b3b1/8/r2QB2R/8/1B4q1/3R4/4K3 w - -", false},
  };
  std::mt19937 random(7);
  int moves = 0, tight = 0;
  for (const auto& [fen, knightmate] : starts) {
    GamePosition pos = position_of(fen, knightmate);
    for (int ply = 0; ply < 40; ply++) {
      const BothCounts counts = count_both(pos);
      QuietControlBound bound(pos, counts);
      const int mover = pos.side_to_move();
      LegalMoves legal(pos);
      if (legal.empty()) break;
      for (const MoveEntry& e : legal) {
        const Move m = e.move;
        if ((m & MOVE_SPECIAL) || pos.piece_on(move_to(m)) != EMPTY) continue;
        const int32_t after = bound.after(move_from(m), move_to(m), pos.piece_on(move_from(m)));
        pos.make_move(m);
        const BothCounts made = count_both(pos);
        const int32_t control = control_term(made.side[0], made.side[1]);
        pos.unmake_move();
        SCOPED_TRACE(text_of(pos, m));
        EXPECT_LE(mover == 0 ? control : -control, after);
        moves++;
        if (after < CONTROL_BOUND / 2) tight++;
      }
      pos.make_move(legal.begin()[random() % legal.size()].move);
    }
  }
  EXPECT_GT(moves, 2000);
  EXPECT_GT(tight, moves * 3 / 4);
}

// The remainder by 17 of the noise term, by multiplication, for words across the whole range.
TEST(RemainderOf17Test, AgreesWithTheDivision) {
  for (uint32_t x : {0u, 1u, 16u, 17u, 18u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFEEu, 0xFFFFFFEFu, 0xFFFFFFFFu})
    EXPECT_EQ(remainder_of_17(x), x % 17) << x;
  for (uint64_t x = 0; x <= 0xFFFFFFFFu; x += 65521) EXPECT_EQ(remainder_of_17(static_cast<uint32_t>(x)), x % 17) << x;
}

}  // namespace
}  // namespace tobrik::testing
