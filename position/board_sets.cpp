// The position's state beside its board: an empty board, the sets, key and value sum made
// from the board and checked against it, and the move given to a side. Apart from the text
// readers of position.cpp, so that the fuzz build traces comparisons there alone (these loops
// run in every game the fuzzer starts and in each of its checks).
#include "position/position.h"

namespace tobrik {

Position::Position() {
  for (uint8_t& square : board_) square = EMPTY;
  sync_board_sets();
}

void Position::use_square_values(const SquareValues& values) {
  values_ = &values;
  sync_board_sets();
}

void Position::sync_board_sets() {
  for (Bitboard& b : piece_squares_) b = 0;
  colour_squares_[0] = colour_squares_[1] = colour_squares_[2] = 0;
  piece_key_ = 0;
  value_sum_ = 0;
  for (int s = 0; s < 64; s++) {
    const uint8_t p = board_[s];
    piece_squares_[p] |= bit(s);
    colour_squares_[colour_of[p]] |= bit(s);
    if (p == EMPTY) continue;
    piece_key_ ^= both_keys[p][s];
    value_sum_ += (*values_)[p][s];
  }
}

bool Position::sets_match_board() const {
  Bitboard squares[PIECE_CODES] = {}, colours[2] = {};
  uint64_t key = 0;
  int32_t sum = 0;
  for (int s = 0; s < 64; s++) {
    const uint8_t p = board_[s];
    if (p == EMPTY) continue;
    if (p > BLACK_PAWN) return false;
    squares[p] |= bit(s);
    colours[colour_of[p]] |= bit(s);
    key ^= both_keys[p][s];
    sum += (*values_)[p][s];
  }
  for (int p = 1; p < PIECE_CODES; p++)
    if (squares[p] != piece_squares_[p]) return false;
  return colours[0] == colour_squares_[0] && colours[1] == colour_squares_[1] && key == piece_key_ &&
         sum == value_sum_;
}

}  // namespace tobrik
