#include "protocol/arguments.h"

#include <cstdio>
#include <cstring>

#include "protocol/version.h"

namespace tobrik {

std::optional<int> read_arguments(int argc, const char* const* argv, const ProgramText& text) {
  if (argc <= 1) return std::nullopt;
  const char* first = argv[1];
  if (argc == 2 && std::strcmp(first, "--help") == 0) {
    std::printf("Usage: %s [--help | --version]\n%s\n"
                "  --help     show this text and exit\n"
                "  --version  show the version and exit\n",
                text.name, text.description);
    return 0;
  }
  if (argc == 2 && std::strcmp(first, "--version") == 0) {
    std::printf("%s (Tobrik) %s\nWritten by %s.\n", text.name, VERSION, AUTHOR);
    return 0;
  }
  // The first argument that is wrong: an unknown option, any other word, or one too many.
  const bool known = std::strcmp(first, "--help") == 0 || std::strcmp(first, "--version") == 0;
  if (!known && first[0] == '-' && first[1] != '\0')
    std::fprintf(stderr, "%s: unknown option '%s'\n", text.name, first);
  else
    std::fprintf(stderr, "%s: unexpected argument '%s'\n", text.name, known ? argv[2] : first);
  std::fprintf(stderr, "Try '%s --help' for more information.\n", text.name);
  return 2;
}

}  // namespace tobrik
