// Setting up a position from text, starting a new game and forgetting the history.
#include <ctime>
#include <vector>

#include "front/commands.h"
#include "front/globals.h"
#include "position_helpers.h"

namespace tobrik::testing {
namespace {

// The board as eight rank texts, rank 8 first, "-" for an empty square.
std::vector<std::string> board_ranks() {
  std::vector<std::string> ranks;
  for (int rank = 7; rank >= 0; rank--) {
    std::string r;
    for (int file = 0; file < 8; file++) r += PIECE_LETTERS[position.board[make_square(file, rank)]];
    ranks.push_back(r);
  }
  return ranks;
}

class Setup : public PositionTest {};

TEST_F(Setup, StartPositionBoardIsFileMajor) {
  load(START_POSITION);
  EXPECT_EQ(board_ranks(), (std::vector<std::string>{"rnbqkbnr", "pppppppp", "--------", "--------",
                                                     "--------", "--------", "PPPPPPPP", "RNBQKBNR"}));
  EXPECT_EQ(position.board[32], WHITE_KING);
  EXPECT_EQ(position.board[39], BLACK_KING);
  EXPECT_EQ(position.board[0], WHITE_ROOK);
  EXPECT_EQ(position.board[1], WHITE_PAWN);
  EXPECT_EQ(position.board[63], BLACK_ROOK);
}

TEST_F(Setup, PlacementDetails) {
  struct Case { const char* text; std::vector<std::string> ranks; };
  const Case cases[] = {
      // "M" and "m" are the knights, as Knightmate GUIs write them.
      {"4k3/8/8/8/8/8/8/M3K2m w - -",
       {"----k---", "--------", "--------", "--------", "--------", "--------", "--------", "N---K--n"}},
      // A short rank followed by "/" leaves the rest of the rank empty.
      {"k/2p/8/8/8/8/8/K7 w",
       {"k-------", "--p-----", "--------", "--------", "--------", "--------", "--------", "K-------"}},
      // Pawns on the second and seventh ranks are fine.
      {"4k3/P6p/8/8/8/8/p6P/4K3 w",
       {"----k---", "P------p", "--------", "--------", "--------", "--------", "p------P", "----K---"}},
  };
  for (const Case& c : cases) {
    load(c.text);
    EXPECT_EQ(board_ranks(), c.ranks) << c.text;
  }
}

struct Accepted {
  const char* text;
  int ply, castle_flags, ep_square;
};
void PrintTo(const Accepted& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class SetupAccepted : public Setup, public ::testing::WithParamInterface<Accepted> {};

TEST_P(SetupAccepted, SetsSideRightsAndEnPassantAndEmptiesTheStacks) {
  const Accepted& c = GetParam();
  // A game in progress whose history the setup must forget.
  load(START_POSITION);
  make_move(code("e2e4"));
  move_sp = 7;
  const std::string out = output_of([&] { EXPECT_TRUE(setup_board(c.text)); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(ply, c.ply);
  EXPECT_EQ(position.irreversible_ply, c.ply);
  EXPECT_EQ(position.castle_flags, c.castle_flags);
  EXPECT_EQ(position.ep_square, c.ep_square);
  EXPECT_EQ(undo_sp, 0);
  EXPECT_EQ(move_sp, 0);
  EXPECT_EQ(hash_history[ply], hash_key());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SetupAccepted,
    ::testing::Values(
        Accepted{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0, 15, 0},
        Accepted{"8/8/8/8/8/8/8/8 b", 1, 0, 0},
        Accepted{"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", 0, 15, 36},
        Accepted{"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 1, 15, 35},
        // Only the character behind the first separator decides the side; the "b" then
        // names the b-file, and a black pawn stands on b5 with b6 empty.
        Accepted{"rnbqkbnr/p1pppppp/8/1p6/8/8/PPPPPPPP/RNBQKBNR  b KQkq -", 0, 15, 12},
        Accepted{"  \t rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0, 15, 0},
        // The text may end behind the placement or behind the separator.
        Accepted{"8/8/8/8/8/8/8/8", 0, 0, 0},
        Accepted{"8/8/8/8/8/8/8/8 ", 0, 0, 0},
        // Fields in any order, the rank digit unused, a later file letter wins.
        Accepted{"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w q-k a3 e3 QK 7 9", 0, 15, 36},
        // A right is kept only while its king and rook stand at home.
        Accepted{"r3k2r/8/8/8/8/8/8/R3K2R w Kq -", 0, 9, 0},
        Accepted{"r3k3/8/8/8/8/8/8/4K2R w KQkq -", 0, 9, 0},
        Accepted{"4k2r/8/8/8/8/8/8/R3K3 w KQkq -", 0, 6, 0},
        Accepted{"r3k2r/8/8/8/8/8/8/R4K1R w KQkq -", 0, 12, 0},
        Accepted{"r2k3r/8/8/8/8/8/8/R3K2R b KQkq -", 1, 3, 0},
        Accepted{"r3k2r/8/8/8/8/8/8/R3K2r w KQkq -", 0, 14, 0},
        Accepted{"r3k2r/8/8/8/8/8/8/R3k2R w KQkq -", 0, 12, 0},
        Accepted{"r3k2r/8/8/8/8/8/8/Q3K2R w KQkq -", 0, 13, 0},
        Accepted{"R3k2r/8/8/8/8/8/8/R3K2R w KQkq -", 0, 7, 0},
        // The en-passant square is kept only when it holds a pawn of the side not to move
        // and the square that pawn passed over is empty.
        Accepted{"4k3/8/8/4p3/8/8/8/4K3 w - e6", 0, 0, 36},
        Accepted{"4k3/8/8/4P3/8/8/8/4K3 w - e6", 0, 0, 0},
        Accepted{"4k3/8/4n3/4p3/8/8/8/4K3 w - e6", 0, 0, 0},
        Accepted{"4k3/8/8/8/8/8/8/4K3 w - e6", 0, 0, 0},
        Accepted{"4k3/8/8/8/4P3/8/8/4K3 b - e3", 1, 0, 35},
        Accepted{"4k3/8/8/8/4P3/4N3/8/4K3 b - e3", 1, 0, 0},
        Accepted{"4k3/8/8/8/4p3/8/8/4K3 b - e3", 1, 0, 0},
        Accepted{"4k3/8/8/pP6/8/8/8/4K3 w - a6", 0, 0, 4},
        Accepted{"4k3/8/8/8/6pP/8/8/4K3 b - h3", 1, 0, 59}));

// A refused text writes "fen error" and an empty line, and leaves the game in progress
// exactly as it was, so that it can go on and be taken back.
class SetupRefused : public Setup, public ::testing::WithParamInterface<const char*> {};

TEST_P(SetupRefused, LeavesTheGameAsItWas) {
  load(START_POSITION);
  make_move(code("e2e4", MOVE_SPECIAL));  // leaves an en-passant square
  hash_history[ply] = hash_key();
  compute_attacks();
  generate_moves(0);
  ASSERT_EQ(position.ep_square, sq("e4"));

  const PositionBytes bytes = position_snapshot();
  const int old_ply = ply, old_undo_sp = undo_sp, old_move_sp = move_sp;
  const std::vector<uint8_t> log(undo_log, undo_log + undo_sp);
  const std::vector<uint32_t> keys(std::begin(hash_history), std::end(hash_history));
  const int32_t sides_before[2] = {computer_side[0], computer_side[1]};

  bool accepted = true;
  EXPECT_EQ(output_of([&] { accepted = setup_board(GetParam()); }), "fen error\n\n");
  EXPECT_FALSE(accepted);
  EXPECT_EQ(position_snapshot(), bytes);
  EXPECT_EQ(ply, old_ply);
  EXPECT_EQ(undo_sp, old_undo_sp);
  EXPECT_EQ(move_sp, old_move_sp);
  EXPECT_EQ(std::vector<uint8_t>(undo_log, undo_log + undo_sp), log);
  EXPECT_EQ(std::vector<uint32_t>(std::begin(hash_history), std::end(hash_history)), keys);
  EXPECT_EQ(computer_side[0], sides_before[0]);
  EXPECT_EQ(computer_side[1], sides_before[1]);

  // The move before the refused text can still be taken back.
  unmake_move();
  EXPECT_EQ(ply, 0);
  EXPECT_EQ(undo_sp, 0);
  EXPECT_EQ(board_ranks()[6], "PPPPPPPP");
  EXPECT_EQ(position.ep_square, 0);
  move_sp = 0;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SetupRefused,
    ::testing::Values(
        "", "   ",
        // Ends before h1 is filled: seven ranks, or a short first rank running into a blank.
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN",
        // Characters that are neither "/", a digit 1 to 8 nor a piece letter.
        "rnbqkbnr/pppppppp/8/8/0/8/PPPPPPPP/RNBQKBNR w",
        "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ KBNR w",
        // More than eight squares in a rank.
        "rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "4k3/8/8/54/8/8/8/4K3 w",
        "4k3/8/8/8/8/8p/8/4K3 w",
        // A ninth rank, short first rank or full.
        "4k3/8/8/8/8/8/8/7/8 w", "4k3/8/8/8/8/8/8/8/4K3 w", "8/8/8/8/8/8/8/8/8 w",
        // A pawn on the first or the last rank.
        "P3k3/8/8/8/8/8/8/4K3 w", "4k2p/8/8/8/8/8/8/4K3 w", "4k3/8/8/8/8/8/8/P3K3 w",
        "4k3/8/8/8/8/8/8/4K2p w"));

TEST_F(Setup, ResetStacksKeepsThePositionAndStoresItsKey) {
  load(START_POSITION);
  make_move(code("g1f3"));
  move_sp = 3;
  const PositionBytes bytes = position_snapshot();
  hash_history[1] = 0;
  reset_stacks();
  EXPECT_EQ(position_snapshot(), bytes);
  EXPECT_EQ(ply, 1);
  EXPECT_EQ(undo_sp, 0);
  EXPECT_EQ(move_sp, 0);
  EXPECT_EQ(hash_history[1], hash_key());
}

TEST_F(Setup, NewGameSetsTheStartAndTheRolesAndReseeds) {
  const int32_t saved_seed = rand_seed, saved_depth = max_depth, saved_time = max_time;
  const int32_t saved_sides[2] = {computer_side[0], computer_side[1]};
  load("8/8/8/8/8/8/8/8 b");
  knightmate = 1;
  computer_side[0] = 1;
  computer_side[1] = 0;
  max_depth = 7;
  max_time = 1234;
  const auto before = static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr)));
  EXPECT_EQ(output_of([] { new_game(); }), "");
  const auto after = static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr)));

  EXPECT_EQ(board_ranks()[0], "rnbqkbnr");
  EXPECT_EQ(ply, 0);
  EXPECT_EQ(position.castle_flags, 15);
  EXPECT_EQ(computer_side[0], 0);
  EXPECT_EQ(computer_side[1], 1);
  EXPECT_TRUE(rand_seed == before || rand_seed == after) << rand_seed;
  EXPECT_EQ(knightmate, 1);
  EXPECT_EQ(max_depth, 7);
  EXPECT_EQ(max_time, 1234);

  computer_side[0] = saved_sides[0];
  computer_side[1] = saved_sides[1];
  rand_seed = saved_seed;
  max_depth = saved_depth;
  max_time = saved_time;
}

}  // namespace
}  // namespace tobrik::testing
