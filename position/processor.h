// What the engine takes from the processor beyond portable C++, all of it here, each with the
// portable code that stands in for it: a population count instruction, chosen when the
// program starts (x86-64 has had one only since 2008), and the search's move picking four
// entries at a time with SSE2. A build with TOBRIK_PORTABLE defined (the CMake option of that
// name), or for any other processor, uses the portable code alone; the results are the same.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "position/move.h"

// ThreadSanitizer instruments the loader's choice between the copies, which runs before it
// is ready: a build with it has one copy.
#if defined(__SANITIZE_THREAD__)
#define TOBRIK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TOBRIK_THREAD_SANITIZER 1
#endif
#endif

#if !defined(TOBRIK_PORTABLE) && !defined(TOBRIK_THREAD_SANITIZER) && defined(__GNUC__) && defined(__x86_64__)
// Compiles a function twice, with and without the population count instruction; the loader
// picks the one the processor can run. Such a function must have external linkage (a clone
// resolved at load time must be a symbol the program exports).
#define TOBRIK_POPCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define TOBRIK_POPCOUNT_CLONES
#endif

#if !defined(TOBRIK_PORTABLE) && defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <emmintrin.h>
#define TOBRIK_WIDE_PICKING 1
#else
#define TOBRIK_WIDE_PICKING 0
#endif

namespace tobrik {

#if TOBRIK_WIDE_PICKING
// Four unsigned 32-bit words from p as signed lanes in the same order: the top bit flipped.
inline __m128i signed_lanes(const void* p) {
  return _mm_xor_si128(_mm_loadu_si128(static_cast<const __m128i*>(p)), _mm_set1_epi32(INT32_MIN));
}

// The lane-wise greater of two sets of signed lanes: b with the bits where a differs
// flipped in the lanes where a is greater.
inline __m128i greater_lanes(__m128i a, __m128i b) {
  return _mm_xor_si128(b, _mm_and_si128(_mm_xor_si128(a, b), _mm_cmpgt_epi32(a, b)));
}

// The index of the greatest of the n (at least 8) unsigned 32-bit words from p, four at a
// time: the greatest value first, then where it is. The last group of four overlaps the one
// before it when n is no multiple of four; that changes neither step. -1 never happens (the
// value came from the words), but tells the caller to look for itself.
inline int index_of_greatest_word(const void* p, int n) {
  const char* const words = static_cast<const char*>(p);
  const int tail = n - 4;
  __m128i top = signed_lanes(words + 4 * tail), other = signed_lanes(words);
  int i = 4;
  for (; i + 4 < tail; i += 8) {
    top = greater_lanes(signed_lanes(words + 4 * i), top);
    other = greater_lanes(signed_lanes(words + 4 * (i + 4)), other);
  }
  if (i < tail) top = greater_lanes(signed_lanes(words + 4 * i), top);
  top = greater_lanes(other, top);
  top = greater_lanes(_mm_shuffle_epi32(top, 0x4E), top);  // the halves swapped
  top = greater_lanes(_mm_shuffle_epi32(top, 0xB1), top);  // the pairs swapped
  top = _mm_xor_si128(top, _mm_set1_epi32(INT32_MIN));     // the value itself in every lane
  for (int q = 0;; q += 4) {
    if (q > tail) q = tail;
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * q));
    const int lanes = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(here, top)));
    if (lanes) return q + std::countr_zero(static_cast<unsigned>(lanes));  // bit i: word q + i
    if (q == tail) return -1;
  }
}
#endif

// The same as bring_best_to_top, for the long slices of a full-width node, out of line; with
// SSE2 four entries at a time: on a little-endian processor an entry's 32 bits are its sort
// value (move code low, key high).
[[gnu::noinline]] inline void bring_best_to_top_wide(MoveEntry* first, MoveEntry* last) {
#if TOBRIK_WIDE_PICKING
  static_assert(sizeof(MoveEntry) == 4 && offsetof(MoveEntry, key) == 2);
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

}  // namespace tobrik
