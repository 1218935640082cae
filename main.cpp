// Tobrik: a small console chess engine for normal chess and Knightmate.
#include <cstdio>
#include <memory>

#include "protocol/arguments.h"
#include "front/cycle.h"

namespace {

constexpr tobrik::ProgramText PROGRAM = {
    "tobrik",
    "A small chess engine for normal chess and Knightmate. Without arguments it reads\n"
    "commands from standard input: a person plays it at the prompt \"tobrik> \" (type\n"
    "'help' there for the commands), and a chess GUI drives it over the xboard protocol,\n"
    "version 2 (xboard -fcp tobrik). It plays with the classic search unless started with\n"
    "--search=modern. For GUIs that speak UCI, run tobrik-uci.\n"
    "See man 6 tobrik.\n"};

}  // namespace

int main(int argc, char** argv) {
  bool modern_search = false;
  if (const auto status = tobrik::read_arguments(argc, argv, PROGRAM, &modern_search)) return *status;
  const auto game = std::make_unique<tobrik::Game>();
  if (modern_search) game->modern_search = std::make_unique<tobrik::modern::ModernSearch>(game->table);
  tobrik::start_up(*game);
  tobrik::command_cycle(*game, stdin);
  return 0;
}
