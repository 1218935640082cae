#include "position/make_move.h"

namespace tobrik {

// Puts piece code p on square s in place of what stands there, with the sets, the key and
// the value sum.
void Position::place(int s, uint8_t p) {
  const uint8_t old = board_[s];
  const Bitboard b = bit(s);
  piece_squares_[old] ^= b;
  piece_squares_[p] ^= b;
  colour_squares_[colour_of[old]] ^= b;
  colour_squares_[colour_of[p]] ^= b;
  piece_key_ ^= both_keys[old][s] ^ both_keys[p][s];
  value_sum_ += (*values_)[p][s] - (*values_)[old][s];
  board_[s] = p;
}

// The ply and the record are done; the rest of a move with MOVE_SPECIAL.
void Position::make_special_move(Move m, uint8_t piece, uint8_t victim) {
  const int from = move_from(m), to = move_to(m);
  switch (kind_of(m, piece)) {
    case MoveKind::CASTLING: {
      const int rook_from = castling_rook_from(from, to);
      move_piece(rook_from, castling_rook_to(from, to), board_[rook_from], EMPTY);
      move_piece(from, to, piece, EMPTY);
      break;
    }
    case MoveKind::PROMOTION: {
      // The pawn becomes the new piece where it stands, which then moves: a promotion that
      // takes nothing moves no pawn as far as the irreversible ply is concerned.
      const uint8_t promoted = promoted_piece(piece, m);
      if (victim != EMPTY) rights_.irreversible_ply = static_cast<uint8_t>(ply_);
      place(from, promoted);
      move_piece(from, to, promoted, victim);
      break;
    }
    case MoveKind::EN_PASSANT:  // the pawn taken stands beside the capturer
      rights_.irreversible_ply = static_cast<uint8_t>(ply_);
      place(make_square(file_of(to), rank_of(from)), EMPTY);
      move_piece(from, to, piece, EMPTY);
      break;
    case MoveKind::DOUBLE_STEP:
      rights_.irreversible_ply = static_cast<uint8_t>(ply_);
      move_piece(from, to, piece, EMPTY);
      rights_.ep_square = static_cast<uint8_t>(to);
      break;
    case MoveKind::PLAIN:
      break;
  }
}

void Position::make_null_move(UndoRecord& r) {
  r.move = 0;
  r.piece = EMPTY;
  r.captured = EMPTY;
  r.rights = rights_;
  r.value_sum = value_sum_;
  r.piece_key = piece_key_;
  ply_++;
  rights_.ep_square = 0;
  rights_.irreversible_ply = static_cast<uint8_t>(ply_);
}

void Position::unmake_null_move(const UndoRecord& r) {
  rights_ = r.rights;
  ply_--;
}

// The squares back as they were, with the sets; the rest comes back from the record.
void Position::unmake_special_move(const UndoRecord& r) {
  const MoveChanges changes = changes_of(r);
  for (int i = 0; i < changes.count; i++) {
    const int s = changes.squares[i].square;
    const uint8_t before = changes.squares[i].before, now = board_[s];
    const Bitboard b = bit(s);
    piece_squares_[now] ^= b;
    piece_squares_[before] ^= b;
    colour_squares_[colour_of[now]] ^= b;
    colour_squares_[colour_of[before]] ^= b;
    board_[s] = before;
  }
}

}  // namespace tobrik
