// tobrik-uci: Tobrik over the UCI protocol, for normal chess and Knightmate.
#include <cstdio>

#include "protocol/arguments.h"
#include "uci/engine.h"

namespace {

constexpr tobrik::ProgramText PROGRAM = {
    "tobrik-uci",
    "Tobrik, a small chess engine for normal chess and Knightmate, over the UCI protocol.\n"
    "Without arguments it reads UCI commands from standard input and answers on standard\n"
    "output; add it to a chess GUI as a UCI engine (in xboard: xboard -fcp tobrik-uci -fUCI).\n"
    "Knightmate is chosen with the UCI option UCI_Variant. See man 6 tobrik-uci.\n"};

}  // namespace

int main(int argc, char** argv) {
  // The test asks whether there is a status at all, not whether it is nonzero: a status of 0 also
  // ends the program here, before any command is read.
  if (const auto status = tobrik::read_arguments(argc, argv, PROGRAM)) return *status;
  // Blocks until "quit" or the end of input, so both end the program with status 0.
  tobrik::uci::run(stdin);
  return 0;
}
