#include "search/lookahead.h"

#include "position/processor.h"

namespace tobrik {

EvalView eval_view_after_special(const Position& pos, Move m, int piece, int victim) {
  const int from = move_from(m), to = move_to(m);
  switch (kind_of(m, piece)) {
    case MoveKind::CASTLING:
      return eval_view_after_castling(pos, m, piece);
    case MoveKind::PROMOTION: {  // the pawn's move, then the new piece in its place on `to`
      EvalView v = eval_view_after(pos, from, to, piece, victim);
      const int promoted = promoted_piece(piece, m);
      (piece == WHITE_PAWN ? v.white_pawns : v.black_pawns) ^= bit(to);
      if (promoted == WHITE_ROOK) v.white_rooks ^= bit(to);
      if (promoted == BLACK_ROOK) v.black_rooks ^= bit(to);
      v.value_sum += pos.square_value(promoted, to) - pos.square_value(piece, to);
      v.key ^= piece_keys[piece][to] ^ piece_keys[promoted][to];
      return v;
    }
    default:  // a double step: a plain move as far as the evaluation is concerned
      return eval_view_after(pos, from, to, piece, victim);
  }
}

// The counting parts of the two below, compiled twice; called from this file alone (the
// loader resolves a call to the copies only where they are defined).
TOBRIK_POPCOUNT_CLONES
int32_t structure_terms_of(const Position& pos, EvalContext& ctx) { return structure_terms(eval_view(pos), ctx); }

TOBRIK_POPCOUNT_CLONES
int32_t control_of_sides(const ControlSides& sides) { return control_of(sides); }

void NodeStructure::take_position() {
  terms_ = structure_terms_of(*pos_, *ctx_);
  pos_ = nullptr;
}

void QuietControlBound::take_position() {
  const int mover = pos_.side_to_move();
  const ControlSides sides = control_sides(counts_.side[0], counts_.side[1]);
  const int32_t white_view = control_of_sides(sides);
  control_ = mover == 0 ? white_view : -white_view;
  mover_not_more_ = ~(mover == 0 ? sides.white_more : sides.black_more);
  enemy_more_ = mover == 0 ? sides.black_more : sides.white_more;
  mover_weights_ = mover == 0 ? &white_weight_bits : &black_weight_bits;
  enemy_weights_ = mover == 0 ? &black_weight_bits : &white_weight_bits;
  const Bitboard occupied = pos_.occupied();
  const auto seen = [occupied](Bitboard sliders, bool straight) {
    Bitboard squares = 0;
    while (sliders) {
      const int s = pop_square(sliders);
      squares |= straight ? rook_attacks(s, occupied) : bishop_attacks(s, occupied);
    }
    return squares;
  };
  mover_straight_ = seen(straight_sliders(pos_, mover), true);
  mover_diagonal_ = seen(diagonal_sliders(pos_, mover), false);
  enemy_straight_ = seen(straight_sliders(pos_, mover ^ 1), true);
  enemy_diagonal_ = seen(diagonal_sliders(pos_, mover ^ 1), false);
  ready_ = true;
}

}  // namespace tobrik
