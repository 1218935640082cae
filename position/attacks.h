// What the pieces of a position attack: the attack sets of a side, check and the king's
// safety before a move is made, and how many pieces of each side bear on each square (the
// attack counts, bit-sliced), from scratch and brought up to date move by move.
#pragma once

#include <bit>
#include <cstdint>

#include "position/bitboard.h"
#include "position/position.h"

namespace tobrik {

// The pieces of a side that jump like knights, and those that step like kings: in
// Knightmate the kings jump and the knights step.
inline Bitboard jumpers(const Position& pos, int side) {
  return pos.pieces(side, pos.knightmate() ? WHITE_KING : WHITE_KNIGHT);
}
inline Bitboard steppers(const Position& pos, int side) {
  return pos.pieces(side, pos.knightmate() ? WHITE_KNIGHT : WHITE_KING);
}
// The pieces of a side that move along files and ranks, and those that move diagonally.
inline Bitboard straight_sliders(const Position& pos, int side) {
  return pos.pieces(side, WHITE_ROOK) | pos.pieces(side, WHITE_QUEEN);
}
inline Bitboard diagonal_sliders(const Position& pos, int side) {
  return pos.pieces(side, WHITE_BISHOP) | pos.pieces(side, WHITE_QUEEN);
}

// Whether any piece of the side attacks square s.
inline bool attacked_by(const Position& pos, int side, int s) {
  const Bitboard occupied = pos.occupied();
  return (pawn_attack_squares[side ^ 1][s] & pos.pieces(side, WHITE_PAWN)) ||
         (knight_jump_squares[s] & jumpers(pos, side)) || (king_step_squares[s] & steppers(pos, side)) ||
         (rook_attacks(s, occupied) & straight_sliders(pos, side)) ||
         (bishop_attacks(s, occupied) & diagonal_sliders(pos, side));
}

// Every square the side attacks.
inline Bitboard attacked_squares(const Position& pos, int side) {
  const Bitboard occupied = pos.occupied();
  Bitboard a = pawn_attacks(side, pos.pieces(side, WHITE_PAWN));
  for (Bitboard b = jumpers(pos, side); b;) a |= knight_jump_squares[pop_square(b)];
  for (Bitboard b = steppers(pos, side); b;) a |= king_step_squares[pop_square(b)];
  for (Bitboard b = straight_sliders(pos, side); b;) a |= rook_attacks(pop_square(b), occupied);
  for (Bitboard b = diagonal_sliders(pos, side); b;) a |= bishop_attacks(pop_square(b), occupied);
  return a;
}

// The square of a side's king: its last king in square order, a1 when it has none.
inline int king_square_of(const Position& pos, int side) {
  const Bitboard kings = pos.pieces(side, WHITE_KING);
  return kings ? last_square(kings) : 0;
}

// The side to move is in check.
inline bool in_check(const Position& pos) {
  const int side = pos.side_to_move();
  return attacked_by(pos, side ^ 1, king_square_of(pos, side));
}
// The side that has just moved left its own king attacked.
inline bool mover_left_king_attacked(const Position& pos) {
  const int side = pos.side_to_move();
  return attacked_by(pos, side, king_square_of(pos, side ^ 1));
}

// The side's pieces that stand alone between square k and an enemy slider that looks at k
// through them: the slider lookup of k through the enemy pieces alone finds the sliders,
// and the squares between tell whether one piece stands there.
inline Bitboard pinned_to(const Position& pos, int side, int k) {
  const Bitboard straight = straight_sliders(pos, side ^ 1) & line_squares[k].straight;
  const Bitboard diagonal = diagonal_sliders(pos, side ^ 1) & line_squares[k].diagonal;
  if (!(straight | diagonal)) return 0;  // no enemy slider on a line through k: the common case
  const Bitboard enemy = pos.colour(side ^ 1), occupied = pos.occupied();
  Bitboard snipers = (straight ? rook_attacks(k, enemy) & straight : 0) |
                     (diagonal ? bishop_attacks(k, enemy) & diagonal : 0);
  Bitboard pinned = 0;
  while (snipers) {
    const Bitboard b = between_squares[k][pop_square(snipers)] & occupied;
    if (b && !several(b)) pinned |= b;
  }
  return pinned;
}

// The pieces of the side's opponent that attack square k.
inline Bitboard attackers_of(const Position& pos, int side, int k) {
  const int enemy = side ^ 1;
  const Bitboard occupied = pos.occupied();
  // An enemy pawn attacks k from where a pawn of the side on k would attack.
  return (pawn_attack_squares[side][k] & pos.pieces(enemy, WHITE_PAWN)) |
         (knight_jump_squares[k] & jumpers(pos, enemy)) | (king_step_squares[k] & steppers(pos, enemy)) |
         (rook_attacks(k, occupied) & straight_sliders(pos, enemy)) |
         (bishop_attacks(k, occupied) & diagonal_sliders(pos, enemy));
}

// Which moves of the side to move can leave its king (the square king_square_of gives it)
// attacked, told before they are made. Out of check, only a move of a king, of a pinned
// piece, or en passant can: each of those needs a look once made. In check, any other move
// is legal exactly when it takes the one checking piece or steps between it and the king.
struct KingGuard {
  enum Verdict { LEGAL, ILLEGAL, LOOK };
  Bitboard risky;     // the from-squares whose moves need the look
  Bitboard evasions;  // the to-squares that answer the check; all squares when there is none

  KingGuard() = default;
  [[gnu::always_inline]] KingGuard(const Position& pos, bool in_check) {
    const int side = pos.side_to_move();
    const int k = king_square_of(pos, side);
    risky = pos.pieces(side, WHITE_KING) | pinned_to(pos, side, k);
    evasions = ~Bitboard{0};
    if (in_check) {
      const Bitboard checkers = attackers_of(pos, side, k);
      // Against two checking pieces at once only the king can move.
      evasions = several(checkers) ? 0 : checkers | between_squares[k][std::countr_zero(checkers)];
    }
  }
  // The verdict on a move known to be no en passant (a quiescence search generates none).
  Verdict verdict_beside_en_passant(Move m) const {
    if (risky & bit(move_from(m))) return LOOK;
    return evasions & bit(move_to(m)) ? LEGAL : ILLEGAL;
  }
  // The verdict on move m of piece, onto a square that holds victim.
  Verdict verdict(Move m, int piece, int victim) const {
    // En passant: the one move that empties two squares beside the mover's path.
    if ((m & MOVE_SPECIAL) && victim == EMPTY && is_pawn(piece) && file_of(move_from(m)) != file_of(move_to(m)))
      return LOOK;
    return verdict_beside_en_passant(m);
  }
};

// How many of a side's pieces attack each square, bit-sliced: bit s of plane[i] is bit i of
// the count on square s. A square is attacked along at most eight lines and from at most
// eight jumping squares, so a count never exceeds 16 and five planes hold it.
struct AttackCounts {
  Bitboard plane[5];
};

// The squares with a count above zero.
inline Bitboard attacked_squares(const AttackCounts& c) {
  return c.plane[0] | c.plane[1] | c.plane[2] | c.plane[3] | c.plane[4];
}
// The count on square s.
inline int count_on(const AttackCounts& c, int s) {
  int n = 0;
  for (int i = 0; i < 5; i++) n |= static_cast<int>((c.plane[i] >> s) & 1) << i;
  return n;
}

// A carry-save adder: adds three sets bit by bit; low gets the sum bits, high the carries.
inline void add_three(Bitboard& high, Bitboard& low, Bitboard a, Bitboard b, Bitboard c) {
  const Bitboard u = a ^ b;
  high = (a & b) | (u & c);
  low = u ^ c;
}

// The counts of a list of sets (one per attacking piece, each adding one to its squares),
// four sets at a time: two carry-save additions into the ones, one of their carries into
// the twos, and the carry of that into the fours, eights and sixteens. The list is padded
// with empty sets to a multiple of four.
inline AttackCounts sum_of_sets(Bitboard* sets, int n) {
  while (n & 3) sets[n++] = 0;
  Bitboard ones = 0, twos = 0, fours = 0, eights = 0, sixteens = 0;
  for (int i = 0; i < n; i += 4) {
    Bitboard twos_a, twos_b, fours_a;
    add_three(twos_a, ones, ones, sets[i], sets[i + 1]);
    add_three(twos_b, ones, ones, sets[i + 2], sets[i + 3]);
    add_three(fours_a, twos, twos, twos_a, twos_b);
    const Bitboard eights_a = fours & fours_a;
    fours ^= fours_a;
    sixteens |= eights & eights_a;
    eights ^= eights_a;
  }
  return {{ones, twos, fours, eights, sixteens}};
}

// The most pieces a side can have, and a set per piece with two for the pawns, padded.
constexpr int MAX_ATTACK_SETS = 64 + 2 + 3;

// The attack counts of a side, from scratch.
inline AttackCounts count_attacks(const Position& pos, int side) {
  const Bitboard occupied = pos.occupied();
  Bitboard sets[MAX_ATTACK_SETS];
  int n = 0;
  const Bitboard pawns = pos.pieces(side, WHITE_PAWN);
  if (side == 0) {
    sets[n++] = (pawns & ~FILE_H) << 9;
    sets[n++] = (pawns & ~FILE_A) >> 7;
  } else {
    sets[n++] = (pawns & ~FILE_H) << 7;
    sets[n++] = (pawns & ~FILE_A) >> 9;
  }
  for (Bitboard b = jumpers(pos, side); b;) sets[n++] = knight_jump_squares[pop_square(b)];
  for (Bitboard b = steppers(pos, side); b;) sets[n++] = king_step_squares[pop_square(b)];
  for (Bitboard b = pos.pieces(side, WHITE_ROOK); b;) sets[n++] = rook_attacks(pop_square(b), occupied);
  for (Bitboard b = pos.pieces(side, WHITE_BISHOP); b;) sets[n++] = bishop_attacks(pop_square(b), occupied);
  for (Bitboard b = pos.pieces(side, WHITE_QUEEN); b;) {
    const int s = pop_square(b);
    sets[n++] = rook_attacks(s, occupied) | bishop_attacks(s, occupied);
  }
  return sum_of_sets(sets, n);
}

// Both sides' counts, White's first.
struct BothCounts {
  AttackCounts side[2];
};
inline BothCounts count_both(const Position& pos) { return {{count_attacks(pos, 0), count_attacks(pos, 1)}}; }

// Adds one to the count of every square of the set (a ripple-carry addition plane by plane),
// and takes one away (the same with borrows). The carries die out within the two lowest
// planes unless a count crosses 3 and 4, so the upper planes are passed over when nothing
// reaches them.
inline void add_attacks(AttackCounts& c, Bitboard set) {
  for (int i = 0; i < 5 && set; i++) {
    const Bitboard carry = c.plane[i] & set;
    c.plane[i] ^= set;
    set = carry;
  }
}
inline void remove_attacks(AttackCounts& c, Bitboard set) {
  for (int i = 0; i < 5 && set; i++) {
    const Bitboard borrow = ~c.plane[i] & set;
    c.plane[i] ^= set;
    set = borrow;
  }
}

// Replaces one piece's attacks by others: one taken from the squares only the old set has,
// one added to those only the new one has, in a single pass. A square never gains and loses
// at once, so the carries and the borrows never meet.
inline void replace_attacks(AttackCounts& c, Bitboard old_set, Bitboard new_set) {
  Bitboard carry = new_set & ~old_set, borrow = old_set & ~new_set;
  for (int i = 0; i < 5 && (carry | borrow); i++) {
    const Bitboard next_carry = c.plane[i] & carry, next_borrow = ~c.plane[i] & borrow;
    c.plane[i] ^= carry | borrow;
    carry = next_carry;
    borrow = next_borrow;
  }
}

// The squares attacked by the piece of code p standing on s, under the rules of the variant.
[[gnu::always_inline]] inline Bitboard piece_attacks(bool knightmate, int p, int s, Bitboard occupied) {
  switch (kind_of_piece(p)) {
    case WHITE_KING: return knightmate ? knight_jump_squares[s] : king_step_squares[s];
    case WHITE_KNIGHT: return knightmate ? king_step_squares[s] : knight_jump_squares[s];
    case WHITE_ROOK: return rook_attacks(s, occupied);
    case WHITE_BISHOP: return bishop_attacks(s, occupied);
    case WHITE_QUEEN: return rook_attacks(s, occupied) | bishop_attacks(s, occupied);
    case WHITE_PAWN: return pawn_attack_squares[p == BLACK_PAWN][s];
    default: return 0;
  }
}

// Brings both sides' counts from the position before its last move to the position after
// it, for any kind of move, given the squares the move changed (changes_of its record);
// occupied is the occupancy before the move. Only two kinds of
// piece attack differently now: those on the squares the move changed (their old attacks
// go, the new ones come), and sliders that saw a square whose occupancy changed (seeing is
// symmetric: a slider sees a square when the square's own slider lookup reaches the slider).
void count_last_move(const Position& pos, const MoveChanges& changes, BothCounts& c, Bitboard occupied);

// The same for castling, before or after it is made: the king (of code king) from king_from
// to king_to, the rook from rook_from to rook_to.
void count_castling(const Position& pos, BothCounts& c, int king, int king_from, int king_to, int rook_from,
                    int rook_to, Bitboard occupied);

// The same for a plain capture (no castling, no promotion, no en passant), the common move
// of the quiescence search: the piece moved from `from` to `to` and took victim there. `to`
// stays occupied, so only the sliders that saw `from` see further now, and what they see
// beyond it is all they gain.
[[gnu::always_inline]] inline void count_capture(const Position& pos, BothCounts& c, int from, int to, int piece, int victim,
                          Bitboard occupied) {
  const bool km = pos.knightmate();
  const Bitboard after = occupied & ~bit(from);
  const int side = colour_of[piece];
  replace_attacks(c.side[side], piece_attacks(km, piece, from, occupied), piece_attacks(km, piece, to, after));
  remove_attacks(c.side[side ^ 1], piece_attacks(km, victim, to, occupied));
  const Bitboard others = ~bit(to);
  const Bitboard straight = (straight_sliders(pos, 0) | straight_sliders(pos, 1)) & others;
  for (Bitboard b = rook_attacks(from, occupied) & straight; b;) {
    const int s = pop_square(b);
    add_attacks(c.side[colour_of[pos.piece_on(s)]], rook_attacks(s, after) & ~rook_attacks(s, occupied));
  }
  const Bitboard diagonal = (diagonal_sliders(pos, 0) | diagonal_sliders(pos, 1)) & others;
  for (Bitboard b = bishop_attacks(from, occupied) & diagonal; b;) {
    const int s = pop_square(b);
    add_attacks(c.side[colour_of[pos.piece_on(s)]], bishop_attacks(s, after) & ~bishop_attacks(s, occupied));
  }
}

// The sliders of both sides, read once: the counts written meanwhile could be the piece
// sets for all the compiler knows.
struct Sliders {
  Bitboard straight, diagonal;
  explicit Sliders(const Position& pos)
      : straight(straight_sliders(pos, 0) | straight_sliders(pos, 1)),
        diagonal(diagonal_sliders(pos, 0) | diagonal_sliders(pos, 1)) {}
  // Those that see square s along files and ranks, and along diagonals.
  Bitboard seeing_straight(int s, Bitboard occupied) const { return rook_attacks(s, occupied) & straight; }
  Bitboard seeing_diagonal(int s, Bitboard occupied) const { return bishop_attacks(s, occupied) & diagonal; }
};

// The sliders of the set see a changed occupancy along files and ranks (or along diagonals)
// now: those attacks of theirs from before give way to those of after. A queen's attacks
// along the other lines stay as they are unless she is in the other set too; the two kinds
// of ray from a square share no square, so the counts come out as if she were recounted
// whole.
inline void recount_straight(const Position& pos, BothCounts& c, Bitboard sliders, Bitboard before,
                             Bitboard after) {
  while (sliders) {
    const int s = pop_square(sliders);
    replace_attacks(c.side[colour_of[pos.piece_on(s)]], rook_attacks(s, before), rook_attacks(s, after));
  }
}
inline void recount_diagonal(const Position& pos, BothCounts& c, Bitboard sliders, Bitboard before,
                             Bitboard after) {
  while (sliders) {
    const int s = pop_square(sliders);
    replace_attacks(c.side[colour_of[pos.piece_on(s)]], bishop_attacks(s, before), bishop_attacks(s, after));
  }
}

// The same for one piece's step from `from` to `to`, where it stands as piece_after (a pawn
// promotes), taking victim there or nothing (EMPTY).
inline void count_step(const Position& pos, BothCounts& c, int from, int to, int piece_before, int piece_after,
                       int victim, Bitboard occupied) {
  const bool km = pos.knightmate();
  const Sliders sliders(pos);
  const Bitboard after = (occupied & ~bit(from)) | bit(to);
  const int side = colour_of[piece_before];
  replace_attacks(c.side[side], piece_attacks(km, piece_before, from, occupied),
                  piece_attacks(km, piece_after, to, after));
  if (victim != EMPTY) remove_attacks(c.side[side ^ 1], piece_attacks(km, victim, to, occupied));
  // `to` changes only when it was empty.
  const Bitboard movers = bit(from) | bit(to);
  Bitboard straight = sliders.seeing_straight(from, occupied), diagonal = sliders.seeing_diagonal(from, occupied);
  if (victim == EMPTY) {
    straight |= sliders.seeing_straight(to, occupied);
    diagonal |= sliders.seeing_diagonal(to, occupied);
  }
  recount_straight(pos, c, straight & ~movers, occupied, after);
  recount_diagonal(pos, c, diagonal & ~movers, occupied, after);
}

// The same for move m, any kind but en passant, made or not yet: piece and victim stand on
// its from- and to-square before it. These counts read no square the move changes.
[[gnu::always_inline]] inline void count_move_ahead(const Position& pos, BothCounts& c, Move m, int piece, int victim,
                                                    Bitboard occupied) {
  const int from = move_from(m), to = move_to(m);
  switch (kind_of(m, piece)) {
    case MoveKind::CASTLING:
      count_castling(pos, c, piece, from, to, castling_rook_from(from, to), castling_rook_to(from, to), occupied);
      break;
    case MoveKind::PROMOTION:
      count_step(pos, c, from, to, piece, promoted_piece(piece, m), victim, occupied);
      break;
    default:  // a plain move, or a double step that gives the right to en passant
      if (victim != EMPTY) count_capture(pos, c, from, to, piece, victim, occupied);
      else count_step(pos, c, from, to, piece, piece, EMPTY, occupied);
  }
}

// The same for the move m just made, of any kind.
[[gnu::always_inline]] inline void count_made_move(const Position& pos, BothCounts& c, Move m, int piece, int victim,
                            Bitboard occupied) {
  if (kind_of(m, piece) == MoveKind::EN_PASSANT) [[unlikely]]
    count_last_move(pos, changes_of({m, static_cast<uint8_t>(piece), EMPTY, {}, 0, 0}), c, occupied);
  else
    count_move_ahead(pos, c, m, piece, victim, occupied);
}

// Whether castling m, by the side's one king, leaves the king attacked, told before it is
// made from the squares the opponent attacks then. No line into the square the king lands
// on runs through the squares of king and rook but the back rank, where the king blocks it
// before the move and the rook after it, and the rook's corner lies beyond: that square is
// attacked after the move exactly when before.
constexpr bool castling_lands_attacked(Move m, Bitboard enemy_attacks) { return (enemy_attacks & bit(move_to(m))) != 0; }

// Whether the side to move's one king, moving from `from` to `to` (castling aside), stands
// attacked there after the move, told before it is made from the squares the opponent
// attacks then: of the lines into `to` only those through `from` open, and the piece taken
// on `to` attacks nothing there.
inline bool king_step_lands_attacked(const Position& pos, int from, int to, Bitboard enemy_attacks) {
  if (enemy_attacks & bit(to)) return true;
  const int enemy = pos.side_to_move() ^ 1;
  const Bitboard occupied = pos.occupied() ^ bit(from);
  return ((rook_attacks(to, occupied) & straight_sliders(pos, enemy)) |
          (bishop_attacks(to, occupied) & diagonal_sliders(pos, enemy))) != 0;
}

// Whether the king of the side that makes move m of piece (the square king_square_of gives
// it once the move is made) stands attacked after the move, told before it is made from the
// opponent's counts after it.
inline bool king_attacked_after(const Position& pos, Move m, int piece, const AttackCounts& enemy_after) {
  Bitboard kings = pos.pieces(colour_of[piece], WHITE_KING);
  if (is_king(piece)) kings ^= bit(move_from(m)) | bit(move_to(m));
  return (attacked_squares(enemy_after) & bit(kings ? last_square(kings) : 0)) != 0;
}

}  // namespace tobrik
