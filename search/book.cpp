/*
 * Finds the last entry of the position's key by binary search, then walks back over its equals,
 * drawing a move in one pass.
 */
#include "search/book.h"

namespace tobrik {

Move book_probe(const Position& pos, const TranspositionTable& table, Random& random, BookListener& listener) {
  const int32_t size = table.book_size();
  if (size == 0) return 0;
  const uint32_t key = pos.key();
  int lo = 0, hi = size;
  // Entries from hi on have larger keys, so lo ends on the last of equal ones.
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    if (key < table.book(mid).key) hi = mid;
    else lo = mid;
  }
  Move chosen = 0;
  if (table.book(lo).key == key) {
    int64_t sum = 0;
    for (int i = lo; i >= 0 && table.book(i).key == key; i--) {
      const BookEntry& e = table.book(i);
      listener.book_move(e.move, e.weight, i == lo);
      // The running sum is enough: after weight 3, a move of weight 1 takes over when r % 4 is 0.
      sum += e.weight;
      const int64_t r = random.next();
      // A weight of 0 is listed but never chosen (and never divides).
      if (e.weight > 0 && r % sum < e.weight) chosen = e.move;
    }
  }
  listener.listing_done();
  return chosen;
}

}  // namespace tobrik
