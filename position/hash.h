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

// The same keys by piece code 0..12 and square, with the empty square's keys 0.
inline uint32_t piece_keys[PIECE_CODES][64];
// The XOR of the keys of the pieces on the board, kept with the board (sync_board_sets).
inline uint32_t piece_key;

// Key of the position at each ply of the current line, game and search together.
inline uint32_t hash_history[HASH_HISTORY_SIZE];

int32_t next_random();
void fill_zobrist();

// The key of the pieces and the side to move: bit 0 is set when White is to move.
inline uint32_t hash_key() { return piece_key ^ static_cast<uint32_t>((ply & 1) ^ 1); }

}  // namespace tobrik
