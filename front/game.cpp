/*
 * Builds a game, resets it and turns its settings into search requests.
 */
#include "front/game.h"

#include <algorithm>
#include <ctime>

namespace tobrik {

// table is declared before search, so it is already constructed when handed over here.
Game::Game() : search(std::make_unique<Search>(table)) {}

SearchRequest Game::search_request(int32_t depth) const {
  SearchRequest r;
  // A depth above the ceiling is cut to it: with depth_ceiling 3, "test 10" asks for depth 3.
  r.limits.depth = std::min(depth, depth_ceiling);
  r.limits.max_time = max_time;
  r.game.noise_seed = static_cast<uint32_t>(random.state());
  return r;
}

void new_game(Game& game) {
  game.position.set_up(START_POSITION);
  game.computer_side[1] = 1;
  game.computer_side[0] = 0;
  game.random = Random(static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr))));
}

void start_afresh(Game& game) {
  game.position = GamePosition();
  game.table.clear();
  game.clear_history();
  game.random = Random();
  game.computer_side[0] = 0;
  game.computer_side[1] = 1;
  game.xboard_mode = false;
  game.max_depth = START_MAX_DEPTH;
  game.max_time = START_MAX_TIME;
  game.fixed_move_time = false;
  game.quit_requested = false;
  game.depth_ceiling = MAX_SEARCH_DEPTH;
  game.search_ceiling = 0;
  game.searches = 0;
}

}  // namespace tobrik
