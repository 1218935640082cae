// The front end's settings: who plays which side and the mode.
#pragma once

#include <cstdint>

#include "position/rules.h"
#include "search/root.h"

namespace tobrik {

inline int32_t computer_side[2];  // [0] the computer plays White, [1] Black
inline int32_t xboard_mode;       // set by "xboard": no prompt from then on

}  // namespace tobrik
