/*
 * Turns raw input into bounded lines, and lines into words and numbers. read_line takes the stream
 * a character at a time and tells a true end from a failed read by errno, which it zeroes before
 * each getc. read_integer is the one number parser: the two functions for a number in a line or a
 * word build on it, and differ in what they allow behind the number.
 */
#include "protocol/input.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>

namespace tobrik {

LineRead read_line(std::FILE* stream, char* buffer, int room, int& kept, void (*on_error)(const char* message)) {
  kept = 0;
  bool any = false;
  int failures = 0;
  for (;;) {
    errno = 0;
    const int c = std::getc(stream);
    if (c == EOF) {
      if (errno == 0) break;  // the end of the input
      // Interrupted reads stay out of the count, so signals alone cannot use up the limit.
      if (errno != EINTR) {
        if (on_error) on_error(std::strerror(errno));
        if (++failures >= READ_ERROR_LIMIT) break;
      }
      errno = 0;
      // The stream's error mark outlasts the failed read and is cleared before the next try.
      std::clearerr(stream);
      continue;
    }
    failures = 0;
    any = true;
    if (c == '\n') {
      buffer[kept] = '\0';
      return LineRead::LINE;
    }
    // One byte is held back for the NUL, so room must be at least 1: with room 4, "abcdef" keeps
    // "abc".
    if (kept < room - 1) buffer[kept++] = static_cast<char>(c);
  }
  buffer[kept] = '\0';
  return any ? LineRead::UNFINISHED : LineRead::END;
}

bool read_integer(const char*& c, int64_t& value) {
  const char* p = c;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  constexpr int64_t cap = int64_t{1} << 50;  // far beyond 32 bits; saturation follows
  int64_t v = 0;
  // Digits past the cap are consumed but not added. The last multiplication starts below 2 to the
  // 50, so v stays under about 1.13e16 and cannot overflow.
  for (; std::isdigit(static_cast<unsigned char>(*p)); p++)
    if (v < cap) v = v * 10 + (*p - '0');
  value = negative ? -v : v;
  c = p;
  return true;
}

int32_t saturate(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

bool read_number_after_word(const char* line, int32_t& target) {
  auto space = [](const char* c) { return std::isspace(static_cast<unsigned char>(*c)) != 0; };
  const char* c = line;
  while (space(c)) c++;
  if (!*c) return false;
  while (*c && !space(c)) c++;
  while (space(c)) c++;
  int64_t value = 0;
  if (!read_integer(c, value)) return false;
  target = saturate(value);
  return true;
}

std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  auto space = [&](size_t k) { return std::isspace(static_cast<unsigned char>(line[k])) != 0; };
  while (i < line.size()) {
    while (i < line.size() && space(i)) i++;
    const size_t begin = i;
    while (i < line.size() && !space(i)) i++;
    // Blanks at the end of the line leave begin at its size, and no empty word is added.
    if (i > begin) words.push_back(line.substr(begin, i - begin));
  }
  return words;
}

bool read_number_word(const std::string& word, int64_t& value) {
  const char* c = word.c_str();
  // The text must end where the number does: "12x" gives false, though value has by then been set
  // to 12.
  return read_integer(c, value) && *c == '\0';
}

}  // namespace tobrik
