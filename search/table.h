// The transposition table: one entry per slot, addressed by the top bits of a position's
// wide key and checked by the 16 bits below them; for the console program's 65,536 slots,
// the upper half of its 32-bit key addresses and the lower half checks. Several searches on
// several threads may share one table: an entry is one 64-bit word, written and read whole,
// so that no search ever sees half of one entry and half of another. The opening book lives
// in the same memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "position/bitboard.h"
#include "position/move.h"

namespace tobrik {

// A 64-bit word read and written whole by several threads at once, with no order between
// them: std::atomic_ref where the library has it, the compiler's atomic operations (which
// it stands for) where it does not (emscripten's).
struct SharedWord {
  uint64_t& w;
#if defined(__cpp_lib_atomic_ref)
  uint64_t load() const { return std::atomic_ref<uint64_t>(w).load(std::memory_order_relaxed); }
  void store(uint64_t v) const { std::atomic_ref<uint64_t>(w).store(v, std::memory_order_relaxed); }
  void set_bits(uint64_t bits) const { std::atomic_ref<uint64_t>(w).fetch_or(bits, std::memory_order_relaxed); }
#else
  uint64_t load() const { return __atomic_load_n(&w, __ATOMIC_RELAXED); }
  void store(uint64_t v) const { __atomic_store_n(&w, v, __ATOMIC_RELAXED); }
  void set_bits(uint64_t bits) const { __atomic_fetch_or(&w, bits, __ATOMIC_RELAXED); }
#endif
};

enum Bound : int8_t { UPPER_BOUND = -1, EXACT_BOUND = 0, LOWER_BOUND = 1 };

struct TableEntry {
  uint16_t check;  // the 16 bits of the key below the slot's
  uint16_t move;   // the best move found there; 0 when the node had no legal move
  int16_t score;   // the node's fail-soft result
  int8_t bound;    // LOWER_BOUND: the node failed high; UPPER_BOUND: it failed low
  int8_t depth;    // the remaining depth it was searched with (at least 1: an entry is never 0)
};

// A book move: the key of the position, the move and its weight.
struct BookEntry {
  uint32_t key;
  uint16_t move;
  uint16_t weight;
};

class TranspositionTable {
 public:
  static constexpr int CONSOLE_SLOT_BITS = 16;       // the slot is the upper half of the key
  static constexpr int BOOK_ROOM = 2000000;          // 16,000,000 bytes for a book
  static constexpr int MIN_SLOT_BITS = 12;
  static constexpr int MAX_SLOT_BITS = 32;

  // The console program's table: 65,536 slots, in 16 MB that a book can fill.
  TranspositionTable();
  // A table of 2^slot_bits slots (MIN_SLOT_BITS to MAX_SLOT_BITS) and no room for a book.
  explicit TranspositionTable(int slot_bits);
  // Gives the table 2^slot_bits slots (MIN_SLOT_BITS to MAX_SLOT_BITS), empty, and no book
  // room beyond them. False when the memory cannot be had: the table stays as it was.
  bool resize(int slot_bits);
  int slot_bits() const { return slot_bits_; }
  uint64_t slot_count() const { return uint64_t{1} << slot_bits_; }

  // The entry of a position's wide key (Position::wide_key), read whole.
  TableEntry entry(uint64_t key) const { return unpack(word(key >> (64 - slot_bits_)).load()); }
  // Whether an entry is the one of this key.
  bool matches(const TableEntry& e, uint64_t key) const { return e.check == check_of(key); }
  // Writes the entry of a key, whole, in the current age.
  void store(uint64_t key, Move move, int32_t score, int8_t bound, int32_t depth) {
    const uint64_t slot = key >> (64 - slot_bits_);
    mark_written(slot);
    word(slot).store(pack({check_of(key), move, static_cast<int16_t>(score), bound, static_cast<int8_t>(depth)}, age_));
  }
  // The same, unless the slot holds an entry of the current age searched deeper: what the
  // helpers of a search on several threads write, so that their shallower results do not
  // push out the main search's deeper ones.
  void store_unless_deeper(uint64_t key, Move move, int32_t score, int8_t bound, int32_t depth) {
    const uint64_t old = word(key >> (64 - slot_bits_)).load();
    if (age_of(old) == age_ && static_cast<int8_t>(old >> 56) > depth) return;
    store(key, move, score, bound, depth);
  }
  // Starts a new age: the entries written so far become old, and old entries give way to
  // any new one. A game's searches each start one, so that the table carries what it knows
  // from move to move while hashfull counts what this search wrote.
  void next_age() { age_ = static_cast<uint8_t>((age_ + 1) & AGE_MASK); }
  // A 32-bit key addresses no slot of its own: pass the wide key.
  TableEntry entry(uint32_t) const = delete;
  Move move_for(uint32_t) const = delete;
  void store(uint32_t, Move, int32_t, int8_t, int32_t) = delete;

  // The move the table holds for a position's wide key, or 0.
  Move move_for(uint64_t key) const {
    const TableEntry e = entry(key);
    return matches(e, key) ? e.move : 0;
  }
  // Empties the table, and the book with it. No search may use the table meanwhile.
  void clear();
  // How full the table is, in thousandths: the share of the first thousand slots that hold
  // an entry of the current age.
  int permille_full() const;

  // The book: book_size entries sorted by key from the start of the memory; 0 for none.
  int32_t book_size() const { return book_size_; }
  BookEntry book(int i) const;
  void drop_book() { book_size_ = 0; }

 private:
  // The tests' books (tests/unit/book_loader.h): no program loads one.
  friend struct TestBookLoader;
  // The 16 bits of a wide key below the slot's.
  uint16_t check_of(uint64_t key) const { return static_cast<uint16_t>(key >> (48 - slot_bits_)); }
  SharedWord word(uint64_t slot) const { return {words_.get()[slot]}; }
  // The word of an entry: check, move, score, then a byte with the bound in its low two bits
  // (two's complement: 3 is -1) and the age above them, and the depth in the top byte. An
  // empty slot is the word 0.
  static constexpr uint8_t AGE_MASK = 63;
  static uint64_t pack(const TableEntry& e, uint8_t age) {
    const uint8_t bound_and_age = static_cast<uint8_t>((static_cast<uint8_t>(e.bound) & 3) | age << 2);
    return uint64_t{e.check} | uint64_t{e.move} << 16 | uint64_t{static_cast<uint16_t>(e.score)} << 32 |
           uint64_t{bound_and_age} << 48 | uint64_t{static_cast<uint8_t>(e.depth)} << 56;
  }
  static TableEntry unpack(uint64_t w) {
    const int bound = static_cast<int>((w >> 48) & 3);
    return {static_cast<uint16_t>(w), static_cast<uint16_t>(w >> 16), static_cast<int16_t>(w >> 32),
            static_cast<int8_t>((bound ^ 2) - 2), static_cast<int8_t>(w >> 56)};
  }
  // The age an entry's word was written in.
  static uint8_t age_of(uint64_t w) { return static_cast<uint8_t>((w >> 50) & AGE_MASK); }
  // Notes a slot as written: clearing zeroes only the slots written since the last time.
  void mark_written(uint64_t slot) {
    SharedWord{written_.get()[slot / 64]}.set_bits(uint64_t{1} << (slot % 64));
  }
  bool allocate(int slot_bits, uint64_t words);

  // Zeroed memory from calloc: the pages never written are never touched.
  struct Free {
    void operator()(uint64_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint64_t[], Free> words_;
  std::unique_ptr<uint64_t[], Free> written_;  // one bit per slot
  uint64_t word_count_ = 0;  // the slots and the book's room beyond them
  int32_t book_written_ = 0;  // the words a book wrote since the last clear
  int slot_bits_ = CONSOLE_SLOT_BITS;
  int32_t book_size_ = 0;
  uint8_t age_ = 0;
};

}  // namespace tobrik
