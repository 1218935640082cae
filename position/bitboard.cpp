#include "position/bitboard.h"

#include "position/magics.h"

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

}  // namespace tobrik
