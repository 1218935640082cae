// The piece-square table, material included, rebuilt from the root position before every
// search. White scores positive, Black negative.
#pragma once

#include <cstdint>

#include "position/position.h"

namespace tobrik {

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

// The move number that starts the late game: from it on Knightmate's kings and knights get
// the tables of normal chess.
constexpr int32_t LATE_GAME_MOVE = 40;

// The piece-square table, material included, for a search from this root position.
void fill_pst(const Position& root, SquareValues& pst);
// The same, filled into pst and lent to the position, which keeps their sum from then on
// (pst must outlive that use).
void prepare_pst(Position& root, SquareValues& pst);

}  // namespace tobrik
