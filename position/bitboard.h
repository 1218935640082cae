// Sets of squares as 64-bit words: bit s stands for square s. With square = file * 8 + rank,
// each file is one byte of the word (a-file the lowest), and one step towards rank 8 is a
// shift left by 1, one file towards h a shift left by 8.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "position/attacks.h"
#include "position/move.h"
#include "position/position.h"
#include "position/rules.h"

namespace tobrik {

using Bitboard = uint64_t;

// The set holding square s alone.
constexpr Bitboard bit(int s) { return Bitboard{1} << s; }

constexpr Bitboard FILE_A = 0x00000000000000FFULL;
constexpr Bitboard FILE_H = 0xFF00000000000000ULL;
constexpr Bitboard RANK_1 = 0x0101010101010101ULL;
constexpr Bitboard RANK_2 = RANK_1 << 1;
constexpr Bitboard RANK_7 = RANK_1 << 6;
constexpr Bitboard RANK_8 = RANK_1 << 7;

// The highest square of a non-empty set.
inline int last_square(Bitboard b) { return 63 - std::countl_zero(b); }

// Squares attacked by white pawns: one rank up and one file right (+9) or left (-7).
constexpr Bitboard white_pawn_attacks(Bitboard pawns) {
  return ((pawns & ~FILE_H) << 9) | ((pawns & ~FILE_A) >> 7);
}
// Squares attacked by black pawns: one rank down and one file right (+7) or left (-9).
constexpr Bitboard black_pawn_attacks(Bitboard pawns) {
  return ((pawns & ~FILE_H) << 7) | ((pawns & ~FILE_A) >> 9);
}

// The squares of a step list as a set.
constexpr std::array<Bitboard, 64> step_sets(const std::array<step_list, 64>& lists) {
  std::array<Bitboard, 64> t{};
  for (int s = 0; s < 64; s++)
    for (int i = 0; i < lists[s].count; i++) t[s] |= bit(lists[s].squares[i]);
  return t;
}
// Squares a king steps to from s, and a knight jumps to.
inline constexpr std::array<Bitboard, 64> king_step_squares = step_sets(king_steps);
inline constexpr std::array<Bitboard, 64> knight_jump_squares = step_sets(knight_jumps);

// The squares of the ray from s in direction bit b, up to the edge.
constexpr std::array<std::array<Bitboard, 8>, 64> ray_sets() {
  std::array<std::array<Bitboard, 8>, 64> t{};
  for (int s = 0; s < 64; s++)
    for (int b = 0; b < 8; b++)
      for (int i = 0; i < rays[s][b].length; i++) t[s][b] |= bit(rays[s][b].squares[i]);
  return t;
}
inline constexpr std::array<std::array<Bitboard, 8>, 64> ray_squares = ray_sets();

// The squares strictly between a and b when they share a file, rank or diagonal; none
// otherwise.
constexpr std::array<std::array<Bitboard, 64>, 64> between_sets() {
  std::array<std::array<Bitboard, 64>, 64> t{};
  for (int a = 0; a < 64; a++)
    for (int b = 0; b < 8; b++) {
      Bitboard nearer = 0;
      for (int i = 0; i < rays[a][b].length; i++) {
        t[a][rays[a][b].squares[i]] = nearer;
        nearer |= bit(rays[a][b].squares[i]);
      }
    }
  return t;
}
inline constexpr std::array<std::array<Bitboard, 64>, 64> between_squares = between_sets();

// The squares on the files and ranks through s, and on its diagonals, s itself not.
struct Lines {
  Bitboard straight, diagonal;
};
constexpr std::array<Lines, 64> line_sets() {
  std::array<Lines, 64> t{};
  for (int s = 0; s < 64; s++)
    for (int b = 0; b < 4; b++) {
      t[s].straight |= ray_squares[s][straight_dir_bits[b]];
      t[s].diagonal |= ray_squares[s][diagonal_dir_bits[b]];
    }
  return t;
}
inline constexpr std::array<Lines, 64> line_squares = line_sets();

// Slider attacks by multiply-and-shift lookup: the occupancy of the squares that can block
// a ray (the rays without their last square) is multiplied by a number chosen so that the
// top bits of the product tell all occupancies with different attacks apart; those bits
// index a table of the attacks.
struct SliderTable {
  Bitboard mask;
  uint64_t magic;
  uint32_t offset;
  uint8_t shift;
};
struct SliderTables {
  SliderTable rook[64];
  SliderTable bishop[64];
  Bitboard attacks[102400 + 5248];
};
// Filled while compiling, in the one file that defines them.
extern const SliderTables slider_tables;

// Squares a rook on s attacks: along its file and rank up to and including the first
// occupied square in each direction.
inline Bitboard rook_attacks(int s, Bitboard occupied) {
  const SliderTable& t = slider_tables.rook[s];
  return slider_tables.attacks[t.offset + (((occupied & t.mask) * t.magic) >> t.shift)];
}
// Squares a bishop on s attacks, along its diagonals.
inline Bitboard bishop_attacks(int s, Bitboard occupied) {
  const SliderTable& t = slider_tables.bishop[s];
  return slider_tables.attacks[t.offset + (((occupied & t.mask) * t.magic) >> t.shift)];
}

// The pieces of one side by kind, as piece codes: the white code plus 6 for Black.
constexpr int code_of(int side, int white_code) { return white_code + side * BLACK_OFFSET; }
inline Bitboard pieces(int side, int white_code) { return piece_squares[code_of(side, white_code)]; }

// The pieces of a side that jump like knights, and those that step like kings: in
// Knightmate the kings jump and the knights step.
inline Bitboard jumpers(int side) {
  return pieces(side, knightmate ? WHITE_KING : WHITE_KNIGHT);
}
inline Bitboard steppers(int side) {
  return pieces(side, knightmate ? WHITE_KNIGHT : WHITE_KING);
}
// The pieces of a side that move along files and ranks, and those that move diagonally.
inline Bitboard straight_sliders(int side) {
  return pieces(side, WHITE_ROOK) | pieces(side, WHITE_QUEEN);
}
inline Bitboard diagonal_sliders(int side) {
  return pieces(side, WHITE_BISHOP) | pieces(side, WHITE_QUEEN);
}

// The squares a side's pawns attack.
inline Bitboard pawn_attacks(int side) {
  return side == 0 ? white_pawn_attacks(piece_squares[WHITE_PAWN])
                   : black_pawn_attacks(piece_squares[BLACK_PAWN]);
}

// Whether any piece of the side attacks square s.
inline bool attacked_by(int side, int s) {
  const Bitboard occupied = occupied_squares();
  const Bitboard target = bit(s);
  return (pawn_attacks(side) & target) || (knight_jump_squares[s] & jumpers(side)) ||
         (king_step_squares[s] & steppers(side)) ||
         (rook_attacks(s, occupied) & straight_sliders(side)) ||
         (bishop_attacks(s, occupied) & diagonal_sliders(side));
}

// Every square the side attacks.
inline Bitboard attacked_squares(int side) {
  const Bitboard occupied = occupied_squares();
  Bitboard a = pawn_attacks(side);
  for (Bitboard b = jumpers(side); b;) a |= knight_jump_squares[pop_square(b)];
  for (Bitboard b = steppers(side); b;) a |= king_step_squares[pop_square(b)];
  for (Bitboard b = straight_sliders(side); b;) a |= rook_attacks(pop_square(b), occupied);
  for (Bitboard b = diagonal_sliders(side); b;) a |= bishop_attacks(pop_square(b), occupied);
  return a;
}

// The square the attack maps give a side's king: its last king in square order, a1 when it
// has none.
inline int king_square_of(int side) {
  const Bitboard kings = pieces(side, WHITE_KING);
  return kings ? last_square(kings) : 0;
}

// The side to move is in check.
inline bool side_to_move_in_check() { return attacked_by((ply & 1) ^ 1, king_square_of(ply & 1)); }
// The side that has just moved left its own king attacked.
inline bool mover_left_king_attacked() { return attacked_by(ply & 1, king_square_of((ply & 1) ^ 1)); }

// The side's pieces that stand alone between square k and an enemy slider that looks at k
// through them: the slider lookup of k through the enemy pieces alone finds the sliders,
// and the squares between tell whether one piece stands there.
inline Bitboard pinned_to(int side, int k) {
  const Bitboard straight = straight_sliders(side ^ 1) & line_squares[k].straight;
  const Bitboard diagonal = diagonal_sliders(side ^ 1) & line_squares[k].diagonal;
  if (!(straight | diagonal)) return 0;  // no enemy slider on a line through k: the common case
  const Bitboard enemy = colour_squares[side ^ 1], occupied = occupied_squares();
  Bitboard snipers = (straight ? rook_attacks(k, enemy) & straight : 0) |
                     (diagonal ? bishop_attacks(k, enemy) & diagonal : 0);
  Bitboard pinned = 0;
  while (snipers) {
    const Bitboard b = between_squares[k][pop_square(snipers)] & occupied;
    if (b && !(b & (b - 1))) pinned |= b;  // b & (b - 1) clears the lowest square: one alone
  }
  return pinned;
}

// En passant: the one move that empties two squares beside the mover's path.
inline bool is_en_passant(Move m, int piece, int victim) {
  return (m & MOVE_SPECIAL) && victim == EMPTY && (piece == WHITE_PAWN || piece == BLACK_PAWN) &&
         file_of(move_from(m)) != file_of(move_to(m));
}

// The pieces of the side's opponent that attack square k.
inline Bitboard attackers_of(int side, int k) {
  const int enemy = side ^ 1;
  const Bitboard occupied = occupied_squares();
  // An enemy pawn attacks k from where a pawn of the side on k would attack.
  const Bitboard pawn_squares = side == 0 ? white_pawn_attacks(bit(k)) : black_pawn_attacks(bit(k));
  return (pawn_squares & pieces(enemy, WHITE_PAWN)) | (knight_jump_squares[k] & jumpers(enemy)) |
         (king_step_squares[k] & steppers(enemy)) | (rook_attacks(k, occupied) & straight_sliders(enemy)) |
         (bishop_attacks(k, occupied) & diagonal_sliders(enemy));
}

// Which moves of the side to move can leave its king (the square king_square_of gives it)
// attacked, told before they are made. Out of check, only a move of a king, of a pinned
// piece, or en passant can: each of those needs a look once made. In check, any other move
// is legal exactly when it takes the one checking piece or steps between it and the king.
struct KingGuard {
  enum Verdict { LEGAL, ILLEGAL, LOOK };
  Bitboard risky;     // the from-squares whose moves need the look
  Bitboard evasions;  // the to-squares that answer the check; all squares when there is none

  KingGuard(int side, bool in_check) {
    const int k = king_square_of(side);
    risky = pieces(side, WHITE_KING) | pinned_to(side, k);
    evasions = ~Bitboard{0};
    if (in_check) {
      const Bitboard checkers = attackers_of(side, k);
      // Against two checking pieces at once only the king can move.
      evasions = checkers & (checkers - 1) ? 0 : checkers | between_squares[k][std::countr_zero(checkers)];
    }
  }
  Verdict verdict(Move m, int piece, int victim) const {
    if ((risky & bit(move_from(m))) || is_en_passant(m, piece, victim)) return LOOK;
    return evasions & bit(move_to(m)) ? LEGAL : ILLEGAL;
  }
};

// How many of a side's pieces attack each square, bit-sliced: bit s of plane[i] is bit i of
// the count on square s. A square is attacked along at most eight lines and from at most
// eight jumping squares, so a count never exceeds 16 and five planes hold it.
struct AttackCounts {
  Bitboard plane[5];
};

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

inline AttackCounts count_attacks(int side) {
  const Bitboard occupied = occupied_squares();
  Bitboard sets[MAX_ATTACK_SETS];
  int n = 0;
  const Bitboard pawns = pieces(side, WHITE_PAWN);
  if (side == 0) {
    sets[n++] = (pawns & ~FILE_H) << 9;
    sets[n++] = (pawns & ~FILE_A) >> 7;
  } else {
    sets[n++] = (pawns & ~FILE_H) << 7;
    sets[n++] = (pawns & ~FILE_A) >> 9;
  }
  for (Bitboard b = jumpers(side); b;) sets[n++] = knight_jump_squares[pop_square(b)];
  for (Bitboard b = steppers(side); b;) sets[n++] = king_step_squares[pop_square(b)];
  for (Bitboard b = pieces(side, WHITE_ROOK); b;) sets[n++] = rook_attacks(pop_square(b), occupied);
  for (Bitboard b = pieces(side, WHITE_BISHOP); b;) sets[n++] = bishop_attacks(pop_square(b), occupied);
  for (Bitboard b = pieces(side, WHITE_QUEEN); b;) {
    const int s = pop_square(b);
    sets[n++] = rook_attacks(s, occupied) | bishop_attacks(s, occupied);
  }
  return sum_of_sets(sets, n);
}

// The squares with a count above zero.
inline Bitboard attacked_squares(const AttackCounts& c) {
  return c.plane[0] | c.plane[1] | c.plane[2] | c.plane[3] | c.plane[4];
}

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

// The squares attacked by the piece of code p standing on s.
inline Bitboard piece_attacks(int p, int s, Bitboard occupied) {
  switch (p > BLACK_OFFSET ? p - BLACK_OFFSET : p) {
    case WHITE_KING: return knightmate ? knight_jump_squares[s] : king_step_squares[s];
    case WHITE_KNIGHT: return knightmate ? king_step_squares[s] : knight_jump_squares[s];
    case WHITE_ROOK: return rook_attacks(s, occupied);
    case WHITE_BISHOP: return bishop_attacks(s, occupied);
    case WHITE_QUEEN: return rook_attacks(s, occupied) | bishop_attacks(s, occupied);
    case WHITE_PAWN: return p == WHITE_PAWN ? white_pawn_attacks(bit(s)) : black_pawn_attacks(bit(s));
    default: return 0;
  }
}

// Brings both sides' counts from the position before the last move made to the position
// after it; occupied is the occupancy before the move. Only two kinds of piece attack
// differently now: those on the squares the move changed (their old attacks go, the new
// ones come), and sliders that saw a square whose occupancy changed (seeing is symmetric: a
// slider sees a square when the square's own slider lookup reaches the slider).
void count_last_move(AttackCounts (&c)[2], Bitboard occupied);

// The same for castling: the king from king_from to king_to, the rook from rook_from to
// rook_to.
void count_castling(AttackCounts (&c)[2], int king_from, int king_to, int rook_from, int rook_to,
                    Bitboard occupied);

// The same for a plain capture (no castling, no promotion, no en passant), the common move
// of the quiescence search: the piece moved from `from` to `to` and took victim there. `to`
// stays occupied, so only the sliders that saw `from` see further now, and what they see
// beyond it is all they gain.
inline void count_capture(AttackCounts (&c)[2], int from, int to, int piece, int victim, Bitboard occupied) {
  const Bitboard after = occupied & ~bit(from);
  const int side = colour_of[piece];
  replace_attacks(c[side], piece_attacks(piece, from, occupied), piece_attacks(piece, to, after));
  remove_attacks(c[side ^ 1], piece_attacks(victim, to, occupied));
  const Bitboard others = ~bit(to);
  const Bitboard straight = (straight_sliders(0) | straight_sliders(1)) & others;
  for (Bitboard b = rook_attacks(from, occupied) & straight; b;) {
    const int s = pop_square(b);
    add_attacks(c[colour_of[position.board[s]]], rook_attacks(s, after) & ~rook_attacks(s, occupied));
  }
  const Bitboard diagonal = (diagonal_sliders(0) | diagonal_sliders(1)) & others;
  for (Bitboard b = bishop_attacks(from, occupied) & diagonal; b;) {
    const int s = pop_square(b);
    add_attacks(c[colour_of[position.board[s]]], bishop_attacks(s, after) & ~bishop_attacks(s, occupied));
  }
}

// The sliders of both sides, read once: the counts written meanwhile could be the piece
// sets for all the compiler knows.
struct Sliders {
  Bitboard straight = straight_sliders(0) | straight_sliders(1);
  Bitboard diagonal = diagonal_sliders(0) | diagonal_sliders(1);
  // Those that see square s along files and ranks, and along diagonals (seeing is
  // symmetric: a slider sees s when the slider lookup of s reaches it).
  Bitboard seeing_straight(int s, Bitboard occupied) const { return rook_attacks(s, occupied) & straight; }
  Bitboard seeing_diagonal(int s, Bitboard occupied) const { return bishop_attacks(s, occupied) & diagonal; }
};

// The sliders of the set see a changed occupancy along files and ranks (or along diagonals)
// now: those attacks of theirs from before give way to those of after. A queen's attacks
// along the other lines stay as they are unless she is in the other set too; the two kinds
// of ray from a square share no square, so the counts come out as if she were recounted
// whole.
inline void recount_straight(AttackCounts (&c)[2], Bitboard sliders, Bitboard before, Bitboard after) {
  while (sliders) {
    const int s = pop_square(sliders);
    replace_attacks(c[colour_of[position.board[s]]], rook_attacks(s, before), rook_attacks(s, after));
  }
}
inline void recount_diagonal(AttackCounts (&c)[2], Bitboard sliders, Bitboard before, Bitboard after) {
  while (sliders) {
    const int s = pop_square(sliders);
    replace_attacks(c[colour_of[position.board[s]]], bishop_attacks(s, before), bishop_attacks(s, after));
  }
}

// The same for one piece's step from `from` to `to`, where it stands as piece_after (a pawn
// promotes), taking victim there or nothing (EMPTY).
inline void count_step(AttackCounts (&c)[2], int from, int to, int piece_before, int piece_after,
                       int victim, Bitboard occupied) {
  const Sliders sliders;
  const Bitboard after = (occupied & ~bit(from)) | bit(to);
  const int side = colour_of[piece_before];
  replace_attacks(c[side], piece_attacks(piece_before, from, occupied),
                  piece_attacks(piece_after, to, after));
  if (victim != EMPTY) remove_attacks(c[side ^ 1], piece_attacks(victim, to, occupied));
  // `to` changes only when it was empty.
  const Bitboard movers = bit(from) | bit(to);
  Bitboard straight = sliders.seeing_straight(from, occupied), diagonal = sliders.seeing_diagonal(from, occupied);
  if (victim == EMPTY) {
    straight |= sliders.seeing_straight(to, occupied);
    diagonal |= sliders.seeing_diagonal(to, occupied);
  }
  recount_straight(c, straight & ~movers, occupied, after);
  recount_diagonal(c, diagonal & ~movers, occupied, after);
}

// The same for the move m just made, by the kind of move: piece and victim stood on its
// from- and to-square before it.
inline void count_made_move(AttackCounts (&c)[2], Move m, int piece, int victim, Bitboard occupied) {
  const int from = move_from(m), to = move_to(m);
  if (!(m & MOVE_SPECIAL)) {
    if (victim != EMPTY) count_capture(c, from, to, piece, victim, occupied);
    else count_step(c, from, to, piece, piece, EMPTY, occupied);
  } else if (piece == WHITE_KING || piece == BLACK_KING) {  // castling, with the rook beside
    count_castling(c, from, to, castling_rook_from(from, to), castling_rook_to(from, to), occupied);
  } else if (rank_of(to) == 0 || rank_of(to) == 7) {  // a promotion
    count_step(c, from, to, piece, position.board[to], victim, occupied);
  } else {  // en passant, or a double step that gives the right to it
    count_last_move(c, occupied);
  }
}

}  // namespace tobrik
