/*
 * Allocates, empties and measures the memory that slots and book share. Storing an entry marks its
 * slot in a bitmap, so that clearing visits just the marked slots; clearing and resizing both need
 * every search to be idle.
 */
#include "search/table.h"

#include <algorithm>
#include <cstring>

namespace tobrik {

TranspositionTable::TranspositionTable() {
  // 16 MB: without them the program cannot play.
  if (!allocate(CONSOLE_SLOT_BITS, BOOK_ROOM)) std::abort();
}

TranspositionTable::TranspositionTable(int slot_bits) {
  // An out-of-range slot_bits ends the program too, since resize refuses it.
  if (!resize(slot_bits)) std::abort();
}

bool TranspositionTable::allocate(int slot_bits, uint64_t words) {
  const uint64_t bitmap_words = ((uint64_t{1} << slot_bits) + 63) / 64;
  uint64_t* w = static_cast<uint64_t*>(std::calloc(words, sizeof(uint64_t)));
  uint64_t* b = w ? static_cast<uint64_t*>(std::calloc(bitmap_words, sizeof(uint64_t))) : nullptr;
  if (!b) {
    std::free(w);
    return false;
  }
  // Both blocks exist by now, so a failure above leaves the old table whole.
  words_.reset(w);
  written_.reset(b);
  word_count_ = words;
  slot_bits_ = slot_bits;
  book_size_ = book_written_ = 0;
  return true;
}

bool TranspositionTable::resize(int slot_bits) {
  if (slot_bits < MIN_SLOT_BITS || slot_bits > MAX_SLOT_BITS) return false;
  return allocate(slot_bits, uint64_t{1} << slot_bits);
}

void TranspositionTable::clear() {
  for (uint64_t w = 0; w < (slot_count() + 63) / 64; w++) {
    // Each set bit is the offset of a written slot within the 64 of this word.
    for (Bitboard b = written_[w]; b;) words_[w * 64 + pop_square(b)] = 0;
    written_[w] = 0;
  }
  // Unlike book_size_, book_written_ survives drop_book, so a dropped book's words are still
  // zeroed.
  std::memset(words_.get(), 0, static_cast<size_t>(book_written_) * sizeof(uint64_t));
  book_size_ = book_written_ = 0;
}

int TranspositionTable::permille_full() const {
  const uint64_t n = std::min<uint64_t>(1000, slot_count());
  uint64_t used = 0;
  for (uint64_t i = 0; i < n; i++) {
    const uint64_t w = word(i).load();
    // An empty word reads as age 0 and would count as used while age_ is 0.
    used += w != 0 && age_of(w) == age_;
  }
  return static_cast<int>(used * 1000 / n);
}

BookEntry TranspositionTable::book(int i) const {
  // Key in the low 32 bits, a layout different from a slot's.
  const uint64_t w = words_[i];
  return {static_cast<uint32_t>(w), static_cast<uint16_t>(w >> 32), static_cast<uint16_t>(w >> 48)};
}

}  // namespace tobrik
