// Reading input as the programs do: one line at a time, and the words and numbers in it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tobrik {

// After this many failed reads in a row the input counts as ended.
constexpr int READ_ERROR_LIMIT = 100;

// How a read of a line ended.
enum class LineRead {
  LINE,        // a whole line, up to its newline
  UNFINISHED,  // the input ended inside a line: what was read of it is kept
  END,         // the input ended before any character
};

// Reads one line from the stream into buffer (which has room for `room` bytes): at most
// room - 1 characters are kept and a NUL put behind them; the rest of a longer line is read
// and dropped; the newline is not kept. A read error is told to on_error (if given) with the
// library's text for it, and the read retried; an interrupted read is retried silently.
// kept receives the number of characters kept.
LineRead read_line(std::FILE* stream, char* buffer, int room, int& kept, void (*on_error)(const char* message));

// Reads a decimal number with an optional sign at c, moving c behind it; false (c as it was)
// when no digit follows the sign. Values far beyond 32 bits read as about 2 to the 50.
bool read_integer(const char*& c, int64_t& value);

// A 64-bit value in the signed 32-bit range: the nearest limit when it lies beyond.
int32_t saturate(int64_t value);

// The number behind the first word of a line, as scanf's "%*s%d" reads it: the word, then
// blanks, then the number, beyond the 32-bit range the nearest limit. Returns whether a
// number was read; target keeps its value otherwise.
bool read_number_after_word(const char* line, int32_t& target);

// The words of a line: its runs of characters other than white space.
std::vector<std::string> split_words(const std::string& line);

// Reads a word that is a decimal number with an optional sign and nothing else, saturated far
// beyond any real clock as read_integer reads it; false for any other text.
bool read_number_word(const std::string& word, int64_t& value);

}  // namespace tobrik
