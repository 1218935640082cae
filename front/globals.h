// The front end's settings: who plays which side, the mode, the search limits, the variant.
#pragma once

#include <cstdint>

namespace tobrik {

constexpr int32_t START_MAX_TIME = 33554432;  // milliseconds, 2 to the power 25
constexpr int32_t START_MAX_DEPTH = 4;

inline int32_t computer_side[2];  // [0] the computer plays White, [1] Black
inline int32_t xboard_mode;       // set by "xboard": no prompt from then on
inline int32_t max_time = START_MAX_TIME;
inline int32_t max_depth = START_MAX_DEPTH;
inline int32_t knightmate;        // kings jump like knights, knights step like kings

}  // namespace tobrik
