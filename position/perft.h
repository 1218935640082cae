// Counting legal move sequences with the search's own machinery: the search's generator at
// threshold 0, make, the legality test from the attack sets, unmake.
#pragma once

#include <cstdint>

namespace tobrik {

uint64_t perft(int depth);

}  // namespace tobrik
