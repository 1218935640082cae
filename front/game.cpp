/*
 * Ties the search to the game's own table, derives each search's limits from the settings, and
 * resets position, sides and random state for a new game.
 */
#include "front/game.h"

#include <algorithm>
#include <ctime>

namespace tobrik {

Game::Game() : search(std::make_unique<Search>(table)) {}

SearchLimits Game::limits(int32_t depth) const {
  SearchLimits l;
  // The ceiling wins: depth 20 under a ceiling of 4 gives 4.
  l.depth = std::min(depth, depth_ceiling);
  l.max_time = max_time;
  l.noise_seed = static_cast<uint32_t>(random.state());
  return l;
}

void new_game(Game& game) {
  game.position.set_up(START_POSITION);
  game.computer_side[1] = 1;
  game.computer_side[0] = 0;
  game.random = Random(static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr))));
}

}  // namespace tobrik
