// Making and unmaking moves through the byte undo log.
#pragma once

#include <cstdint>

#include "position/capacity.h"
#include "position/move.h"

namespace tobrik {

// A record: the mark, then pairs (old value, location) for every byte the move changed.
constexpr uint8_t UNDO_MARK = 0xFF;

inline uint8_t undo_log[UNDO_LOG_SIZE];
inline int undo_sp;  // first free byte

// Rights cleared by a move from or to each square.
inline constexpr uint8_t castle_mask[64] = {
    2, 0, 0, 0, 0, 0, 0, 8,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,  3, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,  1, 0, 0, 0, 0, 0, 0, 4,
};

// The key of the pieces and the sum of the square values before the move made at each ply,
// for unmake_move to put back.
struct BoardSums {
  uint32_t key;
  int32_t value;
};
inline BoardSums board_sums_before[HASH_HISTORY_SIZE];

void make_move(Move m);
void unmake_move();

}  // namespace tobrik
