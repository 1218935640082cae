// Pseudo-legal move generation onto the shared move stack, with 16-bit ordering keys.
#pragma once

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "position/capacity.h"
#include "position/move.h"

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

#ifdef __SSE2__
// The sort values of the four entries from p as four signed lanes: an entry's 32 bits are
// its sort value (move code low, key high), and flipping the top bit makes the signed order
// of the lanes that of the values (a key with the hash move's mark reaches bit 15).
inline __m128i signed_sort_values(const move_entry* p) {
  static_assert(sizeof(move_entry) == 4 && offsetof(move_entry, key) == 2);
  return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi32(INT32_MIN));
}

// The lane-wise greater of two sets of signed lanes: b with the bits where a differs
// flipped in the lanes where a is greater.
inline __m128i greater_lanes(__m128i a, __m128i b) {
  return _mm_xor_si128(b, _mm_and_si128(_mm_xor_si128(a, b), _mm_cmpgt_epi32(a, b)));
}
#endif

// The same as bring_best_to_top, out of line and four entries at a time for the long slices
// of a full-width node: the greatest value first, then where it is. The last group of four
// overlaps the one before it when the length is no multiple of four; that changes neither step.
[[gnu::noinline]] inline void bring_best_to_top_wide(move_entry* first, move_entry* last) {
#ifdef __SSE2__
  if (last - first >= 8) {
    move_entry* const tail = last - 4;
    __m128i top = signed_sort_values(tail), other = signed_sort_values(first);
    const move_entry* p = first + 4;
    for (; p + 4 < tail; p += 8) {
      top = greater_lanes(signed_sort_values(p), top);
      other = greater_lanes(signed_sort_values(p + 4), other);
    }
    if (p < tail) top = greater_lanes(signed_sort_values(p), top);
    top = greater_lanes(other, top);
    top = greater_lanes(_mm_shuffle_epi32(top, 0x4E), top);  // the halves swapped
    top = greater_lanes(_mm_shuffle_epi32(top, 0xB1), top);  // the pairs swapped
    top = _mm_xor_si128(top, _mm_set1_epi32(INT32_MIN));     // the value itself in every lane
    for (move_entry* q = first;; q += 4) {
      if (q > tail) q = tail;
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
      const int lanes = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(here, top)));
      if (lanes) {  // bit i: entry q + i has the greatest value
        std::swap(q[std::countr_zero(static_cast<unsigned>(lanes))], last[-1]);
        return;
      }
      if (q == tail) break;  // never: the value came from the slice; the plain pass decides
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
