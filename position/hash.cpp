#include "position/hash.h"

namespace tobrik {

// Schrage's form of seed * 16807 mod (2^31 - 1), all in signed 32 bits.
int32_t next_random() {
  int32_t hi = rand_seed / 127773;
  int32_t lo = rand_seed - hi * 127773;
  int32_t s = 16807 * lo - 2836 * hi;
  if (s < 0) s += 2147483647;
  rand_seed = s;
  return s;
}

void fill_zobrist() {
  rand_seed = 1;
  for (int p = 0; p < 12; p++)
    for (int s = 0; s < 64; s++) {
      uint32_t word = 0;
      for (int byte = 0; byte < 4; byte++)
        word |= static_cast<uint32_t>(next_random() & 0xFF) << (8 * byte);
      zobrist[p][s] = word;
      piece_keys[p + 1][s] = word;
    }
  sync_board_sets();  // the key of the board as it stands
}

}  // namespace tobrik
