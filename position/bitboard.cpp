#include "position/bitboard.h"

#include "position/magics.h"
#include "position/make_move.h"

namespace tobrik {

SliderTable rook_tables[64];
SliderTable bishop_tables[64];
Bitboard slider_attack_table[102400 + 5248];

namespace {

// The attacks along the given directions for one occupancy: each whole ray, less what lies
// behind its nearest blocker (the blocker's own ray in the same direction). The directions
// of bits 0 to 3 run towards higher squares, so their nearest blocker is the lowest one.
Bitboard ray_attacks(int s, Bitboard occupied, const uint8_t (&bits)[4]) {
  Bitboard a = 0;
  for (uint8_t b : bits) {
    Bitboard r = ray_squares[s][b];
    if (const Bitboard blockers = r & occupied)
      r &= ~ray_squares[b < 4 ? std::countr_zero(blockers) : last_square(blockers)][b];
    a |= r;
  }
  return a;
}

// The squares whose occupancy can change the attacks: each ray without its last square.
Bitboard blocker_mask(int s, const uint8_t (&bits)[4]) {
  Bitboard m = 0;
  for (uint8_t b : bits) m |= ray_squares[s][b] & ~bit(rays[s][b].squares[rays[s][b].length - 1]);
  return m;
}

uint32_t fill(SliderTable* tables, const uint64_t* magics, const uint8_t (&bits)[4], uint32_t offset) {
  for (int s = 0; s < 64; s++) {
    SliderTable& t = tables[s];
    t.mask = blocker_mask(s, bits);
    t.magic = magics[s];
    t.shift = static_cast<uint8_t>(64 - std::popcount(t.mask));
    t.offset = offset;
    Bitboard sub = 0;
    do {  // every subset of the mask, by the carry-rippler trick
      slider_attack_table[offset + ((sub * t.magic) >> t.shift)] = ray_attacks(s, sub, bits);
      sub = (sub - t.mask) & t.mask;
    } while (sub);
    offset += uint32_t{1} << (64 - t.shift);
  }
  return offset;
}

// Fills the slider tables before anything runs.
const bool slider_tables_filled = [] {
  const uint32_t end = fill(rook_tables, rook_magic_numbers, straight_dir_bits, 0);
  fill(bishop_tables, bishop_magic_numbers, diagonal_dir_bits, end);
  return true;
}();

}  // namespace

void count_last_move(AttackCounts (&c)[2], Bitboard occupied) {
  const Bitboard after = occupied_squares();
  // The squares of the newest undo record, with what stood there before the move (the
  // record lists a square's oldest value first).
  int mark = undo_sp - 1;
  while (undo_log[mark] != UNDO_MARK) mark -= 2;
  Bitboard changed = 0;
  for (int i = mark + 1; i < undo_sp; i += 2) {
    const int s = undo_log[i + 1];
    if (s >= 64 || (changed & bit(s))) continue;
    changed |= bit(s);
    const int before = undo_log[i], now = position.board[s];
    if (before != EMPTY) remove_attacks(c[colour_of[before]], piece_attacks(before, s, occupied));
    if (now != EMPTY) add_attacks(c[colour_of[now]], piece_attacks(now, s, after));
  }
  const Bitboard straight = straight_sliders(0) | straight_sliders(1);
  const Bitboard diagonal = diagonal_sliders(0) | diagonal_sliders(1);
  // A slider attacks differently when the nearest square along one of its rays whose
  // occupancy changed is one it saw before the move: whether that square was its blocker or
  // lay open, everything nearer is as it was.
  Bitboard seeing = 0;
  for (Bitboard b = occupied ^ after; b;) {
    const int s = pop_square(b);
    seeing |= (rook_attacks(s, occupied) & straight) | (bishop_attacks(s, occupied) & diagonal);
  }
  for (seeing &= ~changed; seeing;) {
    const int s = pop_square(seeing);
    const int p = position.board[s];
    AttackCounts& counts = c[colour_of[p]];
    remove_attacks(counts, piece_attacks(p, s, occupied));
    add_attacks(counts, piece_attacks(p, s, after));
  }
}

void count_capture(AttackCounts (&c)[2], int from, int to, int piece, int victim, Bitboard occupied) {
  const Bitboard after = occupied & ~bit(from);
  const int side = colour_of[piece];
  remove_attacks(c[side], piece_attacks(piece, from, occupied));
  add_attacks(c[side], piece_attacks(piece, to, after));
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

}  // namespace tobrik
