// Pseudo-legal move generation onto the shared move stack, with 16-bit ordering keys.
#pragma once

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "position/capacity.h"
#include "position/move.h"
#include "position/processor.h"

namespace tobrik {

struct move_entry {
  Move move;
  uint16_t key;
};

inline move_entry move_stack[MOVE_STACK_SIZE + MOVE_STACK_SLACK];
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

// The same moves and keys as generate_moves, in an order of their own, from the piece sets;
// attacked holds the squares the side not to move attacks. A position whose moves would not
// fit the room of the stack gets generate_moves' own (which drops what does not fit).
// With a threshold that no quiet move passes, only the enemy pieces on the squares of reach
// (those the side to move attacks) are looked at as victims.
void generate_search_moves(uint16_t threshold, uint64_t attacked, uint64_t reach = ~uint64_t{0});

// Ascending by key, then by move code; a comparator for qsort.
int compare_moves(const void* a, const void* b);
// Sorts a slice of the move stack in the order of compare_moves.
void sort_moves(move_entry* first, move_entry* last);

// The order of compare_moves as one number: the key above the move code (no move code
// reaches bit 15, so the signed and unsigned readings of a code agree).
inline uint32_t sort_value(const move_entry& e) { return uint32_t{e.key} << 16 | e.move; }

// The entry of the slice that sorts last (the one a sorted slice has on top).
inline move_entry* best_entry(move_entry* first, move_entry* last) {
  move_entry* best = last - 1;
  uint32_t best_value = sort_value(*best);
  for (move_entry* e = first; e < last - 1; e++) {
    const uint32_t v = sort_value(*e);
    if (v > best_value) {
      best_value = v;
      best = e;
    }
  }
  return best;
}

// Swaps the entry that sorts last to the top of the slice, so that a node can take its moves
// in sorted order without sorting them all.
inline void bring_best_to_top(move_entry* first, move_entry* last) { std::swap(*best_entry(first, last), last[-1]); }

// The same as bring_best_to_top for the long slices of a full-width node, out of line; with
// SSE2, four entries at a time: on a little-endian processor an entry's 32 bits are its sort
// value (move code low, key high).
[[gnu::noinline]] inline void bring_best_to_top_wide(move_entry* first, move_entry* last) {
#if TOBRIK_WIDE_PICKING
  static_assert(sizeof(move_entry) == 4 && offsetof(move_entry, key) == 2);
  if (last - first >= 8) {
    const int i = index_of_greatest_word(first, static_cast<int>(last - first));
    if (i >= 0) {
      std::swap(first[i], last[-1]);
      return;
    }
  }
#endif
  bring_best_to_top(first, last);
}

// The move of the entry that sorts last, taken out of the slice: the top entry takes its place.
inline Move take_best(move_entry* first, move_entry* last) {
  move_entry* const best = best_entry(first, last);
  const Move m = best->move;
  *best = last[-1];
  return m;
}

}  // namespace tobrik
