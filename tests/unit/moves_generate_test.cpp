// Pseudo-legal move generation: order, flags and ordering keys; the move comparator.
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "position_helpers.h"

namespace tobrik::testing {
namespace {

using Texts = std::vector<std::string>;

std::vector<Move> codes_of(const std::vector<move_entry>& moves) {
  std::vector<Move> v;
  for (const move_entry& e : moves) v.push_back(e.move);
  return v;
}

std::vector<move_entry> from_square(const std::vector<move_entry>& moves, const char* square) {
  std::vector<move_entry> v;
  for (const move_entry& e : moves)
    if (move_from(e.move) == sq(square)) v.push_back(e);
  return v;
}

const move_entry* find(const std::vector<move_entry>& moves, const std::string& text) {
  for (const move_entry& e : moves)
    if (text_of(e.move) == text) return &e;
  return nullptr;
}

class Generate : public PositionTest {};

TEST_F(Generate, StartPositionOrderAndKeys) {
  load(START_POSITION);
  const std::vector<move_entry> moves = generated();
  EXPECT_EQ(texts_of(moves), (Texts{"a2a3", "a2a4", "b1a3", "b1c3", "b2b3", "b2b4", "c2c3",
                                    "c2c4", "d2d3", "d2d4", "e2e3", "e2e4", "f2f3", "f2f4",
                                    "g1f3", "g1h3", "g2g3", "g2g4", "h2h3", "h2h4"}));
  for (const move_entry& e : moves) {
    EXPECT_EQ(e.key, 5120) << text_of(e.move);
    EXPECT_FALSE(e.move & MOVE_SPECIAL) << text_of(e.move);
  }
  EXPECT_TRUE(generated(CAPTURE_KEY).empty());
  EXPECT_EQ(move_sp, 0);
}

TEST_F(Generate, AppendsAboveTheCurrentTop) {
  load(START_POSITION);
  move_stack[0] = {1234, 42};
  move_sp = 1;
  generate_moves(0);
  EXPECT_EQ(move_sp, 21);
  EXPECT_EQ(move_stack[0].move, 1234);
  EXPECT_EQ(move_stack[0].key, 42);
  EXPECT_EQ(move_stack[1].move, code("a2a3"));
  move_sp = 0;
}

// A double step carries MOVE_SPECIAL exactly when an enemy piece bears on the square passed
// over; an attacked destination only lowers the key.
struct DoubleStepCase {
  const char* fen;
  std::set<std::string> special;
  std::map<std::string, int> keys;
};
void PrintTo(const DoubleStepCase& c, std::ostream* os) { *os << c.fen; }

class DoubleStep : public Generate, public ::testing::WithParamInterface<DoubleStepCase> {};

TEST_P(DoubleStep, FlagAndKeys) {
  const DoubleStepCase& c = GetParam();
  load(c.fen);
  const std::vector<move_entry> moves = generated();
  for (const move_entry& e : moves) {
    const std::string t = text_of(e.move);
    EXPECT_EQ((e.move & MOVE_SPECIAL) != 0, c.special.count(t) == 1) << t;
  }
  for (const auto& [text, key] : c.keys) {
    const move_entry* e = find(moves, text);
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

class Keys : public Generate, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(Keys, BaseKey) {
  const KeyCase& c = GetParam();
  load(c.fen);
  const std::vector<move_entry> moves = generated();
  const move_entry* e = find(moves, c.move);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->key, c.key);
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

TEST_F(Generate, HistoryIsOredIntoTheKeyButTheThresholdSeesTheBaseKey) {
  load(START_POSITION);
  history[code("g1f3")] = 300;
  const std::vector<move_entry> moves = generated();
  EXPECT_EQ(find(moves, "g1f3")->key, 5120 | 300);
  // 5420 would pass a threshold of 5121; the base key 5120 does not.
  EXPECT_TRUE(generated(5121).empty());
  EXPECT_EQ(generated(5120).size(), 20u);
}

TEST_F(Generate, CaptureThresholdKeepsGoodCapturesPromotionsAndCastling) {
  // b7 promotes; the knight takes a defended bishop (5632), the queen takes it at a loss
  // (2560); castling is possible; f5xe6 en passant lands on a square the bishop covers.
  load("4k3/1P6/2p5/3bpP2/8/4N3/8/3QK2R w K e6");
  ASSERT_EQ(position.ep_square, sq("e5"));
  EXPECT_EQ(texts_of(generated(CAPTURE_KEY)),
            (Texts{"b7b8q", "b7b8r", "b7b8b", "b7b8n", "e3d5", "e1g1"}));

  const std::vector<move_entry> all = generated();
  EXPECT_EQ(find(all, "d1d5")->key, 2560);
  const move_entry& last = all.back();
  EXPECT_EQ(last.move, code("f5e6", MOVE_SPECIAL));
  EXPECT_EQ(last.key, 4608);
}

// Promotions: the captures first (towards the h-file, then towards the a-file, for either
// colour), then the push, each as queen, rook, bishop, knight, all with the quiet key and the
// history counter of their squares, under any threshold.
struct PromotionCase {
  const char* fen;
  const char* pawn;
  Texts order;
};
void PrintTo(const PromotionCase& c, std::ostream* os) { *os << c.fen; }

class Promotions : public Generate, public ::testing::WithParamInterface<PromotionCase> {};

TEST_P(Promotions, OrderCodesAndKeys) {
  const PromotionCase& c = GetParam();
  load(c.fen);
  for (int i = 0; i < 4096; i++) history[i] = static_cast<uint16_t>(i % 509);
  for (uint16_t threshold : {uint16_t{0}, CAPTURE_KEY}) {
    const std::vector<move_entry> moves = from_square(generated(threshold), c.pawn);
    EXPECT_EQ(texts_of(moves), c.order) << threshold;
    for (std::size_t i = 0; i < moves.size(); i++) {
      const Move m = moves[i].move;
      EXPECT_EQ(m & 0x0FFF, code(c.order[i].c_str()));
      EXPECT_TRUE(m & MOVE_SPECIAL);
      EXPECT_EQ(promotion_index(m), static_cast<int>(i % 4));
      EXPECT_EQ(moves[i].key, 5120 | history[m & 0x0FFF]) << c.order[i];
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

class Castling : public Generate, public ::testing::WithParamInterface<CastlingCase> {};

bool is_castling_code(Move m) {
  return m == WHITE_SHORT_CASTLING || m == WHITE_LONG_CASTLING || m == BLACK_SHORT_CASTLING ||
         m == BLACK_LONG_CASTLING;
}

TEST_P(Castling, GeneratedExactlyWhenAllowed) {
  const CastlingCase& c = GetParam();
  load(c.fen);
  for (uint16_t threshold : {uint16_t{0}, CAPTURE_KEY}) {
    const std::vector<move_entry> moves = generated(threshold);
    // The castling moves come last, king-side first.
    std::vector<Move> tail;
    for (std::size_t i = moves.size() - std::min(moves.size(), c.castling.size()); i < moves.size(); i++)
      tail.push_back(moves[i].move);
    std::vector<Move> found;
    for (const move_entry& e : moves)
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

TEST_F(Generate, CastlingKeyUsesTheKingsSquares) {
  load("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  history[code("e1g1")] = 7;
  history[code("e1c1")] = 9;
  const std::vector<move_entry> moves = generated();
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

class EnPassant : public Generate, public ::testing::WithParamInterface<EnPassantCase> {};

TEST_P(EnPassant, CapturesAtTheEnd) {
  const EnPassantCase& c = GetParam();
  load(c.fen);
  ASSERT_NE(position.ep_square, 0);
  const std::vector<move_entry> moves = generated();
  ASSERT_GE(moves.size(), c.captures.size());
  const std::vector<Move> tail = codes_of({moves.end() - c.captures.size(), moves.end()});
  EXPECT_EQ(tail, c.captures);
  int special = 0;
  for (const move_entry& e : moves) special += (e.move & MOVE_SPECIAL) != 0;
  EXPECT_EQ(special, static_cast<int>(c.captures.size()));
  for (std::size_t i = moves.size() - c.captures.size(); i < moves.size(); i++)
    EXPECT_EQ(moves[i].key, 5120);
  EXPECT_TRUE(generated(CAPTURE_KEY).empty());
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

TEST_F(Generate, NoEnPassantOfTheMoversOwnPawn) {
  // White's d-pawn has just stepped two squares; after "white" gives White the move, the
  // square names White's own pawn, and the e-pawn beside it must not take it.
  load("4k3/8/8/8/3PP3/8/8/4K3 b - d3");
  ASSERT_EQ(position.ep_square, sq("d4"));
  ply = 0;
  compute_attacks();
  for (const move_entry& e : generated()) EXPECT_EQ(e.move & MOVE_SPECIAL, 0) << e.move;
}

TEST_F(Generate, KnightmateKingJumpsAndKnightSteps) {
  // The rooks bear on the d-file and the h-file: the king's moves keep their key, the
  // stepping knight loses a knight's value on h1 and h2.
  load("3r3r/8/8/8/8/8/8/4K1N1 w - -", true);
  const std::vector<move_entry> moves = generated();
  EXPECT_EQ(texts_of(moves),
            (Texts{"e1d3", "e1f3", "e1g2", "e1c2", "g1g2", "g1h2", "g1h1", "g1f1", "g1f2"}));
  std::vector<int> keys;
  for (const move_entry& e : moves) keys.push_back(e.key);
  EXPECT_EQ(keys, (std::vector<int>{5120, 5120, 5120, 5120, 5120, 3584, 3584, 5120, 5120}));
}

TEST_F(Generate, PinnedPiecesAndKingsIntoAttackAreGenerated) {
  // The bishop on e2 is pinned; d1 and d2 are covered by the rook on d8.
  load("3rr1k1/8/8/8/8/8/4B3/4K3 w - -");
  const std::vector<move_entry> moves = generated();
  EXPECT_NE(find(moves, "e2d3"), nullptr);
  EXPECT_NE(find(moves, "e2f1"), nullptr);
  ASSERT_NE(find(moves, "e1d1"), nullptr);
  EXPECT_EQ(find(moves, "e1d1")->key, 5120);
  EXPECT_NE(find(moves, "e1d2"), nullptr);
}

TEST_F(Generate, CompareMoves) {
  const move_entry low{100, 5120}, high{200, 5120}, keyed{1, 6000}, marked{5, 0xC000};
  EXPECT_LT(compare_moves(&low, &high), 0);
  EXPECT_GT(compare_moves(&high, &low), 0);
  EXPECT_EQ(compare_moves(&low, &low), 0);
  EXPECT_GT(compare_moves(&keyed, &high), 0);  // the key decides before the code
  EXPECT_GT(compare_moves(&marked, &keyed), 0);  // keys compare unsigned
  const move_entry top_code{32767, 5120};
  EXPECT_GT(compare_moves(&top_code, &low), 0);
}

TEST_F(Generate, SortedAscendingEqualKeysByCode) {
  // Equal keys: the four promotions of one pawn come out of the top knight, bishop, rook,
  // queen; the whole slice is in ascending code order.
  load("4k3/P7/8/8/8/8/8/4K3 w - -");
  std::vector<move_entry> moves = generated();
  sort_moves(moves.data(), moves.data() + moves.size());
  for (std::size_t i = 1; i < moves.size(); i++) EXPECT_LT(moves[i - 1].move, moves[i].move);
  std::vector<move_entry> promotions;
  for (const move_entry& e : moves)
    if (move_from(e.move) == sq("a7")) promotions.insert(promotions.begin(), e);
  EXPECT_EQ(texts_of(promotions), (Texts{"a7a8n", "a7a8b", "a7a8r", "a7a8q"}));

  // With keys of every size the engine's sort agrees with qsort and compare_moves.
  load("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
  for (int i = 0; i < 4096; i++) history[i] = static_cast<uint16_t>((i * 37) % 7);
  moves = generated();
  std::vector<move_entry> expected = moves;
  std::qsort(expected.data(), expected.size(), sizeof(move_entry), compare_moves);
  sort_moves(moves.data(), moves.data() + moves.size());
  EXPECT_EQ(codes_of(moves), codes_of(expected));
}

TEST(PickBest, TakesTheMovesInTheOrderOfASortedSlice) {
  // Random slices of every length up to a crowded position's, with unique sort values: keys
  // anywhere in their range (the hash move's mark sets bit 15) and codes up to bit 14. Taking
  // the top again and again must give the slice sorted by compare_moves, from its top down.
  std::mt19937 random(7);
  for (int length = 0; length <= 300; length++) {
    std::set<uint32_t> values;
    while (static_cast<int>(values.size()) < length) {
      const uint32_t key = random() % 4 == 0 ? 0xFFFF - random() % 64 : random() % 0x10000;
      values.insert(key << 16 | (1 + random() % 0x7FFF));
    }
    std::vector<move_entry> slice;
    for (const uint32_t v : values) slice.push_back({static_cast<Move>(v & 0xFFFF), static_cast<uint16_t>(v >> 16)});
    std::shuffle(slice.begin(), slice.end(), random);
    std::vector<move_entry> expected = slice;
    if (!expected.empty()) std::qsort(expected.data(), expected.size(), sizeof(move_entry), compare_moves);
    for (auto pick : {bring_best_to_top, bring_best_to_top_wide}) {
      std::vector<move_entry> moves = slice;
      std::vector<move_entry> taken;
      for (auto last = moves.end(); last != moves.begin(); --last) {
        pick(moves.data(), moves.data() + (last - moves.begin()));
        taken.insert(taken.begin(), last[-1]);
      }
      ASSERT_EQ(codes_of(taken), codes_of(expected)) << "length " << length;
    }
    std::vector<move_entry> moves = slice;
    std::vector<Move> taken;
    for (auto last = moves.end(); last != moves.begin(); --last)
      taken.insert(taken.begin(), take_best(moves.data(), moves.data() + (last - moves.begin())));
    ASSERT_EQ(taken, codes_of(expected)) << "length " << length;
  }
}

}  // namespace
}  // namespace tobrik::testing
