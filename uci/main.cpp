// tobrik-uci: Tobrik over the UCI protocol, for normal chess and Knightmate.
#include <cstdio>

#include "uci/engine.h"

int main() {
  tobrik::uci::run(stdin);
  return 0;
}
