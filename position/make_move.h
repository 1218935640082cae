// Making and taking back moves. A plain move (no MOVE_SPECIAL) is made here, in line, as the
// search makes one at nearly every node; the special moves out of line (make_move.cpp).
#pragma once

#include "position/position.h"

namespace tobrik {

// The piece on `from` to `to`, taking victim there (or nothing, EMPTY): the board, the sets,
// the key and the value sum. The empty square's set and colour are scratch, so a victim
// needs no test.
inline void Position::move_piece(int from, int to, uint8_t piece, uint8_t victim) {
  const Bitboard f = bit(from), t = bit(to);
  piece_squares_[piece] ^= f | t;
  colour_squares_[colour_of[piece]] ^= f | t;
  piece_squares_[victim] ^= t;
  colour_squares_[colour_of[victim]] ^= t;
  piece_key_ ^= both_keys[piece][from] ^ both_keys[piece][to] ^ both_keys[victim][to];
  const SquareValues& values = *values_;
  value_sum_ += values[piece][to] - values[piece][from] - values[victim][to];
  board_[to] = piece;
  board_[from] = EMPTY;
}

inline void Position::make_move(Move m, UndoRecord& r) {
  const int from = move_from(m), to = move_to(m);
  const uint8_t piece = board_[from], victim = board_[to];
  // Field by field: the compiler would build the whole record aside first and copy it.
  r.move = m;
  r.piece = piece;
  r.captured = victim;
  r.rights = rights_;
  r.value_sum = value_sum_;
  r.piece_key = piece_key_;
  rights_.ep_square = 0;
  ply_++;
  if (m & MOVE_SPECIAL) {
    make_special_move(m, piece, victim);
  } else {
    if (victim != EMPTY || is_pawn(piece)) rights_.irreversible_ply = static_cast<uint8_t>(ply_);
    move_piece(from, to, piece, victim);
  }
  rights_.castle_flags &= static_cast<uint8_t>(~(castle_mask[from] | castle_mask[to]));
}

inline void Position::unmake_move(const UndoRecord& r) {
  ply_--;
  if (r.move & MOVE_SPECIAL) {
    unmake_special_move(r);
  } else {
    const int from = move_from(r.move), to = move_to(r.move);
    const Bitboard f = bit(from), t = bit(to);
    piece_squares_[r.piece] ^= f | t;
    colour_squares_[colour_of[r.piece]] ^= f | t;
    piece_squares_[r.captured] ^= t;
    colour_squares_[colour_of[r.captured]] ^= t;
    board_[from] = r.piece;
    board_[to] = r.captured;
  }
  rights_ = r.rights;
  piece_key_ = r.piece_key;
  value_sum_ = r.value_sum;
}

template <int ROOM>
inline void PlayedPosition<ROOM>::make_move(Move m) {
  Position::make_move(m, undo_[undo_count_++]);
  keys_[ply()] = key();
}

template <int ROOM>
inline void PlayedPosition<ROOM>::unmake_move() {
  Position::unmake_move(undo_[--undo_count_]);
}

template <int ROOM>
inline void PlayedPosition<ROOM>::make_null_move() {
  Position::make_null_move(undo_[undo_count_++]);
  keys_[ply()] = key();
}

template <int ROOM>
inline void PlayedPosition<ROOM>::unmake_null_move() {
  Position::unmake_null_move(undo_[--undo_count_]);
}

}  // namespace tobrik
