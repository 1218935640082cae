#include "search/table.h"

namespace tobrik {

TranspositionTable::TranspositionTable()
    : slots_(static_cast<TableSlot*>(std::calloc(SLOTS, sizeof(TableSlot)))) {
  if (!slots_) std::abort();  // 16 MB: without them the program cannot play
}

void TranspositionTable::clear() {
  for (uint32_t w = 0; w < SLOTS_USED / 64; w++) {
    // Each set bit is the offset of a written slot within the word's 64.
    for (Bitboard b = written_[w]; b;) slots_[w * 64 + pop_square(b)] = TableSlot{};
    written_[w] = 0;
  }
  book_size_ = 0;
}

void TranspositionTable::load_book(const BookEntry* entries, int32_t count) {
  clear();
  for (int32_t i = 0; i < count && i < SLOTS; i++) {
    mark_written(static_cast<uint32_t>(i));
    slots_[i].book = entries[i];
  }
  book_size_ = count < SLOTS ? count : SLOTS;
}

}  // namespace tobrik
