// Attack maps: counts per square, king squares, pawns per file, in both variants.
#include <map>
#include <vector>

#include "position/bitboard.h"
#include "position_helpers.h"

namespace tobrik::testing {
namespace {

// One rank of a side's counters, a1..h1 style, for rank index r.
std::vector<int> rank_counts(const side_info& side, int rank) {
  std::vector<int> v;
  for (int file = 0; file < 8; file++) v.push_back(side.attacks[make_square(file, rank)]);
  return v;
}

// The non-zero counters of a side, by square text.
std::map<std::string, int> nonzero(const side_info& side) {
  std::map<std::string, int> m;
  for (int s = 0; s < 64; s++)
    if (side.attacks[s]) m[{char('a' + file_of(s)), char('1' + rank_of(s))}] = side.attacks[s];
  return m;
}

using Counts = std::map<std::string, int>;

class Attacks : public PositionTest {};

TEST_F(Attacks, StartPosition) {
  load(START_POSITION);
  const side_info& white = sides[0];
  const side_info& black = sides[1];
  EXPECT_EQ(rank_counts(white, 0), (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(rank_counts(white, 1), (std::vector<int>{1, 1, 1, 4, 4, 1, 1, 1}));
  EXPECT_EQ(rank_counts(white, 2), (std::vector<int>{2, 2, 3, 2, 2, 3, 2, 2}));
  EXPECT_EQ(rank_counts(black, 7), rank_counts(white, 0));
  EXPECT_EQ(rank_counts(black, 6), rank_counts(white, 1));
  EXPECT_EQ(rank_counts(black, 5), rank_counts(white, 2));
  int white_total = 0, black_total = 0;
  for (int s = 0; s < 64; s++) white_total += white.attacks[s], black_total += black.attacks[s];
  EXPECT_EQ(white_total, 38);
  EXPECT_EQ(black_total, 38);
  const std::vector<int> pawns{0, 1, 1, 1, 1, 1, 1, 1, 1, 0};
  EXPECT_EQ(std::vector<int>(white.pawns, white.pawns + 10), pawns);
  EXPECT_EQ(std::vector<int>(black.pawns, black.pawns + 10), pawns);
  EXPECT_EQ(white.king_square, 32);
  EXPECT_EQ(black.king_square, 39);
}

TEST_F(Attacks, FriendsAreTheSideThatHasJustMoved) {
  load(START_POSITION);
  EXPECT_EQ(friends, &sides[1]);
  EXPECT_EQ(enemies, &sides[0]);
  make_move(code("e2e4"));
  compute_attacks();
  EXPECT_EQ(friends, &sides[0]);
  EXPECT_EQ(enemies, &sides[1]);
  unmake_move();
}

struct MapCase {
  const char* name;
  const char* fen;
  bool knightmate;
  Counts white;
};
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.fen; }

class AttackMap : public Attacks, public ::testing::WithParamInterface<MapCase> {};

TEST_P(AttackMap, CountsExactlyTheseSquares) {
  const MapCase& c = GetParam();
  load(c.fen, c.knightmate);
  EXPECT_EQ(nonzero(sides[0]), c.white);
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

TEST_F(Attacks, BlackPawnsOnTheEdgeFiles) {
  load("8/p6p/8/8/8/8/8/8 w");
  EXPECT_EQ(nonzero(sides[1]), (Counts{{"b6", 1}, {"g6", 1}}));
  EXPECT_EQ(std::vector<int>(sides[1].pawns, sides[1].pawns + 10),
            (std::vector<int>{0, 1, 0, 0, 0, 0, 0, 0, 1, 0}));
}

TEST_F(Attacks, WithoutAKingTheCheckTestLooksAtA1) {
  // Black has no king; the white rook on a8 bears on a1.
  load("R7/8/8/8/8/8/8/8 b");
  EXPECT_EQ(sides[1].king_square, 0);
  EXPECT_EQ(sides[0].king_square, 0);
  EXPECT_TRUE(in_check());
  // With a pawn on a2 between them, a1 is no longer attacked.
  load("R7/8/8/8/8/8/P7/8 b");
  EXPECT_FALSE(in_check());
  // Of two kings of one colour the later one in square order counts.
  load("K7/8/8/8/8/8/8/K7 w");
  EXPECT_EQ(sides[0].king_square, sq("a8"));
}

// The squares whose occupancy can block a slider: every square of each ray but its last,
// and nothing towards an edge the slider stands on. (The tables are filled as the program
// starts; the sanitizer build checks that filling them reads nothing outside a ray.)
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
