// Books for the tests. No program loads one (the probe finds none and the computer
// searches), but the probe reads a book that lies in the table's memory, and the tests give
// it one there.
#pragma once

#include <algorithm>

#include "search/table.h"

namespace tobrik {

struct TestBookLoader {
  // Empties the table and puts the book (entries sorted by key) at the start of its memory,
  // as many entries as fit.
  static void load(TranspositionTable& table, const BookEntry* entries, int32_t count) {
    table.clear();
    const int32_t n = static_cast<int32_t>(std::min<uint64_t>(count < 0 ? 0 : count, table.word_count_));
    for (int32_t i = 0; i < n; i++)
      table.words_[i] = uint64_t{entries[i].key} | uint64_t{entries[i].move} << 32 | uint64_t{entries[i].weight} << 48;
    table.book_size_ = table.book_written_ = n;
  }
};

namespace testing {
inline void load_book(TranspositionTable& table, const BookEntry* entries, int32_t count) {
  TestBookLoader::load(table, entries, count);
}
}  // namespace testing

}  // namespace tobrik
