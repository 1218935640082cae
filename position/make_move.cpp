#include "position/make_move.h"

#include "position/hash.h"
#include "position/position.h"

namespace tobrik {

namespace {

// Puts piece code p on square s, and keeps the sets, the key and the value sum with it.
inline void set_square(int s, uint8_t p) {
  const uint8_t old = position.board[s];
  const uint64_t b = uint64_t{1} << s;
  piece_squares[old] ^= b;
  piece_squares[p] ^= b;
  colour_squares[colour_of[old]] ^= b;
  colour_squares[colour_of[p]] ^= b;
  piece_key ^= piece_keys[old][s] ^ piece_keys[p][s];
  square_value_sum += square_values[p][s] - square_values[old][s];
  position.board[s] = p;
}

// The pieces' steps 4 to 7 of a move: the ply, the irreversible ply, the piece itself and
// the rights. Appends the pairs at u and returns the new end of the record.
uint8_t* move_piece(uint8_t* u, int from, int to) {
  uint8_t* const board = position.board;
  const uint8_t piece = board[from];
  if (board[to] != EMPTY || piece == WHITE_PAWN || piece == BLACK_PAWN) {
    *u++ = position.irreversible_ply;
    *u++ = IRREVERSIBLE_PLY;
    position.irreversible_ply = static_cast<uint8_t>(ply);
  }
  const uint8_t victim = board[to];
  *u++ = victim;
  *u++ = static_cast<uint8_t>(to);
  *u++ = piece;
  *u++ = static_cast<uint8_t>(from);
  // set_square(to, piece) and set_square(from, EMPTY) in one.
  const uint64_t f = uint64_t{1} << from, t = uint64_t{1} << to;
  piece_squares[piece] ^= f | t;
  colour_squares[colour_of[piece]] ^= f | t;
  piece_squares[victim] ^= t;
  colour_squares[colour_of[victim]] ^= t;
  piece_key ^= piece_keys[piece][from] ^ piece_keys[piece][to] ^ piece_keys[victim][to];
  square_value_sum += square_values[piece][to] - square_values[piece][from] - square_values[victim][to];
  board[to] = piece;
  board[from] = EMPTY;
  uint8_t m = castle_mask[from] | castle_mask[to];
  if (m & position.castle_flags) {
    *u++ = position.castle_flags;
    *u++ = CASTLE_FLAGS;
    position.castle_flags &= static_cast<uint8_t>(~m);
  }
  return u;
}

uint8_t* record_and_set(uint8_t* u, uint8_t& byte, uint8_t location, uint8_t value) {
  *u++ = byte;
  *u++ = location;
  byte = value;
  return u;
}

uint8_t* record_and_set_square(uint8_t* u, int s, uint8_t value) {
  *u++ = position.board[s];
  *u++ = static_cast<uint8_t>(s);
  set_square(s, value);
  return u;
}

}  // namespace

void make_special_move(Move m) {
  const int from = move_from(m), to = move_to(m);
  uint8_t* const board = position.board;
  uint8_t* u = undo_log + undo_sp;
  *u++ = UNDO_MARK;
  board_sums_before[ply] = {piece_key, square_value_sum};
  if (position.ep_square) u = record_and_set(u, position.ep_square, EP_SQUARE, 0);

  const uint8_t piece = board[from];
  switch (rank_of(from)) {
    case 0:
    case 7:  // castling: the rook first, into the same record
      u = move_piece(u, castling_rook_from(from, to), castling_rook_to(from, to));
      break;
    case 1:
      if (piece == WHITE_PAWN)
        u = record_and_set(u, position.ep_square, EP_SQUARE, static_cast<uint8_t>(to));
      else
        u = record_and_set_square(u, from, static_cast<uint8_t>(BLACK_QUEEN + promotion_index(m)));
      break;
    case 6:
      if (piece == BLACK_PAWN)
        u = record_and_set(u, position.ep_square, EP_SQUARE, static_cast<uint8_t>(to));
      else
        u = record_and_set_square(u, from, static_cast<uint8_t>(WHITE_QUEEN + promotion_index(m)));
      break;
    case 3:
    case 4: {  // en passant: the pawn taken stands beside the capturer
      const int taken = make_square(file_of(to), rank_of(from));
      u = record_and_set_square(u, taken, EMPTY);
      break;
    }
    default:
      break;
  }

  ply++;
  u = move_piece(u, from, to);
  undo_sp = static_cast<int>(u - undo_log);
}

}  // namespace tobrik
