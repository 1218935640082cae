// Making and unmaking moves through the byte undo log.
#include <vector>

#include "position_helpers.h"

namespace tobrik::testing {
namespace {

std::vector<int> record_since(int start) {
  return std::vector<int>(undo_log + start, undo_log + undo_sp);
}

constexpr int MARK = UNDO_MARK;

bool is_castling(Move m) {
  const int piece = position.board[move_from(m)];
  return (piece == WHITE_KING || piece == BLACK_KING) &&
         (m == WHITE_SHORT_CASTLING || m == WHITE_LONG_CASTLING || m == BLACK_SHORT_CASTLING ||
          m == BLACK_LONG_CASTLING);
}

// Makes and unmakes every generated move, and below each every reply, checking that each
// record is well formed and that each unmake restores all 67 bytes, the ply and the log.
// Every other move is taken back as the search does, from the move and the pieces it moved
// and took.
bool walk(int depth, std::string& line, int& made) {
  const PositionBytes bytes = position_snapshot();
  const int old_ply = ply, old_undo_sp = undo_sp, old_move_sp = move_sp;
  compute_attacks();
  const std::vector<move_entry> moves = generated();
  for (const move_entry& e : moves) {
    const std::string text = text_of(e.move);
    const int limit = is_castling(e.move) ? 15 : 13;
    const int piece = position.board[move_from(e.move)], victim = position.board[move_to(e.move)];
    const bool by_move = made % 2 == 1;
    make_move(e.move);
    made++;
    const int length = undo_sp - old_undo_sp;
    bool sound = undo_log[old_undo_sp] == UNDO_MARK && length >= 5 && length <= limit &&
                 length % 2 == 1 && ply == old_ply + 1;
    for (int i = old_undo_sp + 2; i < undo_sp; i += 2) sound = sound && undo_log[i] < POSITION_SIZE;
    if (!sound) {
      ADD_FAILURE() << "bad record after " << line << text << ": " << length << " bytes";
      return false;
    }
    if (depth > 1) {
      const std::size_t size = line.size();
      line += text + " ";
      if (!walk(depth - 1, line, made)) return false;
      line.resize(size);
    }
    if (by_move) unmake_move(e.move, piece, victim);
    else unmake_move();
    if (position_snapshot() != bytes || ply != old_ply || undo_sp != old_undo_sp ||
        move_sp != old_move_sp || !board_sets_match()) {
      ADD_FAILURE() << "not restored after " << line << text;
      return false;
    }
  }
  return true;
}

struct WalkCase {
  const char* fen;
  bool knightmate;
  int extra_ply;  // added to the ply of the setup, keeping the side to move
};
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.fen << (c.knightmate ? " (knightmate)" : ""); }

class MakeUnmakeWalk : public PositionTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(MakeUnmakeWalk, EveryMoveAndReplyIsUndoneExactly) {
  const WalkCase& c = GetParam();
  load(c.fen, c.knightmate);
  ply += c.extra_ply;
  position.irreversible_ply = 200;
  // An older record underneath (a mark without pairs) that must stay untouched.
  undo_log[0] = UNDO_MARK;
  undo_sp = 1;
  std::string line;
  int made = 0;
  EXPECT_TRUE(walk(2, line, made));
  EXPECT_GT(made, 100);
  EXPECT_EQ(undo_sp, 1);
  EXPECT_EQ(undo_log[0], UNDO_MARK);
  undo_sp = 0;
}

INSTANTIATE_TEST_SUITE_P(
    Positions, MakeUnmakeWalk,
    ::testing::Values(
        WalkCase{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", false, 0},
        // Castling on both sides for both colours, double steps, captures.
        WalkCase{"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", false, 254},
        WalkCase{"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq -", false, 0},
        // En passant in reply to a double step.
        WalkCase{"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", false, 0},
        // Promotions with and without capture, for both colours.
        WalkCase{"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -", false, 0},
        WalkCase{"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -", false, 0},
        WalkCase{"r3k2r/8/8/8/8/8/1p4P1/R3K2R b KQkq -", false, 0},
        // An en-passant square already set, for either side to move.
        WalkCase{"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6", false, 0},
        WalkCase{"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3", false, 0},
        // Knightmate.
        WalkCase{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", true, 0},
        WalkCase{"rnb1k1nr/1p2b2p/3pppp1/p1p2P2/q1P1P1P1/3R4/1P1PB2P/1NBQK1NR w Kkq -", true, 0},
        WalkCase{"1rbq4/p2n1pnr/3pk1pp/2b3P1/1BP1pP2/PP1pP1NP/1N4B1/R3K2R w - -", true, 0}));

// Each record byte for byte, and what the move leaves on the board.
struct RecordCase {
  const char* name;
  const char* fen;
  Move move;
  std::vector<int> record;
  int castle_flags, ep_square, irreversible_ply;
  std::vector<std::pair<const char*, int>> squares;  // square and its piece after the move
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.fen << ", move " << c.move; }

class MakeRecord : public PositionTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(MakeRecord, WritesExactlyTheseBytes) {
  const RecordCase& c = GetParam();
  load(c.fen);
  // Give the irreversible ply an old value of its own; the ply keeps its parity.
  ply += 100;
  position.irreversible_ply = 77;
  const PositionBytes bytes = position_snapshot();
  const int old_ply = ply;

  make_move(c.move);
  EXPECT_EQ(record_since(0), c.record);
  EXPECT_EQ(ply, old_ply + 1);
  EXPECT_EQ(position.castle_flags, c.castle_flags);
  EXPECT_EQ(position.ep_square, c.ep_square);
  EXPECT_EQ(position.irreversible_ply, c.irreversible_ply);
  for (const auto& [square, piece] : c.squares) EXPECT_EQ(position.board[sq(square)], piece) << square;

  unmake_move();
  EXPECT_EQ(position_snapshot(), bytes);
  EXPECT_EQ(ply, old_ply);
  EXPECT_EQ(undo_sp, 0);
}

std::string record_name(const ::testing::TestParamInfo<RecordCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Moves, MakeRecord,
    ::testing::Values(
        // One record for the castling: the rook's pairs, then the king's.
        RecordCase{"WhiteShortCastling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", WHITE_SHORT_CASTLING,
                   {MARK, 0, 40, 3, 56, 15, 64, 0, 48, 1, 32, 14, 64}, 12, 0, 77,
                   {{"g1", WHITE_KING}, {"f1", WHITE_ROOK}, {"e1", EMPTY}, {"h1", EMPTY}}},
        RecordCase{"WhiteLongCastling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", WHITE_LONG_CASTLING,
                   {MARK, 0, 24, 3, 0, 15, 64, 0, 16, 1, 32, 13, 64}, 12, 0, 77,
                   {{"c1", WHITE_KING}, {"d1", WHITE_ROOK}, {"e1", EMPTY}, {"a1", EMPTY}}},
        RecordCase{"BlackShortCastling", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", BLACK_SHORT_CASTLING,
                   {MARK, 0, 47, 9, 63, 15, 64, 0, 55, 7, 39, 11, 64}, 3, 0, 77,
                   {{"g8", BLACK_KING}, {"f8", BLACK_ROOK}, {"e8", EMPTY}, {"h8", EMPTY}}},
        RecordCase{"BlackLongCastlingWithEnPassantSquare", "r3k2r/8/8/8/4P3/8/8/R3K2R b KQkq e3",
                   BLACK_LONG_CASTLING,
                   {MARK, 35, 65, 0, 31, 9, 7, 15, 64, 0, 23, 7, 39, 7, 64}, 3, 0, 77,
                   {{"c8", BLACK_KING}, {"d8", BLACK_ROOK}, {"e8", EMPTY}, {"a8", EMPTY}}},
        // With the other right already gone the king's move writes no rights pair.
        RecordCase{"CastlingWithOneRightLeft", "4k3/8/8/8/8/8/8/4K2R w K -", WHITE_SHORT_CASTLING,
                   {MARK, 0, 40, 3, 56, 1, 64, 0, 48, 1, 32}, 0, 0, 77,
                   {{"g1", WHITE_KING}, {"f1", WHITE_ROOK}}},
        RecordCase{"PlainMove", START_POSITION, code("g1f3"), {MARK, 0, 42, 5, 48}, 15, 0, 77,
                   {{"f3", WHITE_KNIGHT}, {"g1", EMPTY}}},
        RecordCase{"PawnPush", START_POSITION, code("e2e3"), {MARK, 77, 66, 0, 34, 6, 33}, 15, 0, 101,
                   {{"e3", WHITE_PAWN}}},
        // A double step without the flag is an ordinary pawn move.
        RecordCase{"DoubleStepWithoutFlag", START_POSITION, code("e2e4"), {MARK, 77, 66, 0, 35, 6, 33},
                   15, 0, 101, {{"e4", WHITE_PAWN}}},
        RecordCase{"DoubleStepWhileEnPassantSet",
                   "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", code("d7d5", MOVE_SPECIAL),
                   {MARK, 35, 65, 0, 65, 77, 66, 0, 28, 12, 30}, 15, 28, 102, {{"d5", BLACK_PAWN}}},
        RecordCase{"EnPassantCapture", "4k3/8/8/3pP3/8/8/8/4K3 w - d6", code("e5d6", MOVE_SPECIAL),
                   {MARK, 28, 65, 12, 28, 77, 66, 0, 29, 6, 36}, 0, 0, 101,
                   {{"d6", WHITE_PAWN}, {"d5", EMPTY}, {"e5", EMPTY}}},
        RecordCase{"BlackEnPassantCapture", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3", code("e4d3", MOVE_SPECIAL),
                   {MARK, 27, 65, 6, 27, 77, 66, 0, 26, 12, 35}, 0, 0, 102,
                   {{"d3", BLACK_PAWN}, {"d4", EMPTY}, {"e4", EMPTY}}},
        // A quiet promotion is no irreversible move: the pawn is gone before the test.
        RecordCase{"QuietPromotion", "4k3/P7/8/8/8/8/8/4K3 w - -", code("a7a8", MOVE_SPECIAL),
                   {MARK, 6, 6, 0, 7, 2, 6}, 0, 0, 77, {{"a8", WHITE_QUEEN}, {"a7", EMPTY}}},
        RecordCase{"BlackQuietPromotionToRook", "4k3/8/8/8/8/8/1p6/4K3 b - -",
                   code("b2b1", MOVE_SPECIAL + 1 * 8192), {MARK, 12, 9, 0, 8, 9, 9}, 0, 0, 77,
                   {{"b1", BLACK_ROOK}}},
        // Taking the rook on h8 clears black's king-side right as well.
        RecordCase{"CapturingPromotionToKnight", "4k2r/6P1/8/8/8/8/8/4K3 w k -",
                   code("g7h8", MOVE_SPECIAL + 3 * 8192), {MARK, 6, 54, 77, 66, 9, 63, 5, 54, 4, 64}, 0,
                   0, 101, {{"h8", WHITE_KNIGHT}, {"g7", EMPTY}}},
        RecordCase{"RookTakesRookOnH8", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", code("h1h8"),
                   {MARK, 77, 66, 9, 63, 3, 56, 15, 64}, 10, 0, 101, {{"h8", WHITE_ROOK}}},
        RecordCase{"KingMoveClearsBothRights", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", code("e1e2"),
                   {MARK, 0, 33, 1, 32, 15, 64}, 12, 0, 77, {{"e2", WHITE_KING}}}),
    record_name);

TEST_F(PositionTest, IrreversiblePlyWrapsAt256) {
  load("4k3/p7/8/8/8/8/8/4K3 b - -");
  ply = 255;
  position.irreversible_ply = 250;
  make_move(code("a7a6"));
  EXPECT_EQ(ply, 256);
  EXPECT_EQ(position.irreversible_ply, 0);
  unmake_move();
  EXPECT_EQ(position.irreversible_ply, 250);
  EXPECT_EQ(ply, 255);
}

TEST_F(PositionTest, UnmakeStopsAtTheNearerMark) {
  load(START_POSITION);
  make_move(code("e2e4", MOVE_SPECIAL));
  const PositionBytes after_first = position_snapshot();
  const int first_end = undo_sp;
  const std::vector<int> first_record = record_since(0);
  make_move(code("c7c5", MOVE_SPECIAL));
  ASSERT_EQ(position.ep_square, sq("c5"));

  unmake_move();
  EXPECT_EQ(position_snapshot(), after_first);
  EXPECT_EQ(position.ep_square, sq("e4"));
  EXPECT_EQ(undo_sp, first_end);
  EXPECT_EQ(record_since(0), first_record);
  EXPECT_EQ(ply, 1);

  unmake_move();
  EXPECT_EQ(ply, 0);
  EXPECT_EQ(undo_sp, 0);
  EXPECT_EQ(position.ep_square, 0);
  EXPECT_EQ(position.board[sq("e2")], WHITE_PAWN);
}

// The line the search prints is replayed from the table move by move, and can replay a move
// that no longer fits the board: castling again after the king has castled. Taking it back
// must still give the board and every set kept beside it as they were.
TEST_F(PositionTest, CastlingThatNoLongerFitsIsTakenBackExactly) {
  for (const bool km : {false, true}) {
    load("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", km);
    const PositionBytes start = position_snapshot();
    const uint32_t start_key = hash_key();
    make_move(WHITE_SHORT_CASTLING);
    make_move(code("a8b8"));
    const PositionBytes before_again = position_snapshot();
    make_move(WHITE_SHORT_CASTLING);  // e1 and h1 are empty now
    EXPECT_TRUE(board_sets_match()) << "knightmate " << km;
    unmake_move();
    EXPECT_EQ(position_snapshot(), before_again);
    EXPECT_TRUE(board_sets_match()) << "knightmate " << km;
    unmake_move();
    unmake_move();
    EXPECT_EQ(position_snapshot(), start);
    EXPECT_EQ(hash_key(), start_key);
    EXPECT_TRUE(board_sets_match()) << "knightmate " << km;
  }
}

}  // namespace
}  // namespace tobrik::testing
