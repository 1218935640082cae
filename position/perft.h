// Counting legal move sequences with the search's own machinery: generation at threshold 0,
// make, attack rebuild, legality test, unmake.
#pragma once

#include <cstdint>

namespace tobrik {

// Needs the attack maps of the current position.
uint64_t perft(int depth);

}  // namespace tobrik
