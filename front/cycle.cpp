#include "front/cycle.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "front/commands.h"
#include "front/computer.h"
#include "front/globals.h"
#include "front/version.h"
#include "position/hash.h"
#include "position/position.h"

namespace tobrik {

namespace {

// Written as a line, after the title line that names the program and its version.
constexpr char BANNER[] =
    "Console and xboard edition\n"
    "In addition to normal chess this version also\n"
    "plays the Knightmate chess variant.\n"
    "\n"
    "In Knightmate each king leaps as a knight does\n"
    "and each knight steps as a king does, while all\n"
    "else, the start position too, stays as in chess.\n"
    "\n"
    "Type 'help' for a list of commands\n";

// After this many failed reads in a row the input counts as ended.
constexpr int READ_ERROR_LIMIT = 100;

extern "C" void on_interrupt(int signal_number) { std::signal(signal_number, on_interrupt); }

// The first word as scanf's "%s" takes it; false when the line is blank.
bool first_word(const char* line, char* word) {
  const unsigned char* c = reinterpret_cast<const unsigned char*>(line);
  while (std::isspace(*c)) c++;
  if (!*c) return false;
  while (*c && !std::isspace(*c)) *word++ = static_cast<char>(*c++);
  *word = '\0';
  return true;
}

}  // namespace

int read_line(char* buffer, std::FILE* stream) {
  int kept = 0, failures = 0;
  for (;;) {
    errno = 0;
    const int c = std::getc(stream);
    if (c == EOF) {
      if (errno == 0) return -1;
      if (errno != EINTR) {
        std::printf("error: %s\n", std::strerror(errno));
        if (++failures >= READ_ERROR_LIMIT) return -1;
      }
      errno = 0;
      std::clearerr(stream);
      continue;
    }
    failures = 0;
    if (c == '\n') break;
    if (kept < LINE_SIZE - 1) buffer[kept++] = static_cast<char>(c);
  }
  buffer[kept] = '\0';
  return kept;
}

void start_up() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  max_time = START_MAX_TIME;
  max_depth = START_MAX_DEPTH;
  std::printf("\n%s, a small chess engine for the console and for GUIs\n", NAME_AND_VERSION);
  std::puts(BANNER);
  std::signal(SIGINT, on_interrupt);
  fill_zobrist();
  new_game();
}

void command_cycle(std::FILE* input) {
  char line[LINE_SIZE];
  char word[LINE_SIZE];
  for (;;) {
    if (!xboard_mode) std::fputs("tobrik> ", stdout);
    std::fflush(stdout);
    if (read_line(line, input) < 0) return;
    if (!first_word(line, word)) continue;
    find_command(word).handler(line);
    if (quit_requested) return;
    if (computer_side[ply & 1]) computer_turn();
  }
}

}  // namespace tobrik
