// Attacks: counts per square, king squares and check, the attackers of a square and the
// pinned pieces, in both variants; the board geometry and slider lookups they are built on.
#include <map>
#include <random>
#include <vector>

#include "position/bitboard.h"
#include "position/notation.h"
#include "position_helpers.h"

namespace tobrik::testing {
namespace {

using Counts = std::map<std::string, int>;

// One rank of a side's counts, a1..h1 style, for rank index r.
std::vector<int> rank_counts(const AttackCounts& c, int rank) {
  std::vector<int> v;
  for (int file = 0; file < 8; file++) v.push_back(count_on(c, make_square(file, rank)));
  return v;
}

// The non-zero counts of a side, by square text.
Counts nonzero(const AttackCounts& c) {
  Counts m;
  for (int s = 0; s < 64; s++)
    if (count_on(c, s)) m[square_text(s).c_str()] = count_on(c, s);
  return m;
}

TEST(Attacks, StartPosition) {
  const GamePosition pos = position_of(START_POSITION);
  const AttackCounts white = count_attacks(pos, 0), black = count_attacks(pos, 1);
  EXPECT_EQ(rank_counts(white, 0), (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(rank_counts(white, 1), (std::vector<int>{1, 1, 1, 4, 4, 1, 1, 1}));
  EXPECT_EQ(rank_counts(white, 2), (std::vector<int>{2, 2, 3, 2, 2, 3, 2, 2}));
  EXPECT_EQ(rank_counts(black, 7), rank_counts(white, 0));
  EXPECT_EQ(rank_counts(black, 6), rank_counts(white, 1));
  EXPECT_EQ(rank_counts(black, 5), rank_counts(white, 2));
  int white_total = 0, black_total = 0;
  for (int s = 0; s < 64; s++) white_total += count_on(white, s), black_total += count_on(black, s);
  EXPECT_EQ(white_total, 38);
  EXPECT_EQ(black_total, 38);
  EXPECT_EQ(king_square_of(pos, 0), 32);
  EXPECT_EQ(king_square_of(pos, 1), 39);
  EXPECT_FALSE(in_check(pos));
  EXPECT_FALSE(mover_left_king_attacked(pos));
}

struct MapCase {
  const char* name;
  const char* fen;
  bool knightmate;
  Counts white;
};
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.fen; }

class AttackMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(AttackMap, CountsExactlyTheseSquares) {
  const MapCase& c = GetParam();
  const GamePosition pos = position_of(c.fen, c.knightmate);
  EXPECT_EQ(nonzero(count_attacks(pos, 0)), c.white);
  Bitboard expected = 0;
  for (const auto& [square, n] : c.white) expected |= bit(sq(square.c_str()));
  EXPECT_EQ(attacked_squares(pos, 0), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, AttackMap,
    ::testing::Values(
        // The rook on a1 sees only its two blockers; the knight and the pawn add their own.
        MapCase{"RookStopsAtItsBlockers", "8/8/8/8/8/8/P7/RN6 w", false,
                {{"a2", 1}, {"b1", 1}, {"a3", 1}, {"c3", 1}, {"d2", 1}, {"b3", 1}}},
        // The queen's rank ray stops at the first piece of either colour, which counts.
        MapCase{"QueenRaysStopAtFirstPiece", "8/8/8/8/1p1Q1P2/8/8/8 w", false,
                {{"b4", 1}, {"c4", 1}, {"e4", 1}, {"f4", 1}, {"g5", 1}, {"e5", 2},
                 {"d5", 1}, {"d6", 1}, {"d7", 1}, {"d8", 1}, {"d3", 1}, {"d2", 1}, {"d1", 1},
                 {"c5", 1}, {"b6", 1}, {"a7", 1}, {"f6", 1}, {"g7", 1}, {"h8", 1},
                 {"c3", 1}, {"b2", 1}, {"a1", 1}, {"e3", 1}, {"f2", 1}, {"g1", 1}}},
        MapCase{"PawnOnTheAFile", "8/8/8/8/8/8/P7/8 w", false, {{"b3", 1}}},
        MapCase{"PawnOnTheHFile", "8/8/8/8/8/8/7P/8 w", false, {{"g3", 1}}},
        // Knightmate: the king jumps, the knight steps.
        MapCase{"KnightmateKingAndKnight", "8/8/8/8/8/8/8/4K1N1 w", true,
                {{"c2", 1}, {"d3", 1}, {"f3", 1}, {"g2", 2}, {"f1", 1}, {"f2", 1}, {"h1", 1},
                 {"h2", 1}}},
        MapCase{"NormalKingAndKnight", "8/8/8/8/8/8/8/4K1N1 w", false,
                {{"d1", 1}, {"d2", 1}, {"e2", 2}, {"f1", 1}, {"f2", 1}, {"f3", 1}, {"h3", 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Attacks, SixteenAttackersCountInFull) {
  // Eight knights and eight queens, one on each line, all bear on d5: the most attackers a
  // square can have, which reach the count's top plane.
  const GamePosition pos = position_of("8/1QNQNQ2/1N3N2/1Q1n1Q2/1N3N2/1QNQNQ2/8/8 w");
  EXPECT_EQ(count_on(count_attacks(pos, 0), sq("d5")), 16);
  EXPECT_EQ(counts_of(count_attacks(pos, 0)), counts_by_walking(pos, 0));
}

TEST(Attacks, BlackPawnsOnTheEdgeFiles) {
  const GamePosition pos = position_of("8/p6p/8/8/8/8/8/8 w");
  EXPECT_EQ(nonzero(count_attacks(pos, 1)), (Counts{{"b6", 1}, {"g6", 1}}));
}

TEST(Attacks, WithoutAKingTheCheckTestLooksAtA1) {
  // Black has no king; the white rook on a8 bears on a1.
  GamePosition pos = position_of("R7/8/8/8/8/8/8/8 b");
  EXPECT_EQ(king_square_of(pos, 1), 0);
  EXPECT_EQ(king_square_of(pos, 0), 0);
  EXPECT_TRUE(in_check(pos));
  // With a pawn on a2 between them, a1 is no longer attacked.
  pos = position_of("R7/8/8/8/8/8/P7/8 b");
  EXPECT_FALSE(in_check(pos));
  // Of two kings of one colour the later one in square order counts.
  pos = position_of("K7/8/8/8/8/8/8/K7 w");
  EXPECT_EQ(king_square_of(pos, 0), sq("a8"));
}

// The enemy pieces that attack a square, and the pieces of a side that stand alone between
// a square and an enemy slider looking along that line, against walks of the board.
TEST(Attacks, AttackersAndPinnedPiecesOfEverySquare) {
  struct Case {
    const char* fen;
    bool knightmate;
  };
  const Case cases[] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", false},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", true},
      // Lines through pieces of both colours, one piece or two between.
      {"1q2r2b/8/2N1P1P1/3pNp2/qPBKRPPr/2Bp1P2/1R1P1Q2/b2r3q w - -", false},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", false},
      {"4k3/8/8/K1pP3r/8/8/8/8 w - -", true},
  };
  static constexpr int DIRECTIONS[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
  for (const Case& c : cases) {
    const GamePosition pos = position_of(c.fen, c.knightmate);
    for (int side = 0; side < 2; side++) {
      for (int k = 0; k < 64; k++) {
        SCOPED_TRACE(::testing::Message() << c.fen << " side " << side << " square " << square_text(k).c_str());
        Bitboard attackers = 0;
        for (int s = 0; s < 64; s++)
          if (pos.piece_on(s) != EMPTY && colour_of[pos.piece_on(s)] != side)
            for (const int t : attack_targets(pos, s))
              if (t == k) attackers |= bit(s);
        EXPECT_EQ(attackers_of(pos, side, k), attackers);

        Bitboard pinned = 0;
        for (const auto& d : DIRECTIONS) {
          const bool diagonal = d[0] != 0 && d[1] != 0;
          int own = -1;
          for (int f = file_of(k) + d[0], r = rank_of(k) + d[1]; f >= 0 && f < 8 && r >= 0 && r < 8;
               f += d[0], r += d[1]) {
            const int p = pos.piece_on(make_square(f, r));
            if (p == EMPTY) continue;
            if (colour_of[p] == side) {
              if (own >= 0) break;  // a second piece of the side: no pin on this line
              own = make_square(f, r);
              continue;
            }
            const int kind = kind_of_piece(p);
            if (own >= 0 && (kind == WHITE_QUEEN || kind == (diagonal ? WHITE_BISHOP : WHITE_ROOK)))
              pinned |= bit(own);
            break;
          }
        }
        EXPECT_EQ(pinned_to(pos, side, k), pinned);
      }
    }
  }
}

// The tables of the board's geometry against their definitions, and the slider lookups
// against walks of the rays on random boards.
TEST(Geometry, TablesMatchTheirDefinitions) {
  for (int s = 0; s < 64; s++) {
    Bitboard steps = 0, jumps = 0, straight = 0, diagonal = 0;
    for (int t = 0; t < 64; t++) {
      const int df = file_of(t) - file_of(s), dr = rank_of(t) - rank_of(s);
      const int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
      if (t != s && adf <= 1 && adr <= 1) steps |= bit(t);
      if ((adf == 1 && adr == 2) || (adf == 2 && adr == 1)) jumps |= bit(t);
      if (t != s && (df == 0 || dr == 0)) straight |= bit(t);
      if (t != s && adf == adr) diagonal |= bit(t);
      // Between: the squares strictly inside a shared line.
      Bitboard between = 0;
      if (t != s && (df == 0 || dr == 0 || adf == adr)) {
        const int n = adf > adr ? adf : adr, sf = df / n, sr = dr / n;
        for (int i = 1; i < n; i++) between |= bit(make_square(file_of(s) + i * sf, rank_of(s) + i * sr));
      }
      ASSERT_EQ(between_squares[s][t], between) << s << " " << t;
    }
    EXPECT_EQ(king_step_squares[s], steps) << s;
    EXPECT_EQ(knight_jump_squares[s], jumps) << s;
    EXPECT_EQ(line_squares[s].straight, straight) << s;
    EXPECT_EQ(line_squares[s].diagonal, diagonal) << s;
    for (int d = 0; d < 8; d++) {
      const Ray& r = rays[s][d];
      for (int i = 0; i < r.length; i++)
        EXPECT_EQ(r.squares[i], make_square(file_of(s) + (i + 1) * DIRECTION_FILES[d],
                                            rank_of(s) + (i + 1) * DIRECTION_RANKS[d]));
      const int f = file_of(s) + (r.length + 1) * DIRECTION_FILES[d];
      const int rk = rank_of(s) + (r.length + 1) * DIRECTION_RANKS[d];
      EXPECT_FALSE(f >= 0 && f < 8 && rk >= 0 && rk < 8) << "ray " << d << " of " << s << " ends early";
    }
  }

  std::mt19937_64 random(99);
  for (int i = 0; i < 2000; i++) {
    Bitboard occupied = random();
    for (int thin = i % 4; thin > 0; thin--) occupied &= random();
    for (int s = 0; s < 64; s++) {
      Bitboard rook = 0, bishop = 0;
      for (int d = 0; d < 8; d++) {
        Bitboard& out = d % 2 == 0 ? rook : bishop;
        for (int k = 0; k < rays[s][d].length; k++) {
          out |= bit(rays[s][d].squares[k]);
          if (occupied & bit(rays[s][d].squares[k])) break;
        }
      }
      ASSERT_EQ(rook_attacks(s, occupied), rook) << s << " " << std::hex << occupied;
      ASSERT_EQ(bishop_attacks(s, occupied), bishop) << s << " " << std::hex << occupied;
    }
  }
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(STRAIGHT_DIRECTIONS[i] % 2, 0);
    EXPECT_EQ(DIAGONAL_DIRECTIONS[i] % 2, 1);
  }
}

TEST(Geometry, PawnAttacksStayOnTheirFiles) {
  EXPECT_EQ(pawn_attacks(0, bit(sq("a2")) | bit(sq("h2"))), bit(sq("b3")) | bit(sq("g3")));
  EXPECT_EQ(pawn_attacks(1, bit(sq("a7")) | bit(sq("h7"))), bit(sq("b6")) | bit(sq("g6")));
  EXPECT_EQ(pawn_attacks(0, bit(sq("d4"))), bit(sq("c5")) | bit(sq("e5")));
  EXPECT_EQ(pawn_attacks(1, bit(sq("d4"))), bit(sq("c3")) | bit(sq("e3")));
}

// The squares whose occupancy can block a slider: every square of each ray but its last,
// and nothing towards an edge the slider stands on. (The tables are built while compiling;
// the sanitizer build checks that the lookups read nothing outside them.)
TEST(SliderTables, BlockerMasksLeaveOutTheLastSquareOfEachRay) {
  const int straight[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
  const int diagonal[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
  auto mask_of = [](int s, const int (&dirs)[4][2]) {
    uint64_t m = 0;
    for (const auto& d : dirs) {
      int f = file_of(s) + d[0], r = rank_of(s) + d[1];
      while (f + d[0] >= 0 && f + d[0] < 8 && r + d[1] >= 0 && r + d[1] < 8) {
        m |= uint64_t{1} << make_square(f, r);
        f += d[0];
        r += d[1];
      }
    }
    return m;
  };
  for (int s = 0; s < 64; s++) {
    EXPECT_EQ(slider_tables.rook[s].mask, mask_of(s, straight)) << s;
    EXPECT_EQ(slider_tables.bishop[s].mask, mask_of(s, diagonal)) << s;
  }
  EXPECT_EQ(std::popcount(slider_tables.rook[sq("a1")].mask), 12);
  EXPECT_EQ(std::popcount(slider_tables.bishop[sq("h8")].mask), 6);
  EXPECT_EQ(std::popcount(slider_tables.bishop[sq("d4")].mask), 9);
}

}  // namespace
}  // namespace tobrik::testing
