// Reading the number behind a command word, as scanf's "%*s%d" does: skip the first word,
// then blanks, then an optional sign and decimal digits. Values beyond the 32-bit range
// read as the nearest limit.
#pragma once

#include <cstdint>

namespace tobrik {

// Returns whether a number was read; target keeps its value otherwise.
bool read_number(const char* line, int32_t& target);

// Saturates a 64-bit result to the signed 32-bit range.
int32_t saturate(int64_t value);

}  // namespace tobrik
