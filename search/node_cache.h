// What the quiescence search works out for a position before it looks at its moves: both
// sides' attack counts and their control term, its static terms, its captures and its king
// guard. In a large quiescence search the same position comes back often (two captures
// taken in either order, an iteration that meets the leaves of the one before), and a search
// keeps what it found for the last positions met in a cache of its own, each in the slot its
// key addresses. What an entry holds depends on the position alone, but for the static terms
// (the search's square values and noise) and the captures' keys (the history counters),
// which carry the number of the search and the version of the counters they belong to.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

#include "position/attacks.h"
#include "position/move.h"
#include "position/position.h"

namespace tobrik {

constexpr int NODE_CACHE_BITS = 13;
// The most captures an entry keeps; a position with more generates them every time.
constexpr int CACHED_CAPTURES = 16;
// An entry's capture count before its captures are generated, or when they do not fit.
constexpr uint8_t CAPTURES_UNKNOWN = 0xFF;

// The key of a position as the cache tells positions apart: the pieces' key (both halves)
// with the side to move in its lowest bit and the variant's own key mixed in (variant_key),
// as the counts depend on the variant and the captures on the side to move too.
constexpr uint64_t node_cache_key(uint64_t piece_key, int side, uint64_t variant_key) {
  return piece_key ^ variant_key ^ static_cast<uint64_t>(side);
}
constexpr uint64_t variant_key(bool knightmate) { return knightmate ? 0xD1B54A32D192ED02ULL : 0; }

struct alignas(64) CachedNode {
  uint64_t key;
  Bitboard occupied;  // checked beside the key
  BothCounts counts;
  KingGuard guard;  // kept with the captures
  int32_t control;         // the control term of the counts
  int32_t terms;           // the static terms of the position (evaluate.h),
  uint16_t terms_search;   // in the search of this number (0: in none)
  uint8_t castle_flags;    // the rights the captures were generated with
  uint8_t capture_count;   // CAPTURES_UNKNOWN, or the number of captures kept
  // The captures in the generator's order, with their keys as the history counters of this
  // version gave them (0: none).
  uint32_t history_version;
  MoveEntry captures[CACHED_CAPTURES];
};

static_assert(sizeof(CachedNode) == 192, "an entry fills three cache lines");
static_assert(std::is_trivially_default_constructible_v<CachedNode>, "zero bytes make an entry");

class NodeCache {
 public:
  // Every entry starts as zero bytes, which hold no position a search meets: their key and
  // occupancy are those of an empty board with White to move in normal chess, never a child
  // of a move. The memory comes zeroed from the system, so that a cache costs nothing until
  // its entries are used (one is made with every search object, and a short search uses few).
  NodeCache() : memory_(zeroed_memory()) {
    // The first entry at a cache line's start.
    const auto address = reinterpret_cast<std::uintptr_t>(memory_.get());
    entries_ = reinterpret_cast<CachedNode*>((address + alignof(CachedNode) - 1) & ~(alignof(CachedNode) - 1));
  }
  NodeCache(const NodeCache&) = delete;
  NodeCache& operator=(const NodeCache&) = delete;
  // Forgets the static terms of every entry (before search numbers come round again).
  void forget_terms() {
    for (size_t i = 0; i < ENTRIES; i++) entries_[i].terms_search = 0;
  }
  // Forgets the history counters' version of every entry (before versions come round again).
  void forget_history_versions() {
    for (size_t i = 0; i < ENTRIES; i++) entries_[i].history_version = 0;
  }
  // The slot of a key: its top bits.
  CachedNode& slot(uint64_t key) { return entries_[key >> (64 - NODE_CACHE_BITS)]; }

 private:
  static constexpr size_t ENTRIES = size_t{1} << NODE_CACHE_BITS;
  // The cache's memory, zeroed, with room to put the first entry at a cache line's start;
  // it throws before anything is built that would need taking down.
  static void* zeroed_memory() {
    void* memory = std::calloc(ENTRIES * sizeof(CachedNode) + alignof(CachedNode), 1);
    if (!memory) throw std::bad_alloc();
    return memory;
  }
  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  std::unique_ptr<void, Free> memory_;
  CachedNode* entries_;
};

}  // namespace tobrik
