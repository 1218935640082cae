// libFuzzer target: arbitrary bytes go through the real command cycle as standard input
// would, one input per fresh game. Output goes to /dev/null. Searches are kept shallow, and
// the computer searches at most a few times per input (then stops playing, as after "force"),
// so that one input runs in milliseconds.

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "front/commands.h"
#include "front/computer.h"
#include "front/cycle.h"
#include "front/globals.h"
#include "fuzz_support.h"
#include "position/hash.h"
#include "search/book.h"
#include "search/root.h"
#include "search/search.h"

namespace {

// The deepest iteration of any search while fuzzing.
constexpr int32_t FUZZ_DEPTH_CEILING = 2;

// The most searches in one input (moves the computer plays, and "test"): "both", a run of
// "go" or of "test" cannot turn an input into a whole game.
constexpr int32_t FUZZ_SEARCH_CEILING = 8;

// The calendar time every new game reads for its random seed (2026-01-01 00:00:00 UTC, the
// time the transcript tests freeze), so that an input replays the same game every time.
constexpr std::time_t FIXED_CALENDAR_TIME = 1767225600;

void reset_program() {
  using namespace tobrik;
  xboard_mode = 0;
  knightmate = 0;
  computer_side[0] = computer_side[1] = 0;
  quit_requested = false;
  book_size = 0;
  last_score = 0;
  std::memset(hash_history, 0, sizeof hash_history);
  clear_search_tables();

  // start_up installs the program's SIGINT handler; keep the fuzzer's, so that an
  // interrupt still ends a fuzzing run.
  struct sigaction fuzzer_handler {};
  sigaction(SIGINT, nullptr, &fuzzer_handler);
  start_up();  // limits, banner, keys, a new game
  sigaction(SIGINT, &fuzzer_handler, nullptr);

  depth_ceiling = FUZZ_DEPTH_CEILING;
  computer_search_ceiling = FUZZ_SEARCH_CEILING;
  computer_searches = 0;
}

}  // namespace

// The engine seeds every new game from the calendar clock; a fixed clock makes inputs
// reproducible. (Only the calendar time is fixed: the search's millisecond clock runs.)
extern "C" std::time_t time(std::time_t* t) noexcept {
  if (t) *t = FIXED_CALENDAR_TIME;
  return FIXED_CALENDAR_TIME;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tobrik::fuzz::silence_standard_output();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  reset_program();
  std::FILE* input = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (input == nullptr) return 0;
  tobrik::command_cycle(input);
  std::fclose(input);

  // The game the session leaves behind is sound and at rest: nothing on the move stack, the
  // position's key recorded at its ply.
  using namespace tobrik;
  if (const char* f = fuzz::position_fault(true)) fuzz::fault(f, fuzz::describe_position());
  if (move_sp != 0) fuzz::fault("entries left on the move stack");
  if (ply < 0 || ply >= HASH_HISTORY_SIZE) fuzz::fault("the ply left its room");
  if (hash_history[ply] != hash_key()) fuzz::fault("the key of the position is not recorded", fuzz::describe_position());
  return 0;
}
