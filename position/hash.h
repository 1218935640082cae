// Zobrist keys of the position and the Park-Miller minimal standard generator.
#pragma once

#include <cstdint>

#include "position/capacity.h"
#include "position/position.h"

namespace tobrik {

inline int32_t rand_seed = 1;

// 12 x 64 keys of 32 bits, piece code 1..12 by square; each key is the little-endian word
// of four consecutive generator bytes.
inline uint32_t zobrist[12][64];

// Key of the position at each ply of the current line, game and search together.
inline uint32_t hash_history[HASH_HISTORY_SIZE];

int32_t next_random();
void fill_zobrist();

inline uint32_t hash_key() {
  uint32_t key = 0;
  for (uint64_t occupied = occupied_squares(); occupied;) {
    const int s = pop_square(occupied);
    key ^= zobrist[position.board[s] - 1][s];
  }
  return key ^ static_cast<uint32_t>((ply & 1) ^ 1);
}

}  // namespace tobrik
