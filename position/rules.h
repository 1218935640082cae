// The rules in force: normal chess, or Knightmate, in which each king jumps like a knight and
// each knight steps like a king. The attack maps, the move generator, the move writer and
// the piece-square tables read the flag.
#pragma once

#include <cstdint>

namespace tobrik {

inline int32_t knightmate;  // 0 normal chess, 1 Knightmate

}  // namespace tobrik
