// The piece-square table, material included, rebuilt from the root position before every
// search. White scores positive, Black negative.
#pragma once

#include <cstdint>

#include "position/position.h"

namespace tobrik {

// The position keeps the sum of this table over the board (square_value_sum).
inline int32_t (&pst)[PIECE_CODES][64] = square_values;  // row 0, the empty square, stays 0

// Tables by square, one file after another (a1, a2, .. a8, b1, ..).
inline constexpr int32_t center_bonus[64] = {
    0, 2, 3, 4,  4,  3, 2, 0,  2, 3, 4, 5,  5,  4, 3, 2,  3, 4, 5, 7,  7,  5, 4, 3,
    4, 5, 7, 10, 10, 7, 5, 4,  4, 5, 7, 10, 10, 7, 5, 4,  3, 4, 5, 7,  7,  5, 4, 3,
    2, 3, 4, 5,  5,  4, 3, 2,  0, 2, 3, 4,  4,  3, 2, 0,
};
inline constexpr int32_t knightmate_king_bonus[64] = {
    0, 2, 3,   4,   4,  3,   2,   0,  2, 3, 4, 5,  5,  4, 3, 2,  3, 4, 5, 7,  7,  5, 4, 3,
    4, 5, 7,   10,  10, 7,   5,   4,  4, 5, 7, 10, 10, 7, 5, 4,  3, 4, 5, -30, 7, -30, 4, 3,
    2, 3, -10, 5,   5,  4,   -30, 2,  0, 2, 30, 4,  4,  3, 30, 0,
};
inline constexpr int32_t pawn_bonus[64] = {
    0, 0,  2, 3, 5, 30, 50, 0,  0, 0,  2, 3, 5, 30, 50, 0,  0, 0, 2, 3, 5, 30, 50, 0,
    0, -5, 2, 8, 8, 30, 50, 0,  0, -5, 2, 8, 8, 30, 50, 0,  0, 0, 2, 3, 5, 30, 50, 0,
    0, 0,  2, 3, 5, 30, 50, 0,  0, 0,  2, 3, 5, 30, 50, 0,
};
inline constexpr int32_t knightmate_pawn_bonus[64] = {
    0, 0,  2, 3, 5, 30,  50,  0,  0, 0,  2, 3, 5, 30, 50,  0,    0, 0, 2, 3, 5, 30, 50, 0,
    0, -5, 2, 8, 8, 30,  50,  0,  0, -5, 2, 8, 8, 30, -30, 0,    0, 0, 2, 3, 5, -30, 70, -30,
    0, 0,  2, 3, 5, 70,  50,  70, 0, 0,  2, 3, 5, 30, 50,  0,
};

// Move number 40 (ply 78) starts the late game.
constexpr int32_t LATE_GAME_PLY = 78;

void prepare_pst();

}  // namespace tobrik
