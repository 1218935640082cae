// The slider attack tables of bitboard.h, filled while compiling.
#include "position/bitboard.h"

#include "position/magics.h"

namespace tobrik {

namespace {

// The subsets of one ray's blocking squares (the ray without its last square), each with the
// attacks along the ray it gives: the ray up to and including its nearest occupied square.
struct RaySubsets {
  int count = 0;
  Bitboard occupancy[64]{}, attacks[64]{};
};

constexpr void ray_subsets(int s, int b, RaySubsets& out) {
  const Ray& r = rays[s][b];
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
  const uint32_t end = fill(t, t.rook, rook_magic_numbers, STRAIGHT_DIRECTIONS, 0);
  fill(t, t.bishop, bishop_magic_numbers, DIAGONAL_DIRECTIONS, end);
  return t;
}

}  // namespace

constexpr SliderTables slider_tables = make_slider_tables();

}  // namespace tobrik
