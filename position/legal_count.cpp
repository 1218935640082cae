#include "position/legal_count.h"

#include <bit>

#include "position/attacks.h"
#include "position/movegen.h"
#include "position/processor.h"

namespace tobrik {

namespace {

// The number of moves onto a set of pawn targets: four promotions on the last rank.
[[gnu::always_inline]] inline int pawn_targets(Bitboard targets, Bitboard last_rank) {
  return std::popcount(targets & ~last_rank) + 4 * std::popcount(targets & last_rank);
}

// The moves of a side's pawns onto the squares of `allowed`, by set as the generator makes
// them: captures to both sides, steps, double steps from home. En passant is not here.
[[gnu::always_inline]] inline int pawn_moves(int side, Bitboard pawns, Bitboard enemy, Bitboard empty,
                                             Bitboard allowed) {
  const Bitboard last_rank = side == 0 ? RANK_8 : RANK_1;
  const Bitboard steps = (side == 0 ? pawns << 1 : pawns >> 1) & empty;
  const Bitboard third = side == 0 ? RANK_1 << 2 : RANK_1 << 5;  // one step from home
  const Bitboard doubles = (side == 0 ? (steps & third) << 1 : (steps & third) >> 1) & empty;
  // Captures towards the h-file and the a-file, apart: two pawns may take on one square.
  const Bitboard takes = enemy & allowed;
  const Bitboard right = side == 0 ? (pawns & ~FILE_H) << 9 : (pawns & ~FILE_H) << 7;
  const Bitboard left = side == 0 ? (pawns & ~FILE_A) >> 7 : (pawns & ~FILE_A) >> 9;
  return pawn_targets(right & takes, last_rank) + pawn_targets(left & takes, last_rank) +
         pawn_targets(steps & allowed, last_rank) + std::popcount(doubles & allowed);
}

// A piece of the side to move pinned to its king, and the squares it may go to: the line
// up to and including the enemy slider that pins it.
struct Pin {
  int square;
  Bitboard line;
};

// The side's own pieces that pinned_to finds (at most eight, one per line through k).
inline int pins_of(const Position& pos, int side, int k, Pin* pins) {
  const Bitboard straight = straight_sliders(pos, side ^ 1) & line_squares[k].straight;
  const Bitboard diagonal = diagonal_sliders(pos, side ^ 1) & line_squares[k].diagonal;
  if (!(straight | diagonal)) return 0;  // no enemy slider on a line through k: the common case
  const Bitboard enemy = pos.colour(side ^ 1), own = pos.colour(side), occupied = enemy | own;
  Bitboard snipers = (straight ? rook_attacks(k, enemy) & straight : 0) |
                     (diagonal ? bishop_attacks(k, enemy) & diagonal : 0);
  int n = 0;
  while (snipers) {
    const int s = pop_square(snipers);
    const Bitboard b = between_squares[k][s] & occupied;
    if (b && !several(b) && (b & own)) pins[n++] = {std::countr_zero(b), between_squares[k][s] | bit(s)};
  }
  return n;
}

// Whether any piece of the side attacks square s, the sliders' lines blocked by `occupied`.
inline bool attacks_square(const Position& pos, int side, int s, Bitboard occupied) {
  return (rook_attacks(s, occupied) & straight_sliders(pos, side)) ||
         (bishop_attacks(s, occupied) & diagonal_sliders(pos, side)) ||
         (knight_jump_squares[s] & jumpers(pos, side)) || (king_step_squares[s] & steppers(pos, side)) ||
         (pawn_attack_squares[side ^ 1][s] & pos.pieces(side, WHITE_PAWN));
}

// The legal en-passant captures, made and looked at: the generator's conditions, then
// whether the king stands attacked once the two pawns have gone.
int en_passant_moves(Position& pos, int side) {
  const int ep = pos.ep_square();
  if (ep == 0 || pos.piece_on(ep) != code_of(side ^ 1, WHITE_PAWN)) return 0;
  const int to = side == 0 ? ep + 1 : ep - 1;
  int n = 0;
  for (const int from : {ep - 8, ep + 8}) {
    if ((from == ep - 8 ? file_of(ep) == 0 : file_of(ep) == 7) || pos.piece_on(from) != code_of(side, WHITE_PAWN))
      continue;
    UndoRecord r;
    pos.make_move(static_cast<Move>(make_move_code(from, to) | MOVE_SPECIAL), r);
    n += !mover_left_king_attacked(pos);
    pos.unmake_move(r);
  }
  return n;
}

}  // namespace

// Compiled twice: most of the work is counting squares (TOBRIK_POPCOUNT_CLONES).
TOBRIK_POPCOUNT_CLONES uint64_t legal_move_count(Position& pos) {
  const int side = pos.side_to_move();
  const Bitboard kings = pos.pieces(side, WHITE_KING);
  if (!kings || several(kings)) return LegalMoves(pos).size();
  const bool km = pos.knightmate();
  const int k = std::countr_zero(kings);
  const Bitboard own = pos.colour(side), enemy = pos.colour(side ^ 1), occupied = own | enemy;
  const Bitboard checkers = attackers_of(pos, side, k);

  // The king's own moves: onto no square the opponent attacks once it has left its own.
  const std::array<Bitboard, 64>& king_moves = km ? knight_jump_squares : king_step_squares;
  uint64_t n = 0;
  for (Bitboard b = king_moves[k] & ~own; b;) n += !attacks_square(pos, side ^ 1, pop_square(b), occupied ^ kings);
  Bitboard allowed = ~own;  // where the other pieces may go
  if (checkers) {
    // Against two checking pieces at once only the king can move.
    if (several(checkers)) return n;
    allowed &= checkers | between_squares[k][std::countr_zero(checkers)];
  } else {
    // Castling, as the generator gives it (never out of check, over a square not attacked),
    // and onto a square attacked after it exactly when before (castling_lands_attacked).
    const uint8_t flags = pos.castle_flags() & (side == 0 ? WHITE_SHORT | WHITE_LONG : BLACK_SHORT | BLACK_LONG);
    if (flags)
      for (const Castling& c : castlings[side])
        n += (flags & c.right) && !(occupied & c.empty) && !attacks_square(pos, side ^ 1, c.passed, occupied) &&
             !attacks_square(pos, side ^ 1, move_to(c.move), occupied);
  }

  Pin pins[8];
  const int pin_count = pins_of(pos, side, k, pins);
  Bitboard pinned = 0;
  for (int i = 0; i < pin_count; i++) pinned |= bit(pins[i].square);

  // The pieces that are free, by kind, then each pinned one along its line.
  const Bitboard pawns = pos.pieces(side, WHITE_PAWN);
  n += pawn_moves(side, pawns & ~pinned, enemy, ~occupied, allowed);
  const std::array<Bitboard, 64>& knight_moves = km ? king_step_squares : knight_jump_squares;
  for (Bitboard b = pos.pieces(side, WHITE_KNIGHT) & ~pinned; b;)
    n += std::popcount(knight_moves[pop_square(b)] & allowed);
  for (Bitboard b = straight_sliders(pos, side) & ~pinned; b;)
    n += std::popcount(rook_attacks(pop_square(b), occupied) & allowed);
  for (Bitboard b = diagonal_sliders(pos, side) & ~pinned; b;)
    n += std::popcount(bishop_attacks(pop_square(b), occupied) & allowed);
  for (int i = 0; i < pin_count; i++) {
    const int s = pins[i].square;
    const Bitboard line = allowed & pins[i].line;
    const int p = kind_of_piece(pos.piece_on(s));
    if (p == WHITE_PAWN) n += pawn_moves(side, bit(s), enemy, ~occupied, line);
    else if (p == WHITE_KNIGHT) n += std::popcount(knight_moves[s] & line);
    else n += std::popcount(piece_attacks(km, p, s, occupied) & line);
  }
  return n + en_passant_moves(pos, side);
}

}  // namespace tobrik
