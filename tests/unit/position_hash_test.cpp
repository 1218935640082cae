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

class Hash : public PositionTest {
 protected:
  void SetUp() override {
    PositionTest::SetUp();
    saved_seed_ = rand_seed;
  }
  void TearDown() override {
    rand_seed = saved_seed_;
    PositionTest::TearDown();
  }
  int32_t step_from(int32_t seed) {
    rand_seed = seed;
    const int32_t r = next_random();
    EXPECT_EQ(rand_seed, r);
    return r;
  }

 private:
  int32_t saved_seed_ = 1;
};

TEST_F(Hash, GeneratorSteps) {
  EXPECT_EQ(step_from(1), 16807);
  EXPECT_EQ(step_from(16807), 282475249);  // 16807 squared
  // Both of these come through the fix-up of a negative intermediate.
  EXPECT_EQ(step_from(2147483646), 2147466840);
  EXPECT_EQ(step_from(127773), 2147480811);
  EXPECT_EQ(step_from(2147483647 - 127773), reference_step(2147483647 - 127773));

  // A long run from 1 stays on the exact sequence and inside 1 .. 2^31 - 2.
  rand_seed = 1;
  int32_t expected = 1;
  for (int i = 0; i < 100000; i++) {
    expected = reference_step(expected);
    const int32_t r = next_random();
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

TEST_F(Hash, KeyOfAWhiteKingOnA1IsTheFirstFourGeneratorBytes) {
  // 16807, 282475249, 1622650073, 984943658: low bytes a7, f1, d9, 2a.
  load("8/8/8/8/8/8/8/K7 b");
  EXPECT_EQ(hash_key(), 0x2AD9F1A7u);
  load("8/8/8/8/8/8/8/K7 w");
  EXPECT_EQ(hash_key(), 0x2AD9F1A7u ^ 1u);
}

TEST_F(Hash, KeysAreTakenPieceByPieceThenSquareBySquare) {
  const std::vector<uint32_t> keys = reference_keys();
  // A black pawn on h7 (code 12, square 62) and a white queen on b1 (code 2, square 8).
  load("8/7p/8/8/8/8/8/1Q6 b");
  EXPECT_EQ(hash_key(), keys[11 * 64 + 62] ^ keys[1 * 64 + 8]);
  // Every piece on every square.
  for (int p = 1; p <= 12; p++)
    for (int s = 0; s < 64; s++) ASSERT_EQ(zobrist[p - 1][s], keys[(p - 1) * 64 + s]) << p << " " << s;
}

TEST_F(Hash, SideToMoveIsBitZeroAlone) {
  load("8/8/8/8/8/8/8/8 w");
  EXPECT_EQ(hash_key(), 1u);
  load("8/8/8/8/8/8/8/8 b");
  EXPECT_EQ(hash_key(), 0u);

  load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  const uint32_t white = hash_key();
  load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -");
  const uint32_t black = hash_key();
  EXPECT_EQ(white ^ black, 1u);
  EXPECT_EQ(white & 1u, 1u);
  EXPECT_EQ(hash_history[1], black);
}

TEST_F(Hash, CastlingRightsAndEnPassantSquareAreNotInTheKey) {
  load("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  const uint32_t all_rights = hash_key();
  load("r3k2r/8/8/8/8/8/8/R3K2R w - -");
  EXPECT_EQ(hash_key(), all_rights);

  load("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6");
  ASSERT_EQ(position.ep_square, 36);
  const uint32_t with_ep = hash_key();
  load("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -");
  EXPECT_EQ(hash_key(), with_ep);
}

}  // namespace
}  // namespace tobrik::testing
