// One input of the command-cycle fuzz target as a session of the console program, shared by
// the target and by the test that replays each input in the target's kept game and in a new
// one. Searches are kept shallow, and the computer searches at most a few times per input
// (then stops playing, as after "force"), so that one input runs in milliseconds.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "front/cycle.h"
#include "front/game.h"

namespace tobrik::fuzz {

// The deepest iteration of any search while fuzzing.
constexpr int32_t FUZZ_DEPTH_CEILING = 2;

// The most searches in one input (moves the computer plays, and "test"): "both", a run of
// "go" or of "test" cannot turn an input into a whole game.
constexpr int32_t FUZZ_SEARCH_CEILING = 8;

// The calendar time every new game reads for its random seed (2026-01-01 00:00:00 UTC, the
// time the transcript tests freeze), so that an input replays the same game every time.
// Each program that runs sessions returns it from its own time().
constexpr std::time_t FIXED_CALENDAR_TIME = 1767225600;

// Starts a game as the program starts one (start_up: limits, banner, a new game), with the
// fuzzer's ceilings. The game is new (Game()) or put back in that state (start_afresh).
inline void start_session(Game& game) {
  // start_up installs the program's SIGINT handler; keep the caller's, so that an interrupt
  // still ends a fuzzing run.
  struct sigaction caller_handler {};
  sigaction(SIGINT, nullptr, &caller_handler);
  start_up(game);
  sigaction(SIGINT, &caller_handler, nullptr);
  game.depth_ceiling = FUZZ_DEPTH_CEILING;
  game.search_ceiling = FUZZ_SEARCH_CEILING;
}

// The command cycle on the input's bytes, as standard input would give them; false when the
// input cannot be read as a stream.
inline bool run_commands(Game& game, const uint8_t* data, size_t size) {
  std::FILE* input = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (input == nullptr) return false;
  command_cycle(game, input);
  std::fclose(input);
  return true;
}

}  // namespace tobrik::fuzz
