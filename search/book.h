// The opening book: weighted moves by position key, kept sorted at the start of the
// transposition table's memory.
#pragma once

#include <cstdint>

#include "position/hash.h"
#include "position/move.h"
#include "position/position.h"
#include "search/table.h"

namespace tobrik {

// Told what the probe finds: each book move of the position with its weight, from the last
// entry of the position to the first, and the end of the listing.
class BookListener {
 public:
  virtual ~BookListener() = default;
  virtual void book_move(Move m, uint16_t weight, bool first) = 0;
  virtual void listing_done() = 0;
};

// Without a book, 0 at once, and nothing is told. Otherwise the moves of the position are
// listed, one drawn by weight (the generator advances once per listed move) and returned; 0
// when the position is not in the book (an empty listing).
Move book_probe(const Position& pos, const TranspositionTable& table, Random& random, BookListener& listener);

}  // namespace tobrik
