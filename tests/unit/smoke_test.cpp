/*
 * Checks castling flags and king squares after loading the start position.
 */
#include "support.h"

namespace tobrik::testing {
namespace {

TEST(Setup, StartPosition) {
  load(START_POSITION);
  EXPECT_EQ(position.castle_flags, 15);
  // File times 8 plus rank: e1 is 4 * 8 + 0 = 32.
  EXPECT_EQ(sides[0].king_square, 32);
  EXPECT_EQ(sides[1].king_square, 39);
}

}  // namespace
}  // namespace tobrik::testing
