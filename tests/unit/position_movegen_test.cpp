// Pseudo-legal move generation: order, flags and ordering keys, the threshold and the reach
// of the captures, against the square-by-square reference; the order of sorted and picked
// entries.
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "position/notation.h"
#include "position/processor.h"
#include "position_helpers.h"

namespace tobrik::testing {
namespace {

using Texts = std::vector<std::string>;

std::vector<Move> codes_of(const std::vector<MoveEntry>& moves) {
  std::vector<Move> v;
  for (const MoveEntry& e : moves) v.push_back(e.move);
  return v;
}

std::vector<MoveEntry> from_square(const std::vector<MoveEntry>& moves, const char* square) {
  std::vector<MoveEntry> v;
  for (const MoveEntry& e : moves)
    if (move_from(e.move) == sq(square)) v.push_back(e);
  return v;
}

const MoveEntry* find(const Position& pos, const std::vector<MoveEntry>& moves, const std::string& text) {
  for (const MoveEntry& e : moves)
    if (text_of(pos, e.move) == text) return &e;
  return nullptr;
}

// The order in which entries are tried, as the engine's sorting must have it: ascending by
// key, then by move code.
bool tried_later(const MoveEntry& a, const MoveEntry& b) {
  return a.key != b.key ? a.key < b.key : a.move < b.move;
}

// The order of generation: the pawns by set (captures, steps, double steps), then the
// jumpers, the steppers, the sliders along files and ranks, those along diagonals, each
// piece's targets in square order; castling and en passant last. Every quiet move of the
// start position has the quiet key and no mark.
TEST(Generate, StartPositionOrderAndKeys) {
  const GamePosition pos = position_of(START_POSITION);
  const std::vector<MoveEntry> moves = generated(pos);
  EXPECT_EQ(texts_of(pos, moves), (Texts{"a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3",
                                         "h2h3", "a2a4", "b2b4", "c2c4", "d2d4", "e2e4", "f2f4",
                                         "g2g4", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"}));
  for (const MoveEntry& e : moves) {
    EXPECT_EQ(e.key, 5120) << text_of(pos, e.move);
    EXPECT_FALSE(e.move & MOVE_SPECIAL) << text_of(pos, e.move);
  }
  EXPECT_TRUE(generated(pos, CAPTURE_KEY).empty());
}

TEST(Generate, WritesFromWhereItIsToldAndReturnsTheEnd) {
  const GamePosition pos = position_of(START_POSITION);
  std::vector<MoveEntry> room(MAX_MOVES + 2, MoveEntry{1234, 42});
  const MoveEntry* end = generate_moves(pos, attacked_squares(pos, 1), 0, NO_HISTORY, room.data() + 1);
  EXPECT_EQ(end, room.data() + 21);
  EXPECT_EQ(room[0].move, 1234);
  EXPECT_EQ(room[0].key, 42);
  EXPECT_EQ(room[1].move, code("a2a3"));
  for (size_t i = 21; i < room.size(); i++) ASSERT_EQ(room[i].move, 1234) << i;
}

// The reference's moves and keys at every threshold, with history counters in the keys, on
// positions rich in captures, promotions, castling, en passant and both variants.
TEST(Generate, AgreesWithTheSquareBySquareReferenceAtEveryThreshold) {
  uint16_t history[4096];
  for (int i = 0; i < 4096; i++) history[i] = static_cast<uint16_t>((i * 37) % 509);
  struct Case {
    const char* fen;
    bool knightmate;
  };
  const Case cases[] = {
      {START_POSITION, false},
      {START_POSITION, true},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", false},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq -", true},
      {"r3k2r/1P4P1/8/3pP3/8/2b5/6p1/R3K2R w KQkq d6", false},
      {"r3k2r/1P4P1/8/3pP3/8/2b5/6p1/R3K2R b KQkq -", true},
      {"4k3/1P6/2p5/3bpP2/8/4N3/8/3QK2R w K e6", false},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6", false},
      {"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3", true},
      {"qqqqkqqq/qqqq1qqq/8/8/8/8/QQQQ1QQQ/QQQQKQQQ w - -", false},
      {"1rbq4/p2n1pnr/3pk1pp/2b3P1/1BP1pP2/PP1pP1NP/1N4B1/R3K2R w - -", true},
  };
  for (const Case& c : cases) {
    const GamePosition pos = position_of(c.fen, c.knightmate);
    for (int threshold = 0; threshold <= 10752; threshold += threshold % 512 == 0 ? 1 : 511) {
      SCOPED_TRACE(::testing::Message() << c.fen << (c.knightmate ? " knightmate" : "") << " threshold "
                                        << threshold);
      const auto t = static_cast<uint16_t>(threshold);
      EXPECT_EQ(sorted_values(generated(pos, t, history)), sorted_values(reference_moves(pos, t, history)));
    }
    // The search's generation of all moves: the same entries in an order of its own.
    std::vector<MoveEntry> all(MAX_MOVES);
    all.resize(static_cast<size_t>(
        generate_all_moves(pos, attacked_squares(pos, pos.side_to_move() ^ 1), history, all.data()) - all.data()));
    EXPECT_EQ(sorted_values(all), sorted_values(reference_moves(pos, 0, history))) << c.fen;
  }
}

// The captures ahead of every quiet move, then the rest: the first part's moves that reach
// CAPTURE_KEY and the second part are the full generation, keys alike; the first part's
// others (promotions and castling) are in the second too.
TEST(Generate, GoodCapturesThenTheRestMakeTheFullGeneration) {
  uint16_t history[4096];
  for (int i = 0; i < 4096; i++) history[i] = static_cast<uint16_t>((i * 37) % 509);
  const std::pair<const char*, bool> cases[] = {
      {START_POSITION, false},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", false},
      {"r3k2r/1P4P1/8/3pP3/8/2b5/6p1/R3K2R w KQkq d6", false},
      {"r3k2r/1P4P1/8/3pP3/8/2b5/6p1/R3K2R b KQkq -", true},
      {"4k3/1P6/2p5/3bpP2/8/4N3/8/3QK2R w K e6", false},
      {"1rbq4/p2n1pnr/3pk1pp/2b3P1/1BP1pP2/PP1pP1NP/1N4B1/R3K2R w - -", true},
  };
  for (const auto& [fen, km] : cases) {
    SCOPED_TRACE(fen);
    const GamePosition pos = position_of(fen, km);
    const Bitboard attacked = attacked_squares(pos, pos.side_to_move() ^ 1);
    std::vector<MoveEntry> good(MAX_MOVES), rest(MAX_MOVES);
    good.resize(static_cast<size_t>(generate_captures(pos, attacked, history, good.data()) - good.data()));
    rest.resize(static_cast<size_t>(generate_all_but_good_captures(pos, attacked, history, rest.data()) - rest.data()));
    std::vector<MoveEntry> joined = rest;
    for (const MoveEntry& e : good) {
      if (e.key >= CAPTURE_KEY) {
        joined.push_back(e);
      } else {
        const int piece = pos.piece_on(move_from(e.move));
        EXPECT_TRUE(kind_of(e.move, piece) == MoveKind::PROMOTION || kind_of(e.move, piece) == MoveKind::CASTLING);
        EXPECT_NE(std::find_if(rest.begin(), rest.end(), [&](const MoveEntry& r) { return r.move == e.move; }),
                  rest.end());
      }
    }
    for (const MoveEntry& e : rest) EXPECT_LT(e.key, CAPTURE_KEY);
    EXPECT_EQ(sorted_values(joined), sorted_values(generated(pos, 0, history)));
    // The squares the side to move attacks as the reach leave out nothing.
    std::vector<MoveEntry> reached(MAX_MOVES);
    reached.resize(static_cast<size_t>(generate_captures(pos, attacked, history, reached.data(),
                                                              attacked_squares(pos, pos.side_to_move())) -
                                       reached.data()));
    EXPECT_EQ(sorted_values(reached), sorted_values(good));
  }
}

// Above the quiet key only the captures of the enemy pieces on the squares of reach are
// looked for; the promotions that take nothing and castling come whatever the reach.
TEST(Generate, CapturesOnlyOntoTheSquaresOfReach) {
  // The knight and the pawn can each take the bishop on d5 and the knight on f5; b7
  // promotes; castling is possible.
  const GamePosition pos = position_of("4k3/1P6/8/3b1n2/4P3/4N3/8/4K2R w K -");
  struct Case {
    const char* reach;
    std::set<std::string> moves;
  };
  const Case cases[] = {
      {"", {"b7b8q", "b7b8r", "b7b8b", "b7b8n", "e1g1"}},
      {"d5", {"e3d5", "e4d5", "b7b8q", "b7b8r", "b7b8b", "b7b8n", "e1g1"}},
      {"f5", {"e3f5", "e4f5", "b7b8q", "b7b8r", "b7b8b", "b7b8n", "e1g1"}},
      {"d5f5", {"e3d5", "e4d5", "e3f5", "e4f5", "b7b8q", "b7b8r", "b7b8b", "b7b8n", "e1g1"}},
  };
  for (const Case& c : cases) {
    Bitboard reach = 0;
    for (const char* s = c.reach; *s; s += 2) reach |= bit(sq(s));
    const Texts texts = texts_of(pos, generated(pos, CAPTURE_KEY, NO_HISTORY, reach));
    EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()), c.moves) << c.reach;
    EXPECT_EQ(texts.size(), c.moves.size()) << c.reach;
  }
  // The reach does not bound a full generation.
  EXPECT_EQ(generated(pos, 0, NO_HISTORY, 0).size(), generated(pos).size());
}

// A double step carries MOVE_SPECIAL exactly when an enemy piece bears on the square passed
// over; an attacked destination only lowers the key.
struct DoubleStepCase {
  const char* fen;
  std::set<std::string> special;
  std::map<std::string, int> keys;
};
void PrintTo(const DoubleStepCase& c, std::ostream* os) { *os << c.fen; }

class DoubleStep : public ::testing::TestWithParam<DoubleStepCase> {};

TEST_P(DoubleStep, FlagAndKeys) {
  const DoubleStepCase& c = GetParam();
  const GamePosition pos = position_of(c.fen);
  const std::vector<MoveEntry> moves = generated(pos);
  for (const MoveEntry& e : moves) {
    const std::string t = text_of(pos, e.move);
    EXPECT_EQ((e.move & MOVE_SPECIAL) != 0, c.special.count(t) == 1) << t;
  }
  for (const auto& [text, key] : c.keys) {
    const MoveEntry* e = find(pos, moves, text);
    ASSERT_NE(e, nullptr) << text;
    EXPECT_EQ(e->key, key) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Positions, DoubleStep,
    ::testing::Values(
        DoubleStepCase{START_POSITION, {}, {{"e2e4", 5120}}},
        // The knight on d5 bears on c3, e3, f4, b4 among others.
        DoubleStepCase{"rnbqkbnr/pppppppp/8/3n4/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
                       {"c2c4", "e2e4"},
                       {{"e2e4", 5120}, {"e2e3", 4608}, {"b1c3", 3584}, {"f2f4", 4608},
                        {"d2d4", 5120}, {"b2b4", 4608}}},
        DoubleStepCase{"rnbqkbnr/pppppppp/8/8/3N4/8/PPPPPPPP/RNBQKBNR b KQkq -",
                       {"c7c5", "e7e5"},
                       {{"e7e5", 5120}, {"e7e6", 4608}, {"b7b5", 4608}, {"b8c6", 3584}}}));

// The key examples: victim's value, less the mover's when the destination is attacked.
struct KeyCase {
  const char* name;
  const char* fen;
  const char* move;
  int key;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.fen << ", " << c.move; }

class Keys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Keys, BaseKey) {
  const KeyCase& c = GetParam();
  const GamePosition pos = position_of(c.fen);
  const std::vector<MoveEntry> moves = generated(pos);
  const MoveEntry* e = find(pos, moves, c.move);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->key, c.key);
  EXPECT_EQ(base_key(pos.piece_on(move_from(e->move)), pos.piece_on(move_to(e->move)),
                     (attacked_squares(pos, pos.side_to_move() ^ 1) & bit(move_to(e->move))) != 0),
            c.key);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, Keys,
    ::testing::Values(
        KeyCase{"PawnTakesUndefendedQueen", "4k3/8/8/3q4/4P3/8/8/4K3 w - -", "e4d5", 10240},
        KeyCase{"KnightTakesDefendedBishop", "4k3/8/2p5/3b4/8/4N3/8/4K3 w - -", "e3d5", 5632},
        KeyCase{"QueenTakesDefendedPawn", "4k3/8/2p5/3p4/8/8/8/3QK3 w - -", "d1d5", 1536},
        KeyCase{"QueenToAttackedEmptySquare", "4k3/8/8/8/8/1n6/8/Q3K3 w - -", "a1c1", 512},
        KeyCase{"QuietMoveToSafeSquare", "4k3/8/8/8/8/1n6/8/Q3K3 w - -", "a1b1", 5120},
        // A king's value is 0: its moves are never reduced.
        KeyCase{"KingTakesDefendedPawn", "4k3/8/8/8/8/4p3/3p4/4K3 w - -", "e1d2", 6144},
        KeyCase{"KingToAttackedSquare", "4k3/8/8/8/8/4p3/8/4K3 w - -", "e1f2", 5120},
        KeyCase{"BlackRookTakesDefendedKnight", "3rk3/8/8/8/8/2P5/3N4/4K3 b - -", "d8d2", 5632 + 1536 - 2560}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Generate, HistoryIsOredIntoTheKeyButTheThresholdSeesTheBaseKey) {
  const GamePosition pos = position_of(START_POSITION);
  uint16_t history[4096] = {};
  history[code("g1f3")] = 300;
  const std::vector<MoveEntry> moves = generated(pos, 0, history);
  EXPECT_EQ(find(pos, moves, "g1f3")->key, 5120 | 300);
  // 5420 would pass a threshold of 5121; the base key 5120 does not.
  EXPECT_TRUE(generated(pos, 5121, history).empty());
  EXPECT_EQ(generated(pos, 5120, history).size(), 20u);
}

TEST(Generate, CaptureThresholdKeepsGoodCapturesPromotionsAndCastling) {
  // b7 promotes; the knight takes a defended bishop (5632), the queen takes it at a loss
  // (2560); castling is possible; f5xe6 en passant lands on a square the bishop covers.
  const GamePosition pos = position_of("4k3/1P6/2p5/3bpP2/8/4N3/8/3QK2R w K e6");
  ASSERT_EQ(pos.ep_square(), sq("e5"));
  const Texts captures = texts_of(pos, generated(pos, CAPTURE_KEY));
  EXPECT_EQ(std::multiset<std::string>(captures.begin(), captures.end()),
            (std::multiset<std::string>{"b7b8q", "b7b8r", "b7b8b", "b7b8n", "e3d5", "e1g1"}));
  EXPECT_EQ(captures.back(), "e1g1");

  const std::vector<MoveEntry> all = generated(pos);
  EXPECT_EQ(find(pos, all, "d1d5")->key, 2560);
  const MoveEntry& last = all.back();
  EXPECT_EQ(last.move, code("f5e6", MOVE_SPECIAL));
  EXPECT_EQ(last.key, 4608);
}

// Promotions: in a full generation the captures first (towards the h-file, then towards
// the a-file, for either colour), then the push; at the capture threshold the same moves.
// Each comes as queen, rook, bishop, knight in a row, all with the quiet key and the history
// counter of their squares.
struct PromotionCase {
  const char* fen;
  const char* pawn;
  Texts order;
};
void PrintTo(const PromotionCase& c, std::ostream* os) { *os << c.fen; }

class Promotions : public ::testing::TestWithParam<PromotionCase> {};

TEST_P(Promotions, OrderCodesAndKeys) {
  const PromotionCase& c = GetParam();
  const GamePosition pos = position_of(c.fen);
  uint16_t history[4096];
  for (int i = 0; i < 4096; i++) history[i] = static_cast<uint16_t>(i % 509);
  for (uint16_t threshold : {uint16_t{0}, CAPTURE_KEY}) {
    SCOPED_TRACE(threshold);
    const std::vector<MoveEntry> moves = from_square(generated(pos, threshold, history), c.pawn);
    const Texts texts = texts_of(pos, moves);
    if (threshold == 0) {
      EXPECT_EQ(texts, c.order);
    }
    EXPECT_EQ(std::multiset<std::string>(texts.begin(), texts.end()),
              std::multiset<std::string>(c.order.begin(), c.order.end()));
    for (std::size_t i = 0; i < moves.size(); i++) {
      const Move m = moves[i].move;
      EXPECT_EQ(m & SQUARES_MASK, code(texts[i].c_str()));
      EXPECT_TRUE(m & MOVE_SPECIAL);
      EXPECT_EQ(promotion_index(m), static_cast<int>(i % 4));
      EXPECT_EQ(m & SQUARES_MASK, moves[i - i % 4].move & SQUARES_MASK);
      EXPECT_EQ(moves[i].key, 5120 | history[m & SQUARES_MASK]) << texts[i];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Positions, Promotions,
    ::testing::Values(
        PromotionCase{"3r4/4P3/8/8/8/8/8/K6k w - -", "e7",
                      {"e7d8q", "e7d8r", "e7d8b", "e7d8n", "e7e8q", "e7e8r", "e7e8b", "e7e8n"}},
        PromotionCase{"3r1n2/4P3/8/8/8/8/8/K6k w - -", "e7",
                      {"e7f8q", "e7f8r", "e7f8b", "e7f8n", "e7d8q", "e7d8r", "e7d8b", "e7d8n",
                       "e7e8q", "e7e8r", "e7e8b", "e7e8n"}},
        PromotionCase{"4k3/8/8/8/8/8/4p3/3R1N1K b - -", "e2",
                      {"e2f1q", "e2f1r", "e2f1b", "e2f1n", "e2d1q", "e2d1r", "e2d1b", "e2d1n",
                       "e2e1q", "e2e1r", "e2e1b", "e2e1n"}},
        // A blocked pawn still promotes by capture.
        PromotionCase{"1nr1k3/2P5/8/8/8/8/8/4K3 w - -", "c7",
                      {"c7b8q", "c7b8r", "c7b8b", "c7b8n"}}));

// Castling: rights, empty squares between king and rook, the king not in check and the
// square it crosses not attacked; the destination is left to the legality test.
struct CastlingCase {
  const char* name;
  const char* fen;
  std::vector<Move> castling;
};
void PrintTo(const CastlingCase& c, std::ostream* os) { *os << c.fen; }

class Castling : public ::testing::TestWithParam<CastlingCase> {};

bool is_castling_code(Move m) {
  return m == WHITE_SHORT_CASTLING || m == WHITE_LONG_CASTLING || m == BLACK_SHORT_CASTLING ||
         m == BLACK_LONG_CASTLING;
}

TEST_P(Castling, GeneratedExactlyWhenAllowed) {
  const CastlingCase& c = GetParam();
  const GamePosition pos = position_of(c.fen);
  for (uint16_t threshold : {uint16_t{0}, CAPTURE_KEY}) {
    const std::vector<MoveEntry> moves = generated(pos, threshold);
    // The castling moves come last, king-side first.
    std::vector<Move> tail;
    for (std::size_t i = moves.size() - std::min(moves.size(), c.castling.size()); i < moves.size(); i++)
      tail.push_back(moves[i].move);
    std::vector<Move> found;
    for (const MoveEntry& e : moves)
      if (is_castling_code(e.move)) found.push_back(e.move);
    EXPECT_EQ(found, c.castling) << threshold;
    EXPECT_EQ(tail, c.castling) << threshold;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Positions, Castling,
    ::testing::Values(
        CastlingCase{"White", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", {6192, 6160}},
        CastlingCase{"Black", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", {6647, 6615}},
        CastlingCase{"NoRights", "r3k2r/8/8/8/8/8/8/R3K2R w kq -", {}},
        CastlingCase{"InCheck", "r3k2r/8/8/8/4r3/8/8/R3K2R w KQkq -", {}},
        CastlingCase{"F1Attacked", "r3k2r/8/8/8/5r2/8/8/R3K2R w KQkq -", {6160}},
        CastlingCase{"OnlyG1Attacked", "r3k2r/8/8/8/6r1/8/8/R3K2R w KQkq -", {6192, 6160}},
        CastlingCase{"D1Attacked", "r3k2r/8/8/8/3r4/8/8/R3K2R w KQkq -", {6192}},
        CastlingCase{"OnlyC1AndB1Attacked", "r3k2r/8/8/8/1r6/2r5/8/R3K2R w KQkq -", {6192, 6160}},
        CastlingCase{"G1Occupied", "r3k2r/8/8/8/8/8/8/R3K1NR w KQkq -", {6160}},
        CastlingCase{"B1Occupied", "r3k2r/8/8/8/8/8/8/RN2K2R w KQkq -", {6192}},
        CastlingCase{"F8Attacked", "r3k2r/8/8/5R2/8/8/8/R3K2R b KQkq -", {6615}},
        CastlingCase{"D8Attacked", "r3k2r/8/8/8/3R4/8/8/R3K2R b KQkq -", {6647}},
        CastlingCase{"BlackInCheck", "r3k2r/8/8/8/8/8/8/R3R2K b kq -", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Generate, CastlingKeyUsesTheKingsSquares) {
  const GamePosition pos = position_of("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  uint16_t history[4096] = {};
  history[code("e1g1")] = 7;
  history[code("e1c1")] = 9;
  const std::vector<MoveEntry> moves = generated(pos, 0, history);
  ASSERT_GE(moves.size(), 2u);
  EXPECT_EQ(moves[moves.size() - 2].key, 5120 | 7);
  EXPECT_EQ(moves[moves.size() - 1].key, 5120 | 9);
}

// En passant: the capturers beside the pawn, the lower file first, flagged MOVE_SPECIAL.
struct EnPassantCase {
  const char* fen;
  std::vector<Move> captures;
};
void PrintTo(const EnPassantCase& c, std::ostream* os) { *os << c.fen; }

class EnPassant : public ::testing::TestWithParam<EnPassantCase> {};

TEST_P(EnPassant, CapturesAtTheEnd) {
  const EnPassantCase& c = GetParam();
  const GamePosition pos = position_of(c.fen);
  ASSERT_NE(pos.ep_square(), 0);
  const std::vector<MoveEntry> moves = generated(pos);
  ASSERT_GE(moves.size(), c.captures.size());
  const std::vector<Move> tail = codes_of({moves.end() - static_cast<std::ptrdiff_t>(c.captures.size()), moves.end()});
  EXPECT_EQ(tail, c.captures);
  int special = 0;
  for (const MoveEntry& e : moves) special += (e.move & MOVE_SPECIAL) != 0;
  EXPECT_EQ(special, static_cast<int>(c.captures.size()));
  for (std::size_t i = moves.size() - c.captures.size(); i < moves.size(); i++) EXPECT_EQ(moves[i].key, 5120);
  EXPECT_TRUE(generated(pos, CAPTURE_KEY).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Positions, EnPassant,
    ::testing::Values(
        // The pawn on the a-file: only the capturer from the b-file is considered.
        EnPassantCase{"4k3/8/8/pP6/8/8/8/4K3 w - a6", {code("b5a6", MOVE_SPECIAL)}},
        EnPassantCase{"4k3/8/8/2PpP3/8/8/8/4K3 w - d6",
                      {code("c5d6", MOVE_SPECIAL), code("e5d6", MOVE_SPECIAL)}},
        // The pawn on the h-file for Black: only the capturer from the g-file.
        EnPassantCase{"4k3/8/8/8/6pP/8/8/4K3 b - h3", {code("g4h3", MOVE_SPECIAL)}},
        EnPassantCase{"4k3/8/8/8/pP6/8/8/4K3 b - b3", {code("a4b3", MOVE_SPECIAL)}}));

TEST(Generate, NoEnPassantOfTheMoversOwnPawn) {
  // White's d-pawn has just stepped two squares; after "white" gives White the move, the
  // square names White's own pawn, and the e-pawn beside it must not take it.
  GamePosition pos = position_of("4k3/8/8/8/3PP3/8/8/4K3 b - d3");
  ASSERT_EQ(pos.ep_square(), sq("d4"));
  pos.give_move_to(0);
  ASSERT_EQ(pos.ep_square(), sq("d4"));
  for (const MoveEntry& e : generated(pos)) EXPECT_EQ(e.move & MOVE_SPECIAL, 0) << text_of(pos, e.move);
}

TEST(Generate, KnightmateKingJumpsAndKnightSteps) {
  // The rooks bear on the d-file and the h-file: the king's moves keep their key, the
  // stepping knight loses a knight's value on h1 and h2. The king jumps, so it comes first.
  const GamePosition pos = position_of("3r3r/8/8/8/8/8/8/4K1N1 w - -", true);
  std::vector<std::pair<std::string, int>> moves;
  for (const MoveEntry& e : generated(pos)) moves.emplace_back(text_of(pos, e.move), e.key);
  EXPECT_EQ(moves, (std::vector<std::pair<std::string, int>>{{"e1c2", 5120}, {"e1d3", 5120}, {"e1f3", 5120},
                                                             {"e1g2", 5120}, {"g1f1", 5120}, {"g1f2", 5120},
                                                             {"g1g2", 5120}, {"g1h1", 3584}, {"g1h2", 3584}}));
}

TEST(Generate, PinnedPiecesAndKingsIntoAttackAreGenerated) {
  // The bishop on e2 is pinned; d1 and d2 are covered by the rook on d8.
  const GamePosition pos = position_of("3rr1k1/8/8/8/8/8/4B3/4K3 w - -");
  const std::vector<MoveEntry> moves = generated(pos);
  EXPECT_NE(find(pos, moves, "e2d3"), nullptr);
  EXPECT_NE(find(pos, moves, "e2f1"), nullptr);
  ASSERT_NE(find(pos, moves, "e1d1"), nullptr);
  EXPECT_EQ(find(pos, moves, "e1d1")->key, 5120);
  EXPECT_NE(find(pos, moves, "e1d2"), nullptr);
}

// The position with the most legal moves known, 218, and a board of queens: each fits the
// room of one position, and the legal moves are those of the reference that keep the king
// safe.
TEST(Generate, CrowdedPositionsFitTheRoom) {
  GamePosition most = position_of("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - -");
  EXPECT_EQ(LegalMoves(most).size(), 218);
  GamePosition queens = position_of("qqqqkqqq/qqqq1qqq/8/8/8/8/QQQQ1QQQ/QQQQKQQQ w - -");
  const std::vector<MoveEntry> all = generated(queens);
  EXPECT_LE(all.size(), static_cast<size_t>(MAX_MOVES));
  EXPECT_EQ(sorted_values(all), sorted_values(reference_moves(queens, 0)));
  int legal = 0;
  for (const MoveEntry& e : all) {
    queens.make_move(e.move);
    legal += !mover_left_king_attacked(queens);
    queens.unmake_move();
  }
  EXPECT_EQ(LegalMoves(queens).size(), legal);
}

TEST(Generate, SortValuePutsTheKeyAboveTheCode) {
  const MoveEntry low{100, 5120}, high{200, 5120}, keyed{1, 6000}, marked{5, 0xC000};
  EXPECT_LT(sort_value(low), sort_value(high));
  EXPECT_GT(sort_value(keyed), sort_value(high));   // the key decides before the code
  EXPECT_GT(sort_value(marked), sort_value(keyed));  // keys compare unsigned
  const MoveEntry top_code{32767, 5120};
  EXPECT_GT(sort_value(top_code), sort_value(low));
  EXPECT_LT(sort_value(top_code), sort_value(MoveEntry{0, 5121}));
}

TEST(Generate, SortedAscendingEqualKeysByCode) {
  // Equal keys: the four promotions of one pawn come out of the top knight, bishop, rook,
  // queen; the whole slice is in ascending code order.
  GamePosition pos = position_of("4k3/P7/8/8/8/8/8/4K3 w - -");
  std::vector<MoveEntry> moves = generated(pos);
  sort_moves(moves.data(), moves.data() + moves.size());
  for (std::size_t i = 1; i < moves.size(); i++) EXPECT_LT(moves[i - 1].move, moves[i].move);
  std::vector<MoveEntry> promotions;
  for (const MoveEntry& e : moves)
    if (move_from(e.move) == sq("a7")) promotions.insert(promotions.begin(), e);
  EXPECT_EQ(texts_of(pos, promotions), (Texts{"a7a8n", "a7a8b", "a7a8r", "a7a8q"}));

  // With keys of every size the engine's sort agrees with a plain sort in the order of
  // trying.
  pos = position_of("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
  uint16_t history[4096];
  for (int i = 0; i < 4096; i++) history[i] = static_cast<uint16_t>((i * 37) % 7);
  moves = generated(pos, 0, history);
  std::vector<MoveEntry> expected = moves;
  std::sort(expected.begin(), expected.end(), tried_later);
  sort_moves(moves.data(), moves.data() + moves.size());
  EXPECT_EQ(codes_of(moves), codes_of(expected));

  // The legal moves, sorted, are what "ls" lists from the top.
  LegalMoves legal(pos, history);
  sort_moves(legal.begin(), legal.end());
  for (const MoveEntry* e = legal.begin() + 1; e < legal.end(); e++) EXPECT_TRUE(tried_later(e[-1], e[0]));
}

TEST(PickBest, TakesTheMovesInTheOrderOfASortedSlice) {
  // Random slices of every length up to a crowded position's, with unique sort values: keys
  // anywhere in their range (the table move's mark sets bit 15) and codes up to bit 14.
  // Taking the top again and again must give the slice sorted, from its top down.
  std::mt19937 random(7);
  for (int length = 0; length <= 300; length++) {
    std::set<uint32_t> values;
    while (static_cast<int>(values.size()) < length) {
      const uint32_t key = random() % 4 == 0 ? 0xFFFF - random() % 64 : random() % 0x10000;
      values.insert(key << 16 | (1 + random() % 0x7FFF));
    }
    std::vector<MoveEntry> slice;
    for (const uint32_t v : values) slice.push_back({static_cast<Move>(v & 0xFFFF), static_cast<uint16_t>(v >> 16)});
    std::shuffle(slice.begin(), slice.end(), random);
    std::vector<MoveEntry> expected = slice;
    std::sort(expected.begin(), expected.end(), tried_later);
    for (auto pick : {bring_best_to_top, bring_best_to_top_wide}) {
      std::vector<MoveEntry> moves = slice;
      std::vector<MoveEntry> taken;
      for (auto last = moves.end(); last != moves.begin(); --last) {
        pick(moves.data(), moves.data() + (last - moves.begin()));
        taken.insert(taken.begin(), last[-1]);
      }
      ASSERT_EQ(codes_of(taken), codes_of(expected)) << "length " << length;
    }
    std::vector<MoveEntry> moves = slice;
    std::vector<Move> taken;
    for (auto last = moves.end(); last != moves.begin(); --last)
      taken.insert(taken.begin(), take_best(moves.data(), moves.data() + (last - moves.begin())));
    ASSERT_EQ(taken, codes_of(expected)) << "length " << length;
    if (length > 0) {
      std::vector<MoveEntry> whole = slice;
      EXPECT_EQ(sort_value(*best_entry(whole.data(), whole.data() + whole.size())), sort_value(expected.back()));
    }
  }
}

}  // namespace
}  // namespace tobrik::testing

namespace tobrik::testing {
namespace {

// The legality test from the position before a move agrees with making the move, for every
// move the generator gives, through three plies of positions full of pins, checks, en
// passant, castling and promotions, in both variants.
TEST(LeavesKingAttacked, AgreesWithMakingTheMove) {
  const std::pair<const char*, bool> cases[] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", false},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", false},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -", false},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -", false},
      {"8/8/8/KPp4r/8/8/8/7k w - c6", false},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", true},
      {"rnbq3r/ppp1pBn1/5k1b/3p2p1/1B1P3p/P3P3/1PP2PPP/RN1QK1NR w KQ -", true},
  };
  int looked_at = 0;
  const std::function<void(GamePosition&, int)> walk = [&](GamePosition& pos, int plies) {
    const int side = pos.side_to_move();
    const Bitboard attacked = attacked_squares(pos, side ^ 1);
    const KingGuard guard(pos, (attacked & bit(king_square_of(pos, side))) != 0);
    std::vector<MoveEntry> moves(MAX_MOVES);
    moves.resize(static_cast<size_t>(generate_moves(pos, attacked, 0, NO_HISTORY, moves.data()) - moves.data()));
    for (const MoveEntry& e : moves) {
      pos.make_move(e.move);
      const bool attacked_after = mover_left_king_attacked(pos);
      if (plies > 1 && !attacked_after) walk(pos, plies - 1);
      pos.unmake_move();
      looked_at++;
      if (leaves_king_attacked(pos, guard, e.move) != attacked_after) {
        ADD_FAILURE() << "move " << coordinate_text(pos, e.move).c_str() << " after " << pos.moves_made() << " moves";
        return;
      }
    }
  };
  for (const auto& [fen, km] : cases) {
    SCOPED_TRACE(fen);
    GamePosition pos = position_of(fen, km);
    walk(pos, 3);
  }
  EXPECT_GT(looked_at, 100000);
}

}  // namespace
}  // namespace tobrik::testing
