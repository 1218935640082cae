// Zobrist keys of the pieces, and the Park-Miller minimal standard generator they come from.
#pragma once

#include <array>
#include <cstdint>

namespace tobrik {

// The minimal standard generator: state times 16807 modulo 2^31 - 1, in Schrage's form so
// that nothing overflows 32 bits. A state in 1 .. 2147483646 stays in that range.
class Random {
 public:
  constexpr explicit Random(int32_t state = 1) : state_(state) {}
  // Advances the state by one step and returns the new one.
  constexpr int32_t next() {
    const int32_t hi = state_ / 127773;
    const int32_t lo = state_ - hi * 127773;
    int32_t s = 16807 * lo - 2836 * hi;
    if (s < 0) s += 2147483647;
    state_ = s;
    return s;
  }
  constexpr int32_t state() const { return state_; }

 private:
  int32_t state_;
};

// The key of each piece code (1..12) on each square: the little-endian word of four
// consecutive generator bytes (the low byte of each step), 3072 steps from the state 1 in
// piece-code and square order. The empty square's keys (code 0) are 0.
constexpr std::array<std::array<uint32_t, 64>, 13> make_piece_keys() {
  std::array<std::array<uint32_t, 64>, 13> keys{};
  Random random(1);
  for (int p = 1; p < 13; p++)
    for (int s = 0; s < 64; s++)
      for (int byte = 0; byte < 4; byte++)
        keys[p][s] |= static_cast<uint32_t>(random.next() & 0xFF) << (8 * byte);
  return keys;
}
inline constexpr std::array<std::array<uint32_t, 64>, 13> piece_keys = make_piece_keys();

// A second, independent key of each piece code on each square (splitmix64 from a fixed seed),
// for tables larger than the 32-bit key can address: the UCI program's. The empty square's
// keys are 0.
constexpr std::array<std::array<uint32_t, 64>, 13> make_wide_keys() {
  std::array<std::array<uint32_t, 64>, 13> keys{};
  uint64_t state = 0x7B0B1C0FFEE15EEDULL;
  for (int p = 1; p < 13; p++)
    for (int s = 0; s < 64; s++) {
      uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
      keys[p][s] = static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
    }
  return keys;
}
inline constexpr std::array<std::array<uint32_t, 64>, 13> wide_keys = make_wide_keys();

// Both keys of each piece code on each square in one word, the second above the first, so
// that the position keeps both with the same one exclusive or per piece.
constexpr std::array<std::array<uint64_t, 64>, 13> make_both_keys() {
  std::array<std::array<uint64_t, 64>, 13> keys{};
  for (int p = 0; p < 13; p++)
    for (int s = 0; s < 64; s++) keys[p][s] = uint64_t{wide_keys[p][s]} << 32 | piece_keys[p][s];
  return keys;
}
inline constexpr std::array<std::array<uint64_t, 64>, 13> both_keys = make_both_keys();

// The key of a side to move: bit 0 is set when White is to move.
constexpr uint32_t side_key(int ply) { return static_cast<uint32_t>((ply & 1) ^ 1); }

}  // namespace tobrik
