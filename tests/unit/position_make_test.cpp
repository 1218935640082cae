// Making and unmaking moves: the record of each move, the squares it says the move changed,
// and everything restored when it is taken back.
#include <cstring>
#include <vector>

#include "eval/pst.h"
#include "position_helpers.h"

namespace tobrik::testing {
namespace {

// The key of the pieces alone, as a record keeps it.
uint32_t piece_key_of(const Position& pos) { return pos.key() ^ side_key(pos.ply()); }

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; i++) out += text;
  return out;
}

// Makes every generated move, and below each every reply, checking that each record tells
// the move, the pieces and what the position held before it, that the squares it says the
// move changed are the ones that changed, and that each unmake restores everything.
bool walk(GamePosition& pos, int depth, std::string& line, int& made) {
  const PositionSnapshot before = PositionSnapshot::of(pos);
  const std::string board(reinterpret_cast<const char*>(pos.board()), 64);
  for (const MoveEntry& e : generated(pos)) {
    const Move m = e.move;
    const std::string text = text_of(pos, m);
    const uint8_t piece = pos.piece_on(move_from(m)), victim = pos.piece_on(move_to(m));
    pos.make_move(m);
    made++;
    const UndoRecord& rec = pos.last_move();
    bool sound = pos.ply() == before.ply + 1 && pos.moves_made() == before.moves_made + 1 &&
                 pos.key_at(pos.ply()) == pos.key() && rec.move == m && rec.piece == piece &&
                 rec.captured == victim && rec.rights.castle_flags == before.castle_flags &&
                 rec.rights.ep_square == before.ep_square && rec.rights.irreversible_ply == before.irreversible_ply &&
                 static_cast<uint32_t>(rec.piece_key) == (before.key ^ side_key(before.ply)) &&
                 rec.value_sum == before.value_sum &&
                 pos.sets_match_board();
    const MoveChanges changes = changes_of(rec);
    const MoveKind kind = kind_of(m, piece);
    sound = sound && changes.count == (kind == MoveKind::CASTLING ? 4 : kind == MoveKind::EN_PASSANT ? 3 : 2);
    Bitboard listed = 0;
    for (int i = 0; i < changes.count; i++) {
      const SquareChange& c = changes.squares[i];
      listed |= bit(c.square);
      sound = sound && c.square < 64 && static_cast<uint8_t>(board[c.square]) == c.before;
    }
    for (int s = 0; s < 64; s++)
      if (!(listed & bit(s))) sound = sound && pos.piece_on(s) == static_cast<uint8_t>(board[s]);
    if (!sound) {
      ADD_FAILURE() << "bad record after " << line << text;
      return false;
    }
    if (depth > 1) {
      const std::size_t size = line.size();
      line += text + " ";
      if (!walk(pos, depth - 1, line, made)) return false;
      line.resize(size);
    }
    pos.unmake_move();
    if (!(PositionSnapshot::of(pos) == before) || !pos.sets_match_board()) {
      ADD_FAILURE() << "not restored after " << line << text;
      return false;
    }
  }
  return true;
}

struct WalkCase {
  const char* fen;
  bool knightmate;
  std::string lead_in;  // moves played before the walk
};
void PrintTo(const WalkCase& c, std::ostream* os) {
  *os << c.fen << (c.knightmate ? " (knightmate)" : "") << (c.lead_in.empty() ? "" : " after a lead-in");
}

class MakeUnmakeWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(MakeUnmakeWalk, EveryMoveAndReplyIsUndoneExactly) {
  const WalkCase& c = GetParam();
  GamePosition pos = position_of(c.fen, c.knightmate);
  SquareValues pos_pst;
  prepare_pst(pos, pos_pst);
  play(pos, c.lead_in);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // The record underneath, of the last move of the lead-in, must stay untouched.
  UndoRecord last{};
  if (pos.moves_made() > 0) last = pos.last_move();
  const int moves_made = pos.moves_made();
  std::string line;
  int made = 0;
  EXPECT_TRUE(walk(pos, 2, line, made));
  EXPECT_GT(made, 100);
  EXPECT_EQ(pos.moves_made(), moves_made);
  if (moves_made > 0) {
    EXPECT_EQ(std::memcmp(&pos.last_move(), &last, sizeof last), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Positions, MakeUnmakeWalk,
    ::testing::Values(
        WalkCase{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", false, ""},
        // Castling on both sides for both colours, double steps, captures; once reached at
        // ply 254 by knights that go out and back, so that the walk's replies cross ply 256,
        // where the 8-bit irreversible ply wraps.
        WalkCase{"r1n1k2r/p1ppqpb1/b3pnp1/3PN3/1p2P3/5Q1p/PPPBBPPP/RN2K2R w KQkq -", false,
                 repeated("b1c3 c8b6 c3b1 b6c8 ", 63) + "b1c3 c8b6"},
        WalkCase{"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq -", false, ""},
        // En passant in reply to a double step.
        WalkCase{"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", false, ""},
        // Promotions with and without capture, for both colours.
        WalkCase{"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -", false, ""},
        WalkCase{"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -", false, ""},
        WalkCase{"r3k2r/8/8/8/8/8/1p4P1/R3K2R b KQkq -", false, ""},
        // An en-passant square already set, for either side to move.
        WalkCase{"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6", false, ""},
        WalkCase{"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3", false, ""},
        // Knightmate.
        WalkCase{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", true, ""},
        WalkCase{"rnb1k1nr/1p2b2p/3pppp1/p1p2P2/q1P1P1P1/3R4/1P1PB2P/1NBQK1NR w Kkq -", true, ""},
        WalkCase{"1rbq4/p2n1pnr/3pk1pp/2b3P1/1BP1pP2/PP1pP1NP/1N4B1/R3K2R w - -", true, ""}));

TEST(MakeUnmakeWalk, TheLeadInReachesTheWalkedPositionAtPly254) {
  GamePosition pos = position_of("r1n1k2r/p1ppqpb1/b3pnp1/3PN3/1p2P3/5Q1p/PPPBBPPP/RN2K2R w KQkq -");
  play(pos, repeated("b1c3 c8b6 c3b1 b6c8 ", 63) + "b1c3 c8b6");
  const GamePosition kiwipete = position_of("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
  EXPECT_EQ(pos.ply(), 254);
  EXPECT_EQ(std::memcmp(pos.board(), kiwipete.board(), 64), 0);
  EXPECT_EQ(pos.key(), kiwipete.key());
  EXPECT_EQ(pos.castle_flags(), 15);
}

// Each record, the squares it lists with what stood there, and what the move leaves.
struct Change {
  const char* square;
  int before;
};
struct RecordCase {
  const char* name;
  const char* fen;
  const char* move;  // as text_of writes it
  bool special;      // the generator's mark
  std::vector<Change> changes;
  int castle_flags, ep_square, irreversible_ply;  // after the move
  std::vector<std::pair<const char*, int>> squares;  // square and its piece after the move
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.fen << ", move " << c.move; }

class MakeRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(MakeRecord, RecordsTheMoveAndWhatItChanged) {
  const RecordCase& c = GetParam();
  GamePosition pos = position_of(c.fen);
  SquareValues pos_pst;
  prepare_pst(pos, pos_pst);
  const Move m = generated_move(pos, c.move);
  ASSERT_NE(m, 0) << c.move;
  EXPECT_EQ((m & MOVE_SPECIAL) != 0, c.special);
  const PositionSnapshot before = PositionSnapshot::of(pos);
  const uint32_t piece_key = piece_key_of(pos);

  pos.make_move(m);
  const UndoRecord& rec = pos.last_move();
  EXPECT_EQ(rec.move, m);
  EXPECT_EQ(rec.piece, static_cast<uint8_t>(before.board[move_from(m)]));
  EXPECT_EQ(rec.captured, static_cast<uint8_t>(before.board[move_to(m)]));
  EXPECT_EQ(rec.rights.castle_flags, before.castle_flags);
  EXPECT_EQ(rec.rights.ep_square, before.ep_square);
  EXPECT_EQ(rec.rights.irreversible_ply, before.irreversible_ply);
  EXPECT_EQ(static_cast<uint32_t>(rec.piece_key), piece_key);
  EXPECT_EQ(rec.value_sum, before.value_sum);
  const MoveChanges changes = changes_of(rec);
  std::vector<std::pair<int, int>> listed, expected;
  for (int i = 0; i < changes.count; i++) listed.emplace_back(changes.squares[i].square, changes.squares[i].before);
  for (const Change& e : c.changes) expected.emplace_back(sq(e.square), e.before);
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(pos.ply(), before.ply + 1);
  EXPECT_EQ(pos.castle_flags(), c.castle_flags);
  EXPECT_EQ(pos.ep_square(), c.ep_square);
  EXPECT_EQ(pos.irreversible_ply(), c.irreversible_ply);
  for (const auto& [square, piece] : c.squares) EXPECT_EQ(pos.piece_on(sq(square)), piece) << square;
  EXPECT_TRUE(pos.sets_match_board());

  pos.unmake_move();
  EXPECT_TRUE(PositionSnapshot::of(pos) == before);
  EXPECT_EQ(pos.moves_made(), 0);
}

std::string record_name(const ::testing::TestParamInfo<RecordCase>& info) { return info.param.name; }

constexpr int K = WHITE_KING, R = WHITE_ROOK, N = WHITE_KNIGHT, P = WHITE_PAWN;
constexpr int k = BLACK_KING, r = BLACK_ROOK, p = BLACK_PAWN, E = EMPTY;

INSTANTIATE_TEST_SUITE_P(
    Moves, MakeRecord,
    ::testing::Values(
        // Castling lists the king's squares, then the rook's.
        RecordCase{"WhiteShortCastling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", true,
                   {{"e1", K}, {"g1", E}, {"h1", R}, {"f1", E}}, 12, 0, 0,
                   {{"g1", WHITE_KING}, {"f1", WHITE_ROOK}, {"e1", EMPTY}, {"h1", EMPTY}}},
        RecordCase{"WhiteLongCastling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1c1", true,
                   {{"e1", K}, {"c1", E}, {"a1", R}, {"d1", E}}, 12, 0, 0,
                   {{"c1", WHITE_KING}, {"d1", WHITE_ROOK}, {"e1", EMPTY}, {"a1", EMPTY}}},
        RecordCase{"BlackShortCastling", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8g8", true,
                   {{"e8", k}, {"g8", E}, {"h8", r}, {"f8", E}}, 3, 0, 1,
                   {{"g8", BLACK_KING}, {"f8", BLACK_ROOK}, {"e8", EMPTY}, {"h8", EMPTY}}},
        RecordCase{"BlackLongCastlingWithEnPassantSquare", "r3k2r/8/8/8/4P3/8/8/R3K2R b KQkq e3", "e8c8", true,
                   {{"e8", k}, {"c8", E}, {"a8", r}, {"d8", E}}, 3, 0, 1,
                   {{"c8", BLACK_KING}, {"d8", BLACK_ROOK}, {"e8", EMPTY}, {"a8", EMPTY}}},
        RecordCase{"CastlingWithOneRightLeft", "4k3/8/8/8/8/8/8/4K2R w K -", "e1g1", true,
                   {{"e1", K}, {"g1", E}, {"h1", R}, {"f1", E}}, 0, 0, 0,
                   {{"g1", WHITE_KING}, {"f1", WHITE_ROOK}}},
        RecordCase{"PlainMove", START_POSITION, "g1f3", false, {{"g1", N}, {"f3", E}}, 15, 0, 0,
                   {{"f3", WHITE_KNIGHT}, {"g1", EMPTY}}},
        RecordCase{"PawnPush", START_POSITION, "e2e3", false, {{"e2", P}, {"e3", E}}, 15, 0, 1,
                   {{"e3", WHITE_PAWN}}},
        // A double step without the mark is an ordinary pawn move: no en-passant square.
        RecordCase{"DoubleStepWithoutMark", START_POSITION, "e2e4", false, {{"e2", P}, {"e4", E}}, 15, 0, 1,
                   {{"e4", WHITE_PAWN}}},
        // The bishop on b4 covers d6: the double step is marked, and replaces the square.
        RecordCase{"DoubleStepWhileEnPassantSet", "rnbqkbnr/pppppppp/8/8/1B2P3/8/PPPP1PPP/RN1QKBNR b KQkq e3",
                   "d7d5", true, {{"d7", p}, {"d5", E}}, 15, 28, 2, {{"d5", BLACK_PAWN}}},
        RecordCase{"EnPassantCapture", "4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", true,
                   {{"e5", P}, {"d6", E}, {"d5", p}}, 0, 0, 1,
                   {{"d6", WHITE_PAWN}, {"d5", EMPTY}, {"e5", EMPTY}}},
        RecordCase{"BlackEnPassantCapture", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3", "e4d3", true,
                   {{"e4", p}, {"d3", E}, {"d4", P}}, 0, 0, 2,
                   {{"d3", BLACK_PAWN}, {"d4", EMPTY}, {"e4", EMPTY}}},
        // A quiet promotion is no irreversible move: the pawn is gone before the test.
        RecordCase{"QuietPromotion", "4k3/P7/8/8/8/8/8/4K3 w - -", "a7a8q", true, {{"a7", P}, {"a8", E}}, 0, 0, 0,
                   {{"a8", WHITE_QUEEN}, {"a7", EMPTY}}},
        RecordCase{"BlackQuietPromotionToRook", "4k3/8/8/8/8/8/1p6/4K3 b - -", "b2b1r", true,
                   {{"b2", p}, {"b1", E}}, 0, 0, 1, {{"b1", BLACK_ROOK}}},
        // Taking the rook on h8 clears Black's king-side right as well.
        RecordCase{"CapturingPromotionToKnight", "4k2r/6P1/8/8/8/8/8/4K3 w k -", "g7h8n", true,
                   {{"g7", P}, {"h8", r}}, 0, 0, 1, {{"h8", WHITE_KNIGHT}, {"g7", EMPTY}}},
        RecordCase{"RookTakesRookOnH8", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "h1h8", false,
                   {{"h1", R}, {"h8", r}}, 10, 0, 1, {{"h8", WHITE_ROOK}}},
        RecordCase{"KingMoveClearsBothRights", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1e2", false,
                   {{"e1", K}, {"e2", E}}, 12, 0, 0, {{"e2", WHITE_KING}}}),
    record_name);

TEST(MakeMove, RecordTellsTheVictimOfACapture) {
  GamePosition pos = position_of("4k2r/6P1/8/8/8/8/8/4K3 w k -");
  pos.make_move(generated_move(pos, "g7h8q"));
  EXPECT_EQ(pos.last_move().captured, BLACK_ROOK);
  EXPECT_EQ(pos.last_move().piece, WHITE_PAWN);
  pos = position_of("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  pos.make_move(generated_move(pos, "e5d6"));
  EXPECT_EQ(pos.last_move().captured, EMPTY);  // en passant takes from beside the square
}

TEST(MakeMove, IrreversiblePlyWrapsAt256) {
  // Black to move at ply 255 with the last pawn move at ply 249 (irreversible ply 250).
  GamePosition pos = position_of("4k3/p6p/8/8/8/8/8/4K3 b - -");
  pass_plies(pos, 248);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_EQ(pos.ply(), 249);
  play(pos, "h7h6");
  ASSERT_EQ(pos.irreversible_ply(), 250);
  play(pos, "e1d1 e8d8 d1e1 d8e8 e1d1");
  ASSERT_EQ(pos.ply(), 255);
  ASSERT_EQ(pos.irreversible_ply(), 250);

  pos.make_move(generated_move(pos, "a7a6"));
  EXPECT_EQ(pos.ply(), 256);
  EXPECT_EQ(pos.irreversible_ply(), 0);
  pos.unmake_move();
  EXPECT_EQ(pos.irreversible_ply(), 250);
  EXPECT_EQ(pos.ply(), 255);
}

TEST(MakeMove, UnmakeTakesBackTheLastMoveOnly) {
  // The knight on d5 covers e3 and the one on b4 covers c6: both double steps are marked.
  GamePosition pos = position_of("4k3/2p5/8/3n4/1N6/8/4P3/4K3 w - -");
  play(pos, "e2e4");
  ASSERT_EQ(pos.ep_square(), sq("e4"));
  const PositionSnapshot after_first = PositionSnapshot::of(pos);
  const UndoRecord first_record = pos.last_move();
  play(pos, "c7c5");
  ASSERT_EQ(pos.ep_square(), sq("c5"));
  ASSERT_EQ(pos.moves_made(), 2);

  pos.unmake_move();
  EXPECT_TRUE(PositionSnapshot::of(pos) == after_first);
  EXPECT_EQ(pos.ep_square(), sq("e4"));
  EXPECT_EQ(pos.moves_made(), 1);
  EXPECT_EQ(std::memcmp(&pos.last_move(), &first_record, sizeof first_record), 0);
  EXPECT_EQ(pos.ply(), 1);

  pos.unmake_move();
  EXPECT_EQ(pos.ply(), 0);
  EXPECT_EQ(pos.moves_made(), 0);
  EXPECT_EQ(pos.ep_square(), 0);
  EXPECT_EQ(pos.piece_on(sq("e2")), WHITE_PAWN);
}

TEST(MakeMove, KindsOfMoves) {
  struct Case {
    const char* move;
    int flags, piece;
    MoveKind kind;
  };
  const Case cases[] = {
      {"e2e4", 0, WHITE_PAWN, MoveKind::PLAIN},
      {"e2e4", MOVE_SPECIAL, WHITE_PAWN, MoveKind::DOUBLE_STEP},
      {"e7e5", MOVE_SPECIAL, BLACK_PAWN, MoveKind::DOUBLE_STEP},
      {"e5d6", MOVE_SPECIAL, WHITE_PAWN, MoveKind::EN_PASSANT},
      {"e4d3", MOVE_SPECIAL, BLACK_PAWN, MoveKind::EN_PASSANT},
      {"e7e8", MOVE_SPECIAL + (3 << PROMOTION_SHIFT), WHITE_PAWN, MoveKind::PROMOTION},
      {"d2c1", MOVE_SPECIAL, BLACK_PAWN, MoveKind::PROMOTION},
      {"e1g1", MOVE_SPECIAL, WHITE_KING, MoveKind::CASTLING},
      {"e8c8", MOVE_SPECIAL, BLACK_KING, MoveKind::CASTLING},
      {"e1g1", 0, WHITE_KING, MoveKind::PLAIN},
  };
  for (const Case& c : cases) EXPECT_EQ(kind_of(code(c.move, c.flags), c.piece), c.kind) << c.move;
  EXPECT_EQ(castling_rook_from(sq("e1"), sq("g1")), sq("h1"));
  EXPECT_EQ(castling_rook_to(sq("e1"), sq("g1")), sq("f1"));
  EXPECT_EQ(castling_rook_from(sq("e8"), sq("c8")), sq("a8"));
  EXPECT_EQ(castling_rook_to(sq("e8"), sq("c8")), sq("d8"));
}

}  // namespace
}  // namespace tobrik::testing
