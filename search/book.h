// The opening book: weighted moves by position key, kept sorted at the start of the
// transposition table's memory.
#pragma once

#include <cstdint>

#include "position/move.h"

namespace tobrik {

inline int32_t book_size;  // 0: no book

// Lists the book moves of the position and picks one by weight; 0 when there is none.
Move book_probe();

}  // namespace tobrik
