// Pseudo-legal move generation onto the shared move stack, with 16-bit ordering keys.
#pragma once

#include <cstdint>

#include "position/capacity.h"
#include "position/move.h"

namespace tobrik {

struct move_entry {
  Move move;
  uint16_t key;
};

inline move_entry move_stack[MOVE_STACK_SIZE];
inline int move_sp;  // first free entry

// Ordering counters by from * 64 + to; kept below 512 at rest (the search rescales them).
inline uint16_t history[4096];

inline uint16_t gen_threshold;

// Base keys are multiples of 512: the capture victim's value, less the mover's when the
// destination is attacked.
inline constexpr uint16_t order_value[13] = {0,    0,    4608, 2560, 1536, 1536, 512,
                                             0,    4608, 2560, 1536, 1536, 512};
constexpr uint16_t QUIET_KEY = 5120;
constexpr uint16_t CAPTURE_KEY = 5632;

// Appends the moves of the side to move whose base key reaches the threshold (promotions
// and castling always). Needs the attack maps of the current position.
void generate_moves(uint16_t threshold);

// Ascending by key, then by move code; a comparator for qsort.
int compare_moves(const void* a, const void* b);
// Sorts a slice of the move stack in the order of compare_moves.
void sort_moves(move_entry* first, move_entry* last);

}  // namespace tobrik
