// Attack maps: per side, how many pieces bear on each square, where its king stands and how
// many pawns it has on each file. Rebuilt from the board after every move.
#pragma once

#include <array>
#include <cstdint>

namespace tobrik {

struct side_info {
  uint8_t attacks[64];
  int32_t king_square;  // 0 when the side has no king
  uint8_t pawns[10];    // pawns[file + 1]; [0] and [9] stay 0 for the neighbours of a and h
};

inline side_info sides[2];      // [0] White, [1] Black
inline side_info* friends = &sides[1];  // the side that has just moved
inline side_info* enemies = &sides[0];  // the side to move

// Square offsets by single-bit direction value (1, 2, 4 .. 128).
inline constexpr std::array<int8_t, 129> make_dirs(std::array<int8_t, 8> by_bit) {
  std::array<int8_t, 129> t{};
  for (int b = 0; b < 8; b++) t[1 << b] = by_bit[b];
  return t;
}
inline constexpr std::array<int8_t, 129> king_dirs = make_dirs({1, 9, 8, 7, -1, -9, -8, -7});
inline constexpr std::array<int8_t, 129> knight_dirs = make_dirs({-6, 10, 17, 15, -10, 6, -15, -17});

constexpr uint8_t STRAIGHT_DIRS = 0x55;
constexpr uint8_t DIAGONAL_DIRS = 0xAA;

// Bit b of entry s is set when the step of direction b from s stays on the board.
inline constexpr std::array<uint8_t, 64> make_step_mask(std::array<int8_t, 8> files,
                                                        std::array<int8_t, 8> ranks) {
  std::array<uint8_t, 64> t{};
  for (int s = 0; s < 64; s++)
    for (int b = 0; b < 8; b++) {
      int f = s / 8 + files[b], r = s % 8 + ranks[b];
      if (f >= 0 && f < 8 && r >= 0 && r < 8) t[s] |= static_cast<uint8_t>(1 << b);
    }
  return t;
}
inline constexpr std::array<uint8_t, 64> king_step_mask =
    make_step_mask({0, 1, 1, 1, 0, -1, -1, -1}, {1, 1, 0, -1, -1, -1, 0, 1});
inline constexpr std::array<uint8_t, 64> knight_jump_mask =
    make_step_mask({-1, 1, 2, 2, -1, 1, -2, -2}, {2, 2, 1, -1, -2, -2, 1, -1});

void compute_attacks();

// The side to move is in check.
inline bool in_check() { return friends->attacks[enemies->king_square] != 0; }
// The side that has just moved left its own king attacked.
inline bool mover_in_check() { return enemies->attacks[friends->king_square] != 0; }

}  // namespace tobrik
