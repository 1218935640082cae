// Standard algebraic output, the legality test and the move reader's promotion letters.
#include <vector>

#include "position/notation.h"
#include "position_helpers.h"

namespace tobrik::testing {
namespace {

// Everything a notation routine must leave as it found it.
struct State {
  PositionBytes bytes;
  int ply, undo_sp, move_sp;
  std::vector<uint8_t> log;
  bool operator==(const State&) const = default;
};

State state() {
  return {position_snapshot(), ply, undo_sp, move_sp, {undo_log, undo_log + undo_sp}};
}

struct SanCase {
  const char* name;
  const char* fen;
  const char* move;  // as text_of writes it
  const char* san;
  bool knightmate = false;
};
void PrintTo(const SanCase& c, std::ostream* os) { *os << c.fen << ", " << c.move; }

class San : public PositionTest, public ::testing::WithParamInterface<SanCase> {};

TEST_P(San, Writes) {
  const SanCase& c = GetParam();
  load(c.fen, c.knightmate);
  const Move m = generated_move(c.move);
  ASSERT_NE(m, 0) << c.move;
  const State before = state();
  EXPECT_EQ(output_of([&] { print_move_san(m); }), c.san);
  EXPECT_TRUE(state() == before);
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
        SanCase{"SamePositionInNormalChess", "k7/8/8/B7/8/8/8/4K2R w - -", "h1h8", "Rh8+"}),
    [](const auto& info) { return std::string(info.param.name); });

struct IllegalCase {
  const char* fen;
  bool knightmate;
  const char* move;
  bool illegal;
};
void PrintTo(const IllegalCase& c, std::ostream* os) { *os << c.fen << ", " << c.move; }

class Illegal : public PositionTest, public ::testing::WithParamInterface<IllegalCase> {};

TEST_P(Illegal, LeavesTheOwnKingAttacked) {
  const IllegalCase& c = GetParam();
  load(c.fen, c.knightmate);
  const Move m = generated_move(c.move);
  ASSERT_NE(m, 0) << c.move;
  const State before = state();
  EXPECT_EQ(is_illegal(m), c.illegal) << c.move;
  EXPECT_TRUE(state() == before);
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

TEST_F(PositionTest, ParseReadsMAsTheKnightPromotion) {
  load("k7/4P3/8/8/8/8/8/4K3 w - -");
  const Move knight = code("e7e8", MOVE_SPECIAL + 3 * 8192);
  for (const char* text : {"e7e8m", "e7e8M", "e8m", "e8=M", "e7e8=m", "e7e8n", "e8N"})
    EXPECT_EQ(parse_move(text), knight) << text;
  EXPECT_EQ(parse_move("e7e8q"), code("e7e8", MOVE_SPECIAL));
  EXPECT_EQ(parse_move("e7e8"), 0);  // four promotions match
}

TEST_F(PositionTest, ParseLeavesEverythingAsItFound) {
  // A game in progress, with entries of an outer caller on the move stack.
  load("r3k2r/8/8/8/8/8/1p4P1/R3K2R b KQkq -");
  make_move(code("e8d8"));
  compute_attacks();
  move_stack[0] = {111, 1};
  move_stack[1] = {222, 2};
  move_sp = 2;
  const State before = state();
  for (const char* text : {"Kf1", "Kd1", "O-O", "O-O-O", "Rxa8", "Rb1", "g4", "g2g4", "K",
                           "e1e2", "xyz", "", "   "}) {
    parse_move(text);
    EXPECT_TRUE(state() == before) << text;
  }
  EXPECT_EQ(parse_move("O-O"), WHITE_SHORT_CASTLING);
  EXPECT_EQ(parse_move("Rb1"), code("a1b1"));
  EXPECT_EQ(parse_move("K"), 0);  // several king moves
  EXPECT_EQ(move_stack[0].move, 111);
  EXPECT_EQ(move_stack[1].move, 222);
  move_sp = 0;
}

}  // namespace
}  // namespace tobrik::testing
