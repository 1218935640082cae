// Tobrik: a small console chess engine for normal chess and Knightmate.
#include <cstdio>
#include <memory>

#include "front/cycle.h"

int main() {
  const auto game = std::make_unique<tobrik::Game>();
  tobrik::start_up(*game);
  tobrik::command_cycle(*game, stdin);
  return 0;
}
