/*
 * Reads the number behind a line's first word in one forward pass, gathering digits in 64 bits and
 * saturating only at the end.
 */
#include "front/numbers.h"

#include <cctype>
#include <cstdint>
#include <limits>

namespace tobrik {

int32_t saturate(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

bool read_number(const char* line, int32_t& target) {
  auto space = [](const char* c) { return std::isspace(static_cast<unsigned char>(*c)) != 0; };
  const char* c = line;
  while (space(c)) c++;
  if (!*c) return false;
  while (*c && !space(c)) c++;
  while (space(c)) c++;
  bool negative = false;
  if (*c == '+' || *c == '-') negative = *c++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
  int64_t value = 0;
  constexpr int64_t cap = int64_t{1} << 40;  // far beyond 32 bits; saturation follows
  // Growth stops at the cap but the scan goes on: fourteen nines stop growing at thirteen, which
  // saturate turns into 2147483647. The target is written only after a digit was found.
  for (; std::isdigit(static_cast<unsigned char>(*c)); c++)
    if (value < cap) value = value * 10 + (*c - '0');
  target = saturate(negative ? -value : value);
  return true;
}

}  // namespace tobrik
