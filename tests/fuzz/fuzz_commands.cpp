// libFuzzer target: arbitrary bytes go through the real command cycle as standard input
// would, one input per fresh game. Output goes to /dev/null. Searches are kept shallow, and
// the computer searches at most a few times per input (then stops playing, as after "force"),
// so that one input runs in milliseconds. The game a session leaves behind must be sound,
// and so must every position on the way back to its setup.

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>

#include "front/cycle.h"
#include "front/game.h"
#include "fuzz_support.h"

namespace {

using namespace tobrik;

// The deepest iteration of any search while fuzzing.
constexpr int32_t FUZZ_DEPTH_CEILING = 2;

// The most searches in one input (moves the computer plays, and "test"): "both", a run of
// "go" or of "test" cannot turn an input into a whole game.
constexpr int32_t FUZZ_SEARCH_CEILING = 8;

// The calendar time every new game reads for its random seed (2026-01-01 00:00:00 UTC, the
// time the transcript tests freeze), so that an input replays the same game every time.
constexpr std::time_t FIXED_CALENDAR_TIME = 1767225600;

// A fresh game as the program starts one, with the fuzzer's ceilings.
std::unique_ptr<Game> fresh_game() {
  auto game = std::make_unique<Game>();
  // start_up installs the program's SIGINT handler; keep the fuzzer's, so that an
  // interrupt still ends a fuzzing run.
  struct sigaction fuzzer_handler {};
  sigaction(SIGINT, nullptr, &fuzzer_handler);
  start_up(*game);  // limits, banner, a new game
  sigaction(SIGINT, &fuzzer_handler, nullptr);
  game->depth_ceiling = FUZZ_DEPTH_CEILING;
  game->search_ceiling = FUZZ_SEARCH_CEILING;
  return game;
}

}  // namespace

// The engine seeds every new game from the calendar clock; a fixed clock makes inputs
// reproducible. (Only the calendar time is fixed: the search's millisecond clock runs.)
extern "C" std::time_t time(std::time_t* t) noexcept {
  if (t) *t = FIXED_CALENDAR_TIME;
  return FIXED_CALENDAR_TIME;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_standard_output();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::unique_ptr<Game> game = fresh_game();
  std::FILE* input = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (input == nullptr) return 0;
  command_cycle(*game, input);
  std::fclose(input);

  // The game the session leaves behind is sound, and so is every position back to its
  // setup: taking back each recorded move gives a sound position whose key is the one
  // recorded for its ply, with the moved piece back on its square.
  Position& pos = game->position;
  if (const char* f = fuzz::position_fault(pos, true)) fuzz::fault(f, fuzz::describe(pos));
  while (pos.moves_made() > 0) {
    const Move m = pos.last_move().move;
    pos.unmake_move();
    if (const char* f = fuzz::position_fault(pos, true))
      fuzz::fault(f, "before " + fuzz::move_name(m) + ": " + fuzz::describe(pos));
    if (pos.piece_on(move_from(m)) == EMPTY) fuzz::fault("a recorded move from an empty square", fuzz::move_name(m));
  }
  return 0;
}
