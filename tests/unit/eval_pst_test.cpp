// The piece-square table built from the root position: material, the pawn-file test, the
// distance terms, and the Knightmate and late-game switches.
#include <cstring>

#include "eval/pst.h"
#include "position_helpers.h"

namespace tobrik::testing {
namespace {

class PstTest : public ::testing::Test {
 protected:
  // Fills the table for the position as the root of a search, reached at the ply given (by
  // king moves that leave the board as it is whenever the plies come in fours).
  void prepare(const char* fen, bool knightmate = false, int at_ply = -1) {
    pos = position_of(fen, knightmate);
    if (at_ply >= 0) {
      pass_plies(pos, at_ply - pos.ply());
      ASSERT_FALSE(HasFatalFailure());
      ASSERT_EQ(pos.ply(), at_ply);
    }
    fill_pst(pos, pst);
  }

  GamePosition pos;
  SquareValues pst;
};

TEST_F(PstTest, PawnsCountTheEnemyPawnsOfTheirOwnFileOnly) {
  // Black has a pawn on d only, White on e only.
  prepare("4k3/3p4/8/8/8/8/4P3/4K3 w - -");
  EXPECT_EQ(pst[WHITE_PAWN][sq("e4")], 100 + 8 + 8);  // no black pawn on e
  EXPECT_EQ(pst[WHITE_PAWN][sq("d4")], 100 + 8);      // black pawn on d
  EXPECT_EQ(pst[BLACK_PAWN][sq("e5")], -(100 + 8));   // white pawn on e
  EXPECT_EQ(pst[BLACK_PAWN][sq("d5")], -(100 + 8 + 8));
  // Black reads the table at the rank-mirrored square: d7 is d2's -5.
  EXPECT_EQ(pst[BLACK_PAWN][sq("d7")], -(100 - 5 - 5));
  EXPECT_EQ(pst[WHITE_PAWN][sq("a7")], 100 + 50 + 50);
  EXPECT_EQ(pst[BLACK_PAWN][sq("a2")], -(100 + 50 + 50));
  for (int s = 0; s < 64; s++) EXPECT_EQ(pst[EMPTY][s], 0) << s;
}

TEST_F(PstTest, PreparingGivesTheTableToThePosition) {
  prepare("r3k2r/p6p/2n5/8/3Q4/8/P6P/R3K2R w KQkq -");
  GamePosition root = pos;
  SquareValues root_pst;
  prepare_pst(root, root_pst);
  int32_t sum = 0;
  for (int s = 0; s < 64; s++) {
    for (int p = 0; p < PIECE_CODES; p++) ASSERT_EQ(root.square_value(p, s), pst[p][s]) << p << " " << s;
    sum += pst[root.piece_on(s)][s];
  }
  EXPECT_EQ(root.value_sum(), sum);
  EXPECT_TRUE(root.sets_match_board());
}

TEST_F(PstTest, KingOnItsCastledSquareGetsTheBonusInBothVariants) {
  for (bool km : {false, true}) {
    SCOPED_TRACE(km ? "knightmate" : "normal");
    prepare(START_POSITION, km);
    EXPECT_EQ(pst[WHITE_KING][sq("g1")], 2000 + 2 + 100);
    EXPECT_EQ(pst[BLACK_KING][sq("g8")], -(2000 + 2 + 100));
    // Only those two entries carry it.
    EXPECT_EQ(pst[WHITE_KING][sq("g8")], 2000 + 2);
    EXPECT_EQ(pst[BLACK_KING][sq("g1")], -(2000 + 2));
    EXPECT_EQ(pst[WHITE_KING][sq("e1")], 2000 + 4);
  }
}

TEST_F(PstTest, KnightsLoseTheirDistanceToTheEnemyKingInNormalChess) {
  prepare("4k3/8/8/8/8/8/8/4K3 w - -");
  EXPECT_EQ(pst[WHITE_KNIGHT][sq("f3")], 310 + 5 - (1 + 5));
  EXPECT_EQ(pst[WHITE_KNIGHT][sq("g1")], 310 + 2 - (2 + 7));
  EXPECT_EQ(pst[WHITE_KNIGHT][sq("e7")], 310 + 5 - (0 + 1));
  // Black's knight measures to the white king on e1.
  EXPECT_EQ(pst[BLACK_KNIGHT][sq("f6")], -(310 + 5) + (1 + 5));
  EXPECT_EQ(pst[BLACK_KNIGHT][sq("g8")], -(310 + 2) + (2 + 7));
  EXPECT_EQ(pst[WHITE_QUEEN][sq("d4")], 900 + 10);
  EXPECT_EQ(pst[BLACK_QUEEN][sq("a8")], -900);
}

TEST_F(PstTest, RooksGainTheFileDistanceToTheEnemyKing) {
  prepare("k7/8/8/8/8/8/8/7K w - -");  // black king a8, white king h1
  EXPECT_EQ(pst[WHITE_ROOK][sq("a1")], 500);
  EXPECT_EQ(pst[WHITE_ROOK][sq("a8")], 500);
  EXPECT_EQ(pst[WHITE_ROOK][sq("d5")], 503);
  EXPECT_EQ(pst[WHITE_ROOK][sq("h4")], 507);
  EXPECT_EQ(pst[BLACK_ROOK][sq("h8")], -500);
  EXPECT_EQ(pst[BLACK_ROOK][sq("a5")], -507);
}

TEST_F(PstTest, BishopsAreWorthTheSameOnEverySquare) {
  prepare("k7/pppppppp/8/8/8/8/PPPPPPPP/7K w - -");
  for (int s = 0; s < 64; s++) {
    EXPECT_EQ(pst[WHITE_BISHOP][s], 320) << s;
    EXPECT_EQ(pst[BLACK_BISHOP][s], -320) << s;
  }
}

TEST_F(PstTest, AMissingKingCountsAsStandingOnA1) {
  prepare("8/8/8/8/8/8/8/4K3 w - -");  // no black king
  EXPECT_EQ(pst[WHITE_ROOK][sq("a3")], 500);
  EXPECT_EQ(pst[WHITE_ROOK][sq("h1")], 507);
  EXPECT_EQ(pst[WHITE_KNIGHT][sq("c2")], 310 + 4 - (2 + 1));
}

TEST_F(PstTest, NormalChessDoesNotDependOnTheMoveNumber) {
  prepare("r3k2r/p6p/8/8/8/8/P6P/R3K2R w KQkq -", false, 0);
  SquareValues early;
  std::memcpy(early, pst, sizeof early);
  prepare("r3k2r/p6p/8/8/8/8/P6P/R3K2R w KQkq -", false, 200);
  EXPECT_EQ(std::memcmp(early, pst, sizeof early), 0);
}

TEST_F(PstTest, KnightmateSwitchesToTheLateTablesAtMoveForty) {
  const char* fen = "4k3/8/8/8/8/8/8/4K3 b - -";  // no pawns at all
  struct Case {
    int at_ply;
    int32_t knight_d4, king_f4, king_h3, pawn_e7, pawn_f7, black_pawn_f2;
  };
  const Case cases[] = {
      // early: 280 for the king-stepping knight, the Knightmate king and pawn tables
      {77, 280 + 10, 2000 - 30, 2000 + 30, -30 + 100 + 50, 70 + 100 + 50, -(70 + 100 + 50)},
      // late: everything as in normal chess, without the knight's distance term
      {78, 310 + 10, 2000 + 7, 2000 + 3, 50 + 100 + 50, 50 + 100 + 50, -(50 + 100 + 50)},
  };
  EXPECT_EQ(LATE_GAME_MOVE, 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at_ply);
    prepare(fen, true, c.at_ply);
    EXPECT_EQ(pst[WHITE_KNIGHT][sq("d4")], c.knight_d4);
    EXPECT_EQ(pst[BLACK_KNIGHT][sq("d4")], -c.knight_d4);
    EXPECT_EQ(pst[WHITE_KING][sq("f4")], c.king_f4);
    EXPECT_EQ(pst[WHITE_KING][sq("h3")], c.king_h3);
    EXPECT_EQ(pst[WHITE_PAWN][sq("e7")], c.pawn_e7);
    EXPECT_EQ(pst[WHITE_PAWN][sq("f7")], c.pawn_f7);
    EXPECT_EQ(pst[BLACK_PAWN][sq("f2")], c.black_pawn_f2);
    EXPECT_EQ(pst[WHITE_KING][sq("g1")], 2000 + 2 + 100);
    EXPECT_EQ(pst[BLACK_KING][sq("g8")], -(2000 + 2 + 100));
  }
}

TEST_F(PstTest, EarlyKnightmateBlackKingReadsTheKingTableUnmirrored) {
  prepare("4k3/8/8/8/8/8/8/4K3 w - -", true);
  EXPECT_EQ(pst[WHITE_KING][sq("h3")], 2000 + 30);
  EXPECT_EQ(pst[BLACK_KING][sq("h3")], -(2000 + 30));
  EXPECT_EQ(pst[BLACK_KING][sq("f6")], -(2000 - 30));
  EXPECT_EQ(pst[BLACK_KING][sq("h6")], -(2000 + 3));
  EXPECT_EQ(pst[BLACK_KING][sq("g7")], -(2000 - 30));
  // The knight has no distance term in Knightmate, even far from the enemy king.
  EXPECT_EQ(pst[WHITE_KNIGHT][sq("a1")], 280);
  EXPECT_EQ(pst[BLACK_KNIGHT][sq("h8")], -280);
}

TEST_F(PstTest, EarlyKnightmatePawnsAddTheNormalBonusOnFreeFiles) {
  // White pawn on f, black pawns on g and h.
  prepare("4k3/6pp/8/8/8/8/5P2/4K3 w - -", true);
  EXPECT_EQ(pst[WHITE_PAWN][sq("f7")], 70 + 100 + 50);  // no black pawn on f
  EXPECT_EQ(pst[WHITE_PAWN][sq("g6")], 70 + 100);       // black pawn on g
  EXPECT_EQ(pst[BLACK_PAWN][sq("f2")], -(70 + 100));    // white pawn on f
  EXPECT_EQ(pst[BLACK_PAWN][sq("g3")], -(70 + 100 + 30));
}

}  // namespace
}  // namespace tobrik::testing
