// Static evaluation of the current position, from the side to move's point of view.
#pragma once

#include <cstdint>

namespace tobrik {

// Square weights for the control term, from White's side.
inline constexpr int32_t control_weight[64] = {
    1, 1, 1, 1, 2, 2, 2, 2,  1, 1, 1, 1, 2, 2, 2, 2,  1, 1, 2, 2, 3, 3, 2, 2,
    1, 1, 2, 5, 6, 3, 2, 2,  1, 1, 2, 5, 6, 3, 2, 2,  1, 1, 2, 2, 3, 3, 2, 2,
    1, 1, 1, 1, 2, 2, 2, 2,  1, 1, 1, 1, 2, 2, 2, 2,
};

// No real position comes near; the bound keeps every score far inside the search window.
constexpr int32_t EVAL_LIMIT = 25000;

// Needs the attack maps of the position and its key in hash_history[ply].
int32_t evaluate();

}  // namespace tobrik
