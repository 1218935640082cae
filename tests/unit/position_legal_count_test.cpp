// The count of legal moves from target sets (the last ply of perft) against the moves the
// generator gives, each made and looked at: at every position within two plies of a table
// of positions that hold the awkward cases of both variants.
#include <string>
#include <vector>

#include "position/legal_count.h"
#include "position/movegen.h"
#include "position/notation.h"
#include "position_helpers.h"

namespace tobrik::testing {
namespace {

struct CountCase {
  const char* what;
  const char* fen;
  bool knightmate;
};
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.what; }

const CountCase CASES[] = {
    {"start", START_POSITION, false},
    {"castling both ways, pins, en passant a ply away",
     "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", false},
    {"en passant that uncovers a rook along the rank", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", false},
    {"promotions by step and capture, checks",
     "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -", false},
    {"promotion onto a defended square, a knight's check",
     "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -", false},
    {"en passant pinned along the rank", "8/8/8/K2pP2r/8/8/8/7k w - d6", false},
    {"en passant takes the checking pawn", "8/8/8/2k5/3Pp3/8/8/4K3 b - d3", false},
    {"en passant along a diagonal pin", "8/8/8/1K1pP3/8/8/8/5b1k w - d6", false},
    {"double check by knight and rook", "4k3/8/8/8/8/5n2/8/R3K2r w Q -", false},
    {"check by a slider: blocks, captures, king steps along the ray",
     "4k3/8/8/8/1b6/8/3P1N2/R3K2R w KQ -", false},
    {"castling: the king passes over an attacked square", "r3k2r/8/8/8/8/8/6b1/R3K2R w KQkq -", false},
    {"castling: the long one lands attacked, or only b1 is", "2r1k1r1/8/8/8/8/8/8/R3K2R w KQ -", false},
    {"pinned: a queen along her file, a knight, a bishop across its rank, a rook and a pawn that take their pinners",
     "7k/4r3/8/b7/8/2N1Q1b1/5P2/r1B1K1Rq w - -", false},
    {"a pawn pinned on a diagonal takes its pinner and promotes", "1n1q3k/2P5/8/K7/8/8/8/8 w - -", false},
    {"a queen checks while a pawn is pinned on its file", "4k3/4r3/8/8/8/8/4P3/q3K3 w - -", false},
    {"no king", "4k3/8/8/8/8/8/4P3/8 w - -", false},
    {"two kings", "4k3/8/8/8/8/8/4P3/K6K w - -", false},
    {"Knightmate start", START_POSITION, true},
    {"Knightmate: castling and a queen's pins",
     "rnb1k1nr/1p2b2p/3pppp1/p1p2P2/q1P1P1P1/3R4/1P1PB2P/1NBQK1NR w Kkq -", true},
    {"Knightmate: a middle game", "1rbq4/p2n1pnr/3pk1pp/2b3P1/1BP1pP2/PP1pP1NP/1N4B1/R3K2R w - -", true},
    {"Knightmate: the steppers give check, once and twice", "4k3/8/8/8/8/8/3n4/4K2r w - -", true},
    {"Knightmate: castling past a square the royal jumper attacks", "r6r/8/8/8/8/6k1/8/R3K2R w KQ -", true},
    {"Knightmate: a stepper pinned along the rank", "4k3/8/8/8/8/8/8/r2NK3 w - -", true},
    {"Knightmate: en passant pinned along the rank", "8/8/8/K2pP2r/8/8/8/7k w - d6", true},
};

class LegalCount : public ::testing::TestWithParam<CountCase> {};

// Compares the counts at pos and at every position within `depth` plies of it.
void compare_below(GamePosition& pos, int depth, std::vector<std::string>& trail, int& compared) {
  const LegalMoves legal(pos);
  const PositionSnapshot before = PositionSnapshot::of(pos);
  ASSERT_EQ(legal_move_count(pos), static_cast<uint64_t>(legal.size())) << "after " << ::testing::PrintToString(trail);
  ASSERT_TRUE(PositionSnapshot::of(pos) == before);
  compared++;
  if (depth == 0) return;
  for (const MoveEntry& e : legal) {
    trail.push_back(coordinate_text(pos, e.move).c_str());
    pos.make_move(e.move);
    compare_below(pos, depth - 1, trail, compared);
    pos.unmake_move();
    trail.pop_back();
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST_P(LegalCount, MatchesTheMovesMadeAndLookedAt) {
  GamePosition pos = position_of(GetParam().fen, GetParam().knightmate);
  std::vector<std::string> trail;
  int compared = 0;
  compare_below(pos, 2, trail, compared);
  EXPECT_GT(compared, 1);
}

INSTANTIATE_TEST_SUITE_P(Positions, LegalCount, ::testing::ValuesIn(CASES));

// The roots whose count the rules alone decide, with fairy-stockfish's figures.
TEST(LegalCount, CountsOfAnotherEngine) {
  struct Root {
    const char* fen;
    bool knightmate;
    uint64_t moves;
  };
  const Root roots[] = {
      {"8/8/8/K2pP2r/8/8/8/7k w - d6", false, 6},      // en passant would uncover the rook
      {"8/8/8/1K1pP3/8/8/8/5b1k w - d6", false, 6},    // en passant off the bishop's diagonal
      {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3", false, 9},     // en passant takes the checking pawn
      {"4k3/8/8/8/8/5n2/8/R3K2r w Q -", false, 2},     // double check: no castling, king moves
      {"2r1k1r1/8/8/8/8/8/8/R3K2R w KQ -", false, 24}, // both castlings land attacked
      {"1r2k2r/8/8/8/8/8/8/R3K2R w KQk -", false, 26}, // only b1 attacked: both stand
      {"7k/4r3/8/b7/8/2N1Q1b1/5P2/r1B1K1Rq w - -", false, 12},  // five pinned pieces
      {"1n1q3k/2P5/8/K7/8/8/8/8 w - -", false, 8},     // four promotions by taking the pinner
      {"4k3/8/8/8/8/8/3n4/4K2r w - -", true, 2},       // double check by stepper and rook
      {"r6r/8/8/8/8/6k1/8/R3K2R w KQ -", true, 24},    // the royal jumper bars f1 and e2
      {"8/8/8/K2pP2r/8/8/8/7k w - d6", true, 4},       // en passant would uncover the rook
      {"4k3/8/8/8/8/8/8/r2NK3 w - -", true, 5},        // a pinned stepper keeps to the rank
  };
  for (const Root& r : roots) {
    GamePosition pos = position_of(r.fen, r.knightmate);
    EXPECT_EQ(legal_move_count(pos), r.moves) << r.fen << (r.knightmate ? " (Knightmate)" : "");
  }
}

}  // namespace
}  // namespace tobrik::testing
