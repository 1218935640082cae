#include "position/attacks.h"

#include <cstring>

#include "position/bitboard.h"
#include "position/position.h"

namespace tobrik {

namespace {

// Byte k of entry b is bit k of b: eight squares of a set, one byte each.
constexpr std::array<uint64_t, 256> bytes_of_bits = [] {
  std::array<uint64_t, 256> t{};
  for (int b = 0; b < 256; b++)
    for (int k = 0; k < 8; k++)
      if (b & (1 << k)) t[b] |= uint64_t{1} << (8 * k);
  return t;
}();

void fill_side(side_info& info, int side) {
  const AttackCounts c = count_attacks(side);
  for (int f = 0; f < 8; f++) {
    uint64_t counts = 0;  // the eight squares of file f, one count per byte
    for (int i = 0; i < 5; i++) counts += bytes_of_bits[(c.plane[i] >> (8 * f)) & 0xFF] << i;
    std::memcpy(info.attacks + 8 * f, &counts, 8);
    info.pawns[f + 1] = static_cast<uint8_t>(
        std::popcount((pieces(side, WHITE_PAWN) >> (8 * f)) & 0xFF));
  }
  info.pawns[0] = info.pawns[9] = 0;
  info.king_square = king_square_of(side);
}

}  // namespace

void compute_attacks() {
  friends = &sides[(ply & 1) ^ 1];
  enemies = &sides[ply & 1];
  fill_side(sides[0], 0);
  fill_side(sides[1], 1);
}

}  // namespace tobrik
