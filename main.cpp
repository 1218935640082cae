// Tobrik: a small console chess engine for normal chess and Knightmate.
#include <cstdio>
#include <cstring>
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
    "--search=modern or under the name Tobrik-modern, the link xboard lists beside it.\n"
    "For GUIs that speak UCI, run tobrik-uci.\n"
    "See man 6 tobrik.\n"};

// Whether the program was started under the name of its modern search's plugin, Tobrik-modern
// (a link to tobrik that xboard lists beside it): the name's last part after any '/'.
bool started_as_modern(const char* name) {
  const char* last_slash = name ? std::strrchr(name, '/') : nullptr;
  return name && std::strcmp(last_slash ? last_slash + 1 : name, "Tobrik-modern") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool modern_search = argc > 0 && started_as_modern(argv[0]);
  if (const auto status = tobrik::read_arguments(argc, argv, PROGRAM, &modern_search)) return *status;
  const auto game = std::make_unique<tobrik::Game>();
  if (modern_search) game->modern_search = std::make_unique<tobrik::modern::ModernSearch>(game->table);
  tobrik::start_up(*game);
  tobrik::command_cycle(*game, stdin);
  return 0;
}
