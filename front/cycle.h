// Start-up and the command cycle.
#pragma once

#include <cstdio>

namespace tobrik {

constexpr int LINE_SIZE = 128;  // at most 127 characters and the NUL

// Reads one line into buffer (the rest of a long line is dropped). Returns the number of
// characters kept, or -1 at the end of input.
int read_line(char* buffer, std::FILE* stream);

// Sets every table and setting as the program starts, and prints the banner.
void start_up();

// Reads and executes lines until the input ends or "quit".
void command_cycle(std::FILE* input);

}  // namespace tobrik
