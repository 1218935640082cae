#include "search/book.h"

#include <cstdio>

#include "position/hash.h"
#include "position/notation.h"
#include "search/search.h"

namespace tobrik {

Move book_probe() {
  if (book_size == 0) return 0;
  const uint32_t key = hash_key();
  int lo = 0, hi = book_size;
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    if (key < tt[mid].book.key) hi = mid;
    else lo = mid;
  }
  Move chosen = 0;
  if (tt[lo].book.key == key) {
    int64_t sum = 0;
    for (int i = lo; i >= 0 && tt[i].book.key == key; i--) {
      const book_entry& e = tt[i].book;
      std::printf("%s (%d)", i == lo ? "book:" : ",", e.weight);
      print_move_san(e.move);
      sum += e.weight;
      const int64_t r = next_random();
      // A weight of 0 is listed but never chosen (and never divides).
      if (e.weight > 0 && r % sum < e.weight) chosen = e.move;
    }
  }
  std::putchar('\n');
  return chosen;
}

}  // namespace tobrik
