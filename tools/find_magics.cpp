// tobrik-find-magics: searches the multipliers of the slider attack tables and prints them as
// the header position/magics.h. The tables of position/bitboard.cpp index the attacks of a
// rook or bishop on square s by ((occupied & mask) * magic) >> (64 - bits), where mask holds
// the squares whose occupancy matters (the rays without their last square) and bits is the
// number of those squares; a multiplier is good when no two occupancies with different
// attacks meet in one index. The search is a fixed sequence of sparse random numbers, so the
// output is the same on every run.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "position/bitboard.h"

namespace {

using Bitboard = uint64_t;

uint64_t state = 0x9E3779B97F4A7C15ULL;
// xorshift64*, and the AND of three draws: a sparse number.
uint64_t next() {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 2685821657736338717ULL;
}
uint64_t sparse() { return next() & next() & next(); }

// The rays of the given direction bits: the attacks for an occupancy, and the relevant mask.
Bitboard attacks(int s, Bitboard occupied, const uint8_t (&bits)[4]) {
  Bitboard a = 0;
  for (uint8_t b : bits) {
    const tobrik::Ray& r = tobrik::rays[s][b];
    for (int i = 0; i < r.length; i++) {
      a |= Bitboard{1} << r.squares[i];
      if (occupied & (Bitboard{1} << r.squares[i])) break;
    }
  }
  return a;
}
Bitboard relevant(int s, const uint8_t (&bits)[4]) {
  Bitboard m = 0;
  for (uint8_t b : bits) {
    const tobrik::Ray& r = tobrik::rays[s][b];
    for (int i = 0; i + 1 < r.length; i++) m |= Bitboard{1} << r.squares[i];
  }
  return m;
}

uint64_t find(int s, const uint8_t (&bits)[4]) {
  const Bitboard mask = relevant(s, bits);
  const int n = std::popcount(mask);
  std::vector<Bitboard> occ, att;
  Bitboard sub = 0;
  do {  // every subset of the mask (carry-rippler)
    occ.push_back(sub);
    att.push_back(attacks(s, sub, bits));
    sub = (sub - mask) & mask;
  } while (sub);
  std::vector<Bitboard> table(size_t{1} << n);
  std::vector<int> epoch(size_t{1} << n, 0);
  for (int attempt = 1;; attempt++) {
    const uint64_t magic = sparse();
    if (std::popcount((mask * magic) >> 56) < 6) continue;
    bool good = true;
    for (size_t i = 0; i < occ.size() && good; i++) {
      const size_t index = (occ[i] * magic) >> (64 - n);
      if (epoch[index] != attempt) {
        epoch[index] = attempt;
        table[index] = att[i];
      } else if (table[index] != att[i]) {
        good = false;
      }
    }
    if (good) return magic;
  }
}

}  // namespace

int main() {
  std::puts("// Multipliers of the slider attack tables, printed by tools/find_magics.cpp.");
  std::puts("#pragma once\n\n#include <cstdint>\n\nnamespace tobrik {\n");
  const char* names[] = {"rook_magic_numbers", "bishop_magic_numbers"};
  for (int piece = 0; piece < 2; piece++) {
    std::printf("inline constexpr uint64_t %s[64] = {\n", names[piece]);
    for (int s = 0; s < 64; s++) {
      const uint64_t m = find(s, piece == 0 ? tobrik::STRAIGHT_DIRECTIONS : tobrik::DIAGONAL_DIRECTIONS);
      std::printf("%s0x%016llxULL,%s", s % 3 == 0 ? "    " : " ", static_cast<unsigned long long>(m),
                  s % 3 == 2 || s == 63 ? "\n" : "");
    }
    std::puts("};\n");
  }
  std::puts("}  // namespace tobrik");
  return 0;
}
