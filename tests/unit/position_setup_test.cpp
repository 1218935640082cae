// Setting up a position from text, giving the move to a side, and starting a new game.
#include <ctime>
#include <string>
#include <vector>

#include "front/commands.h"
#include "front/game.h"
#include "position_helpers.h"

namespace tobrik::testing {
namespace {

// The board as eight rank texts, rank 8 first, "-" for an empty square.
std::vector<std::string> board_ranks(const Position& pos) {
  std::vector<std::string> ranks;
  for (int rank = 7; rank >= 0; rank--) {
    std::string r;
    for (int file = 0; file < 8; file++) r += PIECE_LETTERS[pos.piece_on(make_square(file, rank))];
    ranks.push_back(r);
  }
  return ranks;
}

TEST(Setup, StartPositionBoardIsFileMajor) {
  const GamePosition pos = position_of(START_POSITION);
  EXPECT_EQ(board_ranks(pos), (std::vector<std::string>{"rnbqkbnr", "pppppppp", "--------", "--------",
                                                        "--------", "--------", "PPPPPPPP", "RNBQKBNR"}));
  EXPECT_EQ(pos.piece_on(32), WHITE_KING);
  EXPECT_EQ(pos.piece_on(39), BLACK_KING);
  EXPECT_EQ(pos.piece_on(0), WHITE_ROOK);
  EXPECT_EQ(pos.piece_on(1), WHITE_PAWN);
  EXPECT_EQ(pos.piece_on(63), BLACK_ROOK);
  EXPECT_EQ(pos.pieces(WHITE_PAWN), RANK_1 << 1);
  EXPECT_EQ(pos.pieces(1, WHITE_PAWN), RANK_1 << 6);
  EXPECT_EQ(pos.colour(0), RANK_1 | RANK_1 << 1);
  EXPECT_EQ(pos.occupied(), RANK_1 | RANK_1 << 1 | RANK_1 << 6 | RANK_8);
  EXPECT_TRUE(pos.sets_match_board());
}

TEST(Setup, AnEmptyPositionIsAnEmptyBoardWithWhiteToMove) {
  const GamePosition pos;
  EXPECT_EQ(pos.occupied(), 0u);
  EXPECT_EQ(pos.ply(), 0);
  EXPECT_EQ(pos.key(), 1u);
  EXPECT_EQ(pos.key_at(0), 1u);
  EXPECT_EQ(pos.value_sum(), 0);
  EXPECT_FALSE(pos.knightmate());
  EXPECT_TRUE(pos.sets_match_board());
}

TEST(Setup, PlacementDetails) {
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
  for (const Case& c : cases) EXPECT_EQ(board_ranks(position_of(c.text)), c.ranks) << c.text;
}

struct Accepted {
  const char* text;
  int ply, castle_flags, ep_square;
};
void PrintTo(const Accepted& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class SetupAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(SetupAccepted, SetsSideRightsAndEnPassantAndForgetsTheMoves) {
  const Accepted& c = GetParam();
  // A game in progress whose moves the setup must forget, in Knightmate with a table of
  // square values, which the setup keeps.
  GamePosition pos = position_of(START_POSITION, true);
  SquareValues values{};
  for (int p = 1; p < PIECE_CODES; p++)
    for (int s = 0; s < 64; s++) values[p][s] = p * 100 + s;
  pos.use_square_values(values);
  play(pos, "e2e4");
  bool accepted = false;
  EXPECT_EQ(output_of([&] { accepted = pos.set_up(c.text); }), "");
  EXPECT_TRUE(accepted);
  EXPECT_EQ(pos.ply(), c.ply);
  EXPECT_EQ(pos.side_to_move(), c.ply);
  EXPECT_EQ(pos.irreversible_ply(), c.ply);
  EXPECT_EQ(pos.castle_flags(), c.castle_flags);
  EXPECT_EQ(pos.ep_square(), c.ep_square);
  EXPECT_EQ(pos.moves_made(), 0);
  EXPECT_EQ(pos.key_at(pos.ply()), pos.key());
  EXPECT_TRUE(pos.knightmate());
  EXPECT_EQ(pos.square_value(WHITE_KING, 7), 107);
  EXPECT_TRUE(pos.sets_match_board());  // the value sum included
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

// A refused text changes nothing of the game in progress, so that it can go on and be
// taken back; the console's "fen" writes "fen error" and an empty line for it.
class SetupRefused : public ::testing::TestWithParam<const char*> {};

// A game one move old whose move left an en-passant square: the knight on d5 covers e3.
constexpr char ONE_MOVE_IN[] = "rnbqkb1r/pppppppp/8/3n4/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

void expect_refusal_changes_nothing(GamePosition& pos, bool refused) {
  EXPECT_TRUE(refused);
  EXPECT_EQ(pos.ply(), 1);
  EXPECT_EQ(pos.moves_made(), 1);
  EXPECT_EQ(pos.ep_square(), sq("e4"));
  // The move before the refused text can still be taken back.
  pos.unmake_move();
  EXPECT_EQ(pos.ply(), 0);
  EXPECT_EQ(pos.moves_made(), 0);
  EXPECT_EQ(board_ranks(pos)[6], "PPPPPPPP");
  EXPECT_EQ(pos.ep_square(), 0);
  EXPECT_TRUE(pos.sets_match_board());
}

TEST_P(SetupRefused, LeavesTheGameAsItWas) {
  GamePosition pos = position_of(ONE_MOVE_IN);
  play(pos, "e2e4");
  ASSERT_EQ(pos.ep_square(), sq("e4"));
  const PositionSnapshot before = PositionSnapshot::of(pos);
  const UndoRecord record = pos.last_move();
  bool accepted = true;
  EXPECT_EQ(output_of([&] { accepted = pos.set_up(GetParam()); }), "");
  EXPECT_TRUE(PositionSnapshot::of(pos) == before);
  EXPECT_EQ(std::memcmp(&pos.last_move(), &record, sizeof record), 0);
  expect_refusal_changes_nothing(pos, !accepted);
}

TEST_P(SetupRefused, TheFenCommandReportsItAndLeavesTheGameAsItWas) {
  Game game;
  game.position.set_up(ONE_MOVE_IN);
  play(game.position, "e2e4");
  game.computer_side[0] = 1;
  game.computer_side[1] = 0;
  const PositionSnapshot before = PositionSnapshot::of(game.position);
  const std::string line = std::string("fen ") + GetParam();
  EXPECT_EQ(output_of([&] { find_command("fen").handler(game, line.c_str()); }), "fen error\n\n");
  EXPECT_TRUE(PositionSnapshot::of(game.position) == before);
  EXPECT_EQ(game.computer_side[0], 1);
  EXPECT_EQ(game.computer_side[1], 0);
  expect_refusal_changes_nothing(game.position, true);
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

// "white" and "black": the board, the rights and the en-passant square stay, the ply
// becomes the side's and the moves made are forgotten, the key of the new ply recorded.
TEST(Setup, GiveMoveToKeepsTheBoardAndForgetsTheMoves) {
  GamePosition pos = position_of(ONE_MOVE_IN);
  play(pos, "e2e4");
  const std::string board(reinterpret_cast<const char*>(pos.board()), 64);
  const uint32_t key = pos.key();
  for (int side : {1, 0}) {
    pos.give_move_to(side);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pos.board()), 64), board);
    EXPECT_EQ(pos.ply(), side);
    EXPECT_EQ(pos.moves_made(), 0);
    EXPECT_EQ(pos.castle_flags(), 15);
    EXPECT_EQ(pos.ep_square(), sq("e4"));
    EXPECT_EQ(pos.key(), side == 1 ? key : key ^ 1u);
    EXPECT_EQ(pos.key_at(side), pos.key());
    EXPECT_TRUE(pos.sets_match_board());
  }
}

TEST(Setup, NewGameSetsTheStartAndTheRolesAndReseeds) {
  Game game;
  game.position.set_up("8/8/8/8/8/8/8/8 b");
  game.position.set_variant(Variant::KNIGHTMATE);
  game.computer_side[0] = 1;
  game.computer_side[1] = 0;
  game.max_depth = 7;
  game.max_time = 1234;
  game.xboard_mode = true;
  const auto before = static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr)));
  EXPECT_EQ(output_of([&] { new_game(game); }), "");
  const auto after = static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr)));

  EXPECT_EQ(board_ranks(game.position)[0], "rnbqkbnr");
  EXPECT_EQ(game.position.ply(), 0);
  EXPECT_EQ(game.position.castle_flags(), 15);
  EXPECT_EQ(game.computer_side[0], 0);
  EXPECT_EQ(game.computer_side[1], 1);
  const int32_t seed = game.random.state();
  EXPECT_TRUE(seed == before || seed == after) << seed;
  EXPECT_EQ(game.search_request(3).game.noise_seed, static_cast<uint32_t>(seed));
  EXPECT_TRUE(game.position.knightmate());
  EXPECT_EQ(game.max_depth, 7);
  EXPECT_EQ(game.max_time, 1234);
  EXPECT_TRUE(game.xboard_mode);
}

}  // namespace
}  // namespace tobrik::testing
