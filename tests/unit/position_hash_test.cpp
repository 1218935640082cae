// The minimal standard generator and the Zobrist keys built from it.
#include <cstdint>
#include <vector>

#include "position_helpers.h"

namespace tobrik::testing {
namespace {

// seed * 16807 mod (2^31 - 1), in 64 bits.
int32_t reference_step(int32_t seed) {
  return static_cast<int32_t>(static_cast<int64_t>(seed) * 16807 % 2147483647);
}

int32_t step_from(int32_t seed) {
  Random random(seed);
  const int32_t r = random.next();
  EXPECT_EQ(random.state(), r);
  return r;
}

TEST(Hash, GeneratorSteps) {
  EXPECT_EQ(step_from(1), 16807);
  EXPECT_EQ(step_from(16807), 282475249);  // 16807 squared
  // Both of these come through the fix-up of a negative intermediate.
  EXPECT_EQ(step_from(2147483646), 2147466840);
  EXPECT_EQ(step_from(127773), 2147480811);
  EXPECT_EQ(step_from(2147483647 - 127773), reference_step(2147483647 - 127773));
  EXPECT_EQ(Random().state(), 1);
  EXPECT_EQ(Random(4711).state(), 4711);

  // A long run from 1 stays on the exact sequence and inside 1 .. 2^31 - 2.
  Random random(1);
  int32_t expected = 1;
  for (int i = 0; i < 100000; i++) {
    expected = reference_step(expected);
    const int32_t r = random.next();
    ASSERT_EQ(r, expected) << "step " << i + 1;
    ASSERT_GE(r, 1);
    ASSERT_LE(r, 2147483646);
  }
}

// The word of four consecutive generator bytes starting at output number 4k + 1.
std::vector<uint32_t> reference_keys() {
  std::vector<uint32_t> keys;
  int32_t seed = 1;
  for (int k = 0; k < 12 * 64; k++) {
    uint32_t word = 0;
    for (int b = 0; b < 4; b++) {
      seed = reference_step(seed);
      word |= static_cast<uint32_t>(seed & 0xFF) << (8 * b);
    }
    keys.push_back(word);
  }
  return keys;
}

TEST(Hash, KeyOfAWhiteKingOnA1IsTheFirstFourGeneratorBytes) {
  // 16807, 282475249, 1622650073, 984943658: low bytes a7, f1, d9, 2a.
  EXPECT_EQ(position_of("8/8/8/8/8/8/8/K7 b").key(), 0x2AD9F1A7u);
  EXPECT_EQ(position_of("8/8/8/8/8/8/8/K7 w").key(), 0x2AD9F1A7u ^ 1u);
}

TEST(Hash, KeysAreTakenPieceByPieceThenSquareBySquare) {
  const std::vector<uint32_t> keys = reference_keys();
  // A black pawn on h7 (code 12, square 62) and a white queen on b1 (code 2, square 8).
  EXPECT_EQ(position_of("8/7p/8/8/8/8/8/1Q6 b").key(), keys[11 * 64 + 62] ^ keys[1 * 64 + 8]);
  // Every piece on every square; the empty square has none.
  for (int s = 0; s < 64; s++) ASSERT_EQ(piece_keys[EMPTY][s], 0u) << s;
  for (int p = 1; p <= 12; p++)
    for (int s = 0; s < 64; s++) ASSERT_EQ(piece_keys[p][s], keys[(p - 1) * 64 + s]) << p << " " << s;
}

TEST(Hash, SideToMoveIsBitZeroAlone) {
  EXPECT_EQ(position_of("8/8/8/8/8/8/8/8 w").key(), 1u);
  EXPECT_EQ(position_of("8/8/8/8/8/8/8/8 b").key(), 0u);
  EXPECT_EQ(side_key(0), 1u);
  EXPECT_EQ(side_key(1), 0u);
  EXPECT_EQ(side_key(254), 1u);

  const GamePosition white = position_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  const GamePosition black = position_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -");
  EXPECT_EQ(white.key() ^ black.key(), 1u);
  EXPECT_EQ(white.key() & 1u, 1u);
  EXPECT_EQ(white.key_at(0), white.key());
  EXPECT_EQ(black.key_at(1), black.key());
}

TEST(Hash, CastlingRightsAndEnPassantSquareAreNotInTheKey) {
  EXPECT_EQ(position_of("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -").key(),
            position_of("r3k2r/8/8/8/8/8/8/R3K2R w - -").key());
  const GamePosition with_ep = position_of("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6");
  ASSERT_EQ(with_ep.ep_square(), 36);
  EXPECT_EQ(with_ep.key(), position_of("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -").key());
}

// The key a line of moves reaches is that of the position set up from text, and each ply
// of the line keeps its own.
TEST(Hash, MovesKeepTheKeyOfTheLine) {
  GamePosition pos = position_of(START_POSITION);
  std::vector<uint32_t> keys{pos.key()};
  for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8", "e2e4"}) {
    play(pos, m);
    keys.push_back(pos.key());
  }
  EXPECT_EQ(keys[4], keys[0]);  // the knights back home
  EXPECT_EQ(keys[5], position_of("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -").key());
  for (int ply = 0; ply <= 5; ply++) EXPECT_EQ(pos.key_at(ply), keys[ply]) << ply;
  pos.unmake_move();
  EXPECT_EQ(pos.key(), keys[4]);
}

// A search's copy of a game: the board as it stands, no move made, and the game's keys from
// the ply asked for on, never from before the game's first ply nor after its last; its own
// moves go on from there.
TEST(Hash, ASearchCopyTakesTheBoardAndTheKeysFromThePlyAsked) {
  GamePosition game = position_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -");
  play(game, "g8f6 g1f3 f6g8 f3g1 e7e5");
  ASSERT_EQ(game.ply(), 6);
  struct Case { int asked, first; };
  for (const Case c : {Case{3, 3}, Case{-7, 1}, Case{0, 1}, Case{6, 6}, Case{9, 6}}) {
    SearchPosition copy;
    copy.start_from(game, c.asked);
    EXPECT_EQ(copy.first_ply(), c.first) << c.asked;
    EXPECT_EQ(copy.moves_made(), 0);
    EXPECT_EQ(copy.ply(), game.ply());
    EXPECT_EQ(copy.key(), game.key());
    EXPECT_EQ(copy.irreversible_ply(), game.irreversible_ply());
    for (int s = 0; s < 64; s++) ASSERT_EQ(copy.piece_on(s), game.piece_on(s)) << s;
    for (int ply = c.first; ply <= 6; ply++) EXPECT_EQ(copy.key_at(ply), game.key_at(ply)) << ply;
    play(copy, "g1f3");
    EXPECT_EQ(copy.key_at(7), copy.key());
    EXPECT_EQ(copy.key_at(c.first), game.key_at(c.first));
    copy.unmake_move();
    EXPECT_TRUE(copy.sets_match_board());
  }
}

}  // namespace
}  // namespace tobrik::testing
