// The 16-bit move code, and a move with its ordering key as the generator writes it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tobrik {

// To-square bits 0-5, from-square bits 6-11, MOVE_SPECIAL bit 12, promotion index bits 13-14
// into "QRBN". 0 means no move.
using Move = uint16_t;

constexpr Move MOVE_SPECIAL = 4096;
constexpr int PROMOTION_SHIFT = 13;
constexpr Move SQUARES_MASK = 0x0FFF;  // from and to: the index of the history counters

inline constexpr char PROMOTION_LETTERS[] = "QRBN";

// The move's to-square, from-square and promotion index (0, the queen, for other moves).
constexpr int move_to(Move m) { return m & 63; }
constexpr int move_from(Move m) { return (m >> 6) & 63; }
constexpr int promotion_index(Move m) { return (m >> PROMOTION_SHIFT) & 3; }
// The plain move from one square to another.
constexpr Move make_move_code(int from, int to) { return static_cast<Move>(from * 64 + to); }

// Castling is the king's move with MOVE_SPECIAL.
constexpr Move WHITE_SHORT_CASTLING = 6192;  // e1g1
constexpr Move WHITE_LONG_CASTLING = 6160;   // e1c1
constexpr Move BLACK_SHORT_CASTLING = 6647;  // e8g8
constexpr Move BLACK_LONG_CASTLING = 6615;   // e8c8

// A generated move and its ordering key: the higher the key, the sooner the move is tried.
struct MoveEntry {
  Move move;
  uint16_t key;
};

// The order in which moves are tried, as one number: the key above the move code (no move
// code reaches bit 15). Of two entries the one with the greater value comes first.
constexpr uint32_t sort_value(const MoveEntry& e) { return uint32_t{e.key} << 16 | e.move; }

// The entry of a non-empty slice that is tried first.
inline MoveEntry* best_entry(MoveEntry* first, MoveEntry* last) {
  MoveEntry* best = last - 1;
  uint32_t best_value = sort_value(*best);
  for (MoveEntry* e = first; e < last - 1; e++) {
    const uint32_t v = sort_value(*e);
    if (v > best_value) {
      best_value = v;
      best = e;
    }
  }
  return best;
}

// Swaps the entry tried first to the top of the slice, so that a node takes its moves in
// order without sorting them all.
inline void bring_best_to_top(MoveEntry* first, MoveEntry* last) { std::swap(*best_entry(first, last), last[-1]); }

// The move of the entry tried first, taken out of the slice: the top entry takes its place.
inline Move take_best(MoveEntry* first, MoveEntry* last) {
  MoveEntry* const best = best_entry(first, last);
  const Move m = best->move;
  *best = last[-1];
  return m;
}

// Sorts a slice so that the entry tried first is on top (ascending sort values). No move
// appears twice in a slice, so the order is total.
inline void sort_moves(MoveEntry* first, MoveEntry* last) {
  std::sort(first, last, [](const MoveEntry& a, const MoveEntry& b) { return sort_value(a) < sort_value(b); });
}

}  // namespace tobrik
