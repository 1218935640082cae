#include "position/attacks.h"

namespace tobrik {

void count_last_move(const Position& pos, const MoveChanges& changes, BothCounts& c, Bitboard occupied) {
  const bool km = pos.knightmate();
  const Bitboard after = pos.occupied();
  // The squares the move changed, with what stood there before and what stands there now.
  Bitboard changed = 0;
  for (int i = 0; i < changes.count; i++) {
    const int s = changes.squares[i].square;
    changed |= bit(s);
    const int before = changes.squares[i].before, now = pos.piece_on(s);
    if (before != EMPTY) remove_attacks(c.side[colour_of[before]], piece_attacks(km, before, s, occupied));
    if (now != EMPTY) add_attacks(c.side[colour_of[now]], piece_attacks(km, now, s, after));
  }
  // A slider attacks differently when the nearest square along one of its rays whose
  // occupancy changed is one it saw before the move: whether that square was its blocker or
  // lay open, everything nearer is as it was.
  const Sliders sliders(pos);
  Bitboard straight = 0, diagonal = 0;
  for (Bitboard b = occupied ^ after; b;) {
    const int s = pop_square(b);
    straight |= sliders.seeing_straight(s, occupied);
    diagonal |= sliders.seeing_diagonal(s, occupied);
  }
  recount_straight(pos, c, straight & ~changed, occupied, after);
  recount_diagonal(pos, c, diagonal & ~changed, occupied, after);
}

void count_castling(const Position& pos, BothCounts& c, int king, int king_from, int king_to, int rook_from,
                    int rook_to, Bitboard occupied) {
  // The king's and the rook's own attacks, then the other sliders that can see differently.
  // All four squares lie on the edge of the board, so a file or a diagonal that reaches one
  // of them ends there: whatever stands on it now, a slider along such a line attacks up to
  // that square as before. Only along the back rank itself does a line go on past them, so
  // only the rooks and queens on that rank are recounted (along files and ranks).
  const int side = colour_of[king];
  const Bitboard movers = bit(king_from) | bit(king_to) | bit(rook_from) | bit(rook_to);
  const Bitboard after = occupied ^ movers;
  const std::array<Bitboard, 64>& king_moves = pos.knightmate() ? knight_jump_squares : king_step_squares;
  replace_attacks(c.side[side], king_moves[king_from], king_moves[king_to]);
  replace_attacks(c.side[side], rook_attacks(rook_from, occupied), rook_attacks(rook_to, after));
  const Bitboard back_rank = RANK_1 << rank_of(king_from);
  const Bitboard straight = straight_sliders(pos, 0) | straight_sliders(pos, 1);
  recount_straight(pos, c, straight & back_rank & ~movers, occupied, after);
}

}  // namespace tobrik
