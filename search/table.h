// The transposition table: one entry per slot, addressed by the upper half of a position's
// key and checked by the lower half. The opening book lives in the same memory.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "position/bitboard.h"
#include "position/move.h"

namespace tobrik {

enum Bound : int8_t { UPPER_BOUND = -1, EXACT_BOUND = 0, LOWER_BOUND = 1 };

struct TableEntry {
  uint16_t check;  // the low 16 bits of the key
  uint16_t move;   // the best move found there; 0 when the node had no legal move
  int16_t score;   // the node's fail-soft result
  int8_t bound;    // LOWER_BOUND: the node failed high; UPPER_BOUND: it failed low
  int8_t depth;    // the remaining depth it was searched with
};
static_assert(sizeof(TableEntry) == 8);

// A book move: the key of the position, the move and its weight.
struct BookEntry {
  uint32_t key;
  uint16_t move;
  uint16_t weight;
};
static_assert(sizeof(BookEntry) == 8);

union TableSlot {
  TableEntry entry;
  BookEntry book;
};

class TranspositionTable {
 public:
  static constexpr int SLOTS = 2000000;      // 16,000,000 bytes
  static constexpr int SLOTS_USED = 65536;   // the slot is the key's upper 16 bits

  TranspositionTable();

  // The entry of a position's key.
  TableEntry& entry(uint32_t key) { return slots_[key >> 16].entry; }
  const TableEntry& entry(uint32_t key) const { return slots_[key >> 16].entry; }
  // Writes the entry of a key.
  void store(uint32_t key, Move move, int32_t score, int8_t bound, int32_t depth) {
    mark_written(key >> 16);
    slots_[key >> 16].entry = {static_cast<uint16_t>(key), move, static_cast<int16_t>(score), bound,
                               static_cast<int8_t>(depth)};
  }
  // The move the table holds for a position's key, or 0.
  Move move_for(uint32_t key) const {
    const TableEntry& e = entry(key);
    return e.check == static_cast<uint16_t>(key) ? e.move : 0;
  }
  // Empties the table, and the book with it.
  void clear();

  // The book: book_size entries sorted by key from the start of the memory; 0 for none.
  int32_t book_size() const { return book_size_; }
  const BookEntry& book(int i) const { return slots_[i].book; }
  // Puts a book into the memory (the entries sorted by key).
  void load_book(const BookEntry* entries, int32_t count);
  void drop_book() { book_size_ = 0; }

 private:
  // Notes slot i as written: clearing zeroes only the slots written since the last time.
  void mark_written(uint32_t i) {
    if (i < SLOTS_USED) written_[i / 64] |= uint64_t{1} << (i % 64);
  }

  // Zeroed memory from calloc: the pages of the slots that are never written (all but the
  // first 65,536, unless a book fills them) are never touched.
  struct Free {
    void operator()(TableSlot* p) const { std::free(p); }
  };
  std::unique_ptr<TableSlot[], Free> slots_;
  uint64_t written_[SLOTS_USED / 64] = {};
  int32_t book_size_ = 0;
};

}  // namespace tobrik
