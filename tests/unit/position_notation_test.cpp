// Move text: standard algebraic and coordinate output, the legality test and the move
// reader, none of which may change the position.
#include <cstring>
#include <vector>

#include "position/notation.h"
#include "position_helpers.h"

namespace tobrik::testing {
namespace {

struct SanCase {
  const char* name;
  const char* fen;
  const char* move;  // as text_of writes it
  const char* san;
  bool knightmate = false;
};
void PrintTo(const SanCase& c, std::ostream* os) { *os << c.fen << ", " << c.move; }

class San : public ::testing::TestWithParam<SanCase> {};

TEST_P(San, Writes) {
  const SanCase& c = GetParam();
  GamePosition pos = position_of(c.fen, c.knightmate);
  const Move m = generated_move(pos, c.move);
  ASSERT_NE(m, 0) << c.move;
  const PositionSnapshot before = PositionSnapshot::of(pos);
  EXPECT_STREQ(san_text(pos, m).c_str(), c.san);
  EXPECT_TRUE(PositionSnapshot::of(pos) == before);
  // The text reads back as the same move.
  EXPECT_EQ(parse_move(pos, c.san), m) << c.san;
}

INSTANTIATE_TEST_SUITE_P(
    Moves, San,
    ::testing::Values(
        SanCase{"WhiteShortCastling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", "O-O"},
        SanCase{"WhiteLongCastling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1c1", "O-O-O"},
        SanCase{"BlackShortCastling", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8g8", "O-O"},
        SanCase{"BlackLongCastlingGivesCheck", "r3k2r/8/8/8/8/8/8/3K3R b kq -", "e8c8", "O-O-O+"},
        SanCase{"PawnPush", START_POSITION, "e2e4", "e4"},
        SanCase{"EnPassant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", "exd6"},
        SanCase{"PromotionWithCheck", "k7/4P3/8/8/8/8/8/K7 w - -", "e7e8q", "e8=Q+"},
        SanCase{"UnderPromotion", "k7/4P3/8/8/8/8/8/K7 w - -", "e7e8n", "e8=N"},
        SanCase{"BlackCapturingUnderPromotion", "4k3/8/8/8/8/8/3p4/2R1K3 b - -", "d2c1n", "dxc1=N"},
        SanCase{"BlackCapturingPromotionWithCheck", "4k3/8/8/8/8/8/3p4/2R1K3 b - -", "d2c1q",
                "dxc1=Q+"},
        SanCase{"KnightMove", START_POSITION, "g1f3", "Nf3"},
        SanCase{"RookCaptureWithCheck", "4k3/4p3/8/8/8/8/8/K3R3 w - -", "e1e7", "Rxe7+"},
        SanCase{"Mate", "6k1/5ppp/8/8/8/8/8/K3R3 w - -", "e1e8", "Re8#"},
        SanCase{"StalemateHasNoMark", "k7/8/8/2Q5/8/8/8/K7 w - -", "c5b6", "Qb6"},
        // Disambiguation: by file, by rank, by both.
        SanCase{"KnightsOnB1AndF3", "4k3/8/8/8/8/5N2/8/1N2K3 w - -", "b1d2", "Nbd2"},
        SanCase{"KnightsOnB1AndF3Other", "4k3/8/8/8/8/5N2/8/1N2K3 w - -", "f3d2", "Nfd2"},
        SanCase{"RooksOnE1AndE3", "7k/8/8/8/8/4R3/8/K3R3 w - -", "e1e2", "R1e2"},
        SanCase{"RooksOnE1AndE3Other", "7k/8/8/8/8/4R3/8/K3R3 w - -", "e3e2", "R3e2"},
        SanCase{"QueenA1WithRivalsA3AndC1", "4k3/8/8/8/8/Q7/8/Q1Q1K3 w - -", "a1b2", "Qa1b2"},
        SanCase{"QueenA3WithRivalsA1AndC1", "4k3/8/8/8/8/Q7/8/Q1Q1K3 w - -", "a3b2", "Q3b2"},
        SanCase{"QueenC1WithRivalsA1AndA3", "4k3/8/8/8/8/Q7/8/Q1Q1K3 w - -", "c1b2", "Qcb2"},
        // A pinned rival is no rival.
        SanCase{"PinnedKnightIsNoRival", "4k3/8/8/8/8/8/8/1N2KN1r w - -", "b1d2", "Nd2"},
        // The rook checks along the eighth rank and the bishop covers b6 and c7: mate when
        // the king jumps like a knight, a mere check when it steps.
        SanCase{"KnightmateMate", "k7/8/8/B7/8/8/8/4K2R w - -", "h1h8", "Rh8#", true},
        SanCase{"SamePositionInNormalChess", "k7/8/8/B7/8/8/8/4K2R w - -", "h1h8", "Rh8+"},
        // Knightmate's king-stepping piece is promoted to as M.
        SanCase{"KnightmatePromotionToTheSteppingPiece", "k7/4P3/8/8/8/8/8/K7 w - -", "e7e8n", "e8=M", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CoordinateText, SquaresCastlingAndPromotionLetters) {
  EXPECT_STREQ(square_text(sq("a1")).c_str(), "a1");
  EXPECT_STREQ(square_text(sq("h8")).c_str(), "h8");
  struct Case {
    const char* fen;
    bool knightmate;
    const char* move;  // as text_of writes it
    const char* text;
  };
  const Case cases[] = {
      {START_POSITION, false, "e2e4", "e2e4"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", false, "e8c8", "e8c8"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", false, "e5d6", "e5d6"},
      {"k7/4P3/8/8/8/8/8/K7 w - -", false, "e7e8q", "e7e8=Q"},
      {"k7/4P3/8/8/8/8/8/K7 w - -", false, "e7e8n", "e7e8=N"},
      {"k7/4P3/8/8/8/8/8/K7 w - -", true, "e7e8n", "e7e8=M"},
      {"4k3/8/8/8/8/8/3p4/2R1K3 b - -", false, "d2c1r", "d2c1=R"},
  };
  for (const Case& c : cases) {
    GamePosition pos = position_of(c.fen, c.knightmate);
    const Move m = generated_move(pos, c.move);
    ASSERT_NE(m, 0) << c.move;
    EXPECT_STREQ(coordinate_text(pos, m).c_str(), c.text);
    EXPECT_EQ(parse_move(pos, c.text), m) << c.text;
  }
}

struct IllegalCase {
  const char* fen;
  bool knightmate;
  const char* move;
  bool illegal;
};
void PrintTo(const IllegalCase& c, std::ostream* os) { *os << c.fen << ", " << c.move; }

class Illegal : public ::testing::TestWithParam<IllegalCase> {};

TEST_P(Illegal, LeavesTheOwnKingAttacked) {
  const IllegalCase& c = GetParam();
  GamePosition pos = position_of(c.fen, c.knightmate);
  const Move m = generated_move(pos, c.move);
  ASSERT_NE(m, 0) << c.move;
  const PositionSnapshot before = PositionSnapshot::of(pos);
  EXPECT_EQ(is_legal_move(pos, m), !c.illegal) << c.move;
  EXPECT_EQ(LegalMoves(pos).contains(m), !c.illegal) << c.move;
  EXPECT_TRUE(PositionSnapshot::of(pos) == before);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, Illegal,
    ::testing::Values(
        // The bishop on e2 is pinned by the rook on e8; the rook on d8 covers the d-file.
        IllegalCase{"3rr1k1/8/8/8/8/8/4B3/4K2R w K -", false, "e2d3", true},
        IllegalCase{"3rr1k1/8/8/8/8/8/4B3/4K2R w K -", false, "e1d1", true},
        IllegalCase{"3rr1k1/8/8/8/8/8/4B3/4K2R w K -", false, "e1f1", false},
        IllegalCase{"3rr1k1/8/8/8/8/8/4B3/4K2R w K -", false, "h1h5", false},
        IllegalCase{"3rr1k1/8/8/8/8/8/4B3/4K2R w K -", false, "e1g1", false},
        // Castling into an attacked g1 is generated and then found illegal.
        IllegalCase{"4k3/8/8/8/8/8/7b/4K2R w K -", false, "e1g1", true},
        // An en-passant capture that uncovers the king along the rank.
        IllegalCase{"8/8/8/K2pP2r/8/8/8/4k3 w - d6", false, "e5d6", true},
        // Knightmate: the king jumps into the rook's rank, or takes the unguarded rook.
        IllegalCase{"4k3/8/8/8/8/3r4/8/4K3 w - -", true, "e1f3", true},
        IllegalCase{"4k3/8/8/8/8/3r4/8/4K3 w - -", true, "e1d3", false}));

TEST(IsLegalMove, WantsTheCodeAsTheGeneratorGivesIt) {
  GamePosition pos = position_of("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  EXPECT_TRUE(is_legal_move(pos, code("e5d6", MOVE_SPECIAL)));
  EXPECT_FALSE(is_legal_move(pos, code("e5d6")));   // without the en-passant mark
  EXPECT_FALSE(is_legal_move(pos, code("e5e7")));   // no such move
  EXPECT_FALSE(is_legal_move(pos, 0));
  EXPECT_TRUE(has_legal_move(pos));
  pos = position_of("7k/5Q2/6K1/8/8/8/8/8 b - -");  // stalemate
  EXPECT_FALSE(has_legal_move(pos));
  EXPECT_TRUE(LegalMoves(pos).empty());
}

TEST(ParseMove, ReadsMAsTheKnightPromotion) {
  GamePosition pos = position_of("k7/4P3/8/8/8/8/8/4K3 w - -");
  const Move knight = code("e7e8", MOVE_SPECIAL + 3 * 8192);
  for (const char* text : {"e7e8m", "e7e8M", "e8m", "e8=M", "e7e8=m", "e7e8n", "e8N"})
    EXPECT_EQ(parse_move(pos, text), knight) << text;
  EXPECT_EQ(parse_move(pos, "e7e8q"), code("e7e8", MOVE_SPECIAL));
  EXPECT_EQ(parse_move(pos, "e7e8"), 0);  // four promotions match
}

TEST(ParseMove, LeavesEverythingAsItFound) {
  // A game in progress.
  GamePosition pos = position_of("r3k2r/8/8/8/8/8/1p4P1/R3K2R b KQkq -");
  play(pos, "e8d8");
  const PositionSnapshot before = PositionSnapshot::of(pos);
  for (const char* text : {"Kf1", "Kd1", "O-O", "O-O-O", "Rxa8", "Rb1", "g4", "g2g4", "K",
                           "e1e2", "xyz", "", "   "}) {
    parse_move(pos, text);
    EXPECT_TRUE(PositionSnapshot::of(pos) == before) << text;
  }
  EXPECT_EQ(parse_move(pos, "O-O"), WHITE_SHORT_CASTLING);
  EXPECT_EQ(parse_move(pos, "Rb1"), code("a1b1"));
  EXPECT_EQ(parse_move(pos, "K"), 0);  // several king moves
}

TEST(ParseMove, EndIsBehindTheMoveTextAndItsAnnotations) {
  GamePosition pos = position_of(START_POSITION);
  struct Case {
    const char* text;
    Move move;
    const char* rest;
  };
  const Case cases[] = {
      {"e4", code("e2e4"), ""},
      {"  Nf3 and more", code("g1f3"), " and more"},
      {"e2e4!?", code("e2e4"), ""},
      {"e2-e4+ x", code("e2e4"), " x"},
      {"hint", 0, "int"},
  };
  for (const Case& c : cases) {
    const char* end = nullptr;
    EXPECT_EQ(parse_move(pos, c.text, &end), c.move) << c.text;
    ASSERT_NE(end, nullptr) << c.text;
    EXPECT_STREQ(end, c.rest) << c.text;
  }
}

}  // namespace
}  // namespace tobrik::testing
