// Everything the console and xboard program keeps between commands: the game's position, the
// computer's search and its table, the game's random state, who plays which side, the mode
// and the search limits.
#pragma once

#include <cstdint>
#include <memory>

#include "position/capacity.h"
#include "position/hash.h"
#include "position/position.h"
#include "search/modern/modern_search.h"
#include "search/search.h"
#include "search/table.h"

namespace tobrik {

// start_afresh gives every member its value in a new game: a member added here goes there too.
struct Game {
  Game();

  GamePosition position;
  TranspositionTable table;
  std::unique_ptr<Search> search;
  // The modern search, when the program was started with --search=modern: the computer's
  // moves and "test" run it on the same table instead of the classic search. None otherwise.
  std::unique_ptr<modern::ModernSearch> modern_search;
  // The game's random state: the evaluation's noise term reads it, the book's draw advances
  // it. A new game reseeds it from the calendar clock.
  Random random;

  int32_t computer_side[2] = {0, 1};  // [0] the computer plays White, [1] Black
  bool xboard_mode = false;           // set by "xboard": no prompt, the protocol's answers
  int32_t max_depth = START_MAX_DEPTH;  // the computer's iteration limit
  int32_t max_time = START_MAX_TIME;    // its time budget per move, in milliseconds
  // Set by "st" (a fixed time per move), cleared by "time" and "level" (a clock): the modern
  // search spends a fixed time as it is and plans a clock's budget by its own rule.
  bool fixed_move_time = false;
  bool quit_requested = false;          // set by "quit": the command cycle ends

  // The deepest iteration a search runs, and the most searches the computer runs (each
  // move it plays and each "test"; 0 for no limit; once they are used up it plays neither
  // side, as after "force", and "test" does nothing): tools that must stay quick (the
  // fuzzer) lower them.
  int32_t depth_ceiling = MAX_SEARCH_DEPTH;
  int32_t search_ceiling = 0;
  int32_t searches = 0;

  // Counts one search against the ceiling; false when none is left.
  bool take_search() {
    if (search_ceiling <= 0) return true;
    if (searches >= search_ceiling) return false;
    searches++;
    return true;
  }
  // A search to the given depth, with the game's budget and random state.
  SearchRequest search_request(int32_t depth) const;
  // The computer's search of the game's position to the given depth (the modern one when
  // there is one): its move, or 0 when the side to move has none.
  Move run_search(int32_t depth, SearchObserver* observer) {
    if (!modern_search) return search->run(position, search_request(depth), observer);
    SearchRequest request = search_request(depth);
    if (fixed_move_time) request.limits.time_limit = max_time;
    return modern_search->run(position, request, observer);
  }
  // The score of the computer's last search.
  int32_t last_score() const { return modern_search ? modern_search->last_score() : search->last_score(); }
  // Empties the history counters of both searches.
  void clear_history() {
    search->clear_history();
    if (modern_search) modern_search->clear_history();
  }
};

// The start position; the computer plays Black; the random state reseeded from the clock.
// The variant, the mode and the limits stay.
void new_game(Game& game);

// Puts the game, in the memory it holds, back in the state of a game just made (Game()):
// an empty board in normal chess, the table emptied of what was written to it and of the
// book, the history counters zero, the random state, the sides, the mode and the limits of
// a new game. The search keeps its caches, which hold what a position alone gives (checked
// by its key and stamped with the search and the history counters they belong to), as a
// program that played on would. For tools that run many sessions, each as a new program
// (the fuzzer): a new game's 16 MB table and search would take and zero their pages again
// for every session.
void start_afresh(Game& game);

}  // namespace tobrik
