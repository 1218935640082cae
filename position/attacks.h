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

// The same steps as square lists, in direction order (lowest bit first), so that the hot
// loops need neither bit iteration nor edge tests.
struct step_list {
  uint8_t count;
  uint8_t squares[8];
};
inline constexpr std::array<step_list, 64> make_step_lists(const std::array<uint8_t, 64>& mask,
                                                           const std::array<int8_t, 129>& dirs) {
  std::array<step_list, 64> t{};
  for (int s = 0; s < 64; s++)
    for (int b = 0; b < 8; b++)
      if (mask[s] & (1 << b)) t[s].squares[t[s].count++] = static_cast<uint8_t>(s + dirs[1 << b]);
  return t;
}
inline constexpr std::array<step_list, 64> king_steps = make_step_lists(king_step_mask, king_dirs);
inline constexpr std::array<step_list, 64> knight_jumps = make_step_lists(knight_jump_mask, knight_dirs);

// rays[s][b]: the squares from s in direction bit b up to the edge of the board, nearest first.
struct ray {
  uint8_t length;
  uint8_t squares[7];
};
inline constexpr std::array<std::array<ray, 8>, 64> make_rays() {
  std::array<std::array<ray, 8>, 64> t{};
  for (int s = 0; s < 64; s++)
    for (int b = 0; b < 8; b++) {
      int square = s;
      while (king_step_mask[square] & (1 << b)) {
        square += king_dirs[1 << b];
        t[s][b].squares[t[s][b].length++] = static_cast<uint8_t>(square);
      }
    }
  return t;
}
inline constexpr std::array<std::array<ray, 8>, 64> rays = make_rays();

// Direction bits of rook rays (the straight directions, mask 0x55) and bishop rays
// (the diagonals, mask 0xAA).
inline constexpr uint8_t straight_dir_bits[4] = {0, 2, 4, 6};
inline constexpr uint8_t diagonal_dir_bits[4] = {1, 3, 5, 7};

void compute_attacks();

// The side to move is in check.
inline bool in_check() { return friends->attacks[enemies->king_square] != 0; }
// The side that has just moved left its own king attacked.
inline bool mover_in_check() { return enemies->attacks[friends->king_square] != 0; }

}  // namespace tobrik
