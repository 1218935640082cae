#include "position/bitboard.h"

#include "position/magics.h"
#include "position/make_move.h"

namespace tobrik {

namespace {

// The subsets of one ray's blocking squares (the ray without its last square), each with the
// attacks along the ray it gives: the ray up to and including its nearest occupied square.
struct RaySubsets {
  int count = 0;
  Bitboard occupancy[64]{}, attacks[64]{};
};

constexpr void ray_subsets(int s, int b, RaySubsets& out) {
  const ray& r = rays[s][b];
  const int blockers = r.length > 0 ? r.length - 1 : 0;
  out.count = 1 << blockers;
  for (int sub = 0; sub < out.count; sub++) {
    Bitboard occ = 0, att = 0;
    for (int i = 0; i < blockers; i++)
      if (sub & (1 << i)) occ |= bit(r.squares[i]);
    for (int i = 0; i < r.length; i++) {
      att |= bit(r.squares[i]);
      if (occ & bit(r.squares[i])) break;
    }
    out.occupancy[sub] = occ;
    out.attacks[sub] = att;
  }
}

// Every occupancy of the four rays' blocking squares is one subset of each ray, so the
// table is filled by four nested loops, one per ray.
constexpr uint32_t fill(SliderTables& t, SliderTable* entries, const uint64_t* magics,
                        const uint8_t (&bits)[4], uint32_t offset) {
  RaySubsets r[4];
  for (int s = 0; s < 64; s++) {
    SliderTable& e = entries[s];
    for (int d = 0; d < 4; d++) ray_subsets(s, bits[d], r[d]);
    e.mask = r[0].occupancy[r[0].count - 1] | r[1].occupancy[r[1].count - 1] |
             r[2].occupancy[r[2].count - 1] | r[3].occupancy[r[3].count - 1];
    e.magic = magics[s];
    e.shift = static_cast<uint8_t>(64 - std::popcount(e.mask));
    e.offset = offset;
    for (int a = 0; a < r[0].count; a++)
      for (int b = 0; b < r[1].count; b++)
        for (int c = 0; c < r[2].count; c++) {
          const Bitboard occ = r[0].occupancy[a] | r[1].occupancy[b] | r[2].occupancy[c];
          const Bitboard att = r[0].attacks[a] | r[1].attacks[b] | r[2].attacks[c];
          for (int d = 0; d < r[3].count; d++)
            t.attacks[offset + (((occ | r[3].occupancy[d]) * e.magic) >> e.shift)] =
                att | r[3].attacks[d];
        }
    offset += uint32_t{1} << (64 - e.shift);
  }
  return offset;
}

// The tables, filled while compiling.
constexpr SliderTables make_slider_tables() {
  SliderTables t{};
  const uint32_t end = fill(t, t.rook, rook_magic_numbers, straight_dir_bits, 0);
  fill(t, t.bishop, bishop_magic_numbers, diagonal_dir_bits, end);
  return t;
}

}  // namespace

constexpr SliderTables slider_tables = make_slider_tables();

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
  // A slider attacks differently when the nearest square along one of its rays whose
  // occupancy changed is one it saw before the move: whether that square was its blocker or
  // lay open, everything nearer is as it was.
  const Sliders sliders;
  Bitboard straight = 0, diagonal = 0;
  for (Bitboard b = occupied ^ after; b;) {
    const int s = pop_square(b);
    straight |= sliders.seeing_straight(s, occupied);
    diagonal |= sliders.seeing_diagonal(s, occupied);
  }
  recount_straight(c, straight & ~changed, occupied, after);
  recount_diagonal(c, diagonal & ~changed, occupied, after);
}

void count_castling(AttackCounts (&c)[2], int king_from, int king_to, int rook_from, int rook_to,
                    Bitboard occupied) {
  // The king's and the rook's own attacks, then the other sliders that can see differently.
  // All four squares lie on the edge of the board, so a file or a diagonal that reaches one
  // of them ends there: whatever stands on it now, a slider along such a line attacks up to
  // that square as before. Only along the back rank itself does a line go on past them, so
  // only the rooks and queens on that rank are recounted (along files and ranks).
  const Bitboard after = occupied_squares();
  const int king = position.board[king_to];
  const int side = colour_of[king];
  const Bitboard movers = bit(king_from) | bit(king_to) | bit(rook_from) | bit(rook_to);
  replace_attacks(c[side], piece_attacks(king, king_from, occupied), piece_attacks(king, king_to, after));
  replace_attacks(c[side], rook_attacks(rook_from, occupied), rook_attacks(rook_to, after));
  const Bitboard back_rank = RANK_1 << rank_of(king_from);
  const Bitboard straight = straight_sliders(0) | straight_sliders(1);
  recount_straight(c, straight & back_rank & ~movers, occupied, after);
}

}  // namespace tobrik
