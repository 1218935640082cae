// Making and unmaking moves through the byte undo log.
#pragma once

#include <cstdint>

#include "position/capacity.h"
#include "position/hash.h"
#include "position/move.h"
#include "position/position.h"

namespace tobrik {

// A record: the mark, then pairs (old value, location) for every byte the move changed.
constexpr uint8_t UNDO_MARK = 0xFF;

inline uint8_t undo_log[UNDO_LOG_SIZE];
inline int undo_sp;  // first free byte

// Rights cleared by a move from or to each square.
inline constexpr uint8_t castle_mask[64] = {
    2, 0, 0, 0, 0, 0, 0, 8,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,  3, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,  1, 0, 0, 0, 0, 0, 0, 4,
};

// The key of the pieces and the sum of the square values before the move made at each ply,
// for unmake_move to put back.
struct BoardSums {
  uint32_t key;
  int32_t value;
};
inline BoardSums board_sums_before[HASH_HISTORY_SIZE];

// Castling, a double step, en passant and promotions: the moves with MOVE_SPECIAL.
void make_special_move(Move m);

// Appends the move's record to the undo log and plays it; inline for the plain moves that
// the search makes at every node.
inline void make_move(Move m) {
  if (m & MOVE_SPECIAL) {
    make_special_move(m);
    return;
  }
  const int from = move_from(m), to = move_to(m);
  uint8_t* const board = position.board;
  uint8_t* u = undo_log + undo_sp;
  *u++ = UNDO_MARK;
  board_sums_before[ply] = {piece_key, square_value_sum};
  if (position.ep_square) {
    *u++ = position.ep_square;
    *u++ = EP_SQUARE;
    position.ep_square = 0;
  }
  // The piece, and what it takes, by their sets.
  const uint8_t piece = board[from], victim = board[to];
  ply++;
  if (victim != EMPTY || piece == WHITE_PAWN || piece == BLACK_PAWN) {
    *u++ = position.irreversible_ply;
    *u++ = IRREVERSIBLE_PLY;
    position.irreversible_ply = static_cast<uint8_t>(ply);
  }
  u[0] = victim;
  u[1] = static_cast<uint8_t>(to);
  u[2] = piece;
  u[3] = static_cast<uint8_t>(from);
  u += 4;
  const uint64_t f = uint64_t{1} << from, t = uint64_t{1} << to;
  piece_squares[piece] ^= f | t;
  colour_squares[colour_of[piece]] ^= f | t;
  piece_squares[victim] ^= t;  // the empty square's entries are scratch
  colour_squares[colour_of[victim]] ^= t;
  piece_key ^= piece_keys[piece][from] ^ piece_keys[piece][to] ^ piece_keys[victim][to];
  square_value_sum += square_values[piece][to] - square_values[piece][from] - square_values[victim][to];
  board[to] = piece;
  board[from] = EMPTY;
  const uint8_t rights = castle_mask[from] | castle_mask[to];
  if (rights & position.castle_flags) {
    *u++ = position.castle_flags;
    *u++ = CASTLE_FLAGS;
    position.castle_flags &= static_cast<uint8_t>(~rights);
  }
  undo_sp = static_cast<int>(u - undo_log);
}

// Takes back the newest record.
inline void unmake_move() {
  uint8_t* const bytes = position_bytes();
  int sp = undo_sp;
  while (static_cast<int8_t>(undo_log[sp - 1]) >= 0) {
    const uint8_t location = undo_log[sp - 1], old = undo_log[sp - 2];
    if (location < 64) {
      // The sets follow the square; the key and the value sum come back whole below.
      const uint8_t now = bytes[location];
      const uint64_t b = uint64_t{1} << location;
      piece_squares[now] ^= b;
      piece_squares[old] ^= b;
      colour_squares[colour_of[now]] ^= b;
      colour_squares[colour_of[old]] ^= b;
    }
    bytes[location] = old;
    sp -= 2;
  }
  undo_sp = sp - 1;
  ply--;
  piece_key = board_sums_before[ply].key;
  square_value_sum = board_sums_before[ply].value;
}

// Takes back the newest record when it is that of the plain move m (no MOVE_SPECIAL), which
// moved piece and took victim (or EMPTY): the same as unmake_move, with the two squares put
// back from what the caller knows instead of read pair by pair. The record of a plain move
// is the mark, the en-passant square and the irreversible ply when they changed, the two
// squares, and the castling rights when they changed.
inline void unmake_plain_move(Move m, int piece, int victim) {
  const uint8_t* u = undo_log + undo_sp;
  if (u[-1] == CASTLE_FLAGS) {
    position.castle_flags = u[-2];
    u -= 2;
  }
  u -= 4;
  const int from = move_from(m), to = move_to(m);
  position.board[from] = static_cast<uint8_t>(piece);
  position.board[to] = static_cast<uint8_t>(victim);
  const uint64_t f = uint64_t{1} << from, t = uint64_t{1} << to;
  piece_squares[piece] ^= f | t;
  colour_squares[colour_of[piece]] ^= f | t;
  piece_squares[victim] ^= t;
  colour_squares[colour_of[victim]] ^= t;
  if (u[-1] == IRREVERSIBLE_PLY) {
    position.irreversible_ply = u[-2];
    u -= 2;
  }
  if (u[-1] == EP_SQUARE) {
    position.ep_square = u[-2];
    u -= 2;
  }
  undo_sp = static_cast<int>(u - undo_log) - 1;
  ply--;
  piece_key = board_sums_before[ply].key;
  square_value_sum = board_sums_before[ply].value;
}

// Takes back the newest record when it is that of castling m, whose king is piece: the king
// and its rook go back to their squares from what the move tells, the rights and the
// en-passant square from the record. The record of castling is the mark, the en-passant
// square when it changed, the rook's two squares and the rights when its step cleared one,
// then the king's two squares and the rights when its step cleared one more.
inline void unmake_castling(Move m, int piece) {
  const uint8_t* u = undo_log + undo_sp;
  const int king_from = move_from(m), king_to = move_to(m);
  const int rook_from = castling_rook_from(king_from, king_to), rook_to = castling_rook_to(king_from, king_to);
  for (int step = 0; step < 2; step++) {  // the king's squares, then the rook's
    if (u[-1] == CASTLE_FLAGS) {
      position.castle_flags = u[-2];  // the older value wins: the rook's step comes last
      u -= 2;
    }
    u -= 4;
  }
  if (u[-1] == EP_SQUARE) {
    position.ep_square = u[-2];
    u -= 2;
  }
  const int rook = piece + (WHITE_ROOK - WHITE_KING);
  position.board[king_from] = static_cast<uint8_t>(piece);
  position.board[king_to] = EMPTY;
  position.board[rook_from] = static_cast<uint8_t>(rook);
  position.board[rook_to] = EMPTY;
  const uint64_t king_squares = uint64_t{1} << king_from | uint64_t{1} << king_to;
  const uint64_t rook_squares = uint64_t{1} << rook_from | uint64_t{1} << rook_to;
  piece_squares[piece] ^= king_squares;
  piece_squares[rook] ^= rook_squares;
  colour_squares[colour_of[piece]] ^= king_squares | rook_squares;
  undo_sp = static_cast<int>(u - undo_log) - 1;
  ply--;
  piece_key = board_sums_before[ply].key;
  square_value_sum = board_sums_before[ply].value;
}

// Takes back the move m just made, which moved piece and took victim.
inline void unmake_move(Move m, int piece, int victim) {
  if (!(m & MOVE_SPECIAL)) unmake_plain_move(m, piece, victim);
  else if (piece == WHITE_KING || piece == BLACK_KING) unmake_castling(m, piece);
  else unmake_move();
}

}  // namespace tobrik
