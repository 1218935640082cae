// Tobrik: a small console chess engine for normal chess and Knightmate.
#include <cstdio>

#include "front/cycle.h"

int main() {
  tobrik::start_up();
  tobrik::command_cycle(stdin);
  return 0;
}
